/*
 * Builds, stores and compares the type names that describe a conversion. They come from splitting
 * a convert type, from the section of a session file, or from another model through Clone, which
 * falls back on the split for a missing name. For a session file the text is scanned for a known
 * header first, and the section found is then read through the INI reader. The "Set" tests
 * classify source and destination as one item or many.
 */
#include "core/UConvertTypeOptions.h"

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/USysUtils.h"

bool IsSetType(std::string_view typeName) { return typeName.find("Set") != std::string_view::npos; }

std::string GetSetItemType(std::string_view typeName) {
  size_t p = typeName.find("Set");
  // "TableSet" gives "Table"; a name that begins with "Set" gives empty text, just as a name
  // without it does.
  return p == std::string_view::npos ? std::string() : std::string(typeName.substr(0, p));
}

std::string GetSetItemsText(std::string_view destTypeName) {
  if (destTypeName == "TableSet") return "tables";
  if (destTypeName == "MongoCollectionSet") return "collections";
  return "files";
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateByConvertType(
    std::string_view convertType) {
  auto options = std::make_unique<TConvertTypeOptions>();
  options->ConvertType = std::string(convertType);
  size_t p = convertType.find("To");
  if (p != std::string_view::npos) {
    options->SourceType = std::string(convertType.substr(0, p));
    // The 2 skips the "To" itself: "TxtToTable" is split at index 3 into "Txt" and, from index 5,
    // "Table".
    options->DestType = std::string(convertType.substr(p + 2));
  }
  return options;
}

namespace {

// The section named by the first header line found, in order of precedence;
// empty when the text has none. Only whole lines "[name]" count, so the same
// text inside a value never selects a section.
std::string FindSessionSection(const std::string& text) {
  static const char* const kSections[] = {"Load", "Unload", "Import", "Export", "Convert"};
  // Headers are only marked during the scan and chosen afterwards, because precedence follows
  // kSections and not the position in the text: "[Convert]" above "[Load]" still gives "Load".
  bool found[5] = {false, false, false, false, false};
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = TrimView(std::string_view(text).substr(pos, end - pos));
    // A header as the INI reader sees one: "[" name "]", anything after ignored.
    size_t close = line.find(']');
    if (!line.empty() && line.front() == '[' && close != std::string_view::npos) {
      // The length close - 1 leaves out both brackets: in "[Load]" the closing one is at index 5,
      // so four characters are taken.
      std::string_view name = TrimView(line.substr(1, close - 1));
      for (int i = 0; i < 5; ++i)
        if (SameText(name, kSections[i])) found[i] = true;
    }
    // For the last line end is text.size(), so this moves pos past the size and ends the loop.
    pos = end + 1;
  }
  for (int i = 0; i < 5; ++i)
    if (found[i]) return kSections[i];
  return {};
}

}  // namespace

std::string TConvertTypeOptions::FindTypesSection(const std::string& text) { return FindSessionSection(text); }

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromSessionFile(
    const std::string& fileName) {
  std::string section = FindTypesSection(ReadTextFile(fileName));
  if (section.empty()) return nullptr;
  auto options = std::make_unique<TConvertTypeOptions>();
  options->LoadFromFile(fileName, section);
  // Missing keys are read as empty text, so a section that has the header but not both types is
  // turned down here.
  if (options->SourceType.empty() || options->DestType.empty()) return nullptr;
  return options;
}

std::string TConvertTypeOptions::ReadLegacyFileType(const std::string& fileName) {
  TMyIniFile ini(ExpandFileName(fileName));
  std::string type = ini.ReadString("Unload", "DestType", "");
  if (type.empty() || type == "SelectFile") type = ini.ReadString("Unload", "FileType", "");
  // Done after the fallback, so that "CSV" is mapped whichever of the two keys supplied it.
  if (SameText(type, "CSV")) type = "Txt";
  return type;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Clone(const TConvertTypeOptions& options) {
  auto copy = std::make_unique<TConvertTypeOptions>();
  copy->ConvertType = options.ConvertType;
  copy->SourceType = options.SourceType;
  copy->DestType = options.DestType;
  copy->SourceStoreType = options.SourceStoreType;
  // Only the empty side is replaced. With ConvertType "TxtToTable", an empty SourceType becomes
  // "Txt", while a stored DestType of "TableSet" stays.
  if (copy->SourceType.empty() || copy->DestType.empty()) {
    auto byType = CreateByConvertType(copy->ConvertType);
    if (copy->SourceType.empty()) copy->SourceType = byType->SourceType;
    if (copy->DestType.empty()) copy->DestType = byType->DestType;
  }
  return copy;
}

// These three tests do not cover every pair: a single source with a set as destination gives false
// in each of them.
bool TConvertTypeOptions::Is1To1() const { return !IsSetType(SourceType) && !IsSetType(DestType); }
bool TConvertTypeOptions::IsNTo1() const { return IsSetType(SourceType) && !IsSetType(DestType); }
bool TConvertTypeOptions::IsNToN() const { return IsSetType(SourceType) && IsSetType(DestType); }

std::string TConvertTypeOptions::GetDesc() const {
  return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
         ", SourceStoreType: " + SourceStoreType;
}

void TConvertTypeOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "ConvertType", ConvertType);
  ini.WriteString(section, "SourceType", SourceType);
  ini.WriteString(section, "DestType", DestType);
  ini.WriteString(section, "SourceStoreType", SourceStoreType);
}

void TConvertTypeOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  ConvertType = ini.ReadString(section, "ConvertType", "");
  SourceType = ini.ReadString(section, "SourceType", "");
  DestType = ini.ReadString(section, "DestType", "");
  SourceStoreType = ini.ReadString(section, "SourceStoreType", "");
}

bool TConvertTypeOptions::Equals(const TDataConvertModel& other) const {
  // The four names are compared exactly, so a difference in letter case alone makes the models
  // unequal.
  const auto& o = CastModel<TConvertTypeOptions>(other);
  return ConvertType == o.ConvertType && SourceType == o.SourceType && DestType == o.DestType &&
         SourceStoreType == o.SourceStoreType;
}
