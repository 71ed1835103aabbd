// The one-file wizard driven through its pages against the local server:
// a CSV lands as typed documents, read back by another client; the run
// page shows the run's lines; Replace keeps one copy; Stop ends the item
// "Partly"; a saved session runs unchanged from the command line and opens
// again at the summary; a URL source is fetched from a loopback HTTP server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>

#include "ProductTestApp.h"
#include "LocalHttpServer.h"
#include "FakeLogon.h"
#include "GuiChecks.h"
#include "HeldReplies.h"
#include "MainWindowSteps.h"
#include "LoopbackPeers.h"
#include "ModalSteps.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "core/UBatchOutputer.h"
#include "core/UExceptionStat.h"
#include "core/UIterativeConverter.h"
#include "core/UUIServices.h"
#include "mongo/UMongoConnection.h"
#include "mongo/tcpSock.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UGrid.h"
#include "ui/mongo/UMongoCollectionDestController.h"
#include "ui/framework/UUIPackage.h"
#include "ui/mongo/UMongoServerWait.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/framework/UWizardHost.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/USessionSaveDlg.h"
#include "ui/shell/UStartTaskDlg.h"
#include "ui/shell/model/UMongoQueryRun.h"
#include "core/UApp.h"
#include "ui/wizards/U1To1Wizard.h"
#include "ui/framework/UApplication.h"
#include "ui/wizards/UConvertSessionExecuteController.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>
#if BRINDLECAST_TEST_XCB
#include <xcb/xcb.h>
#endif

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

void LogOn(const testsupport::ServerInfo& server, const std::string& database) {
  ProductTestApp();
  TargetMongoObjectFactory->Logon().Logoff();
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().LogonFromCmd(
      {"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + database}));
}

std::unique_ptr<T1To1Wizard> NewWizard(const std::string& sourceType, const std::string& storeType) {
  TConvertTypeOptions types;
  types.ConvertType = TBrindlecastSessionObjectFactory::FileToCollectionType();
  types.SourceType = sourceType;
  types.DestType = "MongoCollection";
  types.SourceStoreType = storeType;
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
  auto* wizard = dynamic_cast<T1To1Wizard*>(made.get());
  EXPECT_NE(wizard, nullptr);
  if (!wizard) return nullptr;
  (void)made.release();
  wizard->Modal = false;
  return std::unique_ptr<T1To1Wizard>(wizard);
}

void Click(QWidget* page, const char* button) {
  auto* b = FindControl<QPushButton>(page, button);
  ASSERT_TRUE(b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Types the text and leaves the box as a focus change does (Enter would go
// on to the next page).
void TypeName(TFilenameComboEdit* box, const std::string& name) {
  box->LineEdit()->setFocus();
  box->LineEdit()->selectAll();
  QTest::keyClicks(box->LineEdit(), QString::fromStdString(name));
  Q_EMIT box->LineEdit()->editingFinished();
}

void TypeName(QComboBox* box, const std::string& name) {
  box->lineEdit()->setFocus();
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), QString::fromStdString(name));
  Q_EMIT box->lineEdit()->editingFinished();
}

// Source page: the file and its header row; destination page: the
// collection and the load type; then on to the summary.
void FillPages(T1To1Wizard& w, const std::string& file, const std::string& collection, const char* loadType) {
  TWizardDlg* source = w.SourceDlg();
  ASSERT_EQ(w.CurrentPage(), source);
  TypeName(FindControl<TFilenameComboEdit>(source, "edtDataFile"), file);
  auto* header = FindControl<QCheckBox>(source, "chkHeader");
  if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
  Click(source, "btnNext");
  ASSERT_EQ(w.CurrentPage(), w.DestDlg());
  TypeName(FindControl<QComboBox>(w.DestDlg(), "cbbDestCollection"), collection);
  auto* load = FindControl<QComboBox>(w.DestDlg(), "cbbLoadType");
  load->setCurrentIndex(load->findText(loadType));
  Q_EMIT load->activated(load->currentIndex());
  Click(w.DestDlg(), "btnNext");
  ASSERT_EQ(w.CurrentPage(), w.SummaryDlg());
}

QString Memo(T1To1Wizard& w) { return FindControl<QPlainTextEdit>(w.ConvertDlg(), "memOutput")->toPlainText(); }

// Answers the "Save Session" dialog with the file once it is shown.
void AnswerSaveDialog(const std::string& file, bool* seen) {
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, file, seen] {
    auto* dlg = qobject_cast<TSessionSaveDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    *seen = true;
    timer->stop();
    timer->deleteLater();
    dlg->edtSessionFile->SetFileName(file);
    dlg->btnSave->click();
  });
  timer->start();
}

// Keeps the item results of a run.
class TStatusSpy : public TBatchOutputer {
 public:
  std::vector<std::string> Statuses;
  void SelectItem(const std::string&) override {}
  void SetStatus(const std::string& status) override { Statuses.push_back(status); }
  void SetRows(int32_t) override {}
  void SetDest(const std::string&) override {}
  void Reset() override {}
  void SetItemCount(int32_t) override {}
  void SetTotalRecords(int32_t) override {}
  void Notify(const std::string&) override {}
};

const char* const TypedCsv =
    "id,code,qty,day,name\n"
    "1,007,NumberInt(4),2024-01-15,pen\n"
    "2,010,NumberInt(two),2024-02-29,ink\n"
    "3,0042,NumberInt(6),2024-03-01,pad\n";

}  // namespace

TEST(WizardFlow, CsvThroughTheWizardSavedAndRunFromTheCommandLine) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wiz");
  LogOn(server, db);
  TempDir dir;
  const std::string csv = (dir.path() / "orders.csv").string();
  WriteFile(dir.path() / "orders.csv", TypedCsv);
  TScriptedServicesScope scope;

  auto w = NewWizard("Csv", "File");
  ASSERT_TRUE(w);
  w->Run();
  EXPECT_FALSE(FindControl<QPushButton>(w->SourceDlg(), "btnBack")->isVisibleTo(w->SourceDlg()));
  FillPages(*w, csv, "orders", "Replace");
  const QString summary = FindControl<QPlainTextEdit>(w->SummaryDlg(), "memSummary")->toPlainText();
  EXPECT_TRUE(summary.contains("orders")) << summary.toStdString();

  for (int run = 0; run < 2; ++run) {
    if (run == 1) Click(w->ConvertDlg(), "btnBack"), Click(w->SummaryDlg(), "btnNext");
    else Click(w->SummaryDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
    // Two of three rows written, the third refused: the bar counts rows
    // processed and ends full.
    EXPECT_EQ(FindControl<QLabel>(w->ConvertDlg(), "lblPercent")->text(), "100 %");
    auto* bar = FindControl<QProgressBar>(w->ConvertDlg(), "pbConvert");
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(bar->maximum(), 3);
    const QString memo = Memo(*w);
    EXPECT_TRUE(memo.startsWith("Converting...")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("rows can not convert")) << memo.toStdString();
    EXPECT_FALSE(FindControl<QPushButton>(w->ConvertDlg(), "btnStop")->isEnabled());
    EXPECT_TRUE(FindControl<QPushButton>(w->ConvertDlg(), "btnView")->isEnabled());
    // The final line under the bar, longer than the page is wide, wraps
    // and is shown whole.
    auto* message = FindControl<QLabel>(w->ConvertDlg(), "lblMessage");
    QApplication::processEvents();
    EXPECT_TRUE(message->text().contains("To Collection: orders")) << message->text().toStdString();
    EXPECT_TRUE(message->wordWrap());
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
  }
  // Replace twice: one copy; numbers, dates and leading zeros typed.
  const std::vector<std::string> docs = apptest::PyReadBack(server, db, "orders");
  ASSERT_EQ(docs.size(), 2u) << ::testing::PrintToString(docs);
  EXPECT_EQ(docs[0], "id=1\tcode=007\tqty=4\tday=2024-01-15 00:00:00\tname=pen");
  EXPECT_EQ(docs[1], "id=3\tcode=0042\tqty=6\tday=2024-03-01 00:00:00\tname=pad");
  const std::string bad = apptest::ReadText(dir.path() / "orders_bad.txt");
  EXPECT_NE(bad.find("\"2\",\"010\",\"NumberInt(two)\""), std::string::npos) << bad;
  const std::string log = apptest::ReadText(w->Session().ConvertMiscOptions()->LogFile);
  EXPECT_NE(log.find("Converting..."), std::string::npos);

  // Save Session through the dialog.
  const std::string sessionFile = (dir.path() / "orders.mlf").string();
  bool dialogSeen = false;
  AnswerSaveDialog(sessionFile, &dialogSeen);
  Click(w->ConvertDlg(), "btnSaveConfig");
  EXPECT_TRUE(dialogSeen);
  ASSERT_TRUE(fs::exists(sessionFile));
  const std::string saved = apptest::ReadText(sessionFile);
  EXPECT_EQ(saved.find("[TargetDB]"), std::string::npos) << saved;
  // The source names of the columns, so that a run finds each by its name.
  EXPECT_NE(saved.find("SourceFields=id|code|qty|day|name\r\n"), std::string::npos) << saved;
  // Nothing changed since the save: Close asks no question (the scripted
  // services fail the test on any box) and the wizard closes.
  EXPECT_FALSE(w->Session().IsChanged());
  Click(w->ConvertDlg(), "btnClose");
  EXPECT_TRUE(w->Closed());
  // A real change still counts.
  auto* dest = dynamic_cast<TMongoCollectionDestOptions*>(w->Session().DestSetOptions()->DestOptions());
  ASSERT_NE(dest, nullptr);
  dest->FieldNames[1] = "zip";
  EXPECT_TRUE(w->Session().IsChanged());
  w.reset();

  // The command line runs the file unchanged into another database.
  const std::string db2 = db + "_cmd";
  apptest::RunResult r = apptest::RunExe({"session=" + sessionFile, "logfile=" + (dir.path() / "cmd.log").string(),
                                          "Host=" + server.host, "Port=" + std::to_string(server.port),
                                          "Database=" + db2},
                                         dir.path());
  // The failing row makes the item "Partly", as in the wizard.
  EXPECT_NE(r.errors.find("did not fully succeed"), std::string::npos) << r.errors;
  EXPECT_EQ(apptest::PyReadBack(server, db2, "orders"), docs);

  // Opening the file starts at the summary and runs again.
  auto again = NewWizard("Csv", "File");
  again->LoadSession(sessionFile);
  EXPECT_EQ(again->CurrentPage(), again->SummaryDlg());
  Click(again->SummaryDlg(), "btnNext");
  EXPECT_TRUE(Memo(*again).contains("rows can not convert"));
  EXPECT_EQ(apptest::PyReadBack(server, db, "orders"), docs);
  EXPECT_TRUE(scope.Services().Calls().empty() || scope.Services().ScriptDone());
  apptest::DropDatabase(server, db);
  apptest::DropDatabase(server, db2);
}

// A header that repeats a name and ends with a delimiter, or leaves a name
// blank between names (a text header id,,w, a workbook's header row with an
// empty cell): the target page proposes a field of its own for each column
// (a, a_2, and field4 for the unnamed one; field2 for the blank one), Next
// goes on without a word, and every value is stored under it.
TEST(WizardFlow, TheTargetPageProposesAFieldForEachColumn) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wiznames");
  LogOn(server, db);
  const fs::path books = testsupport::SourceDir() / "tests";
  const struct {
    const char* SourceType;
    const char* File;
    std::string Content;  // empty: a copy of Book
    fs::path Book;
    std::vector<std::string> Sources, Proposed, Docs;
  } cases[] = {
      {"Csv", "names.csv", "a,a,b,\n1,2,3,note\n4,5,6,\n", {}, {"a", "a", "b", "field4"},
       {"a", "a_2", "b", "field4"}, {"a=1\ta_2=2\tb=3\tfield4=note", "a=4\ta_2=5\tb=6"}},
      {"Csv", "blank.csv", "id,,w\n1,x,2\n2,y,3\n", {}, {"id", "field2", "w"}, {"id", "field2", "w"},
       {"id=1\tfield2=x\tw=2", "id=2\tfield2=y\tw=3"}},
      {"Excel", "blank.xls", "", books / "excel/fixtures/import/blank_header.xls", {"id", "field2", "w"},
       {"id", "field2", "w"}, {"id=1\tfield2=x\tw=2", "id=2\tfield2=y\tw=3"}},
      {"Excel", "blank.xlsx", "", books / "xlsx/fixtures/fidelity/blank_header.xlsx", {"id", "field2", "w"},
       {"id", "field2", "w"}, {"id=1\tfield2=x\tw=2", "id=2\tfield2=y\tw=3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TempDir dir;
    const std::string file = (dir.path() / c.File).string();
    if (c.Content.empty())
      fs::copy_file(c.Book, file);
    else
      WriteFile(file, c.Content);
    TScriptedServicesScope scope;

    auto w = NewWizard(c.SourceType, "File");
    ASSERT_TRUE(w);
    w->Run();
    TWizardDlg* source = w->SourceDlg();
    TypeName(FindControl<TFilenameComboEdit>(source, "edtDataFile"), file);
    auto* header = FindControl<QCheckBox>(source, "chkHeader");
    if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
    Click(source, "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    TypeName(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection"), "names");
    auto* grid = FindControl<TGrid>(w->DestDlg(), "grdFields");
    ASSERT_EQ(grid->rowCount(), int(c.Sources.size()));
    for (int row = 0; row < grid->rowCount(); ++row) {
      EXPECT_EQ(grid->Cell(1, row).toStdString(), c.Sources[size_t(row)]) << row;
      EXPECT_EQ(grid->Cell(2, row).toStdString(), c.Proposed[size_t(row)]) << row;
    }
    Click(w->DestDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    for (const TServiceCall& call : scope.Services().Calls()) EXPECT_NE(call.Kind, "ShowMessage") << call.Text;
    auto* dest = dynamic_cast<TMongoCollectionDestOptions*>(w->Session().DestSetOptions()->DestOptions());
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->FieldNames, TStringList(c.Proposed.begin(), c.Proposed.end()));
    Click(w->SummaryDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
    EXPECT_EQ(apptest::PyReadBack(server, db, "names"), c.Docs) << Memo(*w).toStdString();
    apptest::DropDatabase(server, db);
  }
}

// An XML file without records (<r/>, <r></r>) taken as the pages propose
// it (the root itself as the data item, the collection named after it):
// nothing is stored, the run page says the file holds no records and the
// item succeeds; the saved session run from the command line does the same.
TEST(WizardFlow, AnXmlFileWithoutRecordsStoresNothing) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizxmlnone");
  LogOn(server, db);
  for (const char* content : {"<r/>\n", "<?xml version=\"1.0\"?>\n<r></r>\n"}) {
    SCOPED_TRACE(content);
    TempDir dir;
    const std::string file = (dir.path() / "none.xml").string();
    WriteFile(file, content);
    TScriptedServicesScope scope;

    auto w = NewWizard("Xml", "File");
    ASSERT_TRUE(w);
    w->Run();
    TypeName(FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile"), file);
    Click(w->SourceDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    EXPECT_EQ(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection")->currentText(), "r");
    Click(w->DestDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    TStatusSpy spy;
    w->ViewConfiguration().ExecuteController->Executor().SetBatchOutputer(&spy);
    Click(w->SummaryDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
    w->ViewConfiguration().ExecuteController->Executor().SetBatchOutputer(nullptr);
    EXPECT_EQ(spy.Statuses, (std::vector<std::string>{"Success"}));
    const QString memo = Memo(*w);
    EXPECT_TRUE(memo.contains(QString::fromStdString(
        "File \"" + file + "\" holds no records: the data item \"<r>\" locates the element \"r\", which has no "
        "child elements, attributes or text.")))
        << memo.toStdString();
    EXPECT_TRUE(memo.contains("Total Convert Records: 0")) << memo.toStdString();
    EXPECT_EQ(apptest::CountDocs(server, db, "r"), 0);

    const std::string session = (dir.path() / "none.mlf").string();
    bool saved = false;
    AnswerSaveDialog(session, &saved);
    Click(w->ConvertDlg(), "btnSaveConfig");
    ASSERT_TRUE(saved);
    const std::string log = (dir.path() / "none.log").string();
    const apptest::RunResult r =
        apptest::RunExe({"session=" + session, "logfile=" + log, "Host=" + server.host,
                         "Port=" + std::to_string(server.port), "Database=" + db},
                        dir.path());
    EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(log);
    EXPECT_NE(apptest::ReadText(log).find("Total Convert Records: 0"), std::string::npos) << apptest::ReadText(log);
    EXPECT_EQ(apptest::CountDocs(server, db, "r"), 0);
    for (const TServiceCall& call : scope.Services().Calls()) EXPECT_NE(call.Kind, "ShowMessage") << call.Text;
  }
  apptest::DropDatabase(server, db);
}

// An XML file whose records hold only nested elements, taken as the pages
// propose it: the source page names what To Sublevel 1 leaves out, the
// target page has no field and refuses Next saying why, nothing is stored;
// a higher sub-level gives the fields and the target page goes on.
TEST(WizardFlow, AnXmlFileWhoseRecordsGiveNoColumnsIsRefusedOnTheTargetPage) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizxmlnested");
  LogOn(server, db);
  TempDir dir;
  const std::string file = (dir.path() / "orders.xml").string();
  WriteFile(file,
            "<orders><order><customer><name>Ann</name></customer><ship><city>Oslo</city></ship></order>"
            "<order><customer><name>Bob</name></customer><ship><city>Rome</city></ship></order></orders>\n");
  TScriptedServicesScope scope;
  auto w = NewWizard("Xml", "File");
  ASSERT_TRUE(w);
  w->Run();
  TypeName(FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile"), file);
  EXPECT_EQ(FindControl<QLabel>(w->SourceDlg(), "lblRows")->text(), "2 Rows");
  auto* note = FindControl<QLabel>(w->SourceDlg(), "lblLeftOut");
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text().toStdString(),
            "To Sublevel 1 leaves out the elements \"customer\", \"ship\", which hold child elements or attributes: "
            "raise To Sublevel to read them.");
  Click(w->SourceDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  auto* grid = FindControl<TGrid>(w->DestDlg(), "grdFields");
  EXPECT_EQ(grid->rowCount(), 0);
  scope.Services().Clear();
  scope.Services().Expect("ShowMessage");
  Click(w->DestDlg(), "btnNext");
  EXPECT_EQ(w->CurrentPage(), w->DestDlg());
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text,
            "please select table fields. The records of the data item \"<orders>|<order>\" in file \"" + file +
                "\" give no columns at Sublevel 1: their elements \"customer\", \"ship\" hold child elements or "
                "attributes. Raise To Sublevel, or choose another data item.");
  EXPECT_EQ(apptest::CountDocs(server, db, "orders"), 0);

  Click(w->DestDlg(), "btnBack");
  ASSERT_EQ(w->CurrentPage(), w->SourceDlg());
  auto* level = FindControl<QComboBox>(w->SourceDlg(), "cbbSublevel");
  level->setCurrentIndex(1);
  Q_EMIT level->activated(1);
  EXPECT_FALSE(note->isVisible());
  Click(w->SourceDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->Cell(1, 0).toStdString(), "customer.name");
  EXPECT_EQ(grid->Cell(1, 1).toStdString(), "ship.city");
  apptest::DropDatabase(server, db);
}

TEST(WizardFlow, StopAfterTheFirstProgressStepEndsTheItemPartly) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizstop");
  LogOn(server, db);
  TempDir dir;
  {
    std::ofstream out(dir.path() / "big.csv");
    out << "n,label\n";
    for (int i = 1; i <= 50000; ++i) out << i << ",row " << i << "\n";
  }
  TScriptedServicesScope scope;
  auto w = NewWizard("Csv", "File");
  w->Run();
  FillPages(*w, (dir.path() / "big.csv").string(), "big", "Replace");
  auto* bar = FindControl<QProgressBar>(w->ConvertDlg(), "pbConvert");
  auto* stop = FindControl<QPushButton>(w->ConvertDlg(), "btnStop");
  TStatusSpy spy;
  w->ViewConfiguration().ExecuteController->Executor().SetBatchOutputer(&spy);
  bool pressed = false, closedDuringRun = false;
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
    if (pressed || value <= 0) return;
    pressed = true;
    // The close box is ignored while the run is under way, and says why.
    scope.Services().Expect("ShowMessage");
    w->Host().close();
    closedDuringRun = w->Closed();
    EXPECT_EQ(scope.Services().Calls().back().Text, "An import is running. Press Stop first.");
    EXPECT_TRUE(stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
  });
  Click(w->SummaryDlg(), "btnNext");
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(closedDuringRun);
  const QString memo = Memo(*w);
  EXPECT_TRUE(memo.contains("Stopped")) << memo.toStdString();
  EXPECT_EQ(spy.Statuses, (std::vector<std::string>{"Partly"}));
  // The stop shows in the run page's caption only; no other window's title
  // gains it.
  EXPECT_EQ(w->ConvertDlg()->Caption(), "BrindlecastConvert Stop");
  EXPECT_EQ(w->Host().windowTitle(), "BrindlecastConvert Stop");
  EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName());
  auto later = NewWizard("Csv", "File");
  later->Run();
  EXPECT_NE(later->Host().windowTitle(), "BrindlecastConvert Stop");
  EXPECT_EQ(later->Host().windowTitle(), later->SourceDlg()->Caption());
  later.reset();
  const int64_t written = apptest::CountDocs(server, db, "big");
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 50000);
  apptest::DropDatabase(server, db);
}

TEST(WizardFlow, UrlSourceIsDownloadedThenImported) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizurl");
  LogOn(server, db);
  testhttp::LocalHttpServer http;
  http.Add("/files/cities.csv", {200, "id,city\n1,Lima\n2,Pune\n", testhttp::Mode::Whole, ""});
  TScriptedServicesScope scope;
  auto w = NewWizard("Csv", "Url");
  w->Run();
  TOpenUrlDlg* url = w->UrlDlg();
  ASSERT_EQ(w->CurrentPage(), url);
  ASSERT_EQ(w->Steps().size(), 5u);
  FindControl<QLineEdit>(url, "edtUrl")->setText(QString::fromStdString(http.Url("/files/cities.csv")));
  EXPECT_EQ(fs::path(url->GetSaveToFileName()).filename(), "cities.csv");
  Click(url, "btnSaveFile");
  EXPECT_EQ(FindControl<QLabel>(url, "lblMessage")->text(), "Download Complete.");
  Click(url, "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SourceDlg());
  EXPECT_EQ(http.Requests("/files/cities.csv"), 1);
  EXPECT_EQ(FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->FileName(), url->GetSaveToFileName());
  auto* header = FindControl<QCheckBox>(w->SourceDlg(), "chkHeader");
  if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
  Click(w->SourceDlg(), "btnNext");
  TypeName(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection"), "cities");
  Click(w->DestDlg(), "btnNext");
  Click(w->SummaryDlg(), "btnNext");
  EXPECT_EQ(apptest::PyReadBack(server, db, "cities"),
            (std::vector<std::string>{"id=1\tcity=Lima", "id=2\tcity=Pune"}));
  EXPECT_EQ(w->Session().SourceSetOptions()->SourceOptions()->GetSourceParam("Url"), http.Url("/files/cities.csv"));
  apptest::DropDatabase(server, db);
}

// A URL session opened again starts at the summary with every saved choice
// (the collection, a column left out, a rename); its run fetches the address
// again, so the rows the address gives now are stored.
TEST(WizardFlow, AReopenedUrlSessionKeepsItsChoicesAndFetchesAgain) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizurlkeep");
  LogOn(server, db);
  TempDir dir;
  testhttp::LocalHttpServer http;
  const std::string link = http.Url("/files/p.csv");
  http.Add("/files/p.csv", {200, "id,name,secret\n1,Ann,x1\n", testhttp::Mode::Whole, ""});
  TScriptedServicesScope scope;
  const std::string session = (dir.path() / "url.mlf").string();
  const std::vector<std::string> chosen = {"+id>id", "+name>fullname", "-secret"};
  // The Fields grid of the target page: each column, left out or under its
  // field's name.
  const auto fieldsOf = [](TWizardDlg* page) {
    auto* grid = FindControl<TGrid>(page, "grdFields");
    std::vector<std::string> rows;
    for (int row = 0; row < grid->rowCount(); ++row)
      rows.push_back(grid->Checked(0, row)
                         ? "+" + grid->Cell(1, row).toStdString() + ">" + grid->Cell(2, row).toStdString()
                         : "-" + grid->Cell(1, row).toStdString());
    return rows;
  };
  // The runs as the program makes them in its windows, where the run itself
  // fetches nothing.
  struct TWindowsRun {
    bool Was = ProductTestApp().GUIMode;
    TWindowsRun() { ProductTestApp().GUIMode = true; }
    ~TWindowsRun() { ProductTestApp().GUIMode = Was; }
  } windows;
  int perFetch = 0;  // the requests of one download
  std::string fetchedFile;  // where the Url page saves the download
  {
    auto w = NewWizard("Csv", "Url");
    w->Run();
    TOpenUrlDlg* url = w->UrlDlg();
    FindControl<QLineEdit>(url, "edtUrl")->setText(QString::fromStdString(link));
    Click(url, "btnSaveFile");
    perFetch = http.Requests("/files/p.csv");
    fetchedFile = url->GetSaveToFileName();
    Click(url, "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SourceDlg());
    auto* header = FindControl<QCheckBox>(w->SourceDlg(), "chkHeader");
    if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
    Click(w->SourceDlg(), "btnNext");
    TypeName(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection"), "pu");
    // The typing pause ends: the page takes the name before the user goes on.
    QTest::qWait(2 * TMongoCollectionDestView::TypingPauseMs);
    auto* load = FindControl<QComboBox>(w->DestDlg(), "cbbLoadType");
    load->setCurrentIndex(load->findText("Replace"));
    Q_EMIT load->activated(load->currentIndex());
    auto* grid = FindControl<TGrid>(w->DestDlg(), "grdFields");
    ASSERT_EQ(grid->rowCount(), 3);
    grid->item(2, 0)->setCheckState(Qt::Unchecked);
    grid->item(1, 2)->setText("fullname");
    EXPECT_EQ(fieldsOf(w->DestDlg()), chosen);
    Click(w->DestDlg(), "btnNext");
    Click(w->SummaryDlg(), "btnNext");
    EXPECT_EQ(apptest::PyReadBack(server, db, "pu"), (std::vector<std::string>{"id=1\tfullname=Ann"}));
    w->ViewConfiguration().SaveSessionOptions();
    w->Session().Save(session);
    w->CurrentPage()->Close();
  }
  const std::string saved = testsupport::ReadFile(session);
  EXPECT_NE(saved.find("SourceStoreType=Url"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Collection=pu"), std::string::npos) << saved;

  // The address gives another row now.
  http.Add("/files/p.csv", {200, "id,name,secret\n1,Ann,x1\n2,Bob,x2\n", testhttp::Mode::Whole, ""});
  auto w = NewWizard("Csv", "Url");
  const int fetched = http.Requests("/files/p.csv");
  w->LoadSession(session);
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  EXPECT_EQ(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection")->currentText(), "pu");
  EXPECT_EQ(fieldsOf(w->DestDlg()), chosen);
  EXPECT_EQ(FindControl<QLineEdit>(w->UrlDlg(), "edtUrl")->text().toStdString(), link);
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  EXPECT_EQ(http.Requests("/files/p.csv"), fetched + perFetch);
  EXPECT_EQ(apptest::PyReadBack(server, db, "pu"),
            (std::vector<std::string>{"id=1\tfullname=Ann", "id=2\tfullname=Bob"}));
  EXPECT_EQ(apptest::CountDocs(server, db, "p"), 0);
  // Nothing changed since it was opened: Close asks nothing.
  Click(w->ConvertDlg(), "btnClose");
  EXPECT_TRUE(scope.Services().Calls().empty());
  w.reset();

  // Back to the Url page, Next without a change (the address is fetched
  // again), Next: the target page keeps every choice, the run stores into
  // pu and Close asks nothing. By mouse, and by keyboard: Space on a
  // focused Back, Enter for Next; and opened where the fetched file is no
  // longer there, so that only the session names its columns.
  http.Add("/files/p.csv", {200, "id,name,secret\n1,Ann,x1\n2,Bob,x2\n3,Cy,x3\n", testhttp::Mode::Whole, ""});
  struct Road {
    const char* name;
    bool keyboard;
    bool fileGone;
  };
  for (const Road& road : {Road{"mouse", false, false}, Road{"keyboard", true, false}, Road{"file gone", false, true}}) {
    SCOPED_TRACE(road.name);
    const bool keyboard = road.keyboard;
    if (road.fileGone) {
      ASSERT_TRUE(fs::remove(fetchedFile));
      scope.Services().Expect("ShowMessage");
    }
    auto again = NewWizard("Csv", "Url");
    again->LoadSession(session);
    ASSERT_EQ(again->CurrentPage(), again->SummaryDlg());
    if (road.fileGone) {
      ASSERT_EQ(scope.Services().Calls().size(), 1u);
      EXPECT_EQ(scope.Services().Calls()[0].Text, "File " + fetchedFile + " not exists.");
      scope.Services().Clear();
    }
    if (keyboard) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(&again->Host()));
    }
    const auto press = [&](const char* button) {
      auto* b = FindControl<QPushButton>(again->CurrentPage(), button);
      ASSERT_TRUE(b->isEnabled()) << button;
      if (!keyboard) {
        QTest::mouseClick(b, Qt::LeftButton);
      } else if (std::string(button) == "btnBack") {
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
      } else {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : again->CurrentPage(), Qt::Key_Return);
      }
    };
    for (int i = 0; i < 3; ++i) press("btnBack");
    ASSERT_EQ(again->CurrentPage(), again->UrlDlg());
    const int before = http.Requests("/files/p.csv");
    // The page fetches only into a Save To file that is there.
    if (road.fileGone) press("btnSaveFile");
    press("btnNext");
    ASSERT_EQ(again->CurrentPage(), again->SourceDlg());
    EXPECT_EQ(http.Requests("/files/p.csv"), before + perFetch);
    press("btnNext");
    ASSERT_EQ(again->CurrentPage(), again->DestDlg());
    EXPECT_EQ(FindControl<QComboBox>(again->DestDlg(), "cbbDestCollection")->currentText(), "pu");
    EXPECT_EQ(fieldsOf(again->DestDlg()), chosen);
    press("btnNext");
    ASSERT_EQ(again->CurrentPage(), again->SummaryDlg());
    press("btnNext");
    ASSERT_EQ(again->CurrentPage(), again->ConvertDlg());
    // The page fetched the file the run stores.
    EXPECT_EQ(http.Requests("/files/p.csv"), before + perFetch);
    EXPECT_EQ(apptest::PyReadBack(server, db, "pu"),
              (std::vector<std::string>{"id=1\tfullname=Ann", "id=2\tfullname=Bob", "id=3\tfullname=Cy"}));
    EXPECT_EQ(apptest::CountDocs(server, db, "p"), 0);
    Click(again->ConvertDlg(), "btnClose");
    EXPECT_TRUE(again->Closed());
    for (const TServiceCall& call : scope.Services().Calls()) ADD_FAILURE() << call.Kind << ": " << call.Text;
    scope.Services().Clear();
  }

  // Another address (though its file has the same columns), or the same
  // address with other columns: new proposals, the collection named after
  // the file, every column under its own name.
  struct Proposed {
    const char* name;
    const char* path;
    const char* body;
    const char* collection;
    std::vector<std::string> fields;
  };
  const Proposed proposedCases[] = {
      {"another address", "/files/q.csv", "id,name,secret\n7,Gus,x7\n", "q",
       {"+id>id", "+name>name", "+secret>secret"}},
      {"other columns", "/files/p.csv", "id,name,secret,extra\n1,Ann,x1,e1\n", "p",
       {"+id>id", "+name>name", "+secret>secret", "+extra>extra"}},
  };
  for (const Proposed& c : proposedCases) {
    SCOPED_TRACE(c.name);
    http.Add(c.path, {200, c.body, testhttp::Mode::Whole, ""});
    auto other = NewWizard("Csv", "Url");
    other->LoadSession(session);
    for (int i = 0; i < 3; ++i) Click(other->CurrentPage(), "btnBack");
    ASSERT_EQ(other->CurrentPage(), other->UrlDlg());
    if (http.Url(c.path) != link) {
      FindControl<QLineEdit>(other->UrlDlg(), "edtUrl")->setText(QString::fromStdString(http.Url(c.path)));
      Click(other->UrlDlg(), "btnSaveFile");
    }
    Click(other->UrlDlg(), "btnNext");
    ASSERT_EQ(other->CurrentPage(), other->SourceDlg());
    Click(other->SourceDlg(), "btnNext");
    ASSERT_EQ(other->CurrentPage(), other->DestDlg());
    EXPECT_EQ(FindControl<QComboBox>(other->DestDlg(), "cbbDestCollection")->currentText(), c.collection);
    EXPECT_EQ(fieldsOf(other->DestDlg()), c.fields);
    other->CurrentPage()->Close();
  }
  apptest::DropDatabase(server, db);
}

// A link that answers with a web page (a sign-in page): Save File says so,
// naming the URL and the type, and keeps no file.
TEST(WizardFlow, SaveFileRefusesAWebPage) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizpage");
  LogOn(server, db);
  testhttp::LocalHttpServer http;
  http.Add("/export/cities.csv", {200, "<html><body>Sign in</body></html>\n", testhttp::Mode::Whole, "",
                                   "text/html; charset=utf-8"});
  TScriptedServicesScope scope;
  auto w = NewWizard("Csv", "Url");
  w->Run();
  TOpenUrlDlg* url = w->UrlDlg();
  ASSERT_EQ(w->CurrentPage(), url);
  const std::string link = http.Url("/export/cities.csv");
  FindControl<QLineEdit>(url, "edtUrl")->setText(QString::fromStdString(link));
  fs::remove(url->GetSaveToFileName());
  scope.Services().Expect("ShowError");
  Click(url, "btnSaveFile");
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  const std::string said = scope.Services().Calls()[0].Text;
  EXPECT_NE(said.find("The URL " + link + " answered with a web page (text/html; charset=utf-8)"), std::string::npos)
      << said;
  EXPECT_EQ(FindControl<QLabel>(url, "lblMessage")->text(), "Download Failed.");
  EXPECT_FALSE(fs::exists(url->GetSaveToFileName()));
  apptest::DropDatabase(server, db);
}

// A CSV whose first quoted field stands below the sample lines keeps the
// double quote, and a quote inside an unquoted field is text; each file
// saved as a session and run again from the command line lands the same.
TEST(WizardFlow, TheQuoteStaysWhenTheSampleShowsNone) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizquote");
  LogOn(server, db);
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> docs;
  };
  const Case cases[] = {
      {"quotelate", "id,name,city,flag\n1,Ann,Oslo,n\n2,\"Bond, James\",London,y\n",
       {"id=1\tname=Ann\tcity=Oslo\tflag=n", "id=2\tname=Bond, James\tcity=London\tflag=y"}},
      {"noquote", "id,name\n1,Ann\n2,Bob\n", {"id=1\tname=Ann", "id=2\tname=Bob"}},
      {"inches", "id,item,qty\n1,5\" pipe,4\n2,bolt,7\n", {"id=1\titem=5\" pipe\tqty=4", "id=2\titem=bolt\tqty=7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string csv = (dir.path() / (std::string(c.name) + ".csv")).string();
    WriteFile(csv, c.text);
    TScriptedServicesScope scope;
    auto w = NewWizard("Csv", "File");
    w->Run();
    TypeName(FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile"), csv);
    EXPECT_EQ(FindControl<QComboBox>(w->SourceDlg(), "cbbQuote")->currentText(), "\"");
    FillPages(*w, csv, c.name, "Replace");
    Click(w->SummaryDlg(), "btnNext");
    EXPECT_EQ(apptest::PyReadBack(server, db, c.name), c.docs);
    const std::string sessionFile = (dir.path() / (std::string(c.name) + ".mlf")).string();
    bool dialogSeen = false;
    AnswerSaveDialog(sessionFile, &dialogSeen);
    Click(w->ConvertDlg(), "btnSaveConfig");
    ASSERT_TRUE(dialogSeen);
    const std::string saved = apptest::ReadText(sessionFile);
    const size_t quoted = saved.find("SourceQuotedBy=");
    ASSERT_NE(quoted, std::string::npos) << saved;
    EXPECT_EQ(saved.substr(quoted + 15, 1), "\"") << saved;
    Click(w->ConvertDlg(), "btnClose");
    w.reset();
    const std::string db2 = db + "_cmd";
    apptest::RunResult r = apptest::RunExe({"session=" + sessionFile, "logfile=" + (dir.path() / "cmd.log").string(),
                                            "Host=" + server.host, "Port=" + std::to_string(server.port),
                                            "Database=" + db2},
                                           dir.path());
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(apptest::PyReadBack(server, db2, c.name), c.docs);
  }
  apptest::DropDatabase(server, db);
  apptest::DropDatabase(server, db + "_cmd");
}

// Enter presses Next on every page, whichever button has the focus (Back
// and Cancel included); on the summary it starts the run.
TEST(WizardFlow, EnterPressesNextOnEveryPage) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizenter");
  LogOn(server, db);
  TempDir dir;
  const std::string csv = (dir.path() / "keys.csv").string();
  WriteFile(csv, "id,name\n1,Ann\n2,Bob\n");
  TScriptedServicesScope scope;
  auto w = NewWizard("Csv", "File");
  w->Run();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w->Host()));
  auto* file = FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile");
  TypeName(file, csv);
  auto* header = FindControl<QCheckBox>(w->SourceDlg(), "chkHeader");
  if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
  auto* collection = FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection");
  struct Step {
    TWizardDlg* page;
    const char* focus;
    TWizardDlg* next;
  };
  const Step steps[] = {
      {w->SourceDlg(), "btnCancel", w->DestDlg()},
      {w->DestDlg(), "btnBack", w->SummaryDlg()},
      {w->SummaryDlg(), "btnCancel", w->ConvertDlg()},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.focus);
    ASSERT_EQ(w->CurrentPage(), s.page);
    if (s.page == w->DestDlg()) {
      EXPECT_EQ(collection->currentText(), "keys");
    }
    auto* focused = FindControl<QPushButton>(s.page, s.focus);
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(w->CurrentPage(), s.next);
  }
  EXPECT_EQ(apptest::CountDocs(server, db, "keys"), 2);
  // Back from the run page and a click on Next: Enter on the page after it
  // still goes forward (the focus the click left behind changes nothing).
  Click(w->ConvertDlg(), "btnBack");
  Click(w->SummaryDlg(), "btnBack");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  Click(w->DestDlg(), "btnBack");
  Click(w->SourceDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key_Return);
  EXPECT_EQ(w->CurrentPage(), w->SummaryDlg()) << focus->objectName().toStdString();
  // Enter in a text box goes on as well, once the box has taken the text.
  Click(w->SummaryDlg(), "btnBack");
  Click(w->DestDlg(), "btnBack");
  file->LineEdit()->setFocus();
  QTest::keyClick(file->LineEdit(), Qt::Key_Return);
  EXPECT_EQ(w->CurrentPage(), w->DestDlg());
  apptest::DropDatabase(server, db);
}

// Values that no column takes (members only later JSON records hold) are
// left out, and the run says so as it says refused rows: the item ends
// "Partly", the run page shows the error line, and its Output names what
// was left out.
TEST(WizardFlow, ValuesNoColumnTakesShowTheErrorLine) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizleftout");
  LogOn(server, db);
  TempDir dir;
  const std::string file = (dir.path() / "later.json").string();
  WriteFile(file, "{\"a\": 1}\n{\"a\": 2, \"color\": \"red\"}\n{\"a\": 3}\n");
  TScriptedServicesScope scope;

  auto w = NewWizard("Json", "File");
  w->Run();
  TypeName(FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile"), file);
  Click(w->SourceDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  TypeName(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection"), "later");
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  TStatusSpy spy;
  w->ViewConfiguration().ExecuteController->Executor().SetBatchOutputer(&spy);
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  EXPECT_EQ(spy.Statuses, (std::vector<std::string>{"Partly"}));
  const QString notify = FindControl<QLabel>(w->ConvertDlg(), "lblNotify")->text();
  EXPECT_TRUE(notify.startsWith("Error, please see log.")) << notify.toStdString();
  const QString memo = Memo(*w);
  EXPECT_TRUE(memo.contains(QString::fromStdString("JsonReader: row 2 of file \"" + file +
                                                   "\" holds \"color\", which has no column")))
      << memo.toStdString();
  EXPECT_TRUE(memo.contains("1 records held values that were not imported (no column takes them); the log names "
                            "them."))
      << memo.toStdString();
  EXPECT_EQ(apptest::PyReadBack(server, db, "later"), (std::vector<std::string>{"a=1", "a=2", "a=3"}));
  w->ViewConfiguration().ExecuteController->Executor().SetBatchOutputer(nullptr);
  EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().front().Kind;
  apptest::DropDatabase(server, db);
}

// Rows refused by the typing and by the server are the user's data: the run
// ends "Partly" with a full bar and the counts under it, and no exception
// report opens; an unexpected exception still opens it. The run waits on the
// server as an import does, the windows' time-out back afterwards.
TEST(WizardFlow, RefusedRowsAreNoProgramFault) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizrefused");
  LogOn(server, db);
  TempDir dir;
  const std::string csv = (dir.path() / "stock.csv").string();
  // Row 2 is refused by the typing, row 3 by the server (a second _id 1).
  WriteFile(csv, "_id,qty\n1,NumberInt(1)\n2,NumberInt(two)\n1,NumberInt(3)\n3,NumberInt(4)\n");
  TScriptedServicesScope scope;
  // The windows' fault log, which Help > Open Exception File opens.
  const fs::path faults = TApp::ExceptionLogFile();
  fs::remove(faults);
  ProductTestApp().OpenGUILogs();
  TMongoConnection& connection = TargetMongoObjectFactory->Connection();
  connection.SetReceiveTimeout(30000);
  std::vector<int> runTimeouts;
  TIterativeConverter::RecordHook = [&](int32_t) {
    runTimeouts.push_back(connection.Wire ? connection.Wire->Socket().ReceiveTimeoutMs() : -1);
  };

  auto w = NewWizard("Csv", "File");
  w->Run();
  FillPages(*w, csv, "stock", "Replace");
  TStatusSpy spy;
  w->ViewConfiguration().ExecuteController->Executor().SetBatchOutputer(&spy);
  Click(w->SummaryDlg(), "btnNext");
  EXPECT_EQ(spy.Statuses, (std::vector<std::string>{"Partly"}));
  for (const TServiceCall& call : scope.Services().Calls()) EXPECT_NE(call.Kind, "ShowExceptionReport") << call.Text;
  auto* bar = FindControl<QProgressBar>(w->ConvertDlg(), "pbConvert");
  EXPECT_EQ(bar->value(), 4);
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(FindControl<QLabel>(w->ConvertDlg(), "lblPercent")->text(), "100 %");
  const QString message = FindControl<QLabel>(w->ConvertDlg(), "lblMessage")->text();
  EXPECT_TRUE(message.startsWith("2 records,")) << message.toStdString();
  EXPECT_TRUE(message.contains("2 rows can not convert.")) << message.toStdString();
  EXPECT_EQ(apptest::CountDocs(server, db, "stock"), 2);
  // Refused rows are the data's: the run log and the bad-rows file say
  // them, the fault log holds nothing of them.
  EXPECT_EQ(apptest::ReadText(faults), "");
  ASSERT_FALSE(runTimeouts.empty());
  for (int timeout : runTimeouts) EXPECT_EQ(timeout, TTcpSocket::Timeouts.ReceiveMs);
  EXPECT_EQ(connection.Wire->Socket().ReceiveTimeoutMs(), 30000);

  // An unexpected exception in the record loop: the report opens.
  TIterativeConverter::RecordHook = [](int32_t loop) {
    if (loop == 1) throw std::logic_error("an unexpected fault");
  };
  spy.Statuses.clear();
  scope.Services().Expect("ShowExceptionReport");
  Click(w->ConvertDlg(), "btnBack");
  Click(w->SummaryDlg(), "btnNext");
  TIterativeConverter::RecordHook = nullptr;
  EXPECT_EQ(spy.Statuses, (std::vector<std::string>{"Failed"}));
  ASSERT_FALSE(scope.Services().Calls().empty());
  EXPECT_EQ(scope.Services().Calls().back().Kind, "ShowExceptionReport");
  EXPECT_EQ(scope.Services().Calls().back().Text, "Convert Has Exception.");
  // A fault of the program is the fault log's.
  EXPECT_NE(apptest::ReadText(faults).find("an unexpected fault"), std::string::npos) << apptest::ReadText(faults);
  ProductTestApp().CloseGUILogs();
  TExceptionStat::FreeErrorLog();
  connection.SetReceiveTimeout(0);
  apptest::DropDatabase(server, db);
}

// ---- the window while a run waits on the server

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// How long a window may take to answer: a bound of liveness, wide under the
// sanitizers.
int64_t LivenessBoundMs() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return 10000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return 10000;
#else
  return 2000;
#endif
#else
  return 2000;
#endif
}


// The socket time-outs of the connections made while it lives: a stop that
// is not heard ends there, well short of the test's own time-out.
class ShortSocketTimeouts {
 public:
  ShortSocketTimeouts() : FSaved(TTcpSocket::Timeouts) {
    TTcpSocket::Timeouts.SendMs = 30000;
    TTcpSocket::Timeouts.ReceiveMs = 30000;
  }
  ~ShortSocketTimeouts() { TTcpSocket::Timeouts = FSaved; }

 private:
  TTcpTimeouts FSaved;
};

}  // namespace

// Logged on through a proxy that stops passing anything once a few batches
// went through: while the run waits on it, the window answers an event
// posted to it, Stop ends the run within the bound with "Stopped" once on the
// page and in the log, the total counts what the server acknowledged and the
// progress line says that count. The next run, on the server itself, shows
// the page's own caption and no "Stopped".
TEST(RunWaits, StopEndsARunThatWaitsOnASilentServer) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("runwait");
  TempDir dir;
  const fs::path csv = dir.path() / "rows.csv";
  testsupport::WriteNumberedRows(csv, 50000);
  ShortSocketTimeouts timeouts;
  testsupport::WireProxy proxy(server, 256 * 1024);
  LogOn(proxy.Info(), db);
  TScriptedServicesScope scope;
  auto w = NewWizard("Csv", "File");
  w->Run();
  FillPages(*w, csv.string(), "rows", "Append");
  const fs::path log = dir.path() / "run.log";
  // As the box's file dialog chooses it.
  FindControl<TFilenameComboEdit>(w->SummaryDlg(), "edtLogFile")->SetFileName(log.string());

  Clock::time_point stalledAt{}, postedAt{}, answeredAt{}, stoppedAt{};
  bool answeredWhileWaiting = false;
  QString runCaption;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (stoppedAt != Clock::time_point{} || !w->Busy() || !proxy.Stalled()) return;
    if (runCaption.isEmpty()) runCaption = w->ConvertDlg()->Caption();
    if (stalledAt == Clock::time_point{}) stalledAt = Clock::now();
    // Well into its wait, an event is posted to the page; once it has been
    // handled, Stop.
    if (MsSince(stalledAt) < 1000) return;
    if (postedAt == Clock::time_point{}) {
      postedAt = Clock::now();
      QMetaObject::invokeMethod(
          w->ConvertDlg(),
          [&] {
            answeredAt = Clock::now();
            answeredWhileWaiting = w->Busy();
          },
          Qt::QueuedConnection);
      return;
    }
    if (answeredAt == Clock::time_point{}) return;
    stoppedAt = Clock::now();
    Click(w->ConvertDlg(), "btnStop");
  });
  watch.start();
  Click(w->SummaryDlg(), "btnNext");
  const Clock::time_point endedAt = Clock::now();
  watch.stop();
  const QString memo = Memo(*w);
  ASSERT_NE(stoppedAt, Clock::time_point{}) << "the window never answered while the run waited: "
                                            << memo.toStdString();
  EXPECT_TRUE(answeredWhileWaiting);
  EXPECT_LT(MsSince(postedAt, answeredAt), LivenessBoundMs());
  EXPECT_LT(MsSince(stoppedAt, endedAt), LivenessBoundMs()) << memo.toStdString();
  EXPECT_FALSE(w->Busy());
  EXPECT_TRUE(memo.contains("\nStopped\n")) << memo.toStdString();
  EXPECT_EQ(memo.count("Stopped"), 1) << memo.toStdString();
  const std::string text = apptest::ReadText(log);
  EXPECT_NE(text.find("] Stopped\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("] Stopped\r\n"), text.rfind("] Stopped\r\n")) << text;
  EXPECT_EQ(w->ConvertDlg()->Caption(), "BrindlecastConvert Stop");
  // What the server acknowledged is counted; what it may hold beyond it is
  // what had no answer.
  std::smatch total;
  ASSERT_TRUE(std::regex_search(text, total, std::regex("Total Convert Records: (\\d+)"))) << text;
  const int64_t acknowledged = std::stoll(total[1]);
  EXPECT_GT(acknowledged, 0) << text;
  EXPECT_GE(apptest::PyCount(server, db, "rows"), acknowledged);
  // The progress line: the acknowledged rows of the 50000, not the rows sent.
  const QString progress = FindControl<QLabel>(w->ConvertDlg(), "lblMessage")->text();
  EXPECT_TRUE(progress.startsWith(QString::number(acknowledged) + " records")) << progress.toStdString();
  EXPECT_FALSE(progress.contains("Remaining")) << progress.toStdString();
  EXPECT_EQ(FindControl<QProgressBar>(w->ConvertDlg(), "pbConvert")->value(), acknowledged);
  TargetMongoObjectFactory->Logon().Logoff();

  // The next run, on the server itself, runs to its end: the page has its
  // own caption, and nothing says "Stopped".
  ASSERT_FALSE(runCaption.isEmpty());
  EXPECT_NE(runCaption, "BrindlecastConvert Stop");
  apptest::DropDatabase(server, db);
  LogOn(server, db);
  Click(w->ConvertDlg(), "btnBack");
  Click(w->SummaryDlg(), "btnNext");
  EXPECT_FALSE(w->Busy());
  EXPECT_EQ(w->ConvertDlg()->Caption(), runCaption);
  EXPECT_FALSE(Memo(*w).contains("Stopped")) << Memo(*w).toStdString();
  EXPECT_EQ(apptest::PyCount(server, db, "rows"), 50000);
  TargetMongoObjectFactory->Logon().Logoff();
  w.reset();
  apptest::DropDatabase(server, db);
}

// Stop belongs to the run: a query of another tab that waits on its server
// (a busy one, holding its answers) while the import stalled on a silent
// one is stopped goes on and brings its result; the import ends stopped.
TEST(RunWaits, StopOnAnImportLeavesAQueryOfAnotherTabWaiting) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("runstopquery");
  TempDir dir;
  const fs::path csv = dir.path() / "rows.csv";
  testsupport::WriteNumberedRows(csv, 50000);
  ShortSocketTimeouts timeouts;
  testsupport::WireProxy importProxy(server, 256 * 1024);
  testsupport::WireProxy queryProxy(server, INT64_MAX);
  LogOn(importProxy.Info(), db);
  TargetMongoObjectFactory->Connection().RunCommand(
      "{ \"insert\" : \"asked\", \"documents\" : [ { \"_id\" : 1, \"who\" : \"query\" } ] }");
  // The query tab's logon values, over a server of its own.
  TMongoConnection tabLogon;
  tabLogon.Host = "127.0.0.1";
  tabLogon.Port = queryProxy.Port();
  tabLogon.Database = db;
  TScriptedServicesScope scope;
  auto w = NewWizard("Csv", "File");
  w->Run();
  FillPages(*w, csv.string(), "rows", "Append");

  std::unique_ptr<TMongoQueryRun> query;
  Clock::time_point stalledAt{}, stoppedAt{};
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (stoppedAt != Clock::time_point{} || !w->Busy() || !importProxy.Stalled()) return;
    if (stalledAt == Clock::time_point{}) {
      stalledAt = Clock::now();
      // Each answer to the query is held well past the import's stop.
      queryProxy.HoldAnswers(3000);
      query = std::make_unique<TMongoQueryRun>(tabLogon, "db.asked.find({})");
      return;
    }
    // The query waits on its server.
    if (MsSince(stalledAt) < 1000) return;
    stoppedAt = Clock::now();
    Click(w->ConvertDlg(), "btnStop");
  });
  watch.start();
  Click(w->SummaryDlg(), "btnNext");
  watch.stop();
  const QString memo = Memo(*w);
  ASSERT_NE(stoppedAt, Clock::time_point{}) << memo.toStdString();
  ASSERT_TRUE(query);
  EXPECT_TRUE(memo.contains("\nStopped\n")) << memo.toStdString();
  // The query goes on to its result.
  TMongoQueryRun::TTaken taken;
  std::vector<std::string> texts;
  for (int i = 0; i < 3000 && !taken.Ended; ++i) {
    QTest::qWait(10);
    taken = query->Take();
    texts.insert(texts.end(), taken.Texts.begin(), taken.Texts.end());
  }
  ASSERT_TRUE(taken.Ended);
  EXPECT_EQ(query->Failure(), "");
  EXPECT_FALSE(query->Lost());
  EXPECT_EQ(taken.Read, 1);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("\"query\""), std::string::npos) << texts[0];
  query.reset();
  TargetMongoObjectFactory->Logon().Logoff();
  w.reset();
  apptest::DropDatabase(server, db);
}

// The box that says why the window does not close during a run stays up
// while the rows go on being imported.
TEST(RunWaits, ABoxShownDuringARunDoesNotPauseIt) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("runbox");
  LogOn(server, db);
  TempDir dir;
  const fs::path csv = dir.path() / "rows.csv";
  testsupport::WriteNumberedRows(csv, 100000);
  auto w = NewWizard("Csv", "File");
  w->Run();
  FillPages(*w, csv.string(), "rows", "Append");
  auto* bar = FindControl<QProgressBar>(w->ConvertDlg(), "pbConvert");
  bool closeTried = false;
  QString boxText;
  int atBox = -1, whileBox = -1;
  Clock::time_point boxAt{};
  QObject::connect(bar, &QProgressBar::valueChanged, w->ConvertDlg(), [&](int value) {
    if (closeTried || value <= 0) return;
    closeTried = true;
    // The close box: the window's own box comes up and waits for OK.
    w->Host().close();
  });
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (atBox < 0) {
      atBox = bar->value();
      boxAt = Clock::now();
      boxText = box->text();
      return;
    }
    // Rows go on while it is up (or the bound passes).
    if (bar->value() <= atBox && MsSince(boxAt) < 10 * LivenessBoundMs()) return;
    whileBox = bar->value();
    box->accept();
  });
  watch.start();
  Click(w->SummaryDlg(), "btnNext");
  watch.stop();
  EXPECT_TRUE(closeTried);
  EXPECT_EQ(boxText, "An import is running. Press Stop first.");
  ASSERT_GE(atBox, 0) << "no box came up";
  EXPECT_GT(whileBox, atBox) << "no row was imported while the box was up";
  EXPECT_FALSE(w->Closed());
  EXPECT_EQ(apptest::CountDocs(server, db, "rows"), 100000);
  w.reset();
  apptest::DropDatabase(server, db);
}

// The connection cut after some rows, in the window and on the command line,
// one file into a collection and a folder into one: the line that tells what
// the server acknowledged reaches the run page and the run log, and the total
// counts the acknowledged rows (and those of the files before); the server
// holds at least those and at most those and the ones whose outcome is
// unknown.
TEST(RunWaits, ARunCutOffCountsWhatTheServerAcknowledged) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TempDir dir;
  const fs::path one = dir.path() / "one.csv";
  testsupport::WriteNumberedRows(one, 40000);
  const fs::path folder = dir.path() / "folder";
  fs::create_directories(folder);
  constexpr int kFirstFileRows = 500;
  testsupport::WriteNumberedRows(folder / "a_first.csv", kFirstFileRows);
  testsupport::WriteNumberedRows(folder / "b_second.csv", 40000);
  struct Mode {
    const char* name;
    const char* convertType;
    const char* sourceType;
    apptest::Keys source;
    int64_t rowsBefore;  // rows of the files before the one cut off
    const char* ext;
  };
  const Mode modes[] = {
      {"one file", "FileToMongoCollection", "Csv", apptest::CsvSourceKeys(one.string()), 0, "mlf"},
      {"a folder", "FileSetToMongoCollection", "CsvSet",
       {{"DataFolder", folder.string()},
        {"Filter", "*.csv"},
        {"Recursive", "0"},
        {"SourceDelimiter", ","},
        {"SourceQuotedBy", "\""},
        {"SourceHeader", "-1"},
        {"TxtStartRow", "1"},
        {"SourceEncodingName", "Auto Detect"}},
       kFirstFileRows, "mlm"},
  };
  int n = 0;
  for (const Mode& mode : modes) {
    for (const bool window : {true, false}) {
      const std::string label = std::string(mode.name) + (window ? ", window" : ", command line");
      SCOPED_TRACE(label);
      const std::string db = testsupport::UniqueName("runcut");
      // Past the logon and the first file, into the rows of the last one.
      testsupport::WireProxy proxy(server, 160 * 1024, testsupport::WireProxy::Mode::Cut);
      const testsupport::ServerInfo target = proxy.Info();
      const fs::path log = dir.path() / ("run" + std::to_string(n) + ".log");
      apptest::Keys keys = {
          {"ConvertType", mode.convertType}, {"SourceType", mode.sourceType}, {"DestType", "MongoCollection"}};
      keys.insert(keys.end(), mode.source.begin(), mode.source.end());
      keys.insert(keys.end(), {{"Collection", "rows"},
                               {"LoadType", "Append"},
                               {"DestFields", "id|name|qty"},
                               {"ErrorsToAllow", "0"},
                               {"LogFile", log.string()}});
      const std::string session = (dir.path() / ("s" + std::to_string(n) + "." + mode.ext)).string();
      ++n;
      WriteFile(session, apptest::SessionText(keys, &target, db));
      QString memo;
      if (window) {
        LogOn(target, db);
        TScriptedServicesScope scope;
        TConvertTypeOptions types;
        types.ConvertType = mode.convertType;
        types.SourceType = mode.sourceType;
        types.DestType = "MongoCollection";
        types.SourceStoreType = "File";
        std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
        auto* wizard = dynamic_cast<TConvertWizard*>(made.get());
        ASSERT_NE(wizard, nullptr);
        wizard->Modal = false;
        wizard->LoadSession(session);
        ASSERT_EQ(wizard->CurrentPage(), wizard->SummaryDlg());
        Click(wizard->SummaryDlg(), "btnNext");
        memo = FindControl<QPlainTextEdit>(wizard->ConvertDlg(), "memOutput")->toPlainText();
        made.reset();
        TargetMongoObjectFactory->Logon().Logoff();
      } else {
        const apptest::RunResult r =
            apptest::RunExe({"session=" + session, "logfile=" + log.string()}, dir.path());
        EXPECT_EQ(r.status, 2) << r.errors;
      }
      ASSERT_TRUE(proxy.Stalled()) << "the run ended before the connection was cut";
      const std::string text = apptest::ReadText(log);
      std::smatch lost;
      const std::regex lostLine(
          "Connection lost: (\\d+) rows acknowledged by the server, (\\d+) rows outcome unknown, (\\d+) rows "
          "failed\\.");
      ASSERT_TRUE(std::regex_search(text, lost, lostLine)) << text;
      const int64_t acknowledged = std::stoll(lost[1]);
      const int64_t unknown = std::stoll(lost[2]);
      if (window) EXPECT_TRUE(memo.contains(QString::fromStdString(lost[0].str()))) << memo.toStdString();
      std::smatch total;
      ASSERT_TRUE(std::regex_search(text, total, std::regex("Total Convert Records: (\\d+)"))) << text;
      EXPECT_EQ(std::stoll(total[1]), mode.rowsBefore + acknowledged) << text;
      if (window) EXPECT_TRUE(memo.contains(QString::fromStdString(total[0].str()))) << memo.toStdString();
      EXPECT_GT(acknowledged, 0) << text;
      const int64_t stored = apptest::PyCount(server, db, "rows");
      EXPECT_GE(stored, mode.rowsBefore + acknowledged);
      EXPECT_LE(stored, mode.rowsBefore + acknowledged + unknown);
      apptest::DropDatabase(server, db);
    }
  }
}
// A Log File on a disk that is full, or that fills during the run, is no
// program fault: no report opens, and the run page ends with the failure
// said. Full before the run: nothing is imported (the collection keeps what
// it held under Replace). Filling on the way: every row is imported and the
// last line says what the log lacks.
TEST(WizardFlow, ALogFileOnAFullDiskIsNoProgramFault) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wizfull");
  LogOn(server, db);
  TempDir dir;
  const std::string csv = (dir.path() / "stock.csv").string();
  // Refused rows (fewer than the 50 a run allows) write lines of their own
  // into the log.
  std::string rows = "id,qty\n";
  for (int i = 1; i <= 80; ++i)
    rows += std::to_string(i) + (i % 2 ? ",NumberInt(1)\n" : ",NumberInt(" + std::string(300, 'x') + ")\n");
  WriteFile(csv, rows);
  struct Case {
    const char* Name;
    bool FullBefore;
  } cases[] = {{"fills during the run", false}, {"full before the run", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::SmallFileSystem small(16 * 1024);
    REQUIRE_SMALL_FILE_SYSTEM(small);
    const std::string log = (small / "run.log").string();
    // Full, or with room for the first 8 KiB of the run's lines.
    WriteFile(small / "filler", std::string(c.FullBefore ? 16 * 1024 : 8 * 1024, 'f'));
    TScriptedServicesScope scope;
    TExceptionStat::CreateErrorLog();
    auto w = NewWizard("Csv", "File");
    w->Run();
    FillPages(*w, csv, "stock", "Replace");
    FindControl<TFilenameComboEdit>(w->SummaryDlg(), "edtLogFile")->SetFileName(log);
    Click(w->SummaryDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
    for (const TServiceCall& call : scope.Services().Calls()) EXPECT_NE(call.Kind, "ShowExceptionReport") << call.Text;
    EXPECT_FALSE(TExceptionStat::HasErrors());
    // The page ended: Stop off, Close on.
    EXPECT_FALSE(FindControl<QPushButton>(w->ConvertDlg(), "btnStop")->isEnabled());
    EXPECT_TRUE(FindControl<QPushButton>(w->ConvertDlg(), "btnClose")->isEnabled());
    const QStringList lines = Memo(*w).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "Converting...");
    const std::string last = lines.last().toStdString();
    if (c.FullBefore) {
      EXPECT_EQ(last, "The log file \"" + log + "\" can not be written: No space left on device. Nothing was imported.");
      EXPECT_EQ(apptest::CountDocs(server, db, "stock"), 40) << "the rows of the run before stay";
    } else {
      EXPECT_EQ(last.rfind("The log file \"" + log + "\" lacks ", 0), 0u) << last;
      EXPECT_NE(last.find(" lines of this run: writing it failed (No space left on device)."), std::string::npos)
          << last;
      EXPECT_EQ(apptest::CountDocs(server, db, "stock"), 40);
    }
    TExceptionStat::FreeErrorLog();
    w.reset();
  }
  apptest::DropDatabase(server, db);
}

// ---- the target page while the server is slow to answer

namespace {

enum class THeldEnd {
  Released,  // the reply comes: the collection's fields appear
  Back,      // Back on the target page gives the wait up
  Cancel,    // Cancel closes the wizard at once
  TimedOut,  // the reply does not come within the time-out: a busy server
};

struct THeldCase {
  const char* Name;
  THeldEnd End;
  bool OnTargetPage;  // the collection typed on the target page, else the file chosen
};

}  // namespace

// A collection whose field lookup waits on a server that holds its reply:
// the window handles its events meanwhile, the page says it waits for the
// server and Next waits; the reply let go shows the collection's fields,
// Back and Cancel end the wait at once, a reply that never comes within the
// time-out is said as a busy server. The logon is never dropped nor said
// lost, and the next lookup answers.
TEST(ServerWaits, TheTargetPageWaitsForAHeldFieldLookupOffTheWindowThread) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const THeldCase cases[] = {
      {"file chosen, reply let go", THeldEnd::Released, false},
      {"file chosen, Cancel", THeldEnd::Cancel, false},
      {"collection typed, reply let go", THeldEnd::Released, true},
      {"collection typed, Back", THeldEnd::Back, true},
      {"collection typed, time-out", THeldEnd::TimedOut, true},
  };
  const std::string db = testsupport::UniqueName("heldfields");
  TempDir dir;
  const fs::path csv = dir.path() / "wide.csv";
  WriteFile(csv, "alpha,gamma\n1,2\n");
  testsupport::WireProxy proxy(server, int64_t(1) << 40);
  LogOn(proxy.Info(), db);
  TargetMongoObjectFactory->Connection().RunCommand(
      "{ \"insert\" : \"wide\", \"documents\" : [ { \"alpha\" : 1, \"beta\" : 2 } ] }");
  const std::string serverText = TargetMongoObjectFactory->Connection().ServerText();
  const QStringList fields{"alpha", "beta"};
  for (const THeldCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A held reply ends the test's wait at the latest here, if the window
    // never waited off its thread.
    TargetMongoObjectFactory->Connection().SetReceiveTimeout(c.End == THeldEnd::TimedOut ? 1500 : 20000);
    heldreplies::TLostLinks lost(TargetMongoObjectFactory->Connection());
    TScriptedServicesScope scope;
    auto w = NewWizard("Csv", "File");
    ASSERT_TRUE(w);
    w->Run();
    TWizardDlg* source = w->SourceDlg();
    auto* box = FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection");
    auto* grid = FindControl<TGrid>(w->DestDlg(), "grdFields");
    auto* file = FindControl<TFilenameComboEdit>(source, "edtDataFile");
    if (c.OnTargetPage) {
      TypeName(file, csv.string());
      auto* header = FindControl<QCheckBox>(source, "chkHeader");
      if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
      Click(source, "btnNext");
      ASSERT_EQ(w->CurrentPage(), w->DestDlg());
      ASSERT_EQ(grid->PickList(2), fields);
      // Another name first, so that typing "wide" again is a change.
      TypeName(box, "other");
      EXPECT_TRUE(grid->PickList(2).isEmpty());
    }
    TWizardDlg* waiting = c.OnTargetPage ? w->DestDlg() : source;
    bool nextIgnored = false;
    if (c.End == THeldEnd::TimedOut) scope.Services().Expect("ShowError");
    const heldreplies::TWaitSeen seen = heldreplies::WhileReplyHeld(
        proxy,
        [&] {
          if (c.OnTargetPage)
            TypeName(box, "wide");
          else
            TypeName(file, csv.string());
        },
        [&] {
          // Next waits for the server; the page stays.
          QTest::mouseClick(FindControl<QPushButton>(waiting, "btnNext"), Qt::LeftButton);
          nextIgnored = w->CurrentPage() == waiting;
          if (c.End == THeldEnd::Released) proxy.Hold(false);
          if (c.End == THeldEnd::Back) Click(waiting, "btnBack");
          if (c.End == THeldEnd::Cancel) Click(waiting, "btnCancel");
        });
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.Waited);
    EXPECT_TRUE(seen.Answered);
    EXPECT_TRUE(nextIgnored);
    EXPECT_EQ(seen.Label, TMongoServerWait::WaitingText(serverText));
    EXPECT_EQ(waiting->findChild<QLabel*>("lblServerWait"), nullptr);
    EXPECT_TRUE(waiting->WorkArea()->isEnabled());
    switch (c.End) {
      case THeldEnd::Released:
        EXPECT_EQ(grid->PickList(2), fields);
        EXPECT_EQ(w->CurrentPage(), waiting);
        break;
      case THeldEnd::Back:
        EXPECT_EQ(w->CurrentPage(), source);
        break;
      case THeldEnd::Cancel:
        EXPECT_TRUE(w->Closed());
        break;
      case THeldEnd::TimedOut: {
        ASSERT_EQ(scope.Services().Calls().size(), 1u);
        EXPECT_EQ(scope.Services().Calls()[0].Text,
                  "Collection wide: The server " + serverText +
                      " is busy: it did not answer within the socket time-out of 1500 ms");
        EXPECT_EQ(w->CurrentPage(), waiting);
        break;
      }
    }
    EXPECT_TRUE(lost.Texts().empty()) << lost.Texts().front();
    // The logon stands: the same lookup answers now, with no word of a
    // lost connection.
    if (!w->Closed() && c.End != THeldEnd::Released) {
      if (w->CurrentPage() == source) Click(source, "btnNext");
      ASSERT_EQ(w->CurrentPage(), w->DestDlg());
      // A name whose lookup failed is asked again once it changed (a wait
      // given up asks again at once).
      if (c.End == THeldEnd::TimedOut) TypeName(box, "other");
      TypeName(box, "wide");
      EXPECT_EQ(grid->PickList(2), fields);
    }
    EXPECT_TRUE(TargetMongoObjectFactory->Connection().Wire);
    EXPECT_EQ(TargetMongoObjectFactory->Dictionary().GetFieldNames("wide"), (TStringList{"_id", "alpha", "beta"}));
    EXPECT_TRUE(lost.Texts().empty());
    EXPECT_TRUE(scope.Services().ScriptDone());
    w.reset();
  }
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(0);
  TargetMongoObjectFactory->Logon().Logoff();
  apptest::DropDatabase(server, db);
}

// A saved session opened while the server holds its replies: the pages are
// made and filled from the file and the summary page shows without asking
// the server. Back to the target page: it says that it waits for the
// collection's fields and keeps the window's events going. Let go, the page
// offers the collection's fields beside the session's own map; Back and
// Cancel give the wait up at once (the page asks again when it shows next).
// The logon is never dropped nor said lost.
TEST(ServerWaits, AnOpenedSessionReadsItsCollectionsFieldsOffTheWindowThread) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const THeldEnd ends[] = {THeldEnd::Released, THeldEnd::Back, THeldEnd::Cancel};
  const std::string db = testsupport::UniqueName("heldsession");
  TempDir dir;
  const fs::path csv = dir.path() / "wide.csv";
  WriteFile(csv, "alpha,gamma\n1,2\n");
  const std::string session = (dir.path() / "wide.mlf").string();
  testsupport::WireProxy proxy(server, int64_t(1) << 40);
  LogOn(proxy.Info(), db);
  TargetMongoObjectFactory->Connection().RunCommand(
      "{ \"insert\" : \"wide\", \"documents\" : [ { \"alpha\" : 1, \"beta\" : 2 } ] }");
  const std::string serverText = TargetMongoObjectFactory->Connection().ServerText();
  const QStringList fields{"alpha", "beta"};
  auto destColumn = [](TGrid* grid) {
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row) texts << grid->Cell(2, row);
    return texts;
  };
  QStringList saved;
  {
    TScriptedServicesScope scope;
    auto w = NewWizard("Csv", "File");
    ASSERT_TRUE(w);
    w->Run();
    FillPages(*w, csv.string(), "wide", "Append");
    auto* grid = FindControl<TGrid>(w->DestDlg(), "grdFields");
    grid->item(1, 2)->setText("beta");
    saved = destColumn(grid);
    w->ViewConfiguration().SaveSessionOptions();
    w->Session().Save(session);
    w->CurrentPage()->Close();
  }
  ASSERT_EQ(saved, (QStringList{"alpha", "beta"}));
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(60000);
  for (const THeldEnd end : ends) {
    SCOPED_TRACE(end == THeldEnd::Released ? "reply let go" : end == THeldEnd::Back ? "Back" : "Cancel");
    heldreplies::TLostLinks lost(TargetMongoObjectFactory->Connection());
    TScriptedServicesScope scope;
    auto w = NewWizard("Csv", "File");
    ASSERT_TRUE(w);
    auto* grid = FindControl<TGrid>(w->DestDlg(), "grdFields");
    const heldreplies::TWaitSeen opened = heldreplies::WhileReplyHeld(
        proxy,
        [&] {
          w->LoadSession(session);
          QCoreApplication::processEvents();
        },
        [&] { proxy.Hold(false); });
    EXPECT_FALSE(opened.Stuck) << "the window waited on the server on its own thread";
    EXPECT_FALSE(opened.Waited) << "opening the session asked the server";
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    bool nextIgnored = false;
    const heldreplies::TWaitSeen seen = heldreplies::WhileReplyHeld(
        proxy,
        [&] {
          Click(w->SummaryDlg(), "btnBack");
          QCoreApplication::processEvents();
        },
        [&] {
          ASSERT_EQ(w->CurrentPage(), w->DestDlg());
          // Next waits for the server; the page stays.
          QTest::mouseClick(FindControl<QPushButton>(w->DestDlg(), "btnNext"), Qt::LeftButton);
          nextIgnored = w->CurrentPage() == w->DestDlg();
          if (end == THeldEnd::Released) proxy.Hold(false);
          if (end == THeldEnd::Back) Click(w->DestDlg(), "btnBack");
          if (end == THeldEnd::Cancel) Click(w->DestDlg(), "btnCancel");
        });
    QCoreApplication::processEvents();
    EXPECT_FALSE(seen.Stuck) << "the window waited on the server on its own thread";
    EXPECT_TRUE(seen.Waited);
    EXPECT_TRUE(seen.Answered);
    EXPECT_TRUE(nextIgnored);
    EXPECT_EQ(seen.Label, TMongoServerWait::WaitingText(serverText));
    EXPECT_EQ(w->DestDlg()->findChild<QLabel*>("lblServerWait"), nullptr);
    switch (end) {
      case THeldEnd::Released:
        EXPECT_EQ(w->CurrentPage(), w->DestDlg());
        EXPECT_EQ(grid->PickList(2), fields);
        EXPECT_EQ(destColumn(grid), saved);
        break;
      case THeldEnd::Back:
        EXPECT_EQ(w->CurrentPage(), w->SourceDlg());
        EXPECT_TRUE(grid->PickList(2).isEmpty());
        // Shown again, the page asks again.
        Click(w->SourceDlg(), "btnNext");
        QCoreApplication::processEvents();
        ASSERT_EQ(w->CurrentPage(), w->DestDlg());
        EXPECT_EQ(grid->PickList(2), fields);
        EXPECT_EQ(destColumn(grid), saved);
        break;
      default:
        EXPECT_TRUE(w->Closed());
        break;
    }
    EXPECT_TRUE(lost.Texts().empty()) << lost.Texts().front();
    EXPECT_TRUE(TargetMongoObjectFactory->Connection().Wire);
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().front().Text;
    w.reset();
  }
  // Opened from the launcher or File > Open Session, the session's wizard
  // makes its pages, whose collection box asks the server. The wait shows
  // in a small box; meanwhile a second Open Session or Import and Logoff do
  // nothing. Escape on the box gives the opening up (no wizard, the
  // launcher stays, the logon stands); a reply let go opens the one wizard.
  // The server slow again as that wizard closes: the tree's refresh says
  // that the server is busy, and the logon stands (the session opened).
  {
    FakeLogon logon(proxy.Info(), db);
    TScriptedServicesScope scope;
    auto form = mainsteps::ShownMainForm();
    ASSERT_TRUE(form->actLogoff->isEnabled());
    // A refusal that does not hold waits for this at the latest.
    TargetMongoObjectFactory->Connection().SetReceiveTimeout(20000);
    constexpr int32_t kTreeBusyTimeoutMs = 2000;
    const struct {
      const char* Name;
      bool Launcher;       // else File > Open Session
      bool GiveUp;         // Escape on the waiting box, else the reply let go
      bool SlowAsClosing;  // the replies held again as the wizard closes
    } openings[] = {
        {"the launcher, Escape", true, true, false},
        {"the launcher, the reply let go", true, false, false},
        {"File > Open Session, Escape", false, true, false},
        {"File > Open Session, the reply let go, held as the wizard closes", false, false, true},
    };
    for (const auto& o : openings) {
      SCOPED_TRACE(o.Name);
      scope.Services().Clear();
      std::function<void()> asClosing;
      if (o.SlowAsClosing)
        asClosing = [&] {
          TargetMongoObjectFactory->Connection().SetReceiveTimeout(kTreeBusyTimeoutMs);
          proxy.Hold(true);
        };
      TStartTaskDlg launcher(*form);
      if (o.Launcher) {
        launcher.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
      }
      const heldreplies::TOpeningSeen seen = heldreplies::OpenWhileReplyHeld(
          proxy, *form, scope.Services(),
          [&] {
            scope.Services().Expect("OpenFileDialog", session);
            if (o.SlowAsClosing) scope.Services().Expect("ShowError");
            if (o.Launcher)
              QTest::mouseClick(launcher.lblSessionFileToCollection, Qt::LeftButton);
            else
              form->actOpenFileToCollectionSession->trigger();
          },
          o.GiveUp, asClosing);
      heldreplies::ExpectOpeningWaitedAsAUserSeesIt(seen, *form, serverText, o.GiveUp, "SimpleSummaryDlg");
      if (o.Launcher) EXPECT_EQ(launcher.isVisible(), o.GiveUp);
      EXPECT_FALSE(form->windowTitle().contains("Not Logged On"));
      ASSERT_EQ(scope.Services().Calls().size(), o.SlowAsClosing ? 2u : 1u) << scope.Services().Calls().back().Text;
      EXPECT_EQ(scope.Services().Calls()[0].Kind, "OpenFileDialog");
      if (o.SlowAsClosing) {
        EXPECT_EQ(scope.Services().Calls()[1].Kind, "ShowError");
        EXPECT_EQ(scope.Services().Calls()[1].Text, "The server " + serverText +
                                                        " is busy: it did not answer within the socket time-out of " +
                                                        std::to_string(kTreeBusyTimeoutMs) + " ms");
      }
    }

    // A page's wait given up by Escape while the server stays slow: the
    // link opened again at the next act meets the server still busy. That
    // is said as a busy server, and the logon stands.
    constexpr int32_t kBusyTimeoutMs = 3000;
    TargetMongoObjectFactory->Connection().SetReceiveTimeout(kBusyTimeoutMs);
    scope.Services().Clear();
    auto w = NewWizard("Csv", "File");
    ASSERT_TRUE(w);
    w->LoadSession(session);
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    const heldreplies::TWaitSeen escaped = heldreplies::WhileReplyHeld(
        proxy,
        [&] {
          Click(w->SummaryDlg(), "btnBack");
          QCoreApplication::processEvents();
        },
        [&] {
          w->Host().activateWindow();
          QTest::keyClick(&w->Host(), Qt::Key_Escape);
        });
    // The server stays slow.
    proxy.Hold(true);
    EXPECT_TRUE(escaped.Waited);
    EXPECT_TRUE(WaitUntil([&] { return w->Closed(); }, 2000, "Escape to close the wizard"));
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().front().Text;
    w.reset();
    scope.Services().Expect("OpenFileDialog", session);
    scope.Services().Expect("ShowError");
    int wizards = 0;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* host = qobject_cast<TWizardHost*>(QApplication::activeModalWidget()); host && host->CurrentPage()) {
        ++wizards;
        proxy.Hold(false);
        Click(host->CurrentPage(), "btnCancel");
      }
    });
    closer.start();
    form->actOpenFileToCollectionSession->trigger();
    closer.stop();
    proxy.Hold(false);
    ASSERT_EQ(scope.Services().Calls().size(), 2u) << scope.Services().Calls().back().Text;
    EXPECT_EQ(scope.Services().Calls()[1].Text, "Collections of " + db + ": The server " + serverText +
                                                    " is busy: it did not answer within the socket time-out of " +
                                                    std::to_string(kBusyTimeoutMs) + " ms");
    EXPECT_EQ(wizards, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->actLogoff->isEnabled());
    EXPECT_TRUE(TargetMongoObjectFactory->Connection().Wire);
    EXPECT_TRUE(form->lblConnection->text().isEmpty()) << form->lblConnection->text().toStdString();
    EXPECT_FALSE(form->windowTitle().contains("Not Logged On"));
    form.reset();
  }
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(0);
  TargetMongoObjectFactory->Logon().Logoff();
  apptest::DropDatabase(server, db);
}

// SIGTERM, SIGINT or SIGHUP during a windowed import (a desktop's log-out,
// a shutdown, Ctrl+C, the terminal closed), with the window as it runs, with
// the close box "Press Stop first." open over it and with a box open that
// the run asked for and waits on: the run stops as Stop stops it, the log ends with "Stopped", the
// totals and "End Convert", the server holds what the total says, and then
// the program's loop ends at once, the box's too (nobody answers it). The
// flow runs inside the application's own loop as the program runs it (a
// guard ends every loop should the program not quit).
namespace {

// The run log's end after a stop: "Stopped", then the total, then "End
// Convert"; the total, or -1 when the end is not there.
int64_t StoppedRunsTotal(const std::string& text) {
  const size_t stopped = text.find("] Stopped\r\n");
  std::smatch total;
  if (!std::regex_search(text, total, std::regex("Total Convert Records: (\\d+)"))) return -1;
  const size_t end = text.rfind("End Convert");
  if (stopped == std::string::npos || end == std::string::npos) return -1;
  if (stopped > size_t(total.position(0)) || size_t(total.position(0)) > end) return -1;
  return std::stoll(total[1]);
}

}  // namespace

TEST(RunWaits, ASignalStopsTheRunWritesTheLogsEndAndQuits) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  enum class TBox { None, CloseBox, RunsOwnBox };
  struct TCase {
    const char* Name;
    int Signal;
    // The box open when the signal comes: the wizard's close box, or a box
    // the run asked for and waits on.
    TBox Box;
  };
  const TCase cases[] = {{"SIGTERM, the run page", SIGTERM, TBox::None},
                         {"SIGTERM, the close box over the run page", SIGTERM, TBox::CloseBox},
                         {"SIGINT, the close box over the run page", SIGINT, TBox::CloseBox},
                         {"SIGTERM, a box the run waits on", SIGTERM, TBox::RunsOwnBox},
                         {"SIGHUP, the run page", SIGHUP, TBox::None}};
  constexpr const char* kRunsBoxText = "A box the run waits on";
  constexpr int kRows = 200000;
  constexpr int kGuardMs = 60 * 1000;
  TempDir dir;
  const fs::path csv = dir.path() / "rows.csv";
  testsupport::WriteNumberedRows(csv, kRows);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    struct sigaction inherited {};
    sigaction(c.Signal, nullptr, &inherited);
    if (c.Signal == SIGHUP && inherited.sa_handler == SIG_IGN) {
      std::printf("SIGHUP is ignored here (nohup), as the program then leaves it: its row is left out\n");
      continue;
    }
    TQuitSignals signals(StopRunsAndQuit);
    struct sigaction caught {};
    sigaction(c.Signal, nullptr, &caught);
    if (caught.sa_handler == SIG_DFL) {
      // Sent, it would end the test program.
      ADD_FAILURE() << "the windows leave the signal to what it does by default";
      continue;
    }
    const std::string db = testsupport::UniqueName("runsignal");
    LogOn(server, db);
    TScriptedServicesScope scope;
    auto w = NewWizard("Csv", "File");
    w->Run();
    FillPages(*w, csv.string(), "rows", "Append");
    const fs::path log = dir.path() / ("run" + std::to_string(&c - cases) + ".log");
    FindControl<TFilenameComboEdit>(w->SummaryDlg(), "edtLogFile")->SetFileName(log.string());
    auto* bar = FindControl<QProgressBar>(w->ConvertDlg(), "pbConvert");
    bool sent = false, ranWhenQuit = true, guardFired = false;
    QString boxText;
    if (c.Box == TBox::RunsOwnBox) {
      TIterativeConverter::RecordHook = [&](int32_t loop) {
        if (loop == 1000) UIServices().ShowMessage(kRunsBoxText);
      };
    }
    if (c.Box != TBox::None) {
      scope.Services().Expect("ShowMessage", "window");
      WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        boxText = box->text();
        sent = true;
        ::kill(::getpid(), c.Signal);
        return true;
      });
    }
    QObject::connect(bar, &QProgressBar::valueChanged, w->ConvertDlg(), [&](int value) {
      if (sent || value <= 0 || c.Box == TBox::RunsOwnBox) return;
      if (c.Box == TBox::CloseBox) {
        // The close box opens and waits for OK over the run.
        if (boxText.isEmpty()) QTimer::singleShot(0, &w->Host(), [&] { w->Host().close(); });
        return;
      }
      sent = true;
      ::kill(::getpid(), c.Signal);
    });
    QTimer::singleShot(0, w->SummaryDlg(), [&] { Click(w->SummaryDlg(), "btnNext"); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      guardFired = true;
      QCoreApplication::exit(7);
    });
    guard.start(kGuardMs);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, w->ConvertDlg(),
                     [&] { ranWhenQuit = w->Busy(); });
    const int status = QApplication::exec();
    guard.stop();
    TIterativeConverter::RecordHook = nullptr;
    QObject::disconnect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, w->ConvertDlg(), nullptr);
    EXPECT_TRUE(sent);
    EXPECT_FALSE(guardFired) << "the program did not quit within " << kGuardMs / 1000 << " s of the signal";
    EXPECT_EQ(status, 0) << "the program did not quit after the signal";
    EXPECT_FALSE(ranWhenQuit) << "the program quit before the run had ended";
    if (c.Box != TBox::None) {
      EXPECT_EQ(boxText, c.Box == TBox::CloseBox ? "An import is running. Press Stop first." : kRunsBoxText);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << DescribeModal(QApplication::activeModalWidget());
    EXPECT_EQ(w->CurrentPage(), w->ConvertDlg());
    const QString memo = Memo(*w);
    EXPECT_EQ(memo.count("Stopped"), 1) << memo.toStdString();
    const std::string text = apptest::ReadText(log);
    const int64_t written = StoppedRunsTotal(text);
    EXPECT_GT(written, 0) << text;
    EXPECT_LT(written, kRows) << text;
    EXPECT_EQ(apptest::PyCount(server, db, "rows"), written);
    EXPECT_TRUE(scope.Services().ScriptDone());
    TargetMongoObjectFactory->Logon().Logoff();
    w.reset();
    apptest::DropDatabase(server, db);
  }
}

// The display goes away (the X server ends at a log-out, a remote display
// drops) during a windowed import and while the program's logon dialog is
// open: each time on an X server of its own, ended once the rows flow or the
// window shows. The program exits with status 1, not by a signal; the run
// stops, its log ends with "Stopped", the totals and "End Convert", and the
// server holds what the total says. The import runs in this test program
// again, on that display, with the product's own guards as the windowed
// program installs them; the logon dialog is the program's own.
namespace {

constexpr const char* LostDisplayDirVariable = "BRINDLECAST_LOST_DISPLAY_DIR";
constexpr int kLostDisplayRows = 400000;

// A program on PATH.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return (fs::path(dir) / name).string();
  return std::string();
}

// A process this test started; killed (and reaped) when the test leaves it
// running.
struct TChildProcess {
  pid_t Pid = -1;
  int Status = 0;
  bool Ended = false;
  TChildProcess() = default;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  ~TChildProcess() {
    if (Pid <= 0 || Ended) return;
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, &Status, 0);
  }
  // True once it has ended (at most `ms` of waiting).
  bool WaitEnd(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Pid > 0 && !Ended) {
      const pid_t done = ::waitpid(Pid, &Status, WNOHANG);
      if (done == Pid) Ended = true;
      else if (Clock::now() >= until) break;
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Ended;
  }
};

// Starts `argv` with `env`, its output into `output`, stdin from /dev/null.
bool Spawn(TChildProcess& child, const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args, vars;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  const int failed = posix_spawn(&child.Pid, argv[0].c_str(), &actions, nullptr, args.data(), vars.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0;
}

// This process's environment with `changes` ("NAME=value") in place of
// what it has of those names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** v = environ; *v; ++v) {
    const std::string entry = *v;
    const std::string name = entry.substr(0, entry.find('='));
    if (std::none_of(changes.begin(), changes.end(),
                     [&](const std::string& c) { return c.compare(0, name.size() + 1, name + "=") == 0; }))
      env.push_back(entry);
  }
  env.insert(env.end(), changes.begin(), changes.end());
  return env;
}

// Starts an X server on the first free display (it says which); the
// display's name (":N"), or empty with `said` telling why.
std::string StartDisplay(TChildProcess& server, const std::string& program, const fs::path& output) {
  // Only the pipe's write end goes to the X server.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::string();
  ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
  const bool started = Spawn(server,
                             {program, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24",
                              "-nolisten", "tcp"},
                             EnvironmentWith({}), output);
  ::close(pipeFds[1]);
  std::string number;
  if (started) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    while (number.find('\n') == std::string::npos && Clock::now() < until && !server.WaitEnd(0)) {
      char bytes[16];
      const ssize_t n = ::read(pipeFds[0], bytes, sizeof bytes);
      if (n > 0) number.append(bytes, size_t(n));
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ::close(pipeFds[0]);
  if (number.find('\n') == std::string::npos) return std::string();
  return ":" + number.substr(0, number.find('\n'));
}

#if BRINDLECAST_TEST_XCB
// The number of top-level windows the display shows.
int ShownWindows(const std::string& display) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
  int shown = 0;
  if (!xcb_connection_has_error(connection)) {
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screen);
    if (xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screen.data->root), nullptr)) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) ++shown;
        std::free(attributes);
      }
      std::free(tree);
    }
  }
  xcb_disconnect(connection);
  return shown;
}
#endif

}  // namespace

TEST(RunWaits, ALostDisplayStopsTheRunWritesTheLogsEndAndExits) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  struct TCase {
    const char* Name;
    // An import runs when the display goes away (else the program's logon
    // dialog is open).
    bool Importing;
  };
  const TCase cases[] = {{"an import", true}, {"the logon dialog", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
#if !BRINDLECAST_TEST_XCB
    if (!c.Importing) {
      std::printf("The logon dialog's row needs libxcb to see the window; left out\n");
      continue;
    }
#endif
    const std::string db = testsupport::UniqueName("lostdisplay");
    TempDir dir;
    const fs::path output = dir.path() / "program.txt";
    const fs::path flowing = dir.path() / "flowing";
    std::optional<TChildProcess> displayServer, program;
    std::function<bool()> ready;
    bool wasReady = false;
    // A busy machine has seen a new X server's display refuse the program's
    // first connection: the program then ends at once with Qt's "could not
    // connect to display", and one more X server is tried.
    for (int attempt = 0; attempt < 2; ++attempt) {
      program.reset();
      displayServer.emplace();
      const std::string display = StartDisplay(*displayServer, xvfb, dir.path() / "xvfb.txt");
      ASSERT_FALSE(display.empty()) << "the X server did not start: " << apptest::ReadText(dir.path() / "xvfb.txt");
      const std::vector<std::string> onTheDisplay = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="};
      program.emplace();
      if (c.Importing) {
        testsupport::WriteNumberedRows(dir.path() / "rows.csv", kLostDisplayRows);
        std::vector<std::string> env = onTheDisplay;
        env.push_back(std::string(LostDisplayDirVariable) + "=" + dir.path().string());
        env.push_back("BRINDLECAST_LOST_DISPLAY_DB=" + db);
        ASSERT_TRUE(Spawn(*program,
                          {fs::read_symlink("/proc/self/exe").string(),
                           "--gtest_filter=RunWaits.DISABLED_AnImportOnADisplayThatGoesAway",
                           "--gtest_also_run_disabled_tests"},
                          EnvironmentWith(env), output));
        ready = [&] { return fs::exists(flowing); };
      } else {
        ASSERT_TRUE(Spawn(*program, {apptest::ExePath().string()}, EnvironmentWith(onTheDisplay), output));
#if BRINDLECAST_TEST_XCB
        // The main window and the logon dialog over it.
        ready = [&] { return ShownWindows(display) >= 2; };
#endif
      }
      const auto until = Clock::now() + std::chrono::seconds(120);
      while (!ready() && Clock::now() < until && !program->WaitEnd(0))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      wasReady = ready();
      const bool refused =
          program->Ended && apptest::ReadText(output).find("could not connect to display") != std::string::npos;
      if (wasReady || !refused) break;
      ::kill(displayServer->Pid, SIGTERM);
      EXPECT_TRUE(displayServer->WaitEnd(30000)) << "the X server did not end";
    }
    ::kill(displayServer->Pid, SIGTERM);
    EXPECT_TRUE(displayServer->WaitEnd(30000)) << "the X server did not end";
    ASSERT_TRUE(wasReady) << "the program did not get going on the display: " << apptest::ReadText(output);
    const bool ended = program->WaitEnd(60000);
    ASSERT_TRUE(ended) << "the program still ran 60 s after its display went away: " << apptest::ReadText(output);
    const std::string said = apptest::ReadText(output);
    EXPECT_FALSE(WIFSIGNALED(program->Status)) << "ended by signal " << WTERMSIG(program->Status) << ": " << said;
    ASSERT_TRUE(WIFEXITED(program->Status)) << said;
    EXPECT_EQ(WEXITSTATUS(program->Status), 1) << said;
    EXPECT_NE(said.find(TLostDisplayExit::EndText), std::string::npos) << said;
    if (!c.Importing) continue;
    const std::string text = apptest::ReadText(dir.path() / "run.log");
    const int64_t written = StoppedRunsTotal(text);
    EXPECT_GT(written, 0) << text;
    EXPECT_LT(written, kLostDisplayRows) << text;
    EXPECT_EQ(apptest::PyCount(server, db, "rows"), written);
    apptest::DropDatabase(server, db);
  }
}

// The program of the test above, on its display: the import runs in the
// application's own loop under the windowed program's guards until the
// display goes away (a guard ends it after two minutes).
TEST(RunWaits, DISABLED_AnImportOnADisplayThatGoesAway) {
  const char* dirText = std::getenv(LostDisplayDirVariable);
  const char* db = std::getenv("BRINDLECAST_LOST_DISPLAY_DB");
  if (!dirText || !db) GTEST_SKIP() << "started by RunWaits.ALostDisplayStopsTheRunWritesTheLogsEndAndExits";
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const fs::path dir = dirText;
  LogOn(server, db);
  TScriptedServicesScope scope;
  auto w = NewWizard("Csv", "File");
  w->Run();
  FillPages(*w, (dir / "rows.csv").string(), "rows", "Append");
  FindControl<TFilenameComboEdit>(w->SummaryDlg(), "edtLogFile")->SetFileName((dir / "run.log").string());
  TQuitSignals signals(StopRunsAndQuit);
  TLostDisplayExit lostDisplay([] { StopRunsWithoutWindows(); });
  auto* bar = FindControl<QProgressBar>(w->ConvertDlg(), "pbConvert");
  bool told = false;
  QObject::connect(bar, &QProgressBar::valueChanged, w->ConvertDlg(), [&](int value) {
    if (told || value <= 0) return;
    told = true;
    WriteFile(dir / "flowing", "");
  });
  QTimer::singleShot(0, w->SummaryDlg(), [&] { Click(w->SummaryDlg(), "btnNext"); });
  QTimer::singleShot(120 * 1000, [] { QCoreApplication::exit(7); });
  QApplication::exec();
  ADD_FAILURE() << "the display did not go away";
}
