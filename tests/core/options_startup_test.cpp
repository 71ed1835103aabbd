// Start-up settings: the program's data folder exists from start-up on; and
// the SQL helper base that the core keeps for database back ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "core/UAppSettings.h"
#include "core/UDBHelper.h"
#include "core/UDBObjectFactory.h"
#include "core/URttiUtil.h"

class TSqlTestDBHelper : public TDBHelper {
 public:
  bool NeedStringToDateFunction() const override { return true; }
};

namespace {

using testsupport::TempDir;

TEST(StartupSettings, DataFolderIsCreated) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  std::string folder = InitAppSettings();
  EXPECT_EQ(folder, (dir / "data").string() + "/Brindlecast/");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // A second start-up finds it there.
  EXPECT_EQ(InitAppSettings(), folder);
}

TEST(StartupSettings, FolderThatCannotBeCreatedFailsStartUp) {
  TempDir dir;
  // A plain file where the folder should be.
  testsupport::WriteFile(dir / "data" / "Brindlecast", "x");
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  try {
    InitAppSettings();
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot create \"" + (dir / "data").string() + "/Brindlecast\": File exists");
  }
}

TEST(DBHelper, DefaultsAndHelperByProviderName) {
  TDBHelper helper;
  EXPECT_EQ(helper.QuoteString("it's"), "it''s");
  EXPECT_EQ(helper.GetParamRef("p1"), ":p1");
  EXPECT_EQ(helper.GetStringToDateFunction(), "");
  EXPECT_EQ(helper.GetTestQuery(), "");
  TSqlTestDBHelper sql;
  try {
    sql.GetStringToDateFunction();
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Class: TSqlTestDBHelper Should implement GetStringToDateFunction");
  }

  EXPECT_THROW(TDBObjectFactory::CreateDBHelper("NoSuchProvider"), Exception);
}

}  // namespace
