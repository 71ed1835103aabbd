/*
 * Opens a workbook through one TXLSBook5 and hands out its sheets and cells, with rows counted
 * among those that hold a value. OpenFile comes first, LoadSheetNames then fills FSheetList, and
 * SelectSheet picks the sheet the cell getters read. Each cell getter takes its sheet from Current
 * and its row from SheetRow, which both keep their last answer. The FShown fields remember the
 * cell rendered last, so that GetCellDate can do without a second rendering. These caches point
 * into the workbook, so code that rereads or replaces it has to empty them.
 */
#include "excel/source/UNativeExcelObject.h"

#include <sys/stat.h>

#include <cmath>
#include <new>

#include "excel/model/Xw12DataWorksheet5.h"
#include "excel/source/UAdaptiveExcelReader.h"

namespace {

// The time is in nanoseconds, so two saves within one second can still differ. When stat fails,
// size and mtimeNs keep the values they came with.
bool FileIdentity(const std::string& path, int64_t& size, int64_t& mtimeNs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = static_cast<int64_t>(st.st_size);
  mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

}  // namespace

TNativeExcelObject::TNativeExcelObject() : FBook(std::make_unique<TXLSBook5>(nullptr)) {}

TNativeExcelObject::~TNativeExcelObject() = default;

void TNativeExcelObject::OpenFile() {
  FCurrent = nullptr;
  FCurrentFor = -1;
  FShownSheet = nullptr;
  int64_t size = -1, mtime = -1;
  // A file that stat cannot examine never counts as the same one: it is read again, and FLoaded
  // ends up false after the read as well.
  const bool known = FileIdentity(FFileName, size, mtime);
  const bool same = known && FLoaded && FLoadedPath == FFileName && FLoadedSize == size && FLoadedMTimeNs == mtime;
  if (!same) {
    // Reset before the read, so that a read that throws leaves nothing the next OpenFile could
    // take for a loaded workbook. The value areas go too, as their keys are pointers to sheets of
    // the old content.
    FLoaded = false;
    FValueAreas.clear();
    FCurrentArea = {};
    try {
      FBook->SetFilename(FFileName);
      FBook->Read();
    } catch (const Exception& e) {
      throw Exception("Can not read file \"" + FFileName + "\" as Excel file: " + e.Message());
    } catch (const std::bad_alloc&) {
      // Not enough memory for this workbook: the item fails, the run goes on.
      throw Exception("Can not read file \"" + FFileName + "\" as Excel file: out of memory");
    }
    FLoaded = known;
    FLoadedPath = FFileName;
    FLoadedSize = size;
    FLoadedMTimeNs = mtime;
  }
  for (const std::string& line : FBook->LoadWarnings()) AddWarning(line);
}

void TNativeExcelObject::ReleaseWorkbook() {
  FCurrent = nullptr;
  FCurrentFor = -1;
  FShownSheet = nullptr;
  FValueAreas.clear();
  FCurrentArea = {};
  // Makes the next OpenFile read the file again even when its path, size and time are unchanged.
  FLoaded = false;
  FBook = std::make_unique<TXLSBook5>(nullptr);
}

// Only a recorded row count of 0 makes a sheet dropped; one with no entry in FRowCounts is not.
bool TNativeExcelObject::IsSheetDropped(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(FSheetList.size())) return false;
  auto it = FRowCounts.find(FSheetList[static_cast<size_t>(index)]);
  return it != FRowCounts.end() && it->second == 0;
}

bool TNativeExcelObject::IsSheetHidden(int32_t index) {
  if (index < 0 || index >= FBook->GetCount()) return false;
  const TXw12DataWorksheet* data = FBook->GetItems(index)->Data();
  return data && data->State != 0;
}

// Appends without clearing. List positions match the workbook's sheet indexes only if FSheetList
// was empty before the call.
void TNativeExcelObject::LoadSheetNames() {
  for (int i = 0; i < FBook->GetCount(); ++i) FSheetList.push_back(FBook->GetItems(i)->GetName());
}

// Works out a sheet's rows once and keeps them. FCurrentArea may hold a pointer to the result,
// because an unordered_map does not move its elements when others are added.
const TNativeExcelObject::TValueArea& TNativeExcelObject::ValueArea(TXLSWorksheet* sheet) {
  auto found = FValueAreas.find(sheet);
  if (found != FValueAreas.end()) return found->second;
  TValueArea& area = FValueAreas[sheet];
  sheet->ValueRows(area.Rows, area.LastCol);
  return area;
}

int32_t TNativeExcelObject::GetSheetRowCount(int32_t index) {
  return static_cast<int32_t>(ValueArea(FBook->GetItems(index)).Rows.size());
}

TStringList TNativeExcelObject::GetSheetHeaders(int32_t index) {
  TStringList headers;
  TXLSWorksheet* sheet = FBook->GetItems(index);
  const TValueArea& area = ValueArea(sheet);
  if (area.Rows.empty()) return headers;
  for (int col = 0; col <= area.LastCol; ++col) headers.push_back(sheet->GetAsString(col, area.Rows.front()));
  return headers;
}

// Only notes the choice. The lookup waits for the first cell read, so a bad index fails there and
// not here.
void TNativeExcelObject::SelectSheet(int32_t index) {
  FCurrentSheetIndex = index;
  FCurrent = nullptr;
  FShownSheet = nullptr;
  FCurrentFor = -1;
}

TXLSWorksheet* TNativeExcelObject::FindCurrent() {
  FCurrent = nullptr;
  if (FCurrentSheetIndex >= 0 && FCurrentSheetIndex < static_cast<int32_t>(FSheetList.size()))
    FCurrent = FBook->FindSheet(FSheetList[static_cast<size_t>(FCurrentSheetIndex)]);
  // A failed lookup is not remembered as done: Current also wants a non-null FCurrent, so the next
  // read searches and throws again.
  FCurrentFor = FCurrentSheetIndex;
  if (!FCurrent) throw Exception("No sheet is selected in \"" + FFileName + "\"");
  return FCurrent;
}

// A row past the last one that holds a value reads as blank cells.
TVariant TNativeExcelObject::GetCellValue(int32_t row, int32_t col) {
  TXLSWorksheet* sheet = Current();
  const int32_t at = SheetRow(sheet, row);
  return at < 0 ? TVariant(0.0) : sheet->GetAsVariant(col - 1, at);
}

std::string TNativeExcelObject::GetCellText(int32_t row, int32_t col) {
  TXLSWorksheet* sheet = Current();
  const int32_t at = SheetRow(sheet, row);
  return at < 0 ? std::string() : sheet->GetAsString(col - 1, at);
}

std::string TNativeExcelObject::GetCellFmtText(int32_t row, int32_t col) {
  // The cell's row among the rows that hold values; past the last one the
  // cells are blank.
  FShownSheet = nullptr;
  TXLSWorksheet* sheet = Current();
  const int32_t at = SheetRow(sheet, row);
  if (at < 0) {
    // NaN stands for "no date"; GetCellDate tests for it.
    FShownDate = std::nan("");
    return std::string();
  }
  // The text is returned as made (no move of it on the way out); the shown
  // cell is forgotten again when it cannot be rendered.
  FShownSheet = sheet, FShownRow = row, FShownCol = col;
  try {
    return sheet->GetAsFmtString(col - 1, at, &FShownDate);
  } catch (...) {
    FShownSheet = nullptr;
    throw;
  }
}

// The view may point into FCellText, so use it before the next call that rewrites that buffer. The
// shown cell is recorded after the rendering, so a throw leaves none recorded.
std::string_view TNativeExcelObject::GetCellFmtView(int32_t row, int32_t col) {
  FShownSheet = nullptr;
  TXLSWorksheet* sheet = Current();
  const int32_t at = SheetRow(sheet, row);
  if (at < 0) {
    FShownDate = std::nan("");
    FCellText.clear();
    return FCellText;
  }
  const std::string_view text = sheet->GetAsFmtView(col - 1, at, &FShownDate, FCellText);
  FShownSheet = sheet, FShownRow = row, FShownCol = col;
  return text;
}

bool TNativeExcelObject::GetCellDate(int32_t row, int32_t col, double& value) {
  TXLSWorksheet* sheet = Current();
  // Called for FShownDate alone; the text is dropped.
  if (FShownSheet != sheet || FShownRow != row || FShownCol != col) GetCellFmtText(row, col);
  value = FShownDate;
  return !std::isnan(value);
}

// With Rows {0, 4, 5}, row 2 is sheet row 4 + 1 = 5, and row 5 is 5 + 1 + (5 - 3) = 8. A row that
// cannot be placed comes back unchanged.
int32_t TNativeExcelObject::SheetRowNumber(int32_t index, int32_t row) {
  if (index < 0 || index >= static_cast<int32_t>(FSheetList.size()) || row < 1) return row;
  TXLSWorksheet* sheet =
      index == FCurrentSheetIndex ? Current() : FBook->FindSheet(FSheetList[static_cast<size_t>(index)]);
  if (!sheet) return row;
  const std::vector<int32_t>& rows =
      FCurrentArea.first == sheet ? FCurrentArea.second->Rows : ValueArea(sheet).Rows;
  if (rows.empty()) return row;
  const size_t count = rows.size();
  if (static_cast<size_t>(row) <= count) return rows[static_cast<size_t>(row) - 1] + 1;
  const int64_t past = int64_t(rows.back()) + 1 + (int64_t(row) - int64_t(count));
  return past > INT32_MAX ? INT32_MAX : static_cast<int32_t>(past);
}

void RegisterNativeExcelObject() {
  SetNativeExcelObjectCreator([] { return std::make_unique<TNativeExcelObject>(); });
}
