/*
 * Runs the load of an XLS workbook: LoadFromStream resets the state, lets a TXLSReadII read the
 * stream or the named file, and then reports through OnAfterLoad. The version set by SetVersion
 * decides the largest record size. TStyles keeps its own trimmed copies of STYLE records.
 */
#include "excel/xls/BIFF5.h"

#include <algorithm>
#include <memory>

#include "excel/xls/XLSReadII5.h"
#include "excel/model/Xw12Manager5.h"

void TStyles::Add(const uint8_t* data, uint32_t size) {
  uint32_t keep = std::min<uint32_t>(4, size);
  const uint16_t xf = size >= 2 ? static_cast<uint16_t>(data[0] | data[1] << 8) : 0;
  if (!(xf & 0x8000) && size >= 4) {
    const uint32_t length = static_cast<uint32_t>(data[2] | data[3] << 8);
    if (length != 0 && size > 4) {
      const uint8_t flags = data[4];
      // Flags 1 means two bytes a character: a length of 3 gives 2 * 3 + 1 = 7 bytes after the
      // first 4, so 11 are kept if the record has them.
      const uint32_t more = flags == 0 ? length + 1 : flags == 1 ? 2 * length + 1 : length;
      keep = std::min<uint32_t>(4 + more, size);
    }
  }
  FItems.emplace_back(reinterpret_cast<const char*>(data), keep);
}

TBIFF5::TBIFF5(TXw12Manager* manager) : Manager(manager), Fonts(manager->StyleSheet->Fonts.get()) {
  // The palette belongs to the model being loaded; nothing process-wide is
  // touched (the boolean texts are constants).
  Manager->StyleSheet->Palette.Reset();
  Sheets.Add();
  SetVersion(xvExcel97);
}

TBIFF5::~TBIFF5() { Styles.Clear(); }

void TBIFF5::SetVersion(TExcelVersion version) {
  Version = version;
  MaxRecSize = version < xvExcel97 ? 2080 : 8224;
}

void TBIFF5::Clear() {
  WriteFlag2 = true;
  Sheets.Clear();
  Sheets.Add();
  Styles.Clear();
  FileSharing.clear();
  Stop = false;
  LoadedVersion = xvNone;
}

void TBIFF5::LoadFromFile() {
  LoadFromStream(nullptr);
  // Not reached when the load throws, so LoadedVersion then stays xvNone from Clear.
  LoadedVersion = Version;
}

void TBIFF5::LoadFromStream(std::istream* stream) {
  // A stop flag set before the load holds for it.
  const bool stop = Stop;
  Clear();
  Stop = stop;
  // Clear has put one sheet in; without this it would be counted along with those of the workbook.
  Sheets.Clear();
  WriteFlag2 = false;
  auto reader = std::make_unique<TXLSReadII>(this);
  reader->RawDrawings = RawDrawings;
  try {
    reader->LoadFromStream(stream);
  } catch (...) {
    reader.reset();
    if (Sheets.Count() == 0) Clear();
    throw;
  }
  reader.reset();
  if (Sheets.Count() == 0) Clear();
  if (OnAfterLoad) OnAfterLoad(this);
}
