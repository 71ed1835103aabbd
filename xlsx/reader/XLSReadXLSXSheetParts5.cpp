// The parts that hang under a sheet: tables (with their query tables),
// drawings with their images, printer settings, the VML drawing, pivot
// tables and comments; and chartsheets. None of them is essential to the
// cells: a part that is missing, damaged or beyond the archive's inflate
// limit is skipped with a warning and the load goes on.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xbdDocXLSX.h"
#include "xbdPUtils.h"
#include "xbdSimpleDOM.h"
#include "Xw12FileData.h"
#include "XLSReadXLSX5.h"

// --- defaults of a package without sheet sub-parts --------------------------

std::unique_ptr<TStream> TXLSXPackageAccess::OpenChartsheet(std::string_view, std::string&) {
  // The one default that throws instead of returning null: a chartsheet is a sheet of its own, so
  // ReadChartsheet lets the failure reach its caller, while the sub-parts below can be absent.
  throw Exception("Can not find worksheet in OPC");
}
// A null stream means the package has no such part. The caller decides what that is worth:
// ReadTables, ReadDrawing and ReadVmlDrawing turn it into a warning, while ReadQueryTable and
// ReadComments pass over it silently.
std::unique_ptr<TStream> TXLSXPackageAccess::OpenTable(std::string_view, std::string&) { return nullptr; }
std::unique_ptr<TStream> TXLSXPackageAccess::OpenQueryTable(std::string&) { return nullptr; }
std::unique_ptr<TStream> TXLSXPackageAccess::OpenDrawing(std::string_view, std::string&) { return nullptr; }
std::unique_ptr<TStream> TXLSXPackageAccess::OpenImage(std::string_view, std::string&, std::string&) {
  return nullptr;
}
std::unique_ptr<TStream> TXLSXPackageAccess::OpenPrinterSettings(std::string_view, std::string&) { return nullptr; }
std::unique_ptr<TStream> TXLSXPackageAccess::OpenVmlDrawing(std::string_view, std::string&) { return nullptr; }
std::unique_ptr<TStream> TXLSXPackageAccess::OpenPivotTable(std::string_view, std::string&) { return nullptr; }
std::unique_ptr<TStream> TXLSXPackageAccess::OpenComments(std::string_view, std::string&) { return nullptr; }

namespace {

// Every byte of the stream from its position on.
std::string ReadAll(TStream& stream) {
  // Reads in blocks of 64 KB until a read returns zero or less, so the size of the part need not
  // be known beforehand.
  std::string bytes;
  char buffer[65536];
  for (int64_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

// The file extension of a path, without the dot; empty without one.
std::string ExtensionOf(std::string_view path) {
  // A dot before the last slash belongs to a folder and does not count: "../media/image1.png"
  // gives "png", "../media/image1" gives an empty text.
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return std::string(path.substr(dot + 1));
}

// Returns a view into the caller's characters, so the result lives no longer than the text passed
// in.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// A decimal number; Default when the text is empty or not a number.
int32_t DecimalOr(std::string_view text, int32_t defaultValue) {
  text = TrimBlanks(text);
  if (text.empty()) return defaultValue;
  // A sign alone is not a number: for "-" i is 1, equal to the size, and the default is returned.
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return defaultValue;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return defaultValue;
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is. The
    // limit applies before the sign: "-2147483647" converts, "-2147483648" gives the default.
    if (value > INT32_MAX) return defaultValue;
  }
  return static_cast<int32_t>(text[0] == '-' ? -value : value);
}

// Gives -1 both for a missing node and for a text that is no number, so callers need only one test
// for a negative result.
int32_t NodeNumber(const TXbdSimpleDOMNode& shape, std::string_view path) {
  const TXbdSimpleDOMNode* node = shape.Find(path);
  return node ? DecimalOr(node->Text(), -1) : -1;
}

// The box of a comment at the cell as a spreadsheet application places it
// by default.
TXw12CommentAnchor DefaultAnchor(int32_t col, int32_t row) {
  // For the cell at column 2, row 5 this gives 3, 15, 4, 10, 5, 31, 8, 9: the box starts one
  // column to the right and one row above the cell. In row 0 there is no row above, so the top
  // stays at 0.
  return TXw12CommentAnchor{col + 1, 15, row == 0 ? 0 : row - 1, 10, col + 3, 31, row + 3, 9};
}

// The eight numbers of an x:Anchor text, each kept at its default when
// missing or not a number.
void ReadAnchor(std::string_view text, TXw12CommentAnchor& anchor) {
  // The order of the pointers is the order of the numbers in the text and must not change.
  int32_t* fields[8] = {&anchor.Col1, &anchor.Col1Offset, &anchor.Row1, &anchor.Row1Offset,
                        &anchor.Col2, &anchor.Col2Offset, &anchor.Row2, &anchor.Row2Offset};
  for (int32_t* field : fields) {
    // Without a further comma substr takes the rest of the text, which fills this field and ends
    // the loop. "4,,7" sets Col1 to 4, keeps Col1Offset, sets Row1 to 7 and leaves the other five
    // as they were; numbers after the eighth are ignored.
    const size_t comma = text.find(',');
    *field = DecimalOr(text.substr(0, comma), *field);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

// Runs the part's reading with FPart naming the part, then writes the
// part's pending warning counts.
class TPartScope {
 public:
  // The old name is moved out before part is read in the body, so part must not be a view of
  // current itself.
  TPartScope(std::string& current, TXLSXSkipLog& skips, std::string_view part)
      : FCurrent(current), FSkips(skips), FSaved(std::move(current)) {
    FCurrent = std::string(part);
  }
  // EndPart needs the part's own name, so it runs before the old name is put back. The destructor
  // also runs when an exception leaves the scope, so a catch block outside it already sees the
  // outer part in FPart.
  ~TPartScope() {
    FSkips.EndPart(FCurrent);
    FCurrent = std::move(FSaved);
  }
  // A copy would end the part twice and restore an already emptied name.
  TPartScope(const TPartScope&) = delete;
  TPartScope& operator=(const TPartScope&) = delete;

 private:
  std::string& FCurrent;
  TXLSXSkipLog& FSkips;
  std::string FSaved;
};

}  // namespace

void TXLSReadXLSX::SkipPart(std::string_view kind, std::string_view path, std::string_view what,
                            const std::string& message) {
  // The path is still empty when opening failed before the package could name the part; the
  // warning then goes to the part being read at the moment.
  const std::string where = path.empty() ? FPart : std::string(path);
  Skips.Skip(kind, where, [&] { return std::string(what) + " skipped: " + message; });
}

// The VML drawing has to be loaded before ReadComments runs, because ReadCommentShapes takes the
// comment boxes out of Worksheet->VmlDrawing.
void TXLSReadXLSX::ReadWorksheetParts(TCT_Worksheet& ws) {
  for (int i = 0; i < ws.tableParts.tablePart.Count(); ++i) ReadTables(ws.tableParts.tablePart.Items(i)->r_id);
  if (ws.drawing.Present()) ReadDrawing(ws.drawing.r_id);
  if (ws.legacyDrawing.Present()) ReadVmlDrawing(ws.legacyDrawing.r_id);
}

void TXLSReadXLSX::ReadTables(std::string_view rId) {
  std::string path;
  // True while the package has a table open that still needs CloseTable; the catch block uses it
  // to close exactly when opening succeeded.
  bool opened = false;
  try {
    std::unique_ptr<TStream> stream = Package->OpenTable(rId, path);
    if (!stream) throw Exception("Can not find Table in OPC");
    opened = true;
    // Warnings raised from here on are booked under the table's path. The scope ends before the
    // catch block runs, so SkipPart works with the sheet's name in FPart again.
    TPartScope scope(FPart, Skips, path);
    TXBDDocXLSX doc;
    doc.Errors().SetOnError([this](TXbdPErrors& errors) { XmlError(errors); });
    doc.LoadFromStream(*stream);
    stream.reset();
    TCT_Table& t = doc.Table();
    // The model's table is added only after the whole part has parsed, so damaged XML leaves no
    // empty table in the list.
    TXw12Table& r = *Worksheet->Tables->Add();
    r.RId = std::string(rId);
    r.Id = static_cast<uint32_t>(t.id);
    r.Name = t.name;
    r.DisplayName = t.displayName;
    r.Comment = t.comment;
    RefStrToArea(t.ref, r.Ref);
    r.TableType = t.tableType;
    r.HeaderRowCount = static_cast<uint32_t>(t.headerRowCount);
    r.InsertRow = t.insertRow != 0;
    r.InsertRowShift = t.insertRowShift != 0;
    r.TotalsRowCount = static_cast<uint32_t>(t.totalsRowCount);
    r.TotalsRowShown = t.totalsRowShown != 0;
    r.Published = t.published != 0;
    r.HeaderRowDxfId = t.headerRowDxfId;
    r.DataDxfId = t.dataDxfId;
    r.TotalsRowDxfId = t.totalsRowDxfId;
    r.HeaderRowBorderDxfId = t.headerRowBorderDxfId;
    r.TableBorderDxfId = t.tableBorderDxfId;
    r.TotalsRowBorderDxfId = t.totalsRowBorderDxfId;
    r.HeaderRowCellStyle = t.headerRowCellStyle;
    r.DataCellStyle = t.dataCellStyle;
    r.TotalsRowCellStyle = t.totalsRowCellStyle;
    r.ConnectionId = static_cast<uint32_t>(t.connectionId);
    if (t.autoFilter.Present()) ReadAutoFilter(t.autoFilter, *r.AutoFilter);
    if (t.sortState.Present()) ReadSortState(t.sortState, r.SortState);
    for (int i = 0; i < t.tableColumns.tableColumn.Count(); ++i) {
      const TCT_TableColumn& c = *t.tableColumns.tableColumn.Items(i);
      TXw12TableColumn& col = *r.Columns.Add();
      col.Id = static_cast<uint32_t>(c.id);
      col.UniqueName = c.uniqueName;
      col.Name = c.name;
      col.TotalsRowFunction = c.totalsRowFunction;
      col.TotalsRowLabel = c.totalsRowLabel;
      col.QueryTableFieldId = static_cast<uint32_t>(c.queryTableFieldId);
      col.HeaderRowDxfId = c.headerRowDxfId;
      col.DataDxfId = c.dataDxfId;
      col.TotalsRowDxfId = c.totalsRowDxfId;
      col.HeaderRowCellStyle = c.headerRowCellStyle;
      col.DataCellStyle = c.dataCellStyle;
      col.TotalsRowCellStyle = c.totalsRowCellStyle;
      // Presence is kept apart from the text, so a formula element with empty text stays distinct
      // from no formula at all.
      auto formula = [](const TCT_TableFormula& source, TXw12TableFormula& target) {
        if (!source.Present()) return;
        target.Present = true;
        target.Array = source.array != 0;
        target.Text = source.Text;
      };
      formula(c.calculatedColumnFormula, col.CalculatedColumnFormula);
      formula(c.totalsRowFormula, col.TotalsRowFormula);
      if (c.xmlColumnPr.Present()) {
        col.XmlColumnPr.Present = true;
        col.XmlColumnPr.MapId = static_cast<uint32_t>(c.xmlColumnPr.mapId);
        col.XmlColumnPr.XPath = c.xmlColumnPr.xpath;
        col.XmlColumnPr.Denormalized = c.xmlColumnPr.denormalized != 0;
        col.XmlColumnPr.XmlDataType = c.xmlColumnPr.xmlDataType;
      }
    }
    if (t.tableStyleInfo.Present()) {
      const TCT_TableStyleInfo& s = t.tableStyleInfo;
      r.StyleInfo.Present = true;
      r.StyleInfo.Name = s.name;
      r.StyleInfo.ShowFirstColumn = s.showFirstColumn != 0;
      r.StyleInfo.ShowLastColumn = s.showLastColumn != 0;
      r.StyleInfo.ShowRowStripes = s.showRowStripes != 0;
      r.StyleInfo.ShowColumnStripes = s.showColumnStripes != 0;
    }
    // OpenQueryTable gets no relationship id, so it depends on this table still being the open one
    // in the package; the call has to stay before CloseTable.
    ReadQueryTable(r);
    // Cleared first, so that an exception from CloseTable itself does not make the catch block
    // close the table a second time.
    opened = false;
    Package->CloseTable();
  } catch (const Exception& e) {
    if (opened) Package->CloseTable();
    SkipPart("table", path, "table " + std::string(rId), e.Message());
  }
}

void TXLSReadXLSX::ReadQueryTable(TXw12Table& table) {
  std::string path;
  // Null when the table's DOM is of another implementation; the part is then opened but not
  // loaded.
  auto* dom = dynamic_cast<TXbdSimpleDOMImpl*>(table.QueryTable.get());
  try {
    std::unique_ptr<TStream> stream = Package->OpenQueryTable(path);
    // A null stream is the ordinary case of a table without a query table and gives no warning.
    if (stream && dom) dom->LoadFromStream(*stream);
  } catch (const Exception& e) {
    // Drops what was loaded before the error, so the table does not keep half a tree.
    if (dom) dom->Clear();
    SkipPart("query table", path, "query table of table " + table.Name, e.Message());
  }
}

void TXLSReadXLSX::ReadDrawing(std::string_view rId) {
  std::string path;
  bool opened = false;
  try {
    std::unique_ptr<TStream> stream = Package->OpenDrawing(rId, path);
    if (!stream) throw Exception("Can not find Drawing in OPC");
    opened = true;
    Manager->GraphicManager->SetPackage(Package->FileData());
    // ImageIds takes no drawing id, so the images are read while this drawing is open in the
    // package. Their failures are handled one by one inside and do not cost the drawing.
    ReadDrawingImages();
    // The drawing's XML is kept as raw bytes and not parsed here.
    Worksheet->Drawing->SetBytes(ReadAll(*stream));
    stream.reset();
    opened = false;
    Package->CloseDrawing();
  } catch (const Exception& e) {
    if (opened) Package->CloseDrawing();
    SkipPart("drawing", path, "drawing " + std::string(rId), e.Message());
  }
}

void TXLSReadXLSX::ReadDrawingImages() {
  for (const std::string& id : Package->ImageIds()) {
    std::string target;
    std::string path;
    // The try stands inside the loop, so one unreadable image gives a warning and the next ones
    // are still read.
    try {
      std::unique_ptr<TStream> stream = Package->OpenImage(id, target, path);
      if (!stream) throw Exception("Can not find Image in OPC");
      std::string bytes = ReadAll(*stream);
      // A relationship id is unique only within its own part, so the sheet's RId is stored along
      // with the image's id. The extension comes from the relationship target, not from the opened
      // path.
      Manager->GraphicManager->Images.Add(std::move(bytes), ExtensionOf(target), id, Worksheet->RId, target);
    } catch (const Exception& e) {
      SkipPart("image", path, "image " + id, e.Message());
    }
  }
}

void TXLSReadXLSX::ReadVmlDrawing(std::string_view rId) {
  std::string path;
  auto* dom = dynamic_cast<TXbdSimpleDOMImpl*>(Worksheet->VmlDrawing.get());
  try {
    std::unique_ptr<TStream> stream = Package->OpenVmlDrawing(rId, path);
    // The sheet names this part by id, so unlike a missing query table its absence is worth a
    // warning.
    if (!stream) throw Exception("Can not find VmlDrawing " + std::string(rId) + " in OPC");
    if (dom) dom->LoadFromStream(*stream);
  } catch (const Exception& e) {
    // Keeps ReadCommentShapes from walking a partly loaded tree later.
    if (dom) dom->Clear();
    SkipPart("VML drawing", path, "VML drawing " + std::string(rId), e.Message());
  }
}

void TXLSReadXLSX::ReadPrinterSettings(std::string_view rId, TXw12PageSetup& setup) {
  std::string path;
  try {
    // A null stream is handed on as it is, without a warning; only an exception gives one.
    setup.SetPrinterSettings(Package->OpenPrinterSettings(rId, path));
  } catch (const Exception& e) {
    setup.SetPrinterSettings(nullptr);
    SkipPart("printer settings", path, "printer settings " + std::string(rId), e.Message());
  }
}

// Called by ReadWorksheet before CloseSheet, since PivotTableIds takes no sheet id and refers to
// the open sheet. The sheetRId given here serves only the warning text.
void TXLSReadXLSX::ReadSheetPivotTables(std::string_view sheetRId) {
  auto* tables = dynamic_cast<TXLSPivotTablesImpl*>(Worksheet->PivotTables.get());
  auto* caches = dynamic_cast<TXLSPivotCacheDefinitionsImpl*>(Manager->Workbook->PivotCaches.get());
  if (!tables) return;
  for (const std::string& id : Package->PivotTableIds()) {
    std::string path;
    try {
      std::unique_ptr<TStream> stream = Package->OpenPivotTable(id, path);
      if (!stream) throw Exception("Can not find pivotTable " + id + " in OPC");
      auto dom = std::make_unique<TXbdSimpleDOMImpl>();
      // Loaded before the table is added, so a damaged part leaves no entry in the list.
      dom->LoadFromStream(*stream);
      TXLSPivotTable* table = tables->Add();
      table->Table = std::move(dom);
      const TXbdSimpleDOMNode* root = table->Table->Root();
      // From here on the table stays in the list even if it cannot be linked: without a root or a
      // matching cache it is kept without a cache definition and without a warning.
      if (!root) continue;
      const std::string* cacheId = root->Attribute("cacheId");
      TXLSPivotCacheDefinition* cache = caches ? caches->FindByCacheId(cacheId ? XmlStrToIntDef(*cacheId, -1) : -1)
                                               : nullptr;
      if (!cache) continue;
      table->CacheDefinition = cache;
      // Goes together with the link set above: UseCount grows by one for each pivot table that
      // points to the cache.
      ++cache->UseCount;
    } catch (const Exception& e) {
      SkipPart("pivot table", path, "pivot table " + id + " of sheet " + std::string(sheetRId), e.Message());
    }
  }
}

void TXLSReadXLSX::ReadComments(std::string_view sheetRId) {
  TXw12Comments& comments = *Worksheet->Comments;
  std::string path;
  try {
    std::unique_ptr<TStream> stream = Package->OpenComments(sheetRId, path);
    if (stream) {
      TPartScope scope(FPart, Skips, path);
      TXBDDocXLSX doc;
      doc.Errors().SetOnError([this](TXbdPErrors& errors) { XmlError(errors); });
      // Set before loading, because the comments are handed over during the parse. They arrive
      // with the author index of the file, which is resolved below once the author list is
      // complete.
      doc.Root().comments.commentList.OnComment = [this](TCT_Comment& comment) { ReadComment(comment); };
      doc.LoadFromStream(*stream);
      const TXbdTextList& authors = doc.Root().comments.authors.author;
      // Author ids of the file count from this part's first author and are shifted to their place
      // in the sheet's list. With two authors already there, authorId 1 becomes 3.
      const int firstAuthor = static_cast<int>(comments.Authors.size());
      for (int i = 0; i < authors.Count(); ++i) comments.Authors.push_back(authors.GetItems(i));
      // Runs over all comments of the sheet, so it relies on their all coming from this part; an
      // id shifted once must not pass through here again.
      for (int i = 0; i < comments.Count(); ++i) {
        TXw12Comment& c = *comments[i];
        if (c.AuthorId >= 0 && c.AuthorId < authors.Count()) {
          c.AuthorId += firstAuthor;
          c.Author = comments.Authors[static_cast<size_t>(c.AuthorId)];
          continue;
        }
        // Kept for the warning, as AuthorId is set to -1 afterwards.
        const int32_t given = c.AuthorId;
        TCellRef at;
        at.Col = c.Col();
        at.Row = c.Row();
        const std::string cell = at.AsText();
        Skips.Skip("comment authorId", FPart, [&] {
          return "comment authorId " + std::to_string(given) + " names none of the " + std::to_string(authors.Count()) +
                 " authors (kept without author)";
        }, cell);
        c.AuthorId = -1;
      }
    }
  } catch (const Exception& e) {
    SkipPart("comments", path, "comments", e.Message());
  }
  // Stands after the catch block, so comments read before an error get their defaults too. It must
  // come before ReadCommentShapes, which overwrites only what the shapes really give.
  for (int i = 0; i < comments.Count(); ++i) {
    TXw12Comment& c = *comments[i];
    c.FillColor = kCommentFillColor;
    c.Anchor = DefaultAnchor(c.Col(), c.Row());
  }
  ReadCommentShapes();
}

// Hands every comment shape of the VML drawing to its comment.
void TXLSReadXLSX::ReadCommentShapes() {
  auto* dom = dynamic_cast<TXbdSimpleDOMImpl*>(Worksheet->VmlDrawing.get());
  TXbdSimpleDOMNode* root = dom ? dom->Root() : nullptr;
  if (!root) return;
  // The index moves on only when a child stays. Taking child 0 out makes the former child 1 the
  // new child 0, which an increment would pass over.
  for (int i = 0; i < root->ChildCount();) {
    const TXbdSimpleDOMNode& child = *root->Child(i);
    TXw12Comment* comment = nullptr;
    if (child.QName() == "v:shape") {
      // Row and column in the VML are counted from 0 like the model's positions, so nothing is
      // subtracted; A1 is 0, 0.
      const int32_t col = NodeNumber(child, "x:ClientData/x:Column");
      const int32_t row = NodeNumber(child, "x:ClientData/x:Row");
      if (col >= 0 && row >= 0) comment = Worksheet->Comments->Find(col, row);
    }
    // Shapes that belong to no comment, and children that are no shapes, stay in the sheet's VML
    // drawing.
    if (!comment) {
      ++i;
      continue;
    }
    // Ownership goes from the drawing to the comment, so a shape is held in one place only. If two
    // shapes name the same cell, the later one replaces the earlier shape and fill colour.
    std::unique_ptr<TXbdSimpleDOMNode> shape = root->TakeChild(i);
    const std::string* fill = shape->Attribute("fillcolor");
    const int32_t rgb = fill ? XmlStrToIntDef(TrimBlanks(*fill), -1) : -1;
    // A missing attribute arrives as -1; that and values above 0xFFFFFF, more than 24 bits of
    // colour, give the default fill.
    comment->FillColor = rgb >= 0 && rgb <= 0xFFFFFF ? static_cast<uint32_t>(rgb) : kCommentFillColor;
    if (const TXbdSimpleDOMNode* anchor = shape->Find("x:ClientData/x:Anchor")) ReadAnchor(anchor->Text(), comment->Anchor);
    auto holder = std::make_unique<TXbdSimpleDOMImpl>();
    holder->SetRoot(std::move(shape));
    comment->Shape = std::move(holder);
  }
}

void TXLSReadXLSX::ReadComment(TCT_Comment& source) {
  TXw12Comment& comment = *Worksheet->Comments->Add();
  if (source.text.r.Count() > 0) {
    ReadRichText(source.text, comment.Text, comment.FontRuns);
  } else {
    comment.Text = XLSXDecodeText(source.text.t);
  }
  int col = 0;
  int row = 0;
  if (RefStrToColRow(source.ref, col, row)) {
    SetCellArea(col, row, comment.Ref);
  } else {
    Skips.Skip("comment ref", FPart, [&] { return "comment at \"" + source.ref + "\", which is no cell (kept without a cell)"; });
  }
  // Still the index into this part's own author list; ReadComments replaces it and fills in the
  // author's name after the parse.
  comment.AuthorId = source.authorId;
  comment.Guid = source.guid;
}

void TXLSReadXLSX::ReadChartsheet(std::string_view sheetRId) {
  std::string path;
  std::unique_ptr<TStream> stream = Package->OpenChartsheet(sheetRId, path);
  // Not caught here, unlike in the readers of sub-parts: without its part there is no chartsheet
  // to go on with.
  if (!stream) throw Exception("Can not find worksheet in OPC");
  TPartScope scope(FPart, Skips, path);
  TXw12DataWorksheet& sheet = *Worksheet;
  sheet.IsChartSheet = true;
  try {
    TXBDDocXLSX doc;
    doc.Errors().SetOnError([this](TXbdPErrors& errors) { XmlError(errors); });
    doc.LoadFromStream(*stream);
    stream.reset();
    TCT_Chartsheet& cs = doc.Chartsheet();
    if (cs.sheetPr.Present()) {
      sheet.SheetPr->CodeName = cs.sheetPr.codeName;
      ReadColor(cs.sheetPr.tabColor, sheet.SheetPr->TabColor);
      sheet.SheetPr->Published = cs.sheetPr.published != 0;
    }
    if (cs.sheetViews.Present()) {
      // The views of the file replace those already in the model; when the element is missing, the
      // existing ones stay.
      sheet.SheetViews->Clear();
      for (int i = 0; i < cs.sheetViews.sheetView.Count(); ++i) {
        const TCT_ChartsheetView& v = *cs.sheetViews.sheetView.Items(i);
        TXw12SheetView& r = *sheet.SheetViews->Add();
        r.TabSelected = v.tabSelected != 0;
        r.ZoomScale = static_cast<uint32_t>(v.zoomScale);
        r.WorkbookViewId = static_cast<uint32_t>(v.workbookViewId);
        r.ZoomToFit = v.zoomToFit != 0;
      }
    }
    // Taken over without a test for presence, so a missing element writes the binding's own
    // defaults into the model.
    sheet.SheetProtection->Password = static_cast<uint16_t>(cs.sheetProtection.password);
    sheet.SheetProtection->Objects = cs.sheetProtection.objects != 0;
    if (cs.pageMargins.Present()) ReadPageMargins(cs.pageMargins, *sheet.PageMargins);
    if (cs.headerFooter.Present()) ReadHeaderFooter(cs.headerFooter, *sheet.HeaderFooter);
    ReadWebPublishItems(cs.webPublishItems);
    // Both drawings are read before CloseSheet, while the sheet is still open in the package. They
    // turn their own Exception errors into warnings, so a damaged drawing does not end the
    // chartsheet.
    if (cs.drawing.Present()) ReadDrawing(cs.drawing.r_id);
    if (cs.legacyDrawing.Present()) ReadVmlDrawing(cs.legacyDrawing.r_id);
  } catch (...) {
    Package->CloseSheet();
    throw;
  }
  // Outside the try block, so an exception from this call does not lead to a second CloseSheet.
  Package->CloseSheet();
}
