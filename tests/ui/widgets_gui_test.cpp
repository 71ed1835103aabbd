// The file and folder boxes, the source-page shape (file box by set type,
// quiet loading, busy cursor, preview grid) and the windowed services
// (exceptions in handlers, message pump, file filters, the desktop opener).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include "GuiChecks.h"
#include "NameSweep.h"
#include "PreviewGrid.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "core/UApp.h"
#include "core/UDataReader.h"
#include "core/UExceptionStat.h"
#include "core/ULog.h"
#include "core/UMRUList.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UElidedLabel.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/source/UExcelSourceUIPackage.h"
#include "ui/source/USourcePageShape.h"

using testsupport::TempDir;
using testsupport::WriteFile;

static QStringList ItemsOf(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

static TStringList Recent(const std::string& key) {
  TMRUList list;
  list.SetSubKey(key);
  return list.Items();
}

// ---- file and folder boxes

TEST(Boxes, RegKeyLoadsItsListNewestFirst) {
  const std::string k1 = RecentListKey("boxtest1"), k2 = RecentListKey("boxtest2");
  TMRUList list;
  list.SetSubKey(k1);
  list.Add("/a/one.csv");
  list.SetSubKey(k2);
  list.Add("/b/old.csv");
  list.Add("/b/new.csv");
  TFilenameComboEdit box;
  box.SetRegKey(k1);
  EXPECT_EQ(ItemsOf(box), QStringList{"/a/one.csv"});
  box.SetRegKey(k2);
  EXPECT_EQ(ItemsOf(box), (QStringList{"/b/new.csv", "/b/old.csv"}));
  EXPECT_EQ(box.RegKey(), k2);
}

TEST(Boxes, ANameCountsWhenChosen) {
  QWidget page;
  auto* box = new TFilenameComboEdit(&page);
  box->setObjectName("edtDataFile");
  box->SetBounds(10, 10, 300, 24);
  const std::string key = RecentListKey("boxtest3");
  TMRUList seed;
  seed.SetSubKey(key);
  seed.Add("/d/B.csv");
  seed.Add("/d/A.csv");
  box->SetRegKey(key);
  int fired = 0;
  SetControlEvent(box, "OnEditChange", [&](QObject*) { ++fired; });
  page.show();

  // Typing fires nothing until editing ends.
  QLineEdit* edit = box->LineEdit();
  edit->setFocus();
  QTest::keyClicks(edit, "/d/a.csv");
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(Recent(key), (TStringList{"/d/A.csv", "/d/B.csv"}));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(fired, 1);
  // A name differing only in case joins the recent list, not the list twice.
  EXPECT_EQ(Recent(key), (TStringList{"/d/a.csv", "/d/A.csv", "/d/B.csv"}));
  EXPECT_EQ(ItemsOf(*box), (QStringList{"/d/A.csv", "/d/B.csv"}));
  // Enter again without a change fires nothing.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(fired, 1);

  // A pick puts the name in and fires once.
  box->setFocus();
  box->setCurrentIndex(0);
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(box->FileName(), "/d/B.csv");

  // Written by the program: chosen as well.
  box->SetFileName("/d/C.csv");
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(Recent(key).front(), "/d/C.csv");
  EXPECT_EQ(ItemsOf(*box).back(), "/d/C.csv");
}

TEST(Boxes, BrowseDoubleClickAndDisable) {
  TScriptedServicesScope scope;
  QWidget page;
  auto* box = new TFilenameComboEdit(&page);
  box->SetBounds(0, 0, 240, 24);
  box->Filter = "CSV file (*.csv)|*.csv|All files (*.*)|*.*";
  int fired = 0;
  SetControlEvent(box, "OnEditChange", [&](QObject*) { ++fired; });
  page.show();
  scope.Services().Expect("OpenFileDialog", "/picked/file.csv");
  QTest::mouseClick(box->InnerEdit()->Button(), Qt::LeftButton);
  EXPECT_EQ(box->FileName(), "/picked/file.csv");
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(scope.Services().Calls().back().Text, box->Filter);

  QTest::mouseDClick(box->LineEdit(), Qt::LeftButton);
  EXPECT_TRUE(box->view()->isVisible());
  box->hidePopup();

  box->setEnabled(false);
  EXPECT_FALSE(box->InnerEdit()->isEnabled());
  box->setEnabled(true);
  EXPECT_TRUE(box->LineEdit()->isEnabled());

  auto* folder = new TDirectoryComboEdit(&page);
  folder->SetBounds(0, 30, 240, 24);
  scope.Services().Expect("FolderDialog", "/picked/folder");
  QTest::mouseClick(folder->InnerEdit()->Button(), Qt::LeftButton);
  EXPECT_EQ(folder->Directory(), "/picked/folder");
  EXPECT_EQ(folder->InnerEdit()->parent(), &page);
}

TEST(Boxes, InnerEditLeavesTheArrowUncovered) {
  // Bounds are device-independent pixels: the edit is the box less its
  // arrow, whatever the screen's scale.
  struct Case {
    QRect Box;
    QRect Inner;
  } cases[] = {{{0, 0, 16, 21}, {0, 0, 16, 21}},
               {{0, 0, 17, 21}, {0, 0, 1, 21}},
               {{8, 4, 200, 21}, {8, 4, 184, 21}},
               {{10, 5, 200, 21}, {10, 5, 184, 21}},
               {{121, 37, 533, 33}, {121, 37, 517, 33}}};
  for (const Case& c : cases) EXPECT_EQ(TComboEditBase::InnerEditBounds(c.Box), c.Inner) << c.Box.width();
  // A style that draws a wider arrow keeps all of it uncovered.
  EXPECT_EQ(TComboEditBase::InnerEditBounds({8, 4, 200, 29}, 28), QRect(8, 4, 172, 29));
  EXPECT_EQ(TComboEditBase::InnerEditBounds({8, 4, 28, 29}, 28), QRect(8, 4, 28, 29));

  // Placed by a layout, as the pages place them: the edit lies over its box
  // (not over the label beside it) and takes the focus the box is given.
  QWidget page;
  auto* grid = new QGridLayout(&page);
  auto* label = new QLabel("Open a file", &page);
  auto* box = new TFilenameComboEdit(&page);
  grid->addWidget(label, 0, 0);
  grid->addWidget(box, 0, 1);
  page.resize(420, 60);
  page.show();
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  // The arrow as the style draws it stays uncovered, at large letters too.
  auto arrowUncovered = [&] {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = QRect(QPoint(0, 0), box->size());
    const QRect arrow =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box).translated(box->pos());
    return !box->InnerEdit()->geometry().intersects(arrow);
  };
  for (const double points : {0.0, 20.0}) {
    if (points > 0) {
      QFont large = box->font();
      large.setPointSizeF(points);
      page.setFont(large);
      QApplication::processEvents();
    }
    SCOPED_TRACE(points);
    EXPECT_EQ(box->InnerEdit()->geometry(), TComboEditBase::InnerEditBounds(box->geometry(), box->ArrowWidth()));
    EXPECT_LE(box->InnerEdit()->geometry().width(), box->width() - 16);
    EXPECT_TRUE(arrowUncovered());
    EXPECT_FALSE(box->InnerEdit()->geometry().intersects(label->geometry()));
  }
  box->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), box->LineEdit());
  QTest::keyClicks(QApplication::focusWidget(), "/d/typed.csv");
  EXPECT_EQ(box->FileName(), "/d/typed.csv");
  // Alt+Down in the edit drops the recent list down.
  box->addItem("/d/older.csv");
  QTest::keyClick(box->LineEdit(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(box->view()->isVisible());
  box->hidePopup();
}

// A label of a file's value keeps its room whatever the value: a long one is
// drawn elided, text() stays whole.
TEST(Boxes, AValueLabelKeepsItsRoomAndElidesALongValue) {
  QWidget page;
  auto* grid = new QGridLayout(&page);
  auto* label = new TElidedLabel("File Size: 9.999 KB", &page);
  grid->addWidget(label, 0, 0);
  page.resize(160, 40);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  const int room = label->minimumSizeHint().width();
  const QString path = "/home/ann/Documents/exports/quarterly/regional-orders/" + QString(100, 'x') + ".csv";
  struct Case {
    QString Text;
    bool Elided;
  } cases[] = {{"File Size: 1 KB", false}, {path, true}, {"", false}};
  for (const Case& c : cases) {
    label->setText(c.Text);
    QApplication::processEvents();
    EXPECT_EQ(label->minimumSizeHint().width(), room) << c.Text.toStdString();
    EXPECT_EQ(label->text(), c.Text);
    EXPECT_EQ(label->ShownText() != c.Text, c.Elided) << label->ShownText().toStdString();
    if (c.Elided) {
      EXPECT_TRUE(label->ShownText().endsWith(QChar(0x2026)));
    }
  }
}

// ---- the tests' own printers

// A failing check shows Qt values as a reader wants them, not as bytes.
TEST(TestPrinters, QtValuesPrintReadably) {
  struct Case {
    std::string Printed;
    std::string Expected;
  } cases[] = {
      {testing::PrintToString(QRect(8, 4, 172, 29)), "QRect(8,4 172x29)"},
      {testing::PrintToString(QString::fromUtf8("Ren\xC3\xA9 \"a\"")), "\"Ren\xC3\xA9 \"a\"\""},
      {testing::PrintToString(QSize(640, 480)), "QSize(640x480)"},
      {testing::PrintToString(QPoint(-3, 7)), "QPoint(-3,7)"},
      {testing::PrintToString(QStringList{"a", "b"}), "{ \"a\", \"b\" }"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Printed, c.Expected);
}

// ---- windows and the screen

TEST(Windows, OpenWithinTheScreensAvailableArea) {
  struct Case {
    QRect Window;
    QMargins Frame;
    QSize Minimum;
    QRect Fitted;
  } cases[] = {
      // Fits: stays.
      {{100, 50, 780, 540}, {0, 0, 0, 0}, {0, 0}, {100, 50, 780, 540}},
      // The main window's own size on a 1024x768 screen, left of its edge.
      {{-38, 24, 1100, 720}, {0, 0, 0, 0}, {0, 0}, {0, 24, 1024, 720}},
      {{-38, 24, 1100, 720}, {4, 30, 4, 4}, {0, 0}, {4, 30, 1016, 720}},
      // Off the right and bottom edges: moved in, size kept.
      {{600, 500, 600, 400}, {0, 0, 0, 0}, {0, 0}, {424, 368, 600, 400}},
      // Taller than the screen: as high as it, unless its minimum forbids.
      {{0, 0, 640, 900}, {0, 0, 0, 0}, {0, 0}, {0, 0, 640, 768}},
      {{0, 0, 640, 900}, {0, 0, 0, 0}, {0, 800}, {0, 0, 640, 800}},
  };
  const QRect screen(0, 0, 1024, 768);
  for (const Case& c : cases)
    EXPECT_EQ(FitWindowGeometry(c.Window, c.Frame, screen, c.Minimum), c.Fitted) << c.Window.x() << "," << c.Window.y();

  // Real windows as they show, the main window's size among them (the
  // offscreen screen is smaller than that).
  QScreen* primary = QGuiApplication::primaryScreen();
  ASSERT_NE(primary, nullptr);
  const QRect available = primary->availableGeometry();
  QWidget big;
  big.resize(available.width() + 300, available.height() + 200);
  big.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&big));
  EXPECT_TRUE(available.contains(big.frameGeometry())) << big.frameGeometry().width() << "x" << big.frameGeometry().height();
  QDialog far;
  far.resize(300, 200);
  far.move(available.right() - 50, available.bottom() - 50);
  far.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&far));
  EXPECT_TRUE(available.contains(far.frameGeometry()));

  // A shown window whose controls grow (a page once a file is chosen) grows
  // with them, and is moved back within the screen.
  QDialog growing;
  auto* layout = new QVBoxLayout(&growing);
  auto* wide = new QWidget(&growing);
  layout->addWidget(wide);
  growing.resize(300, 200);
  growing.move(available.right() - 350, available.top() + 40);
  growing.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&growing));
  wide->setMinimumWidth(600);
  for (int i = 0; i < 50 && (growing.width() < 600 || !available.contains(growing.frameGeometry())); ++i)
    QTest::qWait(10);
  EXPECT_GE(growing.width(), 600);
  EXPECT_TRUE(available.contains(growing.frameGeometry()))
      << growing.frameGeometry().x() << "," << growing.frameGeometry().y() << " " << growing.frameGeometry().width();
}

// ---- source-page shape

TEST(Shape, FileBoxBindingBySetType) {
  struct Case {
    const char* Page;
    TFileBoxPage Kind;
    const char* SetType;
    bool Enabled;
    bool SizeShown;
    bool Label;
  } cases[] = {{"TOpenTxtDlg", TFileBoxPage::Text, SetType1To1, true, true, false},
               {"TOpenTxtDlg", TFileBoxPage::Text, SetTypeNTo1, false, false, true},
               {"TOpenExcelDlg", TFileBoxPage::Excel, SetTypeNToN, false, false, true},
               {"TOpenXmlDlg", TFileBoxPage::Tree, SetTypeNTo1, false, false, false},
               {"TOpenJsonDlg", TFileBoxPage::Tree, SetType1To1, true, false, false}};
  for (const Case& c : cases) {
    std::unique_ptr<TWizardDlg> page = NewPage(c.Page);
    page->show();
    TFileBoxBinding b = BindFileBox(page.get(), c.Kind, c.SetType);
    ASSERT_NE(b.DataFile, nullptr) << c.Page << c.SetType;
    EXPECT_EQ(b.DataFile->isEnabled(), c.Enabled) << c.Page << c.SetType;
    EXPECT_EQ(b.FileSize && b.FileSize->isVisible(), c.SizeShown) << c.Page << c.SetType;
    EXPECT_EQ(b.DataFileLabel != nullptr, c.Label) << c.Page << c.SetType;
  }
  // A page without the box: lenient in the many-file modes, strict else.
  QWidget bare;
  bare.setObjectName("BareDlg");
  EXPECT_EQ(BindFileBox(&bare, TFileBoxPage::Text, SetTypeNTo1).DataFile, nullptr);
  EXPECT_THROW(BindFileBox(&bare, TFileBoxPage::Text, SetType1To1), Exception);
  EXPECT_THROW(BindFileBox(&bare, TFileBoxPage::Tree, SetTypeNToN), Exception);
  EXPECT_EQ(TextRecentListName("tsv"), "tsvlist");
  EXPECT_EQ(TextRecentListName(""), "csvlist");
  EXPECT_EQ(RecentListKey("xmllist"), "Software\\Quenlark\\Brindlecast\\xmllist");
}

class TShapeOptions : public TDataConvertModel {
 public:
  std::string A = "saved-a", B = "saved-b";
  std::vector<std::string> Writes;
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool Equals(const TDataConvertModel&) const override { return true; }
};

class TShapePackage : public TSourceUIPackage {
 public:
  QLineEdit* A = nullptr;
  QLineEdit* B = nullptr;
  void Bind(QWidget* page) override {
    A = FindControl<QLineEdit>(page, "edtA");
    B = FindControl<QLineEdit>(page, "edtB");
  }
};

class TShapeView : public TDataConvertView {
 public:
  explicit TShapeView(TShapePackage& p) : Package(p) {
    SetControlEvent(p.A, "OnChange", [this](QObject* s) { DoChange(s); });
    RegisterEvent(p.A, "OnChange");
    // B's handler is not switched off by loading: the controller itself
    // keeps the model untouched.
    SetControlEvent(p.B, "OnChange", [this](QObject* s) { DoChange(s); });
  }
  TShapePackage& Package;
};

class TShapeController : public TSourcePageController<TShapeOptions, TShapePackage, TShapeView> {
 public:
  void SetSourceFile(const std::string&) override {}
  void SaveViewToOptions() override {
    PageOptions()->A = PageView()->Package.A->text().toStdString();
    PageOptions()->B = PageView()->Package.B->text().toStdString();
    PageOptions()->Writes.push_back(PageOptions()->A + "," + PageOptions()->B);
  }

 protected:
  void LoadValues() override {
    PageView()->Package.A->setText(QString::fromStdString(PageOptions()->A));
    PageView()->Package.B->setText(QString::fromStdString(PageOptions()->B));
  }
};

TEST(Shape, LoadingWritesNothingBackAndChangesDo) {
  QWidget page;
  page.setObjectName("ShapeDlg");
  auto* a = new QLineEdit(&page);
  a->setObjectName("edtA");
  auto* b = new QLineEdit(&page);
  b->setObjectName("edtB");
  TShapePackage part;
  part.Bind(&page);
  TShapeOptions options;
  TShapeController controller;
  controller.SetOptions(&options);
  controller.Init(&part);
  int changes = 0;
  controller.OnChange = [&](QObject*) { ++changes; };
  controller.LoadSessionOptions();
  EXPECT_TRUE(options.Writes.empty());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(a->text(), "saved-a");
  EXPECT_EQ(b->text(), "saved-b");
  EXPECT_TRUE(GetControlEvent(a, "OnChange"));
  // After loading, a change goes into the model at once.
  a->setText("typed");
  EXPECT_EQ(options.Writes, std::vector<std::string>{"typed,saved-b"});
  EXPECT_EQ(changes, 1);

  // A part or model of another class is refused with the cast text.
  TShapeController other;
  TPartUIPackage empty;
  try {
    other.Init(&empty);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cast Error: TPartUIPackage to TShapePackage, Real type: TPartUIPackage");
  }
}

TEST(Shape, CursorComesBackAfterAnException) {
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  try {
    TBusyCursor busy;
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    throw Exception("read failed");
  } catch (const Exception&) {
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class TTableReader : public TDataReader {
 public:
  TTableReader(std::vector<std::string> names, std::vector<std::vector<std::string>> rows, bool header)
      : Names(std::move(names)), Rows(std::move(rows)) {
    SetHasHeader(header);
  }
  std::vector<std::string> Names;
  std::vector<std::vector<std::string>> Rows;
  size_t Row = 0;
  int Nexts = 0;
  void Open() override {}
  void Close() override {}
  void GotoIndex(int32_t index) override { Row = size_t(index); }
  bool HasNext() override { return Row + 1 < Rows.size(); }
  void Next() override {
    ++Row;
    ++Nexts;
  }
  std::string ColumnName(int32_t i) override { return Names[size_t(i)]; }
  std::string_view ColumnValue(int32_t i) override { return Rows[Row][size_t(i)]; }
  int32_t RowCount() override { return int32_t(Rows.size()); }
  int32_t ColumnCount() override { return int32_t(Names.size()); }
  std::string GetDesc() override { return "table"; }
  std::string GetBadFileName() override { return ""; }
};

TEST(Shape, PreviewGridShowsTheFirstRows) {
  auto rows = [](int n, const std::string& value) {
    std::vector<std::vector<std::string>> r;
    for (int i = 0; i < n; ++i) r.push_back({std::to_string(1965 + i), value});
    return r;
  };
  using Names = std::vector<std::string>;
  struct Case {
    const char* What;
    Names Columns;
    std::vector<std::vector<std::string>> Rows;
    bool Header;
    int GridRows, Nexts;
    Names Headers;  // as the grid shows them
  } cases[] = {{"25 rows, limit 10", {"id", "name"}, rows(25, "x"), true, 10, 9, {"id", "name"}},
               {"3 rows", {"id", "name"}, rows(3, "x"), true, 3, 2, {"id", "name"}},
               {"no columns", {}, {}, true, 0, 0, {}},
               {"no header: numbered columns", {"id", "name"}, rows(2, "x"), false, 2, 1, {"1", "2"}},
               {"a long name and value",
                {"id", "a name longer than most names are"},
                rows(1, std::string(300, 'w')),
                true,
                1,
                0,
                {"id", "a name longer than most names are"}}};
  for (Case& c : cases) {
    TTableReader reader(c.Columns, c.Rows, c.Header);
    QTableWidget grid;
    FillPreviewGrid(&grid, reader, 10);
    EXPECT_EQ(grid.rowCount(), c.GridRows) << c.What;
    EXPECT_EQ(grid.columnCount(), int(c.Columns.size())) << c.What;
    EXPECT_EQ(reader.Nexts, c.Nexts) << c.What;
    EXPECT_EQ(previewgrid::Names(grid), c.Headers) << c.What;
    previewgrid::ExpectShape(grid, c.What);
    for (int r = 1; r <= c.GridRows; ++r)
      for (size_t i = 0; i < c.Columns.size(); ++i)
        EXPECT_EQ(previewgrid::Text(grid, r, int(i) + 1), c.Rows[size_t(r - 1)][i]) << c.What;
  }
  // A value wider than the cap is cut at 200 pixels.
  TTableReader wide({"id"}, {{std::string(300, 'w')}}, true);
  QTableWidget grid;
  FillPreviewGrid(&grid, wide, 10);
  EXPECT_EQ(grid.columnWidth(0), 200);
}

// ---- services

class TTestApp : public TApp {
 public:
  TTestApp() {
    GUIMode = true;
    SetInstance(this);
  }
  ~TTestApp() override { SetInstance(nullptr); }
  int RunCommandLine() override { return 0; }
  int RunGUI() override { return 0; }
};

class TGlobalErrors : public TLogAppender {
 public:
  TGlobalErrors() {
    SetErrorThreshold();
    TLog::GetGlobalLogger().AddAppender(this);
  }
  ~TGlobalErrors() override { TLog::GetGlobalLogger().RemoveAppender(this); }
  void Append(std::string_view text) override { Lines.emplace_back(text); }
  std::vector<std::string> Lines;
};

// An exception that leaves a click handler: the report for a fault of the
// program only (one of no known kind, the standard library's, a bad cast);
// a failure of the user's data or surroundings (a file, a server) shows the
// error box with its message. Either way the window goes on.
TEST(Services, AnExceptionInAClickHandlerIsReportedOnlyWhenItIsAFaultAndTheAppGoesOn) {
  struct Case {
    const char* Name;
    std::function<void()> Throw;
    const char* Kind;     // the service call it makes
    const char* Message;
  } cases[] = {
      {"a file", [] { throw Exception("The file /x.csv can not be read"); }, "ShowError",
       "The file /x.csv can not be read"},
      {"a server",
       [] { throw Exception("The server 127.0.0.1:9 did not answer within the socket time-out of 1500 ms"); },
       "ShowError", "The server 127.0.0.1:9 did not answer within the socket time-out of 1500 ms"},
      {"a standard library fault", [] { throw std::out_of_range("vector::at"); }, "ShowExceptionReport",
       "vector::at"},
      {"a bad cast", [] { throw EInvalidCast("Invalid class typecast"); }, "ShowExceptionReport",
       "Invalid class typecast"},
      {"no known kind", [] { throw 42; }, "ShowExceptionReport", "Unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedServicesScope scope;
    TTestApp app;
    TGlobalErrors errors;
    TExceptionStat::CreateErrorLog();
    QWidget window;
    auto* bad = new QPushButton("bad", &window);
    auto* good = new QPushButton("good", &window);
    good->move(0, 40);
    int goodClicks = 0;
    QObject::connect(bad, &QPushButton::clicked, c.Throw);
    QObject::connect(good, &QPushButton::clicked, [&] { ++goodClicks; });
    window.show();
    scope.Services().Expect(c.Kind);
    QTest::mouseClick(bad, Qt::LeftButton);
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Text, c.Message);
    // The error line is written either way; only a fault is kept for the
    // report after a run.
    ASSERT_EQ(errors.Lines.size(), 1u);
    EXPECT_NE(errors.Lines[0].find(c.Message), std::string::npos);
    if (std::string(c.Kind) == "ShowError") EXPECT_FALSE(TExceptionStat::HasErrors());
    TExceptionStat::FreeErrorLog();
    QTest::mouseClick(good, Qt::LeftButton);
    EXPECT_EQ(goodClicks, 1);
  }
}

TEST(Services, MessagePumpHandlesPendingEvents) {
  bool handled = false;
  QTimer::singleShot(0, [&] { handled = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TQtUIServices services;
  services.ProcessMessages();
  EXPECT_TRUE(handled);
  // Called per record it looks again only after a while, and then handles
  // what came meanwhile.
  handled = false;
  QTimer::singleShot(0, [&] { handled = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  for (int i = 0; i < 64 && !handled; ++i) services.ProcessMessages();
  EXPECT_TRUE(handled);
}

TEST(Services, FiltersInQtForm) {
  struct Case {
    const char* Filter;
    const char* Qt;
  } cases[] = {{"CSV file (*.csv)|*.csv|All files (*.*)|*.*", "CSV file (*.csv);;All files (*.*)"},
               {"File To Collection Session(*.mlf)|*.mlf", "File To Collection Session(*.mlf)"},
               {"Workbooks|*.xls;*.xlsx", "Workbooks (*.xls *.xlsx)"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(QtFilterOf(c.Filter).toStdString(), c.Qt) << c.Filter;
}

// The desktop's opener is started, never waited for: a click that opens a
// link returns while the opener still runs (it may wait for a browser), the
// window answers the next click, the opener's end is collected afterwards
// (no zombie) and a failed end is named then. The target is one argument,
// never seen by a shell. Without an opener on PATH the box names it.
TEST(Services, TheOpenerIsStartedNotWaitedForAndItsEndIsCollectedLater) {
  TempDir dir;
  const std::string out = (dir / "args.txt").string();
  const std::string pidFile = (dir / "pid.txt").string();
  const std::string done = (dir / "done.txt").string();
  WriteFile(dir / "bin" / "xdg-open", "#!/bin/sh\necho $$ > '" + pidFile + "'\nprintf '%s\\n' \"$#\" > '" + out +
                                         "'\nprintf '%s' \"$1\" >> '" + out + "'\nsleep 2\ntouch '" + done +
                                         "'\nexit 7\n");
  std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
  const std::string target = "/tmp/my report's \"final\" copy; $(rm -rf x).txt";

  TScriptedServicesScope scope;
  QWidget window;
  auto* open = new QPushButton("open", &window);
  auto* other = new QPushButton("other", &window);
  other->move(0, 40);
  int started = -1, otherClicks = 0;
  QObject::connect(open, &QPushButton::clicked, [&] { started = QtUIServices().OpenDocument(target); });
  QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
  window.show();
  scope.Services().Expect("OpenDocument", "run");
  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_EQ(started, 0);
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_EQ(otherClicks, 1);
  EXPECT_FALSE(std::filesystem::exists(done));  // the opener still runs
  scope.Services().Expect("ShowError");
  ASSERT_TRUE(WaitUntil([&] { return scope.Services().ScriptDone(); }, 15000, "the opener's failure to be shown"));
  EXPECT_TRUE(std::filesystem::exists(done));
  EXPECT_EQ(scope.Services().Calls().back().Text, "Cannot open \"" + target + "\".");
  EXPECT_EQ(testsupport::ReadFile(out), "1\n" + target);
  const std::string pid = testsupport::ReadFile(pidFile);
  ASSERT_FALSE(pid.empty());
  EXPECT_FALSE(std::filesystem::exists("/proc/" + pid.substr(0, pid.find('\n')))) << "the opener was not reaped";

  // No opener at all.
  scope.Services().Clear();
  setenv("PATH", (dir / "none").string().c_str(), 1);
  scope.Services().Expect("OpenDocument", "run");
  scope.Services().Expect("ShowError");
  QTest::mouseClick(open, Qt::LeftButton);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_NE(started, 0);
  ASSERT_EQ(scope.Services().Calls().size(), 2u);
  EXPECT_EQ(scope.Services().Calls()[1].Text, "Cannot open \"" + target + "\": the program \"xdg-open\" was not found.");
}

TEST(Services, InputFailuresShowTheErrorBoxAndKeepThePage) {
  TScriptedServicesScope scope;
  QLineEdit field;
  field.setText("kept");
  scope.Services().Expect("ShowError");
  const bool ok = GuardUserInput("File /data/in.csv", [&] {
    throw Exception("Can not open the file for reading");
    field.setText("changed");
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(field.text(), "kept");
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text, "File /data/in.csv: Can not open the file for reading");
  EXPECT_TRUE(GuardUserInput("Server 127.0.0.1:1", [] {}));
  // A fault of the program is no input failure.
  EXPECT_THROW(GuardUserInput("x", [] { throw std::logic_error("bug"); }), std::logic_error);
}
