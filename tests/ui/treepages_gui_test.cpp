// The XML and JSON source pages, driven through their widgets with their
// real packages, options and controllers on files made by the tree fixture
// generator (no server).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "GuiChecks.h"
#include "LongLines.h"
#include "PreviewGrid.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "TreeFixtures.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UIniFile.h"
#include "platform/UDebugOutput.h"
#include "sources/UBlockTextReader.h"
#include "sources/UXmlDocCache.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UElidedLabel.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/UUIPackage.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/source/UJsonSourceController.h"
#include "ui/source/UXmlSourceController.h"

using testsupport::TempDir;

namespace {

struct Fixtures {
  TempDir Dir;
  Fixtures() { treefixtures::WriteAll(Dir.path()); }
  std::string operator/(const std::string& name) const { return (Dir / name).string(); }
};

// The options of a page that count the file writes into them.
template <class TOptions>
struct TCountingOptions : TOptions {
  int FileWrites = 0;
  void SetSourceFile(const std::string& fileName) override {
    ++FileWrites;
    TOptions::SetSourceFile(fileName);
  }
};

// One page made by the registered creator, with its real package, options
// and controller.
template <class TPackage, class TOptions, class TController, class TView>
struct TreePage {
  std::unique_ptr<TWizardDlg> Page;
  TPackage Package;
  TCountingOptions<TOptions> Options;
  TController Controller;
  int Changes = 0;

  explicit TreePage(const char* className, const std::string& setType = SetType1To1) {
    TBrindlecastSessionObjectFactory factory;
    std::unique_ptr<TObject> made = factory.CreateByClassName(className, TSessionObjectArgs());
    Page.reset(dynamic_cast<TWizardDlg*>(made.release()));
    Package.SetType = setType;
    Options.SetType = setType;
    Package.Bind(Page.get());
    Controller.SetOptions(&Options);
    Controller.Init(&Package);
    Controller.OnChange = [this](QObject*) { ++Changes; };
    Page->show();
    Page->activateWindow();
    EXPECT_TRUE(WindowActive(Page.get()));
  }
  TView& View() { return *dynamic_cast<TView*>(Controller.View()); }
  QTreeWidget* Tree() { return Package.Nodes; }
  QTreeWidgetItem* Root() { return Tree()->topLevelItem(0); }
  QTreeWidgetItem* Current() { return Tree()->currentItem(); }
  std::string CurrentText() { return Current() ? Current()->text(0).toStdString() : std::string("(none)"); }
  std::string CurrentPath() { return View().NodePath(Current()); }
  void Choose(const std::string& file) { Package.DataFile->SetFileName(file); }
  std::string Rows() { return Package.Rows->text().toStdString(); }
  // The grid's column headers.
  std::vector<std::string> Columns() { return previewgrid::Names(*Package.Grid); }
  // Row 0 the column headers, column 0 the row numbers.
  std::string Cell(int row, int column) { return previewgrid::Text(*Package.Grid, row, column); }
  std::vector<std::string> ChildTexts(QTreeWidgetItem* node) {
    std::vector<std::string> texts;
    for (int i = 0; i < node->childCount(); ++i) texts.push_back(node->child(i)->text(0).toStdString());
    return texts;
  }
  // The user opens a node (its arrow).
  void Open(QTreeWidgetItem* node) { Tree()->expandItem(node); }
  // The user picks a sub-level from the list.
  void PickSublevel(const QString& text) {
    QComboBox* box = Package.SubLevel;
    const int at = box->findText(text);
    box->setCurrentIndex(at);
    Q_EMIT box->activated(at);
  }
  void PickShowAs(const QString& text) {
    QComboBox* box = Package.ShowAs;
    const int at = box->findText(text);
    box->setCurrentIndex(at);
    Q_EMIT box->activated(at);
  }
  // Loads the options as a saved session would be loaded.
  void LoadSaved(const std::string& file, const std::string& item, int level) {
    Options.SourceFile = file;
    Options.DataItem = item;
    Options.Sublevel = level;
    Options.FileWrites = 0;
    Changes = 0;
    Controller.LoadSessionOptions();
  }
};

using XmlPage = TreePage<TXmlSourceUIPackage, TXmlSourceOptions, TXmlSourceController, TXmlSourceView>;
using JsonPage = TreePage<TJsonSourceUIPackage, TJsonSourceOptions, TJsonSourceController, TJsonSourceView>;

using Names = std::vector<std::string>;

// Every node below `node` opened by the user, depth first, to `depth` levels.
template <class P>
void OpenAll(P& page, QTreeWidgetItem* node, int depth) {
  if (depth == 0) return;
  page.Open(node);
  for (int i = 0; i < node->childCount(); ++i) OpenAll(page, node->child(i), depth - 1);
}

template <class P>
void CollectPaths(P& page, QTreeWidgetItem* node, std::vector<std::string>& paths) {
  paths.push_back(page.View().NodePath(node));
  for (int i = 0; i < node->childCount(); ++i) CollectPaths(page, node->child(i), paths);
}

// Debugger lines while it lives.
struct DebugLines {
  std::vector<std::string> Lines;
  DebugLines() {
    SetDebugOutputHook([this](std::string_view text) {
      if (text.starts_with("TXmlSourceView.")) Lines.emplace_back(text);
    });
  }
  ~DebugLines() { SetDebugOutputHook({}); }
};

}  // namespace

// ---- the XML page

TEST(XmlPage, ARootOfOneKindOfRecordSelectsItAndPreviewsItsRows) {
  Fixtures f;
  TScriptedServicesScope scope;
  XmlPage page("TOpenXmlDlg");
  DebugLines debug;
  page.Choose(f / "catalog.xml");

  // The form's texts.
  EXPECT_EQ(FindControl<QLabel>(page.Page.get(), "lblDataFile")->text(), "Open a XML file");
  EXPECT_EQ(FindControl<QLabel>(page.Page.get(), "lblSubLevel")->text(), "To Sublevel");
  EXPECT_EQ(page.Package.SubLevel->count(), 10);
  EXPECT_EQ(page.Package.SubLevel->itemText(0), "1");
  EXPECT_EQ(page.Package.SubLevel->itemText(9), "10");
  EXPECT_EQ(page.Package.ShowAs->currentText(), "Struct");
  EXPECT_EQ(page.Package.DataFile->Filter, "XML format files (*.xml;*.rdf;*.owl)|*.xml;*.rdf;*.owl|All files (*.*)|*.*");
  EXPECT_EQ(page.Package.DataFile->RegKey(), "Software\\Quenlark\\Brindlecast\\xmllist");

  // The root has one kind of child and gives no columns itself: the child is
  // chosen at once and its rows are previewed.
  ASSERT_NE(page.Root(), nullptr);
  EXPECT_EQ(page.Root()->text(0), "<catalog>");
  EXPECT_TRUE(page.Root()->isExpanded());
  EXPECT_EQ(page.CurrentText(), "<book>");
  EXPECT_EQ(page.View().DataItemPath(), "<catalog>|<book>");
  EXPECT_EQ(page.Rows(), "3 Rows");
  EXPECT_EQ(page.Columns(), (Names{"title", "author", "year"}));
  EXPECT_EQ(page.Cell(1, 1), "Dune");
  EXPECT_EQ(page.Cell(3, 3), "1922");
  EXPECT_EQ(page.Cell(0, 3), "year");
  EXPECT_EQ(page.Cell(3, 0), "3");
  previewgrid::ExpectShape(*page.Package.Grid, "catalog.xml");
  // The model holds what the page shows.
  EXPECT_EQ(page.Options.SourceFile, f / "catalog.xml");
  EXPECT_EQ(page.Options.DataItem, "<catalog>|<book>");
  EXPECT_EQ(page.Options.ItemName, "catalog");
  EXPECT_EQ(page.Options.Sublevel, 1);
  EXPECT_GE(page.Changes, 1);

  // Sub-level 2 widens the preview by the price's children.
  page.PickSublevel("2");
  EXPECT_EQ(page.Columns(), (Names{"title", "author", "year", "price.amount", "price.currency"}));
  EXPECT_EQ(page.Cell(2, 4), "7.25");
  EXPECT_EQ(page.Options.Sublevel, 2);

  // Children are read when a node opens, once per node: the root's at the
  // load, the book's when it opens, none when it opens again.
  EXPECT_EQ(page.View().ChildReads(), 1);
  QTreeWidgetItem* book = page.Current();
  EXPECT_EQ(book->childCount(), 0);
  page.Open(book);
  EXPECT_EQ(page.View().ChildReads(), 2);
  EXPECT_EQ(page.ChildTexts(book), (Names{"<title>", "<author>", "<year>", "<price>"}));
  page.Tree()->collapseItem(book);
  page.Open(book);
  EXPECT_EQ(page.View().ChildReads(), 2);
  // A node without children shows no arrow once opened.
  page.Open(book->child(0));
  EXPECT_EQ(book->child(0)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  EXPECT_EQ(page.View().ChildReads(), 3);

  // The user picks the price: its path is the data item.
  page.Tree()->setCurrentItem(book->child(3));
  EXPECT_EQ(page.Options.DataItem, "<catalog>|<book>|<price>");
  EXPECT_EQ(page.Columns(), (Names{"amount", "currency"}));

  // The debugger lines come in pairs, one per preview.
  ASSERT_FALSE(debug.Lines.empty());
  ASSERT_EQ(debug.Lines.size() % 2, 0u);
  for (size_t i = 0; i < debug.Lines.size(); i += 2) {
    EXPECT_EQ(debug.Lines[i], "TXmlSourceView.ShowData Start");
    EXPECT_EQ(debug.Lines[i + 1], "TXmlSourceView.ShowData End");
  }
  EXPECT_TRUE(scope.Services().Calls().empty());
}

// The page's first choice for a file: a root that gives no columns of its
// own (namespace declarations are none) and has one kind of child goes down
// to it; a root with data of its own stays. The note under the preview
// names the elements the sub-level leaves out and goes when none is.
TEST(XmlPage, TheFirstChoiceAndTheElementsTheSublevelLeavesOut) {
  Fixtures f;
  TScriptedServicesScope scope;
  const struct {
    const char* File;
    const char* Path;
    const char* Rows;
    Names Columns;
    const char* LeftOut;  // the note, or "" (hidden)
  } cases[] = {
      {"catalog.xml", "<catalog>|<book>", "3 Rows", {"title", "author", "year"},
       "To Sublevel 1 leaves out the element \"price\", which holds child elements or attributes: raise To Sublevel "
       "to read it."},
      {"namespaced.xml", "<rows>|<row>", "3 Rows", {"id", "name"}, ""},
      {"products.xml", "<products>|<product>", "2 Rows", {"sku"},
       "To Sublevel 1 leaves out the elements \"price\", \"weight\", which hold child elements or attributes: raise "
       "To Sublevel to read them."},
      {"stamped.xml", "<export>", "1 Rows", {"created"},
       "To Sublevel 1 leaves out the element \"item\", which holds child elements or attributes: raise To Sublevel "
       "to read it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    XmlPage page("TOpenXmlDlg");
    page.Choose(f / c.File);
    EXPECT_EQ(page.View().DataItemPath(), c.Path);
    EXPECT_EQ(page.Rows(), c.Rows);
    EXPECT_EQ(page.Columns(), c.Columns);
    QLabel* note = page.Package.LeftOut;
    EXPECT_EQ(note->text().toStdString(), c.LeftOut);
    EXPECT_EQ(note->isVisible(), *c.LeftOut != '\0');
  }
  // A higher sub-level reads what the lower one left out, and the note goes.
  XmlPage page("TOpenXmlDlg");
  page.Choose(f / "products.xml");
  page.PickSublevel("2");
  EXPECT_EQ(page.Columns(), (Names{"sku", "price.price", "price.currency", "weight.weight", "weight.unit"}));
  EXPECT_EQ(page.Cell(1, 2), "12.50");
  EXPECT_FALSE(page.Package.LeftOut->isVisible());
  page.PickSublevel("1");
  EXPECT_TRUE(page.Package.LeftOut->isVisible());
  // Deep enough, nothing is left out.
  XmlPage deep("TOpenXmlDlg");
  deep.Choose(f / "stamped.xml");
  deep.PickSublevel("10");
  EXPECT_EQ(deep.Columns(), (Names{"created", "item.id", "item.id"}));
  EXPECT_FALSE(deep.Package.LeftOut->isVisible());
  EXPECT_TRUE(scope.Services().Calls().empty());
}

TEST(XmlPage, SavedDataItemsExpandTheTreeAlongTheirPath) {
  Fixtures f;
  struct Case {
    const char* Item;
    const char* Node;     // the node the walk ends on
    const char* Message;  // empty: none
    const char* Rows;
  };
  const Case cases[] = {
      {"<catalog>|<book>", "<book>", "", "3 Rows"},
      {"catalog|book", "<book>", "", "3 Rows"},
      // The first book's price.
      {"<catalog>|<book>|<price>", "<price>", "", "1 Rows"},
      {"catalog|<book>|price", "<price>", "", "1 Rows"},
      {"<catalog>|<shelf>", "<catalog>", "Node: \"<shelf>\" not exists.", "1 Rows"},
      {"<catalog>|<book>|cover", "<book>", "Node: \"cover\" not exists.", "1 Rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Item);
    TScriptedServicesScope scope;
    if (*c.Message) scope.Services().Expect("ShowMessage");
    XmlPage page("TOpenXmlDlg");
    page.LoadSaved(f / "catalog.xml", c.Item, 2);
    EXPECT_EQ(page.CurrentText(), c.Node);
    EXPECT_TRUE(page.Current()->isExpanded());
    if (*c.Message) {
      ASSERT_EQ(scope.Services().Calls().size(), 1u);
      EXPECT_EQ(scope.Services().Calls()[0].Text, c.Message);
    }
    EXPECT_TRUE(scope.Services().ScriptDone());
    // The preview and the model keep the saved path, whether or not the
    // tree reached it; loading wrote nothing into the model.
    EXPECT_EQ(page.View().DataItemPath(), c.Item);
    EXPECT_EQ(page.Rows(), c.Rows);
    EXPECT_EQ(page.View().Reader().DataItem(), c.Item);
    EXPECT_EQ(page.View().Reader().Sublevel(), 2);
    EXPECT_EQ(page.Options.FileWrites, 0);
    EXPECT_EQ(page.Changes, 0);
    EXPECT_EQ(page.Options.DataItem, c.Item);
    // Saving gives the same values back.
    page.Controller.SaveViewToOptions();
    EXPECT_EQ(page.Options.DataItem, c.Item);
    EXPECT_EQ(page.Options.SourceFile, f / "catalog.xml");
    EXPECT_EQ(page.Options.Sublevel, 2);
  }
}

TEST(TreePages, ASavedSublevelBeyondTheListJoinsItAndIsUsedAndSaved) {
  Fixtures f;
  TempDir dir;
  const std::string session = (dir / "saved.mlf").string();
  {
    TScriptedServicesScope scope;  // no message at all
    XmlPage page("TOpenXmlDlg");
    page.LoadSaved(f / "catalog.xml", "<catalog>|<book>", 12);
    EXPECT_EQ(page.Package.SubLevel->count(), 11);
    EXPECT_EQ(page.Package.SubLevel->currentText(), "12");
    EXPECT_EQ(page.View().Sublevel(), 12);
    EXPECT_EQ(page.View().Reader().Sublevel(), 12);
    EXPECT_EQ(page.Columns(), (Names{"title", "author", "year", "price.amount", "price.currency"}));
    page.Controller.SaveSessionOptions();
    EXPECT_EQ(page.Options.Sublevel, 12);
    page.Options.SaveToFile(session, "Import");
    EXPECT_EQ(TIniFile(session).ReadString("Import", "Sublevel", ""), "12");
  }
  {
    TScriptedServicesScope scope;
    JsonPage page("TOpenJsonDlg");
    EXPECT_EQ(page.Package.SubLevel->count(), 5);
    page.LoadSaved(f / "lines.json", "[]", 7);
    EXPECT_EQ(page.Package.SubLevel->count(), 6);
    EXPECT_EQ(page.Package.SubLevel->currentText(), "7");
    EXPECT_EQ(page.View().Reader().Sublevel(), 7);
    EXPECT_EQ(page.Columns(), (Names{"id", "name", "tags.a", "tags.b"}));
    page.Controller.SaveSessionOptions();
    EXPECT_EQ(page.Options.Sublevel, 7);
    EXPECT_EQ(page.Options.FileWrites, 1);
  }
}

TEST(XmlPage, ShowAsSwitchesBetweenTreeAndTextAndLongFilesAreShortened) {
  Fixtures f;
  TScriptedServicesScope scope;
  XmlPage page("TOpenXmlDlg");
  page.Choose(f / "lines150.xml");
  QWidget* window = page.Page.get();
  EXPECT_TRUE(page.Tree()->isVisibleTo(window));
  EXPECT_FALSE(page.Package.FileContent->isVisibleTo(window));
  page.PickShowAs("File");
  EXPECT_FALSE(page.Tree()->isVisibleTo(window));
  EXPECT_TRUE(page.Package.FileContent->isVisibleTo(window));
  const QString text = page.Package.FileContent->toPlainText();
  // The first 80 lines and the last 20.
  EXPECT_TRUE(text.startsWith("<rows>\n  <row><n>1</n></row>"));
  EXPECT_TRUE(text.contains("<row><n>79</n></row>"));
  EXPECT_FALSE(text.contains("<row><n>80</n></row>"));
  EXPECT_FALSE(text.contains("<row><n>129</n></row>"));
  EXPECT_TRUE(text.contains("<row><n>130</n></row>"));
  EXPECT_TRUE(text.trimmed().endsWith("</rows>"));
  EXPECT_TRUE(text.contains("..."));
  // The text is highlighted: the tags of the first line carry formats.
  QTextDocument* document = page.Package.FileContent->document();
  EXPECT_NE(document->findChild<QSyntaxHighlighter*>(), nullptr);
  EXPECT_FALSE(document->firstBlock().layout()->formats().isEmpty());
  page.PickShowAs("Struct");
  EXPECT_TRUE(page.Tree()->isVisibleTo(window));
  EXPECT_FALSE(page.Package.FileContent->isVisibleTo(window));
  // The rows element holds one kind of record.
  EXPECT_EQ(page.View().DataItemPath(), "<rows>|<row>");
  EXPECT_EQ(page.Rows(), "148 Rows");
}

// A file of one huge first line picked on the XML or JSON page (a log, a
// binary file): the reader's refusal names the file, and the file view shows
// the line cut at a whole character with its mark, at once, without its
// memory following the line. (The readers themselves parse the whole file
// for the tree; their cost is printed, not bounded here.)
TEST(TreePages, AHugeFirstLineIsShownCutInTheFileView) {
  TempDir dir;
  constexpr int64_t PeakBound = 56 << 20;
  const std::string_view piece = "2026-12-13 12:00:00 INFO Ren\xC3\xA9 step done; ";
  auto check = [&](auto& page, const std::string& file, int64_t lineBytes, int shownLines) {
    TScriptedServicesScope scope;
    scope.Services().Expect("ShowError");
    const longlines::TProbe load = longlines::Probe([&] { page.Choose(file); });
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Text.rfind(file + ": ", 0), 0u) << scope.Services().Calls()[0].Text;
    // The file view once more, on its own.
    page.Package.FileContent->clear();
    const longlines::TProbe probe = longlines::Probe([&] { page.View().ShowFileText(file); });
    EXPECT_LT(probe.EventDelaySeconds, longlines::LivenessSeconds());
    if (probe.PeakGrowthBytes >= 0 && !longlines::UnderAddressSanitizer()) {
      EXPECT_LT(probe.PeakGrowthBytes, PeakBound);
    }
    page.PickShowAs("File");
    const QString text = page.Package.FileContent->toPlainText();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), shownLines);
    const std::string first = lines[0].toStdString();
    EXPECT_EQ(first.rfind(std::string(piece), 0), 0u);
    EXPECT_TRUE(first.ends_with(kCutLineMark)) << first.substr(first.size() - 8);
    EXPECT_LE(first.size(), kPreviewLineBytes + kCutLineMark.size());
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    if (shownLines > 1) {
      EXPECT_EQ(lines[1], "step two");
    }
    page.PickShowAs("Struct");
    std::printf("[ long line ] %s %lld bytes: file view %.3f s, peak +%lld KiB; whole page %.3f s, +%lld KiB\n",
                file.c_str(), static_cast<long long>(lineBytes), probe.EventDelaySeconds,
                static_cast<long long>(probe.PeakGrowthBytes / 1024), load.EventDelaySeconds,
                static_cast<long long>(load.PeakGrowthBytes / 1024));
  };
  for (const int64_t lineBytes : {int64_t(1) << 20, int64_t(64) << 20}) {
    SCOPED_TRACE(lineBytes);
    // The 1 MiB line and the lines after it fit the sample; the 64 MiB
    // line fills it.
    const int shownLines = lineBytes < kPreviewReadBytes ? 4 : 1;
    for (const char* ext : {".xml", ".json"}) {
      const std::string file = (dir / ("long" + std::to_string(lineBytes) + ext)).string();
      longlines::WriteLongFirstLine(file, "", lineBytes, "step two\nstep three\nstep four\n", piece);
      if (std::string(ext) == ".xml") {
        XmlPage page("TOpenXmlDlg");
        check(page, file, lineBytes, shownLines);
      } else {
        JsonPage page("TOpenJsonDlg");
        check(page, file, lineBytes, shownLines);
      }
      std::filesystem::remove(file);
    }
  }
}

// A big file is read while the window goes on answering: an event posted
// before it is handled during the read, the page shows the reading's
// progress and never the previous file's rows under the new file, and Back
// or Cancel stop the read and then take effect.
TEST(TreePages, ABigFileIsReadWhileTheWindowAnswersAndBackOrCancelStop) {
  Fixtures f;
  TScriptedServicesScope scope;
  // Big enough that a read outlasts many turns of the event loop.
  constexpr int64_t Bytes = 40 << 20;
  const std::string json = f / "big.json", xml = f / "big.xml", wrapped = f / "wrapped.json";
  int64_t records = 0;
  {
    std::string chunk;
    std::ofstream j(json, std::ios::binary), x(xml, std::ios::binary), w(wrapped, std::ios::binary);
    j << "[";
    w << "{\"records\":[";
    x << "<?xml version=\"1.0\"?><records>";
    for (int64_t written = 0; written < Bytes; ++records) {
      const std::string i = std::to_string(records);
      const std::string a = std::string(records ? "," : "") + "{\"id\":" + i + ",\"name\":\"n" + i + "\"}";
      const std::string b = "<record><id>" + i + "</id><name>n" + i + "</name></record>";
      j << a;
      w << a;
      x << b;
      written += int64_t(b.size());
    }
    j << "]\n";
    w << "]}\n";
    x << "</records>\n";
  }
  enum class TAction { None, Cancel, Back };
  struct Case {
    const char* Name;
    TAction Action;
  };
  auto check = [&](auto& page, const std::string& before, const std::string& file, const Case& c,
                   const char* root, const char* selected) {
    SCOPED_TRACE(std::string(c.Name) + " " + file);
    TXmlDocCache::Clear();  // each case reads the file anew
    page.Choose(before);
    ASSERT_GT(page.Package.Grid->rowCount(), 0);
    int closes = 0, backs = 0;
    page.Page->OnClose = [&](TWizardDlg*, TCloseAction&) { ++closes; };
    page.Page->OnBack = [&](TWizardDlg*) { ++backs; };
    bool postedDuringRead = false, oldRowsShown = false, progressShown = false;
    // Ticks that saw the read half-way (0 < percent < 100): the page
    // answered during the read, not once it was over.
    int middleTicks = 0;
    bool progressCut = false;
    double stopClicked = -1, readEnded = -1, lastTick = 0, longestGap = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, [&] { postedDuringRead = page.View().Reading(); });
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const double now = clock.nsecsElapsed() / 1e9;
      longestGap = std::max(longestGap, now - lastTick);
      lastTick = now;
      if (!page.View().Reading()) return;
      if (page.Package.Grid->rowCount() > 0 || page.Tree()->topLevelItemCount() > 0) oldRowsShown = true;
      if (page.Rows().rfind("Reading ", 0) == 0) progressShown = true;
      // The progress shows whole.
      if (auto* label = dynamic_cast<TElidedLabel*>(page.Package.Rows); label && progressShown)
        if (label->ShownText() != label->text()) progressCut = true;
      const int percent = page.Package.Rows->text().mid(8).section(' ', 0, 0).toInt();
      if (!progressShown || percent <= 0 || percent >= 100) return;
      ++middleTicks;
      if (c.Action != TAction::None && stopClicked < 0) {
        stopClicked = clock.nsecsElapsed() / 1e9;
        QTest::mouseClick(FindControl<QPushButton>(page.Page.get(), c.Action == TAction::Cancel ? "btnCancel" : "btnBack"),
                          Qt::LeftButton);
        // Nothing happens before the read has ended.
        EXPECT_EQ(closes + backs, 0);
      }
    });
    tick.start();
    page.Choose(file);
    readEnded = clock.nsecsElapsed() / 1e9;
    tick.stop();
    // The page's own work after the read (the tree, the preview) is short too.
    longestGap = std::max(longestGap, readEnded - lastTick);
    EXPECT_LT(longestGap, longlines::LivenessSeconds());
    EXPECT_TRUE(postedDuringRead);
    EXPECT_FALSE(oldRowsShown);
    EXPECT_TRUE(progressShown);
    EXPECT_GT(middleTicks, 0);
    EXPECT_FALSE(progressCut);
    EXPECT_FALSE(page.View().Reading());
    EXPECT_TRUE(scope.Services().Calls().empty());
    QApplication::processEvents();
    if (c.Action == TAction::None) {
      EXPECT_FALSE(page.View().ReadStopped());
      ASSERT_NE(page.Root(), nullptr);
      EXPECT_EQ(page.Root()->text(0).toStdString(), root);
      EXPECT_EQ(page.CurrentText(), selected);
      EXPECT_EQ(page.Rows(), std::to_string(records) + " Rows");
      // The count shows whole.
      auto* label = dynamic_cast<TElidedLabel*>(page.Package.Rows);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->ShownText(), label->text());
      EXPECT_EQ(page.Cell(1, 1), "0");
      ASSERT_NE(page.Current(), nullptr);
      EXPECT_EQ(closes + backs, 0);
    } else {
      ASSERT_GE(stopClicked, 0);
      EXPECT_LT(readEnded - stopClicked, longlines::LivenessSeconds());
      EXPECT_TRUE(page.View().ReadStopped());
      EXPECT_EQ(page.Tree()->topLevelItemCount(), 0);
      EXPECT_EQ(page.Package.Grid->rowCount(), 0);
      EXPECT_EQ(closes, c.Action == TAction::Cancel ? 1 : 0);
      EXPECT_EQ(backs, c.Action == TAction::Back ? 1 : 0);
      // The inputs are back.
      EXPECT_TRUE(page.Package.DataFile->isEnabled());
      EXPECT_TRUE(page.Tree()->isEnabled());
    }
  };
  for (const Case& c : {Case{"read", TAction::None}, Case{"cancel", TAction::Cancel}, Case{"back", TAction::Back}}) {
    {
      XmlPage page("TOpenXmlDlg");
      check(page, f / "catalog.xml", xml, c, "<records>", "<record>");
    }
    {
      JsonPage page("TOpenJsonDlg");
      check(page, f / "items.json", json, c, "[]", "[]");
    }
    {
      // The root's preview holds the whole array as one value's text.
      JsonPage page("TOpenJsonDlg");
      check(page, f / "items.json", wrapped, c, "{}", "records");
    }
  }
}

// A file that cannot be read shows the error box naming the file; the tree
// and the preview stay empty, nothing reaches the exception report, and the
// page goes on with the next file.
TEST(TreePages, AFileThatCannotBeParsedShowsTheErrorBoxAndThePageGoesOn) {
  Fixtures f;
  auto check = [&](auto& page, const std::string& broken, const std::string& good, const char* goodNode) {
    TScriptedServicesScope scope;
    scope.Services().Expect("ShowError");
    page.Choose(broken);
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Kind, "ShowError");
    EXPECT_EQ(scope.Services().Calls()[0].Text.rfind(broken + ": ", 0), 0u) << scope.Services().Calls()[0].Text;
    EXPECT_EQ(page.Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(page.Package.Grid->columnCount(), 0);
    EXPECT_TRUE(page.Rows().empty());
    EXPECT_TRUE(page.View().FileFailed());
    // Other work on the failed file says nothing more.
    page.PickSublevel("2");
    page.PickSublevel("1");
    page.View().SetDataItem("anything");
    EXPECT_EQ(scope.Services().Calls().size(), 1u);
    page.Choose(good);
    EXPECT_EQ(page.CurrentText(), goodNode);
    EXPECT_FALSE(page.Rows().empty());
    EXPECT_EQ(scope.Services().Calls().size(), 1u);
  };
  {
    XmlPage page("TOpenXmlDlg");
    check(page, f / "broken.xml", f / "catalog.xml", "<book>");
  }
  {
    JsonPage page("TOpenJsonDlg");
    check(page, f / "broken.json", f / "items.json", "items");
  }
}

TEST(TreePages, ValidateRefusesAnEmptyOrMissingFile) {
  Fixtures f;
  const std::string missing = f / "gone.xml";
  {
    XmlPage page("TOpenXmlDlg");
    TScriptedServicesScope scope;
    scope.Services().Expect("ShowMessage");
    EXPECT_FALSE(page.Controller.CheckSessionOptions());
    EXPECT_EQ(scope.Services().Calls().at(0).Text, "Please select data file.");
    QLineEdit* box = page.Package.DataFile->LineEdit();
    EXPECT_EQ(QApplication::focusWidget(), box);
    // Chosen, and again at Next: the message names the file, the focus goes
    // to the file box.
    scope.Services().Expect("ShowMessage");
    scope.Services().Expect("ShowMessage");
    page.Package.Grid->setFocus();
    page.Choose(missing);
    EXPECT_EQ(QApplication::focusWidget(), box);
    page.Package.Grid->setFocus();
    EXPECT_FALSE(page.Controller.CheckSessionOptions());
    EXPECT_EQ(QApplication::focusWidget(), box);
    ASSERT_EQ(scope.Services().Calls().size(), 3u);
    for (size_t i : {1u, 2u}) EXPECT_EQ(scope.Services().Calls()[i].Text, "Xml File: \"" + missing + "\" not exists.");
    // The model kept no name of a file that is not there.
    EXPECT_TRUE(page.Options.SourceFile.empty());
    page.Choose(f / "catalog.xml");
    EXPECT_TRUE(page.Controller.CheckSessionOptions());
  }
  {
    const std::string gone = f / "gone.json";
    JsonPage page("TOpenJsonDlg");
    TScriptedServicesScope scope;
    scope.Services().Expect("ShowMessage");
    scope.Services().Expect("ShowMessage");
    page.Package.Grid->setFocus();
    page.Choose(gone);
    // The JSON page leaves the focus where it was.
    page.Package.Grid->setFocus();
    EXPECT_FALSE(page.Controller.CheckSessionOptions());
    ASSERT_EQ(scope.Services().Calls().size(), 2u);
    for (const TServiceCall& call : scope.Services().Calls()) {
      EXPECT_EQ(call.Text, "Json File: \"" + gone + "\" not exists.");
      EXPECT_EQ(call.Focus, "grdSheet");
    }
  }
  // In the many-file modes the disabled box is not checked.
  for (const char* setType : {SetTypeNTo1, SetTypeNToN}) {
    XmlPage xml("TOpenXmlDlg", setType);
    JsonPage json("TOpenJsonDlg", setType);
    EXPECT_FALSE(xml.Package.DataFile->isEnabled());
    EXPECT_FALSE(json.Package.DataFile->isEnabled());
    EXPECT_TRUE(xml.Controller.CheckSessionOptions());
    EXPECT_TRUE(json.Controller.CheckSessionOptions());
  }
}

// ---- the JSON page

TEST(JsonPage, RootsAndFirstChoicesFollowTheFilesLayout) {
  Fixtures f;
  struct Case {
    const char* File;
    const char* Root;
    Names RootChildren;
    const char* Current;
    const char* Path;
    const char* ValueNode;
    const char* Rows;
    Names Columns;
    Names FirstRow;  // the values under the headers
  };
  const Case cases[] = {
      // One object per line: "[]" with an opened "{}", the root chosen.
      {"lines.json", "[]", {"{}"}, "[]", "[]", "[]", "6 Rows", {"id", "name", "tags"},
       {"1", "item 1", "{\"a\":10,\"b\":\"x\"}"}},
      // One object whose only key holds the records: that key at once.
      {"items.json", "{}", {"items"}, "items", "{}|items", "items", "3 Rows", {"id", "name", "price"},
       {"1", "Dune", "{\"amount\":9.5,\"currency\":\"EUR\"}"}},
      {"array.json", "[]", {"{}"}, "[]", "[]", "[]", "2 Rows", {"id", "city"}, {"1", "Oslo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    TScriptedServicesScope scope;
    JsonPage page("TOpenJsonDlg");
    page.Choose(f / c.File);
    ASSERT_NE(page.Root(), nullptr);
    EXPECT_EQ(page.Root()->text(0).toStdString(), c.Root);
    EXPECT_TRUE(page.Root()->isExpanded());
    EXPECT_EQ(page.ChildTexts(page.Root()), c.RootChildren);
    EXPECT_EQ(page.CurrentText(), c.Current);
    EXPECT_EQ(page.View().DataItemPath(), c.Path);
    EXPECT_EQ(page.Package.ValueNode->text().toStdString(), c.ValueNode);
    EXPECT_EQ(page.Rows(), c.Rows);
    EXPECT_EQ(page.Columns(), c.Columns);
    Names firstRow;
    for (size_t i = 1; i <= c.Columns.size(); ++i) firstRow.push_back(page.Cell(1, int(i)));
    EXPECT_EQ(firstRow, c.FirstRow);
    previewgrid::ExpectShape(*page.Package.Grid, c.File);
    EXPECT_EQ(page.Options.DataItem, c.Path);
    EXPECT_EQ(page.Options.SourceFile, f / c.File);
    // The file's text with script highlighting.
    QTextDocument* document = page.Package.FileContent->document();
    EXPECT_NE(document->findChild<QSyntaxHighlighter*>(), nullptr);
    EXPECT_FALSE(document->firstBlock().layout()->formats().isEmpty());
    if (std::string(c.Root) == "[]") {
      QTreeWidgetItem* objects = page.Root()->child(0);
      EXPECT_TRUE(objects->isExpanded());
      EXPECT_EQ(page.View().NodePath(objects), "[]^0");
    }
    EXPECT_TRUE(scope.Services().Calls().empty());
  }
  // The form's texts.
  JsonPage page("TOpenJsonDlg");
  EXPECT_EQ(FindControl<QLabel>(page.Page.get(), "lblDataFile")->text(), "Open a JSON file");
  EXPECT_EQ(FindControl<QLabel>(page.Page.get(), "lblValueNodeCaption")->text(), "Value Node:");
  EXPECT_EQ(FindControl<QLabel>(page.Page.get(), "lblRowsCaption")->text(), "Records:");
  EXPECT_EQ(FindControl<QLabel>(page.Page.get(), "lblSubLevel")->text(), "To Sublevel");
  EXPECT_EQ(page.Package.ShowAs->itemText(0), "Struct");
  EXPECT_EQ(page.Package.ShowAs->itemText(1), "File");
  EXPECT_EQ(page.Package.DataFile->Filter, "JSON files (*.json)|*.json|Data files (*.dat)|*.dat|All files (*.*)|*.*");
  EXPECT_EQ(page.Package.DataFile->RegKey(), "Software\\Quenlark\\Brindlecast\\Jsonlist");
}

TEST(JsonPage, SavedPathsWalkTheTreeToTheirNode) {
  Fixtures f;
  struct Case {
    const char* File;
    const char* Item;
    const char* NodePath;  // the path of the node the walk ends on
    const char* ValueNode;
    const char* Message;
  };
  const Case cases[] = {
      {"items.json", "{}|items", "{}|items", "items", ""},
      {"items.json", "{}|items^0", "{}|items^0", "items^0", ""},
      {"items.json", "{}|items^0|id", "{}|items^0|id", "id", ""},
      {"items.json", "{}|items^0|price", "{}|items^0|price", "price", ""},
      {"items.json", "{}|items^3", "{}|items", "items^3", "Node \"items\" child count is 1, index is 3"},
      {"items.json", "{}|orders", "{}", "orders", "Node: \"orders\" not exists."},
      {"lines.json", "[]", "[]", "[]", ""},
      {"lines.json", "[]^0", "[]^0", "[]^0", ""},
      {"lines.json", "[]^0|tags", "[]^0|tags", "tags", ""},
      {"lines.json", "[]^0|tags|a", "[]^0|tags|a", "a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Item);
    TScriptedServicesScope scope;
    if (*c.Message) scope.Services().Expect("ShowMessage");
    JsonPage page("TOpenJsonDlg");
    page.LoadSaved(f / c.File, c.Item, 1);
    EXPECT_EQ(page.CurrentPath(), c.NodePath);
    EXPECT_EQ(page.Package.ValueNode->text().toStdString(), c.ValueNode);
    EXPECT_EQ(page.View().DataItemPath(), c.Item);
    if (*c.Message) {
      ASSERT_EQ(scope.Services().Calls().size(), 1u);
      EXPECT_EQ(scope.Services().Calls()[0].Text, c.Message);
    }
    EXPECT_TRUE(scope.Services().ScriptDone());
    EXPECT_EQ(page.Options.FileWrites, 0);
    EXPECT_EQ(page.Changes, 0);
  }
}

// Every node's path, as the page writes it, leads a fresh page back to the
// same node.
TEST(TreePages, EveryPathThePageWritesIsWalkedBackToItsNode) {
  Fixtures f;
  TScriptedServicesScope scope;
  for (const char* file : {"items.json", "lines.json", "array.json"}) {
    SCOPED_TRACE(file);
    JsonPage page("TOpenJsonDlg");
    page.Choose(f / file);
    OpenAll(page, page.Root(), 5);
    std::vector<std::string> paths;
    CollectPaths(page, page.Root(), paths);
    EXPECT_GT(paths.size(), 3u);
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      JsonPage again("TOpenJsonDlg");
      again.LoadSaved(f / file, path, 1);
      EXPECT_EQ(again.CurrentPath(), path);
    }
  }
  XmlPage page("TOpenXmlDlg");
  page.Choose(f / "catalog.xml");
  OpenAll(page, page.Root(), 4);
  std::vector<std::string> paths;
  CollectPaths(page, page.Root(), paths);
  EXPECT_EQ(paths.size(), 8u);  // catalog, book, its four fields, the price's two
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    XmlPage again("TOpenXmlDlg");
    again.LoadSaved(f / "catalog.xml", path, 1);
    EXPECT_EQ(again.CurrentPath(), path);
  }
  EXPECT_TRUE(scope.Services().Calls().empty());
}

// The pages of the many-file modes take the folder's first file from the
// source set, with the box disabled.
TEST(TreePages, ManyFileModesTakeTheFileFromTheSet) {
  Fixtures f;
  TScriptedServicesScope scope;
  JsonPage page("TOpenJsonDlg", SetTypeNTo1);
  page.Controller.SetSourceFile(f / "folder/part1.json");
  EXPECT_EQ(page.Package.DataFile->FileName(), f / "folder/part1.json");
  EXPECT_EQ(page.Rows(), "3 Rows");
  EXPECT_EQ(page.Options.DataItem, "[]");
  XmlPage xml("TOpenXmlDlg", SetTypeNToN);
  xml.Controller.SetSourceFile(f / "catalog.xml");
  EXPECT_EQ(xml.Options.DataItem, "<catalog>|<book>");
}
