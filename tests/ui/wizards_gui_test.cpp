// The run page's progress display, the summary page's parts, the session
// view configuration's order and wiring, the wizards' page sequences and
// Next rules, the Save Session dialog and the URL page's downloads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>

#include "GuiChecks.h"
#include "LocalHttpServer.h"
#include "ModalSteps.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UFileSourceOptions.h"
#include "core/UMRUList.h"
#include "core/URttiUtil.h"
#include "sources/UTxtReader.h"
#include "ui/wizards/UOutputDlgs.h"
#include "core/USessionManager.h"
#include "core/USystemUtil.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UComboEditBase.h"
#include "ui/framework/UItemMapUIPackage.h"
#include "ui/framework/UWizardHost.h"
#include "ui/framework/UItemSetControllers.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/USessionSaveDlg.h"
#include "ui/source/UOpenUrlDlg.h"
#include "ui/wizards/U1To1Wizard.h"
#include "ui/wizards/UConvertSessionViewConfiguration.h"
#include "ui/wizards/UConvertUIPackage.h"
#include "ui/wizards/UNTo1Wizard.h"
#include "ui/wizards/UNToNWizard.h"
#include "ui/wizards/USummaryDlgs.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using F = TConvertSessionObjectFactory;

namespace {

// The process's factory (the product's, as the application object sets it).
TConvertSessionObjectFactory& Factory() {
  // The static is built on the first call and installed when the process has no factory yet; one
  // set earlier stays in place. The result is therefore whatever is installed, which need not be
  // this static. Being static, it lives to the end of the process, as the global pointer to it
  // needs.
  static TBrindlecastSessionObjectFactory factory;
  if (!SessionObjectFactory()) SetSessionObjectFactory(&factory);
  return *SessionObjectFactory();
}

// Binary mode keeps line ends as they are on disk, so the result can be compared byte for byte. A
// file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the type options a wizard or session is made from. ConvertType is derived from the
// endings of the two names: "CsvSet" and "MongoCollection" give "FileSetToMongoCollection", "Csv"
// and "MongoCollection" give "FileToMongoCollection".
std::shared_ptr<TConvertTypeOptions> Types(const std::string& source, const std::string& dest,
                                           const std::string& store = "File") {
  auto p = std::make_shared<TConvertTypeOptions>();
  TConvertTypeOptions& t = *p;
  t.SourceType = source;
  t.DestType = dest;
  t.SourceStoreType = store;
  // The size test comes first because compare throws when its start lies past the end, and size()
  // - 3 would wrap round for a shorter name. "Csv" has three characters and so stops here without
  // a comparison.
  const bool sourceSet = source.size() > 3 && source.compare(source.size() - 3, 3, "Set") == 0;
  const bool destSet = dest.size() > 3 && dest.compare(dest.size() - 3, 3, "Set") == 0;
  t.ConvertType = std::string(sourceSet ? "FileSet" : "File") + "To" + (destSet ? "MongoCollectionSet" : "MongoCollection");
  return p;
}

// Makes the wizard for the given types through the process's factory and hands it over as the
// wanted class. If the class does not fit, the test records a failure and gets null, so callers
// that go on must check the result first.
template <class W = TConvertWizard>
std::unique_ptr<W> MakeWizard(const std::shared_ptr<TConvertTypeOptions>& types) {
  std::unique_ptr<TObject> made = Factory().NewWizard(*types);
  // The cast is tried while `made` still owns the object, so a wizard of the wrong class is
  // deleted on the early return. Ownership is given up once the cast has succeeded, and the new
  // unique_ptr takes the same object.
  auto* w = dynamic_cast<W*>(made.get());
  EXPECT_NE(w, nullptr) << (made ? made->ClassName() : "nil");
  if (!w) return nullptr;
  (void)made.release();
  // Must be set before Run: the tests call Run and then drive the pages from the same function, so
  // Run has to return while the wizard is still open.
  w->Modal = false;
  return std::unique_ptr<W>(w);
}

std::vector<std::string> StepsOf(const TConvertWizard& w) { return {w.Steps().begin(), w.Steps().end()}; }

// Stands in for the parts of the many-file-to-many-collection mode while
// those are not built.
struct TManyFileStandIns {
  TManyFileStandIns() {
    // The folder choice and the collections container of the many-file
    // pages, as empty parts.
    Fake("UFolderChoiceUIPackage.TFolderChoiceUIPackage", [] { return std::make_unique<TPartUIPackage>(); });
    Fake("UFolderChoiceController.TFolderChoiceController", [] { return std::make_unique<TFakeController>(); });
    Fake("UMongoCollectionsContainUIPackage.TMongoCollectionsContainUIPackage",
         [] { return std::make_unique<TPartUIPackage>(); });
    Fake("UMongoCollectionsContainController.TMongoCollectionsContainController",
         [] { return std::make_unique<TDestSetContainController>(); });
  }
  // Adds nothing to its base class; it gives the folder choice a controller that can be made by
  // name.
  struct TFakeController : TDataConvertController {};
  std::vector<std::string> FFakes;
  // Registers a creator under a "Unit.Class" name. The functor is copied into the registered
  // lambda, so it stays usable after the constructor has ended.
  template <class Make>
  void Fake(const std::string& name, Make make) {
    if (TRttiUtil::IsRegistered(name)) return;
    TRttiUtil::RegisterClass(name, [make] { return std::unique_ptr<TObject>(make()); });
    FFakes.push_back(name);
  }
  // The registry outlives the test, so the names are taken out again. Declare the object ahead of
  // the wizards in a test: locals go in reverse order, and the names then stay known as long as a
  // wizard exists.
  ~TManyFileStandIns() {
    for (const std::string& name : FFakes) TRttiUtil::UnregisterClass(name);
  }
};

}  // namespace

// ---- progress display

TEST(GUIProgressMonitor, StepsFinishAndClamping) {
  struct Case {
    const char* name;
    int32_t total;      // SetMax
    int32_t interval;
    int32_t step;
    double elapsedMs;
    int expectMax, expectPos;
    const char* percent;  // nullptr: untouched (stays "keep")
    const char* message;  // nullptr: untouched
  };
  // Worked figures: an unknown total puts the maximum one above the position (250 gives 251), so
  // the bar never looks full. 150 is no multiple of 100, so nothing is written. 1200 of 5000 is 24
  // %, and 12 s for 1200 records leaves 12 * 3800 / 1200 = 38 s. With no time elapsed the
  // remaining time is shown as zero.
  const Case cases[] = {
      {"unknown total", -1, 1, 250, 3000, 251, 250, nullptr,
       "250 records / > 250 records    Elapsed: 00:00:03    Remaining: 00:00:00"},
      {"between intervals", 1000, 100, 150, 1000, 1000, 0, nullptr, nullptr},
      {"start of a known run", 5000, 100, 0, 0, 5000, 0, "0 %",
       "0 records / 5000 records    Elapsed: 00:00:00    Remaining: 00:00:00"},
      {"1200 of 5000 at 12 s", 5000, 100, 1200, 12000, 5000, 1200, "24 %",
       "1200 records / 5000 records    Elapsed: 00:00:12    Remaining: 00:00:38"},
      {"9 of 20", 20, 1, 9, 0, 20, 9, "45 %", "9 records / 20 records    Elapsed: 00:00:00    Remaining: 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProgressBar bar;
    QLabel message, notify, percent;
    TGUIProgressMonitor m;
    m.SetControls(&bar, &message, &notify, &percent);
    // Written after SetControls and before the step, so a label that still says "keep" shows that
    // no call from SetMax to Step touched it.
    percent.setText("keep");
    message.setText("keep");
    // StartTick and Clock share the offset 1000, so the difference is exactly elapsedMs and the
    // times in the message do not depend on how fast the test runs.
    m.StartTick = 1000;
    m.Clock = [&] { return 1000 + c.elapsedMs; };
    m.SetMax(c.total);
    m.SetUpdateInterval(c.interval);
    m.Step(c.step);
    EXPECT_EQ(bar.maximum(), c.expectMax);
    EXPECT_EQ(bar.value(), c.expectPos);
    EXPECT_EQ(percent.text().toStdString(), c.percent ? c.percent : "keep");
    EXPECT_EQ(message.text().toStdString(), c.message ? c.message : "keep");
  }
  // Above the maximum: the bar is full, not overflowing; Finish of an
  // unknown total fills the bar; notify and message carry hints.
  QProgressBar bar;
  QLabel message, notify, percent;
  TGUIProgressMonitor m;
  m.SetControls(&bar, &message, &notify, &percent);
  EXPECT_EQ(m.UnitText, "records");
  m.SetMax(10);
  m.SetProgress(25);
  EXPECT_EQ(bar.value(), 10);
  m.SetMax(-1);
  m.Finish(40);
  EXPECT_EQ(bar.maximum(), 40);
  EXPECT_EQ(bar.value(), 40);
  m.SetNotify("Error, please see log.");
  EXPECT_EQ(notify.toolTip(), "Error, please see log.");
  m.SetMessage("a");
  m.AppendMessage("b");
  // AppendMessage puts four spaces between the old text and the new, the same gap as between the
  // parts of a step's message.
  EXPECT_EQ(message.text(), "a    b");
  // A step soon after a painted one waits for the next painted call.
  m.Reset();
  // An interval far longer than the test lasts makes the outcome independent of the machine's
  // speed: after the step at 100 has been painted, the one at 200 cannot come due by itself.
  m.PaintInterval = 1e9;
  m.SetMax(1000);
  m.SetUpdateInterval(1);
  m.Step(100);
  m.Step(200);
  EXPECT_EQ(bar.value(), 100);
  EXPECT_TRUE(message.text().startsWith("100 records"));
  // SetNotify paints at once and takes the held step with it, so bar and message move from 100 to
  // 200 although no further Step was made.
  m.SetNotify("note");
  EXPECT_EQ(bar.value(), 200);
  EXPECT_TRUE(message.text().startsWith("200 records"));
  m.Step(300);
  // The held step 300 still reaches the bar, but the text given here wins over the message that
  // step would have written.
  m.SetMessage("Download Stopped.");
  EXPECT_EQ(bar.value(), 300);
  EXPECT_EQ(message.text(), "Download Stopped.");
  m.Reset();
  EXPECT_EQ(bar.value(), 0);
  EXPECT_TRUE(message.text().isEmpty() && notify.text().isEmpty() && percent.text().isEmpty());
  // The start of a count shows at once and leaves the next step due; at the
  // end of the run a step's message gives the time until then and no
  // remaining time. A message of its own stays as it is.
  m.SetMax(10);
  // Start tick 0 and a clock that stands at 5000 ms make the elapsed time exactly 00:00:05. The
  // remaining time is left out of the comparison below, which ends at its label.
  m.StartTick = 0;
  m.Clock = [] { return 5000.0; };
  m.Step(0);
  EXPECT_EQ(percent.text(), "0 %");
  m.Step(4);
  EXPECT_EQ(bar.value(), 4);
  EXPECT_TRUE(message.text().startsWith("4 records / 10 records    Elapsed: 00:00:05    Remaining: "))
      << message.text().toStdString();
  // The clock moves on without a step, so the 00:00:09 below can only come from EndRun reading the
  // clock again. The count stays at the 4 records last stepped to.
  m.Clock = [] { return 9000.0; };
  m.EndRun();
  EXPECT_EQ(message.text(), "4 records / 10 records    Elapsed: 00:00:09");
  m.SetMessage("own");
  m.EndRun();
  EXPECT_EQ(message.text(), "own");
  // A folder run: every file starts its count at 0. Only the run's first
  // start shows at once; a later file's start within the interval waits for
  // the next painted call, and each file's bar still ends full.
  m.Reset();
  m.PaintInterval = 1e9;
  for (int32_t file = 0; file < 3; ++file) {
    SCOPED_TRACE(file);
    // A marker that tells whether Step(0) wrote the message. For the first file it is replaced;
    // for the later ones it stays, and the bar still stands at the 20 that the Finish before it
    // left there.
    message.setText("end of the file before");
    m.SetMax(20);
    m.SetUpdateInterval(1);
    m.Step(0);
    if (file == 0) {
      EXPECT_TRUE(message.text().startsWith("0 records / 20 records")) << message.text().toStdString();
    } else {
      EXPECT_EQ(message.text(), "end of the file before");
      EXPECT_EQ(bar.value(), 20);
    }
    // This step falls within the interval and may be held back; Finish has to reach 20 and "100 %"
    // whether it was painted or not.
    m.Step(7);
    m.Finish(20);
    EXPECT_EQ(bar.maximum(), 20);
    EXPECT_EQ(bar.value(), 20);
    EXPECT_EQ(percent.text(), "100 %");
  }
  // A new run shows its first start at once again.
  m.Reset();
  m.SetMax(20);
  m.Step(0);
  EXPECT_TRUE(message.text().startsWith("0 records / 20 records")) << message.text().toStdString();
}

namespace {
// Counts the paint events of the controls it watches.
class TPaintCounter : public QObject {
 public:
  // Keyed by the watched object; operator[] starts a control not seen before at zero.
  std::map<QObject*, int> Paints;
  // Counts an event before the widget gets it. Returning false lets the event go on to the widget,
  // which then paints as usual; true would swallow it and change what is being measured.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints[watched];
    return false;
  }
};
}  // namespace

TEST(GUIProgressMonitor, ShownStepsAreOnScreenBeforeTheCallReturns) {
  // The controls are children of a real window placed by hand, since no layout does it here. Paint
  // events reach them only while that window is exposed, hence the wait below before anything is
  // counted.
  QWidget page;
  QProgressBar bar(&page);
  QLabel message(&page), notify(&page), percent(&page);
  bar.setGeometry(10, 10, 300, 20);
  percent.setGeometry(320, 10, 60, 20);
  message.setGeometry(10, 40, 500, 20);
  notify.setGeometry(10, 70, 500, 20);
  page.resize(520, 100);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  TGUIProgressMonitor m;
  m.SetControls(&bar, &message, &notify, &percent);
  m.SetMax(1000);
  m.SetUpdateInterval(10);
  m.PaintInterval = 1e9;
  // Works off the paints left over from showing the window and setting up the monitor before the
  // filters go in, so that they are not counted as paints of a step.
  QApplication::processEvents();
  TPaintCounter counter;
  for (QWidget* w : {static_cast<QWidget*>(&bar), static_cast<QWidget*>(&message), static_cast<QWidget*>(&percent)})
    w->installEventFilter(&counter);
  // The first step is shown at once: bar, percent and message, no event
  // loop needed.
  m.Step(10);
  // A copy, not a reference: the counters go on changing, and the later checks compare against the
  // state right after the first step.
  const std::map<QObject*, int> shown = counter.Paints;
  for (QWidget* w : {static_cast<QWidget*>(&bar), static_cast<QWidget*>(&message), static_cast<QWidget*>(&percent)})
    EXPECT_GE(counter.Paints[w], 1) << w->metaObject()->className();
  EXPECT_EQ(percent.text(), "1 %");
  // Steps within the interval are kept, not painted; the records between
  // two multiples of the interval are not steps at all.
  for (int done = 11; done <= 500; ++done) m.Step(done);
  EXPECT_EQ(counter.Paints, shown);
  EXPECT_EQ(bar.value(), 10);
  // Finish shows the final figures at once.
  m.Finish(1000);
  for (QWidget* w : {static_cast<QWidget*>(&bar), static_cast<QWidget*>(&message), static_cast<QWidget*>(&percent)})
    EXPECT_GT(counter.Paints[w], shown.at(w)) << w->metaObject()->className();
  EXPECT_EQ(bar.value(), 1000);
  EXPECT_EQ(percent.text(), "100 %");
  // The message keeps the count of the last step, 500, while bar and percent go to the final 1000.
  // Finish therefore paints the held message as well as the end position.
  EXPECT_TRUE(message.text().startsWith("500 records / 1000 records    Elapsed: ")) << message.text().toStdString();
  // A new run with another interval: its steps count from its own start.
  m.Reset();
  m.SetMax(20);
  m.SetUpdateInterval(1);
  // With no interval to wait for, each step is painted, so the last one is on the bar without
  // Finish: 7 of 20 is 35 %.
  m.PaintInterval = 0;
  for (int done = 0; done <= 7; ++done) m.Step(done);
  EXPECT_EQ(bar.value(), 7);
  EXPECT_EQ(percent.text(), "35 %");
}

// ---- the run page

namespace {

// A text reader that has one warning ready from the start, so the run has something to report
// without a file that would cause it.
class TWarningReader : public TTxtReader {
 public:
  TStringList TakeWarnings() override {
    TStringList out;
    // Swapping with an empty list hands the warnings over and leaves none behind: a second call
    // returns an empty list, so a warning is not reported twice.
    out.swap(FWarnings);
    return out;
  }
  TStringList FWarnings = {"Sheet \"Q1\": 2 merged areas read as single cells"};
};

// Source options that put the warning reader into an otherwise ordinary run over a comma-separated
// file. CreateDataReader chooses the class and ConfigDataReader sets it up.
class TWarningSourceOptions : public TFileSourceOptions {
 public:
  std::unique_ptr<TDataReader> CreateDataReader() override { return std::make_unique<TWarningReader>(); }
  void ConfigDataReader() override {
    // The unchecked cast relies on the reader having come from CreateDataReader above, whose class
    // derives from TTxtReader. If that method returns another kind of reader, this line must
    // change with it.
    auto* reader = static_cast<TTxtReader*>(SourceReader());
    reader->SetEncodingName("UTF-8");
    reader->SetDelimiter(U',');
    reader->SetQuoteChar(U'"');
    // With the header on, the first line gives the field names: the three lines of the test's file
    // are two records, the number the test looks for in the output.
    reader->SetHasHeader(true);
    reader->SetFileName(SourceFile);
  }
};

// A destination that stores nothing: values and records are dropped, so the run needs no server.
// It takes the source's field names as its own columns, which means Columns() is empty until
// InitBySourceTableStruct has been called.
class TCountingWriter : public TDataWriter {
 public:
  TStringList Fields;
  const TStringList& Columns() override { return Fields; }
  void InitBySourceTableStruct(TTableStruct& t) override { Fields = t.FieldNames; }
  void SetValue(int32_t, std::string_view) override {}
  void Write() override {}
};

class TCountingDestOptions : public TDestOptions {
 public:
  std::unique_ptr<TDataWriter> CreateDataWriter() override { return std::make_unique<TCountingWriter>(); }
  std::string GetDestDesc() const override { return "counting"; }
};

// The smallest factory the run needs: one file extension, one source class and one destination
// class.
class TWarningFactory : public TConvertSessionObjectFactory {
 public:
  // Called here and not left to a base constructor: in C++ a virtual call reaches this class's
  // Register overrides only once construction has got as far as this body.
  TWarningFactory() { AfterConstruction(); }
  void RegisterFileExts() override { RegisterFileExt(".mlf", "FileToMongoCollection"); }
  void RegisterSessionFileSettings() override {}
  void RegisterForms() override {}
  void RegisterTypeClasses() override {
    // The short names here belong to the classes the test registers as
    // "UWarningSourceOptions.TWarningSourceOptions" and
    // "UCountingDestOptions.TCountingDestOptions". The two spellings have to be kept in step.
    RegisterSourceTypeClass("Txt", "SourceOptions", "WarningSourceOptions");
    RegisterDestTypeClass("MongoCollection", "DestOptions", "CountingDestOptions");
  }
  // The test drives a run and opens no page for mapping items, so the column options and column
  // controllers have nothing to serve and are null.
  std::unique_ptr<TDataConvertModel> NewItemMapSourceColumnOptions() override { return nullptr; }
  std::unique_ptr<TDataConvertModel> NewItemMapDestColumnOptions() override { return nullptr; }
  std::unique_ptr<TObject> NewItemMapSourceColumnController(const std::string&) override { return nullptr; }
  std::unique_ptr<TObject> NewItemMapDestColumnController(const std::string&) override { return nullptr; }
  std::unique_ptr<TObject> NewItemMapFiledsConfigColumnController(const std::string&) override { return nullptr; }
};

}  // namespace

TEST(RunPage, ReaderWarningsShowBeforeTheRecords) {
  TempDir dir;
  testsupport::WriteFile(dir.path() / "q1.csv", "a,b\n1,2\n3,4\n");
  // The factory refers to these classes by name, so they go into the class registry before it
  // makes the session.
  TRttiUtil::RegisterClass<TWarningSourceOptions>("UWarningSourceOptions.TWarningSourceOptions");
  TRttiUtil::RegisterClass<TCountingDestOptions>("UCountingDestOptions.TCountingDestOptions");
  TWarningFactory factory;
  auto types = std::make_unique<TConvertTypeOptions>();
  types->ConvertType = "FileToMongoCollection";
  types->SourceType = "Csv";
  types->DestType = "MongoCollection";
  std::unique_ptr<TConvertSession> session = factory.NewSession(std::move(types));
  session->SourceSetOptions()->SourceOptions()->SetDataFile((dir.path() / "q1.csv").string());
  const std::string log = (dir.path() / "run.log").string();
  session->ConvertMiscOptions()->LogFile = log;

  // Page, part and controller are declared in this order because locals are destroyed in reverse:
  // the controller goes first, then the part, then the page they were attached to.
  TOutputDlg page;
  page.show();
  TConvertExecuteUIPackage part;
  part.Bind(&page);
  TConvertSessionExecuteController controller;
  // The controller needs its session and its bound controls before Execute, which runs the whole
  // conversion and returns when it is over. The checks below can therefore read the finished text
  // at once.
  controller.SetSession(session.get());
  controller.Init(&part);
  controller.Execute();
  const std::string warning = "Sheet \"Q1\": 2 merged areas read as single cells";
  const std::string memo = part.OutputPackage->memOutput->toPlainText().toStdString();
  // Searched in the page's text and further down in the log file: the warning has to reach both,
  // and in both it stands ahead of the line with the record count.
  const size_t at = memo.find(warning);
  ASSERT_NE(at, std::string::npos) << memo;
  EXPECT_LT(at, memo.find("2 records")) << memo;
  // rfind with position 0 looks at the start of the text alone, so this asks whether the output
  // begins with the line, not whether it contains it.
  EXPECT_EQ(memo.rfind("Converting...", 0), 0u);
  const std::string logged = ReadAll(log);
  EXPECT_NE(logged.find(warning), std::string::npos) << logged;
  EXPECT_LT(logged.find(warning), logged.find("2 records"));
  EXPECT_EQ(part.OutputPackage->lblPercent->text(), "100 %");
  TRttiUtil::UnregisterClass("UWarningSourceOptions.TWarningSourceOptions");
  TRttiUtil::UnregisterClass("UCountingDestOptions.TCountingDestOptions");
}

// ---- summary page parts

TEST(SummaryParts, RowsSelectionSavesAndLoads) {
  TSimpleSummaryDlg page;
  TConvertRowsSelectUIPackage part;
  part.Bind(&page);
  TConvertRowsSelectOptions options;
  TConvertRowsSelectController c;
  c.SetOptions(&options);
  c.Init(&part);
  // The page is never shown, so isVisible would be false for any control on it. isVisibleTo asks
  // whether the control would appear if the page did, which is what the controller decides.
  EXPECT_FALSE(part.edtConvertRows->isVisibleTo(&page));
  EXPECT_FALSE(part.lblSkipRows->isVisibleTo(&page));

  struct Case {
    int index;
    int rows, skip;
    const char* type;
    int32_t loadRows, skipRows;
  };
  // "All" stores 0 rows even though the edit holds 70, but keeps the skip count of 3. "Part"
  // stores both numbers as they stand, and a row count of 0 stays "Part" with 0 and does not turn
  // into "All".
  for (const Case& k : {Case{0, 70, 3, "All", 0, 3}, Case{1, 70, 3, "Part", 70, 3}, Case{1, 0, 0, "Part", 0, 0}}) {
    part.cbbConvertRows->setCurrentIndex(k.index);
    part.edtConvertRows->setValue(k.rows);
    part.edtSkipRows->setValue(k.skip);
    c.SaveViewToOptions();
    EXPECT_EQ(options.LoadRowsType, k.type);
    EXPECT_EQ(options.LoadRows, k.loadRows);
    EXPECT_EQ(options.SkipRows, k.skipRows);
  }
  // Loading "Part" shows the three controls; an unknown type leaves the
  // selection.
  part.cbbConvertRows->setCurrentIndex(0);
  // Hidden by hand so that the visibility found after loading must come from LoadOptionsToView and
  // not from the selections made in the loop above.
  for (QWidget* w : std::initializer_list<QWidget*>{part.edtConvertRows, part.edtSkipRows, part.lblSkipRows})
    w->setVisible(false);
  options.LoadRowsType = "Part";
  options.LoadRows = 12;
  options.SkipRows = 4;
  c.LoadOptionsToView();
  EXPECT_EQ(part.cbbConvertRows->currentText(), "Part");
  EXPECT_TRUE(part.edtConvertRows->isVisibleTo(&page) && part.edtSkipRows->isVisibleTo(&page) &&
              part.lblSkipRows->isVisibleTo(&page));
  EXPECT_EQ(part.edtConvertRows->value(), 12);
  options.LoadRowsType = "Some";
  c.LoadOptionsToView();
  EXPECT_EQ(part.cbbConvertRows->currentText(), "Part");
}

TEST(SummaryParts, LogFileChecks) {
  TempDir dir;
  TScriptedServicesScope scope;
  TSimpleSummaryDlg page;
  TConvertMiscUIPackage part;
  part.Bind(&page);
  TConvertMiscOptions options;
  TConvertMiscController c;
  c.SetOptions(&options);
  c.Init(&part);
  // Init has filled in a default name. Folder and length are checked and not the date itself, so
  // the test does not depend on the day it runs: eight digits and ".log" are 12 characters.
  const std::string today = part.edtLogFile->FileName();
  EXPECT_EQ(today.rfind(GetAppDataDir("Brindlecast"), 0), 0u) << today;
  EXPECT_EQ(today.size(), GetAppDataDir("Brindlecast").size() + 12);  // yyyymmdd.log
  EXPECT_FALSE(part.edtLogFile->DirectInput());

  // An existing log file keeps its bytes.
  const fs::path existing = dir.path() / "keep.log";
  testsupport::WriteFile(existing, "earlier run\n");
  // Giving the edit a name is what sets off the check of the log file, ahead of any saving; the
  // next line shows that the check does not empty a file it finds.
  part.edtLogFile->SetFileName(existing.string());
  EXPECT_EQ(ReadAll(existing), "earlier run\n");
  c.SaveViewToOptions();
  EXPECT_EQ(options.LogFile, existing.string());

  // A folder that does not exist: the message, and the name emptied.
  const std::string missing = (dir.path() / "no" / "such" / "run.log").string();
  // The expected box is announced before the action that raises it. Afterwards Calls() holds what
  // was really asked for, which is how the test gets at the text without a box on the screen.
  scope.Services().Expect("ShowMessage");
  part.edtLogFile->SetFileName(missing);
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  const std::string text = scope.Services().Calls()[0].Text;
  // The reason between the two fixed parts comes from the system and varies, so the start and the
  // end of the message are compared and the middle is left open.
  EXPECT_EQ(text.rfind("Can not create log file \"" + missing + "\": ", 0), 0u) << text;
  EXPECT_NE(text.find(", please select another file."), std::string::npos);
  EXPECT_EQ(part.edtLogFile->FileName(), "");
  // The emptied name is saved as well and replaces the path stored earlier, so a refused name does
  // not leave the old log file in the options.
  c.SaveViewToOptions();
  EXPECT_EQ(options.LogFile, "");
}

// ---- view configuration

namespace {

// Points to the log of the TSpyScope in force and owns nothing. It is null outside such a scope,
// and Log then does nothing, so a spy that outlives its scope writes to no dead vector.
std::vector<std::string>* SpyLog = nullptr;
void Log(const std::string& what) {
  if (SpyLog) SpyLog->push_back(what);
}

// The pattern of the spies: SetOptions notes the call and then lets the base class do its work,
// while InitUI notes it and builds nothing, because the test binds no controls for these parts.
class TSpySourceSet : public TSourceSetController {
 public:
  TSpySourceSet() : TSourceSetController("Csv") { Log("create SourceSet"); }
  // The comma operator evaluates from left to right, so the entry is in the log before the base
  // class runs. Calls made by the base class are then logged after it, in their true order.
  void SetOptions(TDataConvertModel* m) override { Log("options SourceSet"), TSourceSetController::SetOptions(m); }
  void InitUI() override { Log("init SourceSet"); }
};
class TSpyDestSet : public TDestSetController {
 public:
  TSpyDestSet() : TDestSetController("MongoCollection") { Log("create DestSet"); }
  void SetOptions(TDataConvertModel* m) override { Log("options DestSet"), TDestSetController::SetOptions(m); }
  void SetSourceSetOptions(TSourceSetOptions* s) override {
    Log("source options DestSet");
    TDestSetController::SetSourceSetOptions(s);
  }
  void InitUI() override { Log("init DestSet"); }
  // The change notices and ViewData stop at the log: a spy passes nothing on, so a notice seen
  // elsewhere was sent by the configuration itself.
  void SourceChanged() override { Log("DestSet.SourceChanged"); }
  void ViewData() override { Log("DestSet.ViewData"); }
};
class TSpyItemMap : public TItemMapController {
 public:
  TSpyItemMap() { Log("create ItemMap"); }
  void SetOptions(TDataConvertModel* m) override { Log("options ItemMap"), TItemMapController::SetOptions(m); }
  void InitUI() override { Log("init ItemMap"); }
  void SourceChanged() override { Log("ItemMap.SourceChanged"); }
  void DestChanged() override { Log("ItemMap.DestChanged"); }
  // Neither works nor logs, so a call to it would not show up in the expected lists.
  void AfterConvert() override {}
};
class TSpyFieldMap : public TFieldMapController {
 public:
  TSpyFieldMap() { Log("create FieldMap"); }
  void InitUI() override { Log("init FieldMap"); }
  // Left empty so that the base class's SetDestOptions, which the spy does call, finds no rows or
  // destination fields to fill on a page that does not exist here.
  void InitFieldRows() override {}
  void FillDestFields() override {}
  void SetDestOptions(TDestOptions* d) override { Log("dest options FieldMap"), TFieldMapController::SetDestOptions(d); }
  void SourceChanged() override { Log("FieldMap.SourceChanged"); }
  void DestChanged() override { Log("FieldMap.DestChanged"); }
};
class TSpyPreview : public TPreviewController {
 public:
  TSpyPreview() { Log("create Preview"); }
  void InitUI() override { Log("init Preview"); }
  void SelectColumn(int) override {}
  void SourceChanged() override { Log("Preview.SourceChanged"); }
  void FieldMapChanged() override { Log("Preview.FieldMapChanged"); }
};
class TSpyExecute : public TConvertSessionExecuteController {
 public:
  TSpyExecute() { Log("create Execute"); }
  void InitUI() override { Log("init Execute"); }
};

// Puts the spies in place of the registered controllers for one test.
struct TSpyScope {
  // Each entry goes in as the call happens. SpyLog points at this member, so the object must stay
  // where it was built and outlive the controllers made under it.
  std::vector<std::string> log;
  TSpyScope() {
    SpyLog = &log;
    F::RegisterCreator("T1ItemSourceSetController", [](const TSessionObjectArgs&) { return std::make_unique<TSpySourceSet>(); });
    F::RegisterCreator("T1ItemDestSetController", [](const TSessionObjectArgs&) { return std::make_unique<TSpyDestSet>(); });
    F::RegisterCreator("TNullItemMapController", [](const TSessionObjectArgs&) { return std::make_unique<TSpyItemMap>(); });
    F::RegisterCreator("TMongoCollectionFieldMapController",
                       [](const TSessionObjectArgs&) { return std::make_unique<TSpyFieldMap>(); });
    F::RegisterCreator("TNullPreviewController", [](const TSessionObjectArgs&) { return std::make_unique<TSpyPreview>(); });
    F::RegisterCreator("TConvertSessionExecuteController",
                       [](const TSessionObjectArgs&) { return std::make_unique<TSpyExecute>(); });
  }
  // The creators are shared by the whole process, so the ordinary registrations are run again for
  // the tests that follow. The log pointer is cleared first because the vector behind it is about
  // to go.
  ~TSpyScope() {
    SpyLog = nullptr;
    RegisterItemSetUIClasses();
    RegisterConvertUIClasses();
    // The product's field map controller.
    F::UnregisterCreator("TMongoCollectionFieldMapController");
    RegisterBrindlecastUIClasses();
  }
};

}  // namespace

TEST(ViewConfiguration, CreatesBindsAndWiresInOrder) {
  // Declared first and therefore destroyed last: the view and its controllers are gone before the
  // normal creators come back.
  TSpyScope spies;
  auto types = Types("Csv", "MongoCollection");
  std::unique_ptr<TConvertSession> session = Factory().NewSession(*types);
  TConvertUIPackage parts(Factory(), *types);
  TSimpleSummaryDlg summary;
  // The rows selection and the log file part keep their real controllers, whose InitUI needs real
  // controls. That is why these two parts alone are bound to a page.
  parts.RowsSelectPackage->Bind(&summary);
  parts.MiscPackage->Bind(&summary);
  auto view = std::make_unique<TConvertSessionViewConfiguration>(*session, parts);
  // Three passes, not one controller after another: all six are created, then the options are
  // handed out, then the pages are set up. Each InitUI can so rely on every controller being
  // there, and the destination set has the source's options before its own InitUI.
  const std::vector<std::string> order = {
      "create SourceSet", "create DestSet", "create ItemMap", "create FieldMap", "create Preview", "create Execute",
      "options SourceSet", "options DestSet", "source options DestSet", "options ItemMap", "dest options FieldMap",
      "init SourceSet", "init DestSet", "init ItemMap", "init FieldMap", "init Preview", "init Execute"};
  EXPECT_EQ(spies.log, order);
  // Eight controllers against six names in the log: the rows selection at index 5 and the log file
  // part at index 7 are not spies and leave no entry.
  ASSERT_EQ(view->Controllers().size(), 8u);
  EXPECT_EQ(view->FormMapper().Controllers().size(), 8u);
  EXPECT_EQ(view->Controllers()[5].get(), view->RowsSelectController);
  EXPECT_EQ(view->Controllers()[7].get(), view->MiscController);

  struct Case {
    std::function<void()> change;
    std::vector<std::string> reached;
  };
  const Case cases[] = {
      {[&] { view->SourceSetController->OnChange(nullptr); },
       {"DestSet.SourceChanged", "ItemMap.SourceChanged", "FieldMap.SourceChanged", "Preview.SourceChanged"}},
      {[&] { view->DestSetController->OnChange(nullptr); }, {"ItemMap.DestChanged", "FieldMap.DestChanged"}},
      {[&] { view->FieldMapController->OnChange(nullptr); }, {"Preview.FieldMapChanged"}},
      {[&] { view->ViewDest(); }, {"DestSet.ViewData"}},
  };
  for (const Case& c : cases) {
    // Emptied before each change, so the comparison is with exactly what this one change set off.
    // A controller that is reached needlessly fails the test just like one that is missed, and so
    // does a changed order.
    spies.log.clear();
    c.change();
    EXPECT_EQ(spies.log, c.reached);
  }
  // Ended here, while the session, the parts, the summary page and the spies' log all still exist.
  view.reset();
}

// ---- wizards

TEST(Wizards, StepListsPerModeAndStoreType) {
  TManyFileStandIns standIns;
  TScriptedServicesScope scope;
  struct Case {
    std::shared_ptr<TConvertTypeOptions> types;
    const char* wizardClass;
    std::vector<std::string> steps;
  };
  // Each entry is "name=title". Loading from a URL puts a page in front and turns the file page
  // into "Config Source". A set of sources opens a folder first and then configures the source,
  // and a set on both sides adds the page that maps items to collections.
  const Case cases[] = {
      {Types("Csv", "MongoCollection"), "T1To1Wizard",
       {"Source=Open Source", "Target=Set Target", "Summary=Summary", "Convert=Convert Data"}},
      {Types("Tsv", "MongoCollection", "Url"), "T1To1Wizard",
       {"Url=Open Url", "Source=Config Source", "Target=Set Target", "Summary=Summary", "Convert=Convert Data"}},
      {Types("CsvSet", "MongoCollection"), "TNTo1Wizard",
       {"Open Source=Open Source Set", "Source Config=Config Source", "Target=Set Target", "Summary=Summary",
        "Convert=Convert Data"}},
      {Types("TsvSet", "MongoCollectionSet"), "TNToNWizard",
       {"Open Source=Open Source Set", "Config Source=Config Source Set", "Target=Set Target Set",
        "Map=Map Items", "Summary=Summary", "Convert=Convert Data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wizardClass + std::string(" ") + c.types->SourceType + " " + c.types->SourceStoreType);
    auto w = MakeWizard(c.types);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ClassName(), c.wizardClass);
    EXPECT_EQ(StepsOf(*w), c.steps);
    ASSERT_EQ(w->Pages().size(), c.steps.size());
    for (size_t i = 0; i < w->Pages().size(); ++i) {
      TWizardDlg* page = w->Pages()[i].get();
      // Page i marks step i in its step picture, so pages and steps must keep the same order and
      // number; the size check above is an ASSERT because the loop indexes both.
      EXPECT_EQ(page->StepPicture()->Selected(), int(i));
      // The caption is the part before the equals sign: "Target=Set Target" gives "Target".
      EXPECT_EQ(page->Caption().toStdString(), c.steps[i].substr(0, c.steps[i].find('=')));
    }
    // The first page has no Back.
    auto* back = FindControlOrNil<QPushButton>(w->Pages().front().get(), "btnBack");
    // Either form is accepted: a first page without the button, or one that has it hidden.
    EXPECT_TRUE(!back || !back->isVisibleTo(w->Pages().front().get()));
    const QString view = FindControl<QPushButton>(w->ConvertDlg(), "btnView")->text();
    EXPECT_EQ(view, c.types->DestType == "MongoCollectionSet" ? "View Last" : "View");
    if (c.types->SourceType == "CsvSet") {
      auto* n = dynamic_cast<TNTo1Wizard*>(w.get());
      ASSERT_NE(n, nullptr);
      // Many files go into one collection here, so the destination options have to be marked as
      // shared between the items.
      EXPECT_TRUE(n->Session().DestSetOptions()->DestOptions()->SharedDest());
    }
    // Cancel on any page ends the wizard.
    w->Run();
    // Run leaves the wizard at its first page, and the page closed here is one from the middle:
    // index 2 of four or five steps, index 3 of six. Closing a page other than the current one
    // must end the wizard too.
    w->Pages()[c.steps.size() / 2]->Close();
    EXPECT_TRUE(w->Closed());
  }
}

// Each mode's wizard by the name the registry keeps, in a module of its own
// named after its class; a name nobody registered names that module.
TEST(Wizards, EachModeHasItsClassInItsOwnModule) {
  TManyFileStandIns standIns;
  TScriptedServicesScope scope;
  struct Case {
    std::shared_ptr<TConvertTypeOptions> types;
    const char* wizardClass;
    const char* qualified;
  };
  const Case cases[] = {
      {Types("Csv", "MongoCollection"), "T1To1Wizard", "U1To1Wizard.T1To1Wizard"},
      {Types("ExcelSet", "MongoCollection"), "TNTo1Wizard", "UNTo1Wizard.TNTo1Wizard"},
      {Types("ExcelSet", "MongoCollectionSet"), "TNToNWizard", "UNToNWizard.TNToNWizard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wizardClass);
    // A plain class name is turned into its "Unit.Class" form. The same string has to appear in
    // the exception further down, so the message tells a maintainer which module to look in.
    EXPECT_EQ(TRttiUtil::QualifiedClassName(c.wizardClass), c.qualified);
    auto w = MakeWizard(c.types);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ClassName(), c.wizardClass);
    // Taken out of the registry, the class is missed by its qualified name.
    F::UnregisterCreator(c.wizardClass);
    try {
      (void)Factory().NewWizard(*c.types);
      ADD_FAILURE() << "no exception";
    } catch (const EClassNotFound& e) {
      EXPECT_EQ(e.Message(), std::string("Can not find class type: ") + c.qualified);
    }
    // Puts the creator back for the next case and for later tests.
    RegisterConvertUIClasses();
  }
  auto nton = MakeWizard(Types("CsvSet", "MongoCollectionSet"));
  ASSERT_TRUE(nton);
  auto* w = dynamic_cast<TNToNWizard*>(nton.get());
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->ItemMapDlg(), nullptr);
  // The folder steps are the one-collection wizard's; everything else its own.
  EXPECT_NE(dynamic_cast<TNTo1Wizard*>(nton.get()), nullptr);
  ASSERT_NE(w->Session().DestSetOptions(), nullptr);
  // The destination options may be null in this mode, and then there is nothing to check. If they
  // exist they must not be shared, since the items go to collections of their own.
  if (TDestOptions* dest = w->Session().DestSetOptions()->DestOptions()) {
    EXPECT_FALSE(dest->SharedDest());
  }
}

namespace {
// The product's factory with one more kind of source whose items are not
// files ("Db", read with the text options): its folder page is the only
// source page.
class TDbSourceFactory : public TBrindlecastSessionObjectFactory {
 public:
  // Adds to what the base class has set up. The last three names are those of the folder choice,
  // whose package and controller TManyFileStandIns supplies when they are not registered, so tests
  // create that object first.
  TDbSourceFactory() {
    RegisterSourceTypeClass("Db", "SourceOptions", "TxtSourceOptions");
    RegisterSourceTypeClass("Db", "SourceSetChoiceUIPackage", "FolderChoiceUIPackage");
    RegisterSourceTypeClass("Db", "SourceSetChoiceOptions", "FolderChoiceOptions");
    RegisterSourceTypeClass("Db", "SourceSetChoiceController", "FolderChoiceController");
  }
  std::unique_ptr<TObject> NewDlg(const std::string& itemType, const std::string& pageKind) override {
    // Just the folder page of "DbSet" is answered here; any other request for a page, a first-file
    // page included, is left to the base class.
    if (itemType == "DbSet" && pageKind == "SourceSet") return CreateByClassName("TOpenFolderDlg", {});
    return TBrindlecastSessionObjectFactory::NewDlg(itemType, pageKind);
  }
};
}  // namespace

TEST(Wizards, ManyToOneOverItemsThatAreNotFilesHasNoFirstFilePage) {
  TManyFileStandIns standIns;
  TScriptedServicesScope scope;
  // Used directly and not through MakeWizard, which would ask the process's factory and know
  // nothing of "Db". It is declared before the wizard so that it outlives it.
  TDbSourceFactory factory;
  auto types = Types("DbSet", "MongoCollection");
  std::unique_ptr<TObject> made = factory.NewWizard(*types);
  // A plain view of the object: `made` keeps the ownership, so nothing may delete through this
  // pointer.
  auto* w = dynamic_cast<TNTo1Wizard*>(made.get());
  ASSERT_NE(w, nullptr);
  w->Modal = false;
  EXPECT_FALSE(w->HasFirstFileDlg());
  EXPECT_EQ(w->SourceFirstDlg(), nullptr);
  EXPECT_EQ(StepsOf(*w), (std::vector<std::string>{"Open Source=Open Source Set", "Target=Set Target",
                                                    "Summary=Summary", "Convert=Convert Data"}));
  ASSERT_EQ(w->Pages().size(), 4u);
  // With no file page in between, the destination page follows the folder page directly.
  EXPECT_EQ(w->Pages()[1].get(), w->DestDlg());
}

// A long path in the recent lists (kept over restarts) neither widens the
// wizards' windows nor takes them past the screen.
TEST(Wizards, ALongRecentPathDoesNotWidenTheWindow) {
  TScriptedServicesScope scope;
  // Grown past the wanted length in whole folder names and then cut to 149 characters; the 11 of
  // "/orders.csv" bring it to exactly 160, which the ASSERT below confirms.
  std::string path = "/home/ann/Documents/exports/quarterly";
  while (path.size() < 149) path += "/regional-orders";
  path = path.substr(0, 149) + "/orders.csv";
  ASSERT_EQ(path.size(), 160u);
  const char* const lists[] = {"csvlist", "tsvlist", "xmllist", "Jsonlist", "folderlist"};
  // Empties each list and then adds the path if asked. Clearing comes first so that the path is
  // the sole entry and stands at index 0, where the test looks for it.
  auto seed = [&](bool withPath) {
    for (const char* list : lists) {
      TMRUList mru;
      mru.SetSubKey(std::string("Software\\Quenlark\\Brindlecast\\") + list);
      mru.Clear();
      if (withPath) mru.Add(path);
    }
  };
  struct Case {
    std::shared_ptr<TConvertTypeOptions> types;
  };
  const Case cases[] = {{Types("CsvSet", "MongoCollection")}, {Types("TsvSet", "MongoCollectionSet")},
                        {Types("JsonSet", "MongoCollection")}, {Types("Csv", "MongoCollection")},
                        {Types("Xml", "MongoCollection")},     {Types("Json", "MongoCollection")}};
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types->SourceType + " into " + c.types->DestType);
    // Indexed by withPath: false is measured first into widths[0] as the yardstick, true into
    // widths[1].
    int widths[2] = {0, 0};
    for (const bool withPath : {false, true}) {
      // The lists are filled before the wizard is made, so that its boxes find them when they are
      // set up.
      seed(withPath);
      auto w = MakeWizard(c.types);
      ASSERT_TRUE(w);
      w->Run();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w->Host()));
      // A set of sources opens with the folder box and a single source with the file box, so the
      // name to look for depends on the ending of the source type.
      auto* box = FindControl<TComboEditBase>(w->Pages().front().get(),
                                              c.types->SourceType.ends_with("Set") ? "edtDataFolder" : "edtDataFile");
      // The count is tested first because an empty list has no item 0. The result must equal
      // withPath, so an entry left over from the run before fails as well.
      EXPECT_EQ(box->count() > 0 && box->itemText(0).toStdString() == path, withPath);
      // The list shows it elided; its tooltip is the whole path.
      if (withPath) {
        EXPECT_EQ(box->itemData(0, Qt::ToolTipRole).toString().toStdString(), path);
      }
      // The minimum size hint is what the contents ask for. The present width could hide growth if
      // the window happened to be wide enough already.
      widths[withPath] = w->Host().minimumSizeHint().width();
      // frameGeometry takes in the title bar and borders, so the whole window has to fit and not
      // just its contents.
      EXPECT_TRUE(available.contains(w->Host().frameGeometry()))
          << w->Host().frameGeometry().width() << " wide on a screen of " << available.width();
      w->Pages().front()->Close();
    }
    EXPECT_EQ(widths[1], widths[0]);
  }
  // The lists are kept outside the process, so the long path must not stay in them after the test.
  seed(false);
}

TEST(Wizards, FailedChecksKeepThePage) {
  TempDir dir;
  testsupport::WriteFile(dir.path() / "a.csv", "x,y\n1,2\n");
  TScriptedServicesScope scope;
  auto w = MakeWizard<T1To1Wizard>(Types("Csv", "MongoCollection"));
  w->Run();
  // Qt gives keyboard focus only within an active window, so the window is activated and waited
  // for before the buttons are clicked.
  w->Host().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w->Host()));
  // No file chosen: the source page's message, focus on the file box.
  scope.Services().Expect("ShowMessage");
  QTest::mouseClick(FindControl<QPushButton>(w->SourceDlg(), "btnNext"), Qt::LeftButton);
  EXPECT_EQ(w->CurrentPage(), w->SourceDlg());
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text, "select data file");
  // On to the destination page, whose check fails without a collection:
  // no field-map check, nothing committed, the page stays.
  w->ViewConfiguration().SourceSetController->SetSourceFile((dir.path() / "a.csv").string());
  // Calls add up over the test; clearing them lets the next count of 1 mean one message since this
  // point.
  scope.Services().Clear();
  QTest::mouseClick(FindControl<QPushButton>(w->SourceDlg(), "btnNext"), Qt::LeftButton);
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  auto* box = FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection");
  // Emptied by hand, so the check fails whatever name the page may have put into the box.
  box->setEditText("");
  scope.Services().Expect("ShowMessage");
  QTest::mouseClick(FindControl<QPushButton>(w->DestDlg(), "btnNext"), Qt::LeftButton);
  EXPECT_EQ(w->CurrentPage(), w->DestDlg());
  // Exactly one call: the page's own check stops the move, and no second message from a later
  // check follows.
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text, "Input collection name");
  // Back goes to the source page.
  QTest::mouseClick(FindControl<QPushButton>(w->DestDlg(), "btnBack"), Qt::LeftButton);
  EXPECT_EQ(w->CurrentPage(), w->SourceDlg());
}

namespace {
// Fails in the middle of a run: one line of output has been written before the exception is
// thrown, so the page is already in its running state.
class TThrowingExecute : public TConvertSessionExecuteController {
 public:
  void Execute() override {
    Outputer().Output("Converting...");
    throw Exception("the run broke");
  }
};
}  // namespace

TEST(Wizards, AFailingRunStillEndsAndIsReported) {
  // Replaced before the wizard is made, because the wizard takes its controllers from these
  // creators.
  F::RegisterCreator("TConvertSessionExecuteController",
                     [](const TSessionObjectArgs&) { return std::make_unique<TThrowingExecute>(); });
  TScriptedServicesScope scope;
  {
    // The wizard lives in a block of its own, so it and its throwing controller are gone before
    // the normal creators are registered again.
    auto w = MakeWizard<T1To1Wizard>(Types("Csv", "MongoCollection"));
    w->Run();
    scope.Services().Expect("ShowExceptionReport");
    // Called directly in place of a click. The exception must be turned into a report inside the
    // wizard; one that got out here would end the test as a failure.
    w->SummaryNext(w->SummaryDlg());
    EXPECT_EQ(w->CurrentPage(), w->ConvertDlg());
    // A failed run has to leave the page as a finished one does: not busy, Stop off and Close on.
    // Otherwise the user could not leave the page.
    EXPECT_FALSE(w->Busy());
    EXPECT_FALSE(FindControl<QPushButton>(w->ConvertDlg(), "btnStop")->isEnabled());
    EXPECT_TRUE(FindControl<QPushButton>(w->ConvertDlg(), "btnClose")->isEnabled());
    EXPECT_TRUE(scope.Services().ScriptDone());
    ASSERT_FALSE(scope.Services().Calls().empty());
    EXPECT_NE(scope.Services().Calls().back().Text.find("the run broke"), std::string::npos);
  }
  RegisterConvertUIClasses();
}

TEST(Wizards, OpenedSessionsStartAtTheSummaryAUrlSessionWithItsPageFilledIn) {
  TempDir dir;
  TScriptedServicesScope scope;
  struct Case {
    const char* store;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  const std::string data = (dir.path() / "a.csv").string();
  testsupport::WriteFile(dir.path() / "a.csv", "x,y\n1,2\n");
  // No server runs in this test, so the URL case can reach the summary just from what the session
  // file holds and the data file on disk, without a download.
  const Case cases[] = {
      {"File", {{"SourceFile", data}}},
      {"Url", {{"SourceFile", data}, {"SourceUrl", "http://127.0.0.1:9/files/a.csv"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    // The text is a session file as the wizard saves it, shared by both cases; the store type and
    // the keys of the case are added below.
    std::string text = "[Import]\nConvertType=FileToMongoCollection\nSourceType=Csv\nDestType=MongoCollection\n";
    text += std::string("SourceStoreType=") + c.store + "\nSourceDelimiter=,\nSourceHeader=-1\nCollection=c\n";
    for (auto& kv : c.keys) text += kv.first + "=" + kv.second + "\n";
    const fs::path file = dir.path() / (std::string(c.store) + ".mlf");
    testsupport::WriteFile(file, text);
    // The wizard is made for the same store type as the file names, because the Url page exists in
    // that form of the wizard alone. LoadSession then takes the place of Run.
    auto w = MakeWizard<T1To1Wizard>(Types("Csv", "MongoCollection", c.store));
    w->LoadSession(file.string());
    // Both at the summary, every saved choice as it was; a URL session's
    // page is filled in for Back.
    EXPECT_EQ(w->CurrentPage(), w->SummaryDlg());
    EXPECT_TRUE(FindControl<QPlainTextEdit>(w->SummaryDlg(), "memSummary")->toPlainText().contains("a.csv"));
    if (std::string(c.store) == "Url") {
      EXPECT_EQ(w->UrlDlg()->GetUrl(), "http://127.0.0.1:9/files/a.csv");
      EXPECT_EQ(w->UrlDlg()->GetSaveToFileName(), data);
    }
  }
}

// ---- Save Session dialog

TEST(SessionSaveDlg, CheckSessionFileCompletesAndRefuses) {
  TempDir dir;
  TScriptedServicesScope scope;
  const std::string docs = GetMyDocumentsPath();
  // Removed beforehand so that the first case proves that the check makes the default folder when
  // it is missing.
  fs::remove_all(fs::path(docs) / "Brindlecast");
  // A folder that cannot be made: a path through a regular file.
  testsupport::WriteFile(dir.path() / "plain.txt", "x");
  const std::string refused = (dir.path() / "plain.txt" / "s.mlf").string();
  struct Case {
    std::string typed;
    bool ok;
    std::string result;   // the edit afterwards
    std::string message;  // prefix of the message
  };
  // A bare name is completed: default folder, extension, and the space turned into an underscore.
  // A name with a folder stays exactly as typed, with its space and its "..". Blanks alone count
  // as no name.
  std::vector<Case> cases = {
      {"my session", true, (fs::path(docs) / "Brindlecast" / "my_session.mlf").string(), ""},
      {(dir.path() / "w" / ".." / "my session.mlf").string(), true, (dir.path() / "w" / ".." / "my session.mlf").string(), ""},
      {"   ", false, "   ", "Please choose/enter Sessoin file."},
  };
  // The second case goes through "w" and back out by "..", which the file system resolves only if
  // that folder exists.
  fs::create_directories(dir.path() / "w");
  cases.push_back({refused, false, refused, "Can not create Session file \"" + refused + "\": "});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    scope.Services().Clear();
    TSessionSaveDlg dlg;
    dlg.SetDefaultExt("mlf");
    dlg.show();
    dlg.activateWindow();
    // focusWidget further down gives null while no window of the application is active, so the
    // focus check depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.edtSessionFile->SetFileName(c.typed);
    if (!c.ok) scope.Services().Expect("ShowMessage");
    EXPECT_EQ(dlg.CheckSessionFile(), c.ok);
    EXPECT_EQ(dlg.FileName(), c.result);
    if (c.ok) {
      // The check does not just judge the name: an accepted file is there afterwards.
      EXPECT_TRUE(fs::exists(c.result));
    } else {
      ASSERT_EQ(scope.Services().Calls().size(), 1u);
      // A prefix, because the system's own reason follows the fixed part when the file cannot be
      // created.
      EXPECT_EQ(scope.Services().Calls()[0].Text.rfind(c.message, 0), 0u) << scope.Services().Calls()[0].Text;
      // The focus is in the file box's edit.
      EXPECT_EQ(QApplication::focusWidget(), dlg.edtSessionFile->LineEdit());
    }
  }
  TSessionSaveDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Save Session");
  // The batch-file dialog is registered: the button is on.
  EXPECT_TRUE(dlg.btnBatch->isEnabled());
  // In a Qt button text a single ampersand marks the shortcut key; the doubled one is shown as one
  // ampersand.
  EXPECT_EQ(dlg.btnBatch->text(), "Save && Make Batch File");
}

namespace {
// Types the text into the window as the keyboard does: each key goes where
// the window's focus is.
void TypeIntoWindow(QWidget* window, const std::string& text) {
  // The window needs to have been shown before this, since a widget has no window handle until its
  // native window exists.
  for (char c : text) QTest::keyClick(window->windowHandle(), c);
}
}  // namespace

// The file box has the focus when its window opens: what a user types at once
// lands in it, in the Save Session dialog as in each source page.
TEST(Focus, KeysTypedAtOnceLandInTheFileBox) {
  TScriptedServicesScope scope;
  std::string typed;
  // Set up before Execute, which does not return until the dialog is closed: the callback does the
  // typing and cancelling from inside. It returns false for a window that is not the Save Session
  // dialog and true once it has done its part.
  WhenModal([&](QWidget* modal) {
    auto* dlg = qobject_cast<TSessionSaveDlg*>(modal);
    if (!dlg) return false;
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg));
    TypeIntoWindow(dlg, "orders run");
    // Copied out while the dialog is still open; the check comes after Execute has returned, and
    // it returns false because the dialog was cancelled.
    typed = dlg->FileName();
    dlg->btnCancelClick();
    return true;
  });
  TSessionSaveDlg save;
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(typed, "orders run");

  struct Case {
    std::shared_ptr<TConvertTypeOptions> types;
    const char* box;
  };
  const Case cases[] = {{Types("Csv", "MongoCollection"), "edtDataFile"},
                        {Types("Excel", "MongoCollection"), "edtDataFile"},
                        {Types("Xml", "MongoCollection"), "edtDataFile"},
                        {Types("Json", "MongoCollection"), "edtDataFile"},
                        {Types("CsvSet", "MongoCollection"), "edtDataFolder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types->SourceType);
    auto w = MakeWizard(c.types);
    ASSERT_TRUE(w);
    w->Run();
    TWizardHost& host = w->Host();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    TypeIntoWindow(&host, "/data/typed");
    // The box is looked up on the current page, so the text must have arrived there without a
    // click or a call that sets the focus.
    auto* box = FindControl<TComboEditBase>(w->CurrentPage(), c.box);
    ASSERT_NE(box->LineEdit(), nullptr);
    EXPECT_EQ(box->LineEdit()->text().toStdString(), "/data/typed");
    EXPECT_EQ(QApplication::focusWidget(), box->LineEdit());
    // Taken back before the page closes (no file of that name exists).
    box->LineEdit()->clear();
    w->CurrentPage()->Close();
  }
}

// A description that wraps is shown whole: the dialog grows with its label,
// also when it is made narrower.
TEST(SessionSaveDlg, TheDescriptionIsNeverClipped) {
  std::string description = "Save Session (From : /home/ann/Documents/exports";
  while (description.size() < 200) description += "/regional-orders";
  description += "/orders.csv  To : sales.orders)";
  ASSERT_GE(description.size(), 200u);
  TSessionSaveDlg dlg;
  dlg.SetDescription(description);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QLabel* label = dlg.lblSessionDesc;
  // heightForWidth gives the height the wrapped text needs at the present width; a label lower
  // than that would cut off lines.
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  // Guards the check above: a text that fits on one line would pass it without wrapping at all.
  EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().height()) << "the text does not wrap";
  dlg.resize(dlg.minimumWidth(), dlg.height());
  // Qt does layout work through posted events, so they are worked off before the label is measured
  // again.
  QApplication::processEvents();
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  // Its buttons stay below it.
  EXPECT_GE(dlg.btnSave->y(), label->geometry().bottom());
}

TEST(SessionSaveDlg, CloseQuestionOnlyAfterAChange) {
  TempDir dir;
  TScriptedServicesScope scope;
  auto w = MakeWizard<T1To1Wizard>(Types("Csv", "MongoCollection"));
  w->Run();
  // Nothing chosen yet: no question.
  bool may = false;
  // `may` starts out false, so finding it true shows that the query set it and allowed the close.
  w->ConvertDlgCloseQuery(w->ConvertDlg(), may);
  EXPECT_TRUE(may);
  EXPECT_TRUE(scope.Services().Calls().empty());
  // After a change the question comes; No closes without saving.
  testsupport::WriteFile(dir.path() / "a.csv", "x,y\n1,2\n");
  w->ViewConfiguration().SourceSetController->SetSourceFile((dir.path() / "a.csv").string());
  // The scripted answer stands in for the user's button; without a question being asked, the count
  // of calls below would stay at zero.
  scope.Services().Expect("Confirm", "No");
  w->ConvertDlgCloseQuery(w->ConvertDlg(), may);
  EXPECT_TRUE(may);
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_NE(scope.Services().Calls()[0].Text.find("Save changed session now?\r\nFrom : "), std::string::npos)
      << scope.Services().Calls()[0].Text;
}

// ---- URL page

TEST(UrlPage, SaveToNames) {
  struct Case {
    const char* type;
    const char* url;
    const char* file;
  };
  // The file name is the last segment of the address without its query. An empty segment becomes
  // "a" with the extension of the source type. The type's extension also replaces another one, so
  // "book.xlsx" is saved as "book.xls", and an address without a slash is used whole.
  const Case cases[] = {
      {"Csv", "http://h/x/data.csv?day=1", "data.csv"},
      {"Csv", "http://h/files/", "a.csv"},
      {"Excel", "http://h/book.xlsx", "book.xls"},
      {"Json", "no-slash", "no-slash.json"},
  };
  for (const Case& c : cases) {
    TOpenUrlDlg page;
    page.SourceType = c.type;
    page.SetUrl(c.url);
    EXPECT_EQ(page.GetSaveToFileName(), GetAppDataDir("Brindlecast") + c.file) << c.url;
  }
  EXPECT_EQ(UrlLastSegment("http://h/files/data.csv"), "data.csv");
  // The function returns the bare segment, empty after a closing slash; the name "a" in the table
  // above is the page's own choice.
  EXPECT_EQ(UrlLastSegment("http://h/files/"), "");
}

TEST(UrlPage, DownloadsStopsAndFailures) {
  TempDir dir;
  TScriptedServicesScope scope;
  testhttp::LocalHttpServer http;
  // Sent slowly, this many bytes keep the download going long enough for the timer further down to
  // catch it.
  std::string big(200000, 'x');
  http.Add("/a/data.csv", {200, "id\n1\n2\n", testhttp::Mode::Whole, ""});
  http.Add("/b/data.csv", {200, "id\n3\n", testhttp::Mode::Whole, ""});
  http.Add("/chunked.csv", {200, std::string(5000, 'y'), testhttp::Mode::Chunked, ""});
  // The redirect ends at the first address, so following it adds one to that address's request
  // count.
  http.Add("/moved.csv", {302, "", testhttp::Mode::Redirect, http.Url("/a/data.csv")});
  http.Add("/slow.csv", {200, big, testhttp::Mode::SlowBody, ""});
  TOpenUrlDlg page;
  page.SourceType = "Csv";
  page.show();
  auto* bar = FindControl<QProgressBar>(&page, "pgSaveFile");
  auto* message = FindControl<QLabel>(&page, "lblMessage");
  auto* save = FindControl<QPushButton>(&page, "btnSaveFile");
  const std::string target = (dir.path() / "data.csv").string();

  // With a length and chunked: complete, bar full.
  for (const char* path : {"/a/data.csv", "/chunked.csv", "/moved.csv"}) {
    SCOPED_TRACE(path);
    page.SetUrl(http.Url(path));
    // Set after the URL, because SetUrl puts a name of its own into the box.
    page.SetSaveToFileName(target);
    // The click returns when the download has ended, so the outcome can be checked on the next
    // line without waiting.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(message->text(), "Download Complete.");
    // A chunked answer does not state its length in advance, so the bar cannot know its maximum
    // from the start, but must still end full.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(page.DownloadComplete());
  }
  // Next right after a download makes no second request.
  page.SetUrl(http.Url("/a/data.csv"));
  page.SetSaveToFileName(target);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(http.Requests("/a/data.csv"), 3);  // once more through the redirect
  EXPECT_TRUE(page.Validate());
  EXPECT_EQ(http.Requests("/a/data.csv"), 3);
  // Another address with the same last segment: the display resets and
  // Next downloads again.
  page.SetUrl(http.Url("/b/data.csv"));
  page.SetSaveToFileName(target);
  // The flag belongs to the address and not to the file: the target exists from the download
  // before, and still the new address counts as not fetched.
  EXPECT_FALSE(page.DownloadComplete());
  EXPECT_TRUE(page.Validate());
  EXPECT_EQ(http.Requests("/b/data.csv"), 1);
  // The record 3 comes from the second address alone, so the old content has been replaced.
  EXPECT_EQ(ReadAll(target), "id\n3\n");

  // 404: "Download Failed.", the error box with the URL, Next refuses, the
  // earlier file stays.
  page.SetUrl(http.Url("/missing.csv"));
  page.SetSaveToFileName(target);
  scope.Services().Expect("ShowError");
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(message->text(), "Download Failed.");
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_NE(scope.Services().Calls()[0].Text.find(http.Url("/missing.csv")), std::string::npos);
  EXPECT_NE(scope.Services().Calls()[0].Text.find("404"), std::string::npos) << scope.Services().Calls()[0].Text;
  // Unchanged after the failure, so a refused download must not empty or replace the file already
  // there.
  EXPECT_EQ(ReadAll(target), "id\n3\n");

  // Stop during a slow body: ends at once, the earlier file unchanged, no
  // error box.
  scope.Services().Clear();
  page.SetUrl(http.Url("/slow.csv"));
  page.SetSaveToFileName(target);
  auto* stop = FindControl<QPushButton>(&page, "btnStopSave");
  EXPECT_FALSE(stop->isEnabled());
  // Starts out false, so a timer that never fired would fail the check after the click.
  bool stopWasLive = false;
  // The click on Save below does not return until the download ends, so Stop has to be pressed
  // from a timer that fires within it. The state is read before the click, since the click changes
  // it.
  QTimer::singleShot(150, [&] {
    stopWasLive = stop->isEnabled() && page.Downloading();
    QTest::mouseClick(stop, Qt::LeftButton);
  });
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(stopWasLive);
  EXPECT_FALSE(page.Downloading());
  EXPECT_EQ(message->text(), "Download Stopped.");
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(scope.Services().Calls().empty());
  // The target still holds the earlier download: what had arrived before the stop does not show in
  // it.
  EXPECT_EQ(ReadAll(target), "id\n3\n");

  // Empty inputs and a file never downloaded.
  struct Case {
    std::string url, file, message;
  };
  const std::string never = (dir.path() / "never.csv").string();
  // A single space counts as no name. For a name whose file does not exist the message gives the
  // full path. In each case Validate must refuse with exactly one message.
  for (const Case& c : {Case{"", target, "Please enter URL."}, Case{http.Url("/a/data.csv"), " ", "Please enter \"Save To\" filename."},
                        Case{http.Url("/a/data.csv"), never, "File " + never + " not exists."}}) {
    scope.Services().Clear();
    page.SetUrl(c.url);
    page.SetSaveToFileName(c.file);
    scope.Services().Expect("ShowMessage");
    EXPECT_FALSE(page.Validate());
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Text, c.message);
  }
}

TEST(UrlPage, CancelDuringADownloadStopsItAndCloses) {
  testhttp::LocalHttpServer http;
  http.Add("/slow.csv", {200, std::string(200000, 'z'), testhttp::Mode::SlowBody, ""});
  enum class Way { CloseBox, Escape, CancelTwice };
  // The three ways of leaving share one course and one expected end. Pressing Cancel twice covers
  // the user who gets impatient: the second click must change nothing.
  for (Way way : {Way::CloseBox, Way::Escape, Way::CancelTwice}) {
    SCOPED_TRACE(int(way));
    // A new folder for each way, so that the check for an empty folder at the end concerns this
    // download alone.
    TempDir dir;
    TScriptedServicesScope scope;
    auto w = MakeWizard<T1To1Wizard>(Types("Csv", "MongoCollection", "Url"));
    w->Run();
    TOpenUrlDlg* page = w->UrlDlg();
    page->SetUrl(http.Url("/slow.csv"));
    page->SetSaveToFileName((dir.path() / "slow.csv").string());
    // Both start with the value that fails, so the checks below hold only if the timer really ran
    // during the download.
    bool wasDownloading = false, closedDuring = true;
    // One message is expected, the one Next gives while the download runs; leaving the page must
    // not raise another.
    scope.Services().Expect("ShowMessage");
    QTimer::singleShot(150, [&] {
      wasDownloading = w->CurrentPage() == page && page->Downloading();
      // Next says what it waits for.
      FindControl<QPushButton>(page, "btnNext")->click();
      switch (way) {
        case Way::CloseBox: w->Host().close(); break;
        case Way::Escape: QTest::keyClick(&w->Host(), Qt::Key_Escape); break;
        case Way::CancelTwice:
          FindControl<QPushButton>(page, "btnCancel")->click();
          FindControl<QPushButton>(page, "btnCancel")->click();
          break;
      }
      // The page stays until the download has ended.
      closedDuring = w->Closed();
    });
    // Blocks until the download has been stopped, with the timer above firing inside it. What
    // follows sees the state after the stop.
    FindControl<QPushButton>(page, "btnSaveFile")->click();
    EXPECT_TRUE(wasDownloading);
    EXPECT_FALSE(closedDuring);
    EXPECT_FALSE(page->Downloading());
    EXPECT_EQ(FindControl<QLabel>(page, "lblMessage")->text(), "Download Stopped.");
    // The wizard may close a little after the click has returned, so the test waits for it instead
    // of asking once.
    ASSERT_TRUE(WaitUntil([&] { return w->Closed(); }, 10000, "the wizard to close after the stopped download"));
    EXPECT_FALSE(w->Host().isVisible());
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Text, TOpenUrlDlg::DownloadRunningText);
    // Neither the file nor the download's temporary file is left.
    EXPECT_TRUE(fs::is_empty(dir.path())) << fs::directory_iterator(dir.path())->path();
  }
}
