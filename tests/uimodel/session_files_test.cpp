// Session files of the three import modes: save and load round trips, the
// backup copy and foreign sections on re-save, the convert type from the
// extension, the recent list, change detection and the recent-session copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "core/UConvertSession.h"
#include "core/UConvertSessionExecutor.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UConvertSessionSaveLoadAgent.h"
#include "core/UDebugHelper.h"
#include "core/URttiUtil.h"
#include "core/USessionManager.h"
#include "core/UUIServices.h"
#include "helpers/SessionFixtures.h"
#include "ui/framework/model/UNItemDestSetOptions.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"
#include "ui/framework/model/UNToNItemMapOptions.h"

namespace {

std::unique_ptr<TConvertTypeOptions> Types(const std::string& convertType, const std::string& source,
                                           const std::string& dest) {
  auto options = std::make_unique<TConvertTypeOptions>();
  options->ConvertType = convertType;
  options->SourceType = source;
  options->DestType = dest;
  return options;
}

class SessionFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpSessionTestEnvironment(dir.path());
    std::filesystem::create_directories(dir / "in");
    // The expected rows in the tests come from these three lines: "1,x" and "2,y" in a.csv, "3,z"
    // in b.csv.
    WriteCsv(dir / "in" / "a.csv", {"1,x", "2,y"});
    WriteCsv(dir / "in" / "b.csv", {"3,z"});
    factory.AfterConstruction();
  }

  // A configured session of each mode.
  std::unique_ptr<TConvertSession> OneToOne() {
    auto session = factory.NewSession(Types("FileToMongoCollection", "Csv", "MongoCollection"));
    // The cast is unchecked and holds only because the session was made with the source type
    // "Csv". A different type name above needs a different cast here.
    auto* source = static_cast<TTestTxtSourceOptions*>(session->SourceSetOptions()->SourceOptions());
    source->SetDataFile((dir / "in" / "a.csv").string());
    source->MapColumns = true;
    // Column indexes count from 0 in memory and from 1 in the file: index 1 is the second column,
    // is saved as "Columns=2", and makes the run write only "x" and "y".
    source->AddSelectedColumn(1);
    static_cast<TTestCollectionDestOptions*>(session->DestSetOptions()->DestOptions())->Collection = "people";
    session->ConvertRowsSelectOptions()->LoadRowsType = "Part";
    // The limit of 5 lies above the two rows of a.csv, so a partial load still brings in both.
    session->ConvertRowsSelectOptions()->LoadRows = 5;
    session->ConvertMiscOptions()->ErrorsToAllow = 3;
    session->ConvertMiscOptions()->LogFile = (dir / "run.log").string();
    return session;
  }
  std::unique_ptr<TConvertSession> ManyToOne() {
    auto session = factory.NewSession(Types("FileSetToMongoCollection", "CsvSet", "MongoCollection"));
    auto* set = static_cast<TNItemSourceSetOptions*>(session->SourceSetOptions());
    static_cast<TTestFolderChoiceOptions*>(set->ChoiceOptions())->SourceFolder = (dir / "in").string();
    static_cast<TTestCollectionDestOptions*>(session->DestSetOptions()->DestOptions())->Collection = "all";
    return session;
  }
  std::unique_ptr<TConvertSession> ManyToMany() {
    auto session = factory.NewSession(Types("FileSetToMongoCollectionSet", "CsvSet", "MongoCollectionSet"));
    auto* set = static_cast<TNItemSourceSetOptions*>(session->SourceSetOptions());
    static_cast<TTestFolderChoiceOptions*>(set->ChoiceOptions())->SourceFolder = (dir / "in").string();
    auto* destSet = static_cast<TNItemDestSetOptions*>(session->DestSetOptions());
    static_cast<TTestCollectionsContainOptions*>(destSet->ContainOptions())->Database = "shop";
    auto* map = static_cast<TNToNItemMapOptions*>(session->ItemMapOptions());
    // Naming the items comes first, because the entries of Items() indexed below exist only for
    // names that were set.
    map->SourceColumnOptions()->SetItemNames({"a.csv", "b.csv"});
    map->Items()[1]->DestName = "To Be Created";
    // Excluding a.csv leaves b.csv as the only file the run loads. In the saved map the flag
    // stands before the name: "0:a.csv=" for the excluded item and "1:b.csv=To Be Created" for the
    // included one.
    map->Items()[0]->Include = false;
    return session;
  }

  // Members are destroyed in reverse order, so the directory outlives the factory.
  testsupport::TempDir dir;
  TTestProductFactory factory;
};

TEST_F(SessionFilesTest, RoundTripOfEachMode) {
  struct Case {
    std::string name;
    // A callable rather than a finished session, so that each session is built inside the loop,
    // just before it is saved.
    std::function<std::unique_ptr<TConvertSession>()> make;
    std::string ext;
    std::vector<std::string> keys;  // in file order
    std::string collection;         // what the loaded session writes
    std::vector<std::vector<std::string>> rows;
  } cases[] = {
      {"1to1", [&] { return OneToOne(); }, "mlf",
       {"ConvertType=FileToMongoCollection", "SourceType=Csv", "DestType=MongoCollection", "SourceStoreType=",
        "Columns=2", "MapColumns=1", "SourceFile=", "Collection=people", "LoadType=Append", "LoadRowsType=Part",
        "LoadRows=5", "SkipRows=0", "ErrorsToAllow=3", "LogFile="},
       "people", {{"x"}, {"y"}}},
      {"nto1", [&] { return ManyToOne(); }, "mlm",
       {"ConvertType=FileSetToMongoCollection", "SourceFolder=", "FileExt=.csv", "Columns=", "MapColumns=0",
        "Collection=all", "ErrorsToAllow=50"},
       "all", {{"1", "x"}, {"2", "y"}, {"3", "z"}}},
      {"nton", [&] { return ManyToMany(); }, "mla",
       {"ConvertType=FileSetToMongoCollectionSet", "SourceFolder=", "Database=shop", "SelectedFiles=a.csv|b.csv",
        "CollectionMaps=0:a.csv=|1:b.csv=To Be Created", "LoadRowsType="},
       "b", {{"3", "z"}}},
  };
  for (const Case& c : cases) {
    // The extension differs per case, so every save here goes to a new name and no backup may
    // appear.
    const std::string file = (dir / ("s." + c.ext)).string();
    std::unique_ptr<TConvertSession> saved = c.make();
    EXPECT_EQ(saved->FileExt(), c.ext);
    saved->Save(file);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak")) << c.name;
    const std::string text = testsupport::ReadFile(file);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(text.rfind("[Import]", 0), 0u) << text;
    // This looks for any bracket after the first character, so a saved value that contains one
    // would fail it as well.
    EXPECT_EQ(text.find("[", 1), std::string::npos) << "one section only: " << text;
    size_t at = 0;
    for (const auto& key : c.keys) {
      // Keys are matched as plain substrings from the last hit onwards. Should the "Columns=" line
      // be missing in the "nto1" case, the search would hit the end of "MapColumns=" instead, and
      // the next key "MapColumns=0" would then not be found.
      size_t found = text.find(key, at);
      EXPECT_NE(found, std::string::npos) << c.name << ": " << key << " in order in\n" << text;
      // After a miss the position stays where it was, so one absent key does not make the
      // following ones fail too.
      if (found != std::string::npos) at = found;
    }

    EXPECT_TRUE(factory.IsSessionFile(file));
    std::unique_ptr<TConvertSession> loaded = factory.NewConvertSessionFromFile(file);
    // Equality is checked from both sides, since each call runs on a different object and could
    // miss a difference the other sees.
    EXPECT_TRUE(loaded->Equals(*saved)) << c.name;
    EXPECT_TRUE(saved->Equals(*loaded)) << c.name;
    EXPECT_EQ(loaded->FileName(), file);
    EXPECT_EQ(loaded->GetDescription(), saved->GetDescription());
    EXPECT_FALSE(loaded->IsChanged()) << c.name;

    // The loaded session runs.
    TTestStore::Clear();
    TConvertSessionExecutor executor;
    TRecordingOutputer outputer;
    executor.SetSession(loaded.get());
    executor.SetOutputer(&outputer);
    EXPECT_TRUE(executor.Execute()) << c.name;
    // A true result alone is not enough: the output must also be free of the failure line.
    EXPECT_EQ(std::count(outputer.Lines.begin(), outputer.Lines.end(), "Convert Failed"), 0) << c.name;
    // In the "nton" case the item's "To Be Created" destination ends up as a collection named "b",
    // after the file b.csv.
    EXPECT_EQ(TTestStore::Collections()[c.collection].Rows, c.rows) << c.name;
  }
}

TEST_F(SessionFilesTest, ReSaveKeepsOtherSectionsAndMakesTheBackup) {
  const std::string file = (dir / "s.mlf").string();
  auto session = OneToOne();
  session->Save(file);
  const std::string first = testsupport::ReadFile(file);
  // The batch-file dialog adds the logon section in between.
  testsupport::WriteFile(file, first + "[TargetDB]\r\nHost=localhost\r\nPort=27017\r\n");
  const std::string withLogon = testsupport::ReadFile(file);
  // The value goes from 3 to 9, so the text of the second save can be told from that of the first.
  session->ConvertMiscOptions()->ErrorsToAllow = 9;
  session->Save(file);
  // The backup is the file as it stood right before the second save, the added section included,
  // and not the text of the first save.
  EXPECT_EQ(testsupport::ReadFile(file + ".bak"), withLogon);
  const std::string second = testsupport::ReadFile(file);
  EXPECT_NE(second.find("ErrorsToAllow=9"), std::string::npos);
  EXPECT_NE(second.find("[TargetDB]\r\nHost=localhost\r\nPort=27017"), std::string::npos) << second;
}

TEST_F(SessionFilesTest, ConvertTypeFromTheExtension) {
  // A section without ConvertType.
  const std::string file = (dir / "legacy.MLF").string();
  testsupport::WriteFile(file, "[Import]\r\nSourceType=Txt\r\nDestType=MongoCollection\r\nSourceFile=" +
                                   (dir / "in" / "a.csv").string() + "\r\nCollection=c\r\n");
  auto session = factory.NewConvertSessionFromFile(file);
  EXPECT_EQ(session->ConvertTypeOptions()->ConvertType, "FileToMongoCollection");
  EXPECT_EQ(session->GetDestName(), "c");
  EXPECT_EQ(session->SectionName(), "Import");

  // A file with none of the section names: all types from the extension.
  const std::string bare = (dir / "bare.mlf").string();
  testsupport::WriteFile(bare, "[TargetDB]\r\nHost=h\r\n");
  auto fromExt = factory.NewConvertSessionFromFile(bare);
  EXPECT_EQ(fromExt->ConvertTypeOptions()->ConvertType, "FileToMongoCollection");
  // Without a section there is no concrete source type such as "Csv" to read, so the general
  // "File" is expected.
  EXPECT_EQ(fromExt->ConvertTypeOptions()->SourceType, "File");
  EXPECT_EQ(fromExt->ConvertTypeOptions()->DestType, "MongoCollection");
  EXPECT_EQ(fromExt->ItemCount(), 1);
}

TEST_F(SessionFilesTest, RecentListAndChangeDetection) {
  const std::string one = (dir / "one.mlf").string(), two = (dir / "two.mlf").string();
  auto session = OneToOne();
  EXPECT_TRUE(session->IsChanged());  // never saved
  session->Save(one);
  session->Save(two);
  auto loaded = factory.NewConvertSessionFromFile(one);
  // "two" was saved last, yet "one" comes first, because loading a file moves it to the front of
  // the list.
  EXPECT_EQ(loaded->MRUList().Items(), (TStringList{one, two}));
  EXPECT_EQ(loaded->MRUList().SubKey(), "Software\\Quenlark\\Brindlecast\\FileToCollectionSessions");

  // Asking changes nothing, the recent list included.
  EXPECT_FALSE(loaded->IsChanged());
  // Adding a name that is already listed moves it to the front instead of listing it twice. Had
  // the following IsChanged call recorded its own file as used, "one" would be in front again.
  loaded->MRUList().Add(two);
  EXPECT_FALSE(loaded->IsChanged());
  EXPECT_EQ(loaded->MRUList().Items(), (TStringList{two, one}));

  // One field that differs from the stored file is enough; the file holds SkipRows=0.
  loaded->ConvertRowsSelectOptions()->SkipRows = 1;
  EXPECT_TRUE(loaded->IsChanged());

  auto blank = factory.NewSession(Types("FileToMongoCollection", "Csv", "MongoCollection"));
  EXPECT_TRUE(blank->IsBlank());
  EXPECT_FALSE(session->IsBlank());
  // Without a file name the display name is made of the source and destination, both empty here. A
  // saved session shows its file name, which is the one from the last save.
  EXPECT_EQ(blank->GetDisplayName(), "From : \r\nTo : ");
  EXPECT_EQ(session->GetDisplayName(), two);
}

TEST_F(SessionFilesTest, RecentCopyHoldsOnlyTheRunsSection) {
  // The query is static and outlives the test, so it is reset after the run. The check in between
  // is an EXPECT, which does not leave the function when it fails and so cannot skip the reset.
  TConvertSessionExecutor::SetGUIModeQuery([] { return true; });
  const std::filesystem::path recent = dir / "data" / "Brindlecast" / "recent.mlf";
  // The old text is made longer than the new one, so overwriting without truncating would leave
  // "[Other]" behind. "Old=" sits in the very section being written, which shows that the section
  // is replaced and not merged.
  testsupport::WriteFile(recent, "[Import]\r\nOld=" + std::string(5000, 'o') + "\r\n[Other]\r\nKey=value\r\n");
  auto session = OneToOne();
  session->ConvertMiscOptions()->LogFile.clear();
  TConvertSessionExecutor executor;
  TRecordingOutputer outputer;
  executor.SetSession(session.get());
  executor.SetOutputer(&outputer);
  EXPECT_TRUE(executor.Execute());
  TConvertSessionExecutor::SetGUIModeQuery(nullptr);

  const std::string text = testsupport::ReadFile(recent);
  EXPECT_EQ(text.rfind("[Import]\r\nConvertType=FileToMongoCollection\r\n", 0), 0u) << text;
  EXPECT_EQ(text.find("Old="), std::string::npos) << text;
  EXPECT_EQ(text.find("[Other]"), std::string::npos) << text;
  // Unlike Save, writing the recent copy keeps no foreign sections and makes no backup.
  EXPECT_FALSE(std::filesystem::exists(recent.string() + ".bak"));
  // The copy must not become the session's own file: the session stays unnamed and the recent list
  // stays empty.
  EXPECT_TRUE(session->FileName().empty());
  EXPECT_TRUE(session->MRUList().Items().empty());
}

TEST_F(SessionFilesTest, ARecentCopyThatCannotBeWrittenIsOnlyLogged) {
  TConvertSessionExecutor::SetGUIModeQuery([] { return true; });
  const std::filesystem::path recent = dir / "data" / "Brindlecast" / "recent.mlf";
  std::filesystem::create_directories(recent);  // a folder where the file should be
  auto session = OneToOne();
  session->ConvertMiscOptions()->LogFile.clear();
  TConvertSessionExecutor executor;
  TRecordingOutputer outputer;
  executor.SetSession(session.get());
  executor.SetOutputer(&outputer);
  // Cleared just before the run, so the message found below can only come from this execution.
  TDebugHelper::ClearLog();
  EXPECT_TRUE(executor.Execute());
  TConvertSessionExecutor::SetGUIModeQuery(nullptr);
  const std::string log = TDebugHelper::GetLogText();
  // The search text stops at the colon, leaving the reason that follows it unchecked.
  EXPECT_NE(log.find("Cannot create template session file \"" + recent.string() + "\": "), std::string::npos);
  // Both rows arrive although the copy failed.
  EXPECT_EQ(TTestStore::Collections()["people"].Rows.size(), 2u);
}

// A "Save Session" dialog that answers as told.
class TScriptedSaveDlg : public ISessionSaveDlg {
 public:
  // The answers are static because the dialog object is created through the class registry, out of
  // the test's reach. They keep their values from one dialog to the next, so a test sets what it
  // needs before each call.
  static inline std::string ChosenFile;
  static inline bool Accept = true, Batch = false;
  static inline std::string Description;
  void SetFileName(const std::string& fileName) override { FFileName = fileName; }
  // With no chosen file the dialog returns the name it was given, like a user who accepts the
  // suggestion.
  std::string FileName() const override { return ChosenFile.empty() ? FFileName : ChosenFile; }
  void SetFilter(const std::string&) override {}
  void SetDefaultExt(const std::string&) override {}
  void SetDescription(const std::string& text) override { Description = text; }
  bool Execute() override { return Accept; }
  bool MakeBatch() const override { return Batch; }

 private:
  std::string FFileName;
};

class TYesServices : public TUIServices {
 public:
  // Static, because the object is handed over to SetUIServices while the test still needs the last
  // question.
  static inline std::string Asked;
  bool Confirm(std::string_view text, std::string_view) override {
    Asked = std::string(text);
    return true;
  }
};

struct TBatchRecorder : IBatchFileCreator {
  std::vector<std::string> Sessions;
  void ExecuteForSession(const std::string& file) override { Sessions.push_back(file); }
};

struct TMapper : ISessionFormMapper {
  bool CheckResult = true;
  // Records the calls in order, so a test can tell which steps ran as well as how they ended.
  std::vector<std::string> Calls;
  void SaveSessionOptions() override { Calls.push_back("save"); }
  void LoadSessionOptions() override { Calls.push_back("load"); }
  bool CheckSessionOptions() override {
    Calls.push_back("check");
    return CheckResult;
  }
};

TEST_F(SessionFilesTest, SavingThroughTheDialogsAndTheAgent) {
  // The manager finds its dialog under this name, so the string must match exactly, here and when
  // it is unregistered.
  TRttiUtil::RegisterClass("USessionSaveDlg.TSessionSaveDlg",
                           [] { return std::unique_ptr<TObject>(new TScriptedSaveDlg()); });
  TBatchRecorder batch;
  TSessionManager manager(&batch);
  auto session = OneToOne();

  // Without windows nobody answers Yes: nothing to save.
  EXPECT_FALSE(manager.ShouldSave(*session));

  // A cancelled dialog saves nothing and opens no batch-file dialog.
  TScriptedSaveDlg::Accept = false;
  // Batch is switched on together with the refusal, to show that a cancelled dialog wins over the
  // batch choice.
  TScriptedSaveDlg::Batch = true;
  EXPECT_FALSE(manager.SaveAs(*session));
  EXPECT_TRUE(session->FileName().empty());
  EXPECT_TRUE(batch.Sessions.empty());
  TScriptedSaveDlg::Accept = true;

  SetUIServices(std::make_unique<TYesServices>());
  EXPECT_TRUE(manager.ShouldSave(*session));
  EXPECT_EQ(TYesServices::Asked, "Save changed session now?\r\n" + session->GetDescription());

  TScriptedSaveDlg::ChosenFile = (dir / "chosen.mlf").string();
  TScriptedSaveDlg::Batch = true;
  EXPECT_TRUE(manager.SaveAs(*session));
  EXPECT_EQ(TScriptedSaveDlg::Description,
            "Save Session (From : " + (dir / "in" / "a.csv").string() + "  To : Collection: people)");
  EXPECT_EQ(batch.Sessions, (std::vector<std::string>{TScriptedSaveDlg::ChosenFile}));
  // The services would still answer Yes, so false can only mean that an unchanged session is not
  // asked about.
  EXPECT_FALSE(manager.ShouldSave(*session));  // saved: unchanged

  // The agent: a failing page check keeps the wizard open.
  TMapper mapper;
  TConvertSessionSaveLoadAgent agent(*session, mapper, manager);
  EXPECT_TRUE(agent.CloseQuery());
  // The change makes the session need saving again; while it was unchanged, CloseQuery returned
  // true.
  session->ConvertMiscOptions()->ErrorsToAllow = 77;
  mapper.CheckResult = false;
  EXPECT_FALSE(agent.CloseQuery());
  EXPECT_FALSE(agent.SaveSession());
  mapper.CheckResult = true;
  // With the batch choice off, the count below stays at the single entry that SaveAs added.
  TScriptedSaveDlg::Batch = false;
  EXPECT_TRUE(agent.SaveSession());
  EXPECT_EQ(batch.Sessions.size(), 1u);
  mapper.Calls.clear();
  agent.LoadSession(TScriptedSaveDlg::ChosenFile);
  // Loading only refreshes the pages; it neither checks them nor stores their contents first.
  EXPECT_EQ(mapper.Calls, (std::vector<std::string>{"load"}));
  EXPECT_EQ(session->ConvertMiscOptions()->ErrorsToAllow, 77);

  // A session whose stored file can no longer be read back counts as changed.
  std::filesystem::remove(dir / "in" / "a.csv");
  // Detecting a change means reading the stored session back, which throws once its source file is
  // gone. ShouldSave must not pass that exception on but ask as for a changed session.
  EXPECT_THROW(session->IsChanged(), Exception);
  EXPECT_TRUE(manager.ShouldSave(*session));

  // Restores the global services and then the registry, so later tests do not meet the scripted
  // answers.
  SetUIServices(nullptr);
  TRttiUtil::UnregisterClass("USessionSaveDlg.TSessionSaveDlg");
}

}  // namespace
