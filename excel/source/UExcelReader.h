#pragma once
// The Excel source as the converter sees it: one sheet of a workbook, or all
// listed sheets one after the other (sheet name "ALL"), as rows of formatted
// cell texts read through a workbook back end.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/source/UExcelObject.h"
#include "sources/UFileReader.h"

class TExcelReader : public TFileReader {
 public:
  // A reader over the given back end, which it owns.
  explicit TExcelReader(std::unique_ptr<TExcelObject> excelObject);
  ~TExcelReader() override;

  TExcelObject* ExcelObject() const { return FExcelObject; }

  // " Sheet " + the current sheet's name without its first "$" + " Row " +
  // the row's number in the sheet (blank rows above it counted).
  std::string PositionText() override;
  // Close; the file described in the debug log; LoadFile; SelectSheet with
  // the stored sheet name, which then becomes the current sheet's name; the
  // back end readies the sheet. Warnings of an earlier Open are dropped.
  void Open() override;
  // Ends the sheet; the workbook stays loaded.
  void Close() override;
  // Data row index, counted from 1. GotoIndex(1) on a source without data
  // rows leaves the reader past the end; any other index beyond the row
  // count raises "Index out range. Index: " + n + ", Total: " + count.
  void GotoIndex(int32_t index) override;
  bool HasNext() override;
  void Next() override;
  // Entry index of the current sheet's first-row texts, whatever HasHeader
  // says. In all-sheets mode a column the current sheet lacks is named after
  // the first sheet's.
  std::string ColumnName(int32_t index) override;
  // The back end's formatted text of the cell; in all-sheets mode a column
  // the current sheet lacks is empty.
  std::string_view ColumnValue(int32_t index) override;
  // The date-time the cell's text shows, where the back end knows the cell
  // is a date or time under its number format.
  bool ColumnDate(int32_t index, double& value) override;
  // Where the back end knows which cells are dates: a date cell is a date
  // whatever its format's shape and the cells above it, and a text or number
  // cell is no date.
  bool DatesByCell() override;
  int32_t RowCount() override;
  int32_t ColumnCount() override;
  // In all-sheets mode with the header flag, the rows of the later sheets
  // that were not read for having none of the first sheet's columns.
  int32_t LeftOutRecordCount() override;
  // Skipped rows are the sheet's rows below the header row (from its first
  // row without one), blank rows included, sheet after sheet in all-sheets
  // mode.
  int32_t RowsToSkip() override;
  int32_t FirstRecordAfterRows(int32_t rows) override;
  // "From File: " + file name + " Sheet " + sheet name.
  std::string GetDesc() override;
  bool NeedLogFilePreview() override;
  bool NeedCountLines() override;
  // The reader's own warnings and the back end's load warnings since the
  // last Open, handed over once.
  TStringList TakeWarnings() override;

  // Loads the workbook into the back end (replacing the one it held).
  virtual void LoadFile(const std::string& fileName);
  // The back end lets go of the workbook it read.
  void ReleaseWorkbook();
  // Chooses a sheet by name (the first visible one for an empty name), or
  // all-sheets mode for "ALL" (any case), which passes over hidden sheets
  // (a warning names each) and begins with the first visible one; a
  // workbook whose sheets are all hidden is read whole. A name
  // not listed is also looked up with "$" appended (when it has none) or
  // with its first "$" removed. Raises "No Sheet \"<name>\" in " + file name
  // for a missing sheet and "Sheet \"<name>\" of \"<file>\" holds no rows."
  // for a sheet that holds no value (the first sheet's name for an empty
  // name; "No sheet of \"<file>\" holds rows." for all sheets of several);
  // "No sheet in " + file name for a workbook without sheets.
  void SelectSheet(const std::string& name);
  // The name Open selects.
  void SetSheetName(const std::string& name) {
    FSheetName = name;
    FSheetNote.clear();
  }
  const std::string& SheetName() const { return FSheetName; }
  bool AllSheets() const { return FAllSheets; }
  int32_t CurrentSheetIndex() const { return FCurrentSheetIndex; }
  // The back end's sheet list (after LoadFile).
  const TStringList& GetSheetNames() const;
  bool GuessHasHeader();
  // Loads the file, then True when the sheet list holds the name (without
  // regard to case).
  bool HasSheet(const std::string& name);
  // Loads the file, then True when the workbook has a sheet of that name
  // (also with "$" appended or its first "$" removed) that holds no value.
  bool HasEmptySheet(const std::string& name);
  // Loads the file; the sheet name becomes the first visible listed sheet's
  // (the first listed one when all are hidden). Raises as SelectSheet with
  // an empty name when none is listed. With `lacking` (a sheet the workbook
  // does not have) the run's warnings say which sheet is read instead.
  void SelectFirstSheet(const std::string& lacking = std::string());
  // The index in the sheet list of the first sheet not hidden in the
  // workbook; 0 when every sheet is hidden or none is listed.
  int32_t FirstVisibleSheetIndex() const;
  // Makes listed sheet index current at its first data row and computes
  // the row counts.
  void SetCurrentSheet(int32_t index);

 protected:
  // For readers that own their back ends themselves and point FExcelObject
  // at the one in use.
  TExcelReader();

  TExcelObject* FExcelObject = nullptr;

 private:
  // Data rows sheet index contributes (its header row left out when
  // HasHeader is on).
  int32_t DataRowsOfSheet(int32_t index) const;
  // The row in the current sheet of the current record, counted among the
  // rows the back end hands out.
  int32_t RowInSheet() const;
  // The sheet row of the header row of listed sheet index (0 without one),
  // and that of its last row.
  int32_t HeaderSheetRow(int32_t index) const;
  int32_t LastSheetRow(int32_t index) const;
  // The first data row of listed sheet index (counted from 1) below sheet
  // row `row`; one past its data rows when there is none.
  int32_t FirstDataRowBelow(int32_t index, int64_t row) const;
  // The name of a sheet the workbook has but the sheet list left out for
  // holding no value; empty when there is none.
  std::string EmptySheetName(const std::string& name) const;
  [[noreturn]] void RaiseNoRows(const std::string& name) const;
  // In all-sheets mode, whether listed sheet index is a hidden one that is
  // not read (every sheet hidden: none is passed over).
  bool PassedOver(int32_t index) const;
  // In all-sheets mode, moves on to the sheet that holds the current record.
  void ChangeSheetForRecord();
  // In all-sheets mode without the header flag, one warning for every
  // sheet whose column count differs from the first sheet's; with it, the
  // sheets' columns matched by name (MatchSheetColumns).
  void CheckSheetWidths();
  // With the header flag on, each sheet's columns are found by their header
  // names among the first sheet's: exact names first, then names that
  // differ in letter case or blanks only (MatchLooseNames). A column a sheet
  // lacks reads as an empty value, and a column the first sheet does not
  // have follows its columns under its own name; one warning for every
  // sheet that lacks columns or has further ones, naming them. A sheet
  // sharing no name with the first one (its first row is data, not names)
  // is not read: said with both name lists, its rows counted as left out.
  void MatchSheetColumns();
  // Pairs presented columns that `columns` (per presented column, the
  // sheet's column or -1) leaves without one with the sheet's columns no
  // presented column took, by name with letter case and blanks aside, where
  // the key names one column on each side only.
  void MatchLooseNames(const TStringList& names, std::vector<int32_t>& columns) const;
  // The sheet's column of presented column index in all-sheets mode with
  // the header flag (-1: the sheet lacks it); the index itself otherwise.
  int32_t SheetColumn(int32_t index) const;
  void Warn(const std::string& line);

  std::unique_ptr<TExcelObject> FOwnedExcelObject;
  std::string FSheetName;
  int32_t FCurrentSheetIndex = 0;
  bool FAllSheets = false;
  // In all-sheets mode: the sheet the rows and names begin with (the first
  // visible one), and whether hidden sheets are passed over.
  int32_t FFirstSheet = 0;
  bool FPassOverHidden = false;
  // In all-sheets mode with the header flag: the names of the presented
  // columns (the first sheet's, then those only later sheets have), and per
  // listed sheet the sheet's column of each (-1: none).
  TStringList FAllNames;
  std::vector<std::vector<int32_t>> FSheetColumns;
  // Per listed sheet, whether it is not read for sharing no column name with
  // the first sheet, and the rows of such sheets.
  std::vector<bool> FRefusedSheets;
  int32_t FRefusedRows = 0;
  int32_t FRowCount = 0;
  int32_t FTotalRows = 0;
  int32_t FSheetStart = 1;
  TStringList FWarnings;
  // Said with the warnings of every Open: the sheet read instead of the
  // chosen one (SelectFirstSheet).
  std::string FSheetNote;
};

// The sheet's name as shown to users: its first "$" removed.
std::string SheetDisplayName(std::string_view name);
