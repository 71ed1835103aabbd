// The OPC package: relationship and content-type documents, the relationship
// tree with its part names and lookups, the unread parts, the package state
// of a workbook and its place in the workbook model. Packages come from
// fixtures/make_xlsx_fixtures.py (opc/) and, for real writers,
// fixtures/make_realistic_fixtures.sh (realistic/).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OPCPackage.h"
#include "TestSupport.h"
#include "Xw12FileData.h"
#include "core/ULog.h"
#include "core/UStream.h"
#include "excel/model/Xw12DataWorkbook5.h"
#include "excel/model/Xw12DataWorksheet5.h"
#include "excel/model/Xw12Manager5.h"
#include "xbdDocOPC.h"
#include "xbdDocXLSX.h"
#include "xbdSimpleDOM.h"
#include "xlsx/zip/XLSZipArchive.h"
#include "xlsx/zip/XLSZipArchiveLibZip.h"

namespace {

// The name is relative to the fixtures folder and may hold a subfolder, so "opc/relative.xlsx"
// reads tests/xlsx/fixtures/opc/relative.xlsx.
std::string Fixture(const std::string& name) {
  return testsupport::ReadFile(testsupport::SourceDir() / "tests/xlsx/fixtures" / name);
}

// Runs f and turns its outcome into one string that a test can compare. An Exception gives its
// message; anything else thrown passes through and fails the test. The fixed text for the quiet
// case can't be mistaken for one of the expected messages, so a call that should have raised shows
// up as a mismatch.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// Reads from the stream's current position to its end, so a stream that was just written must be
// rewound first. An empty stream gives an empty string.
std::string ReadAll(TStream& s) {
  std::string out;
  char buf[4096];
  // Appends the n bytes that Read delivered, not the whole buffer, since the last block is usually
  // shorter. A result of zero or below ends the loop.
  for (int64_t n; (n = s.Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// Completes the short name to the full relationship type, so Rel("styles") ends in
// "/relationships/styles". The core-properties type lies under another base and has to be written
// out where it is needed.
std::string Rel(const char* shortType) {
  return std::string("http://schemas.openxmlformats.org/officeDocument/2006/relationships/") + shortType;
}

// A package opened over fixture bytes it keeps.
struct Opened {
  // Stream is declared before Package and must stay so: members are built in that order and
  // destroyed in reverse, so the bytes outlive the package that reads from them. The false picks
  // our own archive instead of libzip.
  explicit Opened(const std::string& name) : Stream(Fixture(name)) { Package.OpenRead(Stream, false); }
  TMemoryStream Stream;
  TOPC_XLSX Package;
};

// Every item below the root as "id>part" lines, depth first, indented.
void Dump(const TOPCItem* item, int depth, std::string& out) {
  for (int i = 0; i < item->ChildCount(); ++i) {
    const TOPCItem* c = item->GetItems(i);
    // Two blanks of indent per level. An external item has no part in the package, so its target
    // is printed as it was written.
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + c->RelationshipId() + ">" +
           (c->Internal() ? c->PartName() : "external " + c->TargetOf()) + "\n";
    // The recursion ends because the loaded tree is finite: a part that names one of its own
    // ancestors is loaded as a leaf.
    Dump(c, depth + 1, out);
  }
}

// Log lines of "Global" at warning level and above while it lives.
struct WarnLines {
  // The logger is given the address of the member, so the object has to stay where it was built.
  // The threshold is set before the appender is added, which keeps lower levels out from the first
  // line on.
  WarnLines() {
    Appender.SetThreshold(LOG_LEVEL_WARN);
    TLog::GetGlobalLogger().AddAppender(&Appender);
  }
  // Runs before Appender is destroyed, so the global logger is not left with a pointer to a dead
  // object, even when a failed assertion leaves the test early.
  ~WarnLines() { TLog::GetGlobalLogger().RemoveAppender(&Appender); }
  TMemoryLogAppender Appender;
};

// ---------------------------------------------------------------------------
// The two package documents.

TEST(OPCDocuments, RelationshipsAndContentTypes) {
  struct Case {
    const char* what;
    std::string xml;
    std::vector<std::string> want;  // "id|type|target|mode|text"
  };
  const std::string ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  // The fourth field is the TargetMode as a number: 255 when the attribute is absent, 0 for
  // External and 1 for Internal. The document keeps "absent" apart from a written Internal.
  const std::vector<Case> cases = {
      {"three in order, modes",
       "<Relationships xmlns=\"" + ns +
           "\"><Relationship Id=\"a\" Type=\"t1\" Target=\"x.xml\"/>"
           "<Relationship Id=\"b\" Type=\"t2\" Target=\"http://h/\" TargetMode=\"External\"/>"
           "<Relationship Id=\"c\" Type=\"t3\" Target=\"../y.xml\" TargetMode=\"Internal\">note</Relationship>"
           "</Relationships>",
       {"a|t1|x.xml|255|", "b|t2|http://h/|0|", "c|t3|../y.xml|1|note"}},
      {"prefix bound to the package namespace",
       "<p:Relationships xmlns:p=\"" + ns + "\"><p:Relationship Id=\"r\" Type=\"t\" Target=\"a&amp;b.xml\"/>"
       "</p:Relationships>",
       {"r|t|a&b.xml|255|"}},
      {"unknown attribute and element dropped",
       "<Relationships xmlns=\"" + ns + "\"><Other/><Relationship Id=\"r\" Type=\"t\" Target=\"z\" Odd=\"1\"/>"
       "</Relationships>",
       {"r|t|z|255|"}},
      {"prefix bound elsewhere is not read", "<q:Relationships xmlns:q=\"urn:other\"><q:Relationship Id=\"r\"/>"
                                              "</q:Relationships>",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh document for each case, so that no relationship of the case before can show up in
    // this one.
    TXBDDocOPC doc;
    TMemoryStream s(c.xml);
    doc.LoadFromStream(s);
    std::vector<std::string> got;
    for (int i = 0; i < doc.Relationships().Relationship.Count(); ++i) {
      const auto* r = doc.Relationships().Relationship.Items(i);
      got.push_back(r->Id + "|" + r->Type + "|" + r->Target + "|" + std::to_string(r->TargetMode) + "|" + r->Text);
    }
    // The whole list is compared, which checks the count and the document order too. The case with
    // the foreign namespace therefore has to yield an empty list, not an error.
    EXPECT_EQ(got, c.want);
  }

  // The same reading for content types, again with a prefix bound to the package namespace.
  // Defaults are keyed by extension and overrides by part name, in two separate lists.
  TXBDDocContentType types;
  TMemoryStream s(
      "<ct:Types xmlns:ct=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<ct:Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<ct:Override PartName=\"/xl/workbook.xml\" ContentType=\"wb\"/></ct:Types>");
  types.LoadFromStream(s);
  // The counts are asserted, not just expected, because the lines below index the first item of
  // both lists.
  ASSERT_EQ(types.Types().Default.Count(), 1);
  ASSERT_EQ(types.Types().Override.Count(), 1);
  EXPECT_EQ(types.Types().Default.Items(0)->Extension, "xml");
  EXPECT_EQ(types.Types().Override.Items(0)->PartName, "/xl/workbook.xml");
  EXPECT_EQ(types.Types().Override.Items(0)->ContentType, "wb");
}

// ---------------------------------------------------------------------------
// Items: part names, relationships paths, targets.

TEST(OPCItem, PartNamesAndPaths) {
  // One chain of relationship targets and what the last item of the chain must answer. A target
  // with a leading slash starts at the package root; one without starts at the folder of the
  // parent part.
  struct Case {
    std::vector<std::string> targets;  // from the root down
    std::string partName, relsPath, folderOf;
  };
  // Third step traced: the parent xl/worksheets/sheet1.xml lies in xl/worksheets,
  // "../drawings/drawing1.xml" goes up to xl and down again, giving xl/drawings/drawing1.xml. Its
  // relationships path puts _rels between folder and file name and adds .rels. A part at the root
  // has an empty folder, so its path starts with _rels.
  const std::vector<Case> cases = {
      {{"xl/workbook.xml"}, "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl"},
      {{"/xl/workbook.xml"}, "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl"},
      {{"xl/workbook.xml", "worksheets/sheet1.xml"}, "xl/worksheets/sheet1.xml",
       "xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets"},
      {{"xl/workbook.xml", "/xl/worksheets/sheet1.xml"}, "xl/worksheets/sheet1.xml",
       "xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets"},
      {{"xl/workbook.xml", "worksheets/sheet1.xml", "../drawings/drawing1.xml"}, "xl/drawings/drawing1.xml",
       "xl/drawings/_rels/drawing1.xml.rels", "xl/drawings"},
      {{"xl/workbook.xml", "worksheets/sheet1.xml", "../drawings/drawing1.xml", "../media/image1.png"},
       "xl/media/image1.png", "xl/media/_rels/image1.png.rels", "xl/media"},
      {{"xl/workbook.xml", "styles.xml"}, "xl/styles.xml", "xl/_rels/styles.xml.rels", "xl"},
      {{"workbook.xml"}, "workbook.xml", "_rels/workbook.xml.rels", ""},
      {{"xl/workbook.xml", "/b.xml"}, "b.xml", "_rels/b.xml.rels", ""},
      {{"xl/workbook.xml", "/b.xml", "c.xml"}, "c.xml", "_rels/c.xml.rels", ""},
      // Steps above the package root stay in the name: no entry has it.
      {{"xl/workbook.xml", "../../../../etc/hostname"}, "../../../etc/hostname",
       "../../../etc/_rels/hostname.rels", "../../../etc"},
      {{"xl/workbook.xml", "../a.xml"}, "a.xml", "_rels/a.xml.rels", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partName);
    TOPCContainer container;
    TOPCItem* item = container.Root();
    // Builds a single branch: each target becomes the child of the item made before it. The ids
    // may all be the same because every item has another parent.
    for (const std::string& t : c.targets) {
      xbdParseOPC::TCT_Relationship rel(nullptr);
      rel.Id = "rId1";
      rel.Target = t;
      item = item->AddChild(rel);
    }
    EXPECT_EQ(item->PartName(), c.partName);
    EXPECT_EQ(item->RelsPath(), c.relsPath);
    EXPECT_EQ(item->FolderOf(), c.folderOf);
    // The target is kept as written, with its dots or leading slash. Resolving it to a part name
    // does not change it.
    EXPECT_EQ(item->TargetOf(), c.targets.back());
  }
  TOPCContainer container;
  // The root stands for the package itself: it has no part name, yet it has a relationships part
  // of its own.
  EXPECT_EQ(container.Root()->RelsPath(), "_rels/.rels");
  EXPECT_EQ(container.Root()->PartName(), "");
}

TEST(OPCItem, SetTargetAndTargetOf) {
  // How a target is split. An internal one is cut at its last slash, so "../a/b/c.xml" gives the
  // folder "../a/b" and the file "c.xml". An external one is kept whole as the file name with an
  // empty folder, whatever slashes it holds.
  struct Case {
    uint8_t mode;
    const char* target;
    const char* folder;
    const char* file;
  };
  const Case cases[] = {
      {kOPCTargetInternal, "worksheets/sheet1.xml", "worksheets", "sheet1.xml"},
      {kOPCTargetInternal, "styles.xml", "", "styles.xml"},
      {kOPCTargetInternal, "../a/b/c.xml", "../a/b", "c.xml"},
      {kOPCTargetInternal, "/xl/workbook.xml", "/xl", "workbook.xml"},
      {kOPCTargetInternal, "/workbook.xml", "/", "workbook.xml"},
      {kOPCTargetExternal, "http://example.com/a/b", "", "http://example.com/a/b"},
      {kOPCTargetExternal, "file:///etc/passwd", "", "file:///etc/passwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TOPCContainer container;
    TOPCItem item(&container, container.Root());
    // The mode goes in before the target, because it decides whether SetTarget splits the text.
    item.SetTargetMode(c.mode);
    item.SetTarget(c.target);
    EXPECT_EQ(item.Folder(), c.folder);
    EXPECT_EQ(item.FileName(), c.file);
    // Folder and file name must join to the exact text that went in. The target "/workbook.xml" is
    // the delicate one: its folder is "/" and the slash must not be doubled.
    EXPECT_EQ(item.TargetOf(), c.target);
  }
}

TEST(OPCContentTypes, DefaultsBySwitchAndAdding) {
  TOPC_ContentTypes plain;
  // With true the list starts with the workbook set, which has vml and bin and lacks the bmp of
  // the plain set.
  TOPC_ContentTypes xlsx(true);
  // Joins the keys in list order, each followed by a blank, so the comparisons below also pin the
  // order.
  auto extensions = [](const TOPC_ContentTypes& t) {
    std::string out;
    for (int i = 0; i < t.Count(); ++i) out += t.GetItems(i)->Key + " ";
    return out;
  };
  EXPECT_EQ(extensions(xlsx), "rels xml vml bin jpeg png wmf emf ");
  EXPECT_EQ(extensions(plain), "rels xml jpeg png bmp wmf emf ");
  xlsx.AddDefault("xml", "text/other");  // registered first, so unchanged
  EXPECT_EQ(xlsx.GetItems(xlsx.IndexOfDefault("xml"))->ContentType, "application/xml");
  // AddOverride puts the missing leading slash in front, so both calls mean /xl/a.xml. The second
  // finds the key taken and changes nothing: the first registration wins, as it does for defaults.
  xlsx.AddOverride("xl/a.xml", "one");
  xlsx.AddOverride("/xl/a.xml", "two");
  EXPECT_EQ(xlsx.GetItems(xlsx.IndexOfOverride("/xl/a.xml"))->ContentType, "one");
  // The lookup does not complete the slash as adding does, and it heeds letter case. Callers have
  // to pass the key in its stored form.
  EXPECT_EQ(xlsx.IndexOfOverride("xl/a.xml"), -1);
  EXPECT_EQ(xlsx.IndexOfOverride("/XL/A.XML"), -1);
  EXPECT_EQ(xlsx.IndexOfDefault("a.xml"), -1);  // a default's key is never an override's
  // Clear brings back the starting set of the kind chosen at construction and drops the overrides.
  // It does not leave the list empty.
  xlsx.Clear();
  EXPECT_EQ(extensions(xlsx), "rels xml vml bin jpeg png wmf emf ");
}

// ---------------------------------------------------------------------------
// Opening packages.

const char* const kRelativeTree =
    "rId1>xl/workbook.xml\n"
    "  rId1>xl/worksheets/sheet1.xml\n"
    "    rId1>xl/drawings/drawing1.xml\n"
    "      rId1>xl/media/image1.png\n"
    "      rId2>xl/charts/chart1.xml\n"
    "        rId1>xl/media/image2.png\n"
    "        rId2>xl/charts/style1.xml\n"
    "        rId3>xl/charts/colors1.xml\n"
    "    rId2>xl/comments1.xml\n"
    "    rId3>xl/printerSettings/printerSettings1.bin\n"
    "    lienÉ>external http://example.com/a\n"
    "    rId5>xl/tables/table1.xml\n"
    "      rId5>xl/queryTables/queryTable1.xml\n"
    "    rId6>xl/drawings/vmlDrawing1.vml\n"
    "    rId7>xl/pivotTables/pivotTable1.xml\n"
    "      rId1>xl/pivotCache/pivotCacheDefinition1.xml\n"
    "        rId1>xl/pivotCache/pivotCacheRecords1.xml\n"
    "  rId2>xl/worksheets/sheet2.xml\n"
    "  rId3>xl/styles.xml\n"
    "  rId4>xl/sharedStrings.xml\n"
    "  rId5>xl/theme/theme1.xml\n"
    "  rId6>xl/calcChain.xml\n"
    "  rId7>xl/externalLinks/externalLink1.xml\n"
    "  rId8>xl/pivotCache/pivotCacheDefinition1.xml\n"
    "    rId1>xl/pivotCache/pivotCacheRecords1.xml\n"
    "  rId9>xl/connections.xml\n"
    "  rId10>xl/chartsheets/sheet3.xml\n"
    "rId2>docProps/core.xml\n"
    "rId3>docProps/app.xml\n";

TEST(OPCContainer, TreesOfPackages) {
  struct Case {
    const char* file;
    std::string tree;
  };
  // Relative and absolute targets must resolve to one and the same tree. In that tree
  // pivotCacheDefinition1 stands twice, below the pivot table and below the workbook, with its
  // records both times: a part named from two branches is expanded in both. The cycle case differs
  // in that the part named again is its own ancestor.
  const std::vector<Case> cases = {
      {"opc/relative.xlsx", kRelativeTree},
      {"opc/absolute.xlsx", kRelativeTree},
      // The sheet names the workbook again: its relationships are not loaded twice.
      {"opc/cycle.xlsx", "rId1>xl/workbook.xml\n  rId1>xl/worksheets/sheet1.xml\n    rId1>xl/workbook.xml\n"},
      {"opc/traversal.xlsx",
       "rId1>xl/workbook.xml\n  rId1>../../../etc/hostname\n  rId2>external file:///etc/passwd\n"
       "  rId3>xl/worksheets/sheet1.xml\n"},
      {"opc/prefixed.xlsx", "rId1>xl/workbook.xml\n  rId1>xl/worksheets/sheet1.xml\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Opened p(c.file);
    std::string tree;
    Dump(p.Package.Root(), 0, tree);
    EXPECT_EQ(tree, c.tree);
    // 1 means open for reading; a closed package has 0 and one open for writing has 2.
    EXPECT_EQ(p.Package.State(), 1);
    ASSERT_NE(p.Package.Workbook(), nullptr);
  }
  // The workbook part's own content type from the prefixed content types.
  Opened p("opc/prefixed.xlsx");
  // Lookups give an index or -1, so zero or more means the override was found.
  EXPECT_GE(p.Package.ContentTypes().IndexOfOverride("/xl/workbook.xml"), 0);
}

TEST(OPCContainer, OpeningFailuresLeaveItClosed) {
  struct Case {
    const char* file;
    std::string message;
  };
  // The expected text is built from data(), which needs kOPCStrictMessage to end in a zero byte.
  // Input without any content-types entry, the last two files included, gives the same message as
  // a package that lacks that part.
  const std::vector<Case> cases = {
      {"opc/no_content_types.xlsx", "Can not find file [Content_Types].xml in ZIP"},
      {"opc/strict.xlsx", kOPCStrictMessage.data()},
      {"opc/no_workbook.xlsx", "Can not find workbook in OPC"},
      {"opc/two_workbooks.xlsx", "More than one workbook in OPC"},
      {"plain_text.txt", "Can not find file [Content_Types].xml in ZIP"},
      {"ten_bytes.bin", "Can not find file [Content_Types].xml in ZIP"},
  };
  // Our own archive and libzip's say the same.
  for (const bool platformZip : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.file) + (platformZip ? " (libzip)" : ""));
      // The stream is declared before the package so that it is still there when the package is
      // destroyed.
      TMemoryStream s(Fixture(c.file));
      TOPC_XLSX package;
      EXPECT_EQ(MessageOf([&] { package.OpenRead(s, platformZip); }), c.message);
      // The failed open has to fall back to the closed state, or the next OpenRead on the same
      // object would be refused as already open.
      EXPECT_EQ(package.State(), 0);
      // The same package opens the next one.
      TMemoryStream good(Fixture("opc/relative.xlsx"));
      package.OpenRead(good, platformZip);
      EXPECT_NE(package.Workbook(), nullptr);
      // A package that is open refuses both kinds of opening and has to be closed first.
      EXPECT_EQ(MessageOf([&] { package.OpenRead(good, platformZip); }), "OPC is allready open");
      EXPECT_EQ(MessageOf([&] { package.OpenWrite(good, platformZip); }), "OPC is allready open");
      package.Close();
    }
  }
  // Each part names the next twice, forty levels deep: the walk stops at the
  // item limit, deep in the first branch.
  TMemoryStream doubling(Fixture("opc/doubling.xlsx"));
  TOPC_XLSX package;
  // With two links per part, forty levels would unfold to about two million million items, so
  // opening can end in reasonable time only through the limit of 100000.
  const std::string message = MessageOf([&] { package.OpenRead(doubling, false); });
  // rfind with position 0 compares the start of the message and nothing else. The number of the
  // part at which the limit strikes is left open.
  EXPECT_EQ(message.rfind("OPC relationships of \"xl/parts/p", 0), 0u) << message;
  EXPECT_NE(message.find("\" exceed 100000 items"), std::string::npos) << message;
  EXPECT_EQ(package.State(), 0);
}

// ---------------------------------------------------------------------------
// Lookups.

TEST(OPC_XLSX, LookupsFoundAndMissing) {
  // All cases share this one package and run in order, each relying on the sheet, drawing or table
  // that earlier cases left open. Moving or removing a case can change the result of those after
  // it.
  Opened p("opc/relative.xlsx");
  TOPC_XLSX& x = p.Package;
  struct Case {
    const char* what;
    // Each case returns a stream, returns null or raises. The cases that only close or look
    // something up return null themselves, which is why they expect "none".
    std::function<std::unique_ptr<TStream>()> open;
    std::string want;  // the start of the part, or "none", or the message
  };
  // These two are filled while the cases run: the image case sets the target and the "chart found"
  // case sets the chart that the four chart style cases use. The lambdas hold them by reference,
  // so they must be declared before the table.
  std::string imageTarget;
  TOPCItem* chart = nullptr;
  // State through the list: the chartsheet is opened and closed, then sheet RID1 stays current for
  // drawings, tables, printer settings and pivot tables, and its drawing for images and charts. A
  // lookup that fails leaves the current item alone: after "drawing missing" the image is still
  // found. Optional parts such as comments and printer settings give null when absent; the others
  // raise.
  const std::vector<Case> cases = {
      {"workbook", [&] { return x.OpenWorkbook(); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook"},
      {"core properties", [&] { return x.OpenCoreProperties(); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<cp:core"},
      {"shared strings", [&] { return x.OpenSharedStrings(); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst"},
      {"styles", [&] { return x.OpenStyles(); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet"},
      {"connections", [&] { return x.OpenConnections(); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<connections"},
      {"external link", [&] { return x.OpenExternalLink("rId7"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<externalLink"},
      {"external link missing", [&] { return x.OpenExternalLink("rId99"); }, "Can not find ExternalLink in OPC"},
      {"external link wrong type", [&] { return x.OpenExternalLink("rId3"); },
       "OPC Item is not of excpected type \"" + Rel("externalLink") + "\""},
      {"pivot cache definition", [&] { return x.OpenPivotCacheDefinition("rId8"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotCacheDefinition"},
      {"pivot cache definition missing", [&] { return x.OpenPivotCacheDefinition("rId98"); },
       "Can not find pivotCacheDefintion rId98 in OPC"},
      {"pivot cache records", [&] { return x.OpenPivotCacheRecords("rId8", "RID1"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotCacheRecords"},
      {"pivot cache records, definition missing", [&] { return x.OpenPivotCacheRecords("rId97", "rId1"); },
       "Can not find pivotCacheDefintion rId97 in OPC"},
      {"pivot cache records missing", [&] { return x.OpenPivotCacheRecords("rId8", "rId2"); },
       "Can not find pivotCacheRecords rId2 in OPC"},
      {"comments", [&] { return x.OpenComments("rId1"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<comments"},
      {"comments of a sheet without", [&] { return x.OpenComments("rId2"); }, "none"},
      {"comments of no sheet", [&] { return x.OpenComments("rId50"); }, "none"},
      {"worksheet missing", [&] { return x.OpenWorksheet("rId50"); }, "Can not find worksheet in OPC"},
      {"worksheet wrong type", [&] { return x.OpenWorksheet("rId3"); },
       "OPC Item is not of excpected type \"" + Rel("worksheet") + "\""},
      {"chartsheet", [&] { return x.OpenChartsheet("rId10"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<chartsheet"},
      {"close chartsheet", [&] { x.CloseSheet(); return nullptr; }, "none"},
      {"chartsheet missing", [&] { return x.OpenChartsheet("rId51"); }, "Can not find worksheet in OPC"},
      {"worksheet, ids without letter case", [&] { return x.OpenWorksheet("RID1"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet"},
      {"drawing", [&] { return x.OpenDrawing("rId1"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<xdr:wsDr"},
      {"drawing missing", [&] { return x.OpenDrawing("rId40"); }, "Can not find Drawing in OPC"},
      {"drawing wrong type", [&] { return x.OpenDrawing("rId2"); },
       "OPC Item is not of excpected type \"" + Rel("drawing") + "\""},
      {"image", [&] { return x.OpenImage("rId1", imageTarget); }, "\x89PNG"},
      {"image missing", [&] { return x.OpenImage("rId9", imageTarget); }, "Can not find Image in OPC"},
      {"chart", [&] { return x.OpenChart("rId2"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<c:chartSpace"},
      {"chart missing", [&] { return x.OpenChart("rId8"); }, "Can not find Chart in OPC"},
      {"chart found", [&] { chart = x.FindChart("rId2"); return nullptr; }, "none"},
      {"chart style", [&] { return x.OpenChartStyle(chart, "rId2"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<cs:chartStyle"},
      {"chart colour style", [&] { return x.OpenChartColorStyle(chart, "rId3"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<cs:colorStyle"},
      {"chart style missing", [&] { return x.OpenChartStyle(chart, "rId7"); }, "Can not find chart style rId7 in OPC"},
      {"chart colour style missing", [&] { return x.OpenChartColorStyle(chart, "rId7"); },
       "Can not find chart colour style rId7 in OPC"},
      {"close drawing", [&] { x.CloseDrawing(); return nullptr; }, "none"},
      {"close drawing again", [&] { x.CloseDrawing(); return nullptr; }, "Close on not open OPC Item."},
      {"table", [&] { return x.OpenTable("rId5"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<table"},
      {"query table", [&] { return x.OpenQueryTable(); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<queryTable"},
      {"close table", [&] { x.CloseTable(); return nullptr; }, "none"},
      {"query table without a table", [&] { return x.OpenQueryTable(); }, "none"},
      {"table missing", [&] { return x.OpenTable("rId55"); }, "Can not find Table in OPC"},
      {"printer settings", [&] { return x.OpenPrinterSettings("rId3"); }, "\x01\x02printer"},
      {"printer settings missing", [&] { return x.OpenPrinterSettings("rId33"); }, "none"},
      {"vml drawing", [&] { return x.OpenVmlDrawing("rId6"); }, "<xml/>"},
      {"vml drawing missing", [&] { return x.OpenVmlDrawing("rId66"); }, "Can not find VmlDrawing rId66 in OPC"},
      {"pivot table", [&] { return x.OpenPivotTable("rId7"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotTableDefinition"},
      {"pivot table missing", [&] { return x.OpenPivotTable("rId77"); }, "Can not find pivotTable rId77 in OPC"},
      {"close sheet", [&] { x.CloseSheet(); return nullptr; }, "none"},
      {"close sheet again", [&] { x.CloseSheet(); return nullptr; }, "Close on not open OPC Item."},
      {"missing part", [&] { return x.OpenWorksheet("rId2"); }, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string got;
    try {
      std::unique_ptr<TStream> s = c.open();
      // Cuts the part to the length of the expected start. If a stream comes back where "none" or
      // a message was expected, the cut text differs from it and the case fails.
      got = s ? ReadAll(*s).substr(0, c.want.size()) : "none";
    } catch (const Exception& e) {
      got = e.Message();
    }
    EXPECT_EQ(got, c.want);
  }
  // OpenImage hands out the target as the relationship spells it, not the resolved part name. The
  // later "image missing" case passed the same variable and left it unchanged.
  EXPECT_EQ(imageTarget, "../media/image1.png");
  EXPECT_TRUE(x.IsChartsheet("rId10"));
  EXPECT_FALSE(x.IsChartsheet("rId1"));
  // An id that does not exist answers false; it does not raise.
  EXPECT_FALSE(x.IsChartsheet("rId404"));
  // Takes the sheet's id and not the current sheet: the last case left rId2 open, yet the link of
  // rId1 is found. The stored id is "lienÉ", so ids match without letter case beyond the ASCII
  // letters as well.
  EXPECT_EQ(x.HyperlinkTarget("rId1", "LIENé"), "http://example.com/a");
  // A missing hyperlink gives an empty target, while a missing sheet raises on the next line.
  EXPECT_EQ(x.HyperlinkTarget("rId1", "rId404"), "");
  EXPECT_EQ(MessageOf([&] { x.HyperlinkTarget("rId404", "x"); }), "Can not find worksheet in OPC");
}

TEST(OPC_XLSX, IdListsAndReadFlags) {
  Opened p("opc/relative.xlsx");
  TOPC_XLSX& x = p.Package;
  // calcChain is marked read at opening.
  EXPECT_TRUE(x.Workbook()->FindById("rId6")->Read());
  // The stream is dropped at once. The call matters because it makes the sheet current, and
  // PivotTableIds asks the current sheet.
  x.OpenWorksheet("rId1");
  std::vector<std::string> ids;
  EXPECT_TRUE(x.PivotTableIds(ids));
  EXPECT_EQ(ids, std::vector<std::string>{"rId7"});
  // Likewise makes the drawing current for ImageIds. The list holds the drawing's own images:
  // image2, which hangs one level deeper below the chart, is not in it.
  x.OpenDrawing("rId1");
  ids.clear();
  EXPECT_TRUE(x.ImageIds(ids));
  EXPECT_EQ(ids, std::vector<std::string>{"rId1"});
  // A pivot table marks everything below it read.
  x.OpenPivotTable("rId7");
  // Item 0 below the pivot table is the cache definition, and item 0 below that its records.
  // Neither was opened here, yet both must count as read.
  TOPCItem* pivot = x.CurrentSheet()->FindById("rId7");
  EXPECT_TRUE(pivot->GetItems(0)->Read());
  EXPECT_TRUE(pivot->GetItems(0)->GetItems(0)->Read());
  // Lookups of a single type among several raise.
  Opened two("opc/two_styles.xlsx");
  // The styles part is found by its type, so two parts of that type leave no way to choose, and
  // the lookup raises instead of taking the first.
  EXPECT_EQ(MessageOf([&] { two.Package.OpenStyles(); }),
            "OPC: only one item of type " + Rel("styles") + " excpected");
  // A missing part fails only when it is opened.
  Opened missing("opc/missing_part.xlsx");
  // Opening the package had succeeded although the entry is absent: building the tree reads
  // relationships and does not check that the parts exist.
  EXPECT_EQ(MessageOf([&] { missing.Package.OpenWorksheet("rId2"); }),
            "Can not find file xl/worksheets/sheet2.xml in ZIP");
  // Nothing outside the archive is opened.
  Opened traversal("opc/traversal.xlsx");
  EXPECT_EQ(MessageOf([&] { traversal.Package.OpenWorksheet("rId1"); }),
            "Can not find file ../../../etc/hostname in ZIP");
  TOPCItem* external = traversal.Package.Workbook()->FindById("rId2");
  EXPECT_FALSE(external->Internal());
  EXPECT_EQ(external->TargetOf(), "file:///etc/passwd");
}

// The doubling graph fails at the item limit; a package just under it opens.
TEST(OPCContainer, ItemLimit) {
  TOPCContainer container;
  xbdParseOPC::TCT_Relationship rel(nullptr);
  rel.Target = "a.xml";
  // The same relationship is added again and again. Equal ids and targets below one parent are
  // accepted, and every item counts towards the limit.
  for (int i = 0; i < kOPCMaxItems; ++i) container.Root()->AddChild(rel);
  // The root itself is not counted, so exactly kOPCMaxItems items fit and the next one raises.
  EXPECT_EQ(container.ItemCount(), kOPCMaxItems);
  // The number is spelled out here and in the doubling test, so a change of kOPCMaxItems has to be
  // carried into both texts.
  EXPECT_EQ(MessageOf([&] { container.Root()->AddChild(rel); }),
            "OPC relationships of \"/\" exceed 100000 items");
  // Clear has to reset the counter along with the tree. Otherwise a container used again would
  // reach the limit too early.
  container.Clear();
  EXPECT_EQ(container.ItemCount(), 0);
  EXPECT_EQ(container.Root()->ChildCount(), 0);
}

// Workbooks written by real programs: the tree, and parts that parse.
TEST(OPC_XLSX, RealisticPackages) {
  struct Case {
    const char* file;
    std::string tree;
    bool sharedStrings;
  };
  const std::vector<Case> cases = {
      // Absolute targets below the workbook; strings written inline.
      {"realistic/openpyxl.xlsx",
       "rId1>xl/workbook.xml\n"
       "  rId1>xl/worksheets/sheet1.xml\n"
       "    rId1>xl/drawings/drawing1.xml\n"
       "      rId1>xl/media/image1.png\n"
       "    comments>xl/comments/comment1.xml\n"
       "    anysvml>xl/drawings/commentsDrawing1.vml\n"
       "  rId2>xl/worksheets/sheet2.xml\n"
       "  rId3>xl/styles.xml\n"
       "  rId4>xl/theme/theme1.xml\n"
       "rId2>docProps/core.xml\n"
       "rId3>docProps/app.xml\n",
       false},
      {"realistic/libreoffice.xlsx",
       "rId1>xl/workbook.xml\n"
       "  rId1>xl/styles.xml\n"
       "  rId2>xl/worksheets/sheet1.xml\n"
       "    rId1>xl/comments1.xml\n"
       "    rId2>xl/drawings/drawing1.xml\n"
       "      rId1>xl/media/image1.png\n"
       "    rId3>xl/drawings/vmlDrawing1.vml\n"
       "  rId3>xl/worksheets/sheet2.xml\n"
       "  rId4>xl/sharedStrings.xml\n"
       "rId2>docProps/core.xml\n"
       "rId3>docProps/app.xml\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Opened p(c.file);
    std::string tree;
    Dump(p.Package.Root(), 0, tree);
    EXPECT_EQ(tree, c.tree);

    TXBDDocXLSX workbook;
    // The stream returned here is a temporary that lives to the end of the statement, which is
    // long enough because the document is loaded within it.
    workbook.LoadFromStream(*p.Package.OpenWorkbook());
    std::vector<std::string> names, refs;
    // A reference into the workbook document, used down to the end of the loop body, so workbook
    // has to stay alive and unchanged.
    const auto& sheets = workbook.Workbook().sheets.sheet;
    for (int i = 0; i < sheets.Count(); ++i) {
      names.push_back(sheets.Items(i)->name);
      TXBDDocXLSX sheet;
      // The sheet's r_id is the relationship id below the workbook. The ids need not start at
      // rId1: in the second package the two sheets are rId2 and rId3.
      sheet.LoadFromStream(*p.Package.OpenWorksheet(sheets.Items(i)->r_id));
      refs.push_back(sheet.Worksheet().dimension.ref);
      // Balances OpenWorksheet, so that no sheet is open when the next one is read and none is
      // left open after the loop.
      p.Package.CloseSheet();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Data", "Second"}));
    EXPECT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[1], "A1:B1");

    TXBDDocXLSX styles;
    styles.LoadFromStream(*p.Package.OpenStyles());
    EXPECT_GT(styles.Stylesheet().cellXfs.xf.Count(), 1);
    std::unique_ptr<TStream> sst = p.Package.OpenSharedStrings();
    // A package without a shared strings part gives null and no error, as the first case shows
    // with its inline strings.
    EXPECT_EQ(sst != nullptr, c.sharedStrings);
    if (sst) {
      const std::string text = ReadAll(*sst);
      EXPECT_NE(text.find("only text"), std::string::npos);
    }
    // Works with all sheets closed, since it looks the sheet up by id and then finds the comments
    // by type. The id of the relationship itself plays no part: it is "comments" in one package
    // and "rId1" in the other.
    std::unique_ptr<TStream> comments = p.Package.OpenComments(sheets.Items(0)->r_id);
    ASSERT_NE(comments, nullptr);
    EXPECT_NE(ReadAll(*comments).find("A note on apples"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Unread parts and the package state.

struct SavedPart {
  // A flat copy of one kept part. The list is "root", "workbook", or "sheet" or "tables" followed
  // by the sheet's id; the path is the relationship target as written, not the resolved part name.
  std::string list, relType, path, contentType;
  // The largest size_t stands for a part kept without data, which keeps it apart from a part that
  // is present and empty.
  size_t size;
};

// Flattens the lists in a fixed order: root, workbook, then for each registered sheet its files
// and its tables. The expected texts below depend on that order.
std::vector<SavedPart> Saved(TXw12FileDataImpl& data) {
  std::vector<SavedPart> out;
  auto add = [&](const char* name, TXLSSavedFileDataList& list) {
    for (int i = 0; i < list.Count(); ++i) {
      TXLSSavedFileData* d = list.Items(i);
      // The values must follow the field order of SavedPart. The first four are all strings, so a
      // swap would compile and only garble the results.
      out.push_back({name, d->RelType, d->Path, d->ContentType, d->Data ? d->Data->Data().size() : size_t(-1)});
    }
  };
  add("root", data.RootFiles());
  add("workbook", data.WorkbookFiles());
  for (int i = 0; i < data.SheetIdCount(); ++i)
    if (TXLSSavedFileDataSheet* s = data.SheetFiles(i)) {
      // The joined name is a temporary that lasts until the call returns. That is enough, because
      // add copies it into every entry.
      add(("sheet " + data.SheetIds(i)).c_str(), s->Files);
      add(("tables " + data.SheetIds(i)).c_str(), s->TableFiles);
    }
  return out;
}

// One line per part, such as "workbook: theme/theme1.xml", with a mark when the data is missing.
// Type and size are left to separate checks.
std::string Lists(const std::vector<SavedPart>& parts) {
  std::string out;
  for (const SavedPart& p : parts) out += p.list + ": " + p.path + (p.size == size_t(-1) ? " (no data)" : "") + "\n";
  return out;
}

// Reads what the workbook reader reads of the relative package: workbook,
// styles, shared strings, both sheets and the first sheet's comments and table.
void ReadLikeTheLoader(TXw12FileDataImpl& data) {
  TOPC_XLSX& x = data.Package();
  ReadAll(*x.OpenWorkbook());
  ReadAll(*x.OpenStyles());
  ReadAll(*x.OpenSharedStrings());
  for (const char* id : {"rId1", "rId2"}) {
    // Registers the sheet, which gives it lists of its own. Parts of a sheet that was never
    // registered would be kept in the root list instead.
    data.AddSheetRId(id);
    ReadAll(*x.OpenWorksheet(id));
    if (std::string(id) == "rId1") {
      // The table belongs to sheet rId1 and is looked up through the current sheet, so it has to
      // be read before CloseSheet.
      ReadAll(*x.OpenTable("rId5"));
      x.CloseTable();
    }
    x.CloseSheet();
    // Comes after CloseSheet without harm, because comments are looked up by the sheet's id.
    if (std::string(id) == "rId1") ReadAll(*x.OpenComments(id));
  }
}

// ClosePackage reads the unread parts out of the archive, so the stream must live at least until
// then; afterwards the lists hold the data.
TEST(Xw12FileData, ClosePackageKeepsUnreadParts) {
  TMemoryStream s(Fixture("opc/relative.xlsx"));
  TXw12FileDataImpl data;
  data.OpenPackage(s);
  ReadLikeTheLoader(data);
  data.ClosePackage();
  EXPECT_EQ(data.Package().State(), 0);
  // The list a part goes to follows from its parent: children of a registered sheet go to that
  // sheet, children of the workbook to the workbook, and all that lies deeper to the root list.
  // The cache records stand there twice because two branches lead to them. The two docProps parts
  // are missing from the lists although the reader above opens neither.
  EXPECT_EQ(Lists(Saved(data)),
            // Under the drawing, which was not read.
            "root: ../media/image1.png\n"
            "root: ../charts/chart1.xml\n"
            "root: ../media/image2.png\n"  // named only by a chart
            "root: style1.xml\n"
            "root: colors1.xml\n"
            // Under the table, which was read.
            "root: ../queryTables/queryTable1.xml\n"
            // Under the pivot table (its own tree) and under the workbook.
            "root: ../pivotCache/pivotCacheDefinition1.xml\n"
            "root: pivotCacheRecords1.xml\n"
            "root: pivotCacheRecords1.xml\n"
            // Not the calculation chain.
            "workbook: theme/theme1.xml\n"
            "workbook: externalLinks/externalLink1.xml\n"
            "workbook: pivotCache/pivotCacheDefinition1.xml\n"
            "workbook: connections.xml\n"
            "workbook: chartsheets/sheet3.xml\n"
            // Not the printer settings; the External hyperlink without data.
            "sheet rId1: ../drawings/drawing1.xml\n"
            "sheet rId1: http://example.com/a (no data)\n"
            "sheet rId1: ../drawings/vmlDrawing1.vml\n"
            "sheet rId1: ../pivotTables/pivotTable1.xml\n");
  std::vector<SavedPart> parts = Saved(data);
  for (const SavedPart& p : parts) {
    if (p.path == "theme/theme1.xml") {
      EXPECT_EQ(p.contentType, "application/vnd.openxmlformats-officedocument.theme+xml");
      // The inflate-limit test relies on this size: its theme must not fit into a room of 2000
      // bytes.
      EXPECT_GT(p.size, 20000u);
    }
    if (p.path == "../media/image2.png") {
      // 520 bytes in all, which fits into that same room.
      EXPECT_EQ(p.size, 8u + 512u);
      EXPECT_EQ(p.relType, Rel("image"));
    }
  }
}

// A table part that no reader opened is kept in the sheet's table list.
TEST(Xw12FileData, UnreadTableInTheSheetsTableList) {
  TMemoryStream s(Fixture("opc/relative.xlsx"));
  TXw12FileDataImpl data;
  data.OpenPackage(s);
  data.AddSheetRId("rId1");
  // The sheet is read but its table and comments are not. Sheet 2 is neither registered nor
  // opened, so it is kept as an ordinary part of the workbook.
  ReadAll(*data.Package().OpenWorksheet("rId1"));
  data.Package().CloseSheet();
  data.ClosePackage();
  const std::string lists = Lists(Saved(data));
  EXPECT_NE(lists.find("tables rId1: ../tables/table1.xml\n"), std::string::npos) << lists;
  EXPECT_NE(lists.find("root: ../queryTables/queryTable1.xml\n"), std::string::npos) << lists;
  EXPECT_NE(lists.find("sheet rId1: ../comments1.xml\n"), std::string::npos) << lists;
  EXPECT_NE(lists.find("workbook: worksheets/sheet2.xml\n"), std::string::npos) << lists;
}

TEST(Xw12FileData, MacroProjectKeptByteForByte) {
  TMemoryStream s(Fixture("opc/macro.xlsm"));
  TXw12FileDataImpl data;
  data.OpenPackage(s);
  data.AddSheetRId("rId1");
  ReadAll(*data.Package().OpenWorkbook());
  ReadAll(*data.Package().OpenWorksheet("rId1"));
  data.Package().CloseSheet();
  data.ClosePackage();
  // Workbook and sheet were read, which leaves the macro project as the one unread part below the
  // workbook.
  ASSERT_EQ(data.WorkbookFiles().Count(), 1);
  TXLSSavedFileData* vba = data.WorkbookFiles().Items(0);
  EXPECT_EQ(vba->Path, "vbaProject.bin");
  std::string want;
  // Every byte value in order, sixteen times, and then a hundred pairs: 16 * 256 + 200 = 4296
  // bytes. Any conversion of text or line ends on the way would alter some of them.
  for (int i = 0; i < 16; ++i)
    for (int b = 0; b < 256; ++b) want += static_cast<char>(b);
  // The length is given because the literal begins with a zero byte, at which the plain conversion
  // from a C string would stop.
  for (int i = 0; i < 100; ++i) want += std::string("\x00\xff", 2);
  ASSERT_NE(vba->Data, nullptr);
  EXPECT_EQ(vba->Data->Data(), want);
}

TEST(Xw12FileData, InflateLimitKeepsPartsWithoutData) {
  TMemoryStream s(Fixture("opc/relative.xlsx"));
  TXw12FileDataImpl data;
  data.OpenPackage(s);
  ReadLikeTheLoader(data);
  // Room for the small parts before the theme, not for the theme.
  auto* zip = static_cast<TXLSZipArchiveIntfXLS*>(data.Package().Zip());
  // The limit covers everything inflated since opening, so the room is added to what
  // ReadLikeTheLoader has used already. The 520 bytes of image2 still fit; the theme with its more
  // than 20000 does not.
  zip->Archive().SetInflateLimit(zip->Archive().Inflated() + 2000);
  // Attached just before the close, so that it gathers the warnings of ClosePackage alone.
  WarnLines warn;
  data.ClosePackage();
  std::string lists = Lists(Saved(data));
  EXPECT_NE(lists.find("root: ../media/image2.png\n"), std::string::npos) << lists;
  // Crossing the limit does not make the close fail. The part stays in its list with relationship
  // and path, just without data, and a warning names it.
  EXPECT_NE(lists.find("workbook: theme/theme1.xml (no data)\n"), std::string::npos) << lists;
  const std::string log = warn.Appender.GetText();
  EXPECT_NE(log.find("Part \"xl/theme/theme1.xml\" of the workbook is kept without data: ZIP package exceeds the "
                     "inflate limit"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("image2.png"), std::string::npos) << log;
}

TEST(Xw12FileData, OrphanSheetPartsGoToTheRootList) {
  TMemoryStream s(Fixture("opc/orphan.xlsx"));
  TXw12FileDataImpl data;
  data.OpenPackage(s);
  // Only rId1 is registered. The other sheet of the workbook stays unknown to the holder.
  data.AddSheetRId("rId1");
  ReadAll(*data.Package().OpenWorkbook());
  ReadAll(*data.Package().OpenWorksheet("rId1"));
  data.Package().CloseSheet();
  data.ClosePackage();
  // sheet9 hangs below the workbook and goes to that list. Its drawing would belong to a sheet
  // list, but an unregistered sheet has none, so the root list takes it.
  EXPECT_EQ(Lists(Saved(data)), "root: ../drawings/drawing9.xml\nworkbook: worksheets/sheet9.xml\n");
}

TEST(Xw12FileData, MissingUnreadPartIsSkipped) {
  TMemoryStream s(Fixture("opc/missing_part.xlsx"));
  TXw12FileDataImpl data;
  data.OpenPackage(s);
  WarnLines warn;
  data.ClosePackage();
  // The part is kept in its list with a mark for the missing data. Unlike a part that crosses the
  // inflate limit, an entry that is absent from the archive is not worth a warning, as the empty
  // log shows.
  EXPECT_NE(Lists(Saved(data)).find("workbook: worksheets/sheet2.xml (no data)\n"), std::string::npos);
  EXPECT_EQ(warn.Appender.GetText(), "");
}

TEST(Xw12FileData, DamagedThenGoodPackage) {
  TXw12FileDataImpl data;
  // One holder goes through all the rounds, so anything a failed or aborted load leaves behind
  // would disturb the good package after it.
  for (const char* bad : {"opc/no_content_types.xlsx", "opc/strict.xlsx", "ten_bytes.bin"}) {
    SCOPED_TRACE(bad);
    TMemoryStream damaged(Fixture(bad));
    EXPECT_NE(MessageOf([&] { data.OpenPackage(damaged); }), "(nothing raised)");
    TMemoryStream good(Fixture("opc/relative.xlsx"));
    data.OpenPackage(good);
    EXPECT_NE(data.Package().Workbook(), nullptr);
    // A load that fails half way: Clear closes the package.
    data.Clear();
    EXPECT_EQ(data.Package().State(), 0);
    EXPECT_EQ(data.Package().Root()->ChildCount(), 0);
    // With the package closed there is no archive to read from, and the answer is null instead of
    // an error.
    EXPECT_EQ(data.Package().OpenContentTypes(), nullptr);
    // The same stream is opened a second time without being rewound here: opening must not depend
    // on its position.
    data.OpenPackage(good);
    data.ClosePackage();
    data.Clear();
  }
}

TEST(Xw12FileData, PropertiesContentTypesAndSheetIds) {
  TXw12FileDataImpl data;
  // Tells a missing node from an empty one: "(none)" means that Find gave nothing, while an empty
  // string is the text of a node that exists.
  auto core = [&](const char* path) {
    TXbdSimpleDOMNode* n = data.CoreProperties().Find(path);
    return n ? n->Text() : std::string("(none)");
  };
  // Defaults without a core-properties part.
  EXPECT_EQ(data.CoreProperties().Root()->QName(), "cp:coreProperties");
  EXPECT_EQ(core("dcterms:created"), "2000-01-01T12:00:00Z");
  EXPECT_EQ(core("dcterms:modified"), "2000-01-01T12:00:00Z");
  EXPECT_EQ(*data.CoreProperties().Find("dcterms:created")->Attribute("xsi:type"), "dcterms:W3CDTF");
  EXPECT_EQ(core("dc:creator"), "");
  EXPECT_EQ(core("cp:lastModifiedBy"), "");
  EXPECT_EQ(*data.CoreProperties().Root()->Attribute("xmlns:dcmitype"), "http://purl.org/dc/dcmitype/");
  ASSERT_EQ(data.AppProperties().NamespaceCount(), 2);
  EXPECT_EQ(data.AppProperties().Namespaces(1).first, "xmlns:vt");
  // Both accessors lead to the same document, so a change made through one is seen through the
  // other.
  EXPECT_EQ(data.DocProps(), &data.CoreProperties());

  TMemoryStream prefixed(Fixture("opc/prefixed.xlsx"));
  data.OpenPackage(prefixed);
  EXPECT_EQ(core("dcterms:created"), "2000-01-01T12:00:00Z");  // no core part
  EXPECT_EQ(data.ContentTypes().Types().Override.Count(), 1);
  data.Clear();

  TMemoryStream relative(Fixture("opc/relative.xlsx"));
  data.OpenPackage(relative);
  EXPECT_EQ(core("dc:creator"), "Fixture Maker");
  // The part replaces the defaults as a whole. The fixture has no creation date, and the default
  // one must not shine through.
  EXPECT_EQ(core("dcterms:created"), "(none)");
  EXPECT_EQ(data.ContentTypes().Types().Override.Count(), 2);
  EXPECT_EQ(data.ContentTypes().Types().Default.Count(), 2);
  data.AddSheetRId("rId1");
  data.AddSheetRId("rId2");
  // Registering an id again adds another entry; the list is in order of the calls and does not
  // drop duplicates.
  data.AddSheetRId("rId1");
  EXPECT_EQ(data.SheetIdCount(), 3);
  EXPECT_EQ(data.SheetIds(2), "rId1");
  // The search by id ignores letter case, as the package lookups do.
  EXPECT_NE(data.FindSavedSheet("RID2"), nullptr);
  EXPECT_EQ(data.FindSavedSheet("rId9"), nullptr);
  data.Clear();
  EXPECT_EQ(data.SheetIdCount(), 0);
  // Clear puts the default properties back: the creator exists again and is empty.
  EXPECT_EQ(core("dc:creator"), "");
  // The content types are read again on the next open, not added to.
  data.OpenPackage(relative);
  EXPECT_EQ(data.ContentTypes().Types().Override.Count(), 2);
  data.Clear();

  // The flag reads the package through libzip, to the same result.
  data.SetOwnZip(true);
  data.OpenPackage(relative);
  // The type of the archive is checked because nothing else here would show which one was used:
  // both must give the same result.
  EXPECT_NE(dynamic_cast<TXLSZipArchiveIntfLibZip*>(data.Package().Zip()), nullptr);
  EXPECT_EQ(core("dc:creator"), "Fixture Maker");
  EXPECT_EQ(data.ContentTypes().Types().Override.Count(), 2);
  std::string tree;
  Dump(data.Package().Root(), 0, tree);
  TOPC_XLSX own;
  // The same bytes through our own archive. The tree read through libzip was already written out
  // above, so two plain texts are compared.
  own.OpenRead(relative, false);
  std::string ownTree;
  Dump(own.Root(), 0, ownTree);
  EXPECT_EQ(tree, ownTree);
  data.ClosePackage();
}

TEST(XbdSimpleDOM, TreeOperations) {
  TXbdSimpleDOMImpl dom;
  // The input is deliberately loose: one attribute has no quotes and the prefix o is bound to no
  // namespace. Both are accepted, and names keep their prefix as written.
  dom.LoadFromText(
      "<?xml version=\"1.0\"?>\n<xml xmlns:x=\"urn:x\"><x:ClientData ObjectType=Note>"
      "<x:Row>3</x:Row><x:Column>1</x:Column><x:Row>9</x:Row></x:ClientData>"
      "<o:shape id='a &amp; b'/></xml>");
  ASSERT_NE(dom.Root(), nullptr);
  EXPECT_EQ(dom.Root()->QName(), "xml");
  // The path starts below the root, whose own name is left out, and the first match wins: 3 and
  // not the later 9.
  EXPECT_EQ(dom.Find("x:ClientData/x:Row")->Text(), "3");
  EXPECT_EQ(dom.Find("x:ClientData/x:Column")->Text(), "1");
  EXPECT_EQ(dom.Find("x:ClientData/x:Nothing"), nullptr);
  EXPECT_EQ(*dom.Find("x:ClientData")->Attribute("ObjectType"), "Note");  // without quotes
  EXPECT_EQ(*dom.Find("o:shape")->Attribute("id"), "a & b");
  EXPECT_EQ(dom.Find("o:shape")->LocalName(), "shape");
  EXPECT_EQ(*dom.Root()->Attribute("xmlns:x"), "urn:x");
  TXbdSimpleDOMNode* data = dom.Find("x:ClientData");
  ASSERT_EQ(data->ChildCount(), 3);
  // Hands the node over to the caller. It loses its parent and the following children move up by
  // one, so the second Row becomes the first match further down.
  std::unique_ptr<TXbdSimpleDOMNode> row = data->TakeChild(0);
  EXPECT_EQ(row->Text(), "3");
  EXPECT_EQ(row->Parent(), nullptr);
  EXPECT_EQ(data->ChildCount(), 2);
  EXPECT_EQ(dom.Find("x:ClientData/x:Row")->Text(), "9");
  // Two children are left, so index 5 raises; unlike Find, Child does not answer with null.
  EXPECT_EQ(MessageOf([&] { data->Child(5); }), "List index out of bounds (5)");
  // A document type declaration is refused: nothing it declares is expanded.
  EXPECT_EQ(MessageOf([&] { dom.LoadFromText("<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>"); }),
            "Document type declaration in XML refused");
  dom.Clear();
  // After Clear there is no root at all, and Find must cope with that by giving null.
  EXPECT_EQ(dom.Root(), nullptr);
  EXPECT_EQ(dom.Find(""), nullptr);
}

TEST(XLSPivotHolders, CachesAndTables) {
  TXLSPivotCacheDefinitionsImpl caches;
  // The pointer is used again after the second Add, so entries must keep their address while the
  // list grows.
  TXLSPivotCacheDefinition* a = caches.Add();
  a->CacheId = 5;
  // Definition and Records are there as soon as the entry is added; the caller fills them and does
  // not create them.
  a->Definition->LoadFromText("<pivotCacheDefinition r:id=\"rId1\"/>");
  a->Records->Data.WriteBuffer("\x01\x02", 2);
  TXLSPivotCacheDefinition* b = caches.Add();
  b->CacheId = 7;
  EXPECT_EQ(caches.FindByCacheId(7), b);
  EXPECT_EQ(caches.FindByCacheId(6), nullptr);
  TXLSPivotTablesImpl tables;
  TXLSPivotTable* t = tables.Add();
  t->CacheDefinition = caches.FindByCacheId(5);
  // Setting the pointer does not count the use. Whoever links a table to a cache has to raise the
  // count as well.
  ++t->CacheDefinition->UseCount;
  EXPECT_EQ(a->UseCount, 1);
  EXPECT_EQ(a->Records->Data.Data(), std::string("\x01\x02", 2));
  // From here on neither a, b nor the table's link to its cache is used, since Clear drops the
  // entries they point to.
  caches.Clear();
  EXPECT_EQ(caches.Count(), 0);
}

// ---------------------------------------------------------------------------
// The seam: the model holds the concrete holders once the library registered.

TEST(XlsxSeam, ModelHoldsConcreteHolders) {
  // Starts from a known state, whatever earlier tests registered. Registering has to come before
  // CreateModel, because the model gets its holders while it is being created.
  ResetXlsxServices();
  RegisterXlsxReader();
  TXLSErrorManager errors;
  TXw12Manager manager(nullptr, &errors);
  manager.CreateModel();
  // The model knows its holders by base types, so the casts prove that the registered classes were
  // really used. This first one is asserted because the rest of the test works through it.
  auto* fileData = dynamic_cast<TXw12FileDataImpl*>(manager.FileData.get());
  ASSERT_NE(fileData, nullptr);
  EXPECT_EQ(fileData->Manager(), &manager);
  // The model's document properties point into the file data and are no copy of it.
  EXPECT_EQ(manager.DocProps->DOM, &fileData->CoreProperties());
  auto* caches = dynamic_cast<TXLSPivotCacheDefinitionsImpl*>(manager.Workbook->PivotCaches.get());
  ASSERT_NE(caches, nullptr);
  auto* connections = dynamic_cast<TXbdSimpleDOMImpl*>(manager.Workbook->Connections.get());
  ASSERT_NE(connections, nullptr);
  // The holders of a sheet are made when the sheet is added, so they are checked on a new one.
  TXw12DataWorksheet* sheet = manager.Worksheets->Add(-1);
  EXPECT_NE(dynamic_cast<TXLSPivotTablesImpl*>(sheet->PivotTables.get()), nullptr);
  EXPECT_NE(dynamic_cast<TXbdSimpleDOMImpl*>(sheet->ExtensionDOM.get()), nullptr);

  TMemoryStream s(Fixture("opc/relative.xlsx"));
  fileData->OpenPackage(s);
  fileData->AddSheetRId("rId1");
  // Leaves saved parts in the lists. Without them the empty lists after Clear would prove nothing.
  fileData->ClosePackage();
  caches->Add()->CacheId = 1;
  connections->LoadFromText("<connections/>");
  // One call has to reach every holder: saved parts, sheet ids, package, properties, pivot caches
  // and connections.
  manager.Clear();
  EXPECT_EQ(fileData->SheetIdCount(), 0);
  EXPECT_EQ(fileData->RootFiles().Count(), 0);
  EXPECT_EQ(fileData->WorkbookFiles().Count(), 0);
  EXPECT_EQ(fileData->Package().Root()->ChildCount(), 0);
  // The package that was read has no creation date, so finding the default one shows that the
  // properties were reset, not just kept.
  EXPECT_EQ(fileData->CoreProperties().Find("dcterms:created")->Text(), "2000-01-01T12:00:00Z");
  EXPECT_EQ(caches->Count(), 0);
  EXPECT_EQ(connections->Root(), nullptr);
  // Takes the registration back so that later tests do not inherit it.
  ResetXlsxServices();
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing: the documents, and whole packages.

namespace {

// The writer ends the declaration and every element line with a lone carriage return, and the
// expected texts below are compared byte for byte.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";
const std::string kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";

// The same five fields as in the reading test, so that a document as built and one as loaded can
// be compared directly.
std::vector<std::string> RelationshipLines(TXBDDocOPC& doc) {
  std::vector<std::string> out;
  for (int i = 0; i < doc.Relationships().Relationship.Count(); ++i) {
    const auto* r = doc.Relationships().Relationship.Items(i);
    out.push_back(r->Id + "|" + r->Type + "|" + r->Target + "|" + std::to_string(r->TargetMode) + "|" + r->Text);
  }
  return out;
}

// Every item below the root as "id|type|target|mode|text", depth first.
void Tree(const TOPCItem* item, int depth, std::string& out) {
  // Unlike Dump this shows type, mode and text and gives the target as written in place of the
  // part name, so a difference in any written field is seen.
  for (int i = 0; i < item->ChildCount(); ++i) {
    const TOPCItem* c = item->GetItems(i);
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + c->RelationshipId() + "|" + c->RelType() + "|" +
           c->TargetOf() + "|" + std::to_string(c->TargetMode()) + "|" + c->Text() + "\n";
    Tree(c, depth + 1, out);
  }
}

std::vector<std::string> TypeLines(TOPC_ContentTypes& types) {
  std::vector<std::string> out;
  for (int i = 0; i < types.Count(); ++i) {
    const TOPC_ContentType* t = types.GetItems(i);
    // The first letter tells the two kinds apart, O for an override and D for a default. The round
    // trip sorts by that letter.
    out.push_back(std::string(dynamic_cast<const TOPC_ContentTypeOverride*>(t) ? "O " : "D ") + t->Key + " " +
                  t->ContentType);
  }
  return out;
}

}  // namespace

TEST(OPCDocuments, SaveThenLoad) {
  TXBDDocOPC rels;
  rels.Root().Attributes.AddNameValue("xmlns", kRelsNs);
  // One relationship for each state of the mode: 255 writes no TargetMode attribute, 0 writes
  // External and 1 writes Internal. The second also carries characters that need escaping, in an
  // attribute and in the text.
  const struct {
    const char* id;
    std::string type;
    const char* target;
    uint8_t mode;
    const char* text;
  } relationships[] = {
      {"rId1", Rel("worksheet"), "worksheets/sheet1.xml", 255, ""},
      {"rId2", Rel("hyperlink"), "https://example.com/?a=1&b=\"2\"", 0, "link <text>"},
      {"rId3", Rel("styles"), "styles.xml", 1, ""},
  };
  for (const auto& r : relationships) {
    auto* item = rels.Relationships().Relationship.Add();
    item->Id = r.id;
    item->Type = r.type;
    item->Target = r.target;
    item->TargetMode = r.mode;
    item->Text = r.text;
  }
  // Id, Type and Target of each, the TargetMode of two, one text.
  EXPECT_EQ(rels.Root().CountAssigned(), 3 * 3 + 2 + 1);
  EXPECT_EQ(rels.Relationships().Relationship.FAssigned, 1);
  TMemoryStream saved;
  rels.SaveToStream(saved);
  // Fixed by this text: the attribute order TargetMode, Target, Type, Id, the blank before the
  // closing bracket, and the short form for an element without text.
  EXPECT_EQ(saved.Data(),
            kDeclaration + "<Relationships xmlns=\"" + kRelsNs + "\" >\r" +
                "<Relationship Target=\"worksheets/sheet1.xml\" Type=\"" + Rel("worksheet") + "\" Id=\"rId1\" />\r" +
                "<Relationship TargetMode=\"External\" Target=\"https://example.com/?a=1&amp;b=&quot;2&quot;\" Type=\"" +
                Rel("hyperlink") + "\" Id=\"rId2\" >link &lt;text&gt;</Relationship>\r" +
                "<Relationship TargetMode=\"Internal\" Target=\"styles.xml\" Type=\"" + Rel("styles") +
                "\" Id=\"rId3\" />\r" + "</Relationships>\r");
  TXBDDocOPC loaded;
  // Saving leaves the position at the end of the stream, so it has to be rewound before loading.
  saved.SetPosition(0);
  loaded.LoadFromStream(saved);
  EXPECT_EQ(RelationshipLines(loaded), RelationshipLines(rels));
  EXPECT_EQ(loaded.Root().Attributes.Text(), "xmlns=\"" + kRelsNs + "\"\n");

  // Lists of defaults and overrides, then the lone ones in a document of
  // their own (a document has one element at the top).
  TXBDDocContentType types;
  types.Root().Attributes.AddNameValue("xmlns", kTypesNs);
  for (const auto& [ext, type] : {std::pair{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                                  std::pair{"xml", "application/xml"}}) {
    auto* d = types.Types().Default.Add();
    d->Extension = ext;
    d->ContentType = type;
  }
  for (const auto& [part, type] : {std::pair{"/xl/workbook.xml", "wb"}, std::pair{"/xl/a&b.xml", "t<1>"}}) {
    auto* o = types.Types().Override.Add();
    o->PartName = part;
    o->ContentType = type;
  }
  TMemoryStream typesSaved;
  types.SaveToStream(typesSaved);
  // The order of the attributes differs between the two: a default starts with Extension, an
  // override with ContentType. Defaults come before overrides.
  EXPECT_EQ(typesSaved.Data(),
            kDeclaration + "<Types xmlns=\"" + kTypesNs + "\" >\r" +
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />\r"
                "<Default Extension=\"xml\" ContentType=\"application/xml\" />\r"
                "<Override ContentType=\"wb\" PartName=\"/xl/workbook.xml\" />\r"
                "<Override ContentType=\"t&lt;1&gt;\" PartName=\"/xl/a&amp;b.xml\" />\r"
                "</Types>\r");
  TXBDDocContentType typesLoaded;
  typesSaved.SetPosition(0);
  typesLoaded.LoadFromStream(typesSaved);
  ASSERT_EQ(typesLoaded.Types().Default.Count(), 2);
  ASSERT_EQ(typesLoaded.Types().Override.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(typesLoaded.Types().Default.Items(i)->Extension, types.Types().Default.Items(i)->Extension);
    EXPECT_EQ(typesLoaded.Types().Default.Items(i)->ContentType, types.Types().Default.Items(i)->ContentType);
    EXPECT_EQ(typesLoaded.Types().Override.Items(i)->PartName, types.Types().Override.Items(i)->PartName);
    EXPECT_EQ(typesLoaded.Types().Override.Items(i)->ContentType, types.Types().Override.Items(i)->ContentType);
  }
  for (const bool isDefault : {true, false}) {
    // Fills the single element that sits directly in the document root instead of one in the Types
    // lists. Then Default or Override is itself the top element and carries the namespace.
    TXBDDocContentType lone;
    lone.Root().Attributes.AddNameValue("xmlns", kTypesNs);
    if (isDefault) {
      lone.Root().Default.Extension = "png";
      lone.Root().Default.ContentType = "image/png";
    } else {
      lone.Root().Override.PartName = "/a.xml";
      lone.Root().Override.ContentType = "t";
    }
    TMemoryStream loneSaved;
    lone.SaveToStream(loneSaved);
    EXPECT_EQ(loneSaved.Data(), kDeclaration + (isDefault ? "<Default xmlns=\"" + kTypesNs +
                                                                "\" Extension=\"png\" ContentType=\"image/png\" />\r"
                                                          : "<Override xmlns=\"" + kTypesNs +
                                                                "\" ContentType=\"t\" PartName=\"/a.xml\" />\r"));
    TXBDDocContentType loneLoaded;
    loneSaved.SetPosition(0);
    loneLoaded.LoadFromStream(loneSaved);
    EXPECT_EQ(loneLoaded.Root().Default.Extension, lone.Root().Default.Extension);
    EXPECT_EQ(loneLoaded.Root().Default.ContentType, lone.Root().Default.ContentType);
    EXPECT_EQ(loneLoaded.Root().Override.PartName, lone.Root().Override.PartName);
    EXPECT_EQ(loneLoaded.Root().Override.ContentType, lone.Root().Override.ContentType);
    // The lone element must come back in the same place and not slip into the lists.
    EXPECT_EQ(loneLoaded.Types().Default.Count() + loneLoaded.Types().Override.Count(), 0);
  }
  // Kept document-element attributes are written escaped again.
  TXBDDocOPC kept;
  // The extra namespace is not known to the reader but has to survive a load and a save, with &
  // and < escaped again.
  TMemoryStream keptXml("<Relationships xmlns=\"" + kRelsNs + "\" xmlns:x=\"urn:a&amp;b&lt;c\">"
                        "<Relationship Id=\"r\" Type=\"t\" Target=\"z\"/></Relationships>");
  kept.LoadFromStream(keptXml);
  TMemoryStream keptSaved;
  kept.SaveToStream(keptSaved);
  EXPECT_NE(keptSaved.Data().find(" xmlns:x=\"urn:a&amp;b&lt;c\" >"), std::string::npos) << keptSaved.Data();
  TXBDDocOPC keptLoaded;
  keptSaved.SetPosition(0);
  keptLoaded.LoadFromStream(keptSaved);
  EXPECT_EQ(keptLoaded.Root().Attributes.Text(), kept.Root().Attributes.Text());
  EXPECT_EQ(RelationshipLines(keptLoaded), RelationshipLines(kept));

  // Nothing assigned: the declaration alone.
  TXBDDocOPC empty;
  TMemoryStream emptySaved;
  empty.SaveToStream(emptySaved);
  EXPECT_EQ(emptySaved.Data(), kDeclaration);
}

TEST(OPCDocuments, WorksheetThroughTheDocumentWriter) {
  // The cell as it should come back. An empty field means that its attribute or element is not
  // written.
  struct Cell {
    std::string r, t, v, f, inlineText;
  };
  // Row 2 is left out and row 4 has no cells, so both a gap and an empty row are covered. The
  // literal with the UTF-8 bytes is split before its last "e", since that letter would otherwise
  // be read as part of the hex escape.
  const std::vector<std::pair<int, std::vector<Cell>>> rows = {
      {1, {{"A1", "", "42", "", ""}, {"B1", "s", "0", "", ""}, {"C1", "str", "6", "SUM(A1:A3)", ""}}},
      {3, {{"A3", "inlineStr", "", "", "a<b & \"c\" Gr\xC3\xBC\xC3\x9F" "e"}, {"B3", "b", "1", "", ""}}},
      {4, {}},
  };
  TMemoryStream part;
  {
    TXBDDocXLSX doc;
    TXbdWriteXML& w = doc.Writer();
    w.BeginDocument(part);
    // Attributes are handed over before their element: the writer collects them and puts them on
    // the next BeginElement or EmptyElement.
    w.AddAttribute("xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    w.BeginElement("worksheet");
    w.AddAttribute("ref", "A1:C4");
    w.EmptyElement("dimension");
    w.BeginElement("sheetData");
    for (const auto& [r, cells] : rows) {
      w.AddAttribute("r", std::to_string(r));
      // A row without cells is written in the short form and has no end to close, hence the
      // continue past EndElement.
      if (cells.empty()) {
        w.EmptyElement("row");
        continue;
      }
      w.BeginElement("row");
      for (const Cell& c : cells) {
        w.AddAttribute("r", c.r);
        if (!c.t.empty()) w.AddAttribute("t", c.t);
        w.BeginElement("c");
        // The formula goes before the value, the order that the format lays down for the children
        // of a cell.
        if (!c.f.empty()) w.SimpleElement("f", c.f);
        if (!c.v.empty()) w.SimpleElement("v", c.v);
        if (!c.inlineText.empty()) {
          w.BeginElement("is");
          w.SimpleElement("t", c.inlineText);
          w.EndElement();
        }
        w.EndElement();
      }
      w.EndElement();
    }
    // These two close sheetData and worksheet. EndElement takes no name and closes the innermost
    // open element, so the calls must match the begins exactly, as the depth of zero confirms.
    w.EndElement();
    w.EndElement();
    EXPECT_EQ(w.Depth(), 0);
  }
  TXBDDocXLSX loaded;
  std::vector<std::string> complaints;
  // Gathers parse complaints in a list so that the test can demand that there are none.
  loaded.Errors().SetOnError([&](TXbdPErrors& e) { complaints.push_back(e.Message()); });
  TCT_Worksheet& ws = loaded.Worksheet();
  std::vector<std::pair<int, std::vector<Cell>>> got;
  // Cells are delivered one by one while the stream is being read, so the callbacks must be set
  // before LoadFromStream. The cell comes by reference, and its values are copied out on the spot.
  ws.sheetData.row.OnCell = [&](TCT_Cell& c) {
    const int r = ws.sheetData.row.r;
    // Opens a new entry as soon as the row number changes. The row's own attributes are already
    // read when its cells arrive.
    if (got.empty() || got.back().first != r) got.push_back({r, {}});
    // The order follows the numeric values of c.t. A number is written without a type and comes
    // back as "n", so that one is turned into the empty type for the comparison.
    static const char* const kTypes[] = {"b", "n", "d", "e", "s", "str", "inlineStr"};
    std::string type = c.t < 7 ? kTypes[c.t] : "?";
    if (type == "n") type.clear();
    got.back().second.push_back({c.r, type, c.v, c.f.Text, std::string(c.is.t)});
  };
  std::vector<int> rowNumbers;
  // Called for rows without cells too: row 4 appears here although it never reaches OnCell.
  ws.sheetData.OnRow = [&](TCT_Row& r) { rowNumbers.push_back(r.r); };
  part.SetPosition(0);
  loaded.LoadFromStream(part);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(complaints.empty()) << complaints.front();
  EXPECT_EQ(ws.dimension.ref, "A1:C4");
  EXPECT_EQ(rowNumbers, (std::vector<int>{1, 3, 4}));
  // Rows 1 and 3; the empty row 4 is the last one, so got[i] and rows[i] still mean the same row.
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, rows[i].first);
    ASSERT_EQ(got[i].second.size(), rows[i].second.size());
    for (size_t j = 0; j < got[i].second.size(); ++j) {
      const Cell& a = got[i].second[j];
      const Cell& b = rows[i].second[j];
      EXPECT_EQ(a.r + "|" + a.t + "|" + a.v + "|" + a.f + "|" + a.inlineText,
                b.r + "|" + b.t + "|" + b.v + "|" + b.f + "|" + b.inlineText);
    }
  }
}

TEST(OPCWrite, PackageRoundTrip) {
  const std::string workbookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
  const std::string sheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
  const std::string drawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";
  // Root, workbook, sheet and drawing level are all present. The image holds zero bytes, so its
  // length of 10 is given.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml", "<workbook/>"},
      {"xl/worksheets/sheet1.xml", "<worksheet/>"},
      {"xl/styles.xml", "<styleSheet/>"},
      {"xl/drawings/drawing1.xml", "<wsDr/>"},
      {"xl/media/image1.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
      {"docProps/core.xml", "<coreProperties/>"},
  };
  for (const bool platformZip : {false, true}) {
    SCOPED_TRACE(platformZip ? "libzip" : "own ZIP");
    TMemoryStream out;
    std::string writtenTree;
    std::vector<std::string> writtenTypes;
    {
      TOPC_XLSX pkg;
      pkg.OpenWrite(out, platformZip);
      EXPECT_EQ(pkg.State(), 2);
      // The parts, through every way in.
      TXLSZipArchiveIntf& zip = *pkg.Zip();
      for (size_t i = 0; i < parts.size(); ++i) {
        const auto& [name, bytes] = parts[i];
        TMemoryStream s(bytes);
        // Spreads the parts over the three ways of adding: workbook and drawing by full name,
        // sheet and image by folder and file name, styles and core properties through a stream.
        if (i % 3 == 0) {
          zip.AddFile(name, s);
        } else if (i % 3 == 1) {
          // "xl/worksheets/sheet1.xml" becomes "xl/worksheets" and "sheet1.xml"; the slash between
          // them belongs to neither. All names that come here have one.
          const size_t slash = name.rfind('/');
          zip.AddFileIn(name.substr(0, slash), name.substr(slash + 1), s);
        } else {
          std::unique_ptr<TStream> w = zip.CreateFile(name);
          w->WriteBuffer(bytes.data(), int64_t(bytes.size()));
          // The stream goes back to the archive, which finishes the entry before the next one is
          // begun.
          zip.CloseFile(std::move(w));
        }
      }
      TXBDDocOPC rels;
      // Fills a relationship in a scratch document and hangs an item made from it below the
      // parent. The returned item serves as the parent for the next level.
      auto add = [&](TOPCItem* parent, const char* id, const std::string& type, const char* target, uint8_t mode,
                     const char* text = "") {
        auto* r = rels.Relationships().Relationship.Add();
        r->Id = id;
        r->Type = type;
        r->Target = target;
        r->TargetMode = mode;
        r->Text = text;
        return parent->AddChild(*r);
      };
      TOPCItem* root = pkg.Root();
      TOPCItem* workbook = add(root, "rId1", Rel("officeDocument"), "xl/workbook.xml", 255);
      add(root, "rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
          "docProps/core.xml", 1);
      add(root, "rId3", Rel("hyperlink"), "https://example.com/?a=1&b=2", 0, "a note");
      TOPCItem* sheet = add(workbook, "rId1", Rel("worksheet"), "worksheets/sheet1.xml", 255);
      add(workbook, "rId2", Rel("styles"), "styles.xml", 255);
      TOPCItem* drawing = add(sheet, "rId1", Rel("drawing"), "../drawings/drawing1.xml", 255);
      add(sheet, "rId2", Rel("hyperlink"), "mailto:x@example.com", 0);
      add(drawing, "rId1", Rel("image"), "../media/image1.png", 255);
      // The sheet is added without a leading slash and must still be written with one. The core
      // properties get no override, so the default for xml covers them.
      pkg.ContentTypes().AddOverride("/xl/workbook.xml", workbookType);
      pkg.ContentTypes().AddOverride("xl/worksheets/sheet1.xml", sheetType);
      pkg.ContentTypes().AddOverride("/xl/drawings/drawing1.xml", drawingType);
      pkg.ContentTypes().AddDefault("gif", "image/gif");
      Tree(pkg.Root(), 0, writtenTree);
      // The part lists every default before every override.
      writtenTypes = TypeLines(pkg.ContentTypes());
      // In memory gif comes after the three overrides, because it was added last; in the part it
      // follows emf. The partition has to be stable so that the order within both kinds is kept.
      std::stable_partition(writtenTypes.begin(), writtenTypes.end(),
                            [](const std::string& line) { return line[0] == 'D'; });
      // Close is what writes the content types and the relationships parts, so everything has to
      // be in place before it.
      pkg.Close();
      EXPECT_EQ(pkg.State(), 0);
    }
    // A part that the package writes itself cannot be added by the caller;
    // the failing Close still finishes the archive.
    {
      TMemoryStream clash;
      TOPC_XLSX pkg;
      pkg.OpenWrite(clash, platformZip);
      TMemoryStream s(std::string("<Types/>"));
      pkg.Zip()->AddFile("[Content_Types].xml", s);
      EXPECT_EQ(MessageOf([&] { pkg.Close(); }), "Duplicate file \"[Content_Types].xml\" in Zip");
      // Closed even though Close raised. Reading the archive back below shows that the entry added
      // first is the one that stayed.
      EXPECT_EQ(pkg.State(), 0);
      TMemoryStream in(clash.Data());
      TXLSZipArchiveIntfXLS zip;
      zip.OpenRead(in);
      EXPECT_EQ(ReadAll(*zip.OpenFile("[Content_Types].xml")), "<Types/>");
    }
    // Keeps each result in the build tree under a name of its own; the folder has to exist before
    // the file is written.
    std::filesystem::create_directories(testsupport::BinaryDir() / "tests" / "zip_written");
    testsupport::WriteFile(
        testsupport::BinaryDir() / "tests" / "zip_written" / (platformZip ? "package_libzip.xlsx" : "package_own.xlsx"),
        out.Data());

    // The content-types part and one relationships part, byte for byte.
    {
      TMemoryStream in(out.Data());
      TXLSZipArchiveIntfXLS zip;
      zip.OpenRead(in);
      // The expected part holds the eight defaults of the workbook set, then the added gif, then
      // the overrides in the order they were added.
      std::string types = kDeclaration + "<Types xmlns=\"" + kTypesNs + "\" >\r";
      for (const auto& [ext, type] :
           std::vector<std::pair<std::string, std::string>>{
               {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
               {"xml", "application/xml"},
               {"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"},
               {"bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"},
               {"jpeg", "image/jpeg"},
               {"png", "image/png"},
               {"wmf", "image/x-wmf"},
               {"emf", "image/x-emf"},
               {"gif", "image/gif"}})
        types += "<Default Extension=\"" + ext + "\" ContentType=\"" + type + "\" />\r";
      types += "<Override ContentType=\"" + workbookType + "\" PartName=\"/xl/workbook.xml\" />\r";
      types += "<Override ContentType=\"" + sheetType + "\" PartName=\"/xl/worksheets/sheet1.xml\" />\r";
      types += "<Override ContentType=\"" + drawingType + "\" PartName=\"/xl/drawings/drawing1.xml\" />\r";
      types += "</Types>\r";
      EXPECT_EQ(ReadAll(*zip.OpenFile("[Content_Types].xml")), types);
      // The drawing was given mode 255 and so has no TargetMode attribute. The link has mode 0 and
      // says External.
      EXPECT_EQ(ReadAll(*zip.OpenFile("xl/worksheets/_rels/sheet1.xml.rels")),
                kDeclaration + "<Relationships xmlns=\"" + kRelsNs + "\" >\r" +
                    "<Relationship Target=\"../drawings/drawing1.xml\" Type=\"" + Rel("drawing") +
                    "\" Id=\"rId1\" />\r" + "<Relationship TargetMode=\"External\" Target=\"mailto:x@example.com\" Type=\"" +
                    Rel("hyperlink") + "\" Id=\"rId2\" />\r" + "</Relationships>\r");
      // Relationships parts for the items with children only.
      for (const char* rels : {"_rels/.rels", "xl/_rels/workbook.xml.rels", "xl/drawings/_rels/drawing1.xml.rels"})
        EXPECT_GE(zip.IndexOf(rels), 0) << rels;
      // The styles part has no relationships below it, so no relationships part may be written for
      // it.
      EXPECT_LT(zip.IndexOf("xl/_rels/styles.xml.rels"), 0);
      // Six parts, the content types, and four relationships parts for root, workbook, sheet and
      // drawing: 11 entries. One too many or too few would show here.
      EXPECT_EQ(zip.Count(), int(parts.size()) + 1 + 4);
    }

    // Opened again, by either archive: the same tree, content types and parts.
    for (const bool readPlatformZip : {false, true}) {
      SCOPED_TRACE(readPlatformZip ? "read by libzip" : "read by own ZIP");
      TMemoryStream in(out.Data());
      TOPC_XLSX pkg;
      pkg.OpenRead(in, readPlatformZip);
      std::string tree;
      Tree(pkg.Root(), 0, tree);
      // Targets read back with the mode they were written with: Internal
      // unless External was written.
      std::string expected = writtenTree;
      // A package item does not keep "absent" apart as the bare document does: what was written
      // without a mode is read as 1. The loop ends because each replacement removes one match.
      for (size_t at; (at = expected.find("|255|")) != std::string::npos;) expected.replace(at, 5, "|1|");
      EXPECT_EQ(tree, expected);
      EXPECT_EQ(TypeLines(pkg.ContentTypes()), writtenTypes);
      // Walks the tree with a stack instead of recursion; the order of the visits does not matter
      // here.
      std::vector<TOPCItem*> pending{pkg.Root()};
      int checked = 0;
      while (!pending.empty()) {
        TOPCItem* item = pending.back();
        pending.pop_back();
        for (int i = 0; i < item->ChildCount(); ++i) pending.push_back(item->GetItems(i));
        // The children were put on the stack before this line, so skipping the root does not cut
        // off the tree. External items have no bytes to compare.
        if (item == pkg.Root() || !item->Internal()) continue;
        const auto found = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == item->PartName(); });
        ASSERT_NE(found, parts.end()) << item->PartName();
        EXPECT_EQ(ReadAll(*pkg.OpenItemStream(item)), found->second) << item->PartName();
        ++checked;
      }
      // Every written part is named by exactly one relationship, so six comparisons mean that all
      // parts were reached.
      EXPECT_EQ(checked, int(parts.size()));
      pkg.Close();
    }
  }
}
