// The SpreadsheetML binding and the two package bindings: XML snippets are
// parsed into a fresh document and the tree, the callbacks and the complaints
// are checked.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/UException.h"
#include "core/UStream.h"
#include "xbdDocXLSX.h"
#include "xbdParseContentType.h"
#include "xbdParseOPC.h"

namespace {

// Root makes this the default namespace, and some cases bind it to a prefix of their own, as in
// x:font, x:row and x:worksheet. Those prefixed elements are expected to land in the tree just
// like unprefixed ones, while the same names bound to urn:y are reported and left out.
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// One parsed part: the document and every complaint in order.
struct Parsed {
  // The error callback set in the constructor captures this, so a Parsed must stay at the address
  // where it was built. A copy or a move would leave the callback adding to the old object's list.
  TXBDDocXLSX doc;
  std::vector<std::string> complaints;
  Parsed() {
    doc.Errors().SetOnError([this](TXbdPErrors& e) { complaints.push_back(e.Message()); });
  }
  void Load(const std::string& xml) {
    // The stream is a local built over the caller's string, and both live until LoadFromStream
    // returns. Whatever the tests read later has to come from doc.
    TMemoryViewStream stream(xml);
    doc.LoadFromStream(stream);
  }
};

// The result is held by pointer so that the object keeps its address, which the error callback
// relies on. The setup function runs between construction and loading, because a callback
// installed after Load would miss the elements already read.
std::unique_ptr<Parsed> Parse(const std::string& xml, const std::function<void(Parsed&)>& setup = {}) {
  auto p = std::make_unique<Parsed>();
  if (setup) setup(*p);
  p->Load(xml);
  return p;
}

// The body is pasted in as it is, so special characters in text must already be escaped by the
// caller. The root gets two attributes, xmlns and xmlns:r, and the test of kept document
// attributes counts on exactly these two in this order.
std::string Root(const std::string& name, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + name + " xmlns=\"" + kMain +
         "\" xmlns:r=\"" + kRel + "\">" + body + "</" + name + ">";
}
std::string Ws(const std::string& body) { return Root("worksheet", body); }
std::string Styles(const std::string& body) { return Root("styleSheet", body); }
std::string Wb(const std::string& body) { return Root("workbook", body); }

// Complaints are compared as whole strings, so the row prefix is part of the expectation. It is
// row 0 in each case here, even though Root puts the body after a line break.
std::string Element(const std::string& name) { return "Row 0: Unknown Element \"" + name + "\""; }
std::string Attribute(const std::string& name) { return "Row 0: Unknown Attribute \"" + name + "\""; }

using Complaints = std::vector<std::string>;

// The check inspects the finished tree, and complaints holds the full expected list in order. An
// empty list therefore asserts that nothing at all was reported, not that complaints are ignored.
struct TreeCase {
  const char* name;
  std::string xml;
  std::function<void(Parsed&)> check;
  Complaints complaints;
};

// Each case gets a document of its own, so no state carries over between cases. A failed ASSERT
// inside a check only leaves that lambda, so the comparison of complaints still runs and so do the
// later cases. The trace adds the case name to a failure message.
void RunCases(const std::vector<TreeCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Parse(c.xml);
    c.check(*p);
    EXPECT_EQ(p->complaints, c.complaints);
  }
}

// The index must be below the number of fonts in the snippet, as the pointer is dereferenced
// without a test. The reference points into p's document, so it is valid only while p lives. Fill
// and Border below work the same way.
TCT_Font& Font(Parsed& p, int i = 0) { return *p.doc.Stylesheet().fonts.font.Items(i); }
TCT_Fill& Fill(Parsed& p, int i = 0) { return *p.doc.Stylesheet().fills.fill.Items(i); }
TCT_Border& Border(Parsed& p, int i = 0) { return *p.doc.Stylesheet().borders.border.Items(i); }

// ---------------------------------------------------------------- style types

TEST(BindingStyles, ElementTypes) {
  RunCases({
      {"font with b, i, sz and name",
       Styles("<fonts count=\"1\"><font><b/><i/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"),
       [](Parsed& p) {
         auto& f = Font(p);
         EXPECT_TRUE(f.b.Present());
         // An element written without val, such as <b/>, counts as switched on. An element that is
         // absent reads 0, as strike does below, and Present tells absence apart from an explicit
         // val of 0.
         EXPECT_EQ(f.b.val, 1);
         EXPECT_EQ(f.i.val, 1);
         EXPECT_DOUBLE_EQ(f.sz.val, 11.0);
         EXPECT_EQ(f.name.val, "Calibri");
         EXPECT_FALSE(f.strike.Present());
         EXPECT_EQ(f.strike.val, 0);
         // An absent underline and an empty one differ: without a u element the value is 4, while
         // <u/> gives 0, as the next case shows for its second font.
         EXPECT_EQ(f.u.val, 4);  // none
         // A colour attribute that was not given reads -1, because 0 is a real index or theme
         // number.
         EXPECT_EQ(f.color.indexed, -1);
         EXPECT_EQ(f.color.rgb, -1);
       },
       {}},
      {"boolean property values and underline forms",
       Styles("<fonts><font><b val=\"0\"/><i val=\"yes\"/><u val=\"double\"/></font><font><u/></font></fonts>"),
       [](Parsed& p) {
         EXPECT_EQ(Font(p, 0).b.val, 0);
         // The value "yes" turns this property on, since only the false spellings switch such a
         // property off. Plain boolean attributes treat the same text as false, as applyFont and
         // auto do in the cases below. The conversion test at the end lists both readings side by
         // side.
         EXPECT_EQ(Font(p, 0).i.val, 1);
         EXPECT_EQ(Font(p, 0).u.val, 1);
         EXPECT_EQ(Font(p, 1).u.val, 0);
       },
       {}},
      {"font child reset at each occurrence",
       Styles("<fonts><font><sz val=\"9\"/><color rgb=\"FF00FF00\"/><color theme=\"2\"/><sz/></font></fonts>"),
       [](Parsed& p) {
         // The second sz has no val, so the result is 0 and not the 9 of the first one. Values of
         // an earlier occurrence must not shine through: the second color likewise drops the rgb
         // of the first and keeps only its own theme.
         EXPECT_DOUBLE_EQ(Font(p).sz.val, 0);
         EXPECT_EQ(Font(p).color.rgb, -1);
         EXPECT_EQ(Font(p).color.theme, 2);
       },
       {}},
      {"colours",
       Styles("<colors><mruColors><color theme=\"1\" tint=\"0.399975\"/><color indexed=\"64\"/>"
              "<color rgb=\"FF0000FF\" tint=\"-0.25\" auto=\"yes\"/></mruColors></colors>"),
       [](Parsed& p) {
         auto& l = p.doc.Stylesheet().colors.mruColors.color;
         ASSERT_EQ(l.Count(), 3);
         EXPECT_EQ(l.Items(0)->theme, 1);
         EXPECT_DOUBLE_EQ(l.Items(0)->tint, 0.399975);
         EXPECT_EQ(l.Items(0)->indexed, -1);
         EXPECT_EQ(l.Items(0)->rgb, -1);
         EXPECT_EQ(l.Items(1)->indexed, 64);
         // The field is a signed 32-bit number, and FF0000FF has its top bit set, so the stored
         // value is negative. The cast lets it be compared with the unsigned literal.
         EXPECT_EQ(static_cast<uint32_t>(l.Items(2)->rgb), 0xFF0000FFu);
         EXPECT_DOUBLE_EQ(l.Items(2)->tint, -0.25);
         // The trailing underscore is there because auto is a C++ keyword; operator_ and and_
         // further down have it for the same reason.
         EXPECT_EQ(l.Items(2)->auto_, 0);
       },
       {}},
      {"pattern fills",
       Styles("<fills><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill>"
              "<fill><patternFill/></fill><fill><patternFill patternType=\"SOLID\"/></fill>"
              "<fill><patternFill patternType=\" solid\"/></fill><fill><patternFill patternType=\"gray0625\"/></fill>"
              "</fills>"),
       [](Parsed& p) {
         // The five fills separate the outcomes of an enumeration attribute: a known name gives
         // its ordinal, a missing attribute gives 255, and an unknown name gives 0. Letter case is
         // ignored, so SOLID is 1 like solid, but blanks are not trimmed, so " solid" is unknown
         // and gives 0.
         EXPECT_EQ(Fill(p, 0).patternFill.patternType, 1);
         EXPECT_TRUE(Fill(p, 0).patternFill.fgColor.Present());
         EXPECT_FALSE(Fill(p, 0).patternFill.bgColor.Present());
         EXPECT_EQ(Fill(p, 1).patternFill.patternType, 255);
         EXPECT_EQ(Fill(p, 2).patternFill.patternType, 1);
         EXPECT_EQ(Fill(p, 3).patternFill.patternType, 0);
         EXPECT_EQ(Fill(p, 4).patternFill.patternType, 18);
       },
       {}},
      {"gradient stops in order",
       Styles("<fills><fill><gradientFill degree=\"90\"><stop position=\"0\"><color theme=\"0\"/></stop>"
              "<stop position=\"1\"><color theme=\"4\"/></stop></gradientFill></fill></fills>"),
       [](Parsed& p) {
         auto& g = Fill(p).gradientFill;
         EXPECT_DOUBLE_EQ(g.degree, 90);
         ASSERT_EQ(g.stop.Count(), 2);
         EXPECT_DOUBLE_EQ(g.stop.Items(1)->position, 1);
         // The second stop is the one checked, because its theme 4 differs from the first stop's
         // 0. A color shared between the stops, or stops stored in the wrong order, would show up
         // here.
         EXPECT_EQ(g.stop.Items(1)->color.theme, 4);
       },
       {}},
      {"borders; a url child is not top",
       Styles("<borders><border><left style=\"thin\"/><right/><url style=\"thick\"/></border></borders>"),
       [](Parsed& p) {
         auto& b = Border(p);
         EXPECT_EQ(b.outline, 1);
         EXPECT_EQ(b.left.style, 1);
         EXPECT_TRUE(b.right.Present());
         // An element without a style reads 0, the same as the absent top below, so only Present
         // can tell the two apart.
         EXPECT_EQ(b.right.style, 0);
         // The names url and top have the same length and the same character sum: 117+114+108 and
         // 116+111+112 are both 339. A lookup that trusted such a sum alone would store the thick
         // style in top, so the element must be reported and top must stay untouched.
         EXPECT_FALSE(b.top.Present());
         EXPECT_EQ(b.top.style, 0);
       },
       {Element("url")}},
      {"cell formats",
       Styles("<cellStyleXfs count=\"1\"><xf fontId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"2\"><xf applyFont=\"1\" fontId=\"3\"><alignment horizontal=\"center\" wrapText=\"1\"/>"
              "</xf><xf applyFont=\"yes\"/></cellXfs>"),
       [](Parsed& p) {
         auto& s = p.doc.Stylesheet();
         // Both containers hold items named xf, and each must fill its own list: one item here and
         // two in cellXfs.
         EXPECT_EQ(s.cellStyleXfs.xf.Count(), 1);
         ASSERT_EQ(s.cellXfs.xf.Count(), 2);
         EXPECT_EQ(s.cellXfs.xf.Items(0)->applyFont, 1);
         EXPECT_EQ(s.cellXfs.xf.Items(0)->fontId, 3);
         EXPECT_EQ(s.cellXfs.xf.Items(0)->alignment.horizontal, 2);
         EXPECT_EQ(s.cellXfs.xf.Items(0)->alignment.vertical, 255);
         // This is a plain boolean attribute, so "yes" is not accepted and reads as 0.
         EXPECT_EQ(s.cellXfs.xf.Items(1)->applyFont, 0);
       },
       {}},
      {"extension content is silent",
       Styles("<extLst><ext uri=\"{X}\" foo=\"1\"><x14:slicerStyles xmlns:x14=\"urn:x14\"><a b=\"c\"/>"
              "</x14:slicerStyles></ext></extLst>"),
       [](Parsed& p) {
         auto& e = p.doc.Stylesheet().extLst.ext;
         // The unknown attribute foo and the whole foreign tree below ext raise no complaint here,
         // as the expected list is empty. An extLst inside a cell or a row behaves differently:
         // there the list itself is reported once and then skipped.
         ASSERT_EQ(e.Count(), 1);
         EXPECT_EQ(e.Items(0)->uri, "{X}");
       },
       {}},
      {"containers: count, order, attribute order, prefixed items",
       Styles("<numFmts foo=\"1\" count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.0&quot;x&quot;\"/></numFmts>"
              "<fonts count=\"2\"><font/><font/><x:font xmlns:x=\"" + kMain + "\"><b/></x:font><y:font xmlns:y=\"urn:y\"/>"
              "</fonts><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\"/>"),
       [](Parsed& p) {
         auto& s = p.doc.Stylesheet();
         // The count comes from the attribute, which is still read although the unknown foo stands
         // before it. It is not worked out from the items: the fonts below claim 2 while their
         // list holds 3.
         EXPECT_EQ(s.numFmts.count, 2);
         EXPECT_EQ(s.numFmts.numFmt.Items(0)->formatCode, "0.0\"x\"");
         EXPECT_EQ(s.fonts.count, 2);
         // Four font elements are written. The namespace decides, not the prefix: x:font is bound
         // to the main namespace and joins the list, y:font belongs to urn:y and is reported,
         // which leaves three.
         ASSERT_EQ(s.fonts.font.Count(), 3);
         EXPECT_EQ(s.fonts.font.Items(2)->b.val, 1);
         EXPECT_EQ(s.tableStyles.defaultTableStyle, "TableStyleMedium2");
       },
       {Attribute("foo"), Element("y:font")}},
      {"empty numFmts",
       Styles("<numFmts/>"),
       [](Parsed& p) {
         // An empty container is present but has no items, so a reader of the tree must not take
         // Present as a promise that Items(0) exists.
         EXPECT_TRUE(p.doc.Stylesheet().numFmts.Present());
         EXPECT_EQ(p.doc.Stylesheet().numFmts.count, 0);
         EXPECT_EQ(p.doc.Stylesheet().numFmts.numFmt.Count(), 0);
       },
       {}},
  });
}

// ---------------------------------------------------------------- cells and rich text

struct CellSeen {
  // Holds copies taken during the callback, so that the values can be compared after the load.
  // Rows are filled by position: text fields first, then s, t, ft, fsi and row, then fpresent. For
  // instance {"A2", "2", "A1+1", "", 3, 1, 3, 0, 2, true} is style 3, cell type 1, formula type 3,
  // shared index 0, row 2, formula present.
  std::string r, v, ftext, istext;
  int s = 0, t = 0, ft = 0, fsi = 0, row = 0;
  bool fpresent = false;
};

struct CellCase {
  const char* name;
  // Only the content of sheetData is given; the test adds the container and the worksheet around
  // it.
  std::string sheetData;
  std::vector<CellSeen> expected;
  Complaints complaints;
};

TEST(BindingCells, CellsReachTheirCallback) {
  const std::string x = " xmlns:x=\"" + kMain + "\"";
  // A missing t gives 1, while an unknown one such as "max" gives 0, although "max" is a valid
  // name for another type. Without a shared index, si reads 65535, as 0 is a real index. In the
  // extension case the inner r, s and v must not overwrite cell A3, and only the skipped list is
  // reported, not its content. The unprefixed c inside y:row is in the main namespace, yet it
  // stays unseen because its parent is skipped.
  const std::vector<CellCase> cases = {
      {"types and values",
       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c><c r=\"B1\"><v>2.5</v></c><c r=\"C1\" t=\"d\"><v>x</v></c>"
       "<c r=\"D1\" t=\"inlineStr\"><is><t>hi</t></is></c><c r=\"E1\" t=\"max\"/><c r=\"F1\" t=\"e\"><v>#N/A</v></c></row>",
       {{"A1", "3", "", "", 0, 4, 0, 65535, 1, false},
        {"B1", "2.5", "", "", 0, 1, 0, 65535, 1, false},
        {"C1", "x", "", "", 0, 2, 0, 65535, 1, false},
        {"D1", "", "", "hi", 0, 6, 0, 65535, 1, false},
        {"E1", "", "", "", 0, 0, 0, 65535, 1, false},
        {"F1", "#N/A", "", "", 0, 3, 0, 65535, 1, false}},
       {}},
      {"shared formulas",
       "<row r=\"2\"><c r=\"A2\" s=\"3\"><f t=\"shared\" ref=\"A2:A4\" si=\"0\">A1+1</f><v>2</v></c>"
       "<c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>3</v></c><c r=\"A4\"><v>4</v></c></row>",
       {{"A2", "2", "A1+1", "", 3, 1, 3, 0, 2, true},
        {"A3", "3", "", "", 0, 1, 3, 0, 2, true},
        {"A4", "4", "", "", 0, 1, 0, 65535, 2, false}},
       {}},
      {"prefixed row, cell and value",
       "<x:row" + x + " r=\"7\"><x:c r=\"A7\"><x:v>1</x:v><x:vx/></x:c></x:row>",
       {{"A7", "1", "", "", 0, 1, 0, 65535, 7, false}},
       {Element("x:vx")}},
      {"extension list in a cell is skipped whole",
       "<row r=\"3\"><c r=\"A3\"><v>5</v><extLst><ext uri=\"u\" r=\"Z9\" s=\"9\"><v>bad</v></ext></extLst></c></row>",
       {{"A3", "5", "", "", 0, 1, 0, 65535, 3, false}},
       {Element("extLst")}},
      {"value attributes and names beginning with v",
       "<row r=\"4\"><c r=\"A4\"><v r=\"B9\">1</v><vm>2</vm></c></row>",
       {{"A4", "1", "", "", 0, 1, 0, 65535, 4, false}},
       {Element("vm")}},
      {"later values replace, empty value empties",
       "<row r=\"5\"><c r=\"A5\"><v>1</v><v>2</v></c><c r=\"B5\"><v>1</v><v/></c></row>",
       {{"A5", "2", "", "", 0, 1, 0, 65535, 5, false}, {"B5", "", "", "", 0, 1, 0, 65535, 5, false}},
       {}},
      {"cells only from the unprefixed c; another namespace's row reaches no callback",
       "<row r=\"6\"><cx r=\"A6\"/><c r=\"B6\"/></row><y:row xmlns:y=\"urn:y\"><c r=\"A8\"/></y:row>",
       {{"B6", "", "", "", 0, 1, 0, 65535, 6, false}},
       {Element("cx"), Element("y:row")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p;
    std::vector<CellSeen> got;
    // The callback is installed before the load, since cells are handed out while the part is
    // being read. The row number is taken from the enclosing row at that moment, so the row's
    // attributes must already be set when its cells arrive.
    p.doc.Worksheet().sheetData.row.OnCell = [&got, &p](TCT_Cell& cell) {
      got.push_back({cell.r, cell.v, cell.f.Text, std::string(cell.is.t), cell.s, cell.t, cell.f.t, cell.f.si,
                     p.doc.Worksheet().sheetData.row.r, cell.f.Present()});
    };
    p.Load(Ws("<sheetData>" + c.sheetData + "</sheetData>"));
    // The loop below indexes both lists by the size of got, so a mismatch has to stop here, or it
    // could read past the end of the expected list. Being an ASSERT in the test body, it also ends
    // the remaining cases.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].r, c.expected[i].r);
      EXPECT_EQ(got[i].v, c.expected[i].v);
      EXPECT_EQ(got[i].ftext, c.expected[i].ftext);
      EXPECT_EQ(got[i].istext, c.expected[i].istext);
      EXPECT_EQ(got[i].s, c.expected[i].s);
      EXPECT_EQ(got[i].t, c.expected[i].t);
      EXPECT_EQ(got[i].ft, c.expected[i].ft);
      EXPECT_EQ(got[i].fsi, c.expected[i].fsi);
      EXPECT_EQ(got[i].row, c.expected[i].row);
      EXPECT_EQ(got[i].fpresent, c.expected[i].fpresent);
    }
    EXPECT_EQ(p.complaints, c.complaints);
  }
}

TEST(BindingCells, SharedStringItems) {
  // The strike and bold lists run parallel to runs, with one entry for each run, so index 1 in any
  // of them describes the second run.
  struct Item {
    std::string t;
    std::vector<std::string> runs;
    std::vector<int> strike, bold;
    int phonetics = 0;
  };
  std::vector<Item> items;
  Parsed p;
  p.doc.Root().sst.OnStringItem = [&items](TCT_Rst& si) {
    Item it{std::string(si.t), {}, {}, {}, si.rPh.Count()};
    for (int i = 0; i < si.r.Count(); ++i) {
      it.runs.emplace_back(si.r.Items(i)->t);
      // Three states are kept apart: -1 when the run has no such element, otherwise its value. Run
      // "a" has <strike/> and no b, which gives 1 and -1; run "b" has b with val 0, which gives -1
      // and 0.
      it.strike.push_back(si.r.Items(i)->rPr.strike.Present() ? si.r.Items(i)->rPr.strike.val : -1);
      it.bold.push_back(si.r.Items(i)->rPr.b.Present() ? si.r.Items(i)->rPr.b.val : -1);
    }
    items.push_back(it);
  };
  // The hex escapes in the third item spell one character in UTF-8. The last escape ends at the
  // "<" because that is no hex digit. Text starting with a digit or a letter from a to f right
  // after it would be swallowed into the escape, and the literal would need splitting.
  p.Load(Root("sst", "<si><t xml:space=\"preserve\">  two</t></si>"
                     "<si><r><rPr><strike/><sz val=\"11\"/></rPr><t>a</t></r><r><rPr><b val=\"0\"/></rPr><t>b</t></r></si>"
                     "<si><t>\xE6\x97\xA5</t><rPh sb=\"0\" eb=\"1\"><t>ni</t></rPh><phoneticPr fontId=\"1\"/></si>"
                     "<si><t>last</t></si>"));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].t, "  two");
  // An item made of runs has no text of its own: t stays empty and the runs are not joined into
  // it.
  EXPECT_EQ(items[1].t, "");
  EXPECT_EQ(items[1].runs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(items[1].strike, (std::vector<int>{1, -1}));
  EXPECT_EQ(items[1].bold, (std::vector<int>{-1, 0}));
  EXPECT_EQ(items[2].phonetics, 1);
  EXPECT_TRUE(items[3].runs.empty());  // reset between items
  EXPECT_EQ(items[3].phonetics, 0);
  EXPECT_TRUE(p.complaints.empty());

  // The phonetic run keeps its numbers and text.
  Parsed q;
  std::vector<std::string> phon;
  q.doc.Root().sst.OnStringItem = [&phon](TCT_Rst& si) {
    for (int i = 0; i < si.rPh.Count(); ++i)
      phon.push_back(std::to_string(si.rPh.Items(i)->sb) + "-" + std::to_string(si.rPh.Items(i)->eb) + ":" +
                     si.rPh.Items(i)->t);
    // This line is added for each item, whether or not it has a phoneticPr. The second item has
    // none, so its entry shows the defaults: type 1, alignment 1 and font -1. It also shows that
    // type 3 of the first item was cleared and that its phonetic run did not survive.
    phon.push_back("type " + std::to_string(si.phoneticPr.type) + " alignment " +
                   std::to_string(si.phoneticPr.alignment) + " font " + std::to_string(si.phoneticPr.fontId));
  };
  q.Load(Root("sst", "<si><t>x</t><rPh sb=\"0\" eb=\"1\"><t>ni</t></rPh>"
                     "<phoneticPr type=\"noConversion\"/></si><si><t>y</t></si>"));
  EXPECT_EQ(phon, (std::vector<std::string>{"0-1:ni", "type 3 alignment 1 font -1", "type 1 alignment 1 font -1"}));
}

// ---------------------------------------------------------------- filters, sorting, value objects

TEST(BindingFilters, ElementTypes) {
  RunCases({
      {"filters and date groups",
       Ws("<autoFilter ref=\"A1:C9\"><filterColumn colId=\"1\"><filters calendarType=\"japan\"><filter val=\"a\"/>"
          "<dateGroupItem year=\"2020\" month=\"3\" dateTimeGrouping=\"month\"/><filter val=\"b\"/></filters>"
          "</filterColumn><filterColumn colId=\"2\"><top10 percent=\"1\" val=\"10\"/></filterColumn>"
          "<filterColumn><top10/><customFilters and=\"1\"><customFilter operator=\"greaterThan\" val=\"5\"/>"
          "<customFilter operator=\"lessThan\" val=\"9\"/></customFilters></filterColumn></autoFilter>"),
       [](Parsed& p) {
         auto& af = p.doc.Worksheet().autoFilter;
         EXPECT_EQ(af.ref, "A1:C9");
         ASSERT_EQ(af.filterColumn.Count(), 3);
         auto& f = af.filterColumn.Items(0)->filters;
         EXPECT_TRUE(f.Present());
         // The calendar "japan" has ordinal 3. A column without a filters element can still be
         // asked and answers 0, as the last check of this case does.
         EXPECT_EQ(f.calendarType, 3);
         // A date group stands between the two filter elements, yet each kind goes to a list of
         // its own. Filter "b" is therefore item 1 and not item 2.
         ASSERT_EQ(f.filter.Count(), 2);
         EXPECT_EQ(f.filter.Items(1)->val, "b");
         ASSERT_EQ(f.dateGroupItem.Count(), 1);
         EXPECT_EQ(f.dateGroupItem.Items(0)->year, 2020);
         EXPECT_EQ(f.dateGroupItem.Items(0)->month, 3);
         EXPECT_EQ(f.dateGroupItem.Items(0)->dateTimeGrouping, 1);
         EXPECT_FALSE(af.filterColumn.Items(0)->top10.Present());
         auto& t = af.filterColumn.Items(1)->top10;
         // The element does not give top, so this is its default of 1. The default of percent is
         // 0, which the empty top10 in the third column shows.
         EXPECT_EQ(t.top, 1);
         EXPECT_EQ(t.percent, 1);
         EXPECT_DOUBLE_EQ(t.val, 10);
         EXPECT_EQ(af.filterColumn.Items(2)->top10.percent, 0);
         auto& cf = af.filterColumn.Items(2)->customFilters;
         EXPECT_EQ(cf.and_, 1);
         ASSERT_EQ(cf.customFilter.Count(), 2);
         EXPECT_EQ(cf.customFilter.Items(0)->operator_, 5);
         EXPECT_EQ(cf.customFilter.Items(1)->operator_, 1);
         EXPECT_EQ(af.filterColumn.Items(1)->filters.calendarType, 0);
       },
       {}},
      {"conditional-format value objects",
       Ws("<conditionalFormatting sqref=\"A1:A9 C3\"><cfRule type=\"iconSet\" priority=\"1\"><iconSet>"
          "<cfvo type=\"min\"/><cfvo type=\"percentile\" val=\"50\"/><cfvo/></iconSet></cfRule>"
          "<cfRule type=\"dataBar\"><dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FF638EC6\"/>"
          "</dataBar></cfRule><cfRule type=\"colorScale\"><colorScale><cfvo type=\"min\"/><cfvo type=\"num\" val=\"0\"/>"
          "<cfvo type=\"max\"/><color theme=\"1\"/><color theme=\"2\"/><color theme=\"3\"/></colorScale></cfRule>"
          "</conditionalFormatting>"),
       [](Parsed& p) {
         auto& cf = *p.doc.Worksheet().conditionalFormatting.Items(0);
         // The reference text is split at blanks, so "A1:A9 C3" becomes two entries.
         EXPECT_EQ(cf.sqref.Count(), 2);
         auto& is = cf.cfRule.Items(0)->iconSet;
         // The iconSet element has no attributes, so this ordinal and the two flags below it are
         // defaults.
         EXPECT_EQ(is.iconSet, 3);
         EXPECT_EQ(is.showValue, 1);
         EXPECT_EQ(is.percent, 1);
         ASSERT_EQ(is.cfvo.Count(), 3);
         EXPECT_EQ(is.cfvo.Items(0)->type, 3);
         EXPECT_EQ(is.cfvo.Items(1)->type, 5);
         EXPECT_EQ(is.cfvo.Items(1)->val, "50");
         // A value object without a type reads 255. The value 0 would not do as a marker, because
         // that is what unknown names give.
         EXPECT_EQ(is.cfvo.Items(2)->type, 255);
         EXPECT_EQ(is.cfvo.Items(2)->gte, 1);
         auto& db = cf.cfRule.Items(1)->dataBar;
         EXPECT_EQ(db.cfvo.Count(), 2);
         EXPECT_TRUE(db.color.Present());
         // The dataBar element carries no lengths, so 10 and 90 are the defaults of an element
         // that is present.
         EXPECT_EQ(db.minLength, 10);
         EXPECT_EQ(db.maxLength, 90);
         auto& cs = cf.cfRule.Items(2)->colorScale;
         EXPECT_EQ(cs.cfvo.Count(), 3);
         EXPECT_EQ(cs.color.Count(), 3);
         EXPECT_EQ(cf.cfRule.Items(2)->type, 2);
       },
       {}},
      {"pivot-area references with colliding sums",
       Ws("<sheetViews><sheetView><pivotSelection pane=\"bottomRight\"><pivotArea type=\"all\"><references count=\"2\">"
          "<reference countASubtotal=\"1\"><x v=\"3\"/></reference><reference stdDevSubtotal=\"1\"/></references>"
          "</pivotArea></pivotSelection></sheetView></sheetViews>"),
       [](Parsed& p) {
         auto& ps = *p.doc.Worksheet().sheetViews.sheetView.Items(0)->pivotSelection.Items(0);
         EXPECT_EQ(ps.pane, 0);
         EXPECT_EQ(ps.pivotArea.type, 3);
         EXPECT_EQ(ps.pivotArea.dataOnly, 1);
         auto& refs = ps.pivotArea.references.reference;
         ASSERT_EQ(refs.Count(), 2);
         // The characters of countA and stdDev both add up to 618 (99+111+117+110+116+65 and
         // 115+116+100+68+101+118), and both names end in Subtotal. A lookup by length and sum
         // alone could not tell these attributes apart, so each reference checks that one field is
         // set and the other is not.
         EXPECT_EQ(refs.Items(0)->countASubtotal, 1);
         EXPECT_EQ(refs.Items(0)->stdDevSubtotal, 0);
         EXPECT_EQ(refs.Items(0)->x.Items(0)->v, 3);
         EXPECT_EQ(refs.Items(1)->countASubtotal, 0);
         EXPECT_EQ(refs.Items(1)->stdDevSubtotal, 1);
         EXPECT_EQ(refs.Items(1)->selected, 1);
       },
       {}},
      {"sort state",
       Ws("<sortState ref=\"A1:B9\" sortMethod=\"pinYin\"><sortCondition descending=\"1\" ref=\"B1:B9\" "
          "sortBy=\"icon\" iconSet=\"5Quarters\"/></sortState>"),
       [](Parsed& p) {
         auto& s = p.doc.Worksheet().sortState;
         EXPECT_EQ(s.sortMethod, 1);
         auto& c = *s.sortCondition.Items(0);
         EXPECT_EQ(c.descending, 1);
         EXPECT_EQ(c.sortBy, 3);
         EXPECT_EQ(c.iconSet, 16);
         // No dxfId was given. The marker is -1 because 0 is a valid index.
         EXPECT_EQ(c.dxfId, -1);
       },
       {}},
  });
}

// ---------------------------------------------------------------- page layout, views, workbook items

TEST(BindingLayout, ElementTypes) {
  // Binds x to a namespace that is not the relationships one, and ns2 to the one that is. A case
  // can then offer an id with a familiar look but the wrong namespace, or the right namespace
  // under an unusual prefix.
  const std::string other = " xmlns:x=\"urn:not-relationships\" xmlns:ns2=\"" + kRel + "\"";
  RunCases({
      {"page setup defaults and orientation",
       Ws("<pageSetup/><customSheetViews><customSheetView guid=\"g\"><pageSetup orientation=\"landscape\"/>"
          "</customSheetView></customSheetViews>"),
       [](Parsed& p) {
         auto& ps = p.doc.Worksheet().pageSetup;
         EXPECT_TRUE(ps.Present());
         // An empty pageSetup supplies these numbers, so a present element without attributes and
         // a fully written one are read in the same way.
         EXPECT_EQ(ps.paperSize, 1);
         EXPECT_EQ(ps.scale, 100);
         EXPECT_EQ(ps.firstPageNumber, 1);
         EXPECT_EQ(ps.fitToWidth, 1);
         EXPECT_EQ(ps.fitToHeight, 1);
         EXPECT_EQ(ps.horizontalDpi, 600);
         EXPECT_EQ(ps.verticalDpi, 600);
         EXPECT_EQ(ps.copies, 1);
         EXPECT_EQ(ps.orientation, 0);
         EXPECT_EQ(ps.usePrinterDefaults, 1);
         // The custom view has a pageSetup of its own. Its landscape is 2 here, while the sheet's
         // own orientation stays 0 above, so the two must not share storage.
         EXPECT_EQ(p.doc.Worksheet().customSheetViews.customSheetView.Items(0)->pageSetup.orientation, 2);
       },
       {}},
      {"selections, pane and breaks",
       Ws("<sheetViews><sheetView><pane xSplit=\"2.5\" topLeftCell=\"C1\" activePane=\"topRight\" state=\"frozen\"/>"
          "<selection/><selection sqref=\"A1:B2 D4\" activeCell=\"D4\"/></sheetView></sheetViews>"
          "<rowBreaks count=\"3\" manualBreakCount=\"3\"><brk id=\"1\" man=\"1\"/><brk id=\"5\"/><brk id=\"9\"/></rowBreaks>"),
       [](Parsed& p) {
         auto& v = *p.doc.Worksheet().sheetViews.sheetView.Items(0);
         EXPECT_DOUBLE_EQ(v.pane.xSplit, 2.5);
         EXPECT_EQ(v.pane.topLeftCell, "C1");
         EXPECT_EQ(v.pane.activePane, 1);
         EXPECT_EQ(v.pane.state, 1);
         ASSERT_EQ(v.selection.Count(), 2);
         // A selection without sqref holds the single default entry "A1". A given sqref replaces
         // that entry instead of adding to it, which is why "A1:B2 D4" below counts two and not
         // three.
         ASSERT_EQ(v.selection.Items(0)->sqref.Count(), 1);
         EXPECT_EQ(v.selection.Items(0)->sqref.GetItems(0), "A1");
         EXPECT_EQ(v.selection.Items(0)->pane, 3);
         ASSERT_EQ(v.selection.Items(1)->sqref.Count(), 2);
         EXPECT_EQ(v.selection.Items(1)->sqref.GetItems(0), "A1:B2");
         EXPECT_EQ(v.selection.Items(1)->sqref.GetItems(1), "D4");
         auto& rb = p.doc.Worksheet().rowBreaks;
         // The number is copied from the attribute: it says 3 although only the first of the three
         // breaks is marked man.
         EXPECT_EQ(rb.manualBreakCount, 3);
         EXPECT_EQ(rb.brk.Count(), 3);
         EXPECT_EQ(rb.brk.Items(0)->man, 1);
       },
       {}},
      {"relationship ids: bound prefix, unbound prefix, any-prefix types",
       Wb("<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"B\" sheetId=\"2\" x:id=\"rId2\"" + other +
          "/><sheet name=\"C\" sheetId=\"3\" state=\"hidden\" ns2:id=\"rId3\" ns2:foo=\"1\"" + other +
          "/></sheets>"
          "<externalReferences><externalReference x:id=\"rId9\"" + other + "/></externalReferences>"),
       [](Parsed& p) {
         auto& s = p.doc.Workbook().sheets.sheet;
         ASSERT_EQ(s.Count(), 3);
         EXPECT_EQ(s.Items(0)->r_id, "rId1");
         // For a sheet the namespace of the prefix decides. Here x is bound to something else, so
         // the id is reported as unknown and the field stays empty.
         EXPECT_EQ(s.Items(1)->r_id, "");
         // The ns2 prefix is declared later in the same tag than the id that uses it. The id is
         // accepted all the same, so prefixes have to be resolved with the whole tag in view and
         // not attribute by attribute.
         EXPECT_EQ(s.Items(2)->r_id, "rId3");
         EXPECT_EQ(s.Items(2)->state, 1);
         // An external reference takes the id under any prefix, so the same x:id that a sheet
         // refuses is stored here without a complaint.
         EXPECT_EQ(p.doc.Workbook().externalReferences.externalReference.Items(0)->r_id, "rId9");
       },
       {Attribute("x:id"), Attribute("ns2:foo")}},
      {"workbook views",
       Wb("<bookViews><workbookView/><workbookView visibility=\"veryHidden\" tabRatio=\"300\"/></bookViews>"),
       [](Parsed& p) {
         auto& v = p.doc.Workbook().bookViews.workbookView;
         EXPECT_EQ(v.Items(0)->showHorizontalScroll, 1);
         EXPECT_EQ(v.Items(0)->showVerticalScroll, 1);
         EXPECT_EQ(v.Items(0)->showSheetTabs, 1);
         EXPECT_EQ(v.Items(0)->tabRatio, 600);
         EXPECT_EQ(v.Items(0)->visibility, 0);
         EXPECT_EQ(v.Items(1)->visibility, 2);
         EXPECT_EQ(v.Items(1)->tabRatio, 300);
       },
       {}},
      {"header and footer texts; attributes of text children ignored",
       Ws("<headerFooter differentFirst=\"1\"><oddHeader foo=\"1\">&amp;CPage</oddHeader><firstFooter>F</firstFooter>"
          "</headerFooter>"),
       [](Parsed& p) {
         auto& h = p.doc.Worksheet().headerFooter;
         EXPECT_EQ(h.differentFirst, 1);
         EXPECT_EQ(h.scaleWithDoc, 1);
         // The entity is decoded, so &amp;C in the XML reaches the field as &C. The unknown
         // attribute foo on this text element draws no complaint.
         EXPECT_EQ(h.oddHeader, "&CPage");
         EXPECT_EQ(h.firstFooter, "F");
       },
       {}},
  });
}

// ---------------------------------------------------------------- enumeration list

TEST(BindingEnums, NamesAndLookups) {
  // This list holds the names of the different enumerations one after another. Adding or removing
  // a single name changes the count, and this number has to follow.
  EXPECT_EQ(EnumNames().Count(), 414);
  EXPECT_EQ(EnumNames().Names(0), "stuvSingle");
  // Whole names include the prefix of their enumeration, and the result is the ordinal within that
  // enumeration, not the position in the long list: stoLandscape gives 2 and so does stoNone.
  // Letter case is ignored, but a blank inside breaks the match. An unknown name gives 0, which is
  // also the ordinal of stist3Arrows, so 0 does not prove that a name is missing.
  const struct {
    const char* text;
    int ordinal;
  } whole[] = {{"stptSolid", 1},       {"STPTSOLID", 1},     {"stpt solid", 0},   {"stptNoConversion", 3},
               {"stptGray0625", 18},   {"stoLandscape", 2},  {"stoNone", 2},      {"stist3Arrows", 0},
               {"stist5Quarters", 16}, {"stctInlineStr", 6}, {"sttrfcountNums", 6}, {"stxdtanyType", 44},
               {"nothing", 0}};
  for (const auto& c : whole) EXPECT_EQ(StrToEnum(c.text), c.ordinal) << c.text;

  // These lookups belong to one type each and take the bare name as it stands in the XML. The type
  // matters: "max" gives 2 for a value object but 0 for a cell, where it is unknown. The empty
  // string also gives 0, unlike a missing attribute, which several fields show as 255.
  const struct {
    uint8_t (*lookup)(std::string_view);
    const char* text;
    int ordinal;
  } own[] = {{XbdEnum_ST_CellType, "d", 2},           {XbdEnum_ST_CellType, "inlineStr", 6},
             {XbdEnum_ST_CellType, "max", 0},         {XbdEnum_ST_CellType, "x", 0},
             {XbdEnum_ST_CfvoType, "max", 2},         {XbdEnum_ST_PhoneticType, "noConversion", 3},
             {XbdEnum_ST_PatternType, "gray0625", 18}, {XbdEnum_ST_Orientation, "landscape", 2},
             {XbdEnum_ST_Objects, "none", 2},         {XbdEnum_ST_IconSetType, "5Quarters", 16},
             {XbdEnum_ST_PatternType, "", 0},         {XbdEnum_ST_TargetScreenSize, "800x600", 3}};
  for (const auto& c : own) EXPECT_EQ(c.lookup(c.text), c.ordinal) << c.text;
}

// ---------------------------------------------------------------- streaming containers

TEST(BindingStreaming, RowsCellsAndColumnsArriveInOrder) {
  Parsed p;
  std::vector<std::string> events;
  // The callbacks are attached through this reference before the load, and the tree is checked
  // through it afterwards, so the document must keep using the same worksheet object throughout.
  auto& ws = p.doc.Worksheet();
  p.doc.OnCol = [&](TCT_Col& c) {
    // The width is scaled by 100 and cut to a whole number so that the expected text does not
    // depend on how a double is printed: 9.5 becomes 950.
    events.push_back("col " + std::to_string(c.min) + "-" + std::to_string(c.max) + " w" +
                     std::to_string(static_cast<int>(c.width * 100)) + (c.hidden ? " hidden" : ""));
  };
  // The row callback comes after those of its cells, so the expected list has A1, B1 and C1 before
  // "row 1". Code that needs row data while handling a cell must read it from sheetData.row, as
  // the next callback does.
  ws.sheetData.OnRow = [&](TCT_Row& r) {
    events.push_back("row " + std::to_string(r.r) + " spans " + std::to_string(r.spans.Count()));
  };
  ws.sheetData.row.OnCell = [&](TCT_Cell& c) {
    auto& r = ws.sheetData.row;
    events.push_back("cell " + c.r + " in row " + std::to_string(r.r) + " s" + std::to_string(r.s) + " ht" +
                     std::to_string(static_cast<int>(r.ht * 100)));
  };
  ws.mergeCells.OnMergeCell = [&](TCT_MergeCell& m) { events.push_back("merge " + m.ref); };
  // Each link in the sample sets either the id or the location, so joining them shows which one
  // arrived and that the other is empty, also after the previous link.
  ws.hyperlinks.OnHyperlink = [&](TCT_Hyperlink& h) { events.push_back("link " + h.ref + " " + h.r_id + h.location); };
  // The second row has no r and reads as 0; it is not numbered on from the row before. Its ht of
  // "15,75" gives 0, because only a point is accepted as the decimal separator. The cell Q9 lies
  // inside an extension list and must not reach the callback.
  p.Load(Ws("<dimension ref=\"A1:C2\"/><cols><col min=\"1\" max=\"2\" width=\"9.5\" hidden=\"1\"/></cols>"
            "<cols><col min=\"3\" max=\"3\" width=\"4\"/></cols>"
            "<sheetData><row r=\"1\" spans=\"1:3 5:6\" s=\"2\" ht=\"15.75\" customFormat=\"1\"><c r=\"A1\"/><c r=\"B1\"/>"
            "<c r=\"C1\"/></row><row ht=\"15,75\"><c r=\"A2\"/><extLst><ext uri=\"x\"><c r=\"Q9\"/></ext></extLst></row>"
            "<row r=\"3\"/></sheetData>"
            "<mergeCells count=\"2\"><mergeCell ref=\"A1:B1\"/><mergeCell foo=\"1\" ref=\"A2:B2\"/></mergeCells>"
            "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/><hyperlink ref=\"B1\" location=\"S!A1\"/></hyperlinks>"));
  EXPECT_EQ(events, (std::vector<std::string>{
                        "col 1-2 w950 hidden", "col 3-3 w400",
                        "cell A1 in row 1 s2 ht1575", "cell B1 in row 1 s2 ht1575", "cell C1 in row 1 s2 ht1575",
                        "row 1 spans 2",
                        "cell A2 in row 0 s0 ht0", "row 0 spans 0",
                        "row 3 spans 0",
                        "merge A1:B1", "merge A2:B2",
                        "link A1 rId1", "link B1 S!A1"}));
  EXPECT_EQ(p.complaints, (Complaints{Element("extLst"), Attribute("foo")}));
  EXPECT_EQ(ws.dimension.ref, "A1:C2");
  // Two cols containers were written and both are counted, while their columns arrived through one
  // callback in document order.
  EXPECT_EQ(ws.cols.Count(), 2);
  EXPECT_EQ(ws.mergeCells.count, 2);
}

TEST(BindingStreaming, EmptyContainersFireNothing) {
  // In the second body the row stands inside an unknown element. That element is skipped with its
  // content, so a valid row further down must not fire either callback.
  for (const std::string body : {"<sheetData/>", "<sheetData><foo><row r=\"1\"/></foo></sheetData>"}) {
    SCOPED_TRACE(body);
    Parsed p;
    int calls = 0;
    p.doc.Worksheet().sheetData.OnRow = [&](TCT_Row&) { ++calls; };
    p.doc.Worksheet().sheetData.row.OnCell = [&](TCT_Cell&) { ++calls; };
    p.Load(Ws(body));
    EXPECT_EQ(calls, 0);
  }
}

TEST(BindingStreaming, DefinedNamesArriveWithTheirText) {
  Parsed p;
  std::vector<std::string> seen;
  int containers = 0;
  auto& wb = p.doc.Workbook();
  wb.definedNames.OnDefinedName = [&](TCT_DefinedName& d) {
    // The text is collected as well as the attributes, and for "N" it survives the child element
    // that follows it. A missing localSheetId is -1, since 0 names a real sheet, as the first
    // entry shows.
    seen.push_back(d.name + "|" + d.Text + "|" + std::to_string(d.localSheetId) + "|" + std::to_string(d.hidden));
  };
  wb.OnDefinedNames = [&](TCT_DefinedNames& d) {
    ++containers;
    // The container still counts as present during its own callback but no longer after the load,
    // as checked below. Whatever is needed from it has to be taken here.
    EXPECT_TRUE(d.Present());
  };
  p.Load(Wb("<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\" hidden=\"1\">Sheet1!$A$1:$B$2"
            "</definedName><definedName name=\"Empty\"/><definedName name=\"N\">Sheet1!$C$3<ignored/></definedName>"
            "</definedNames><calcPr/>"));
  EXPECT_EQ(seen, (std::vector<std::string>{"_xlnm.Print_Area|Sheet1!$A$1:$B$2|0|1", "Empty||-1|0",
                                            "N|Sheet1!$C$3|-1|0"}));
  // The container callback fires once for three names, not once per name.
  EXPECT_EQ(containers, 1);
  EXPECT_FALSE(wb.definedNames.Present());
  EXPECT_TRUE(p.complaints.empty());
}

TEST(BindingStreaming, CommentsResetAfterTheirCallback) {
  Parsed p;
  std::vector<std::string> seen;
  auto& cm = p.doc.Root().comments;
  cm.commentList.OnComment = [&](TCT_Comment& c) {
    // Each entry would reveal leftovers of the comment before it. B2 has no authorId and reads 0,
    // not the 2 of A1, and its run count is back to 0.
    seen.push_back(c.ref + "|" + std::to_string(c.authorId) + "|" + std::string(c.text.t) + "|" +
                   std::to_string(c.text.r.Count()));
  };
  p.Load(Root("comments", "<authors><author>Ann</author><author/><author>Bo</author></authors><commentList>"
                          "<comment ref=\"A1\" authorId=\"2\"><text><r><t>one</t></r></text></comment>"
                          "<comment ref=\"B2\"><text><t>two</t></text></comment>"
                          "<comment ref=\"C3\" authorId=\"1\"><text/></comment></commentList>"));
  EXPECT_EQ(seen, (std::vector<std::string>{"A1|2||1", "B2|0|two|0", "C3|1||0"}));
  // The empty author element keeps its place as an empty string. Dropping it would shift the list,
  // and the authorId 2 of comment A1 would no longer lead to "Bo".
  ASSERT_EQ(cm.authors.author.Count(), 3);
  EXPECT_EQ(cm.authors.author.GetItems(1), "");
  EXPECT_EQ(cm.authors.author.GetItems(2), "Bo");
  EXPECT_EQ(cm.commentList.comment.ref, "");  // reset after its callback
}

TEST(BindingStreaming, SheetLevelProperties) {
  auto p = Parse(Ws("<sheetPr codeName=\"S\"><tabColor rgb=\"FFFF0000\"/><outlinePr summaryBelow=\"0\"/></sheetPr>"
                    "<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\" "
                    "xmlns:x14ac=\"urn:x14ac\"/>"));
  auto& ws = p->doc.Worksheet();
  EXPECT_EQ(ws.sheetPr.codeName, "S");
  EXPECT_EQ(ws.sheetPr.published, 1);
  EXPECT_TRUE(ws.sheetPr.tabColor.Present());
  EXPECT_EQ(ws.sheetPr.outlinePr.summaryBelow, 0);
  EXPECT_EQ(ws.sheetPr.outlinePr.summaryRight, 1);
  // The pageSetUpPr element is not in the XML at all, yet its default is readable through the
  // absent element.
  EXPECT_EQ(ws.sheetPr.pageSetUpPr.autoPageBreaks, 1);
  EXPECT_EQ(ws.sheetFormatPr.baseColWidth, 8);
  EXPECT_DOUBLE_EQ(ws.sheetFormatPr.defaultRowHeight, 15);
  // Only the prefixed attribute is reported. The xmlns:x14ac declaration next to it is not treated
  // as an unknown attribute.
  EXPECT_EQ(p->complaints, (Complaints{Attribute("x14ac:dyDescent")}));
}

// ---------------------------------------------------------------- workbook, views, features, chartsheets

TEST(BindingWorkbook, ElementTypes) {
  RunCases({
      {"workbook properties and calculation defaults",
       Wb("<workbookPr date1904=\"TRUE\" showObjects=\"none\"/><calcPr/>"
          "<customWorkbookViews><customWorkbookView name=\"v\" showComments=\"commNone\"/>"
          "<customWorkbookView name=\"w\" showComments=\"bogus\"/></customWorkbookViews>"
          "<fileRecoveryPr/><fileRecoveryPr crashSave=\"1\"/>"),
       [](Parsed& p) {
         auto& wb = p.doc.Workbook();
         // "TRUE" is accepted in capitals, while "yes" in the next case reads as 0.
         EXPECT_EQ(wb.workbookPr.date1904, 1);
         EXPECT_EQ(wb.workbookPr.showObjects, 2);
         EXPECT_EQ(wb.calcPr.calcId, 125725);
         EXPECT_EQ(wb.calcPr.calcMode, 1);
         EXPECT_EQ(wb.calcPr.iterateCount, 100);
         // The default is the float 0.001 widened to double, which is not the same number as the
         // double 0.001. The comparison is exact, so the expected value has to take the same route
         // through float.
         EXPECT_EQ(wb.calcPr.iterateDelta, static_cast<double>(0.001f));
         EXPECT_EQ(wb.calcPr.fullPrecision, 1);
         EXPECT_EQ(wb.calcPr.calcCompleted, 1);
         EXPECT_EQ(wb.calcPr.calcOnSave, 1);
         EXPECT_EQ(wb.calcPr.concurrentCalc, 1);
         EXPECT_EQ(wb.customWorkbookViews.customWorkbookView.Items(0)->showComments, 0);
         // The unknown name "bogus" falls back to 0, which is also the ordinal of commNone. The
         // tree alone cannot tell these two views apart, and no complaint is raised for the value.
         EXPECT_EQ(wb.customWorkbookViews.customWorkbookView.Items(1)->showComments, 0);
         EXPECT_EQ(wb.fileRecoveryPr.Count(), 2);
         // The snippet has no webPublishing and no functionGroups, so these two lines check
         // defaults of elements that never occurred.
         EXPECT_EQ(wb.webPublishing.targetScreenSize, 3);
         EXPECT_EQ(wb.functionGroups.builtInGroupCount, 16);
       },
       {}},
      {"date system flag values",
       Wb("<workbookPr date1904=\"yes\"/>"),
       [](Parsed& p) { EXPECT_EQ(p.doc.Workbook().workbookPr.date1904, 0); },
       {}},
      {"no workbook properties",
       Wb("<sheets/>"),
       [](Parsed& p) {
         EXPECT_FALSE(p.doc.Workbook().workbookPr.Present());
         EXPECT_EQ(p.doc.Workbook().workbookPr.date1904, 0);
       },
       {}},
  });
}

TEST(BindingViews, ElementTypes) {
  RunCases({
      {"sheet view defaults and selections",
       Ws("<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><selection/><selection/><selection/>"
          "<selection/><selection/></sheetView></sheetViews>"),
       [](Parsed& p) {
         auto& v = *p.doc.Worksheet().sheetViews.sheetView.Items(0);
         EXPECT_EQ(v.showGridLines, 1);
         EXPECT_EQ(v.showRowColHeaders, 1);
         EXPECT_EQ(v.showZeros, 1);
         EXPECT_EQ(v.showRuler, 1);
         EXPECT_EQ(v.showOutlineSymbols, 1);
         EXPECT_EQ(v.defaultGridColor, 1);
         EXPECT_EQ(v.showWhiteSpace, 1);
         EXPECT_EQ(v.colorId, 64);
         EXPECT_EQ(v.zoomScale, 100);
         EXPECT_EQ(v.tabSelected, 1);
         EXPECT_EQ(v.selection.Count(), 5);
       },
       {}},
      {"custom view flags with colliding sums, protection, protected ranges",
       Ws("<sheetProtection sheet=\"1\" password=\"CC3D\"/><protectedRanges><protectedRange name=\"p\" "
          "sqref=\"A1 B2:B3 C4\"/></protectedRanges><customSheetViews><customSheetView guid=\"g\" showRowCol=\"0\" "
          "hiddenRows=\"1\" state=\"veryHidden\"/></customSheetViews>"),
       [](Parsed& p) {
         auto& sp = p.doc.Worksheet().sheetProtection;
         EXPECT_EQ(sp.sheet, 1);
         // The password is read as a hexadecimal number, not as text: CC3D is stored as 52285.
         EXPECT_EQ(sp.password, 0xCC3D);
         // The protection flags do not share one default. When not given, the group in this loop
         // reads 1 and the four flags in the next loop read 0.
         for (uint8_t flag : {sp.formatCells, sp.formatColumns, sp.formatRows, sp.insertColumns, sp.insertRows,
                              sp.insertHyperlinks, sp.deleteColumns, sp.deleteRows, sp.sort, sp.autoFilter,
                              sp.pivotTables})
           EXPECT_EQ(flag, 1);
         for (uint8_t flag : {sp.objects, sp.scenarios, sp.selectLockedCells, sp.selectUnlockedCells})
           EXPECT_EQ(flag, 0);
         EXPECT_EQ(p.doc.Worksheet().protectedRanges.protectedRange.Items(0)->sqref.Count(), 3);
         auto& cv = *p.doc.Worksheet().customSheetViews.customSheetView.Items(0);
         // Both attribute names have ten characters that add up to 1047, so they collide in length
         // and sum. The snippet gives them opposite values, 0 and 1, so that a mix-up would be
         // visible.
         EXPECT_EQ(cv.showRowCol, 0);
         EXPECT_EQ(cv.hiddenRows, 1);
         EXPECT_EQ(cv.state, 2);
         EXPECT_EQ(cv.scale, 100);
       },
       {}},
  });
}

TEST(BindingFeatures, ElementTypes) {
  const std::string other = " xmlns:x=\"urn:not-relationships\"";
  RunCases({
      {"conditional rules and validations",
       Ws("<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\"><formula>A1&gt;1</formula>"
          "<formula>B1</formula><formula>C1</formula></cfRule><cfRule priority=\"2\"/></conditionalFormatting>"
          "<dataValidations count=\"2\"><dataValidation type=\"whole\" operator=\"between\" sqref=\"A1:A9\">"
          "<formula1>1</formula1><formula2>9</formula2></dataValidation><dataValidation><formula1>1</formula1>"
          "</dataValidation></dataValidations><dataConsolidate/>"),
       [](Parsed& p) {
         auto& ws = p.doc.Worksheet();
         auto& r0 = *ws.conditionalFormatting.Items(0)->cfRule.Items(0);
         // Formulas of a rule form a list in document order. In a data validation they are two
         // separate strings, and a missing formula2 is simply empty.
         ASSERT_EQ(r0.formula.Count(), 3);
         EXPECT_EQ(r0.formula.GetItems(0), "A1>1");
         EXPECT_EQ(r0.formula.GetItems(2), "C1");
         EXPECT_EQ(r0.type, 0);
         auto& r1 = *ws.conditionalFormatting.Items(0)->cfRule.Items(1);
         // A rule without a type must differ from "expression", which is ordinal 0, so it reads
         // 255. A validation without a type reads 0 instead, so the value for a missing attribute
         // has to be looked up field by field.
         EXPECT_EQ(r1.type, 255);
         EXPECT_EQ(r1.dxfId, -1);
         auto& v = ws.dataValidations.dataValidation;
         EXPECT_EQ(v.Items(0)->type, 1);
         EXPECT_EQ(v.Items(0)->formula1, "1");
         EXPECT_EQ(v.Items(0)->formula2, "9");
         EXPECT_EQ(v.Items(1)->formula2, "");
         EXPECT_EQ(v.Items(1)->type, 0);
         EXPECT_EQ(v.Items(1)->errorStyle, 0);
         EXPECT_EQ(v.Items(1)->imeMode, 0);
         EXPECT_EQ(v.Items(1)->operator_, 0);
         EXPECT_EQ(ws.dataConsolidate.function, 8);
       },
       {}},
      {"part references",
       Ws("<drawing r:id=\"rId1\"/><legacyDrawing x:id=\"rId2\"" + other + "/><picture id=\"rId3\"/>"
          "<tableParts count=\"1\"><tablePart x:id=\"rId4\"" + other + "/></tableParts>"
          "<controls><control shapeId=\"1\" x:id=\"rId5\"" + other + "/><control r:id=\"rId6\"/></controls>"),
       [](Parsed& p) {
         auto& ws = p.doc.Worksheet();
         EXPECT_EQ(ws.drawing.r_id, "rId1");
         // The legacy drawing, and the table part below, accept an id whose prefix is bound to
         // another namespace. The picture is given a bare id without a prefix and takes it too.
         EXPECT_EQ(ws.legacyDrawing.r_id, "rId2");
         EXPECT_EQ(ws.picture.r_id, "rId3");
         EXPECT_EQ(ws.tableParts.tablePart.Items(0)->r_id, "rId4");
         // A control insists on the relationships namespace, as a sheet does, so this id is
         // refused. It is the source of the single complaint expected here.
         EXPECT_EQ(ws.controls.control.Items(0)->r_id, "");
         EXPECT_EQ(ws.controls.control.Items(1)->r_id, "rId6");
       },
       {Attribute("x:id")}},
  });
}

TEST(BindingChartsheet, ElementTypes) {
  auto p = Parse(Root("chartsheet", "<sheetPr codeName=\"C\"/><sheetViews><sheetView workbookViewId=\"0\"/>"
                                    "</sheetViews><customSheetViews><customSheetView guid=\"g\" scale=\"50\">"
                                    "<pageSetup orientation=\"portrait\"/></customSheetView></customSheetViews>"
                                    "<drawing r:id=\"rId1\"/>"));
  auto& cs = p->doc.Chartsheet();
  EXPECT_EQ(cs.sheetPr.codeName, "C");
  // The views are reached through the chartsheet and not through the worksheet, although the
  // element names are the same. An unset zoom is 100 here as well, whereas the custom view below
  // has the 50 it was given.
  auto& v = *cs.sheetViews.sheetView.Items(0);
  EXPECT_EQ(v.zoomScale, 100);
  EXPECT_EQ(v.tabSelected, 0);
  EXPECT_EQ(v.zoomToFit, 0);
  EXPECT_EQ(cs.customSheetViews.customSheetView.Items(0)->scale, 50);
  EXPECT_EQ(cs.customSheetViews.customSheetView.Items(0)->pageSetup.orientation, 1);
  EXPECT_EQ(cs.drawing.r_id, "rId1");
  EXPECT_TRUE(p->complaints.empty());
}

// ---------------------------------------------------------------- document and part roots

TEST(BindingRoots, PartRootsAndTables) {
  RunCases({
      {"document element attributes are kept",
       Root("worksheet", "<dimension ref=\"A1\"/>"),
       [](Parsed& p) {
         auto& a = p.doc.Root().Attributes;
         ASSERT_EQ(a.Count(), 2);
         // Attributes of the document element are kept as written pieces of text, name and quoted
         // value together, and the namespace declarations are among them.
         EXPECT_EQ(a.GetItems(0), "xmlns=\"" + kMain + "\"");
         EXPECT_EQ(p.doc.Worksheet().dimension.ref, "A1");
         EXPECT_TRUE(p.doc.Worksheet().Present());
         // Only the part root that matches the document element becomes present; the others can
         // still be asked.
         EXPECT_FALSE(p.doc.Workbook().Present());
       },
       {}},
      {"prefixed worksheet",
       "<x:worksheet xmlns:x=\"" + kMain + "\"><x:dimension ref=\"B2\"/></x:worksheet>",
       [](Parsed& p) { EXPECT_EQ(p.doc.Worksheet().dimension.ref, "B2"); },
       {}},
      {"unknown document element yields nothing",
       "<foo xmlns=\"urn:foo\"><dimension ref=\"B2\"/></foo>",
       [](Parsed& p) {
         EXPECT_FALSE(p.doc.Worksheet().Present());
         // The dimension inside the unknown root is skipped and causes no complaint of its own, so
         // the root's name is the only entry.
         EXPECT_EQ(p.doc.Worksheet().dimension.ref, "");
       },
       {Element("foo")}},
      {"table part",
       Root("table", "<tableColumns foo=\"x\" count=\"2\"><tableColumn id=\"1\" name=\"A\" totalsRowFunction=\"countNums\">"
                     "<calculatedColumnFormula array=\"1\">SUM(A1:A3)</calculatedColumnFormula></tableColumn>"
                     "<tableColumn id=\"2\" name=\"B\"><totalsRowFormula foo=\"1\" array=\"1\">B9</totalsRowFormula>"
                     "<xmlColumnPr mapId=\"1\" xpath=\"/a\" xmlDataType=\"anyType\"/></tableColumn></tableColumns>"
                     "<tableStyleInfo name=\"TableStyleMedium9\" showRowStripes=\"1\"/>"),
       [](Parsed& p) {
         auto& t = p.doc.Table();
         EXPECT_EQ(t.headerRowCount, 1);
         EXPECT_EQ(t.totalsRowShown, 1);
         EXPECT_EQ(t.tableColumns.count, 2);
         auto& c0 = *t.tableColumns.tableColumn.Items(0);
         EXPECT_EQ(c0.totalsRowFunction, 6);
         // This element carries both text and an attribute, so the formula sits in Text beside the
         // array flag.
         EXPECT_EQ(c0.calculatedColumnFormula.Text, "SUM(A1:A3)");
         EXPECT_EQ(c0.calculatedColumnFormula.array, 1);
         auto& c1 = *t.tableColumns.tableColumn.Items(1);
         EXPECT_EQ(c1.totalsRowFormula.Text, "B9");
         // The unknown foo before it is reported, but reading goes on and array is still stored.
         // The other foo complaint of this case comes from tableColumns, where count is kept in
         // the same way.
         EXPECT_EQ(c1.totalsRowFormula.array, 1);
         EXPECT_EQ(c1.xmlColumnPr.xmlDataType, 44);
         EXPECT_EQ(t.tableStyleInfo.showRowStripes, 1);
       },
       {Attribute("foo"), Attribute("foo")}},
      {"markup compatibility: the fallback is read, the choice is not",
       Ws("<mc:AlternateContent xmlns:mc=\"" + kMc + "\"><mc:Choice Requires=\"x14\"><dimension ref=\"Z1\"/>"
          "<foo/></mc:Choice><mc:Fallback><dimension ref=\"A1:B2\"/></mc:Fallback></mc:AlternateContent>"
          "<sheetFormatPr baseColWidth=\"10\"/>"),
       [](Parsed& p) {
         // The fallback's dimension is stored as if it stood directly in the worksheet. The one in
         // the choice is dropped, and the unknown foo beside it stays silent. The base width below
         // shows that normal reading resumes after the wrapper.
         EXPECT_EQ(p.doc.Worksheet().dimension.ref, "A1:B2");
         EXPECT_EQ(p.doc.Worksheet().sheetFormatPr.baseColWidth, 10);
       },
       {}},
  });
}

TEST(BindingRoots, TwoPartsUseTwoDocuments) {
  auto a = Parse(Ws("<dimension ref=\"A1:C3\"/>"));
  auto b = Parse(Ws("<sheetData/>"));
  EXPECT_EQ(a->doc.Worksheet().dimension.ref, "A1:C3");
  // Both documents are alive at the same time, so a reference shared between them would show up
  // here as "A1:C3".
  EXPECT_EQ(b->doc.Worksheet().dimension.ref, "");
  EXPECT_FALSE(b->doc.Worksheet().dimension.Present());
}

TEST(BindingRoots, ErrorsEndTheParse) {
  const struct {
    const char* name;
    std::string xml;
    std::string message;
  } cases[] = {
      {"stray end tag", "<worksheet xmlns=\"" + kMain + "\"></worksheet></worksheet>",
       "Syntax error in XML: unexpected end tag"},
      {"cut off", "<worksheet xmlns=\"" + kMain + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>",
       "Unexcpected end of file in XML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p;
    try {
      p.Load(c.xml);
      // Without this line a Load that returned normally would let the case pass. It records a
      // failure without leaving the loop, so the next case still runs.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      // The expected text only has to occur somewhere in the message, so other text around it does
      // not matter. The part that is compared must agree letter for letter with what is thrown,
      // its spelling included.
      EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << e.Message();
    }
  }
}

// ---------------------------------------------------------------- package bindings

template <class Root>
struct PackageDoc : TXBDDocBase {
  // Root is the template parameter here and hides the function of the same name above. Members are
  // built in the order they are declared, so root has to stay before reader, which is handed its
  // address.
  Root root{this};
  // The reader is given the addresses of FErrors in the base class and of root, so an object of
  // this type must not be moved or copied while it is in use.
  TXBDReader reader{&FErrors, &root};
  std::vector<std::string> complaints;
  explicit PackageDoc(std::string_view ns) {
    // The namespace is registered before any parse, since Load goes straight to the reader. The
    // error callback captures this, as the one in Parsed does.
    reader.AddOwnNamespace(ns);
    FErrors.SetOnError([this](TXbdPErrors& e) { complaints.push_back(e.Message()); });
  }
  void Load(const std::string& xml) {
    TMemoryViewStream s(xml);
    reader.Parse(s);
  }
};

TEST(BindingPackage, Relationships) {
  PackageDoc<xbdParseOPC::T__ROOT__> d(xbdParseOPC::kOwnNamespace);
  d.Load("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://t/ws\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://t/link\" Target=\"http://x/?a=1&amp;b=2\" TargetMode=\"External\"/>"
         "<Relationship Id=\"\" Type=\"t\" Target=\"/abs\" Extra=\"1\">txt<sub/></Relationship></Relationships>");
  auto& l = d.root.Relationships.Relationship;
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Items(0)->Id, "rId1");
  EXPECT_EQ(l.Items(0)->Type, "http://t/ws");
  EXPECT_EQ(l.Items(0)->Target, "worksheets/sheet1.xml");
  // A missing TargetMode is 255. It cannot be 0, because 0 is the ordinal of "External" and 1 that
  // of "Internal".
  EXPECT_EQ(l.Items(0)->TargetMode, 255);
  EXPECT_EQ(l.Items(1)->TargetMode, 0);
  // The entity in the attribute is decoded, so the target has a plain ampersand.
  EXPECT_EQ(l.Items(1)->Target, "http://x/?a=1&b=2");
  EXPECT_EQ(l.Items(2)->Target, "/abs");
  // The text before the child element is kept. The unknown attribute Extra is reported while the
  // child sub is not, as the list of complaints below shows.
  EXPECT_EQ(l.Items(2)->Text, "txt");
  EXPECT_EQ(d.complaints, (Complaints{Attribute("Extra")}));
  EXPECT_EQ(d.root.Attributes.Count(), 1);
  EXPECT_EQ(xbdParseOPC::StrToEnum("sttmInternal"), 1);
  EXPECT_EQ(xbdParseOPC::EnumNames().Count(), 2);
}

TEST(BindingPackage, ContentTypes) {
  PackageDoc<xbdParseContentType::T__ROOT__> d(xbdParseContentType::kOwnNamespace);
  d.Load("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/wb\"/></Types>");
  auto& t = d.root.Types;
  ASSERT_EQ(t.Default.Count(), 1);
  // Default and Override elements are siblings in the XML but go to separate lists, so the first
  // Override is item 0 and not item 1.
  ASSERT_EQ(t.Override.Count(), 1);
  EXPECT_EQ(t.Default.Items(0)->Extension, "xml");
  EXPECT_EQ(t.Default.Items(0)->ContentType, "application/xml");
  EXPECT_EQ(t.Override.Items(0)->PartName, "/xl/workbook.xml");
  EXPECT_TRUE(d.complaints.empty());
  EXPECT_EQ(xbdParseContentType::EnumNames().Count(), 0);
}

}  // namespace

namespace {

// Attribute conversions by kind, under a process locale whose decimal
// separator is a comma.
TEST(BindingConversions, KindsAreLocaleFree) {
  // setlocale returns null when the locale is not installed and then leaves the current one in
  // force. The test must stop there, because under a locale with a decimal point it would pass
  // without proving anything.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 is missing (scripts/setup.sh)";
  // A text has to fit as a whole or the result is 0: "12a" is no integer but is 0x12A in hex, and
  // "15,75" is not cut down to 15. Overflow gives 0 too and does not wrap: 2147483648 is one more
  // than an int32_t can hold, and the nine digits of 123456789 are too many for 32 bits in hex.
  // The two boolean columns differ in texts such as "yes" and the empty string, which are false as
  // an attribute but true as a property.
  const struct {
    const char* text;
    int32_t asInt, asHex;
    double asFloat;
    int asBool, asBoolProperty;
  } cases[] = {
      {"15.75", 0, 0, 15.75, 0, 1},       {"15,75", 0, 0, 0, 0, 1},
      {"12", 12, 0x12, 12, 0, 1},         {"-3", -3, 0, -3, 0, 1},
      {"+5", 5, 0, 5, 0, 1},              {"12a", 0, 0x12A, 0, 0, 1},
      {"2147483648", 0, 0, 2147483648.0, 0, 1},
      {"FF0000FF", 0, static_cast<int32_t>(0xFF0000FFu), 0, 0, 1},
      {"123456789", 123456789, 0, 123456789, 0, 1},
      {"1e3", 0, 0x1E3, 1000, 0, 1},      {"inf", 0, 0, 0, 0, 1},
      {"", 0, 0, 0, 0, 1},                {"1", 1, 1, 1, 1, 1},
      {"0", 0, 0, 0, 0, 0},               {"TRUE", 0, 0, 0, 1, 1},
      {"t", 0, 0, 0, 1, 1},               {"F", 0, 0xF, 0, 0, 0},
      {"false", 0, 0, 0, 0, 0},           {"yes", 0, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XbdToInt(c.text), c.asInt);
    EXPECT_EQ(XbdToHex(c.text), c.asHex);
    // Comparing doubles exactly is fine here, because each expected value, such as 15.75, has an
    // exact binary form.
    EXPECT_EQ(XbdToFloat(c.text), c.asFloat);
    EXPECT_EQ(XbdToBool(c.text), c.asBool);
    EXPECT_EQ(XbdToBoolProperty(c.text), c.asBoolProperty);
  }
  // Repeats the check through a whole document while the comma locale is still set, so that the
  // path from attribute to field is covered and not just the conversion functions.
  auto p = Parse(Styles("<colors><mruColors><color rgb=\"FF0000FF\" tint=\"-0.25\"/></mruColors></colors>"));
  EXPECT_DOUBLE_EQ(p->doc.Stylesheet().colors.mruColors.color.Items(0)->tint, -0.25);
  // The locale belongs to the whole process, so it is put back for tests that run later. The
  // checks above are EXPECTs, which do not leave the function; an ASSERT among them could skip
  // this line on failure.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
