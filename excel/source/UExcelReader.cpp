/*
 * Presents a workbook as one run of records counted from 1, taken from one sheet or from the
 * listed sheets back to back. Open loads the file and selects the sheet, which fixes the row
 * counts and, across sheets with headers, the column matching; the header flag and sheet name must
 * therefore be set before it. GotoIndex and Next then move FRecNo, while ChangeSheetForRecord
 * keeps FCurrentSheetIndex, FSheetStart and the back end's sheet in step with it. Cell reads
 * translate the record through RowInSheet and the column through SheetColumn. DataRowsOfSheet
 * decides what each sheet contributes, so counting, skipping and sheet changes agree.
 */
#include "excel/source/UExcelReader.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/UColumnBinding.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "core/UUnicodeCase.h"

namespace {
// A sheet that itself bears this name can still be chosen as "ALL$": that is not equal to "ALL",
// and SelectSheet retries a name it does not find without its "$".
bool IsAllSheetsName(std::string_view name) { return UpperCase(name) == "ALL"; }
}  // namespace

// Only the first "$" goes: "A$B$" becomes "AB$".
std::string SheetDisplayName(std::string_view name) {
  std::string text(name);
  const size_t dollar = text.find('$');
  if (dollar != std::string::npos) text.erase(dollar, 1);
  return text;
}

TExcelReader::TExcelReader() = default;

// FExcelObject is declared before FOwnedExcelObject and so is initialised first, while the
// parameter still holds the pointer. With the two members declared the other way round, get()
// would run after the move and yield null.
TExcelReader::TExcelReader(std::unique_ptr<TExcelObject> excelObject)
    : FExcelObject(excelObject.get()), FOwnedExcelObject(std::move(excelObject)) {
  if (!FExcelObject) throw Exception("TExcelReader.Create: no workbook back end");
}

TExcelReader::~TExcelReader() = default;

std::string TExcelReader::PositionText() {
  const TStringList& sheets = FExcelObject->SheetList();
  const int32_t sheet = FExcelObject->CurrentSheetIndex();
  // Error messages of a reader that never got to a sheet still name the row.
  if (sheet < 0 || size_t(sheet) >= sheets.size()) return " Row " + IntToStr(RowInSheet());
  // RowInSheet counts the rows the back end hands out; SheetRowNumber turns that into the row a
  // user sees in the sheet, where blank rows count too.
  return " Sheet " + SheetDisplayName(sheets[size_t(sheet)]) + " Row " +
         IntToStr(FExcelObject->SheetRowNumber(sheet, RowInSheet()));
}

void TExcelReader::Open() {
  Close();
  FWarnings.clear();
  if (!FSheetNote.empty()) Warn(FSheetNote);
  LogFileInfo();
  LoadFile(FFileName);
  // Fetched before SelectSheet, so that the load warnings stand ahead of those about hidden sheets
  // and columns.
  for (std::string& line : FExcelObject->TakeWarnings()) FWarnings.push_back(std::move(line));
  SelectSheet(FSheetName);
  // The choice may have been empty or differ from the listed name by a "$"; from here on SheetName
  // and GetDesc give the name of the sheet the back end has current.
  FSheetName = FExcelObject->CurrentSheetName();
  FExcelObject->OpenSheet();
}

void TExcelReader::Close() { FExcelObject->CloseSheet(); }

void TExcelReader::GotoIndex(int32_t index) {
  if (index > FRowCount) {
    // A sheet holding only its header row imports nothing and succeeds.
    if (index == 1) {
      // Index 1 is beyond the count only when FRowCount is 0, so HasNext, comparing 1 with 0,
      // answers false at once.
      FRecNo = 1;
      FSheetStart = 1;
      return;
    }
    throw Exception("Index out range. Index: " + IntToStr(index) + ", Total: " + IntToStr(FRowCount));
  }
  FRecNo = index;
  FSheetStart = 1;
  // ChangeSheetForRecord only walks forward, so a jump restarts from the first sheet; without this
  // a jump back would stay on a later sheet with a wrong FSheetStart.
  if (FAllSheets) {
    FCurrentSheetIndex = FFirstSheet;
    FExcelObject->SelectSheet(FFirstSheet);
  }
  ChangeSheetForRecord();
}

bool TExcelReader::HasNext() { return FRecNo <= FRowCount; }

void TExcelReader::Next() {
  ++FRecNo;
  // Past the last record the sheet stays put. The walk would otherwise run on into trailing sheets
  // that contribute no records, and PositionText would name one of them.
  if (FRecNo <= FRowCount) ChangeSheetForRecord();
}

int32_t TExcelReader::SheetColumn(int32_t index) const {
  // With one sheet, or without matched names, presented columns are the sheet's own, and the index
  // is passed on without a range check.
  if (!FAllSheets || FAllNames.empty()) return index;
  if (index < 0 || size_t(index) >= FAllNames.size()) RaiseListIndexError(index);
  if (FCurrentSheetIndex < 0 || size_t(FCurrentSheetIndex) >= FSheetColumns.size()) return -1;
  const std::vector<int32_t>& columns = FSheetColumns[size_t(FCurrentSheetIndex)];
  // A sheet's list is as long as FAllNames was when that sheet was matched. If later sheets raise
  // the names from 3 to 5, the first sheet keeps 3 entries, and index 4 is a column it lacks.
  return size_t(index) < columns.size() ? columns[size_t(index)] : -1;
}

std::string TExcelReader::ColumnName(int32_t index) {
  if (FAllSheets && !FAllNames.empty()) {
    if (index < 0 || size_t(index) >= FAllNames.size()) RaiseListIndexError(index);
    return FAllNames[size_t(index)];
  }
  const TStringList& headers = FExcelObject->CurrentSheetHeaders();
  if (index >= 0 && size_t(index) < headers.size()) return headers[size_t(index)];
  // Reached when the current sheet is narrower than the index asked for: the first sheet's header
  // text stands in, as long as that sheet is wide enough.
  if (FAllSheets && index >= 0 && size_t(FFirstSheet) < FExcelObject->SheetList().size()) {
    const TStringList& first = FExcelObject->SheetHeaders(FExcelObject->SheetList()[size_t(FFirstSheet)]);
    if (size_t(index) < first.size()) return first[size_t(index)];
  }
  RaiseListIndexError(index);
}

std::string_view TExcelReader::ColumnValue(int32_t index) {
  if (FAllSheets && !FAllNames.empty()) {
    const int32_t column = SheetColumn(index);
    if (column < 0) return {};
    // Presented columns count from 0, the back end's cells from 1.
    return FExcelObject->GetCellFmtView(RowInSheet(), column + 1);
  }
  if (FAllSheets && index >= 0 && size_t(index) >= FExcelObject->CurrentSheetHeaders().size()) {
    return {};
  }
  // A view of the cell's text: a stored text is not copied on its way out.
  return FExcelObject->GetCellFmtView(RowInSheet(), index + 1);
}

// Takes the same column path as ColumnValue, and the two must stay alike, or a date would come
// from another cell than its text. For a column the sheet lacks it returns false and leaves value
// unwritten.
bool TExcelReader::ColumnDate(int32_t index, double& value) {
  if (FAllSheets && !FAllNames.empty()) {
    const int32_t column = SheetColumn(index);
    return column >= 0 && FExcelObject->GetCellDate(RowInSheet(), column + 1, value);
  }
  if (FAllSheets && index >= 0 && size_t(index) >= FExcelObject->CurrentSheetHeaders().size()) return false;
  return FExcelObject->GetCellDate(RowInSheet(), index + 1, value);
}

// The protected constructor leaves FExcelObject null until a derived reader points it at a back
// end, so this may be asked before there is one.
bool TExcelReader::DatesByCell() { return FExcelObject && FExcelObject->KnowsCellDates(); }

int32_t TExcelReader::RowCount() { return FRowCount; }

int32_t TExcelReader::LeftOutRecordCount() { return FRefusedRows; }

// Without matched names this is the width of the current sheet, so in all-sheets mode it can
// change as reading moves on.
int32_t TExcelReader::ColumnCount() {
  if (FAllSheets && !FAllNames.empty()) return int32_t(FAllNames.size());
  return int32_t(FExcelObject->CurrentSheetHeaders().size());
}

// Adds up the distance from header row to last row of each sheet that has data: a header in sheet
// row 3 and a last row 10 give 7, however many of those rows are blank. FirstRecordAfterRows walks
// the same spans, so the two must change together.
int32_t TExcelReader::RowsToSkip() {
  const int32_t sheets = int32_t(FExcelObject->SheetList().size());
  if (sheets == 0) return 0;
  const int32_t first = FAllSheets ? 0 : FCurrentSheetIndex;
  const int32_t last = FAllSheets ? sheets - 1 : FCurrentSheetIndex;
  int64_t rows = 0;
  for (int32_t i = first; i <= last; ++i)
    if (DataRowsOfSheet(i) > 0) rows += LastSheetRow(i) - HeaderSheetRow(i);
  return int32_t(rows > INT32_MAX ? INT32_MAX : rows);
}

// Turns a number of skipped sheet rows into the record to start at. With the header in row 1 and
// data in rows 2, 5, 6 and 9, skipping 4 rows ends at row 5; the next data row is 6, so the answer
// is record 3. Skipping everything gives one past the last record.
int32_t TExcelReader::FirstRecordAfterRows(int32_t rows) {
  const int32_t sheets = int32_t(FExcelObject->SheetList().size());
  if (sheets == 0 || rows <= 0) return TFileReader::FirstRecordAfterRows(rows);
  const int32_t first = FAllSheets ? 0 : FCurrentSheetIndex;
  const int32_t last = FAllSheets ? sheets - 1 : FCurrentSheetIndex;
  int64_t left = rows, before = 0;
  for (int32_t i = first; i <= last; ++i) {
    const int32_t data = DataRowsOfSheet(i);
    if (data == 0) continue;
    const int64_t header = HeaderSheetRow(i);
    const int64_t span = LastSheetRow(i) - header;
    // A skip that exactly equals the span uses up this sheet: the next one with data is then
    // entered with left at 0 and starts at its first data row.
    if (left < span) return int32_t(std::min<int64_t>(before + FirstDataRowBelow(i, header + left), INT32_MAX));
    left -= span;
    before += data;
  }
  return int32_t(std::min<int64_t>(before + 1, INT32_MAX));
}

std::string TExcelReader::GetDesc() { return "From File: " + FFileName + " Sheet " + FSheetName; }

bool TExcelReader::NeedLogFilePreview() { return false; }

bool TExcelReader::NeedCountLines() { return false; }

TStringList TExcelReader::TakeWarnings() {
  for (std::string& line : FExcelObject->TakeWarnings()) FWarnings.push_back(std::move(line));
  TStringList taken;
  // The swap leaves FWarnings empty, so a second call does not hand over the same lines again.
  taken.swap(FWarnings);
  return taken;
}

void TExcelReader::LoadFile(const std::string& fileName) { FExcelObject->Open(fileName); }

void TExcelReader::ReleaseWorkbook() {
  if (FExcelObject) FExcelObject->ReleaseWorkbook();
}

// Needs a loaded workbook and the final header flag, since row counts and column matching are
// computed here and not renewed when the flag changes later.
void TExcelReader::SelectSheet(const std::string& name) {
  const TStringList& sheets = FExcelObject->SheetList();
  // What an earlier choice refused counts no more.
  FRefusedSheets.clear();
  FRefusedRows = 0;
  if (sheets.empty()) RaiseNoRows(name);
  if (IsAllSheetsName(name)) {
    FAllSheets = true;
    // Hidden sheets (lookup tables kept out of the user's sight) are passed
    // over, unless every sheet is hidden.
    FFirstSheet = FirstVisibleSheetIndex();
    // FirstVisibleSheetIndex answers 0 both when sheet 0 is visible and when every sheet is
    // hidden; looking at the sheet itself tells the two apart.
    FPassOverHidden = !FExcelObject->SheetHidden(sheets[size_t(FFirstSheet)]);
    if (!FPassOverHidden) FFirstSheet = 0;
    // FAllSheets, FFirstSheet and FPassOverHidden must be set by now, as the row counts depend on
    // them. CheckSheetWidths runs later and counts again if it matches columns.
    SetCurrentSheet(FFirstSheet);
    for (const std::string& sheet : sheets)
      if (FPassOverHidden && FExcelObject->SheetHidden(sheet))
        Warn("Sheet \"" + SheetDisplayName(sheet) + "\" of \"" + FFileName + "\" is hidden: its rows are not read.");
    CheckSheetWidths();
    return;
  }
  FAllSheets = false;
  FAllNames.clear();
  FSheetColumns.clear();
  int32_t index = FirstVisibleSheetIndex();
  // Hidden sheets are avoided only for an empty name; one asked for by name is read.
  if (!name.empty()) {
    index = IndexOfSheetName(sheets, name);
    if (index < 0) {
      // "Prices" is tried again as "Prices$", and "Prices$" as "Prices".
      const std::string other = name.find('$') == std::string::npos ? name + "$" : SheetDisplayName(name);
      index = IndexOfSheetName(sheets, other);
    }
    if (index < 0) {
      // Tells a sheet that exists but holds no value from one the workbook does not have, so the
      // message fits the case.
      if (!EmptySheetName(name).empty()) RaiseNoRows(name);
      throw Exception("No Sheet \"" + name + "\" in " + FFileName);
    }
  }
  SetCurrentSheet(index);
}

std::string TExcelReader::EmptySheetName(const std::string& name) const {
  const TStringList& found = FExcelObject->SheetsFound();
  int32_t index = IndexOfSheetName(found, name);
  if (index < 0) index = IndexOfSheetName(found, name.find('$') == std::string::npos ? name + "$" : SheetDisplayName(name));
  // The sheet counts as empty only if the workbook has it and the sheet list does not.
  if (index < 0 || IndexOfSheetName(FExcelObject->SheetList(), found[size_t(index)]) >= 0) return {};
  return found[size_t(index)];
}

// Picks the message by what was asked for and what the workbook has. For an empty name, or "ALL"
// with a single sheet found, the first sheet found is named; "ALL" over several gets a message
// without a name; a given name is reported as empty or as missing. With no sheet found, the "No
// sheet in" message remains.
void TExcelReader::RaiseNoRows(const std::string& name) const {
  const TStringList& found = FExcelObject->SheetsFound();
  std::string sheet;
  if (name.empty() || (IsAllSheetsName(name) && found.size() == 1)) {
    if (!found.empty() && FExcelObject->SheetList().empty()) sheet = found.front();
  } else if (IsAllSheetsName(name)) {
    if (!found.empty() && FExcelObject->SheetList().empty())
      throw Exception("No sheet of \"" + FFileName + "\" holds rows.");
  } else {
    sheet = EmptySheetName(name);
    if (sheet.empty() && !found.empty()) throw Exception("No Sheet \"" + name + "\" in " + FFileName);
  }
  if (sheet.empty()) throw Exception("No sheet in " + FFileName);
  throw Exception("Sheet \"" + SheetDisplayName(sheet) + "\" of \"" + FFileName + "\" holds no rows.");
}

const TStringList& TExcelReader::GetSheetNames() const { return FExcelObject->SheetList(); }

bool TExcelReader::GuessHasHeader() { return FExcelObject->GuessHasHeader(); }

// Reloads the file on each call but selects nothing: the sheet index and row counts here still
// belong to the earlier choice, so SelectSheet must run before rows are read. The "$" variants are
// left to the caller.
bool TExcelReader::HasSheet(const std::string& name) {
  LoadFile(FFileName);
  return IndexOfSheetName(FExcelObject->SheetList(), name) >= 0;
}

bool TExcelReader::HasEmptySheet(const std::string& name) {
  LoadFile(FFileName);
  return !EmptySheetName(name).empty();
}

void TExcelReader::SelectFirstSheet(const std::string& lacking) {
  LoadFile(FFileName);
  // FirstVisibleSheetIndex answers 0 for an empty list too, so the list must be known to have an
  // entry before it is indexed.
  if (FExcelObject->SheetList().empty()) RaiseNoRows({});
  FSheetName = FExcelObject->SheetList()[size_t(FirstVisibleSheetIndex())];
  FSheetNote.clear();
  if (!lacking.empty())
    FSheetNote = "\"" + FFileName + "\" has no sheet \"" + SheetDisplayName(lacking) + "\": its first visible sheet \"" +
                 SheetDisplayName(FSheetName) + "\" is read.";
}

int32_t TExcelReader::FirstVisibleSheetIndex() const {
  const TStringList& sheets = FExcelObject->SheetList();
  for (size_t i = 0; i < sheets.size(); ++i)
    if (!FExcelObject->SheetHidden(sheets[i])) return int32_t(i);
  return 0;
}

void TExcelReader::SetCurrentSheet(int32_t index) {
  FCurrentSheetIndex = index;
  FExcelObject->SelectSheet(index);
  FRecNo = 1;
  FSheetStart = 1;
  if (FAllSheets) {
    FTotalRows = FExcelObject->TotalRowCount();
    int64_t rows = 0;
    // Sheets that are passed over count as 0. The sum is kept in 64 bits and capped, since many
    // large sheets together could exceed an int32_t.
    for (size_t i = 0; i < FExcelObject->SheetList().size(); ++i) rows += DataRowsOfSheet(int32_t(i));
    FRowCount = int32_t(rows > INT32_MAX ? INT32_MAX : rows);
  } else {
    FTotalRows = FExcelObject->CurrentSheetRowCount();
    FRowCount = DataRowsOfSheet(index);
  }
}

// Gives 0 for an index out of range and for a hidden or refused sheet, which is how such sheets
// drop out of the record numbering. A sheet with no rows under the header flag would come to -1
// and is raised to 0.
int32_t TExcelReader::DataRowsOfSheet(int32_t index) const {
  const TStringList& sheets = FExcelObject->SheetList();
  if (index < 0 || size_t(index) >= sheets.size() || PassedOver(index)) return 0;
  // FRefusedSheets is empty in single-sheet mode, hence the size check.
  if (size_t(index) < FRefusedSheets.size() && FRefusedSheets[size_t(index)]) return 0;
  const int32_t rows = FExcelObject->SheetRowCount(sheets[size_t(index)]) - (FHasHeader ? 1 : 0);
  return rows < 0 ? 0 : rows;
}

// In all-sheets mode with a header, record 5 in a sheet whose records start at 4 is its second
// data row, 5 - 4 + 1 = 2, and so back end row 3.
int32_t TExcelReader::RowInSheet() const {
  const int32_t row = FAllSheets ? FRecNo - FSheetStart + 1 : FRecNo;
  return row + (FHasHeader ? 1 : 0);
}

int32_t TExcelReader::HeaderSheetRow(int32_t index) const {
  // The 0 without a header makes the skipped span begin at sheet row 1, blank rows at the top
  // included.
  return FHasHeader ? FExcelObject->SheetRowNumber(index, 1) : 0;
}

// The index is not checked here; callers ask only for sheets where DataRowsOfSheet is above 0.
int32_t TExcelReader::LastSheetRow(int32_t index) const {
  const TStringList& sheets = FExcelObject->SheetList();
  return FExcelObject->SheetRowNumber(index, FExcelObject->SheetRowCount(sheets[size_t(index)]));
}

int32_t TExcelReader::FirstDataRowBelow(int32_t index, int64_t row) const {
  // Sheet rows grow with the data rows: the first one below `row` by halving.
  const int32_t header = FHasHeader ? 1 : 0;
  // The answer stays within low to high, and high starts one past the data rows for the case that
  // none lies below. For data in rows 2, 5, 6, 9 and row 5: mid 3 is row 6, so high is 3; mid 2 is
  // row 5, so low is 3.
  int32_t low = 1, high = DataRowsOfSheet(index) + 1;
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (FExcelObject->SheetRowNumber(index, mid + header) > row) high = mid;
    else low = mid + 1;
  }
  return low;
}

void TExcelReader::ChangeSheetForRecord() {
  if (!FAllSheets) return;
  const int32_t sheets = int32_t(FExcelObject->SheetList().size());
  // Sheets with 3, 0 and 5 data rows and record 5: 5 >= 1 + 3 moves the start to 4, 5 >= 4 + 0
  // passes the empty sheet, and 5 < 4 + 5 stops at the third, on its second data row. The
  // comparison is in 64 bits so the sum cannot overflow.
  while (FCurrentSheetIndex + 1 < sheets &&
         int64_t(FRecNo) >= int64_t(FSheetStart) + DataRowsOfSheet(FCurrentSheetIndex)) {
    FSheetStart += DataRowsOfSheet(FCurrentSheetIndex);
    ++FCurrentSheetIndex;
    // Called once per step, even for sheets without records, to keep the back end on the same
    // sheet as FCurrentSheetIndex.
    FExcelObject->NextSheet();
  }
}

bool TExcelReader::PassedOver(int32_t index) const {
  // The index must be within the sheet list; DataRowsOfSheet checks that before it asks.
  return FAllSheets && FPassOverHidden && FExcelObject->SheetHidden(FExcelObject->SheetList()[size_t(index)]);
}

void TExcelReader::CheckSheetWidths() {
  FAllNames.clear();
  FSheetColumns.clear();
  FRefusedSheets.assign(FExcelObject->SheetList().size(), false);
  FRefusedRows = 0;
  if (FHasHeader) {
    MatchSheetColumns();
    return;
  }
  const TStringList& sheets = FExcelObject->SheetList();
  const std::string& first = sheets[size_t(FFirstSheet)];
  const size_t width = FExcelObject->SheetHeaders(first).size();
  // Sheets before FFirstSheet need no look: they are hidden and passed over, or there are none
  // because FFirstSheet is 0.
  for (size_t i = size_t(FFirstSheet) + 1; i < sheets.size(); ++i) {
    if (PassedOver(int32_t(i))) continue;
    const size_t columns = FExcelObject->SheetHeaders(sheets[i]).size();
    if (columns == width) continue;
    std::string line = "Sheet \"" + SheetDisplayName(sheets[i]) + "\" has " + IntToStr(int64_t(columns)) +
                       " header columns, the first sheet \"" + SheetDisplayName(first) + "\" has " +
                       IntToStr(int64_t(width));
    line += columns < width ? ": the cells it lacks are read as empty values."
                            : ": only its first " + IntToStr(int64_t(width)) + " columns are read.";
    Warn(line);
  }
}

namespace {

// A header name as compared across sheets: letter case and blanks aside.
std::string HeaderKey(std::string_view name) {
  // "Unit Price" and "UNITPRICE" get the same key. Only these four characters are dropped; a
  // no-break space stays part of the name.
  std::string key;
  key.reserve(name.size());
  for (char c : name)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') key += c;
  return FoldCase(key);
}

std::string QuotedList(const TStringList& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
  return text.empty() ? "nothing" : text;
}

}  // namespace

void TExcelReader::MatchSheetColumns() {
  const TStringList& sheets = FExcelObject->SheetList();
  const std::string& first = sheets[size_t(FFirstSheet)];
  const TStringList& firstNames = FExcelObject->SheetHeaders(first);
  // A copy, because FAllNames grows with the columns of later sheets while firstNames goes on
  // marking which of them the first sheet has.
  FAllNames = firstNames;
  FSheetColumns.assign(sheets.size(), {});
  std::vector<int32_t>& own = FSheetColumns[size_t(FFirstSheet)];
  for (size_t k = 0; k < FAllNames.size(); ++k) own.push_back(int32_t(k));
  for (size_t i = size_t(FFirstSheet) + 1; i < sheets.size(); ++i) {
    if (PassedOver(int32_t(i))) continue;
    const TStringList& names = FExcelObject->SheetHeaders(sheets[i]);
    // Exact names first, as the files of a folder are bound (a repeated name
    // by its occurrence); then, for what is left on both sides, names that
    // differ in letter case or blanks only, where that pairs one column with
    // one column.
    TColumnBinding binding = BindColumnsByName(FAllNames, {}, names, {});
    std::vector<int32_t> columns(binding.Columns.begin(), binding.Columns.begin() + std::ptrdiff_t(FAllNames.size()));
    MatchLooseNames(names, columns);
    const std::string sheet = "Sheet \"" + SheetDisplayName(sheets[i]) + "\"";
    // Only the first sheet's names count here; sharing just a column that a later sheet added does
    // not keep a sheet from being refused.
    const bool sharesName =
        std::any_of(columns.begin(), columns.begin() + std::ptrdiff_t(firstNames.size()), [](int32_t c) { return c >= 0; });
    if (!sharesName && !firstNames.empty()) {
      // Not one of the first sheet's names: its first row is no header of
      // these columns (a sheet without a header line gives its first row as
      // names). The sheet is not read; the run says so and counts its rows.
      FRefusedSheets[i] = true;
      // The first row is counted as well, since it is taken for data and not for a header.
      const int32_t rows = FExcelObject->SheetRowCount(sheets[i]);
      FRefusedRows += rows;
      Warn(sheet + " of \"" + FFileName + "\" has none of the columns of the first sheet \"" +
           SheetDisplayName(first) + "\": its columns are named " + QuotedList(names) + ", the first sheet's " +
           QuotedList(firstNames) + ". Nothing of it was imported (" + IntToStr(int64_t(rows)) +
           (rows == 1 ? " row)." : " rows)."));
      continue;
    }
    // A sheet without data rows delivers no value: its header adds nothing.
    if (DataRowsOfSheet(int32_t(i)) == 0) continue;
    std::vector<bool> taken(names.size(), false);
    for (int32_t c : columns)
      if (c >= 0) taken[size_t(c)] = true;
    TStringList further;
    // With A, B in the first sheet and A, C in the second, the names are A, B, C. A third sheet C,
    // B, D gets columns -1, 1, 0 and then 2 for the new D: it lacks A, and C and D are its further
    // columns.
    for (size_t k = firstNames.size(); k < columns.size(); ++k)
      if (columns[k] >= 0) further.push_back(names[size_t(columns[k])]);
    // A column the sheets before did not have: a presented column of its own.
    for (size_t c = 0; c < names.size(); ++c) {
      if (taken[c]) continue;
      FAllNames.push_back(names[c]);
      // Grows along with FAllNames, so that position k means the same presented column in both.
      columns.push_back(int32_t(c));
      further.push_back(names[c]);
    }
    TStringList lacked;
    for (size_t k = 0; k < firstNames.size(); ++k)
      if (columns[k] < 0) lacked.push_back(firstNames[k]);
    // Moved only after the last loop that reads columns.
    FSheetColumns[i] = std::move(columns);
    if (!lacked.empty())
      Warn(sheet + " lacks columns of the first sheet \"" + SheetDisplayName(first) + "\": " + QuotedList(lacked) +
           "; they are read as empty values.");
    if (!further.empty())
      Warn(sheet + " has columns that the first sheet \"" + SheetDisplayName(first) + "\" lacks: " +
           QuotedList(further) + "; they are stored under their own names.");
  }
  // Refused sheets deliver no rows.
  int64_t rows = 0;
  // SetCurrentSheet counted before any sheet was refused, so the total is taken again.
  for (size_t i = 0; i < sheets.size(); ++i) rows += DataRowsOfSheet(int32_t(i));
  FRowCount = int32_t(rows > INT32_MAX ? INT32_MAX : rows);
}

// Expects columns to be no longer than FAllNames, as both are indexed by the same k.
void TExcelReader::MatchLooseNames(const TStringList& names, std::vector<int32_t>& columns) const {
  // How many columns hold each key, on either side: a key held more than
  // once on a side could pair a column with another of the same sheet.
  std::unordered_map<std::string, int32_t> presentedKeys, sheetKeys;
  std::vector<std::string> presentedKey(FAllNames.size()), sheetKey(names.size());
  // Columns already paired by exact name are counted too: where a sheet has "Price" and "price",
  // the key stands twice and neither is matched loosely.
  for (size_t k = 0; k < FAllNames.size(); ++k) ++presentedKeys[presentedKey[k] = HeaderKey(FAllNames[k])];
  for (size_t c = 0; c < names.size(); ++c) ++sheetKeys[sheetKey[c] = HeaderKey(names[c])];
  std::vector<bool> taken(names.size(), false);
  for (int32_t c : columns)
    if (c >= 0) taken[size_t(c)] = true;
  std::unordered_map<std::string, int32_t> leftOver;  // key -> the sheet's column
  for (size_t c = 0; c < names.size(); ++c)
    if (!taken[c] && sheetKeys[sheetKey[c]] == 1) leftOver.emplace(sheetKey[c], int32_t(c));
  for (size_t k = 0; k < columns.size(); ++k) {
    if (columns[k] >= 0 || presentedKeys[presentedKey[k]] != 1) continue;
    // The entry can stay in the map: its key belongs to one presented column only, so no other can
    // take the same sheet column.
    if (auto at = leftOver.find(presentedKey[k]); at != leftOver.end()) columns[k] = at->second;
  }
}

// Writes to the log at once and keeps the line for TakeWarnings. Lines taken from the back end go
// into FWarnings directly and are not logged here.
void TExcelReader::Warn(const std::string& line) {
  TLog::GetGlobalLogger().Log(LOG_LEVEL_WARN, line);
  FWarnings.push_back(line);
}
