#pragma once
// The XLSX reader: fills the workbook model of a TXw12Manager from the parts
// of one XLSX or XLSM package. Each part is parsed by its own binding
// document (TXBDDocXLSX) and copied into the model; repeated items (shared
// strings, defined names) are handed over one by one while the part is
// parsed.
//
// One odd item never rejects a workbook: what cannot be taken over is
// skipped, and each skip is a warning of the model's error manager (number
// 2002, "what was skipped (part[, cell A1])"), also logged at warn level on
// logger "Global". At most TXLSXSkipLog::MaxPerKind warnings of one kind are
// written per part; one closing warning then tells how many were left out.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/UStream.h"
#include "core/UTextBlock.h"
#include "excel/model/UXlsxServices.h"
#include "excel/model/XLSCellAreas5.h"
#include "excel/model/Xw12Manager5.h"

class TXBDDocXLSX;

// A failure while one part of the package was read; the message names the
// part.
BRINDLECAST_DECLARE_EXCEPTION(EXLSXPartError, Exception);
class TXbdPErrors;
class TCT_AutoFilter;
class TCT_Border;
class TCT_BorderPr;
class TCT_CellAlignment;
class TCT_CellProtection;
class TCT_Cfvo;
class TCT_Color;
class TCT_ColorXbdList;
class TCT_Comment;
class TCT_ConditionalFormatting;
class TCT_CustomSheetViews;
class TCT_DefinedName;
class TCT_Fill;
class TCT_Font;
class TCT_HeaderFooter;
class TCT_PageBreak;
class TCT_PageMargins;
class TCT_PageSetup;
class TCT_Pane;
class TCT_PrintOptions;
class TCT_RPrElt;
class TCT_Rst;
class TCT_Selection;
class TCT_SheetViews;
class TCT_SmartTags;
class TCT_SortState;
class TCT_Stylesheet;
class TCT_WebPublishItems;
class TCT_Workbook;
class TCT_Worksheet;
class TCT_Xf;
class TCT_XfXbdList;
class TCT_Cell;
class TCT_CellFormula;
class TCT_Col;
class TCT_MergeCell;
class TCT_Hyperlink;
class TCT_Row;
class TXLSFormulaHandler;

// The load warnings of one read, rate-limited per kind and part.
class TXLSXSkipLog {
 public:
  static constexpr int MaxPerKind = 20;

  explicit TXLSXSkipLog(TXLSErrorManager* errors) : FErrors(errors) {}
  // One skip: "what (part[, cell ref])" as warning 2002, unless this kind
  // of skip has already been reported MaxPerKind times for the part. The
  // skip is counted first; What() (giving the text) runs only when the
  // warning is written.
  template <class F>
  void Skip(std::string_view kind, std::string_view part, F&& what, std::string_view cellRef = {}) {
    if (Admit(kind, part)) Emit(part, what(), cellRef);
  }
  // The same with the cell reference given by CellRef(), run only when the
  // warning is written.
  template <class F, class G>
  void SkipAt(std::string_view kind, std::string_view part, F&& what, G&& cellRef) {
    if (Admit(kind, part)) Emit(part, what(), cellRef());
  }
  // Writes the closing warning of every kind of the part that went over the
  // limit, then forgets the part's counts.
  void EndPart(std::string_view part);

 private:
  bool Admit(std::string_view kind, std::string_view part);
  void Emit(std::string_view part, const std::string& what, std::string_view cellRef);
  void Write(const std::string& text);
  TXLSErrorManager* FErrors;
  // (part, kind) -> skips seen.
  std::map<std::pair<std::string, std::string>, int> FCounts;
};

// Decodes the "_xHHHH_" escapes of a SpreadsheetML text (UTF-16 code units,
// pairs of escapes for characters beyond U+FFFF) and replaces characters XML
// forbids (control characters other than tab, line feed and carriage return,
// U+FFFE, U+FFFF, lone surrogates) by U+FFFD.
std::string XLSXDecodeText(std::string_view text);
// The same where the text stands: no copy, except of the part after a
// character whose replacement is longer than itself.
void XLSXDecodeTextInPlace(TTextBlock& text);
// Whether a text needs XLSXDecodeText: an escape or a character XML forbids
// may be in it. Texts that do not are taken as they are, without a copy.
bool XLSXNeedsDecoding(std::string_view text);
// The number of UTF-16 code units of a UTF-8 text.
int32_t XLSXUtf16Length(std::string_view text);

// What a load needs of the open package: the OPC package of the model's
// package state in the built program, an in-memory package in tests. Paths
// are the parts' names in the archive, for warnings.
class TXLSXPackageAccess {
 public:
  virtual ~TXLSXPackageAccess() = default;
  // Opens the package (ZIP container, content types, relationships, core
  // properties); raises on a damaged package or one without a workbook.
  virtual void Open(TStream& stream) = 0;
  // The workbook part.
  virtual std::unique_ptr<TStream> OpenWorkbook(std::string& partPath) = 0;
  // The single part of the workbook's relationship of that type ("styles",
  // "sharedStrings", "connections"); nullptr when there is none.
  virtual std::unique_ptr<TStream> OpenWorkbookPart(std::string_view type, std::string& partPath) = 0;
  // 1 worksheet, 2 chartsheet, 0 another kind of part, with the part's
  // path; raises "Can not find worksheet in OPC" for an id the workbook
  // does not have.
  virtual int SheetKind(std::string_view rId, std::string& partPath) = 0;
  // The external-link part of the workbook's relationship id; raises "Can
  // not find ExternalLink in OPC" when there is none.
  virtual std::unique_ptr<TStream> OpenExternalLink(std::string_view rId, std::string& partPath) = 0;
  // The target of relationship ChildRId of the external-link part that the
  // workbook's relationship LinkRId names; empty when there is none.
  virtual std::string ExternalLinkTarget(std::string_view linkRId, std::string_view childRId) = 0;
  // The pivot-cache-definition part of the workbook's relationship id, and
  // the records part named by the definition's relationship RecordsRId;
  // both raise the package's not-found messages.
  virtual std::unique_ptr<TStream> OpenPivotCacheDefinition(std::string_view rId, std::string& partPath) = 0;
  virtual std::unique_ptr<TStream> OpenPivotCacheRecords(std::string_view definitionRId, std::string_view recordsRId,
                                                         std::string& partPath) = 0;
  // Records a sheet's relationship id in the package state.
  virtual void AddSheetRId(std::string_view rId) = 0;
  // The worksheet part of the workbook's relationship id, which becomes the
  // current sheet; raises "Can not find worksheet in OPC" when the id names
  // no worksheet.
  virtual std::unique_ptr<TStream> OpenWorksheet(std::string_view rId, std::string& partPath) = 0;
  // Closes the current sheet's part.
  virtual void CloseSheet() = 0;
  // The target of relationship LinkRId of the worksheet part that the
  // workbook's relationship SheetRId names; empty when the sheet has no such
  // relationship; raises "Can not find worksheet in OPC" for a SheetRId the
  // workbook does not have.
  virtual std::string HyperlinkTarget(std::string_view sheetRId, std::string_view linkRId) = 0;

  // The parts under the current sheet (the worksheet or chartsheet part
  // opened last). A package without such parts keeps these defaults: no
  // part found. Opening a part that is not there gives nullptr, or raises
  // the package's not-found message.
  // The chartsheet part of the workbook's relationship id, made the current
  // sheet (closed with CloseSheet).
  virtual std::unique_ptr<TStream> OpenChartsheet(std::string_view rId, std::string& partPath);
  // The table part of the current sheet's relationship id, made the current
  // table; its query-table part (nullptr when none); CloseTable.
  virtual std::unique_ptr<TStream> OpenTable(std::string_view rId, std::string& partPath);
  virtual std::unique_ptr<TStream> OpenQueryTable(std::string& partPath);
  virtual void CloseTable() {}
  // The drawing part of the current sheet's relationship id, made the
  // current drawing; the ids of its images in order; an image part with its
  // target as the relationship wrote it; CloseDrawing.
  virtual std::unique_ptr<TStream> OpenDrawing(std::string_view rId, std::string& partPath);
  virtual std::vector<std::string> ImageIds() { return {}; }
  virtual std::unique_ptr<TStream> OpenImage(std::string_view rId, std::string& target, std::string& partPath);
  virtual void CloseDrawing() {}
  // The printer-settings part of the current sheet's relationship id;
  // nullptr when the relationship is missing.
  virtual std::unique_ptr<TStream> OpenPrinterSettings(std::string_view rId, std::string& partPath);
  virtual std::unique_ptr<TStream> OpenVmlDrawing(std::string_view rId, std::string& partPath);
  // The ids of the current sheet's pivot tables in order, and one of them.
  virtual std::vector<std::string> PivotTableIds() { return {}; }
  virtual std::unique_ptr<TStream> OpenPivotTable(std::string_view rId, std::string& partPath);
  // The comments part of the worksheet of the workbook's relationship id;
  // nullptr when it has none.
  virtual std::unique_ptr<TStream> OpenComments(std::string_view sheetRId, std::string& partPath);
  // The package state handed to the drawing holder; nullptr when the
  // package is not the model's own.
  virtual TXw12FileData* FileData() { return nullptr; }
  // Keeps the parts nobody read and closes the package (a load that
  // succeeded).
  virtual void Close() = 0;
  // Closes the package after a failed load, so the model can load again.
  virtual void Abandon() = 0;
};

// One shared-formula master of the sheet being read: its position, the area
// its children may lie in, its text and its compiled tokens.
class TXLSSharedFormula {
 public:
  int32_t Row = 0;
  int32_t Col = 0;
  TXLSAreaRec Area;
  std::string Text;
  std::vector<uint8_t> Tokens;
  int32_t TokensLen() const { return static_cast<int32_t>(Tokens.size()); }
};

// The shared-formula masters of one sheet by their si number. A map, so a
// large si sizes nothing; a later master with the same si replaces the
// earlier one.
class TXLSSharedFormulaList {
 public:
  TXLSSharedFormula* AddFormula(int32_t si, int32_t row, int32_t col, const uint8_t* tokens, int32_t tokensLen,
                                const TXLSAreaRec& area, std::string_view text);
  // The master stored under si; nullptr when there is none.
  TXLSSharedFormula* Items(int32_t si) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::unordered_map<int32_t, std::unique_ptr<TXLSSharedFormula>> FItems;
};

// The array and data-table formula areas of the sheet being read, with an
// index that finds the area holding a cell without walking every area: the
// areas are taken up as the rows they start in are reached, and the areas
// over the current row are kept by first column.
class TXLSXFormulaAreaIndex {
 public:
  explicit TXLSXFormulaAreaIndex(TCellAreas& areas) : FAreas(areas) {}
  // Area Index of the list has just been added.
  void Added(int index);
  // The index of an area that holds the cell, -1 when none.
  int Find(int32_t col, int32_t row);
  void Clear();

 private:
  void MoveTo(int32_t row);
  TCellAreas& FAreas;
  std::multimap<int32_t, int> FPending;  // first row -> area, not yet reached
  std::vector<int> FActive;              // areas reached whose rows go on
  std::map<int32_t, int> FByCol;         // first column -> area over FRow
  int32_t FRow = -1;
  bool FDirty = false;
};

class TXLSReadXLSX : public TXLSReadXLSXIntf {
 public:
  TXLSReadXLSX(TXw12Manager* manager, TXLSFormulaHandler* formulaHandler,
               std::unique_ptr<TXLSXPackageAccess> package = nullptr);
  ~TXLSReadXLSX() override;
  TXLSReadXLSX(const TXLSReadXLSX&) = delete;
  TXLSReadXLSX& operator=(const TXLSReadXLSX&) = delete;

  // Reads the whole package (see the .cpp for the sequence).
  void LoadFromStream(TStream& stream) override;
  // The error callback of every document of this reader: the document's
  // current complaint as warning 2001 (dropped by the error manager while
  // its XML-warning filter is on).
  void XmlError(TXbdPErrors& errors);

  // Part readers over a part's stream; PartPath names the part in warnings.
  void ReadStylesPart(TStream& stream, std::string_view partPath);
  void ReadSSTPart(TStream& stream, std::string_view partPath);
  void ReadWorkbookPart(TStream& stream, std::string_view partPath);
  // The two sheet passes over the workbook's sheet entries. SheetKind tells
  // the kind of a relationship id: 1 worksheet, 2 chartsheet, 0 any other
  // (dialog sheet, macro sheet), which is skipped with a warning. ReadSheet
  // reads the part of a worksheet or chartsheet entry (the cells come with
  // the worksheet reader); it may be empty.
  void ReadSheets(const std::function<int(std::string_view rId, std::string& partPath)>& sheetKind,
                  const std::function<void(TXw12DataWorksheet& sheet, int kind)>& readSheet);

  TXw12Manager* Manager;
  TXLSFormulaHandler* FormulaHandler;
  std::unique_ptr<TXLSXPackageAccess> Package;
  std::unique_ptr<TXLSSharedFormulaList> SharedFormulas;
  // Each area's attached TCellAreaImpl holds the master cell (Col1, Row1);
  // FormulaAreaKinds the kind by area index: 1 array, 0 data table.
  std::unique_ptr<TCellAreas> FormulaAreas;
  std::vector<uint8_t> FormulaAreaKinds;
  TXw12DataWorksheet* Worksheet = nullptr;
  TXLSXSkipLog Skips;

  // --- worksheets (XLSReadXLSXSheet5.cpp) ---
  // Reads the worksheet part of the workbook's relationship id into
  // Worksheet: cells, rows, columns, merged cells and hyperlinks while the
  // part is parsed, then the declared dimension, the sheet settings, the
  // pivot tables and the comments. A missing or damaged part raises.
  void ReadWorksheet(std::string_view rId);
  // The parse, the dimension and the sheet settings of a worksheet part's
  // stream (PartPath names it in warnings).
  void ReadWorksheetPart(TStream& stream, std::string_view partPath);
  // The streaming callbacks of the worksheet document.
  void ReadCell(TCT_Cell& cell);
  void ReadRow(TCT_Row& row);
  void ReadCol(TCT_Col& col);
  void ReadMergeCell(TCT_MergeCell& mergeCell);
  void ReadHyperlink(TCT_Hyperlink& hyperlink);

  // --- sheet periphery (XLSReadXLSXSheetSettings5.cpp) ---
  // The sheet-level elements of a parsed worksheet other than its cells,
  // rows, columns, merged cells, hyperlinks and dimension, into Worksheet.
  void ReadSheetSettings(TCT_Worksheet& sheet);
  // The pivot-table parts of the worksheet of the relationship id; run
  // after the worksheet document is freed, before the part is closed.
  void ReadSheetPivotTables(std::string_view rId);
  // The comments of the worksheet of the relationship id; run after the
  // part is closed.
  void ReadComments(std::string_view rId);
  // Reads the chartsheet part of the relationship id into Worksheet.
  void ReadChartsheet(std::string_view rId);

  // The style sheet steps, in their order.
  void ReadStyles(TCT_Stylesheet& sheet);
  void ReadNumFmts(TCT_Stylesheet& sheet);
  void ReadFonts(TCT_Stylesheet& sheet);
  void ReadFills(TCT_Stylesheet& sheet);
  void ReadBorders(TCT_Stylesheet& sheet);
  void ReadXfs(TCT_XfXbdList& xfs, TXw12XFs& target, const char* listName);
  void ReadCellStyles(TCT_Stylesheet& sheet);
  void ReadDxfs(TCT_Stylesheet& sheet);
  void ReadTableStyles(TCT_Stylesheet& sheet);
  void ReadColors(TCT_Stylesheet& sheet);
  // Element readers.
  void ReadFont(TCT_Font& source, TXw12Font& font);
  void ReadFill(TCT_Fill& source, TXw12Fill& fill);
  void ReadBorder(TCT_Border& source, TXw12Border& border);
  void ReadBorderLine(TCT_BorderPr& source, TXw12BorderPr& line);
  void ReadColor(const TCT_Color& source, TXw12Color& color);
  void ReadAlignment(const TCT_CellAlignment& source, TXw12CellAlignment& alignment);
  static uint8_t ReadProtection(const TCT_CellProtection& source);
  static uint8_t ReadApplyFlags(const TCT_Xf& source);
  static uint8_t DefaultIfUnset(uint8_t value, uint8_t defaultValue) { return value == 255 ? defaultValue : value; }

  // Shared strings.
  void ReadSSTItem(TCT_Rst& item);
  void ReadRichText(TCT_Rst& item, std::string& text, TXw12DynFontRunArray& runs);
  // The style sheet's font equal to the run's properties, usage counted;
  // nullptr (and a warning) when the styles part has no such font.
  TXw12Font* ReadRunFont(TCT_RPrElt& source);

  // Workbook part.
  void ReadWorkbook(TCT_Workbook& workbook);
  void ReadDefinedName(TCT_DefinedName& name);
  // Adds a link for the workbook's relationship id to the model's link list
  // and fills it from the external-link part; a missing or damaged part
  // leaves the link empty (formulas refer to links by position) with a
  // warning.
  void ReadExternalLinks(std::string_view rId);
  // A pivot cache definition for the cache id, with the definition part in
  // its element tree and the records part's bytes; a missing or damaged part
  // (or records beyond the archive's inflate limit) is a warning.
  void ReadPivotCache(int32_t cacheId, std::string_view rId);
  // The connections part into the workbook's connections tree; a missing
  // or damaged part is a warning.
  void ReadConnections();
  // A cached value of type Type (the binding's cell or DDE value type, see
  // the .cpp) from its text; a value that does not convert is skipped with
  // a warning.
  void ReadXLinkValue(char type, std::string_view text, TXw12XLinkValue& value, std::string_view cellRef);

  // ReadSheetSettings copies the elements in the part's order, then reads
  // the parts the worksheet names (ReadWorksheetParts). Sheet protection,
  // format and calculation properties are copied also when absent (their
  // start values).
  // The worksheet's tables, drawing and VML drawing, in this order.
  void ReadWorksheetParts(TCT_Worksheet& ws);
  void ReadSheetViews(TCT_SheetViews& views);
  void ReadPane(const TCT_Pane& source, TXw12Pane& pane);
  void ReadSelection(const TCT_Selection& source, TXw12Selection& selection);
  void ReadCustomSheetViews(TCT_CustomSheetViews& views);
  void ReadAutoFilter(TCT_AutoFilter& source, TXw12AutoFilter& filter);
  void ReadSortState(TCT_SortState& source, TXw12SortState& state);
  void ReadConditionalFormatting(TCT_ConditionalFormatting& source, TXw12ConditionalFormatting& format);
  void ReadCfvo(const TCT_Cfvo& source, TXw12Cfvo& cfvo);
  void ReadColorList(TCT_ColorXbdList& source, TXw12Colors& colors);
  static void ReadPrintOptions(const TCT_PrintOptions& source, TXw12PrintOptions& options);
  static void ReadPageMargins(const TCT_PageMargins& source, TXw12PageMargins& margins);
  void ReadPageSetup(const TCT_PageSetup& source, TXw12PageSetup& setup);
  static void ReadHeaderFooter(const TCT_HeaderFooter& source, TXw12HeaderFooter& headerFooter);
  static void ReadPageBreaks(TCT_PageBreak& source, TXw12PageBreaks& breaks);
  void ReadSmartTags(TCT_SmartTags& tags);
  void ReadWebPublishItems(TCT_WebPublishItems& items);
  // The style sheet's differential format of the index; nullptr for a
  // negative index, and for one outside the list with a warning.
  TXw12DXF* DxfOf(int32_t index, std::string_view what);

  // The parts under a sheet. A missing or damaged part is skipped with a
  // warning and the load goes on.
  void ReadTables(std::string_view rId);
  void ReadDrawing(std::string_view rId);
  void ReadDrawingImages();
  void ReadVmlDrawing(std::string_view rId);
  void ReadPrinterSettings(std::string_view rId, TXw12PageSetup& setup);
  // ReadSheetPivotTables links each pivot table to the workbook's pivot
  // cache of its cacheId. ReadComments reads the comments part and hands
  // each comment its shape from the sheet's VML drawing.
  void ReadComment(TCT_Comment& comment);
  // The fill colour of a comment's box unless its shape gives one.
  static constexpr uint32_t kCommentFillColor = 0xFFFFE1;

 private:
  [[noreturn]] void RaiseInPart(std::exception_ptr failure);
  // The value of a cell as it is stored or handed to the read-cell event.
  struct TCellValue;
  bool CellPosition(const TCT_Cell& cell, int& col, int& row);
  int CheckedXF(int32_t xf, const char* what, int number, int col, int row);
  void ResolveValue(TCT_Cell& cell, bool formula, int col, int row, TCellValue& value);
  void StorePlain(int col, int row, int xf, const TCellValue& value);
  void StoreFormulaCell(TCT_Cell& cell, int col, int row, int xf, int area);
  void FireCell(TCT_Cell& cell, int col, int row, bool formula, const TCellValue& value);
  template <class F>
  void CellSkip(std::string_view kind, int col, int row, F&& what);
  void ClearFormulaAreas();
  TXLSAreaRec AddFormulaArea(const TCT_CellFormula& formula, int col, int row);

  void ReadQueryTable(TXw12Table& table);
  void ReadCommentShapes();
  // A sub-part that could not be read: "What skipped: Message" for the
  // part's path (the current part when the path is not known yet).
  void SkipPart(std::string_view kind, std::string_view path, std::string_view what, const std::string& message);
  std::string FPart;  // the part being read, for warnings
  int32_t FSSTIndex = 0;
  // Positions of cells and rows without r: the row after the last row
  // element, the column after the last cell of the current row.
  TCT_Row* FRow = nullptr;
  int32_t FNextRow = 0;
  int32_t FNextCol = 0;
  std::unique_ptr<TXLSXFormulaAreaIndex> FAreaIndex;
  std::string FText;  // scratch for decoded texts
};

// The package access of the built program: the OPC package of the model's
// package state (TXw12FileDataImpl).
std::unique_ptr<TXLSXPackageAccess> NewXLSXFileDataPackage(TXw12Manager* manager);

// Registers the reader in the workbook model's seam (part of
// RegisterXlsxReader()), over the package access the factory makes.
void RegisterXLSReadXLSX(std::function<std::unique_ptr<TXLSXPackageAccess>(TXw12Manager* manager)> newPackage =
                             NewXLSXFileDataPackage);
