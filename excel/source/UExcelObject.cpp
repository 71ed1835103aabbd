/*
 * Runs the loading sequence common to the back ends and answers questions about the current sheet
 * from what it kept. Open resets the state, has the back end open the file, then LoadSheetInfo
 * lists the sheets, stores counts and headers by sheet name, and drops unwanted sheets. Later
 * lookups go from the current index to a name and from there to the maps, so they still work after
 * the list has shrunk. GuessHasHeader also reads cells, so the back end must be ready for reads of
 * the current sheet.
 */
#include "excel/source/UExcelObject.h"

#include <algorithm>
#include <new>
#include <optional>

#include "core/UDataReader.h"
#include "core/UPlaceholderText.h"
#include "core/USysUtils.h"
#include "core/UUnicodeCase.h"
#include "sources/UFileReader.h"
#include "sources/UHeaderGuess.h"

namespace {
// The static list gives SheetHeaders something lasting to return by reference for an unknown name.
const TStringList& EmptyList() {
  static const TStringList empty;
  return empty;
}

// The kind of a cell of the current sheet by its own type.
headerguess::TValueKind CellKind(TExcelObject& book, int32_t row, int32_t col) {
  using headerguess::TValueKind;
  // A blank cell reads as the number 0: its plain text tells it apart.
  const std::string text = book.GetCellText(row, col);
  if (text.empty()) return TValueKind::Empty;
  const TVariant value = book.GetCellValue(row, col);
  // A placeholder ("N/A", "-", ...) tells nothing, as in delimited text.
  if (value.IsText()) return IsPlaceholderText(text) ? TValueKind::Empty : TValueKind::Text;
  // A truth value is a value, not a name: it counts with the numbers.
  if (value.VarType() == varBoolean) return TValueKind::Number;
  // What is left here and is neither number nor date, such as varEmpty, gives no evidence.
  if (!value.IsNumeric() && value.VarType() != varDate) return TValueKind::Empty;
  double date = 0;
  // A date may arrive as a plain number, so the back end is asked too; with the default
  // GetCellDate such a cell counts as a number.
  return value.VarType() == varDate || book.GetCellDate(row, col, date) ? TValueKind::Date : TValueKind::Number;
}

}  // namespace

TExcelObject::~TExcelObject() = default;

void TExcelObject::Open(const std::string& fileName) {
  // All results of the earlier workbook go before OpenFile runs, so a failed open does not leave
  // the old sheets listed under the new file name.
  FRowCounts.clear();
  FHeaderLists.clear();
  FHiddenSheets.clear();
  FSheetList.clear();
  FSheetsFound.clear();
  FWarnings.clear();
  FTotalRowCount = 0;
  FCurrentSheetIndex = 0;
  FFileName = fileName;
  // OpenFile takes no argument and relies on FFileName being set already.
  OpenFile();
  try {
    LoadSheetInfo();
  } catch (const std::bad_alloc&) {
    // The conversion gives callers that catch Exception, such as the adaptive reader's LoadFile, a
    // message with the file name.
    throw Exception("Can not read file \"" + FFileName + "\" as Excel file: out of memory");
  }
}

void TExcelObject::LoadSheetInfo() {
  LoadSheetNames();
  FilterSheetNames();
  // Copied after the name filter but before the drop pass, so dropped sheets remain in it and
  // filtered names do not.
  FSheetsFound = FSheetList;
  // Counts and headers are read while list indexes still match the
  // workbook's sheet order.
  for (size_t i = 0; i < FSheetList.size(); ++i) {
    FRowCounts[FSheetList[i]] = GetSheetRowCount(int32_t(i));
    if (IsSheetHidden(int32_t(i))) FHiddenSheets.insert(FSheetList[i]);
  }
  for (size_t i = 0; i < FSheetList.size(); ++i) {
    TStringList headers = GetSheetHeaders(int32_t(i));
    for (size_t col = 0; col < headers.size(); ++col) {
      std::string& header = headers[col];
      // Shortening comes before the blank test, so a header whose kept part is only blanks also
      // gets a column name.
      if (header.size() > kShownTextBytes) header = std::string(Utf8Head(header, kShownTextBytes));
      // A blank header cell names its column as delimited text does.
      if (TrimView(header).empty()) header = UnnamedColumnName(col);
    }
    FHeaderLists[FSheetList[i]] = std::move(headers);
  }
  // The drop test may use the counts and headers, so both maps are complete by now. Going from the
  // end keeps index i equal to its position before any drop, and entry 0, which the OLE DB rule
  // compares against, is still in place for every later sheet.
  for (size_t i = FSheetList.size(); i-- > 0;)
    if (IsSheetDropped(int32_t(i))) FSheetList.erase(FSheetList.begin() + std::ptrdiff_t(i));
  // Summed in 64 bits and then capped: 2048 sheets of 1048576 rows make 2147483648, which is
  // stored as 2147483647.
  int64_t total = 0;
  for (const std::string& name : FSheetList) total += SheetRowCount(name);
  FTotalRowCount = int32_t(total > INT32_MAX ? INT32_MAX : total);
}

bool TExcelObject::IsSheetHidden(int32_t) { return false; }

void TExcelObject::NextSheet() { SelectSheet(FCurrentSheetIndex + 1); }

// Raises for an index outside the list, including index 0 when every sheet was dropped; the header
// and row count getters for the current sheet inherit this.
std::string TExcelObject::CurrentSheetName() const {
  if (FCurrentSheetIndex < 0 || size_t(FCurrentSheetIndex) >= FSheetList.size())
    RaiseListIndexError(FCurrentSheetIndex);
  return FSheetList[size_t(FCurrentSheetIndex)];
}

const TStringList& TExcelObject::CurrentSheetHeaders() const { return SheetHeaders(CurrentSheetName()); }

int32_t TExcelObject::CurrentSheetRowCount() const { return SheetRowCount(CurrentSheetName()); }

int32_t TExcelObject::SheetRowCount(const std::string& name) const {
  auto it = FRowCounts.find(name);
  return it == FRowCounts.end() ? 0 : it->second;
}

const TStringList& TExcelObject::SheetHeaders(const std::string& name) const {
  auto it = FHeaderLists.find(name);
  return it == FHeaderLists.end() ? EmptyList() : it->second;
}

bool TExcelObject::GuessHasHeader() {
  const TStringList& headers = CurrentSheetHeaders();
  if (headers.empty()) return false;
  headerguess::THeaderEvidence evidence(std::min(headers.size(), headerguess::SampleColumns));
  // The extra 1 is the first row itself, so at most SampleRows rows below it are read. A sheet of
  // one row adds nothing below.
  const int32_t rows = std::min(CurrentSheetRowCount(), 1 + headerguess::SampleRows);
  for (int32_t col = 1; col <= int32_t(evidence.Columns()); ++col) {
    evidence.SetFirst(size_t(col - 1), CellKind(*this, 1, col));
    for (int32_t row = 2; row <= rows; ++row) evidence.AddBelow(size_t(col - 1), CellKind(*this, row, col));
  }
  // An empty optional means the types did not decide, and only then are the header texts
  // consulted.
  if (const std::optional<bool> byTypes = evidence.IsHeader()) return *byTypes;
  for (const std::string& header : headers)
    for (const char* ending : {"ID", "NAME", "DATE"})
      if (EndsText(ending, header)) return true;
  return false;
}

TStringList TExcelObject::TakeWarnings() {
  TStringList taken;
  taken.swap(FWarnings);
  return taken;
}

void TExcelObject::FilterSheetNames() {}

int32_t IndexOfSheetName(const TStringList& list, const std::string& name) {
  // The first match wins when several names differ only in case.
  for (size_t i = 0; i < list.size(); ++i)
    if (SameTextFold(list[i], name)) return int32_t(i);
  return -1;
}

bool TExcelObject::GetCellDate(int32_t, int32_t, double&) { return false; }

int32_t TExcelObject::SheetRowNumber(int32_t, int32_t row) { return row; }

std::string_view TExcelObject::GetCellFmtView(int32_t row, int32_t col) {
  FCellText = GetCellFmtText(row, col);
  return FCellText;
}
