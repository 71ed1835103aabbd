/*
 * Serves workbooks held in a map, keyed by file name, through the Excel reader interface, so tests
 * need no real files. Each access looks the workbook up again, so an unregistered name throws from
 * whichever call comes first. Sheet names must be loaded before the dropped check, which indexes
 * that list.
 */
#include "helpers/MemoryExcelObject.h"

#include "core/UException.h"

const TMemoryWorkbook& TMemoryExcelObject::Book() const {
  auto it = FWorkbooks->find(FFileName);
  if (it == FWorkbooks->end())
    throw Exception("Can not read file \"" + FFileName + "\" as Excel file: no workbook");
  return it->second;
}

void TMemoryExcelObject::OpenFile() {
  for (const std::string& line : Book().LoadWarnings) AddWarning(line);
}

bool TMemoryExcelObject::IsSheetDropped(int32_t index) {
  return SheetRowCount(FSheetList.at(size_t(index))) == 0;
}

void TMemoryExcelObject::LoadSheetNames() {
  for (const TMemorySheet& sheet : Book().Sheets) FSheetList.push_back(sheet.Name);
}

// Counts the header row too; an index outside the workbook's sheets throws from at().
int32_t TMemoryExcelObject::GetSheetRowCount(int32_t index) {
  return int32_t(Book().Sheets.at(size_t(index)).Rows.size());
}

TStringList TMemoryExcelObject::GetSheetHeaders(int32_t index) {
  TStringList headers;
  const TMemorySheet& sheet = Book().Sheets.at(size_t(index));
  if (!sheet.Rows.empty())
    for (const TVariant& cell : sheet.Rows.front()) headers.push_back(cell.ToString());
  return headers;
}

// Coordinates are 1-based: row 1, col 2 reads Rows[0][1], a header cell. Positions outside the
// sheet give an empty variant, and with duplicate names the first sheet wins.
TVariant TMemoryExcelObject::GetCellValue(int32_t row, int32_t col) {
  const std::string name = CurrentSheetName();
  for (const TMemorySheet& sheet : Book().Sheets) {
    if (sheet.Name != name) continue;
    if (row < 1 || size_t(row) > sheet.Rows.size()) return TVariant();
    const std::vector<TVariant>& cells = sheet.Rows[size_t(row) - 1];
    if (col < 1 || size_t(col) > cells.size()) return TVariant();
    return cells[size_t(col) - 1];
  }
  return TVariant();
}

// Rows may differ in length; no padding is added.
TMemorySheet TextSheet(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
  TMemorySheet sheet{name, {}};
  for (const auto& row : rows) {
    std::vector<TVariant> cells;
    for (const std::string& text : row) cells.emplace_back(text);
    sheet.Rows.push_back(std::move(cells));
  }
  return sheet;
}
