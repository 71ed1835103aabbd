// The text source page and the field map, driven through their widgets
// with their real controllers (no server).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <filesystem>

#include "GuiChecks.h"
#include "FileKindsRegistry.h"
#include "LongLines.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "TextFixtures.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UIniFile.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UPageLayout.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/mongo/UMongoCollectionFieldMapController.h"
#include "ui/mongo/model/UFieldsMapText.h"
#include "ui/source/UTxtSourceController.h"

using testsupport::TempDir;

namespace {

std::unique_ptr<TWizardDlg> NewTxtPage(const std::string& kind) {
  TBrindlecastSessionObjectFactory factory;
  TSessionObjectArgs args;
  args.Type = kind;
  std::unique_ptr<TObject> made = factory.CreateByClassName("TOpenTxtDlg", args);
  auto* page = dynamic_cast<TWizardDlg*>(made.get());
  made.release();
  return std::unique_ptr<TWizardDlg>(page);
}

// One text page with its real package, options and controller.
struct TxtPage {
  std::unique_ptr<TWizardDlg> Page;
  TTxtSourceUIPackage Package;
  TTxtSourceOptions Options;
  TTxtSourceController Controller;
  int Changes = 0;

  explicit TxtPage(const std::string& kind = "Csv", const std::string& setType = SetType1To1) {
    Page = NewTxtPage(kind);
    Package.SetType = setType;
    Options.SetType = setType;
    Package.Bind(Page.get());
    if (setType != SetType1To1) Controller.SetSetType(setType);
    Controller.SetOptions(&Options);
    Controller.Init(&Package);
    Controller.OnChange = [this](QObject*) { ++Changes; };
    Page->show();
    Page->activateWindow();
    EXPECT_TRUE(WindowActive(Page.get()));
  }
  TTxtParseUIPackage& P() { return Package.ParsePackage(); }
  TFilenameComboEdit* Box() { return Package.FileChoicePackage().DataFile; }
  void Choose(const std::filesystem::path& file) { Box()->SetFileName(file.string()); }
  std::string Delimiter() { return P().Delimiter->currentText().toStdString(); }
  std::string Quote() { return P().Quote->currentText().toStdString(); }
  // The preview's selected text and the line it starts on.
  std::pair<std::string, int> Highlight() {
    QTextCursor c = P().FileData->textCursor();
    return {c.selectedText().toStdString(), c.block().blockNumber()};
  }
  // The user types into the delimiter box.
  void TypeDelimiter(const QString& text) {
    QLineEdit* edit = P().Delimiter->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
};

struct Fixtures {
  TempDir Dir;
  Fixtures() { textfixtures::WriteAll(Dir.path()); }
  std::filesystem::path operator/(const std::string& name) const { return Dir / name; }
};

}  // namespace

TEST(TextPage, ChosenFileIsDetectedAndPreviewed) {
  Fixtures f;
  struct Case {
    const char* File;
    const char* FirstLine;
    const char* SecondLine;
    const char* Delimiter;
    const char* Quote;
    bool Header;
    int Columns;
    const char* Names = nullptr;  // the column names, "|" between them
  };
  const Case cases[] = {
      // Files whose sample shows no quote keep the double quote: a quote
      // further down still quotes, and an unquoted file reads the same.
      {"semicolon.csv", "id;name;city", "1;Ann;Oslo", ";", "\"", true, 3},
      {"data.tsv", "id\tname\tscore", "1\tAnn\t5", "TAB", "\"", true, 3},
      {"pipe.txt", "id|note|city", "\"1\"|\"first line", "|", "\"", true, 3},
      {"utf16.csv", "id,name", "1,Åse", ",", "\"", true, 2},
      {"oneline.csv", "alpha,beta,gamma", "", ",", "\"", false, 3},
      // Names over numbers: a header, though no name ends in ID or NAME.
      {"lines200.csv", "n,square", "1,1", ",", "\"", true, 2},
      // A delimiter inside a quoted value does not count for the guess.
      {"quoted.csv", "\"id\",\"a;b\",\"c\"", "\"1\",\"2\",\"3\"", ",", "\"", true, 3, "id|a;b|c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    TxtPage page;
    page.Choose(f / c.File);
    EXPECT_EQ(page.Changes, 1);
    EXPECT_EQ(page.P().Encoding->currentText(), "Auto Detect");
    const QStringList lines = page.P().FileData->toPlainText().split('\n');
    EXPECT_EQ(lines.value(0).toStdString(), c.FirstLine);
    EXPECT_EQ(lines.value(1).toStdString(), c.SecondLine);
    EXPECT_EQ(page.Delimiter(), c.Delimiter);
    EXPECT_EQ(page.Quote(), c.Quote);
    EXPECT_EQ(page.P().Header->isChecked(), c.Header);
    EXPECT_EQ(page.P().FieldCount->value(), c.Columns);
    EXPECT_EQ(page.Highlight(), std::make_pair(std::string(c.FirstLine), 0));
    EXPECT_EQ(page.P().StartRow->maximum(), std::min<int>(int(lines.size()), 100));
    // The models hold what the page shows; the names follow the file.
    EXPECT_EQ(page.Options.FileChoice.FileName, (f / c.File).string());
    EXPECT_EQ(page.Options.ParseOptions.FileName, (f / c.File).string());
    EXPECT_EQ(page.Options.ParseOptions.Header, c.Header);
    EXPECT_EQ(page.Options.SourceName, std::filesystem::path(c.File).stem().string());
    EXPECT_EQ(page.Options.ItemName, page.Options.SourceName);
    EXPECT_EQ(int(page.Options.ColumnNames.size()), c.Columns);
    if (c.Names) {
      std::string names;
      for (const std::string& name : page.Options.ColumnNames) names += (names.empty() ? "" : "|") + name;
      EXPECT_EQ(names, c.Names);
    }
    EXPECT_EQ(page.Package.FileChoicePackage().FileSize->text().toStdString().rfind("File Size: ", 0), 0u);
  }
}

// "Auto Detect" that reads the file as Windows-1252 says so below the
// preview, naming the byte that decided by its line and offset, in the head
// it detects from as after it; a file it reads as UTF-8, or an encoding
// chosen by the user, shows no note.
TEST(TextPage, AutoDetectSaysWhenItReadsTheFileAsWindows1252) {
  TempDir dir;
  std::string head = "id,name\r\n";
  int headLines = 1;
  for (int i = 1; head.size() < 70 * 1024; ++i, ++headLines) head += std::to_string(i) + ",plain\r\n";
  struct Case {
    const char* Name;
    std::string Content;
    const char* Encoding;
    std::string Where;  // empty: no note
  } cases[] = {
      {"a Windows-1252 byte on line 2", "id,name\r\n1,Jos\xE9\r\n2,Caf\xC3\xA9\r\n", "Auto Detect",
       "the byte 0xE9 on line 2 at offset 14, its first byte beyond ASCII"},
      {"a Windows-1252 byte after an ASCII head", head + "9,Jos\xE9\r\n", "Auto Detect",
       "the byte 0xE9 on line " + std::to_string(headLines + 1) + " at offset " + std::to_string(head.size() + 5) +
           " is not valid UTF-8, and the text before it is ASCII"},
      {"UTF-8", "id,name\r\n1,Jos\xC3\xA9\r\n", "Auto Detect", ""},
      {"Windows-1252 chosen", "id,name\r\n1,Jos\xE9\r\n", "Ansi", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto file = dir / "enc.csv";
    testsupport::WriteFile(file, c.Content);
    TxtPage page;
    page.Choose(file);
    if (page.P().Encoding->currentText() != c.Encoding) {
      // Picked from the list, as a user does.
      page.P().Encoding->setFocus();
      QTest::keyClicks(page.P().Encoding, c.Encoding);
      ASSERT_EQ(page.P().Encoding->currentText().toStdString(), c.Encoding);
    }
    QLabel* note = page.P().EncodingNote;
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->isVisible(), !c.Where.empty()) << note->text().toStdString();
    if (!c.Where.empty()) {
      EXPECT_NE(note->text().toStdString().find("The file \"" + file.string() + "\" is not UTF-8 (" + c.Where),
                std::string::npos)
          << note->text().toStdString();
    }
  }
}

TEST(TextPage, ResetValueIsTheFlavoursDelimiter) {
  Fixtures f;
  for (auto [kind, reset] : {std::pair{"Csv", ","}, std::pair{"Tsv", "TAB"}}) {
    SCOPED_TRACE(kind);
    TScriptedServicesScope scope;
    TxtPage page(kind);
    EXPECT_EQ(page.Delimiter(), reset);
    page.Choose(f / "semicolon.csv");
    EXPECT_EQ(page.Delimiter(), ";");
    // A missing file: the message, the name kept, the controls reset, the
    // current file unchanged.
    scope.Services().Expect("ShowMessage");
    const std::string missing = (f / "missing.csv").string();
    page.Choose(missing);
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Text, "File " + missing + " not exists.");
    EXPECT_EQ(page.Delimiter(), reset);
    EXPECT_FALSE(page.P().Header->isChecked());
    EXPECT_EQ(page.Options.FileChoice.FileName, missing);
    EXPECT_EQ(page.Controller.ParseController().ParseView()->CurrentFile(), (f / "semicolon.csv").string());
  }
}

TEST(TextPage, UsersDelimiterStaysUntilFileEncodingOrStartRowChange) {
  Fixtures f;
  TxtPage page;
  page.Choose(f / "semicolon.csv");
  ASSERT_EQ(page.Delimiter(), ";");
  const int before = page.Changes;
  page.TypeDelimiter(",");
  EXPECT_EQ(page.Delimiter(), ",");
  EXPECT_GT(page.Changes, before);
  EXPECT_EQ(page.Options.ParseOptions.Delimiter, U',');
  QTest::mouseClick(page.P().Header, Qt::LeftButton);  // another detection
  EXPECT_EQ(page.Delimiter(), ",");
  // The start row changes: everything is detected again.
  page.P().StartRow->setValue(2);
  EXPECT_EQ(page.Delimiter(), ";");
  page.TypeDelimiter(",");
  page.P().Encoding->setCurrentText("UTF-8");
  Q_EMIT page.P().Encoding->activated(page.P().Encoding->currentIndex());
  EXPECT_EQ(page.Delimiter(), ";");
}

TEST(TextPage, StartRowScrollsToItsLine) {
  Fixtures f;
  TxtPage page;
  page.Choose(f / "lines200.csv");
  EXPECT_EQ(page.P().StartRow->maximum(), 100);
  page.P().StartRow->setValue(50);
  EXPECT_EQ(page.Highlight(), std::make_pair(std::string("49,2401"), 49));
  EXPECT_EQ(page.P().FileData->verticalScrollBar()->value(), 49);
  EXPECT_EQ(page.Options.ParseOptions.StartRow, 50);

  // A saved start row beyond the preview's lines shows the first line.
  TxtPage one;
  one.Options.ParseOptions.FileName = (f / "oneline.csv").string();
  one.Options.FileChoice.FileName = one.Options.ParseOptions.FileName;
  one.Options.ParseOptions.StartRow = 5;
  one.Controller.LoadSessionOptions();
  EXPECT_EQ(one.P().StartRow->value(), 5);
  EXPECT_EQ(one.Highlight(), std::make_pair(std::string("alpha,beta,gamma"), 0));
}

TEST(TextPage, MissingEmptyAndUnreadableFiles) {
  Fixtures f;
  TScriptedServicesScope scope;
  TxtPage page;
  struct Case {
    const char* File;
    const char* Message;
  };
  for (const Case& c : {Case{"missing.csv", " not exists."}, Case{"empty.csv", " is empty."}}) {
    SCOPED_TRACE(c.File);
    page.P().Encoding->setFocus();
    scope.Services().Clear();
    scope.Services().Expect("ShowMessage");
    page.Choose(f / c.File);
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Text, "File " + (f / c.File).string() + c.Message);
    // The focus is in the file box's edit.
    EXPECT_EQ(QApplication::focusWidget(), page.Box()->LineEdit());
  }
  // Next: no name, then a missing one.
  scope.Services().Clear();
  page.Box()->LineEdit()->clear();
  scope.Services().Expect("ShowMessage");
  EXPECT_FALSE(page.Controller.CheckSessionOptions());
  EXPECT_EQ(scope.Services().Calls().at(0).Text, "select data file");
  // An empty file passes Next (it was reported when chosen).
  scope.Services().Clear();
  scope.Services().Expect("ShowMessage");
  page.Choose(f / "empty.csv");
  EXPECT_TRUE(page.Controller.CheckSessionOptions());

  // The file goes away after it was chosen: the next detection shows the
  // error box naming it, and the page keeps its settings.
  std::filesystem::copy_file(f / "semicolon.csv", f / "gone.csv");
  page.Choose(f / "gone.csv");
  ASSERT_EQ(page.Delimiter(), ";");
  std::filesystem::remove(f / "gone.csv");
  scope.Services().Clear();
  scope.Services().Expect("ShowError");
  QTest::mouseClick(page.P().Header, Qt::LeftButton);
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_NE(scope.Services().Calls()[0].Text.find((f / "gone.csv").string()), std::string::npos);
  EXPECT_EQ(page.Delimiter(), ";");
  EXPECT_TRUE(scope.Services().ScriptDone());
}

TEST(TextPage, SessionLoadsWithoutWritesAndSavesTheSameKeys) {
  Fixtures f;
  const std::string session = (f / "saved.mlf").string();
  {
    TIniFile ini(session);
    ini.WriteString("Import", "SourceFile", (f / "lines200.csv").string());
    ini.WriteString("Import", "TxtStartRow", "3");
    ini.WriteString("Import", "SourceDelimiter", ";");
    ini.WriteString("Import", "SourceQuotedBy", "'");
    ini.WriteString("Import", "SourceHeader", "-1");
    ini.WriteString("Import", "SourceEncodingName", "UTF-8");
  }
  TxtPage page;
  page.Options.LoadFromFile(session, "Import");
  page.Controller.LoadSessionOptions();
  EXPECT_EQ(page.Changes, 0);
  EXPECT_EQ(page.P().StartRow->value(), 3);
  EXPECT_EQ(page.Delimiter(), ";");
  EXPECT_EQ(page.Quote(), "'");
  EXPECT_TRUE(page.P().Header->isChecked());
  EXPECT_EQ(page.P().Encoding->currentText(), "UTF-8");
  EXPECT_EQ(page.Highlight().second, 2);
  // Nothing the loading triggered wrote into the model.
  EXPECT_EQ(page.Options.ParseOptions.StartRow, 3);
  EXPECT_EQ(page.Options.ParseOptions.Delimiter, U';');
  EXPECT_EQ(page.Options.ParseOptions.QuoteChar, U'\'');

  page.Controller.SaveSessionOptions();
  const std::string again = (f / "again.mlf").string();
  page.Options.SaveToFile(again, "Import");
  TIniFile a(session), b(again);
  for (const char* key : {"SourceFile", "TxtStartRow", "SourceDelimiter", "SourceQuotedBy", "SourceHeader",
                          "SourceEncodingName"})
    EXPECT_EQ(b.ReadString("Import", key, "?"), a.ReadString("Import", key, "?")) << key;
}

TEST(TextPage, ManyFileModesDisableTheFileBox) {
  struct Case {
    const char* SetType;
    bool FileBoxEnabled;
    bool MultiLineShown;
  };
  for (const Case& c : {Case{"SetType1To1", true, true}, Case{"SetTypeNTo1", false, true},
                        Case{"SetTypeNToN", false, false}}) {
    SCOPED_TRACE(c.SetType);
    TxtPage page("Csv", c.SetType);
    EXPECT_EQ(page.Box()->isEnabled(), c.FileBoxEnabled);
    EXPECT_EQ(page.P().MultiLine->isVisible(), c.MultiLineShown);
    EXPECT_EQ(page.P().FieldCount->isVisible(), c.MultiLineShown);
    EXPECT_EQ(page.P().FieldCountLabel->isVisible(), c.MultiLineShown);
    EXPECT_EQ(page.Package.FileChoicePackage().FileSize->isVisible(), c.FileBoxEnabled);
    // The file choice takes part in the checks only for one file.
    EXPECT_EQ(page.Controller.SubControllers().size(), c.FileBoxEnabled ? 2u : 1u);
  }
}

// A first line of many megabytes (a minified JSON file picked as text): the
// page answers at once, shows the line cut at a whole character with its
// mark, and its memory does not grow with the line; so does the folder
// modes' first-file page.
TEST(TextPage, AHugeFirstLineIsShownCutAndThePageStaysLive) {
  TempDir dir;
  TScriptedServicesScope scope;
  // Beyond this the page's memory would follow the line (the shown line and
  // the sample read are fixed well below it).
  constexpr int64_t PeakBound = 56 << 20;
  struct Case {
    int64_t LineBytes;
    const char* SetType;
    int PreviewLines;  // the line cut by the sample's end is its last
  };
  // A line the sample holds whole is cut for showing only; the lines after
  // it are shown.
  for (const Case& c : {Case{256 << 10, SetType1To1, 3}, Case{1 << 20, SetType1To1, 1},
                        Case{64 << 20, SetType1To1, 1}, Case{64 << 20, SetTypeNTo1, 1}}) {
    SCOPED_TRACE(std::to_string(c.LineBytes) + " " + c.SetType);
    const std::filesystem::path file = dir / ("long" + std::to_string(c.LineBytes) + ".csv");
    longlines::WriteLongFirstLine(file, "", c.LineBytes, "1,2\n3,4\n");
    TxtPage page("Csv", c.SetType);
    const longlines::TProbe probe = longlines::Probe([&] {
      if (std::string(c.SetType) == SetType1To1) page.Choose(file);
      else page.Controller.SetSourceFile(file.string());
    });
    EXPECT_TRUE(scope.Services().Calls().empty());
    EXPECT_LT(probe.EventDelaySeconds, longlines::LivenessSeconds());
    if (probe.PeakGrowthBytes >= 0 && !longlines::UnderAddressSanitizer()) {
      EXPECT_LT(probe.PeakGrowthBytes, PeakBound);
    }
    const QString text = page.P().FileData->toPlainText();
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), c.PreviewLines);
    const std::string first = lines[0].toStdString();
    EXPECT_TRUE(first.ends_with(kCutLineMark)) << first.substr(first.size() - 8);
    EXPECT_LE(first.size(), TxtShownLineBytes + kCutLineMark.size());
    EXPECT_EQ(first.rfind(std::string(longlines::LinePiece), 0), 0u);
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    if (c.PreviewLines > 1) {
      EXPECT_EQ(lines[1], "1,2");
    }
    EXPECT_EQ(page.P().StartRow->maximum(), c.PreviewLines);
    // Detected from the sample, which the sample rows share.
    EXPECT_EQ(page.Delimiter(), ",");
    EXPECT_GT(page.Options.ColumnNames.size(), 1u);
    EXPECT_EQ(page.Options.ParseOptions.FileName, file.string());
    // Another setting is as quick.
    const longlines::TProbe again = longlines::Probe([&] { QTest::mouseClick(page.P().Header, Qt::LeftButton); });
    EXPECT_LT(again.EventDelaySeconds, longlines::LivenessSeconds());
    if (again.PeakGrowthBytes >= 0 && !longlines::UnderAddressSanitizer()) {
      EXPECT_LT(again.PeakGrowthBytes, PeakBound);
    }
    std::printf("[ long line ] %lld bytes %s: event after %.3f s, peak +%lld KiB; header click %.3f s, +%lld KiB\n",
                static_cast<long long>(c.LineBytes), c.SetType, probe.EventDelaySeconds,
                static_cast<long long>(probe.PeakGrowthBytes / 1024), again.EventDelaySeconds,
                static_cast<long long>(again.PeakGrowthBytes / 1024));
    std::filesystem::remove(file);
  }
  // Memory running out on a page's file is the file's failure: the error box
  // names it, the report stays shut.
  scope.Services().Expect("ShowError");
  EXPECT_FALSE(GuardUserInput("big.csv", [] { throw std::bad_alloc(); }));
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text, "big.csv: Not enough memory to read it.");
}

TEST(TextPage, CustomDelimiterJoinsTheList) {
  Fixtures f;
  TScriptedServicesScope scope;
  TxtPage page;
  page.Choose(f / "pipe.txt");
  scope.Services().Expect("InputBox", ";");
  QTest::mouseClick(page.P().DelimiterCustom, Qt::LeftButton);
  EXPECT_EQ(scope.Services().Calls().at(0).Text, "Custom Delimiter: Delimiter");
  EXPECT_EQ(page.Delimiter(), ";");
  EXPECT_EQ(page.P().Delimiter->findText(";"), page.P().Delimiter->count() - 1);
  scope.Services().Expect("InputBox", "|");  // already listed
  const int items = page.P().Delimiter->count();
  QTest::mouseClick(page.P().DelimiterCustom, Qt::LeftButton);
  EXPECT_EQ(page.P().Delimiter->count(), items);
  EXPECT_EQ(page.Delimiter(), "|");
}

// ---- field map

namespace {

// A page with the field-map controls; the destination column a pick list
// (the destination page) or a list (the Map Fields dialog).
struct MapPage {
  QWidget Page;
  TGrid* Grid;
  TFieldMapUIPackage Package;
  TTxtSourceOptions Source;
  TMongoCollectionDestOptions Dest;
  TMongoCollectionFieldMapController Controller;
  int Changes = 0;

  std::unique_ptr<TMongoCollectionFieldMapView> BareView;

  // Without a controller: the view alone (its widths untouched).
  explicit MapPage(TGridColumnKind destKind = TGridColumnKind::PickList, bool withController = true) {
    Page.setObjectName("MapPage");
    Grid = NewControl<TGrid>("grdFields", &Page);
    Grid->SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 60},
                      {"clmFileData", "File Column", TGridColumnKind::Text, 150},
                      {"clmFieldName", "Collection Field", destKind, 150},
                      {"clmDataFormat", "Date/Number Format", TGridColumnKind::PickList, 101},
                      {"clmNullIf", "NULLIF", TGridColumnKind::Text, 80}});
    NewControl<QPushButton>("btnSelectAll", &Page, "Select All");
    NewControl<QPushButton>("btnSelectNone", &Page, "Select None");
    Package.Bind(&Page);
    if (!withController) {
      BareView = std::make_unique<TMongoCollectionFieldMapView>(Package);
      return;
    }
    Controller.SetSourceOptions(&Source);
    Controller.SetDestOptions(&Dest);
    Controller.Init(&Package);
    Controller.OnChange = [this](QObject*) { ++Changes; };
  }
  TMongoCollectionFieldMapView& V() { return BareView ? *BareView : *Controller.MongoView(); }
  std::vector<std::string> Dests() {
    std::vector<std::string> out;
    for (int r = 0; r < V().RowCount(); ++r) out.push_back(V().GetDestField(r));
    return out;
  }
};

}  // namespace

TEST(FieldMap, ChecksBeforeNext) {
  TScriptedServicesScope scope;
  struct Case {
    std::vector<std::pair<bool, std::string>> Rows;  // included, destination
    const char* Message;                              // nullptr: valid
    int SelectedRow;
    // Why the source's records give no columns (its options say so).
    const char* NoColumns = "";
  };
  const char* const recordsWithoutColumns =
      "The records of the data item \"<orders>|<order>\" in file \"orders.xml\" give no columns at Sublevel 1: "
      "their elements \"customer\", \"ship\" hold child elements or attributes. Raise To Sublevel, or choose "
      "another data item.";
  const std::string refused = std::string("please select table fields. ") + recordsWithoutColumns;
  const Case cases[] = {
      {{{true, "a"}, {false, "b"}, {true, "a"}}, "field #3 should not same as field #1 please change it.", 2},
      {{{true, "a"}, {true, "A"}}, nullptr, -1},
      {{{true, "a"}, {true, ""}},
       "please config field #2: the column \"c2\" has no Collection Field. Type a field name for it, or untick it "
       "to leave it out.",
       1},
      {{{false, "a"}, {false, "b"}}, "please select table fields.", -1},
      // A source that holds no records has no row to choose: Next goes on
      // (its run says so). One whose records give no columns is refused.
      {{}, nullptr, -1},
      {{}, refused.c_str(), -1, recordsWithoutColumns},
  };
  for (const Case& c : cases) {
    MapPage m;
    m.Source.NoColumnsReason = c.NoColumns;
    m.Page.show();
    m.Page.activateWindow();
    EXPECT_TRUE(WindowActive(&m.Page));
    m.V().SetRowCount(int(c.Rows.size()));
    for (size_t i = 0; i < c.Rows.size(); ++i) {
      m.V().SetRowIncluded(int(i), c.Rows[i].first);
      m.V().SetSourceName(int(i), "c" + std::to_string(i + 1));
      m.V().SetDestField(int(i), c.Rows[i].second);
    }
    scope.Services().Clear();
    if (c.Message) scope.Services().Expect("ShowMessage");
    EXPECT_EQ(m.V().Validate(), c.Message == nullptr);
    if (!c.Message) continue;
    SCOPED_TRACE(c.Message);
    EXPECT_EQ(scope.Services().Calls().at(0).Text, c.Message);
    EXPECT_EQ(FocusedControlName(), "grdFields");
    if (c.SelectedRow >= 0) {
      EXPECT_EQ(m.V().SelectedRow(), c.SelectedRow);
    }
  }
}

TEST(FieldMap, MapTextThroughTheGrid) {
  MapPage m;
  m.V().SetRowCount(2);
  m.V().SetRowIncluded(0, true);
  m.V().SetSourceName(0, "id");
  m.V().SetDestField(0, "_id");
  m.V().SetRowIncluded(1, false);
  m.V().SetSourceName(1, "name");
  m.V().SetFormat(1, "yyyy-mm-dd");
  EXPECT_EQ(m.Controller.MapToText(), "-1#id#_id##0|0#name##yyyy-mm-dd#0");

  struct Case {
    const char* Text;
    std::vector<std::string> Dests;
    std::vector<bool> Included;
  };
  const Case cases[] = {
      {"-1#name#Name##0|0#age###0", {"Name", ""}, {true, false}},
      {"-1#a#b", {"b"}, {true}},
      {"-1#a%23b%7Cc#x%7Cy##0", {"x|y"}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    m.Controller.MapFromText(c.Text);
    EXPECT_EQ(m.Dests(), c.Dests);
    for (size_t i = 0; i < c.Included.size(); ++i) EXPECT_EQ(m.V().IsRowIncluded(int(i)), c.Included[i]);
    EXPECT_EQ(m.V().GetFormat(0), "");
    EXPECT_EQ(m.Controller.MapToText(), FieldsMapToText(FieldsMapFromText(c.Text)));
  }
  EXPECT_EQ(m.V().GetSourceName(0), "a#b|c");  // a name with the separators survives
  EXPECT_THROW(m.Controller.MapFromText("-1#a"), EFieldsMapError);
  EXPECT_THROW(m.Controller.MapFromText("-1#a#x|maybe#b#y"), EFieldsMapError);
  EXPECT_EQ(m.V().GetDestField(0), "x");  // the rows read before the bad one stay
}

TEST(FieldMap, HiddenColumnsShareTheirWidth) {
  {
    MapPage m(TGridColumnKind::PickList, false);  // format 101, null-if 80
    m.V().HideNullIfColumn();
    EXPECT_EQ(m.Grid->ColumnWidth(1), 150 + 40 - 5);
    EXPECT_EQ(m.Grid->ColumnWidth(2), 150 + 40 - 5);
    EXPECT_EQ(m.Grid->ColumnWidth(3), 101 + 8);
    EXPECT_TRUE(m.Grid->isColumnHidden(4));
    m.V().HideFormatColumn();  // 109 / 2 = 54.5, to even: 54
    EXPECT_EQ(m.Grid->ColumnWidth(1), 185 + 54);
    EXPECT_TRUE(m.Grid->isColumnHidden(3));
  }
  {
    MapPage m(TGridColumnKind::PickList, false);
    m.V().SetFormatList({});  // 101 / 2 = 50.5, to even: 50
    EXPECT_TRUE(m.Grid->isColumnHidden(3));
    EXPECT_EQ(m.Grid->ColumnWidth(1), 200);
    EXPECT_EQ(m.Grid->ColumnWidth(2), 200);
    m.V().HideNullIfColumn();  // 80 / 2, and the format column is hidden
    EXPECT_EQ(m.Grid->ColumnWidth(1), 240);
    m.V().SetFormatList({});  // already hidden: nothing more
    EXPECT_EQ(m.Grid->ColumnWidth(1), 240);
  }
}

namespace {
// The product's registry, except that it keeps no null-if texts.
class TNoNullIfFactory : public TBrindlecastSessionObjectFactory {
 public:
  bool SupportsNullIf() override { return false; }
};
}  // namespace

TEST(FieldMap, TheFactoryDecidesWhetherTheNullIfColumnShows) {
  TBrindlecastSessionObjectFactory product;
  TNoNullIfFactory without;
  struct Case {
    TConvertSessionObjectFactory* Factory;
    bool NullIfShown;
    int SourceWidth;  // format column shown: half of 80, less 5
  } cases[] = {{&product, true, 150}, {&without, false, 150 + 40 - 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.NullIfShown ? "null-if kept" : "no null-if");
    TFactoryScope scope(*c.Factory);
    EXPECT_EQ(SessionObjectFactory()->SupportsNullIf(), c.NullIfShown);
    EXPECT_EQ(SessionObjectFactory()->HasFieldFlagColumn(), c.NullIfShown);
    MapPage m(TGridColumnKind::PickList, false);
    EXPECT_EQ(m.Grid->isColumnHidden(fmcNullIf), !c.NullIfShown);
    EXPECT_FALSE(m.Grid->isColumnHidden(fmcFormat));
    EXPECT_EQ(m.Grid->ColumnWidth(fmcSource), c.SourceWidth);
    EXPECT_EQ(m.Grid->ColumnWidth(fmcDest), c.SourceWidth);
  }
}

TEST(FieldMap, AutoMatchByNameThenPosition) {
  struct Case {
    TGridColumnKind Kind;
    TStringList Columns;
    TStringList Fields;
    std::vector<std::string> Dests;
  };
  const Case cases[] = {
      {TGridColumnKind::PickList, {" id ", "name"}, {"_id", "name", "id"}, {"id", "name"}},
      {TGridColumnKind::PickList, {"A", "B"}, {"_id", "x", "y"}, {"x", "y"}},
      // Columns the collection lacks keep their own names, as into a new
      // collection; a choices-only list has no such name to offer.
      {TGridColumnKind::PickList, {"A", "B"}, {"x", "y", "z"}, {"A", "B"}},
      {TGridColumnKind::PickList, {"id", "name", "qty", "field4"}, {"_id", "id", "name", "qty"},
       {"id", "name", "qty", "field4"}},
      {TGridColumnKind::List, {"id", "note"}, {"_id", "id", "name", "qty"}, {"id", ""}},
      {TGridColumnKind::PickList, {"A", "B"}, {}, {"A", "B"}},
      {TGridColumnKind::PickList, {"Name"}, {"_ID", "name"}, {"Name"}},
      {TGridColumnKind::List, {"A", "B"}, {}, {"", ""}},
      {TGridColumnKind::List, {"name", "B"}, {"_id", "Name", "q"}, {"Name", "q"}},
  };
  for (const Case& c : cases) {
    MapPage m(c.Kind);
    m.Source.ColumnNames = c.Columns;
    m.Dest.ExistingFieldNames = c.Fields;
    m.Controller.DestChanged();
    EXPECT_EQ(m.Dests(), c.Dests);
    for (int r = 0; r < m.V().RowCount(); ++r) EXPECT_TRUE(m.V().IsRowIncluded(r));
    for (const std::string& choice : m.V().DestFieldNames()) EXPECT_NE(LowerCase(choice), "_id");
    EXPECT_EQ(m.Changes, 1);
  }
}

// A header of a quarter of a million fields: the text page and the field map
// it feeds each answer an event posted before them at once, and the map
// holds every column under its name. The names are short, so that the whole
// header fits the sample the page reads.
TEST(FieldMap, AQuarterMillionFieldsKeepThePagesLive) {
  TempDir dir;
  TScriptedServicesScope scope;
  constexpr int Fields = 250000;
  // Field i's name: the i-th of the words over 62 letters and digits, the
  // shorter first.
  auto name = [](int i) {
    static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int length = 1;
    for (int count = 62; i >= count; count *= 62, ++length) i -= count;
    std::string word(size_t(length), 'a');
    for (int k = length - 1; k >= 0; --k, i /= 62) word[size_t(k)] = letters[size_t(i % 62)];
    return word;
  };
  const std::filesystem::path file = dir / "wide.csv";
  {
    std::string text;
    for (int i = 0; i < Fields; ++i) text += (i ? "," : "") + name(i);
    text += "\n";
    for (int i = 0; i < Fields; ++i) text += i ? ",1" : "1";
    text += "\n";
    testsupport::WriteFile(file, text);
  }
  TxtPage page;
  const longlines::TProbe chosen = longlines::Probe([&] { page.Choose(file); });
  EXPECT_TRUE(scope.Services().Calls().empty());
  EXPECT_LT(chosen.EventDelaySeconds, longlines::LivenessSeconds());
  ASSERT_EQ(page.Options.ColumnNames.size(), size_t(Fields));
  EXPECT_EQ(page.Options.ColumnNames.back(), name(Fields - 1));

  MapPage m;
  m.Source.ColumnNames = page.Options.ColumnNames;
  m.Source.SampleRows = page.Options.SampleRows;
  struct Step {
    const char* Name;
    std::function<void()> Work;
  };
  const Step steps[] = {
      {"source changed", [&] { m.Controller.SourceChanged(); }},
      {"destination changed", [&] { m.Controller.DestChanged(); }},
      {"saved", [&] { m.Controller.SaveViewToOptions(); }},
  };
  // A quarter of a million grid rows of widget items take most of a second
  // on their own; work that grew with the square of the rows took minutes.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    const longlines::TProbe probe = longlines::Probe(step.Work);
    const double bound = longlines::WideStepSeconds(Fields);
    EXPECT_LT(probe.EventDelaySeconds, bound);
    std::printf("[ wide header ] %d fields, %s: event after %.3f s (bound now %.3f s)\n", Fields, step.Name,
                probe.EventDelaySeconds, bound);
  }
  ASSERT_EQ(m.V().RowCount(), Fields);
  for (int row : {0, 1, Fields / 2 + 1, Fields - 1}) {
    EXPECT_EQ(m.V().GetSourceName(row), name(row));
    EXPECT_EQ(m.V().GetDestField(row), name(row));
    EXPECT_TRUE(m.V().IsRowIncluded(row));
  }
  EXPECT_EQ(m.Dest.GetFieldCount(), Fields);
}

TEST(FieldMap, GridToModelsAndBack) {
  MapPage m;
  m.Source.ColumnNames = {"id", "name", "city"};
  m.Controller.DestChanged();
  m.V().SetRowIncluded(1, false);
  m.V().SetDestField(2, "town");
  m.Controller.SaveViewToOptions();
  EXPECT_TRUE(m.Source.MapColumns);
  EXPECT_EQ(m.Source.SelectedColumns.size(), 2u);
  EXPECT_TRUE(m.Source.IsColumnSelected(0));
  EXPECT_FALSE(m.Source.IsColumnSelected(1));
  EXPECT_EQ(m.Dest.FieldNames, (TStringList{"id", "town"}));
  EXPECT_EQ(m.Dest.GetFieldNullIf(0), "NULL");

  MapPage again;
  again.Source.ColumnNames = m.Source.ColumnNames;
  again.Source.MapColumns = true;
  again.Source.SelectedColumns = m.Source.SelectedColumns;
  for (int i = 0; i < 2; ++i) {
    TDestItemInfo info;
    info.Name = m.Dest.GetFieldName(i);
    again.Dest.AddField(info);
  }
  again.Controller.LoadOptionsToView();
  EXPECT_EQ(again.Dests(), (std::vector<std::string>{"id", "", "town"}));
  EXPECT_FALSE(again.V().IsRowIncluded(1));
  EXPECT_EQ(again.Changes, 0);

  // Select None and Select All report the change.
  QTest::mouseClick(FindControl<QPushButton>(&again.Page, "btnSelectNone"), Qt::LeftButton);
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(again.V().IsRowIncluded(r));
  QTest::mouseClick(FindControl<QPushButton>(&again.Page, "btnSelectAll"), Qt::LeftButton);
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(again.V().IsRowIncluded(r));
  EXPECT_EQ(again.Changes, 2);
}
