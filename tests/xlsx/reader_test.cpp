// The XLSX reader's part readers and load sequence, read through the
// workbook model: styles, shared strings, the workbook part, the sheet passes,
// the load warnings and their limit, and the per-model palette. The package
// is an in-memory one holding the parts' XML, so each case is one small
// table row.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <new>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ULog.h"
#include "core/UStream.h"
#include "excel/book/XLSBook5.h"
#include "excel/book/XLSBookClasses5.h"
#include "excel/model/Xw12Manager5.h"
#include "TestSupport.h"
#include "xlsx/reader/XLSReadXLSX5.h"
#include "Xw12FileData.h"
#include "XlsxPackageFixture.h"
#include "XLSZipArchive.h"
#include "xbdSimpleDOM.h"

namespace {

// The main SpreadsheetML namespace. The XML builders declare it as the default namespace, so test
// bodies can write bare element names such as <font>. The prefixed workbook case binds the same
// URI to x: instead and expects the same model.
const char* const kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The URI behind the r: prefix of attributes such as r:id. Workbook, Link and SheetXml bind it on
// their root element. Styles and Sst do not, so a body given to those two must not use r:
// attributes.
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The body is pasted in as raw XML without escaping, so a test writes entities itself, and can
// also pass malformed or unknown content on purpose. The same holds for the other builders.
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
  // The key is also the middle of the reported path: "styles" is opened as "xl/styles.xml" and
  // "sheets/rId1" as "xl/sheets/rId1.xml". Warnings quote that path, so changing a key changes the
  // expected warning texts.
  std::map<std::string, std::string> Parts;  // "workbook", "styles", ... -> XML
  // 1 stands for a worksheet, 2 for a chartsheet and 0 for a sheet that is neither. An id that is
  // not in the map is an error, not kind 0: SheetKind throws for it, which is how the failed-load
  // case makes its failure.
  std::map<std::string, int> Kinds;          // sheet r:id -> 1, 2 or 0
  // Serves two lookups with one key form: external link targets ("rId2/rId1", link then child) and
  // worksheet hyperlinks ("rId1/rId7", sheet then link). A sheet and an external link with the
  // same r:id therefore share their entries, so keep the ids apart when a case needs both.
  std::map<std::string, std::string> Targets;  // "link r:id/child r:id" -> target
  std::vector<std::string> SheetIds;
  bool Opened = false;
  bool Closed = false;
  bool Abandoned = false;

  void Open(TStream&) override { Opened = true; }
  // Gives a new stream at each call, so a part can be opened more than once. For a missing part it
  // returns null and leaves path unchanged. The callers decide what that means: the workbook parts
  // pass the null on, sheets fall back to an empty element, and external links throw.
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
  // Sets the path for each known id, whatever its kind. The reader needs it even for a sheet of
  // kind 0 that is never opened, because the skip warning ends with it, as in
  // "(xl/sheets/rId2.xml)".
  int SheetKind(std::string_view rId, std::string& path) override {
    const auto it = Kinds.find(std::string(rId));
    if (it == Kinds.end()) throw Exception("Can not find worksheet in OPC");
    path = "xl/sheets/" + std::string(rId) + ".xml";
    return it->second;
  }
  std::unique_ptr<TStream> OpenExternalLink(std::string_view rId, std::string& path) override {
    auto part = Part("externalLinks/" + std::string(rId), path);
    // The message is part of an expected warning in the external link case, so its wording
    // matters. Since Part left the path untouched, that warning names xl/workbook.xml and not a
    // link part.
    if (!part) throw Exception("Can not find ExternalLink in OPC");
    return part;
  }
  std::string ExternalLinkTarget(std::string_view linkRId, std::string_view childRId) override {
    const auto it = Targets.find(std::string(linkRId) + "/" + std::string(childRId));
    // A missing target is an empty string and no exception. HyperlinkTarget answers the same way,
    // and the hyperlink case relies on it: its link to rId9 ends up in the model with an empty
    // address.
    return it == Targets.end() ? std::string() : it->second;
  }
  void AddSheetRId(std::string_view rId) override { SheetIds.emplace_back(rId); }
  // Worksheet parts are "sheets/<r:id>"; a sheet without a part is empty.
  std::unique_ptr<TStream> OpenWorksheet(std::string_view rId, std::string& path) override {
    // Noted before the part is looked up, so the list shows what the reader asked for, including
    // sheets that have no XML of their own in Parts.
    OpenedSheets.emplace_back(rId);
    auto part = Part("sheets/" + std::string(rId), path);
    // An empty but well-formed worksheet lets the many cases about styles, strings or the workbook
    // part leave out sheet XML altogether. The path stays as the caller passed it, because Part
    // found nothing.
    if (!part) part = std::make_unique<TMemoryStream>(std::string("<worksheet xmlns=\"") + kNs + "\"/>");
    return part;
  }
  // Counts worksheets and chartsheets alike. A load of two worksheets and one chartsheet has to
  // end with 3, while a dialog or macro sheet is never opened and adds nothing.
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
  // Close and Abandon set separate flags so that a test can tell the two endings apart: a load
  // that succeeds must end in Close, one that fails in Abandon and without Close.
  void Close() override { Closed = true; }
  void Abandon() override { Abandoned = true; }
  // The in-memory package offers no pivot caches. They are checked through the package files of
  // the PackageRead tests, so a workbook part written for this package should not name any.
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

// Fixture for loads from a TMemoryPackage. The order of the members matters: they are destroyed
// from the last to the first, so the reader in keep goes before the manager it points to, and the
// manager goes before the factory and the error manager it was given.
class Reader : public ::testing::Test {
 protected:
  TXLSErrorManager errors;
  TXLSClassFactoryImpl factory;
  std::unique_ptr<TXw12Manager> manager;
  // Not owned. It points into the package that the reader in keep holds, and is valid until the
  // next Load replaces that reader.
  TMemoryPackage* package = nullptr;
  TLines log;

  void SetUp() override {
    errors.SaveToList = true;
    NewModel();
    TLog::GetGlobalLogger().AddAppender(&log);
  }
  // The global logger outlives the test and was given the address of a member, so the appender has
  // to be taken out before the fixture is destroyed. Otherwise the next log line of a later test
  // would go to a dead object.
  void TearDown() override { TLog::GetGlobalLogger().RemoveAppender(&log); }

  // Replaces the model but not the error manager, so messages of an earlier load stay in the list.
  // A test that loads several times and counts warnings has to clear them itself, as LoadSheet
  // does. A new model is created, cleared and given its version in this order before anything is
  // read into it.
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
    // A case that is not about the workbook part gets one worksheet "S" with r:id rId1, which fits
    // the default of kinds, where rId1 is a worksheet. A case with its own workbook part and other
    // ids has to pass matching kinds too, or the load throws.
    if (!parts.count("workbook")) {
      parts["workbook"] = Workbook("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>");
    }
    auto p = std::make_unique<TMemoryPackage>();
    p->Parts = std::move(parts);
    p->Kinds = std::move(kinds);
    p->Targets = std::move(targets);
    package = p.get();
    // The package moves into the reader here, which is why its raw pointer was taken just before.
    // After this line p is empty and the tests reach the package through that pointer.
    keep = std::make_unique<TXLSReadXLSX>(manager.get(), nullptr, std::move(p));
    // TMemoryPackage ignores the stream given to Open, so an empty one is enough to start the
    // load.
    TMemoryStream none;
    // The reader does not make the BeginRead and AfterRead calls for these tests, so they have to
    // stand around LoadFromStream. If the load throws, AfterRead is not reached; the cases that
    // expect a failure therefore build their own reader instead of using Load.
    manager->BeginRead();
    keep->LoadFromStream(none);
    manager->AfterRead();  // as the workbook component does after a load
  }
  void LoadStyles(const std::string& body) { Load({{"styles", Styles(body)}}); }

  // Leaves out messages with other numbers, among them the XML reader's warnings about unknown
  // names. A test that wants those reads errors.Messages() directly. The order is the order of
  // reporting, which several cases compare entry by entry.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& [text, number] : errors.Messages())
      if (number == TXLSErrorManager::XLSXLoadWarning) out.push_back(text);
    return out;
  }
  TXw12DataStyleSheet& S() { return *manager->StyleSheet; }

  // Stays alive after the load so that tests can still look at the package's flags and at the
  // reader's own lists, such as SharedFormulas and FormulaAreas.
  std::unique_ptr<TXLSReadXLSX> keep;
};

// --- load sequence and sheet passes -----------------------------------------

TEST_F(Reader, PackageWithoutStylesOrStringsKeepsTheDefaultsAndClosesThePackage) {
  // The package holds just the default workbook part. Styles and shared strings come back as null
  // streams, and the sheet as an empty worksheet, so whatever the style sheet contains afterwards
  // was there before the load.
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

// The positions in the model follow the order of the sheet elements, not their sheetId. The stored
// SheetId is the attribute minus one: "3" becomes 2 and "7" becomes 6. A missing state is 0,
// hidden is 1 and veryHidden is 2.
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
  // The skipped sheets keep their positions 1 and 2 in the list, with an empty area. Dropping them
  // would shift "B" and break whatever refers to sheets by index, such as the localSheetId of a
  // defined name.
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
  // The same skip has to reach two places: the error manager's list, checked above, and the global
  // logger. The log line is searched for the sheet name only, since the appender may receive more
  // text around it.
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
  // Worksheets and chartsheets go through different open calls, each in document order. rId2 has
  // kind 0 and appears in neither list. The three closes are those of rId1, rId4 and the
  // chartsheet rId3.
  EXPECT_EQ(package->OpenedSheets, (std::vector<std::string>{"rId1", "rId4"}));
  EXPECT_EQ(package->OpenedChartsheets, (std::vector<std::string>{"rId3"}));
  EXPECT_EQ(package->ClosedSheets, 3);
  EXPECT_TRUE(manager->Worksheets->GetItems(2)->IsChartSheet);
}

TEST_F(Reader, AFailedLoadLeavesThePackageClosed) {
  auto p = std::make_unique<TMemoryPackage>();
  // The id has no entry in Kinds, so SheetKind throws while the sheets are being worked through.
  // The exception has to reach the caller, and on its way the reader has to call Abandon on the
  // package.
  p->Parts["workbook"] = Workbook("<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rIdMissing\"/></sheets>");
  TMemoryPackage* raw = p.get();
  TXLSReadXLSX reader(manager.get(), nullptr, std::move(p));
  TMemoryStream none;
  EXPECT_THROW(reader.LoadFromStream(none), Exception);
  EXPECT_TRUE(raw->Abandoned);
  EXPECT_FALSE(raw->Closed);

  // A reader built without a package reports this with its own exception type, so that a caller
  // can tell a missing package from a broken file.
  TXLSReadXLSX withoutPackage(manager.get(), nullptr);
  EXPECT_THROW(withoutPackage.LoadFromStream(none), EXlsxNotAvailable);

  // Memory that runs out while a part is read: the failure names the part,
  // and the package is let go.
  struct TStarvedPackage : TMemoryPackage {
    struct TStream_ : TMemoryStream {
      explicit TStream_(std::string data) : TMemoryStream(std::move(data)) {}
      int64_t Read(void* buffer, int64_t count) override {
        // The first read delivers at most 40 bytes and moves the position, so the second one
        // fails. The worksheet text is longer than 40 bytes, which guarantees that second read:
        // the failure comes in the middle of the part and not when it is opened.
        if (GetPosition() > 0) throw std::bad_alloc();
        return TMemoryStream::Read(buffer, std::min<int64_t>(count, 40));
      }
    };
    std::unique_ptr<TStream> OpenWorksheet(std::string_view rId, std::string& path) override {
      // The path has to be set here, because the expected error message names the part by it.
      path = "xl/worksheets/" + std::string(rId) + ".xml";
      return std::make_unique<TStream_>(std::string("<worksheet xmlns=\"") + kNs + "\"><sheetData></sheetData></worksheet>");
    }
  };
  auto starved = std::make_unique<TStarvedPackage>();
  starved->Parts["workbook"] = Workbook("<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets>");
  starved->Kinds["rId1"] = 1;
  TMemoryPackage* starvedRaw = starved.get();
  NewModel();
  TXLSReadXLSX starving(manager.get(), nullptr, std::move(starved));
  // Written as a try block instead of EXPECT_THROW because the message is checked as well. The
  // bad_alloc itself must not come through: the reader turns it into an EXLSXPartError that
  // carries the part's path.
  try {
    starving.LoadFromStream(none);
    ADD_FAILURE() << "no exception";
  } catch (const EXLSXPartError& e) {
    EXPECT_EQ(e.Message(), "Part \"xl/worksheets/rId1.xml\": out of memory");
  }
  EXPECT_TRUE(starvedRaw->Abandoned);
}

// Names the binding does not know reach the error manager as warning 2001,
// which it drops while its XML-warning filter is on.
TEST_F(Reader, UnknownNamesAreXmlWarnings) {
  const std::string styles = Styles("<fonts><font><name val=\"A\"/><glow/></font></fonts>");
  Load({{"styles", styles}});
  // The filter is on in this first load, so the unknown <glow/> leaves no trace. The empty list
  // also matters for the second half: the error manager is kept, so the single message counted
  // there can only come from the second load.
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
  // One workbook part with most of its child elements at once, each with values that differ from
  // the defaults where possible, so that an element that is not read shows up as a wrong value and
  // not as a lucky match.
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
  // The attribute "CC3D" is read as hexadecimal digits, not as text or as a decimal number.
  EXPECT_EQ(wb.WorkbookProtection->WorkbookPassword, 0xCC3Du);
  ASSERT_EQ(wb.BookViews->Count(), 2);
  EXPECT_EQ(wb.BookViews->GetItems(0)->XWindow, 10);
  EXPECT_EQ(wb.BookViews->GetItems(0)->ActiveTab, 1u);
  EXPECT_EQ(wb.BookViews->GetItems(1)->FirstSheet, 2u);
  EXPECT_EQ(wb.FunctionGroups->BuiltInGroupCount, 17u);
  EXPECT_EQ(wb.FunctionGroups->Names, std::vector<std::string>{"Mine"});
  ASSERT_EQ(wb.DefinedNames->Count(), 2);
  const TXw12DefinedName& area = *wb.DefinedNames->GetItems(0);
  // The "_xlnm." name is recognised as a built-in one and gives bnPrintArea, while "Rate" below is
  // found by its plain name.
  EXPECT_EQ(area.BuiltIn, bnPrintArea);
  EXPECT_EQ(area.LocalSheetId, 0);
  EXPECT_EQ(area.GetContent(), "S!$A$1:$B$2");
  const TXw12DefinedName& rate = *wb.DefinedNames->GetItems(1);
  EXPECT_EQ(rate.Name, "Rate");
  // -1 means that the name belongs to the whole workbook. It must differ from 0, which is a real
  // value: the first sheet, as for the print area above.
  EXPECT_EQ(rate.LocalSheetId, -1);
  EXPECT_EQ(rate.Comment, "c");
  EXPECT_TRUE(rate.Hidden);
  EXPECT_EQ(rate.GetContent(), "0.5");
  EXPECT_EQ(wb.CalcPr->CalcId, 191029u);
  EXPECT_DOUBLE_EQ(wb.CalcPr->IterateDelta, 0.25);
  EXPECT_EQ(wb.CalcPr->CalcMode, 0);
  // TXLSAreaRec lists first row, last row, first column, last column, counted from 0. A1:C4 covers
  // rows 1 to 4 and columns A to C, so it is {0, 3, 0, 2}. The same order is used for areas
  // throughout these tests.
  EXPECT_EQ(wb.OleSize, (TXLSAreaRec{0, 3, 0, 2}));
  ASSERT_EQ(wb.FileRecoveryPrs->Count(), 1);
  EXPECT_TRUE(wb.FileRecoveryPrs->GetItems(0)->RepairLoad);
}

TEST_F(Reader, WorkbookPartEdgeCases) {
  struct TCase {
    const char* name;
    std::string xml;
    // Checks run on the model after the load. An ASSERT inside one of these lambdas leaves only
    // that lambda, so the loop still goes on to the next case.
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
         // The sheetId "4" is stored as 3 here as well: the prefix changes nothing about how
         // values are converted.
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
    // Each case needs a new model, or a default such as the single workbook view could be left
    // over from, or hidden by, the case before it.
    NewModel();
    Load({{"workbook", c.xml}});
    c.check(*manager);
  }
}

std::string Link(const std::string& body) {
  return std::string("<externalLink xmlns=\"") + kNs + "\" xmlns:r=\"" + kRelNs + "\">" + body + "</externalLink>";
}

// Four references in a fixed order: a workbook, a DDE link, one whose part does not exist, and an
// OLE link. Formulas refer to external books by position, so the model must hold four entries in
// this order even though the third has nothing to read.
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
  // Taken over unchanged from sheetId="0", unlike the sheetId of a workbook's own sheets, which is
  // stored minus one. The second name has no sheetId and gets -1.
  EXPECT_EQ(book.Names[0].SheetId, 0);
  EXPECT_EQ(book.Names[1].SheetId, -1);
  ASSERT_EQ(book.SheetData.size(), 1u);
  EXPECT_TRUE(book.SheetData[0].RefreshError);
  const auto& cells = book.SheetData[0].Cells;
  // Six cells for six cell elements: the two whose cached value cannot be converted stay in the
  // list with the type xlvNone, so later cells keep their index.
  ASSERT_EQ(cells.size(), 6u);
  struct TCase {
    int col;
    TXw12XLinkValueType type;
    std::function<void(const TXw12XLinkValue&)> check;
  };
  // One row per cell of row 2, A to F, in file order. The "x_x0041_" of column D shows that cached
  // strings are decoded like other texts: _x0041_ stands for "A", which gives "xA".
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
    // The row is r="2" in the file and 1 in the model, as rows and columns are counted from 0.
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
  // The values element declares one row of three columns, and all three values are kept. The last
  // has no content and the type nil, which is a value type of its own and not the same as xlvNone.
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

  // The complete list, so an extra warning fails the test too. The order follows the reading: the
  // cells of the first link come before the third link, which is only found missing afterwards.
  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "W2002: XLSX: cached value \"maybe\" (xl/externalLinks/rId2.xml, cell E2)",
                            "W2002: XLSX: cached value \"1,5\" (xl/externalLinks/rId2.xml, cell F2)",
                            "W2002: XLSX: external link rIdGone: Can not find ExternalLink in OPC (xl/workbook.xml)",
                        }));
}

// --- styles -----------------------------------------------------------------

TEST_F(Reader, StylesOverwriteTheDefaultsAndAppendTheRest) {
  // The parts of this style sheet refer to each other: cell formats name fonts, fills, borders and
  // style formats by index, and table styles name differential formats. The checks below follow
  // these references through the model. Reading this without a single warning is the other half of
  // the test.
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
  // Number formats are looked up by their id, not by position. Id 14 is a built-in date format in
  // the file format, so this shows that a declaration in the file wins over the built-in meaning.
  s.NumFmts->GetItems(14)->GetFormatString(f);
  EXPECT_EQ(f, "dd/mm/yyyy");
  s.NumFmts->GetItems(164)->GetFormatString(f);
  EXPECT_EQ(f, "0.000");

  ASSERT_EQ(s.Fonts->Count(), 3);
  const TXw12Font& f0 = *s.Fonts->GetItems(0);
  EXPECT_EQ(f0.Name(), "Arial");
  EXPECT_EQ(f0.GetSize(), 10);
  // The file's first font has no b or i element, so nothing of a style may be left from the
  // default font it replaces. It has no color element either, which reads as ctAuto.
  EXPECT_EQ(f0.GetStyle(), 0);
  EXPECT_EQ(f0.Color().ColorType, ctAuto);
  const TXw12Font& f1 = *s.Fonts->GetItems(1);
  // An element without val means true, so <b/> and <outline/> count, while <i val="0"/> is present
  // but false and must not set the italic flag. In the next font <strike val="false"/> is treated
  // the same way.
  EXPECT_EQ(f1.GetStyle(), xfsBold | xfsOutline);
  // <u/> without val is a single underline. The other styles need their name, as
  // "doubleAccounting" in the third font.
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
  // The references are compared as pointers: a cell format has to point at the very item of the
  // style sheet, not at an equal copy. Fonts and fills are found by index, the number format by
  // its id 14.
  EXPECT_EQ(x1.GetNumFmt(), s.NumFmts->GetItems(14));
  EXPECT_EQ(x1.GetFont(), s.Fonts->GetItems(1));
  EXPECT_EQ(x1.GetFill(), s.Fills->GetItems(2));
  // Two apply attributes are given, for number format and font, and they make up the value 3. The
  // fill is used by this format although its apply attribute is missing; that only leaves its flag
  // unset.
  EXPECT_EQ(x1.Apply, 3);
  EXPECT_TRUE(x1.QuotePrefix);
  // locked="0" clears the flag that is set by default, and hidden="1" sets the other one, which
  // leaves 2. The format below without a protection element has 1, locked and not hidden.
  EXPECT_EQ(x1.Protection, 2);
  // "top" is 0 and bottom is 2, so the 0 here is a value read from the file and not an untouched
  // field: an alignment element without vertical gives 2, as the next format shows.
  EXPECT_EQ(x1.Alignment.VertAlignment, 0);
  EXPECT_EQ(x1.Alignment.HorizAlignment, 0);
  EXPECT_EQ(x1.Alignment.Options, 1);
  EXPECT_EQ(x1.Alignment.Indent, 2);
  const TXw12XF& x2 = *s.CellXFs->GetItems(2);
  EXPECT_EQ(x2.Alignment.HorizAlignment, 2);
  EXPECT_EQ(x2.Alignment.VertAlignment, 2);  // bottom when not given
  EXPECT_EQ(x2.Protection, 1);               // no protection element: as new
  // This format has no xfId. The first style format is used then, and no warning is given for it.
  EXPECT_EQ(x2.GetStyleXF(), s.StyleXFs->GetItems(0));

  TXw12CellStyle* mine = s.CellStyles->Find("Mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->GetCustomBuiltin());
  EXPECT_EQ(mine->GetLevel(), 2);
  EXPECT_EQ(mine->GetXF(), s.StyleXFs->GetItems(0));

  ASSERT_EQ(s.DXFs->Count(), 1);
  const TXw12DXF& d = *s.DXFs->GetItems(0);
  // A differential format holds only what it changes. Its font, number format and fill were in the
  // file and exist; the border was not and has to stay null, since a default border would be taken
  // as a change.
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
  // The element's dxfId is turned into a pointer to the item of DXFs. The index is resolved within
  // the same part, where the dxfs element stands before the table styles.
  EXPECT_EQ(ts.GetElements()->GetItems(1)->DXF, s.DXFs->GetItems(0));

  ASSERT_EQ(s.MRUColors->Count(), 1);
  EXPECT_EQ(s.MRUColors->GetItems(0)->Color.RGB, 0xFF123456u);
  EXPECT_TRUE(Warnings().empty());
}

// Indexes that name no item give item 0; each is a warning naming the part.
TEST_F(Reader, StyleIndexesOutsideTheirListsGiveItemZero) {
  // Each index in this part points past the end of its list. The fall-back differs by kind: fonts,
  // fills, borders and style formats give item 0, a table style element gets no differential
  // format at all, and colours become automatic.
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
  // Null and not item 0: the part has no dxfs, so there is no first item to fall back to here.
  EXPECT_EQ(s.TableStyles->GetItems(0)->GetElements()->GetItems(0)->DXF, nullptr);
  ASSERT_EQ(s.MRUColors->Count(), 2);
  EXPECT_EQ(s.MRUColors->GetItems(0)->Color.ColorType, ctAuto);
  EXPECT_EQ(s.MRUColors->GetItems(1)->Color.ColorType, ctAuto);

  const auto w = Warnings();
  // The list is compared by position, so it also fixes the order in which one cell format is
  // checked: fill, border, font, then style format. Number format 300 does not appear, because an
  // undeclared id is not treated as an error.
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
  // The 25 formats carry nothing but the bad fontId, so each gives exactly one warning, and all of
  // them are of the same kind.
  for (int i = 0; i < 25; ++i) xfs += "<xf fontId=\"9\"/>";
  LoadStyles("<cellXfs>" + xfs + "</cellXfs><cellStyles><cellStyle name=\"Bad\" xfId=\"3\"/></cellStyles>");
  const auto w = Warnings();
  // The limit is 20 per kind. Of the 25 font warnings, those for formats 0 to 19 are kept, the
  // cell style adds one of another kind, and one closing line counts the 5 left out: 20 + 1 + 1 =
  // 22 entries.
  ASSERT_EQ(w.size(), static_cast<size_t>(TXLSXSkipLog::MaxPerKind) + 2);
  EXPECT_EQ(w[TXLSXSkipLog::MaxPerKind - 1], "W2002: XLSX: cellXfs xf 19 fontId 9 (xl/styles.xml)");
  // The cell style comes after 25 font warnings and is still reported, since each kind has its own
  // count. The closing line for the fonts comes last, once the number left out is known.
  EXPECT_EQ(w[TXLSXSkipLog::MaxPerKind], "W2002: XLSX: cell style \"Bad\" xfId 3 (xl/styles.xml)");
  EXPECT_EQ(w.back(), "W2002: XLSX: 5 more warnings of kind \"cellXfs fontId\" left out (xl/styles.xml)");
  int logged = 0;
  for (const auto& line : log.Lines) logged += line.find("xl/styles.xml") != std::string::npos;
  // The limit applies to the log as well: it receives the same 22 lines, not the full 26.
  EXPECT_EQ(logged, static_cast<int>(w.size()));
}

TEST_F(Reader, IndexedColorsChangeOnlyTheirOwnModelsPalette) {
  std::string entries;
  // Two entries more than the palette takes, with a single colour that differs from black at index
  // 2, so a shift by one position would be noticed.
  for (int i = 0; i < 68; ++i) entries += i == 2 ? "<rgbColor rgb=\"FF112233\"/>" : "<rgbColor rgb=\"FF000000\"/>";
  LoadStyles("<fills><fill><patternFill patternType=\"solid\"><fgColor indexed=\"2\"/></patternFill></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<colors><indexedColors>" + entries + "</indexedColors></colors>");
  // The file writes alpha, red, green, blue, while the palette keeps red in the lowest byte and no
  // alpha: FF112233 becomes 0x332211.
  EXPECT_EQ(S().Palette.Get(2), 0x332211u);
  EXPECT_EQ(S().IndexedColors->Count(), 68);
  TXw12Color c;
  S().Fills->GetItems(0)->GetFgColor(c);
  // The fill stands before the colors element in the part, so its index 2 is read before the
  // palette is known. The resolved colour must still be the file's and not the default one, which
  // means it is worked out after, or updated by, the palette.
  EXPECT_EQ(c.ARGB, 0x332211u);
  // The list itself keeps all 68 entries, as checked above. The two surplus ones together give one
  // warning.
  EXPECT_EQ(Warnings().size(), 1u);  // entries past the 66th

  const TXw12Palette fresh;
  // The next workbook in the same model starts from the default palette.
  manager->Clear();
  // An empty style sheet has no colors element that could overwrite the palette, so the default
  // colour can only come from the Clear before it.
  LoadStyles("");
  EXPECT_EQ(S().Palette.Get(2), fresh.Get(2));
  EXPECT_EQ(S().IndexedColors->Count(), 0);
  // And so does another model.
  NewModel();
  EXPECT_EQ(S().Palette.Get(2), fresh.Get(2));
}

// --- shared strings ----------------------------------------------------------

TEST_F(Reader, SharedStringsWithTheirRuns) {
  // Two fonts that differ in bold alone. Runs in the shared strings describe their font in full,
  // and the reader has to find the matching item among these two, so leaving out size or name in a
  // run would make it a different font.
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
             "<si><r><t>keep </t></r><r><rPr><i/><sz val=\"30\"/><rFont val=\"Nowhere\"/></rPr><t>me</t></r></si>"
             // Plain text before the runs starts the string.
             "<si><t>tval</t><r><t>rval1</t></r><r><t>rval2</t></r></si>"
             "<si><t xml:space=\"preserve\">lead </t><r><rPr><b/><sz val=\"11\"/><rFont val=\"Calibri\"/></rPr>"
             "<t>bold</t></r></si>"
             // Line ends of the file read as LF before the escapes are decoded;
             // a CR written as a reference or an escape stays.
             "<si><t>ABC_x000D_\r\nDEF</t></si><si><t>a\rb\r\n\r\nc</t></si><si><t>x&#13;\r\ny</t></si>")}});
  TXw12DataSST& sst = *manager->SST;
  // One text per item, by position. In item 3, _x005F_ is an escaped underscore: it decodes to "_"
  // and the following "x0041_" stays literal, while the second _x0041_ becomes "A". Item 5 joins
  // two escaped surrogates into one character. The phonetic text "ph" of item 7 is not part of its
  // text.
  const char* const texts[] = {"abc", "",  "line\rend", "_x0041_ and A", "bad\xEF\xBF\xBD", "\xF0\x9F\x98\x80!",
                               "Hello World", "\xF0\x9F\x98\x80x", "keep me", "tvalrval1rval2", "lead bold",
                               "ABC\r\nDEF", "a\nb\n\nc", "x\r\ny"};
  ASSERT_EQ(sst.Count(), static_cast<int32_t>(std::size(texts)));
  for (int i = 0; i < sst.Count(); ++i) EXPECT_EQ(sst.ItemText(i), texts[i]) << i;

  // Kept as pointers, since the runs below are compared by identity: two runs with the same look
  // share the style sheet's own font.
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
  // The index is where the run starts in the text. In item 6 "Hello " has 6 characters, and its
  // first run has no properties and therefore no entry. In item 7 the emoji takes two UTF-16
  // units, so "x" starts at 2. In item 9 "tval" is 4 long and "rval1" 5, which gives 4 and 9.
  const TCase cases[] = {
      {0, {}},
      {6, {{6, bold}}},
      {7, {{0, plain}, {2, bold}}},  // b val="0" is not bold; positions in UTF-16 units
      {8, {{5, nullptr}}},           // a font the styles part lacks: text kept, no font
      {9, {{4, nullptr}, {9, nullptr}}},  // after a leading text every run is a font run
      {10, {{5, bold}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.item);
    const TXw12SSTItem* item = sst.Item(c.item);
    // Has to be an ASSERT: the loop below indexes runs by the expected count, and a shorter list
    // would be read past its end.
    ASSERT_EQ(TXw12DataSST::RunCountOf(item), c.runs.size());
    const TXw12FontRun* runs = TXw12DataSST::RunsOf(item);
    for (size_t r = 0; r < c.runs.size(); ++r) {
      EXPECT_EQ(runs[r].Index, c.runs[r].index);
      EXPECT_EQ(runs[r].Font, c.runs[r].font);
    }
  }
  // A run font that no cell uses is usual (some writers put only the cells'
  // fonts in the styles part): no warning.
  EXPECT_TRUE(Warnings().empty()) << ::testing::PrintToString(Warnings());
}

TEST(XLSXText, EscapesAndForbiddenCharacters) {
  struct TCase {
    const char* in;
    const char* out;
  };
  // An escape needs exactly four hex digits, in upper or lower case; "_x12_" and "_xZZZZ_"
  // therefore stay as written. Characters that XML does not allow, lone surrogates and broken
  // UTF-8 bytes become U+FFFD, which is EF BF BD in UTF-8. Decoding goes through the text once, so
  // what an _x005F_ produces is not decoded again.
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
      // Replacements longer than what they replace, before and after
      // escapes that shrink.
      {"\x01\x02", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"_x0041__x0042_\x01\x01\x01\x01", "AB\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x01_x0041_\x02_x00E9_end", "\xEF\xBF\xBD" "A\xEF\xBF\xBD\xC3\xA9" "end"},
      {"\x80x_xD83D__xDE00_", "\xEF\xBF\xBDx\xF0\x9F\x98\x80"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(XLSXDecodeText(c.in), c.out) << c.in;
    // Where the text stands: the same result.
    TTextBlock block;
    block.assign(c.in);
    // The in-place form has the harder task: an escape shrinks from seven bytes to as little as
    // one, while a replaced control character grows from one byte to three. Text that is still to
    // be read must not be overwritten, which is what the mixed cases at the end of the table try.
    XLSXDecodeTextInPlace(block);
    EXPECT_EQ(block.View(), c.out) << c.in;
  }
  // a, é and € take one unit each and the emoji takes two, so 10 bytes of UTF-8 count as 5. Run
  // positions depend on this length.
  EXPECT_EQ(XLSXUtf16Length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 5);
}

// --- whole packages through the OPC package of the package state -----------

// --- worksheets ---------------------------------------------------------------

std::string SheetXml(const std::string& body, const std::string& before = "", const std::string& after = "") {
  // before and after exist because the order of elements in a worksheet is fixed: column
  // definitions come before sheetData, merged cells and hyperlinks after it.
  return std::string("<worksheet xmlns=\"") + kNs + "\" xmlns:r=\"" + kRelNs + "\">" + before + "<sheetData>" +
         body + "</sheetData>" + after + "</worksheet>";
}

// to_chars without a precision gives the shortest text that reads back as the same double, and
// does not depend on the locale. Equal texts therefore mean equal numbers, and 1500.0 is simply
// "1500".
std::string NumberText(double value) {
  char buffer[40];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// A stored cell as text: "b:1", "n:1.5", "s:text", "e:2", "blank", a
// formula as "f[kind]=text" and its result; "@N" for a cell format N > 0.
std::string DescribeCell(TXLSCellMMU& cells, const TXLSCellRef& c, int col, int row) {
  // Format 0 is left out of the text, so "n:1" says that the cell has format 0 and "n:45293@1"
  // that it has format 1.
  const int xf = TXLSCellMMU::GetXF(c);
  const std::string style = xf ? "@" + std::to_string(xf) : "";
  switch (TXLSCellMMU::CellType(c.Code)) {
    case xctBlank: return "blank" + style;
    case xctBoolean: return std::string("b:") + (TXLSCellMMU::GetBoolean(c) ? "1" : "0") + style;
    case xctError: return "e:" + std::to_string(TXLSCellMMU::GetError(c)) + style;
    case xctString: return "s:" + std::string(cells.GetString(c)) + style;
    case xctFloat: return "n:" + NumberText(TXLSCellMMU::GetFloat(c)) + style;
    default: break;
  }
  // Reached only for formula cells. Their parts are not in the cell reference: LoadFormula puts
  // them into the helper of the cell store, from where they are read right afterwards. It needs
  // the cell's position, which the caller has to pass.
  cells.LoadFormula(c, col, row);
  const TXLSFormulaHelper& h = *cells.FormulaHelper();
  std::string out = "f";
  switch (h.FormulaType) {
    case xcftArray: out += "[array " + AreaToRefStr(h.AreaCol1, h.AreaRow1, h.AreaCol2, h.AreaRow2) + "]"; break;
    case xcftDataTable: out += "[table]"; break;
    // For a cell inside an array or table area the master's position is shown instead of an area.
    // That makes it visible that a child was tied to the right master, even though its own formula
    // text is empty.
    case xcftArrayChild: out += "[in array " + ColRowToRefStr(h.MasterCol, h.MasterRow) + "]"; break;
    case xcftDataTableChild: out += "[in table " + ColRowToRefStr(h.MasterCol, h.MasterRow) + "]"; break;
    default: break;
  }
  out += "=" + h.FormulaText + " ";
  switch (h.ResultType) {
    case xctBooleanFormula: out += std::string("b:") + (h.Boolean ? "1" : "0"); break;
    case xctErrorFormula: out += "e:" + std::to_string(h.Error); break;
    case xctStringFormula: out += "s:" + h.CachedString; break;
    // Covers numeric results, and would also print any result type not named above as a number.
    default: out += "n:" + NumberText(h.Number); break;
  }
  return out + style;
}

// Worksheets read from an in-memory package with styles (cell formats 0, 1
// a date, 2 a date-time) and shared strings ("shared", "", "007").
class Sheets : public Reader {
 protected:
  void LoadSheet(const std::string& sheet, const std::string& workbookPr = "") {
    // Table-driven tests call this in a loop, so each call starts with a new model and an empty
    // message list. Without that, a warning of one case would be counted in the next.
    NewModel();
    errors.ClearMessages();
    Load({{"sheets/rId1", sheet},
          {"styles", Styles("<cellXfs count=\"3\"><xf/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/></cellXfs>")},
          {"sharedStrings", Sst("<si><t>shared</t></si><si><t/></si><si><t>007</t></si>")},
          {"workbook", Workbook(workbookPr + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>")}});
  }
  TXw12DataWorksheet& WS() { return *manager->Worksheets->GetItems(0); }
  // The reference is checked with EXPECT, because an ASSERT returns without a value and cannot be
  // used in a function that returns a string. "-" means that no cell is stored, which is different
  // from a stored blank cell, "blank".
  std::string At(const std::string& ref) {
    int col = 0, row = 0;
    EXPECT_TRUE(RefStrToColRow(ref, col, row)) << ref;
    TXLSCellRef c;
    if (!WS().Cells->FindCell(col, row, c)) return "-";
    return DescribeCell(*WS().Cells, c, col, row);
  }
  // Every stored cell in store order as "A1 description".
  std::vector<std::string> All() {
    std::vector<std::string> out;
    TXLSCellMMU& cells = *WS().Cells;
    // Rows are entered first and cells second: BeginIterate and NextRow stand on a row and tell
    // whether there is one, and NextCell has to be called before the first cell of a row is read.
    for (bool row = cells.BeginIterate(0); row; row = cells.NextRow()) {
      while (cells.NextCell()) {
        const int col = cells.IterCol(), r = cells.IterRow();
        const TXLSCellRef c = cells.IterCell();
        out.push_back(ColRowToRefStr(col, r) + " " + DescribeCell(cells, c, col, r));
      }
    }
    return out;
  }
  std::string AllWarnings() {
    std::string out;
    for (const std::string& w : Warnings()) out += w + "\n";
    return out;
  }
};

// One cell in A1 per case: the value stored and the warning given, if any.
TEST_F(Sheets, CellValuesByType) {
  struct TCase {
    const char* cell;  // attributes and content of c
    const char* stored;
    const char* warning;  // part of the one warning; empty: none
  };
  // Three outcomes are told apart. A value that converts is stored by its type. One that does not
  // is kept as text with a warning, so nothing the file holds is lost. A shared string index that
  // names no string has no text to keep and leaves a blank cell, which still carries its format. A
  // formula without a usable value has an empty string as its result.
  const TCase cases[] = {
      {"t=\"b\"><v>1</v>", "b:1", ""},
      {"t=\"b\"><v>TRUE</v>", "b:1", ""},
      {"t=\"b\"><v>F</v>", "b:0", ""},
      {"t=\"b\"><v>false</v>", "b:0", ""},
      {"t=\"b\"><v>yes</v>", "s:yes",
       "boolean value \"yes\" does not convert, kept as text (xl/sheets/rId1.xml, cell A1)"},
      {"t=\"x\"><v>1</v>", "b:1", ""},
      {"><v>1.5E3</v>", "n:1500", ""},
      {"t=\"n\"><v>-0.25</v>", "n:-0.25", ""},
      {"><v>+7</v>", "n:7", ""},
      {"><v>1,5</v>", "s:1,5", "number value \"1,5\" does not convert, kept as text"},
      {"><v>inf</v>", "s:inf", "number value \"inf\""},
      {"><v>1e999</v>", "s:1e999", "number value \"1e999\""},
      {"s=\"2\"/>", "blank@2", ""},
      {"t=\"s\"><v>0</v>", "s:shared", ""},
      {"t=\"s\"><v>1</v>", "s:", ""},
      {"t=\"s\"><v>x</v>", "blank", "shared string index \"x\" is not one of the 3 shared strings; cell left blank"},
      {"t=\"s\" s=\"1\"><v>3</v>", "blank@1", "shared string index \"3\""},
      {"t=\"s\"><v>-1</v>", "blank", "shared string index \"-1\""},
      {"t=\"str\"><v>a_x005F_b</v>", "s:a_b", ""},
      {"t=\"str\"><v>x_x0001_y</v>", "s:x\xEF\xBF\xBDy", ""},
      {"t=\"inlineStr\"><is><t>abc</t></is>", "s:abc", ""},
      {"t=\"inlineStr\"><is><r><t>a_x000D_</t></r><r><rPr><b/></rPr><t>b</t></r></is>", "s:a\rb", ""},
      {"t=\"inlineStr\"><is><t>ARREST BOOKINGS for </t><r><t>01/30/17</t></r></is>",
       "s:ARREST BOOKINGS for 01/30/17", ""},
      {"t=\"inlineStr\"><is><t>ABC_x000D_\r\nDEF</t></is>", "s:ABC\r\nDEF", ""},
      {"t=\"str\"><v>one\rtwo</v>", "s:one\ntwo", ""},
      {"t=\"inlineStr\"/>", "blank", ""},
      {"t=\"d\" s=\"1\"><v>2024-01-02</v>", "n:45293@1", ""},
      {"t=\"d\"><v>soon</v>", "s:soon", "date value \"soon\" does not convert, kept as text"},
      {"t=\"e\"><v>#DIV/0!</v>", "e:2", ""},
      {"t=\"e\"><v>#N/A</v>", "e:7", ""},
      {"t=\"e\"><v>#div/0!</v>", "s:#div/0!", "error text \"#div/0!\" kept as text"},
      {"t=\"e\"><v>#SPILL!</v>", "s:#SPILL!", "error text \"#SPILL!\" kept as text"},
      {"s=\"99\"><v>1</v>", "n:1", "cell format 99 is not one of the 3 cell formats; format 0 used"},
      // Formula cells: the cached result by the cell type.
      {"><f>1+1</f><v>2</v>", "f=1+1 n:2", ""},
      {"t=\"b\"><f>A2</f><v>1</v>", "f=A2 b:1", ""},
      {"t=\"e\"><f>1/0</f><v>#DIV/0!</v>", "f=1/0 e:2", ""},
      {"t=\"e\"><f>SEQUENCE(2)</f><v>#SPILL!</v>", "f=SEQUENCE(2) s:#SPILL!", "error text \"#SPILL!\""},
      {"t=\"str\"><f>\"t\"&amp;\"xt\"</f><v>txt</v>", "f=\"t\"&\"xt\" s:txt", ""},
      {"><f>A2+1</f>", "f=A2+1 s:", ""},
      {"t=\"b\"><f>A2</f><v></v>", "f=A2 s:", ""},
      {"t=\"s\"><f>A2</f><v>2</v>", "f=A2 s:007", ""},
      {"t=\"inlineStr\"><f>A2</f><is><t>inl</t></is>", "f=A2 s:inl", ""},
      {"t=\"d\" s=\"1\"><f>A2</f><v>2024-01-02</v>", "f=A2 n:45293@1", ""},
      {"><f>A2</f><v>1,5</v>", "f=A2 s:1,5", "number value \"1,5\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.cell);
    // A case starts inside the tag, so it can add attributes and go on with content:
    // t="b"><v>1</v> becomes <c r="A1" t="b"><v>1</v></c>.
    std::string cell = std::string("<c r=\"A1\" ") + c.cell;
    if (cell.back() != '>') cell += ">";
    // A case that ends in "/>" is taken as a cell closed in its own tag, as s="2"/>. A case whose
    // content ended in an empty child element would be misread here, so such a child has to be
    // written with an end tag.
    if (cell.substr(cell.size() - 2) != "/>") cell += "</c>";
    LoadSheet(SheetXml("<row r=\"1\">" + cell + "</row>"));
    EXPECT_EQ(At("A1"), c.stored);
    const std::vector<std::string> w = Warnings();
    // An empty warning text in the table means that there must be none at all, and a given one
    // means exactly one. A second, unrelated warning fails the case either way.
    if (*c.warning) {
      ASSERT_EQ(w.size(), 1u) << AllWarnings();
      EXPECT_NE(w[0].find(c.warning), std::string::npos) << w[0];
    } else {
      EXPECT_TRUE(w.empty()) << AllWarnings();
    }
  }
}

// Texts longer than the XML reader's buffer, as a shared string and as an
// inline string (twice: the second cell finds the first one's item): read
// whole, decoded as short ones are, an inline text stored once.
TEST_F(Sheets, LongTextsAsSharedAndInlineStrings) {
  struct TCase {
    std::string raw;   // one piece as the file writes it
    std::string text;  // what it reads as
  };
  // The pieces are repeated many times, so entities, line ends, escapes and multi-byte characters
  // fall on different offsets and some of them can be split between two blocks of the reader. The
  // text next to each piece is what it must read as, wherever it is cut.
  const TCase cases[] = {
      {"plain text ", "plain text "},
      {"a &amp; b&lt;\r\n_x0041_\xC3\xA9&#x20AC;\r", "a & b<\nA\xC3\xA9\xE2\x82\xAC\n"},
      // A control character is replaced by something longer than itself.
      {"x_x0001_\x01_x005F_x0041_ ", "x\xEF\xBF\xBD\xEF\xBF\xBD_x0041_ "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string raw, text;
    // Three blocks at least, so that there is a whole block in the middle, with text running on at
    // both of its ends.
    while (raw.size() < 3 * TXbdReadXML::kBlockSize) {
      raw += c.raw;
      text += c.text;
    }
    // The "inline " in front makes this text differ from the shared string. Only because of that
    // does the count below mean something: 2 items are the shared string and one item for both
    // inline cells.
    const std::string inlineCell = "t=\"inlineStr\"><is><t>inline " + raw + "</t></is></c>";
    NewModel();
    errors.ClearMessages();
    Load({{"sheets/rId1", SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" " + inlineCell +
                                   "<c r=\"C1\" " + inlineCell + "</row>")},
          {"sharedStrings", Sst("<si><t>" + raw + "</t></si>")}});
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of several blocks each.
    EXPECT_TRUE(At("A1") == "s:" + text);
    EXPECT_TRUE(At("B1") == "s:inline " + text);
    EXPECT_TRUE(At("C1") == "s:inline " + text);
    EXPECT_EQ(manager->SST->Count(), 2);
    EXPECT_TRUE(Warnings().empty()) << AllWarnings();
  }
}

// ISO 8601 dates, times and date-times as serial numbers of either date
// system; what does not parse or lies before the system's first day stays
// text.
TEST_F(Sheets, DateCellsInBothDateSystems) {
  struct TCase {
    const char* text;
    double serial1900;  // -1: kept as text
    double serial1904;
  };
  // The time 13:45:30 as a fraction of a day: 49530 seconds of 86400, about 0.5733.
  const double t = (13 * 3600 + 45 * 60 + 30) / 86400.0;
  // The two systems are 1462 days apart, as 45293 and 43831 show. In the 1900 system February 28
  // is 59 and March 1 is 61, because that system counts a February 29, 1900 that never existed. A
  // time zone is accepted but not applied: with Z or +02:00 the number stays the same. A time
  // alone is just the fraction, without a day.
  const TCase cases[] = {
      {"2024-01-02", 45293, 43831},
      {"2024-01-02T13:45:30", 45293 + t, 43831 + t},
      {"2024-01-02 13:45:30.500", 45293 + t + 0.5 / 86400, 43831 + t + 0.5 / 86400},
      {"2024-01-02T13:45:30Z", 45293 + t, 43831 + t},
      {"2024-01-02T13:45:30+02:00", 45293 + t, 43831 + t},
      {"13:45:30", t, t},
      {"06:00", 0.25, 0.25},
      {"1900-01-01", 1, -1},
      {"1900-02-28", 59, -1},
      {"1900-03-01", 61, -1},
      {"1904-01-01", 1462, 0},
      {"1899-12-31", -1, -1},
      {"2024-02-30", -1, -1},
      {"2024-01-02T25:00", -1, -1},
      {"2024-1-2", -1, -1},
      {"", -2, -2},  // no value: a blank cell
  };
  for (const bool date1904 : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (date1904 ? " 1904" : " 1900"));
      LoadSheet(SheetXml(std::string("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>") + c.text + "</v></c></row>"),
                date1904 ? "<workbookPr date1904=\"1\"/>" : "");
      // Negative numbers are marks and not serials: -1 for a value that stays text, -2 for a blank
      // cell. The -2 has to be tested first, since the test for text below takes any negative
      // number.
      const double expected = date1904 ? c.serial1904 : c.serial1900;
      TXLSCellRef cell;
      // The cell must exist in each case. Even the empty value gives a stored blank cell and not a
      // missing one.
      ASSERT_TRUE(WS().Cells->FindCell(0, 0, cell));
      if (expected == -2) {
        EXPECT_EQ(TXLSCellMMU::CellType(cell.Code), xctBlank);
      } else if (expected < 0) {
        EXPECT_EQ(At("A1"), std::string("s:") + c.text);
        EXPECT_EQ(Warnings().size(), 1u);
      } else {
        ASSERT_EQ(TXLSCellMMU::CellType(cell.Code), xctFloat) << At("A1");
        // The tolerance is in days; 1e-9 is less than a tenth of a millisecond, far below the half
        // second that one of the cases adds.
        EXPECT_NEAR(TXLSCellMMU::GetFloat(cell), expected, 1e-9);
      }
    }
  }
}

// Rows and cells without r follow the previous ones; references that do
// not parse or lie beyond XFD1048576 skip their cell.
TEST_F(Sheets, PositionsWithAndWithoutReferences) {
  LoadSheet(SheetXml("<row><c><v>1</v></c><c><v>2</v></c></row>"
                     "<row r=\"5\"><c r=\"$C$5\"><v>3</v></c><c><v>4</v></c><c r=\"A0\"><v>9</v></c>"
                     "<c r=\"XFE5\"><v>9</v></c><c r=\"1A\"><v>9</v></c><c r=\"\"><v>6</v></c></row>"
                     "<row><c><v>5</v></c><c r=\"B1048577\"><v>9</v></c></row>"
                     "<row r=\"1048576\"><c r=\"XFD1048576\"><v>7</v></c><c><v>9</v></c></row>"
                     "<row><c><v>9</v></c></row>"));
  // Cells without r go on from the last cell that was stored: C5 is followed by D5, the three bad
  // references after it do not move the position, and the cell with the empty r therefore lands in
  // E5. The row after row 5 is row 6. In the last row nothing fits to the right of XFD, and no row
  // fits below it.
  EXPECT_EQ(All(), (std::vector<std::string>{"A1 n:1", "B1 n:2", "C5 n:3", "D5 n:4", "E5 n:6", "A6 n:5",
                                             "XFD1048576 n:7"}));
  const std::string w = AllWarnings();
  for (const char* text : {"cell with the reference \"A0\" skipped (xl/sheets/rId1.xml)",
                           "cell with the reference \"XFE5\" skipped", "cell with the reference \"1A\" skipped",
                           "cell with the reference \"B1048577\" skipped",
                           "cell without reference beyond the sheet (row 1048576, column 16385) skipped",
                           "row 1048577 beyond the sheet skipped"})
    EXPECT_NE(w.find(text), std::string::npos) << text << "\n" << w;
}

// Row headers, column ranges, merged cells and hyperlinks; formats outside
// the cell formats give format 0 with a warning.
TEST_F(Sheets, RowsColumnsMergedCellsAndHyperlinks) {
  // Valid and invalid entries are mixed in each list, so the checks show both that the bad ones
  // are left out and that they do not disturb their neighbours. The rows 3 and 4 have no cells,
  // but their headers must be stored all the same.
  Load({{"sheets/rId1",
         SheetXml("<row r=\"2\" s=\"2\" customFormat=\"1\" ht=\"15\" customHeight=\"1\" hidden=\"1\" "
                  "outlineLevel=\"2\" collapsed=\"1\"><c r=\"A2\"><v>1</v></c></row>"
                  "<row r=\"3\" ht=\"0\" thickBot=\"1\" s=\"7\"/><row r=\"4\" ht=\"12.76\"/>",
                  "<cols><col min=\"2\" max=\"4\" width=\"12.5\" style=\"1\" customWidth=\"1\" bestFit=\"1\"/>"
                  "<col min=\"0\" max=\"3\" width=\"9\"/><col min=\"6\" max=\"5\" width=\"9\"/>"
                  "<col min=\"10\" max=\"20000\" width=\"3\" style=\"99\" hidden=\"1\" outlineLevel=\"1\"/>"
                  "<col min=\"16384\" max=\"16384\" width=\"4\"/></cols>",
                  "<mergeCells count=\"9\"><mergeCell ref=\"A1:C2\"/><mergeCell ref=\"nowhere\"/></mergeCells>"
                  "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId7\" display=\"Site\" tooltip=\"Go\"/>"
                  "<hyperlink ref=\"B2:B3\" location=\"S!A1\"/><hyperlink ref=\"C3\" r:id=\"rId9\"/></hyperlinks>")},
        {"styles", Styles("<cellXfs count=\"3\"><xf/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/></cellXfs>")}},
       {{"rId1", 1}}, {{"rId1/rId7", "https://example.com/"}});
  TXLSCellMMU& cells = *WS().Cells;
  struct TRow {
    int row;
    uint8_t flags;
    int xf;
    int outline;
    int height;
  };
  // Heights are kept in twentieths of a point: 15 becomes 300 and 12.76, which would be 255.2,
  // becomes 255. A height of 0 is stored as 0xFFFF. Row 3 names format 7 of 3 and falls back to 0.
  const TRow rows[] = {{1, 0x01 | 0x02 | 0x04, 2, 2, 300}, {2, 0x10, 0, 0, 0xFFFF}, {3, 0, 0, 0, 255}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.row);
    ASSERT_TRUE(cells.BeginIterate(r.row));
    // Starting the iteration at a row could also end on a later one if the row itself were
    // missing, so the position is checked before the header is read.
    ASSERT_EQ(cells.IterRow(), r.row);
    const uint8_t* h = cells.IterRowHeader();
    ASSERT_NE(h, nullptr);
    // The header is read as raw bytes: flags in byte 0, the cell format in bytes 1 and 2 with the
    // low byte first, the outline level in byte 3, and the height in bytes 4 and 5, again low byte
    // first. A change of this layout has to be followed here.
    EXPECT_EQ(h[0], r.flags);
    EXPECT_EQ(h[1] | h[2] << 8, r.xf);
    EXPECT_EQ(h[3], r.outline);
    EXPECT_EQ(h[4] | h[5] << 8, r.height);
  }
  TXw12Columns& cols = *WS().Columns;
  // Five col elements, three columns: 0..3 starts before the first column and 6..5 is reversed, so
  // both are skipped with a warning.
  ASSERT_EQ(cols.Count(), 3);
  EXPECT_EQ(cols.GetItems(0)->Min, 1);
  EXPECT_EQ(cols.GetItems(0)->Max, 3);
  EXPECT_EQ(cols.GetItems(0)->Width, 12.5);
  EXPECT_EQ(cols.GetItems(0)->XF, S().CellXFs->GetItems(1));
  EXPECT_EQ(cols.GetItems(0)->Options, 0x02 | 0x04);
  EXPECT_EQ(cols.GetItems(1)->Min, 9);
  // The file says 10 to 20000. The end is cut back to the last column of a sheet, 16384, which is
  // 16383 counted from 0. The range is kept and only its bad format is reported.
  EXPECT_EQ(cols.GetItems(1)->Max, 16383);
  EXPECT_EQ(cols.GetItems(1)->XF, S().CellXFs->GetItems(0));
  EXPECT_EQ(cols.GetItems(1)->Options, 0x01);
  EXPECT_EQ(cols.GetItems(1)->OutlineLevel, 1);
  EXPECT_EQ(cols.GetItems(2)->Min, 16383);
  // The count="9" in the file is not what decides: one area is valid, so one is stored.
  ASSERT_EQ(WS().MergedCells->Count(), 1);
  EXPECT_EQ(WS().MergedCells->GetItems(0)->Area(), (TXLSAreaRec{0, 1, 0, 2}));
  TXw12Hyperlinks& links = *WS().Hyperlinks;
  ASSERT_EQ(links.Count(), 3);
  // Comes from the package's targets under "rId1/rId7", the sheet's id and the link's id together.
  EXPECT_EQ(links.GetItems(0)->Address, "https://example.com/");
  EXPECT_EQ(links.GetItems(0)->Display, "Site");
  EXPECT_EQ(links.GetItems(0)->Tooltip, "Go");
  // A link with only a location has no target in the package. Its location is then used as the
  // address as well, and both fields hold the same text.
  EXPECT_EQ(links.GetItems(1)->Address, "S!A1");
  EXPECT_EQ(links.GetItems(1)->Location, "S!A1");
  EXPECT_EQ(links.GetItems(1)->Ref, (TXLSAreaRec{1, 2, 1, 1}));
  EXPECT_EQ(links.GetItems(2)->Address, "");
  const std::string w = AllWarnings();
  for (const char* text : {"column range 0..3 skipped", "column range 6..5 skipped",
                           "column 10 format 99 is not one of the 3 cell formats; format 0 used",
                           "row 3 format 7 is not one of the 3 cell formats", "merged area \"nowhere\" skipped"})
    EXPECT_NE(w.find(text), std::string::npos) << text << "\n" << w;
}

// Shared formulas: a master keeps its text and area by si; children inside
// the area and outside it, and one whose si names no master, keep their
// cached results. Array formulas make the cells of their area children
// anchored at the master, whatever those cells hold.
TEST_F(Sheets, SharedAndArrayFormulas) {
  // The cells are placed to meet each situation once. C1 uses si 0 but lies outside B1:B3, C2
  // names an si without a master, A2 and A3 lie in the array area of A1 but hold a string and an
  // error, and D2 lies in the table area of D1 as a plain number. A4 is just below the array area
  // and must stay an ordinary cell.
  LoadSheet(SheetXml(
      "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A3\">ROW(A1:A3)</f><v>1</v></c>"
      "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2\r\n</f><v>2</v></c>"
      "<c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>7</v></c>"
      "<c r=\"D1\"><f t=\"dataTable\" ref=\"D1:E2\" dt2D=\"1\" dtr=\"1\" r1=\"A1\" r2=\"B1\"/><v>0</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>4</v></c>"
      "<c r=\"C2\"><f t=\"shared\" si=\"4000000\"/><v>8</v></c><c r=\"D2\"><v>5</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"e\"><v>#SPILL!</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/></c></row>"
      "<row r=\"4\"><c r=\"A4\"><v>4</v></c></row>"));
  // The children of shared formulas are formula cells with an empty text and their cached result,
  // so they read as "f= n:4". B3 has no value and therefore an empty string as result. The CR LF
  // at the end of B1's formula is normalised to one LF and kept.
  EXPECT_EQ(All(), (std::vector<std::string>{
                       "A1 f[array A1:A3]=ROW(A1:A3) n:1", "B1 f=A1*2\n n:2", "C1 f= n:7",
                       "D1 f[table]= n:0", "A2 f[in array A1]= s:shared", "B2 f= n:4", "C2 f= n:8",
                       "D2 f[in table D1]= n:5", "A3 f[in array A1]= s:#SPILL!", "B3 f= s:", "A4 n:4"}));
  // The lists belong to one sheet: they are empty after it.
  EXPECT_EQ(keep->SharedFormulas->Count(), 0);
  EXPECT_EQ(keep->FormulaAreas->Count(), 0);
}

// The sheet-level list of masters, by si, sized by the masters only.
TEST(SharedFormulaList, MastersBySi) {
  TXLSSharedFormulaList list;
  const uint8_t tokens[] = {1, 2, 3};
  // An si this large would need a huge table if the list were indexed by it directly. The count of
  // 2 after both calls shows that only the masters take room.
  list.AddFormula(2000000000, 4, 1, tokens, 3, TXLSAreaRec{4, 9, 1, 1}, "A1*2");
  // A master without tokens: a null pointer is allowed as long as the length is 0.
  list.AddFormula(0, 0, 0, nullptr, 0, TXLSAreaRec{0, 0, 0, 0}, "B1");
  EXPECT_EQ(list.Count(), 2);
  const TXLSSharedFormula* m = list.Items(2000000000);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Row, 4);
  EXPECT_EQ(m->Col, 1);
  EXPECT_EQ(m->TokensLen(), 3);
  EXPECT_EQ(m->Area, (TXLSAreaRec{4, 9, 1, 1}));
  EXPECT_EQ(m->Text, "A1*2");
  EXPECT_EQ(list.Items(1), nullptr);
  list.AddFormula(0, 7, 7, nullptr, 0, TXLSAreaRec{}, "C1");
  // A second master with the same si takes the place of the first, so the last one in the sheet
  // counts.
  EXPECT_EQ(list.Items(0)->Text, "C1");
  list.Clear();
  EXPECT_EQ(list.Items(0), nullptr);
}

// Finding the area that holds a cell, with rows in any order.
TEST(FormulaAreaIndex, FindsTheAreaOverACell) {
  TCellAreas areas;
  // The index refers to the areas and does not collect them itself: each Add has to be followed by
  // Added with the number of the new area, or the index does not know it.
  TXLSXFormulaAreaIndex index(areas);
  EXPECT_EQ(index.Find(0, 0), -1);
  // Add takes first column, first row, last column, last row. This differs from TXLSAreaRec, which
  // lists both rows first. The area over E2, for example, is found for columns 2 to 4 in row 1.
  areas.Add(0, 0, 0, 2);  // A1:A3
  index.Added(0);
  areas.Add(2, 1, 4, 1);  // C2:E2
  index.Added(1);
  areas.Add(1, 5, 1, 5);  // B6
  index.Added(2);
  struct TCase {
    int col, row, area;
  };
  // The rows asked for jump back and forth, because a lookup may not rely on cells coming in file
  // order. Beside hits at the edges there are near misses on each side, such as F2 next to C2:E2
  // and A4 below A1:A3.
  const TCase cases[] = {{0, 0, 0}, {0, 2, 0}, {1, 1, -1}, {2, 1, 1}, {4, 1, 1}, {5, 1, -1}, {0, 3, -1},
                         {1, 5, 2}, {0, 1, 0},  {3, 1, 1},  {1, 4, -1}, {0, 5, -1}};
  for (const TCase& c : cases) EXPECT_EQ(index.Find(c.col, c.row), c.area) << c.col << "," << c.row;
  // After a sheet both are emptied, the index before the areas it refers to, and the same pair can
  // serve the next sheet.
  index.Clear();
  areas.Clear();
  EXPECT_EQ(index.Find(0, 0), -1);
}

class PackageRead : public TXlsxPackageFixture {
 protected:
  PackageRead() : TXlsxPackageFixture("reader/") {}

  TLines log;

  void SetUp() override {
    // The base fixture is set up first and torn down last, so the log appender is in place only
    // while the rest of the fixture exists.
    TXlsxPackageFixture::SetUp();
    TLog::GetGlobalLogger().AddAppender(&log);
  }
  void TearDown() override {
    TLog::GetGlobalLogger().RemoveAppender(&log);
    TXlsxPackageFixture::TearDown();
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
  // The ids are again one less than in the file, and the order is that of the workbook part. Only
  // "Chart" is a chartsheet; "Dialog" and "Macro" are kept as ordinary entries without content.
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
  // The format whose indexes are all out of range. Font, fill and border fall back to item 0, and
  // the undeclared number format has an empty format string. The four related warnings head the
  // expected list below.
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
  // Runs are tied to the style sheet's fonts by identity: bold is font 1, a run that is explicitly
  // not bold is font 0, and a font that the styles part does not have gives null while the text is
  // kept.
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
  // The link without a part is the last of the four and still counted. It has no kind, as in the
  // in-memory case.
  EXPECT_EQ(manager->XLinks->GetItems(3)->Kind, xlkNone);

  // Pivot caches: the definition's tree, the records' bytes, no users yet.
  auto& caches = dynamic_cast<TXLSPivotCacheDefinitionsImpl&>(*wb.PivotCaches);
  ASSERT_EQ(caches.Count(), 2);
  EXPECT_EQ(caches.Items(0)->CacheId, 3);
  ASSERT_NE(caches.Items(0)->Definition->Root(), nullptr);
  EXPECT_EQ(caches.Items(0)->Definition->Root()->QName(), "pivotCacheDefinition");
  // The records are not parsed: the model keeps them exactly as the part has them, so they are
  // compared with the bytes of the part itself.
  EXPECT_EQ(caches.Items(0)->Records->Data.Data(),
            PartBytes("everything.xlsx", "xl/pivotCache/pivotCacheRecords1.xml"));
  EXPECT_EQ(caches.Items(0)->UseCount, 0);
  EXPECT_EQ(caches.Items(1)->CacheId, 4);
  // The records part of cache 4 is missing from the package. Its definition is still there, and
  // the records are simply empty.
  EXPECT_EQ(caches.Items(1)->Records->Data.GetSize(), 0);

  auto& connections = dynamic_cast<TXbdSimpleDOMImpl&>(*wb.Connections);
  ASSERT_NE(connections.Root(), nullptr);
  EXPECT_NE(connections.Find("connection"), nullptr);

  // The order shows the load sequence: styles first, then external links, pivot caches and finally
  // the sheets. Where the path of a missing part is known, the warning ends with that path and not
  // with the workbook part's.
  const std::vector<std::string> expected = {
      "W2002: XLSX: cellXfs xf 2 fillId 3 (xl/styles.xml)",
      "W2002: XLSX: cellXfs xf 2 borderId 2 (xl/styles.xml)",
      "W2002: XLSX: cellXfs xf 2 fontId 7 (xl/styles.xml)",
      "W2002: XLSX: cellXfs xf 2 xfId 5 (xl/styles.xml)",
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
    // The log carries the message without its number, so the "W2002: " in front is cut off before
    // the lines are searched.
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
  // The default limit applies beyond this test, so it has to be put back however the test ends.
  // The destructor does that also when an ASSERT returns early or an unexpected exception passes
  // through.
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
    // The two outcomes differ by part: for pivot records the exceeded limit is a skip, for a
    // worksheet it ends the load with an exception that names the part.
    EXPECT_EQ(e.Message(), "Part \"xl/worksheets/sheet1.xml\": ZIP package exceeds the inflate limit of 40000 bytes");
  }
  auto& caches = dynamic_cast<TXLSPivotCacheDefinitionsImpl&>(*manager->Workbook->PivotCaches);
  ASSERT_EQ(caches.Count(), 2);
  EXPECT_EQ(caches.Items(0)->Records->Data.GetSize(), 0);
  // The six entries exist although reading failed at the first worksheet part, because they are
  // made from the workbook part before the sheets' own parts are opened.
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
         // A macro-enabled workbook carries a VBA project that the reader does not interpret. It
         // only has to be kept with its data among the workbook's files.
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
  // The formats are compared as each writer spells them: one writes plain separators, the other
  // puts a backslash before hyphens and the blank. The reader must not unify them. The LibreOffice
  // case has to stay last, because the checks after the loop use the model it leaves.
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
    // Writers number their cell formats differently, so the formats are looked for in the whole
    // list and not at fixed positions.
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
  // "plain and " is 10 characters long, so the bold run starts at 10. Here the first run has a
  // font of its own and therefore an entry at 0.
  EXPECT_EQ(runs[1].Index, 10);
  ASSERT_NE(runs[1].Font, nullptr);
  // Masked, so that only the bold flag is checked and other style flags of the writer's font do
  // not matter.
  EXPECT_EQ(runs[1].Font->GetStyle() & xfsBold, xfsBold);
  EXPECT_EQ(runs[1].Font->Name(), "DejaVu Sans");
  EXPECT_EQ(sst.ItemText(15), "note");
}

// Every stored cell of every sheet, "Sheet!A1 description", for comparing
// whole models.
std::vector<std::string> ModelCells(TXw12Manager& manager) {
  std::vector<std::string> out;
  for (int i = 0; i < manager.Worksheets->Count(); ++i) {
    TXw12DataWorksheet& ws = *manager.Worksheets->GetItems(i);
    TXLSCellMMU& cells = *ws.Cells;
    // The same walk as in Sheets::All, but over each worksheet and with the sheet name in front,
    // so that equal cells on different sheets stay distinct.
    for (bool row = cells.BeginIterate(0); row; row = cells.NextRow()) {
      while (cells.NextCell()) {
        const int col = cells.IterCol(), r = cells.IterRow();
        const TXLSCellRef c = cells.IterCell();
        out.push_back(ws.Name + "!" + ColRowToRefStr(col, r) + " " + DescribeCell(cells, c, col, r));
      }
    }
  }
  return out;
}

// A cell handed to the read-cell event: "A1 f(text) kind:value".
std::string DescribeEventCell(const TXLSEventCell& c) {
  std::string out = ColRowToRefStr(c.Col, c.Row) + " ";
  // Plain and formula cells have different type codes, but their values are printed the same way
  // below. The f(...) in front is what tells them apart, also when the formula text is empty.
  if (c.IsFormula) out += "f(" + c.FormulaText + ") ";
  switch (c.CellType) {
    case xctBoolean:
    case xctBooleanFormula: return out + "b:" + (c.BooleanValue ? "1" : "0");
    case xctError:
    case xctErrorFormula: return out + "e:" + std::to_string(c.ErrorValue);
    case xctString:
    case xctStringFormula: return out + "s:" + c.StringValue;
    case xctFloat:
    case xctFloatFormula: return out + "n:" + NumberText(c.NumberValue);
    default: return out + "?";
  }
}

// What the every-cell-type fixture hands to the read-cell event: each cell
// with a value once, in file order; the formula flag and text before the
// value.
const std::vector<std::string> kCellsFixtureEvents = {
    // Cells
    "A1 b:1", "B1 b:1", "C1 s:yes", "D1 n:1500", "E1 s:1,5", "G1 b:1",
    "A2 s:shared", "B2 s:", "E2 s:a_b", "F2 s:abc", "G2 s:a\rb",
    "A3 n:45293", "B3 n:" + NumberText(45293 + (13 * 3600 + 45 * 60 + 30) / 86400.0),
    "C3 n:" + NumberText((13 * 3600 + 45 * 60 + 30) / 86400.0), "D3 s:soon", "E3 e:2", "F3 s:#SPILL!",
    "G3 s:#div/0!",
    "A4 f(1+1) n:2", "B4 f(A1) b:1", "C4 f(SEQUENCE(2)) s:#SPILL!", "D4 f(\"t\"&\"xt\") s:txt", "E4 f(A1+1) s:",
    "F4 f(A2) s:shared", "G4 f(A3) n:45293", "H4 f(A1) s:",
    "A5 f({1;2;3}) n:1", "A6 f() n:2", "A7 f() s:#SPILL!",
    // Formulas
    "A1 f(ROW(A1:A3)) n:1", "B1 f(A1*2) n:2", "C1 f() n:7", "A2 f() n:2", "B2 f() n:4", "C2 f() n:8",
    "A3 f() n:3", "B3 f() n:6",
    // Positions
    "A1 n:1", "B1 n:2", "C5 n:3", "D5 n:4", "A6 n:5"};

TEST_F(PackageRead, DirectReadHandsEveryCellToTheEvent) {
  std::vector<std::string> seen;
  // Both settings have to be made before the read. Cells then go to the handler while the sheets
  // are being read and are not stored.
  manager->DirectRead = true;
  manager->OnReadCell = [&](TObject*, TXLSEventCell& cell) { seen.push_back(DescribeEventCell(cell)); };
  Read("sheets/cells.xlsx");
  // The whole sequence is compared, so a cell handed over twice, left out or out of order fails.
  // Blank cells, such as F1 of the first sheet, are not in the list, although a normal read stores
  // them.
  EXPECT_EQ(seen, kCellsFixtureEvents);
  ASSERT_EQ(manager->Worksheets->Count(), 3);
  EXPECT_TRUE(ModelCells(*manager).empty());
  TXLSAreaRec area;
  manager->Worksheets->GetItems(0)->GetDimension(area);
  // The used area is known even though no cell is stored: rows 0 to 6 and columns 0 to 7, that is
  // A1 to H7, which covers both A7 and H4.
  EXPECT_EQ(area, (TXLSAreaRec{0, 6, 0, 7}));
  // Columns are read as usual.
  EXPECT_EQ(manager->Worksheets->GetItems(2)->Columns->Count(), 2);

  // Without a handler nothing is called and nothing stored.
  seen.clear();
  // This also drops the lambda, which refers to the local list of this test. DirectRead is still
  // on, so the second read has nowhere to put its cells.
  manager->OnReadCell = nullptr;
  Read("sheets/cells.xlsx");
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(ModelCells(*manager).empty());
}

TEST_F(PackageRead, SheetsOfEveryKind) {
  // The every-cell-type fixture through the stored cells.
  Read("sheets/cells.xlsx");
  // A selection of cells, with blanks among them, which the event list of the same fixture does
  // not contain. Each must be found somewhere in the list; its position does not matter here.
  const std::vector<std::string> cells = ModelCells(*manager);
  for (const char* cell : {"Cells!F1 blank@1", "Cells!C2 blank", "Cells!D2 blank@1", "Cells!A3 n:45293@1",
                           "Cells!F3 s:#SPILL!", "Cells!C4 f=SEQUENCE(2) s:#SPILL!", "Cells!E4 f=A1+1 s:",
                           "Cells!A6 f[in array A5]= n:2", "Cells!A7 f[in array A5]= s:#SPILL!",
                           "Formulas!C1 f= n:7", "Formulas!C2 f= n:8", "Positions!A6 n:5"})
    EXPECT_NE(std::find(cells.begin(), cells.end(), cell), cells.end()) << cell;

  // A worksheet written with the x: prefix.
  Read("sheets/prefixed_sheet.xlsx");
  EXPECT_EQ(ModelCells(*manager), (std::vector<std::string>{"Prefixed!A1 s:shared", "Prefixed!B1 f=1+1 n:2"}));
  ASSERT_EQ(manager->Worksheets->GetItems(0)->MergedCells->Count(), 1);

  // A damaged third worksheet ends the load with the XML reader's message
  // naming the part; the first two keep their cells.
  try {
    Read("sheets/damaged_third.xlsx");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // The text is compared letter by letter as the XML reader writes it, with the part's name put
    // in front. Changing that message means changing this line too.
    EXPECT_EQ(e.Message(), "Part \"xl/worksheets/sheet3.xml\": Unexcpected end of file in XML");
  }
  // What was read before the failure stays in the model: nothing is rolled back, and the damaged
  // sheet itself has no cells.
  EXPECT_EQ(ModelCells(*manager), (std::vector<std::string>{"One!A1 n:1", "Two!A1 n:1"}));
}

// Two workbooks loaded at the same time in two threads give the models they
// give alone.
TEST_F(PackageRead, TwoWorkbooksInTwoThreads) {
  const std::vector<std::string> names = {"sheets/cells.xlsx", "realistic/reader_libreoffice.xlsx"};
  // The results of a plain read, one after the other, are the measure for the threads below.
  std::vector<std::vector<std::string>> alone;
  for (const std::string& name : names) {
    Read(name);
    alone.push_back(ModelCells(*manager));
  }
  // Sized before the threads start. Each thread writes only its own element, and the vector is not
  // resized while they run, so they need no lock.
  std::vector<std::vector<std::string>> together(names.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < names.size(); ++i) {
    // i is copied into the lambda, since the loop changes it while the thread already runs. The
    // other names are taken by reference and stay valid because the threads are joined before the
    // function ends.
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        // Each round has its own error manager, model, reader and stream. The class factory is
        // shared by both threads, so it is tested along with the reader for use from two threads
        // at once.
        TXLSErrorManager threadErrors;
        TXw12Manager model(&factory, &threadErrors);
        model.CreateModel();
        model.Clear();
        model.SetVersion(xvExcel2007);
        model.BeginRead();
        TXLSReadXLSX reader(&model, nullptr, NewXLSXFileDataPackage(&model));
        TMemoryStream stream(Bytes(names[i]));
        reader.LoadFromStream(stream);
        model.AfterRead();
        together[i] = ModelCells(model);
        // Stops at the first round that differs and leaves that result in place, so the comparison
        // after the join fails and shows it. Going on would let a later good round cover it up.
        if (together[i] != alone[i]) return;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(together, alone);
}

// The used area of each sheet through the workbook component: the stored
// cells, never starting below the declared first cell; the declared
// dimension stays as the file gives it.
TEST(ComponentRead, UsedAreasAndDateSystems) {
  // The registered services are global to the process. They are reset at the start and at the end,
  // so the test neither depends on an earlier one nor leaves its reader behind. The inner block
  // makes sure that the component is destroyed before the last reset.
  ResetXlsxServices();
  RegisterXlsxReader();
  {
    TXLSBook5 book;
    book.ReadFile((testsupport::SourceDir() / "tests/xlsx/fixtures/sheets/dimensions.xlsx").string());
    struct TCase {
      const char* sheet;
      int lastRow, lastCol;
      TXLSAreaRec declared;
    };
    // The last row and column follow the stored cells and not the declaration: "Small" declares
    // A1:B2 but has cells up to row 4, column 3, and "Huge" declares the whole sheet but ends at
    // 2, 2. Sheets with a missing, empty or unreadable dimension keep an empty declared area.
    const TCase cases[] = {{"None", 2, 2, {}},
                           {"Empty", 2, 2, {}},
                           {"Cell", 2, 2, {1, 1, 1, 1}},
                           {"Small", 4, 3, {0, 1, 0, 1}},
                           {"Huge", 2, 2, {0, 1048575, 0, 16383}},
                           {"Bad", 2, 2, {}}};
    ASSERT_EQ(book.GetCount(), 6);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(cases[i].sheet);
      TXLSWorksheet& ws = *book.GetItems(i);
      EXPECT_EQ(ws.GetName(), cases[i].sheet);
      EXPECT_EQ(ws.GetLastRow(), cases[i].lastRow);
      EXPECT_EQ(ws.GetLastCol(), cases[i].lastCol);
      EXPECT_EQ(ws.Cells()->Dimension(), cases[i].declared);
    }
    std::string warnings;
    for (const std::string& w : book.LoadWarnings()) warnings += w + "\n";
    EXPECT_NE(warnings.find("dimension \"nowhere\" not read"), std::string::npos) << warnings;
    // A declared area that is too small for the cells is reported, but it does not cut anything
    // off.
    EXPECT_NE(warnings.find("sheet \"Small\" declares the area"), std::string::npos) << warnings;

    // The same dates in both date systems show the same texts.
    for (const char* name : {"dates1900.xlsx", "dates1904.xlsx"}) {
      SCOPED_TRACE(name);
      book.ReadFile((testsupport::SourceDir() / "tests/xlsx/fixtures/sheets" / name).string());
      TXLSWorksheet& ws = *book.GetItems(0);
      // The two files hold different serial numbers for the same days. Equal texts show that the
      // workbook's own date system is used when a number is formatted, and not a fixed one.
      EXPECT_EQ(ws.GetAsFmtString(0, 0), "2024-01-02");
      EXPECT_EQ(ws.GetAsFmtString(1, 0), "1/1/1904 6:00:00 AM");
    }
  }
  ResetXlsxServices();
}

// The component's DirectRead and OnReadCell hand the cells over the same way.
TEST(ComponentRead, DirectReadThroughTheComponent) {
  ResetXlsxServices();
  RegisterXlsxReader();
  {
    TXLSBook5 book;
    std::vector<std::string> seen;
    book.SetDirectRead(true);
    book.SetOnReadCell([&](TObject* sender, TXLSEventCell& cell) {
      // The sender has to be the component the user knows, not the manager inside it that does the
      // reading.
      EXPECT_EQ(sender, &book);
      seen.push_back(DescribeEventCell(cell));
    });
    book.ReadFile((testsupport::SourceDir() / "tests/xlsx/fixtures/sheets/cells.xlsx").string());
    EXPECT_EQ(seen, kCellsFixtureEvents);
    // As with the manager alone, the cells went to the handler and none was stored.
    for (int i = 0; i < book.GetCount(); ++i) EXPECT_TRUE(book.GetItems(i)->IsEmpty()) << i;
  }
  ResetXlsxServices();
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
      // Reads the file into memory, because this test uses the stream form of the component's read
      // call and not the one that takes a file name.
      return testsupport::ReadFile(testsupport::SourceDir() / "tests/xlsx/fixtures/reader" / name);
    };
    TXLSBook5 book;
    TMemoryStream first(bytes("everything.xlsx"));
    book.ReadXLSXStream(first, true);
    EXPECT_EQ(book.Manager()->Worksheets->Count(), 6);
    EXPECT_EQ(book.Manager()->StyleSheet->Palette.Get(2), 0xCCBBAAu);
    bool dialog = false;
    // The reader's skips have to arrive in the component's own list, since a user of the component
    // does not see the error manager.
    for (const std::string& w : book.LoadWarnings()) dialog |= w.find("sheet \"Dialog\"") != std::string::npos;
    EXPECT_TRUE(dialog);

    TMemoryStream bad(bytes("bad_sheet_id.xlsx"));
    try {
      book.ReadXLSXStream(bad, true);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      // The exception passes through the component unchanged, with the part's name in it.
      // Afterwards the same component must be able to read another workbook, which the next step
      // tries.
      EXPECT_EQ(e.Message(), "Part \"xl/worksheets/sheet1.xml\": Can not find worksheet in OPC");
    }

    TMemoryStream next(bytes("workbook_only.xlsx"));
    book.ReadXLSXStream(next, true);
    // One worksheet and the default colour: neither the six sheets and the palette of the first
    // workbook nor anything from the failed load may be left.
    EXPECT_EQ(book.Manager()->Worksheets->Count(), 1);
    EXPECT_EQ(book.Manager()->StyleSheet->Palette.Get(2), TXw12Palette().Get(2));
    // Only this workbook's warnings, and a sheet that declares no area has
    // none: the earlier workbook's are gone.
    EXPECT_TRUE(book.LoadWarnings().empty()) << ::testing::PrintToString(book.LoadWarnings());
  }
  ResetXlsxServices();
}

}  // namespace
