// The application object: one per process, its factories and globals, the
// choice between a command-line and a windowed run, and the logs of the
// latter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/ULog.h"
#include "mongo/UMongoConvertApp.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"

namespace {

class TTestApp : public TMongoConvertApp {
 public:
  int GUIRuns = 0;
  size_t GlobalAppendersDuringGUI = 0;
  void CreateSessionObjectFactory() override {
    SessionObjectFactory = std::make_unique<TBrindlecastSessionObjectFactory>();
  }
  bool HasTargetDB() override { return true; }
  int RunGUI() override {
    ++GUIRuns;
    GlobalAppendersDuringGUI = TLog::GetGlobalLogger().Appenders().size();
    TLog::GetGlobalLogger().Error("a fault of the windowed run");
    return 7;
  }
};

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

TEST(Application, OneObjectWithItsFactoriesAndGlobals) {
  RegisterBrindlecastModelClasses();
  EXPECT_EQ(ErrorOf([] { TApp::Instance(); }), "TApp not create.");
  EXPECT_EQ(ErrorOf([] { TConvertApp::Instance(); }), "TConvertApp not create.");
  EXPECT_EQ(ErrorOf([] { TMongoConvertApp::Instance(); }), "TMongoConvertApp not create.");
  {
    TTestApp app;
    app.Init();
    EXPECT_EQ(&TMongoConvertApp::Instance(), &app);
    EXPECT_EQ(SessionObjectFactory(), app.SessionObjectFactory.get());
    EXPECT_NE(TargetMongoObjectFactory, nullptr);
    EXPECT_EQ(SourceMongoObjectFactory, nullptr);
    EXPECT_EQ(TargetMongoConvertObjectFactory->Connection(), &TargetMongoObjectFactory->Connection());
    EXPECT_EQ(app.SourceLogonOption(), nullptr);
    EXPECT_NE(app.TargetLogonOption(), nullptr);
    EXPECT_NE(app.SessionManager, nullptr);
    // A second application object is refused without a message.
    EXPECT_THROW(TTestApp second, EAbort);
    EXPECT_EQ(&TApp::Instance(), &app);
    // The system information does not ask a server that is not connected.
    EXPECT_EQ(app.SystemInfo().find("Dest DB Version: "), std::string::npos);
  }
  EXPECT_EQ(TApp::InstanceOrNull(), nullptr);
  EXPECT_EQ(SessionObjectFactory(), nullptr);
  EXPECT_EQ(TargetMongoObjectFactory, nullptr);
}

TEST(Application, WindowedRunAttachesAndDetachesItsLogs) {
  RegisterBrindlecastModelClasses();
  testsupport::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  TApp::SetParams(std::vector<std::string>{});
  const size_t before = TLog::GetGlobalLogger().Appenders().size();
  TTestApp app;
  app.Init();
  EXPECT_FALSE(TApp::IsGUI());
  EXPECT_EQ(app.Run(), 7);
  EXPECT_EQ(app.GUIRuns, 1);
  EXPECT_EQ(app.GlobalAppendersDuringGUI, before + 2);
  EXPECT_TRUE(TApp::IsGUI());
  EXPECT_EQ(TLog::GetGlobalLogger().Appenders().size(), before);
  // The fault log is in the program's data folder, with the rest of its data.
  const std::filesystem::path log = dir.path() / "Brindlecast" / "exception.log";
  EXPECT_EQ(TApp::ExceptionLogFile(), log.string());
  EXPECT_NE(testsupport::ReadFile(log.string()).find("a fault of the windowed run"), std::string::npos);
}

// A fault log that an earlier version left in the folder named after the
// executable joins the data folder's one, its lines first; the old folder
// goes when nothing else is in it.
TEST(Application, AFaultLogOfTheExecutablesFolderJoinsTheDataFolder) {
  RegisterBrindlecastModelClasses();
  TApp::SetParams(std::vector<std::string>{});
  for (bool otherFileThere : {false, true}) {
    SCOPED_TRACE(otherFileThere);
    testsupport::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    TTestApp app;
    app.Init();
    ASSERT_NE(app.AppName, "Brindlecast");
    const std::filesystem::path oldFolder = dir.path() / app.AppName;
    std::filesystem::create_directories(oldFolder);
    testsupport::WriteFile((oldFolder / "exception.log").string(), "[2024-01-02 03:04:05:006] an old fault\n");
    if (otherFileThere) testsupport::WriteFile((oldFolder / "notes.txt").string(), "kept");
    std::filesystem::create_directories(dir.path() / "Brindlecast");
    testsupport::WriteFile(TApp::ExceptionLogFile(), "[2024-02-03 04:05:06:007] a later fault\n");
    EXPECT_EQ(app.Run(), 7);
    const std::string text = testsupport::ReadFile(TApp::ExceptionLogFile());
    EXPECT_EQ(text.rfind("[2024-01-02 03:04:05:006] an old fault\n[2024-02-03 04:05:06:007] a later fault\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("a fault of the windowed run"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(oldFolder / "exception.log"));
    EXPECT_EQ(std::filesystem::exists(oldFolder), otherFileThere);
  }
}
