// The XLSX reader's part readers and load sequence, read through the
// workbook model: styles, shared strings, the workbook part, the sheet passes,
// the load warnings and their limit, and the per-model palette. The package
// is an in-memory one holding the parts' XML, so each case is one small
// table row.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ULog.h"
#include "core/UStream.h"
#include "excel/XLSBook5.h"
#include "excel/XLSBookClasses5.h"
#include "excel/Xw12Manager5.h"
#include "TestSupport.h"
#include "xlsx/reader/XLSReadXLSX5.h"
#include "Xw12FileData.h"
#include "XLSZipArchive.h"
#include "xbdSimpleDOM.h"

namespace {

const char* const kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string Styles(const std::string& body) {
  return std::string("<styleSheet xmlns=\"") + kNs + "\">" + body + "</styleSheet>";
}
std::string Sst(const std::string& body) {
  return std::string("<sst xmlns=\"") + kNs + "\">" + body + "</sst>";
}
std::string Workbook(const std::string& body) {
  return std::string("<workbook xmlns=\"") + kNs + "\" xmlns:r=\"" + kRelNs + "\">" + body + "</workbook>";
}

// A package of parts by relationship type, with the kind of each sheet id.
struct TMemoryPackage : TXLSXPackageAccess {
  std::map<std::string, std::string> Parts;  // "workbook", "styles", ... -> XML
  std::map<std::string, int> Kinds;          // sheet r:id -> 1, 2 or 0
  std::map<std::string, std::string> Targets;  // "link r:id/child r:id" -> target
  std::vector<std::string> SheetIds;
  bool Opened = false;
  bool Closed = false;
  bool Abandoned = false;

  void Open(TStream&) override { Opened = true; }
  std::unique_ptr<TStream> Part(const std::string& key, std::string& path) {
    const auto it = Parts.find(key);
    if (it == Parts.end()) return nullptr;
    path = "xl/" + key + ".xml";
    return std::make_unique<TMemoryStream>(it->second);
  }
  std::unique_ptr<TStream> OpenWorkbook(std::string& path) override { return Part("workbook", path); }
  std::unique_ptr<TStream> OpenWorkbookPart(std::string_view type, std::string& path) override {
    return Part(std::string(type), path);
  }
  int SheetKind(std::string_view rId, std::string& path) override {
    const auto it = Kinds.find(std::string(rId));
    if (it == Kinds.end()) throw Exception("Can not find worksheet in OPC");
    path = "xl/sheets/" + std::string(rId) + ".xml";
    return it->second;
  }
  std::unique_ptr<TStream> OpenExternalLink(std::string_view rId, std::string& path) override {
    auto part = Part("externalLinks/" + std::string(rId), path);
    if (!part) throw Exception("Can not find ExternalLink in OPC");
    return part;
  }
  std::string ExternalLinkTarget(std::string_view linkRId, std::string_view childRId) override {
    const auto it = Targets.find(std::string(linkRId) + "/" + std::string(childRId));
    return it == Targets.end() ? std::string() : it->second;
  }
  void AddSheetRId(std::string_view rId) override { SheetIds.emplace_back(rId); }
  // Worksheet parts are "sheets/<r:id>"; a sheet without a part is empty.
  std::unique_ptr<TStream> OpenWorksheet(std::string_view rId, std::string& path) override {
    OpenedSheets.emplace_back(rId);
    auto part = Part("sheets/" + std::string(rId), path);
    if (!part) part = std::make_unique<TMemoryStream>(std::string("<worksheet xmlns=\"") + kNs + "\"/>");
    return part;
  }
  void CloseSheet() override { ++ClosedSheets; }
  // Chartsheet parts are "chartsheets/<r:id>"; one without a part is empty.
  std::unique_ptr<TStream> OpenChartsheet(std::string_view rId, std::string& path) override {
    OpenedChartsheets.emplace_back(rId);
    auto part = Part("chartsheets/" + std::string(rId), path);
    if (!part) part = std::make_unique<TMemoryStream>(std::string("<chartsheet xmlns=\"") + kNs + "\"/>");
    return part;
  }
  std::vector<std::string> OpenedChartsheets;
  std::string HyperlinkTarget(std::string_view sheetRId, std::string_view linkRId) override {
    const auto it = Targets.find(std::string(sheetRId) + "/" + std::string(linkRId));
    return it == Targets.end() ? std::string() : it->second;
  }
  std::vector<std::string> OpenedSheets;
  int ClosedSheets = 0;
  void Close() override { Closed = true; }
  void Abandon() override { Abandoned = true; }
  std::unique_ptr<TStream> OpenPivotCacheDefinition(std::string_view, std::string&) override {
    throw Exception("no pivot caches here");
  }
  std::unique_ptr<TStream> OpenPivotCacheRecords(std::string_view, std::string_view, std::string&) override {
    throw Exception("no pivot caches here");
  }
};

// Collects what reaches the "Global" logger.
struct TLines : TLogAppender {
  std::vector<std::string> Lines;
  void Append(std::string_view text) override { Lines.emplace_back(text); }
};

class Reader : public ::testing::Test {
 protected:
  TXLSErrorManager errors;
  TXLSClassFactoryImpl factory;
  std::unique_ptr<TXw12Manager> manager;
  TMemoryPackage* package = nullptr;
  TLines log;

  void SetUp() override {
    errors.SaveToList = true;
    NewModel();
    TLog::GetGlobalLogger().AddAppender(&log);
  }
  void TearDown() override { TLog::GetGlobalLogger().RemoveAppender(&log); }

  void NewModel() {
    manager = std::make_unique<TXw12Manager>(&factory, &errors);
    manager->CreateModel();
    manager->Clear();
    manager->SetVersion(xvExcel2007);
  }

  // Loads a package of these parts into the model; the workbook part holds
  // one worksheet unless given.
  void Load(std::map<std::string, std::string> parts, std::map<std::string, int> kinds = {{"rId1", 1}},
            std::map<std::string, std::string> targets = {}) {
    if (!parts.count("workbook")) {
      parts["workbook"] = Workbook("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>");
    }
    auto p = std::make_unique<TMemoryPackage>();
    p->Parts = std::move(parts);
    p->Kinds = std::move(kinds);
    p->Targets = std::move(targets);
    package = p.get();
    keep = std::make_unique<TXLSReadXLSX>(manager.get(), nullptr, std::move(p));
    TMemoryStream none;
    manager->BeginRead();
    keep->LoadFromStream(none);
    manager->AfterRead();  // as the workbook component does after a load
  }
  void LoadStyles(const std::string& body) { Load({{"styles", Styles(body)}}); }

  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& [text, number] : errors.Messages())
      if (number == TXLSErrorManager::XLSXLoadWarning) out.push_back(text);
    return out;
  }
  TXw12DataStyleSheet& S() { return *manager->StyleSheet; }

  std::unique_ptr<TXLSReadXLSX> keep;
};

// --- load sequence and sheet passes -----------------------------------------

TEST_F(Reader, PackageWithoutStylesOrStringsKeepsTheDefaultsAndClosesThePackage) {
  Load({});
  EXPECT_TRUE(package->Opened);
  EXPECT_TRUE(package->Closed);
  EXPECT_EQ(S().Fonts->Count(), 1);
  EXPECT_EQ(S().Fills->Count(), 2);
  EXPECT_EQ(S().Borders->Count(), 1);
  EXPECT_EQ(S().Fonts->GetItems(0)->Name(), "Calibri");
  EXPECT_EQ(manager->SST->Count(), 0);
  ASSERT_EQ(manager->Worksheets->Count(), 1);
  EXPECT_EQ(manager->Worksheets->GetItems(0)->Name, "S");
  EXPECT_EQ(manager->Workbook->Sheets->Count(), 0);  // entries cleared after the passes
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(Reader, SheetEntriesBecomeWorksheetsInDocumentOrder) {
  Load({{"workbook", Workbook("<sheets>"
                              "<sheet name=\"Third\" sheetId=\"3\" r:id=\"rId3\"/>"
                              "<sheet name=\"First\" sheetId=\"1\" state=\"hidden\" r:id=\"rId1\"/>"
                              "<sheet name=\"Chart\" sheetId=\"7\" state=\"veryHidden\" r:id=\"rId7\"/>"
                              "</sheets>")}},
       {{"rId1", 1}, {"rId3", 1}, {"rId7", 2}});
  struct TCase {
    const char* name;
    int id;
    int state;
    const char* rId;
    bool chart;
  };
  const TCase cases[] = {{"Third", 2, 0, "rId3", false}, {"First", 0, 1, "rId1", false}, {"Chart", 6, 2, "rId7", true}};
  ASSERT_EQ(manager->Worksheets->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    const TXw12DataWorksheet& ws = *manager->Worksheets->GetItems(i);
    EXPECT_EQ(ws.Name, cases[i].name);
    EXPECT_EQ(ws.SheetId, cases[i].id);
    EXPECT_EQ(ws.State, cases[i].state);
    EXPECT_EQ(ws.RId, cases[i].rId);
    EXPECT_EQ(ws.IsChartSheet, cases[i].chart);
  }
  EXPECT_EQ(package->SheetIds, (std::vector<std::string>{"rId3", "rId1", "rId7"}));
}

TEST_F(Reader, DialogAndMacroSheetsAreSkippedWithAWarningAndTheNextSheetsRead) {
  std::vector<std::string> read;
  Load({{"workbook", Workbook("<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
                              "<sheet name=\"Dialog\" sheetId=\"2\" r:id=\"rId2\"/>"
                              "<sheet name=\"Macro\" sheetId=\"3\" r:id=\"rId3\"/>"
                              "<sheet name=\"B\" sheetId=\"4\" r:id=\"rId4\"/></sheets>")}},
       {{"rId1", 1}, {"rId2", 0}, {"rId3", 0}, {"rId4", 1}});
  ASSERT_EQ(manager->Worksheets->Count(), 4);
  for (int i : {1, 2}) {
    TXLSAreaRec area;
    manager->Worksheets->GetItems(i)->GetDimension(area);
    EXPECT_EQ(area, TXLSAreaRec{});
  }
  const auto w = Warnings();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NE(w[0].find("W2002"), std::string::npos);
  EXPECT_NE(w[0].find("sheet \"Dialog\" (rId2), neither a worksheet nor a chartsheet (xl/sheets/rId2.xml)"),
            std::string::npos);
  EXPECT_NE(w[1].find("\"Macro\""), std::string::npos);
  bool logged = false;
  for (const auto& line : log.Lines) logged |= line.find("\"Dialog\"") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(Reader, EveryWorksheetPartIsReadAndClosed) {
  Load({{"workbook", Workbook("<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
                              "<sheet name=\"D\" sheetId=\"2\" r:id=\"rId2\"/>"
                              "<sheet name=\"C\" sheetId=\"3\" r:id=\"rId3\"/>"
                              "<sheet name=\"B\" sheetId=\"4\" r:id=\"rId4\"/></sheets>")}},
       {{"rId1", 1}, {"rId2", 0}, {"rId3", 2}, {"rId4", 1}});
  EXPECT_EQ(package->OpenedSheets, (std::vector<std::string>{"rId1", "rId4"}));
  EXPECT_EQ(package->OpenedChartsheets, (std::vector<std::string>{"rId3"}));
  EXPECT_EQ(package->ClosedSheets, 3);
  EXPECT_TRUE(manager->Worksheets->GetItems(2)->IsChartSheet);
}

TEST_F(Reader, AFailedLoadLeavesThePackageClosed) {
  auto p = std::make_unique<TMemoryPackage>();
  p->Parts["workbook"] = Workbook("<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rIdMissing\"/></sheets>");
  TMemoryPackage* raw = p.get();
  TXLSReadXLSX reader(manager.get(), nullptr, std::move(p));
  TMemoryStream none;
  EXPECT_THROW(reader.LoadFromStream(none), Exception);
  EXPECT_TRUE(raw->Abandoned);
  EXPECT_FALSE(raw->Closed);

  TXLSReadXLSX withoutPackage(manager.get(), nullptr);
  EXPECT_THROW(withoutPackage.LoadFromStream(none), EXlsxNotAvailable);
}

// Names the binding does not know reach the error manager as warning 2001,
// which it drops while its XML-warning filter is on.
TEST_F(Reader, UnknownNamesAreXmlWarnings) {
  const std::string styles = Styles("<fonts><font><name val=\"A\"/><glow/></font></fonts>");
  Load({{"styles", styles}});
  EXPECT_TRUE(errors.Messages().empty());
  EXPECT_EQ(S().Fonts->GetItems(0)->Name(), "A");

  errors.SkipXMLReadWarnings = false;
  NewModel();
  Load({{"styles", styles}});
  ASSERT_EQ(errors.Messages().size(), 1u);
  EXPECT_EQ(errors.Messages()[0].second, TXLSErrorManager::XMLReadWarning);
  EXPECT_NE(errors.Messages()[0].first.find("Unknown Element \"glow\""), std::string::npos);
}

// --- workbook part ----------------------------------------------------------

TEST_F(Reader, WorkbookPartFillsTheWorkbookData) {
  Load({{"workbook",
         Workbook("<fileVersion appName=\"xl\" lastEdited=\"7\" codeName=\"Book\"/>"
                  "<workbookPr date1904=\"1\" codeName=\"ThisWorkbook\" defaultThemeVersion=\"164011\"/>"
                  "<workbookProtection lockStructure=\"1\" workbookPassword=\"CC3D\"/>"
                  "<bookViews><workbookView xWindow=\"10\" activeTab=\"1\"/>"
                  "<workbookView firstSheet=\"2\"/></bookViews>"
                  "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                  "<functionGroups builtInGroupCount=\"17\"><functionGroup name=\"Mine\"/></functionGroups>"
                  "<externalReferences><externalReference r:id=\"rId8\"/></externalReferences>"
                  "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">S!$A$1:$B$2</definedName>"
                  "<definedName name=\"Rate\" comment=\"c\" hidden=\"1\">0.5</definedName></definedNames>"
                  "<calcPr calcId=\"191029\" iterateDelta=\"0.25\" calcMode=\"manual\"/>"
                  "<oleSize ref=\"A1:C4\"/>"
                  "<fileRecoveryPr repairLoad=\"1\"/>")}});
  const TXw12DataWorkbook& wb = *manager->Workbook;
  EXPECT_EQ(wb.FileVersion->LastEdited, "7");
  EXPECT_EQ(wb.FileVersion->CodeName, "Book");
  EXPECT_TRUE(wb.WorkbookPr->Date1904);
  EXPECT_EQ(wb.WorkbookPr->CodeName, "ThisWorkbook");
  EXPECT_EQ(wb.WorkbookPr->DefaultThemeVersion, 164011u);
  EXPECT_TRUE(wb.WorkbookProtection->LockStructure);
  EXPECT_EQ(wb.WorkbookProtection->WorkbookPassword, 0xCC3Du);
  ASSERT_EQ(wb.BookViews->Count(), 2);
  EXPECT_EQ(wb.BookViews->GetItems(0)->XWindow, 10);
  EXPECT_EQ(wb.BookViews->GetItems(0)->ActiveTab, 1u);
  EXPECT_EQ(wb.BookViews->GetItems(1)->FirstSheet, 2u);
  EXPECT_EQ(wb.FunctionGroups->BuiltInGroupCount, 17u);
  EXPECT_EQ(wb.FunctionGroups->Names, std::vector<std::string>{"Mine"});
  ASSERT_EQ(wb.DefinedNames->Count(), 2);
  const TXw12DefinedName& area = *wb.DefinedNames->GetItems(0);
  EXPECT_EQ(area.BuiltIn, bnPrintArea);
  EXPECT_EQ(area.LocalSheetId, 0);
  EXPECT_EQ(area.GetContent(), "S!$A$1:$B$2");
  const TXw12DefinedName& rate = *wb.DefinedNames->GetItems(1);
  EXPECT_EQ(rate.Name, "Rate");
  EXPECT_EQ(rate.LocalSheetId, -1);
  EXPECT_EQ(rate.Comment, "c");
  EXPECT_TRUE(rate.Hidden);
  EXPECT_EQ(rate.GetContent(), "0.5");
  EXPECT_EQ(wb.CalcPr->CalcId, 191029u);
  EXPECT_DOUBLE_EQ(wb.CalcPr->IterateDelta, 0.25);
  EXPECT_EQ(wb.CalcPr->CalcMode, 0);
  EXPECT_EQ(wb.OleSize, (TXLSAreaRec{0, 3, 0, 2}));
  ASSERT_EQ(wb.FileRecoveryPrs->Count(), 1);
  EXPECT_TRUE(wb.FileRecoveryPrs->GetItems(0)->RepairLoad);
}

TEST_F(Reader, WorkbookPartEdgeCases) {
  struct TCase {
    const char* name;
    std::string xml;
    std::function<void(TXw12Manager&)> check;
  };
  const TCase cases[] = {
      {"bookViews without a view keep the default view",
       Workbook("<bookViews/><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
       [](TXw12Manager& m) {
         ASSERT_EQ(m.Workbook->BookViews->Count(), 1);
         EXPECT_EQ(m.Workbook->BookViews->GetItems(0)->TabRatio, 600u);
       }},
      {"the whole part written with the x: prefix",
       std::string("<x:workbook xmlns:x=\"") + kNs + "\" xmlns:r=\"" + kRelNs +
           "\"><x:workbookPr date1904=\"true\"/><x:sheets><x:sheet name=\"P\" sheetId=\"4\" r:id=\"rId1\"/>"
           "</x:sheets><x:definedNames><x:definedName name=\"N\">1</x:definedName></x:definedNames></x:workbook>",
       [](TXw12Manager& m) {
         EXPECT_TRUE(m.Workbook->WorkbookPr->Date1904);
         ASSERT_EQ(m.Worksheets->Count(), 1);
         EXPECT_EQ(m.Worksheets->GetItems(0)->Name, "P");
         EXPECT_EQ(m.Worksheets->GetItems(0)->SheetId, 3);
         ASSERT_EQ(m.Workbook->DefinedNames->Count(), 1);
         EXPECT_EQ(m.Workbook->DefinedNames->GetItems(0)->GetContent(), "1");
       }},
      {"no workbookPr keeps the 1900 date system",
       Workbook("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
       [](TXw12Manager& m) { EXPECT_FALSE(m.Workbook->WorkbookPr->Date1904); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewModel();
    Load({{"workbook", c.xml}});
    c.check(*manager);
  }
}

std::string Link(const std::string& body) {
  return std::string("<externalLink xmlns=\"") + kNs + "\" xmlns:r=\"" + kRelNs + "\">" + body + "</externalLink>";
}

TEST_F(Reader, ExternalLinksWithTheirCachedValues) {
  Load({{"workbook", Workbook("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets><externalReferences>"
                              "<externalReference r:id=\"rId2\"/><externalReference r:id=\"rId3\"/>"
                              "<externalReference r:id=\"rIdGone\"/><externalReference r:id=\"rId4\"/>"
                              "</externalReferences>")},
        {"externalLinks/rId2",
         Link("<externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Data\"/><sheetName val=\"More\"/></sheetNames>"
              "<definedNames><definedName name=\"Rate\" refersTo=\"=Data!$A$1\" sheetId=\"0\"/>"
              "<definedName name=\"All\" refersTo=\"=1\"/></definedNames>"
              "<sheetDataSet><sheetData sheetId=\"0\" refreshError=\"1\"><row r=\"2\">"
              "<cell r=\"A2\"><v>1.5</v></cell><cell r=\"B2\" t=\"b\"><v>TRUE</v></cell>"
              "<cell r=\"C2\" t=\"e\"><v>#N/A</v></cell><cell r=\"D2\" t=\"str\" vm=\"3\"><v>x_x0041_</v></cell>"
              "<cell r=\"E2\" t=\"b\"><v>maybe</v></cell><cell r=\"F2\"><v>1,5</v></cell>"
              "</row></sheetData></sheetDataSet></externalBook>")},
        {"externalLinks/rId3",
         Link("<ddeLink ddeService=\"Excel\" ddeTopic=\"C:\\Book.xls\"><ddeItems><ddeItem name=\"R1C1\" advise=\"1\">"
              "<values rows=\"1\" cols=\"3\"><value><val>2</val></value><value t=\"str\"><val>s</val></value>"
              "<value t=\"nil\"/></values></ddeItem><ddeItem name=\"StdDocumentName\" ole=\"1\"/></ddeItems>"
              "</ddeLink>")},
        {"externalLinks/rId4",
         Link("<oleLink r:id=\"rId1\" progId=\"Word.Document.12\"><oleItems><oleItem name=\"Link1\" icon=\"1\"/>"
              "</oleItems></oleLink>")}},
       {{"rId1", 1}}, {{"rId2/rId1", "file:///C:/Book2.xlsx"}, {"rId4/rId1", "file:///C:/Doc.docx"}});
  TXw12DataXLinks& links = *manager->XLinks;
  ASSERT_EQ(links.Count(), 4);

  const TXw12DataXLink& book = *links.GetItems(0);
  EXPECT_EQ(book.Kind, xlkExternalBook);
  EXPECT_EQ(book.RId, "rId2");
  EXPECT_EQ(book.Target, "file:///C:/Book2.xlsx");
  EXPECT_EQ(book.SheetNames, (std::vector<std::string>{"Data", "More"}));
  ASSERT_EQ(book.Names.size(), 2u);
  EXPECT_EQ(book.Names[0].RefersTo, "=Data!$A$1");
  EXPECT_EQ(book.Names[0].SheetId, 0);
  EXPECT_EQ(book.Names[1].SheetId, -1);
  ASSERT_EQ(book.SheetData.size(), 1u);
  EXPECT_TRUE(book.SheetData[0].RefreshError);
  const auto& cells = book.SheetData[0].Cells;
  ASSERT_EQ(cells.size(), 6u);
  struct TCase {
    int col;
    TXw12XLinkValueType type;
    std::function<void(const TXw12XLinkValue&)> check;
  };
  const TCase cases[] = {
      {0, xlvNumber, [](const TXw12XLinkValue& v) { EXPECT_EQ(v.Number, 1.5); }},
      {1, xlvBoolean, [](const TXw12XLinkValue& v) { EXPECT_TRUE(v.Boolean); }},
      {2, xlvError, [](const TXw12XLinkValue& v) { EXPECT_EQ(v.Error, errNA); }},
      {3, xlvString, [](const TXw12XLinkValue& v) { EXPECT_EQ(v.Text, "xA"); }},
      {4, xlvNone, nullptr},  // not a boolean: skipped with a warning
      {5, xlvNone, nullptr},  // a decimal comma is no number
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i].Col, cases[i].col);
    EXPECT_EQ(cells[i].Row, 1);
    EXPECT_EQ(cells[i].Value.Type, cases[i].type);
    if (cases[i].check) cases[i].check(cells[i].Value);
  }
  EXPECT_EQ(cells[3].Vm, 3);

  const TXw12DataXLink& dde = *links.GetItems(1);
  EXPECT_EQ(dde.Kind, xlkDde);
  EXPECT_EQ(dde.DdeService, "Excel");
  EXPECT_EQ(dde.DdeTopic, "C:\\Book.xls");
  ASSERT_EQ(dde.DdeItems.size(), 2u);
  EXPECT_TRUE(dde.DdeItems[0].Advise);
  EXPECT_EQ(dde.DdeItems[0].Cols, 3);
  ASSERT_EQ(dde.DdeItems[0].Values.size(), 3u);
  EXPECT_EQ(dde.DdeItems[0].Values[0].Type, xlvNumber);
  EXPECT_EQ(dde.DdeItems[0].Values[0].Number, 2);
  EXPECT_EQ(dde.DdeItems[0].Values[1].Text, "s");
  EXPECT_EQ(dde.DdeItems[0].Values[2].Type, xlvNil);
  EXPECT_TRUE(dde.DdeItems[1].Ole);

  const TXw12DataXLink& gone = *links.GetItems(2);  // keeps its position, empty
  EXPECT_EQ(gone.RId, "rIdGone");
  EXPECT_EQ(gone.Kind, xlkNone);

  const TXw12DataXLink& ole = *links.GetItems(3);
  EXPECT_EQ(ole.Kind, xlkOle);
  EXPECT_EQ(ole.Target, "file:///C:/Doc.docx");
  EXPECT_EQ(ole.ProgId, "Word.Document.12");
  ASSERT_EQ(ole.OleItems.size(), 1u);
  EXPECT_TRUE(ole.OleItems[0].Icon);

  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "W2002: XLSX: cached value \"maybe\" (xl/externalLinks/rId2.xml, cell E2)",
                            "W2002: XLSX: cached value \"1,5\" (xl/externalLinks/rId2.xml, cell F2)",
                            "W2002: XLSX: external link rIdGone: Can not find ExternalLink in OPC (xl/workbook.xml)",
                        }));
}

// --- styles -----------------------------------------------------------------

TEST_F(Reader, StylesOverwriteTheDefaultsAndAppendTheRest) {
  LoadStyles(
      "<numFmts><numFmt numFmtId=\"14\" formatCode=\"dd/mm/yyyy\"/><numFmt numFmtId=\"164\" formatCode=\"0.000\"/>"
      "</numFmts>"
      "<fonts><font><sz val=\"10\"/><name val=\"Arial\"/></font>"
      "<font><b/><i val=\"0\"/><outline/><u/><vertAlign val=\"superscript\"/><sz val=\"12\"/>"
      "<color theme=\"1\"/><name val=\"Cambria\"/><family val=\"1\"/><scheme val=\"major\"/></font>"
      "<font><u val=\"doubleAccounting\"/><strike val=\"false\"/><sz val=\"9\"/><color rgb=\"FF0000FF\"/>"
      "<name val=\"X\"/></font></fonts>"
      "<fills><fill><patternFill/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"10\"/><bgColor indexed=\"64\"/></patternFill>"
      "</fill><fill><gradientFill degree=\"90\"><stop position=\"0\"><color theme=\"0\"/></stop>"
      "<stop position=\"1\"><color theme=\"4\" tint=\"0.5\"/></stop></gradientFill></fill></fills>"
      "<borders><border diagonalUp=\"1\"><left style=\"thin\"><color indexed=\"8\"/></left><right/><top/>"
      "<bottom style=\"double\"/><diagonal/></border></borders>"
      "<cellStyleXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
      "<xf numFmtId=\"14\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
      "applyFont=\"1\" quotePrefix=\"1\"><alignment vertical=\"top\" wrapText=\"1\" indent=\"2\"/>"
      "<protection locked=\"0\" hidden=\"1\"/></xf>"
      "<xf numFmtId=\"164\" fontId=\"2\" fillId=\"3\" borderId=\"0\"><alignment horizontal=\"center\"/></xf></cellXfs>"
      "<cellStyles><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
      "<cellStyle name=\"Mine\" xfId=\"0\" customBuiltin=\"1\" iLevel=\"2\"/></cellStyles>"
      "<dxfs><dxf><font><b/></font><numFmt numFmtId=\"165\" formatCode=\"0%\"/><fill><patternFill "
      "patternType=\"solid\"/></fill></dxf></dxfs>"
      "<tableStyles defaultTableStyle=\"TS\" defaultPivotStyle=\"PS\"><tableStyle name=\"T1\" pivot=\"0\">"
      "<tableStyleElement type=\"headerRow\" dxfId=\"0\"/><tableStyleElement type=\"wholeTable\" size=\"2\" "
      "dxfId=\"0\"/></tableStyle></tableStyles>"
      "<colors><mruColors><color rgb=\"FF123456\"/></mruColors></colors>");
  TXw12DataStyleSheet& s = S();
  std::string f;
  s.NumFmts->GetItems(14)->GetFormatString(f);
  EXPECT_EQ(f, "dd/mm/yyyy");
  s.NumFmts->GetItems(164)->GetFormatString(f);
  EXPECT_EQ(f, "0.000");

  ASSERT_EQ(s.Fonts->Count(), 3);
  const TXw12Font& f0 = *s.Fonts->GetItems(0);
  EXPECT_EQ(f0.Name(), "Arial");
  EXPECT_EQ(f0.GetSize(), 10);
  EXPECT_EQ(f0.GetStyle(), 0);
  EXPECT_EQ(f0.Color().ColorType, ctAuto);
  const TXw12Font& f1 = *s.Fonts->GetItems(1);
  EXPECT_EQ(f1.GetStyle(), xfsBold | xfsOutline);
  EXPECT_EQ(f1.GetUnderline(), xulSingle);
  EXPECT_EQ(f1.GetSubSuperscript(), xssSuperscript);
  EXPECT_EQ(f1.GetFamily(), 1);
  EXPECT_EQ(f1.GetScheme(), 1);
  EXPECT_EQ(f1.Color().ColorType, ctTheme);
  EXPECT_EQ(f1.Color().Index, 1);
  const TXw12Font& f2 = *s.Fonts->GetItems(2);
  EXPECT_EQ(f2.GetUnderline(), xulDoubleAccount);
  EXPECT_EQ(f2.GetStyle(), 0);
  EXPECT_EQ(f2.Color().ColorType, ctRGB);
  EXPECT_EQ(f2.Color().RGB, 0xFF0000FFu);

  ASSERT_EQ(s.Fills->Count(), 4);
  EXPECT_EQ(s.Fills->GetItems(1)->GetPatternType(), efpGray125);
  TXw12Color c;
  s.Fills->GetItems(2)->GetFgColor(c);
  EXPECT_EQ(c.ColorType, ctIndexed);
  EXPECT_EQ(c.Index, 10);
  ASSERT_TRUE(s.Fills->GetItems(3)->IsGradient());
  EXPECT_EQ(s.Fills->GetItems(3)->GetGradientFill()->GetDegree(), 90);
  EXPECT_EQ(s.Fills->GetItems(3)->GetGradientFill()->Stops().Count(), 2);
  EXPECT_DOUBLE_EQ(s.Fills->GetItems(3)->GetGradientFill()->Stops().GetItems(1)->Color.Tint, 0.5);

  const TXw12Border& b = *s.Borders->GetItems(0);
  EXPECT_EQ(b.GetOptions(), 2 | 4);  // outline is on unless the file says otherwise
  EXPECT_EQ(b.Left->Style, cbsThin);
  EXPECT_EQ(b.Left->Color.Index, 8);
  EXPECT_EQ(b.Bottom->Style, cbsDouble);
  EXPECT_EQ(b.Right->Color.ColorType, ctRGB);  // a line without colour: RGB FFFFFFFF
  EXPECT_EQ(b.Right->Color.RGB, 0xFFFFFFFFu);

  ASSERT_EQ(s.CellXFs->Count(), 3);
  const TXw12XF& x1 = *s.CellXFs->GetItems(1);
  EXPECT_EQ(x1.GetNumFmt(), s.NumFmts->GetItems(14));
  EXPECT_EQ(x1.GetFont(), s.Fonts->GetItems(1));
  EXPECT_EQ(x1.GetFill(), s.Fills->GetItems(2));
  EXPECT_EQ(x1.Apply, 3);
  EXPECT_TRUE(x1.QuotePrefix);
  EXPECT_EQ(x1.Protection, 2);
  EXPECT_EQ(x1.Alignment.VertAlignment, 0);
  EXPECT_EQ(x1.Alignment.HorizAlignment, 0);
  EXPECT_EQ(x1.Alignment.Options, 1);
  EXPECT_EQ(x1.Alignment.Indent, 2);
  const TXw12XF& x2 = *s.CellXFs->GetItems(2);
  EXPECT_EQ(x2.Alignment.HorizAlignment, 2);
  EXPECT_EQ(x2.Alignment.VertAlignment, 2);  // bottom when not given
  EXPECT_EQ(x2.Protection, 1);               // no protection element: as new
  EXPECT_EQ(x2.GetStyleXF(), s.StyleXFs->GetItems(0));

  TXw12CellStyle* mine = s.CellStyles->Find("Mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->GetCustomBuiltin());
  EXPECT_EQ(mine->GetLevel(), 2);
  EXPECT_EQ(mine->GetXF(), s.StyleXFs->GetItems(0));

  ASSERT_EQ(s.DXFs->Count(), 1);
  const TXw12DXF& d = *s.DXFs->GetItems(0);
  ASSERT_TRUE(d.Font && d.NumFmt && d.Fill);
  EXPECT_EQ(d.Font->GetStyle(), xfsBold);
  EXPECT_EQ(d.NumFmt->FormatString, "0%");
  EXPECT_EQ(d.Fill->GetPatternType(), efpSolid);
  EXPECT_FALSE(d.Border);

  EXPECT_EQ(s.TableStyles->DefaultTableStyle, "TS");
  EXPECT_EQ(s.TableStyles->DefaultPivotStyle, "PS");
  ASSERT_EQ(s.TableStyles->Count(), 1);
  TXw12TableStyle& ts = *s.TableStyles->GetItems(0);
  EXPECT_EQ(ts.Name, "T1");
  EXPECT_FALSE(ts.Pivot);
  ASSERT_EQ(ts.GetElements()->Count(), 2);
  EXPECT_EQ(ts.GetElements()->GetItems(1)->Size, 2);
  EXPECT_EQ(ts.GetElements()->GetItems(1)->DXF, s.DXFs->GetItems(0));

  ASSERT_EQ(s.MRUColors->Count(), 1);
  EXPECT_EQ(s.MRUColors->GetItems(0)->Color.RGB, 0xFF123456u);
  EXPECT_TRUE(Warnings().empty());
}

// Indexes that name no item give item 0; each is a warning naming the part.
TEST_F(Reader, StyleIndexesOutsideTheirListsGiveItemZero) {
  LoadStyles(
      "<fonts><font><name val=\"A\"/></font></fonts>"
      "<fills><fill><patternFill patternType=\"solid\"/></fill></fills>"
      "<cellXfs><xf numFmtId=\"300\" fontId=\"9\" fillId=\"7\" borderId=\"5\" xfId=\"4\"/></cellXfs>"
      "<cellStyles><cellStyle name=\"Bad\" xfId=\"3\"/></cellStyles>"
      "<tableStyles><tableStyle name=\"T\"><tableStyleElement type=\"wholeTable\" dxfId=\"2\"/></tableStyle>"
      "</tableStyles>"
      "<colors><mruColors><color indexed=\"80\"/><color theme=\"40\"/></mruColors></colors>");
  TXw12DataStyleSheet& s = S();
  // The one fill overwrote fill 0; the default gray125 stays as fill 1.
  ASSERT_EQ(s.Fills->Count(), 2);
  EXPECT_EQ(s.Fills->GetItems(0)->GetPatternType(), efpSolid);
  EXPECT_EQ(s.Fills->GetItems(1)->GetPatternType(), efpGray125);
  const TXw12XF& xf = *s.CellXFs->GetItems(0);
  EXPECT_EQ(xf.GetFont(), s.Fonts->GetItems(0));
  EXPECT_EQ(xf.GetFill(), s.Fills->GetItems(0));
  EXPECT_EQ(xf.GetBorder(), s.Borders->GetItems(0));
  EXPECT_EQ(xf.GetNumFmt(), s.NumFmts->GetItems(300));  // an undeclared id: General
  EXPECT_EQ(xf.GetNumFmt()->FormatString, "");
  EXPECT_EQ(s.CellStyles->Find("Bad")->GetXF(), s.StyleXFs->GetItems(0));
  EXPECT_EQ(s.TableStyles->GetItems(0)->GetElements()->GetItems(0)->DXF, nullptr);
  ASSERT_EQ(s.MRUColors->Count(), 2);
  EXPECT_EQ(s.MRUColors->GetItems(0)->Color.ColorType, ctAuto);
  EXPECT_EQ(s.MRUColors->GetItems(1)->Color.ColorType, ctAuto);

  const auto w = Warnings();
  const char* const expected[] = {"cellXfs xf 0 fillId 7 (xl/styles.xml)",
                                  "cellXfs xf 0 borderId 5 (xl/styles.xml)",
                                  "cellXfs xf 0 fontId 9 (xl/styles.xml)",
                                  "cellXfs xf 0 xfId 4 (xl/styles.xml)",
                                  "cell style \"Bad\" xfId 3 (xl/styles.xml)",
                                  "table style \"T\" element dxfId 2 (xl/styles.xml)",
                                  "colour indexed 80 (xl/styles.xml)",
                                  "colour theme 40 (xl/styles.xml)"};
  ASSERT_EQ(w.size(), std::size(expected));
  for (size_t i = 0; i < w.size(); ++i) {
    EXPECT_EQ(w[i], std::string("W2002: XLSX: ") + expected[i]);
  }
}

TEST_F(Reader, WarningsOfOneKindStopAfterTheLimitWithOneClosingWarning) {
  std::string xfs;
  for (int i = 0; i < 25; ++i) xfs += "<xf fontId=\"9\"/>";
  LoadStyles("<cellXfs>" + xfs + "</cellXfs><cellStyles><cellStyle name=\"Bad\" xfId=\"3\"/></cellStyles>");
  const auto w = Warnings();
  ASSERT_EQ(w.size(), static_cast<size_t>(TXLSXSkipLog::MaxPerKind) + 2);
  EXPECT_EQ(w[TXLSXSkipLog::MaxPerKind - 1], "W2002: XLSX: cellXfs xf 19 fontId 9 (xl/styles.xml)");
  EXPECT_EQ(w[TXLSXSkipLog::MaxPerKind], "W2002: XLSX: cell style \"Bad\" xfId 3 (xl/styles.xml)");
  EXPECT_EQ(w.back(), "W2002: XLSX: 5 more warnings of kind \"cellXfs fontId\" left out (xl/styles.xml)");
  int logged = 0;
  for (const auto& line : log.Lines) logged += line.find("xl/styles.xml") != std::string::npos;
  EXPECT_EQ(logged, static_cast<int>(w.size()));
}

TEST_F(Reader, IndexedColorsChangeOnlyTheirOwnModelsPalette) {
  std::string entries;
  for (int i = 0; i < 68; ++i) entries += i == 2 ? "<rgbColor rgb=\"FF112233\"/>" : "<rgbColor rgb=\"FF000000\"/>";
  LoadStyles("<fills><fill><patternFill patternType=\"solid\"><fgColor indexed=\"2\"/></patternFill></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<colors><indexedColors>" + entries + "</indexedColors></colors>");
  EXPECT_EQ(S().Palette.Get(2), 0x332211u);
  EXPECT_EQ(S().IndexedColors->Count(), 68);
  TXw12Color c;
  S().Fills->GetItems(0)->GetFgColor(c);
  EXPECT_EQ(c.ARGB, 0x332211u);
  EXPECT_EQ(Warnings().size(), 1u);  // entries past the 66th

  const TXw12Palette fresh;
  // The next workbook in the same model starts from the default palette.
  manager->Clear();
  LoadStyles("");
  EXPECT_EQ(S().Palette.Get(2), fresh.Get(2));
  EXPECT_EQ(S().IndexedColors->Count(), 0);
  // And so does another model.
  NewModel();
  EXPECT_EQ(S().Palette.Get(2), fresh.Get(2));
}

// --- shared strings ----------------------------------------------------------

TEST_F(Reader, SharedStringsWithTheirRuns) {
  Load({{"styles", Styles("<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                          "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>")},
        {"sharedStrings",
         Sst("<si><t>abc</t></si><si/><si><t>line_x000D_end</t></si><si><t>_x005F_x0041_ and _x0041_</t></si>"
             "<si><t>bad_x0001_</t></si><si><t>_xD83D__xDE00_!</t></si>"
             "<si><r><t xml:space=\"preserve\">Hello </t></r><r><rPr><b val=\"1\"/><sz val=\"11\"/>"
             "<rFont val=\"Calibri\"/></rPr><t>World</t></r></si>"
             "<si><r><rPr><b val=\"0\"/><sz val=\"11\"/><rFont val=\"Calibri\"/></rPr><t>\xF0\x9F\x98\x80</t></r>"
             "<r><rPr><b/><sz val=\"11\"/><rFont val=\"Calibri\"/></rPr><t>x</t></r><rPh sb=\"0\" eb=\"1\">"
             "<t>ph</t></rPh></si>"
             "<si><r><t>keep </t></r><r><rPr><i/><sz val=\"30\"/><rFont val=\"Nowhere\"/></rPr><t>me</t></r></si>")}});
  TXw12DataSST& sst = *manager->SST;
  const char* const texts[] = {"abc", "",  "line\rend", "_x0041_ and A", "bad\xEF\xBF\xBD", "\xF0\x9F\x98\x80!",
                               "Hello World", "\xF0\x9F\x98\x80x", "keep me"};
  ASSERT_EQ(sst.Count(), static_cast<int32_t>(std::size(texts)));
  for (int i = 0; i < sst.Count(); ++i) EXPECT_EQ(sst.ItemText(i), texts[i]) << i;

  TXw12Font* plain = S().Fonts->GetItems(0);
  TXw12Font* bold = S().Fonts->GetItems(1);
  struct TRun {
    int32_t index;
    TXw12Font* font;
  };
  struct TCase {
    int item;
    std::vector<TRun> runs;
  };
  const TCase cases[] = {
      {0, {}},
      {6, {{6, bold}}},
      {7, {{0, plain}, {2, bold}}},  // b val="0" is not bold; positions in UTF-16 units
      {8, {{5, nullptr}}},           // a font the styles part lacks: text kept, no font
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.item);
    const TXw12SSTItem* item = sst.Item(c.item);
    ASSERT_EQ(TXw12DataSST::RunCountOf(item), c.runs.size());
    const TXw12FontRun* runs = TXw12DataSST::RunsOf(item);
    for (size_t r = 0; r < c.runs.size(); ++r) {
      EXPECT_EQ(runs[r].Index, c.runs[r].index);
      EXPECT_EQ(runs[r].Font, c.runs[r].font);
    }
  }
  const auto w = Warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], "W2002: XLSX: font of a rich-text run not in the styles part (shared string 8) "
                  "(xl/sharedStrings.xml)");
}

TEST(XLSXText, EscapesAndForbiddenCharacters) {
  struct TCase {
    const char* in;
    const char* out;
  };
  const TCase cases[] = {
      {"plain", "plain"},
      {"_x000D__x000A_", "\r\n"},
      {"_x005F_", "_"},
      {"_x005f_x0041_", "_x0041_"},
      {"_x0009_", "\t"},
      {"_x0000_", "\xEF\xBF\xBD"},
      {"_xFFFF_", "\xEF\xBF\xBD"},
      {"_xD800_", "\xEF\xBF\xBD"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
      {"_x00E9_", "\xC3\xA9"},
      {"_x12_", "_x12_"},
      {"_xZZZZ_", "_xZZZZ_"},
      {"a\x01" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
  };
  for (const TCase& c : cases) EXPECT_EQ(XLSXDecodeText(c.in), c.out) << c.in;
  EXPECT_EQ(XLSXUtf16Length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 5);
}

// --- whole packages through the OPC package of the package state -----------

class PackageRead : public ::testing::Test {
 protected:
  TXLSErrorManager errors;
  TXLSClassFactoryImpl factory;
  std::unique_ptr<TXw12Manager> manager;
  TLines log;

  void SetUp() override {
    ResetXlsxServices();
    RegisterXlsxReader();
    errors.SaveToList = true;
    manager = std::make_unique<TXw12Manager>(&factory, &errors);
    manager->CreateModel();
    TLog::GetGlobalLogger().AddAppender(&log);
  }
  void TearDown() override {
    TLog::GetGlobalLogger().RemoveAppender(&log);
    manager.reset();
    ResetXlsxServices();
  }
  static std::string Bytes(const std::string& name) {
    const std::string folder = name.find('/') == std::string::npos ? "reader/" : "";
    return testsupport::ReadFile(testsupport::SourceDir() / "tests/xlsx/fixtures" / (folder + name));
  }
  // As the workbook component reads a workbook.
  void Read(const std::string& name) {
    manager->Clear();
    manager->SetVersion(xvExcel2007);
    manager->BeginRead();
    TXLSReadXLSX reader(manager.get(), nullptr, NewXLSXFileDataPackage(manager.get()));
    TMemoryStream stream(Bytes(name));
    reader.LoadFromStream(stream);
    manager->AfterRead();
  }
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& [text, number] : errors.Messages())
      if (number == TXLSErrorManager::XLSXLoadWarning) out.push_back(text);
    return out;
  }
  // The part's bytes as an independent unpacking gives them.
  static std::string PartBytes(const std::string& fixture, const std::string& part) {
    TMemoryStream archiveBytes(Bytes(fixture));
    TXLSZipArchiveIntfXLS zip;
    zip.OpenRead(archiveBytes);
    std::unique_ptr<TStream> s = zip.OpenFile(part);
    std::string out;
    char buffer[4096];
    for (int64_t n; (n = s->Read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  }
};

TEST_F(PackageRead, EveryPartOfTheWorkbookReachesTheModel) {
  Read("everything.xlsx");
  // Sheets in document order, whatever their ids; dialog and macro sheets
  // without cells and used area.
  struct TSheet {
    const char* name;
    int id;
    int state;
    bool chart;
  };
  const TSheet sheets[] = {{"Gamma", 6, 0, false}, {"Alpha", 1, 1, false}, {"Dialog", 2, 0, false},
                           {"Macro", 3, 0, false}, {"Chart", 4, 2, true},  {"Beta", 0, 0, false}};
  ASSERT_EQ(manager->Worksheets->Count(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(sheets[i].name);
    const TXw12DataWorksheet& ws = *manager->Worksheets->GetItems(i);
    EXPECT_EQ(ws.Name, sheets[i].name);
    EXPECT_EQ(ws.SheetId, sheets[i].id);
    EXPECT_EQ(ws.State, sheets[i].state);
    EXPECT_EQ(ws.IsChartSheet, sheets[i].chart);
    TXLSAreaRec area;
    ws.GetDimension(area);
    EXPECT_EQ(area, TXLSAreaRec{});
  }
  const TXw12DataWorkbook& wb = *manager->Workbook;
  EXPECT_TRUE(wb.WorkbookPr->Date1904);
  ASSERT_EQ(wb.DefinedNames->Count(), 1);
  EXPECT_EQ(wb.DefinedNames->GetItems(0)->BuiltIn, bnPrintArea);
  EXPECT_EQ(wb.DefinedNames->GetItems(0)->LocalSheetId, 0);
  EXPECT_EQ(wb.DefinedNames->GetItems(0)->GetContent(), "Gamma!$A$1:$B$2");

  // Styles: the one fill replaced fill 0, the gray125 default stays; the
  // out-of-range indexes gave item 0; the file's palette is the model's.
  TXw12DataStyleSheet& s = *manager->StyleSheet;
  ASSERT_EQ(s.Fills->Count(), 2);
  EXPECT_EQ(s.Fills->GetItems(1)->GetPatternType(), efpGray125);
  TXw12Color fg;
  s.Fills->GetItems(0)->GetFgColor(fg);
  EXPECT_EQ(fg.ARGB, 0xCCBBAAu);
  EXPECT_EQ(s.Palette.Get(2), 0xCCBBAAu);
  std::string format;
  s.CellXFs->GetItems(1)->GetNumFmt()->GetFormatString(format);
  EXPECT_EQ(format, "yyyy-mm-dd hh:mm");
  const TXw12XF& odd = *s.CellXFs->GetItems(2);
  EXPECT_EQ(odd.GetFont(), s.Fonts->GetItems(0));
  EXPECT_EQ(odd.GetFill(), s.Fills->GetItems(0));
  EXPECT_EQ(odd.GetBorder(), s.Borders->GetItems(0));
  EXPECT_EQ(odd.GetNumFmt()->FormatString, "");

  // Shared strings.
  const TXw12DataSST& sst = *manager->SST;
  const char* const texts[] = {"plain", "", "a\rb", "Hello World", "not bold", "odd font"};
  ASSERT_EQ(sst.Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sst.ItemText(i), texts[i]);
  EXPECT_EQ(TXw12DataSST::RunsOf(sst.Item(3))[0].Font, s.Fonts->GetItems(1));
  EXPECT_EQ(TXw12DataSST::RunsOf(sst.Item(4))[0].Font, s.Fonts->GetItems(0));
  EXPECT_EQ(TXw12DataSST::RunsOf(sst.Item(5))[0].Font, nullptr);

  // External links, the missing one in its place.
  ASSERT_EQ(manager->XLinks->Count(), 4);
  const TXw12DataXLink& book = *manager->XLinks->GetItems(0);
  EXPECT_EQ(book.Target, "file:///C:/Data/Prices.xlsx");
  EXPECT_EQ(book.SheetNames, std::vector<std::string>{"Prices"});
  ASSERT_EQ(book.SheetData.size(), 1u);
  ASSERT_EQ(book.SheetData[0].Cells.size(), 4u);
  EXPECT_EQ(book.SheetData[0].Cells[0].Value.Text, "name");
  EXPECT_EQ(book.SheetData[0].Cells[1].Value.Number, 2.5);
  EXPECT_TRUE(book.SheetData[0].Cells[2].Value.Boolean);
  EXPECT_EQ(book.SheetData[0].Cells[3].Value.Error, errRef);
  EXPECT_EQ(manager->XLinks->GetItems(1)->DdeItems.at(0).Values.at(1).Text, "seven");
  EXPECT_EQ(manager->XLinks->GetItems(2)->Target, "file:///C:/Data/Notes.docx");
  EXPECT_EQ(manager->XLinks->GetItems(3)->Kind, xlkNone);

  // Pivot caches: the definition's tree, the records' bytes, no users yet.
  auto& caches = dynamic_cast<TXLSPivotCacheDefinitionsImpl&>(*wb.PivotCaches);
  ASSERT_EQ(caches.Count(), 2);
  EXPECT_EQ(caches.Items(0)->CacheId, 3);
  ASSERT_NE(caches.Items(0)->Definition->Root(), nullptr);
  EXPECT_EQ(caches.Items(0)->Definition->Root()->QName(), "pivotCacheDefinition");
  EXPECT_EQ(caches.Items(0)->Records->Data.Data(),
            PartBytes("everything.xlsx", "xl/pivotCache/pivotCacheRecords1.xml"));
  EXPECT_EQ(caches.Items(0)->UseCount, 0);
  EXPECT_EQ(caches.Items(1)->CacheId, 4);
  EXPECT_EQ(caches.Items(1)->Records->Data.GetSize(), 0);

  auto& connections = dynamic_cast<TXbdSimpleDOMImpl&>(*wb.Connections);
  ASSERT_NE(connections.Root(), nullptr);
  EXPECT_NE(connections.Find("connection"), nullptr);

  const std::vector<std::string> expected = {
      "W2002: XLSX: cellXfs xf 2 fillId 3 (xl/styles.xml)",
      "W2002: XLSX: cellXfs xf 2 borderId 2 (xl/styles.xml)",
      "W2002: XLSX: cellXfs xf 2 fontId 7 (xl/styles.xml)",
      "W2002: XLSX: cellXfs xf 2 xfId 5 (xl/styles.xml)",
      "W2002: XLSX: font of a rich-text run not in the styles part (shared string 5) (xl/sharedStrings.xml)",
      "W2002: XLSX: external link rId23: Can not find file xl/externalLinks/gone.xml in ZIP "
      "(xl/externalLinks/gone.xml)",
      "W2002: XLSX: pivot cache 4 (rId31): Can not find file xl/pivotCache/pivotCacheRecords2.xml in ZIP "
      "(xl/pivotCache/pivotCacheRecords2.xml)",
      "W2002: XLSX: sheet \"Dialog\" (rId3), neither a worksheet nor a chartsheet (xl/dialogsheets/sheet3.xml)",
      "W2002: XLSX: sheet \"Macro\" (rId4), neither a worksheet nor a chartsheet (xl/macrosheets/sheet4.xml)",
  };
  EXPECT_EQ(Warnings(), expected);
  for (const std::string& w : expected) {
    bool logged = false;
    const std::string text = w.substr(std::string("W2002: ").size());
    for (const auto& line : log.Lines) logged |= line.find(text) != std::string::npos;
    EXPECT_TRUE(logged) << w;
  }

  // The package was closed: the same model reads the next workbook, which
  // starts from the default palette.
  Read("workbook_only.xlsx");
  EXPECT_EQ(manager->Worksheets->Count(), 1);
  EXPECT_EQ(manager->StyleSheet->Palette.Get(2), TXw12Palette().Get(2));
  EXPECT_EQ(manager->XLinks->Count(), 0);
}

// The limit holds for all parts together: the records are skipped with a
// warning, and the worksheet part read next ends the load.
TEST_F(PackageRead, RecordsOverTheInflateLimitAreSkipped) {
  struct TRestore {
    uint64_t Limit = TXLSZipArchive::DefaultInflateLimit();
    ~TRestore() { TXLSZipArchive::SetDefaultInflateLimit(Limit); }
  } restore;
  // Enough for every part before the records (about 60 KB unpacked).
  TXLSZipArchive::SetDefaultInflateLimit(40000);
  try {
    Read("everything.xlsx");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "ZIP package exceeds the inflate limit of 40000 bytes");
  }
  auto& caches = dynamic_cast<TXLSPivotCacheDefinitionsImpl&>(*manager->Workbook->PivotCaches);
  ASSERT_EQ(caches.Count(), 2);
  EXPECT_EQ(caches.Items(0)->Records->Data.GetSize(), 0);
  EXPECT_EQ(manager->Worksheets->Count(), 6);
  bool found = false;
  for (const std::string& w : Warnings())
    found |= w.find("pivot cache 3 (rId30): ZIP package exceeds the inflate limit of 40000 bytes "
                    "(xl/pivotCache/pivotCacheRecords1.xml)") != std::string::npos;
  EXPECT_TRUE(found);
}

TEST_F(PackageRead, SmallWorkbooks) {
  struct TCase {
    const char* file;
    std::function<void(TXw12Manager&, TXw12FileDataImpl&)> check;
  };
  const TCase cases[] = {
      {"workbook_only.xlsx",
       [](TXw12Manager& m, TXw12FileDataImpl&) {
         EXPECT_EQ(m.StyleSheet->Fonts->Count(), 1);
         EXPECT_EQ(m.StyleSheet->Fills->Count(), 2);
         EXPECT_EQ(m.SST->Count(), 0);
         EXPECT_EQ(m.Worksheets->Count(), 1);
       }},
      {"prefixed_workbook.xlsx",
       [](TXw12Manager& m, TXw12FileDataImpl&) {
         EXPECT_TRUE(m.Workbook->WorkbookPr->Date1904);
         ASSERT_EQ(m.Worksheets->Count(), 1);
         EXPECT_EQ(m.Worksheets->GetItems(0)->Name, "Only");
       }},
      {"macro.xlsm",
       [](TXw12Manager& m, TXw12FileDataImpl& data) {
         EXPECT_EQ(m.Worksheets->Count(), 1);
         bool kept = false;
         for (int i = 0; i < data.WorkbookFiles().Count(); ++i)
           kept |= data.WorkbookFiles().Items(i)->Path == "vbaProject.bin" &&
                   data.WorkbookFiles().Items(i)->Data != nullptr;
         EXPECT_TRUE(kept);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    Read(c.file);
    c.check(*manager, dynamic_cast<TXw12FileDataImpl&>(*manager->FileData));
    EXPECT_TRUE(Warnings().empty());
  }
}

// Workbooks as openpyxl and LibreOffice Calc write them: three sheets, the
// second hidden, date and date-time formats, a defined name; the cells come
// with the worksheet reader.
TEST_F(PackageRead, WorkbooksOfRealWriters) {
  struct TCase {
    const char* file;
    const char* dayFormat;
    const char* timeFormat;
  };
  const TCase cases[] = {{"realistic/reader_openpyxl.xlsx", "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss"},
                         {"realistic/reader_libreoffice.xlsx", "yyyy\\-mm\\-dd", "yyyy\\-mm\\-dd\\ hh:mm:ss"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    Read(c.file);
    ASSERT_EQ(manager->Worksheets->Count(), 3);
    const char* const names[] = {"Orders", "Hidden", "Notes"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(manager->Worksheets->GetItems(i)->Name, names[i]);
      EXPECT_EQ(manager->Worksheets->GetItems(i)->State, i == 1 ? 1 : 0);
    }
    ASSERT_EQ(manager->Workbook->DefinedNames->Count(), 1);
    EXPECT_EQ(manager->Workbook->DefinedNames->GetItems(0)->Name, "Total");
    EXPECT_EQ(manager->Workbook->DefinedNames->GetItems(0)->GetContent(), "Orders!$B$2:$B$3");
    EXPECT_FALSE(manager->Workbook->WorkbookPr->Date1904);
    // Each date format is reachable through a cell format.
    bool day = false, time = false;
    for (int i = 0; i < manager->StyleSheet->CellXFs->Count(); ++i) {
      const std::string& f = manager->StyleSheet->CellXFs->GetItems(i)->GetNumFmt()->FormatString;
      day |= f == c.dayFormat;
      time |= f == c.timeFormat;
    }
    EXPECT_TRUE(day);
    EXPECT_TRUE(time);
  }
  // LibreOffice keeps its strings shared, one of them rich.
  const TXw12DataSST& sst = *manager->SST;
  ASSERT_EQ(sst.Count(), 16);
  EXPECT_EQ(sst.ItemText(0), "Item");
  EXPECT_EQ(sst.ItemText(8), "007");
  EXPECT_EQ(sst.ItemText(13), "plain and bold");
  ASSERT_EQ(TXw12DataSST::RunCountOf(sst.Item(13)), 2u);
  const TXw12FontRun* runs = TXw12DataSST::RunsOf(sst.Item(13));
  EXPECT_EQ(runs[0].Index, 0);
  EXPECT_EQ(runs[1].Index, 10);
  ASSERT_NE(runs[1].Font, nullptr);
  EXPECT_EQ(runs[1].Font->GetStyle() & xfsBold, xfsBold);
  EXPECT_EQ(runs[1].Font->Name(), "DejaVu Sans");
  EXPECT_EQ(sst.ItemText(15), "note");
}

// The workbook component reads XLSX through the registered reader: its load
// warnings carry the skips, each workbook starts from the default palette,
// and after a failed load the same component reads the next workbook.
TEST(ComponentRead, WorkbooksOneAfterTheOther) {
  ResetXlsxServices();
  RegisterXlsxReader();
  RegisterXLSReadXLSX();
  {
    auto bytes = [](const char* name) {
      return testsupport::ReadFile(testsupport::SourceDir() / "tests/xlsx/fixtures/reader" / name);
    };
    TXLSBook5 book;
    TMemoryStream first(bytes("everything.xlsx"));
    book.ReadXLSXStream(first, true);
    EXPECT_EQ(book.Manager()->Worksheets->Count(), 6);
    EXPECT_EQ(book.Manager()->StyleSheet->Palette.Get(2), 0xCCBBAAu);
    bool dialog = false;
    for (const std::string& w : book.LoadWarnings()) dialog |= w.find("sheet \"Dialog\"") != std::string::npos;
    EXPECT_TRUE(dialog);

    TMemoryStream bad(bytes("bad_sheet_id.xlsx"));
    try {
      book.ReadXLSXStream(bad, true);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Can not find worksheet in OPC");
    }

    TMemoryStream next(bytes("workbook_only.xlsx"));
    book.ReadXLSXStream(next, true);
    EXPECT_EQ(book.Manager()->Worksheets->Count(), 1);
    EXPECT_EQ(book.Manager()->StyleSheet->Palette.Get(2), TXw12Palette().Get(2));
    // Only this workbook's warnings: its sheet declares no area.
    ASSERT_EQ(book.LoadWarnings().size(), 1u);
    EXPECT_NE(book.LoadWarnings()[0].find("sheet \"One\" declares the area"), std::string::npos)
        << book.LoadWarnings()[0];
  }
  ResetXlsxServices();
}

}  // namespace
