// Text files of very many columns through the wizards against the local
// server: a header longer than the sample the pages read is read to its end
// (the page's header box and column count say so, every column is stored,
// read back with pymongo), and the target page's Next over a quarter of a
// million fields leaves the window answering.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "LongLines.h"
#include "ProductTestApp.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UFieldMapUIPackage.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UUIPackage.h"
#include "ui/source/UTxtSourceUIPackage.h"
#include "ui/wizards/U1To1Wizard.h"
#include "ui/wizards/UNTo1Wizard.h"
#include "ui/wizards/UNToNWizard.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

void LogOn(const testsupport::ServerInfo& server, const std::string& database) {
  ProductTestApp();
  TargetMongoObjectFactory->Logon().Logoff();
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().LogonFromCmd(
      {"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + database}));
}

void Click(QWidget* page, const char* button) {
  auto* b = FindControl<QPushButton>(page, button);
  ASSERT_TRUE(b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Column i's name (from 0): c1, c2, ..., or with `suffix` after the number.
std::string ColumnName(int i, const std::string& suffix) { return "c" + std::to_string(i + 1) + suffix; }

// A header of `columns` names and rows of one digit per column: the value of
// column i (from 0) in row r (from 0) is (7 r + i) % 10.
void WriteWide(const fs::path& file, int columns, int rows, const std::string& suffix = "") {
  std::ofstream out(file, std::ios::binary);
  for (int i = 0; i < columns; ++i) out << (i ? "," : "") << ColumnName(i, suffix);
  out << '\n';
  for (int r = 0; r < rows; ++r) {
    std::string line;
    line.reserve(size_t(columns) * 2);
    for (int i = 0; i < columns; ++i) {
      if (i) line += ',';
      line += char('0' + (7 * r + i) % 10);
    }
    out << line << '\n';
  }
}

// The documents as PyReadBack gives them.
std::vector<std::string> WideDocuments(int columns, int rows, const std::string& suffix) {
  std::vector<std::string> docs;
  for (int r = 0; r < rows; ++r) {
    std::string doc;
    for (int i = 0; i < columns; ++i)
      doc += (i ? "\t" : "") + ColumnName(i, suffix) + "=" + std::to_string((7 * r + i) % 10);
    docs.push_back(std::move(doc));
  }
  std::sort(docs.begin(), docs.end());
  return docs;
}

std::unique_ptr<TConvertWizard> NewWizard(const std::string& convertType, const std::string& source,
                                          const std::string& dest) {
  TConvertTypeOptions types;
  types.ConvertType = convertType;
  types.SourceType = source;
  types.DestType = dest;
  types.SourceStoreType = "File";
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
  auto* wizard = dynamic_cast<TConvertWizard*>(made.get());
  EXPECT_NE(wizard, nullptr);
  if (!wizard) return nullptr;
  (void)made.release();
  wizard->Modal = false;
  wizard->Run();
  return std::unique_ptr<TConvertWizard>(wizard);
}

// The wizards a file of many columns goes through, up to the page that
// reads the file (the text page, or the folder's first-file page).
struct TWideRoad {
  const char* Name;
  const char* ConvertType;
  const char* SourceType;
  const char* DestType;
};

const TWideRoad OneToOne{"1->1", "FileToMongoCollection", "Csv", "MongoCollection"};
const TWideRoad ManyToOne{"N->1", "FileSetToMongoCollection", "CsvSet", "MongoCollection"};
const TWideRoad ManyToMany{"N->N", "FileSetToMongoCollectionSet", "CsvSet", "MongoCollectionSet"};

// Opens the file's page: the file chosen on the text page, or its folder
// chosen and the folder page's Next. Answers the page that shows the file.
TWizardDlg* OpenFile(TConvertWizard& w, const TWideRoad& road, const fs::path& file) {
  if (&road == &OneToOne) {
    auto& one = dynamic_cast<T1To1Wizard&>(w);
    auto* box = FindControl<TFilenameComboEdit>(one.SourceDlg(), "edtDataFile");
    box->LineEdit()->setFocus();
    QTest::keyClicks(box->LineEdit(), QString::fromStdString(file.string()));
    Q_EMIT box->LineEdit()->editingFinished();
    return one.SourceDlg();
  }
  TWizardDlg* folderPage = nullptr;
  TWizardDlg* firstFile = nullptr;
  if (auto* nn = dynamic_cast<TNToNWizard*>(&w)) {
    folderPage = nn->SourceSetDlg();
    firstFile = nn->SourceFirstDlg();
  } else {
    auto& n1 = dynamic_cast<TNTo1Wizard&>(w);
    folderPage = n1.SourceSetDlg();
    firstFile = n1.SourceFirstDlg();
  }
  FindControl<TDirectoryComboEdit>(folderPage, "edtDataFolder")->SetDirectory(file.parent_path().string());
  Click(folderPage, "btnPreview");
  Click(folderPage, "btnNext");
  EXPECT_EQ(w.CurrentPage(), firstFile);
  return firstFile;
}

}  // namespace

// A header of 12,000 long names (1.2 MB, longer than the page's 1 MiB
// sample) over three short rows of one digit per column: the page reads the
// header to its end, so its header box is ticked by the guess (which
// compares the names with the first row below them) and the column count is
// the header's; the run stores every column under its name.
TEST(WideFiles, AHeaderLongerThanTheSampleImportsEveryColumn) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  constexpr int Columns = 12000;
  constexpr int Rows = 3;
  const std::string suffix = " is a column of a header longer than the sample the page reads: " + std::string(32, 'x');
  TempDir dir;
  const fs::path file = dir / "set" / "wide.csv";
  fs::create_directories(file.parent_path());
  WriteWide(file, Columns, Rows, suffix);
  // The header alone passes the sample; the rows are short.
  ASSERT_GT(int64_t(Columns * (suffix.size() + 2)), TxtSampleBytes);
  ASSERT_LT(int64_t(Columns * 2), TxtSampleBytes);
  for (const TWideRoad* road : {&OneToOne, &ManyToMany}) {
    SCOPED_TRACE(road->Name);
    const std::string db = testsupport::UniqueName("wideheader");
    LogOn(server, db);
    TScriptedServicesScope scope;
    auto w = NewWizard(road->ConvertType, road->SourceType, road->DestType);
    ASSERT_NE(w, nullptr);
    TWizardDlg* page = OpenFile(*w, *road, file);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(scope.Services().Calls().empty());
    EXPECT_TRUE(FindControl<QCheckBox>(page, "chkHeader")->isChecked());
    EXPECT_EQ(FindControl<QSpinBox>(page, "edtFieldCount")->value(), Columns);
    Click(page, "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    if (road == &OneToOne) {
      auto* box = FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection");
      EXPECT_EQ(box->currentText(), "wide");
      Click(w->DestDlg(), "btnNext");
    } else {
      Click(w->DestDlg(), "btnNext");
      ASSERT_EQ(w->CurrentPage(), dynamic_cast<TNToNWizard&>(*w).ItemMapDlg());
      Click(w->CurrentPage(), "btnNext");
    }
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    Click(w->SummaryDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
    EXPECT_TRUE(scope.Services().Calls().empty());
    w.reset();
    EXPECT_EQ(apptest::PyReadBack(server, db, "wide"), WideDocuments(Columns, Rows, suffix));
    apptest::DropDatabase(server, db);
  }
}

// A quarter of a million fields, in the wizards whose target page holds the
// field map: choosing the file (1->1) or the folder page's Next (N->1)
// holds the window no longer than the liveness bound, since the hidden
// target page builds no grid yet (it took seconds); the target page then
// shows every column under its own name; its Next (the check of the field
// names, the map saved, the summary) leaves an event posted before it
// waiting no longer than the bound allows for the page's grid. A quarter of
// a million grid rows of widget items take most of a second to read on
// their own; the check that compared every name with every other took
// minutes.
TEST(WideFiles, TheTargetPageAnswersItsNextOverAQuarterMillionFields) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  constexpr int Columns = 250000;
  TempDir dir;
  const fs::path file = dir / "set" / "wide.csv";
  fs::create_directories(file.parent_path());
  WriteWide(file, Columns, 3);
  for (const TWideRoad* road : {&OneToOne, &ManyToOne}) {
    SCOPED_TRACE(road->Name);
    const std::string db = testsupport::UniqueName("widenext");
    LogOn(server, db);
    TScriptedServicesScope scope;
    auto w = NewWizard(road->ConvertType, road->SourceType, road->DestType);
    ASSERT_NE(w, nullptr);
    // The file chosen (1->1) or the folder page's Next (N->1): the target
    // page behind it builds no grid yet.
    longlines::TPulse chosen;
    TWizardDlg* page = OpenFile(*w, *road, file);
    const double chosenGap = chosen.LongestGap();
    ASSERT_NE(page, nullptr);
    EXPECT_LT(chosenGap, longlines::LivenessSeconds());
    std::printf("[ wide ] %s: the file's page held the window at most %.3f s (the reference step now %.3f s)\n",
                road->Name, chosenGap, longlines::ReferenceStepSeconds());
    auto* grid = FindControl<TGrid>(w->DestDlg(), "grdFields");
    ASSERT_TRUE(FindControl<QCheckBox>(page, "chkHeader")->isChecked());
    EXPECT_EQ(FindControl<QSpinBox>(page, "edtFieldCount")->value(), Columns);
    // The target page shows its grid, every column under its own name.
    longlines::TPulse shown;
    Click(page, "btnNext");
    const double shownGap = shown.LongestGap();
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    std::printf("[ wide ] %s: Next onto the target page held the window at most %.3f s\n", road->Name, shownGap);
    EXPECT_LT(shownGap, longlines::WideStepSeconds(Columns));
    ASSERT_EQ(grid->rowCount(), Columns);
    for (int row : {0, Columns / 2, Columns - 1}) {
      EXPECT_EQ(grid->Cell(fmcSource, row).toStdString(), ColumnName(row, ""));
      EXPECT_EQ(grid->Cell(fmcDest, row).toStdString(), ColumnName(row, ""));
    }
    const longlines::TProbe next = longlines::Probe([&] { Click(w->DestDlg(), "btnNext"); });
    EXPECT_EQ(w->CurrentPage(), w->SummaryDlg());
    EXPECT_TRUE(scope.Services().Calls().empty());
    EXPECT_LT(next.EventDelaySeconds, longlines::WideStepSeconds(Columns));
    std::printf("[ wide ] %s: target page's Next over %d fields answered an event after %.3f s\n", road->Name,
                Columns, next.EventDelaySeconds);
    w.reset();
    apptest::DropDatabase(server, db);
  }
}
