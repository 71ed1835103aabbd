/*
 * Carries the settings of an XML import between an ini section and the TXmlReader that delivers
 * the rows. The data item path leads: its setter also derives ItemName, loading goes through that
 * setter, and ConfigDataReader passes file, level and path to the reader. A path substituted there
 * reaches only the reader and ItemName; DataItem keeps the configured one, which is what
 * SaveToFile writes.
 */
#include "sources/UXmlSourceOptions.h"

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "core/USysUtils.h"

// The downcast relies on CreateDataReader making a TXmlReader; change both together.
TXmlReader& TXmlSourceOptions::XmlReader() { return static_cast<TXmlReader&>(*SourceReader()); }

void TXmlSourceOptions::ReleaseReadAhead() { XmlReader().ReleaseDocument(); }

void TXmlSourceOptions::SetDataItem(const std::string& path) {
  DataItem = path;
  if (!path.empty()) ItemName = ExtractItemName(path);
}

std::string TXmlSourceOptions::ExtractItemName(std::string_view path) {
  std::string_view result = path;
  const size_t lastBar = path.rfind('|');
  if (lastBar != std::string_view::npos) {
    const std::string_view last = path.substr(lastBar + 1);
    const std::string marker = "|" + std::string(last);
    const std::string_view head = path.substr(0, path.find(marker));
    const size_t headBar = head.rfind('|');
    // "<a>|<b>|<c>" has the head "<a>|<b>" and leaves "<b>". The head of "<catalog>|<book>" holds
    // no bar, so the whole path stays and the bracket search below takes its first name, catalog.
    // "|book" has no brackets and comes back whole.
    if (headBar != std::string_view::npos) result = head.substr(headBar + 1);
  }
  const size_t open = result.find('<');
  if (open != std::string_view::npos && result.find('>') != std::string_view::npos) {
    const size_t close = result.find('>', open + 1);
    if (close != std::string_view::npos) return std::string(result.substr(open + 1, close - open - 1));
  }
  return std::string(result);
}

void TXmlSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToFile(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "DataItem", DataItem);
  ini.WriteInteger(section, "Sublevel", Sublevel);
}

void TXmlSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromFile(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  SetDataItem(ini.ReadString(section, "DataItem", ""));
  if (DataItem.empty()) {
    const std::string recordTag = ini.ReadString(section, "RecordTag", "");
    if (!recordTag.empty()) SetDataItem("|" + recordTag);
  }
  Sublevel = ini.ReadInteger(section, "Sublevel", 1);
}

bool TXmlSourceOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TXmlSourceOptions>(other);
  if (DataItem != o.DataItem || Sublevel != o.Sublevel) return false;
  return TFileSourceOptions::Equals(other);
}

std::unique_ptr<TDataReader> TXmlSourceOptions::CreateDataReader() { return std::make_unique<TXmlReader>(); }

void TXmlSourceOptions::ConfigDataReader() {
  TXmlReader& reader = XmlReader();
  reader.SetFileName(GetSourceFile());
  // The level first, so that the test below sees the columns of the run.
  reader.SetSublevel(Sublevel);
  // The short circuit matters: TestDataItem opens the file, which a run of another set type is
  // spared here.
  if (SetType != "SetTypeNToN" || reader.TestDataItem(DataItem)) {
    reader.SetDataItem(DataItem);
  } else {
    reader.DetectRootName();
    reader.SetDataItem("<" + reader.RootName() + ">");
    if (reader.DataItem() != DataItem) {
      // The names are looked up below the reader's current DataItem, so the root path has to be
      // set before this call. Root r with first child x gives "<r>|<x>" and ItemName r; without
      // child elements "<r>" stays.
      reader.FetchChildNodeNames();
      if (!reader.ChildNodeNames().empty())
        reader.SetDataItem(reader.DataItem() + "|<" + reader.ChildNodeNames().front() + ">");
    }
  }
  if (!reader.DataItem().empty()) ItemName = ExtractItemName(reader.DataItem());
}

bool TXmlSourceOptions::HasHeader() { return true; }

void RegisterXmlSourceOptionsClasses() {
  TRttiUtil::RegisterClass<TXmlSourceOptions>("UXmlSourceOptions.TXmlSourceOptions");
}
