// The one-file wizard driven through its pages against the local server:
// a CSV lands as typed documents, read back by another client; the run
// page shows the run's lines; Replace keeps one copy; Stop ends the item
// "Partly"; a saved session runs unchanged from the command line and opens
// again at the summary; a URL source is fetched from a loopback HTTP server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ProductTestApp.h"
#include "LocalHttpServer.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "core/UBatchOutputer.h"
#include "core/UExceptionStat.h"
#include "core/UIterativeConverter.h"
#include "mongo/UMongoConnection.h"
#include "mongo/tcpSock.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UUIPackage.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/shell/USessionSaveDlg.h"
#include "ui/wizards/U1To1Wizard.h"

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

// A header that repeats a name and ends with a delimiter: the target page
// proposes a field of its own for each column (a, a_2, and field4 for the
// unnamed one), Next goes on without a word, and every value is stored.
TEST(WizardFlow, TheTargetPageProposesAFieldForEachColumn) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("wiznames");
  LogOn(server, db);
  TempDir dir;
  const std::string csv = (dir.path() / "names.csv").string();
  WriteFile(csv, "a,a,b,\n1,2,3,note\n4,5,6,\n");
  TScriptedServicesScope scope;

  auto w = NewWizard("Csv", "File");
  ASSERT_TRUE(w);
  w->Run();
  TWizardDlg* source = w->SourceDlg();
  TypeName(FindControl<TFilenameComboEdit>(source, "edtDataFile"), csv);
  auto* header = FindControl<QCheckBox>(source, "chkHeader");
  if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
  Click(source, "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  TypeName(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection"), "names");
  auto* grid = FindControl<TGrid>(w->DestDlg(), "grdFields");
  ASSERT_EQ(grid->rowCount(), 4);
  const char* const sources[] = {"a", "a", "b", "field4"};
  const char* const proposed[] = {"a", "a_2", "b", "field4"};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(grid->Cell(1, row).toStdString(), sources[row]) << row;
    EXPECT_EQ(grid->Cell(2, row).toStdString(), proposed[row]) << row;
  }
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  for (const TServiceCall& call : scope.Services().Calls()) EXPECT_NE(call.Kind, "ShowMessage") << call.Text;
  auto* dest = dynamic_cast<TMongoCollectionDestOptions*>(w->Session().DestSetOptions()->DestOptions());
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(dest->FieldNames, (TStringList{"a", "a_2", "b", "field4"}));
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  EXPECT_EQ(apptest::PyReadBack(server, db, "names"),
            (std::vector<std::string>{"a=1\ta_2=2\tb=3\tfield4=note", "a=4\ta_2=5\tb=6"}))
      << Memo(*w).toStdString();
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
  TExceptionStat::CreateErrorLog();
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
  TExceptionStat::FreeErrorLog();
  connection.SetReceiveTimeout(0);
  apptest::DropDatabase(server, db);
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
