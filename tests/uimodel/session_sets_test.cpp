// The one-item and many-item source and destination sets and the item maps:
// column selections per mode, the keys of many-to-many files, item names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "core/UConvertSession.h"
#include "core/UConvertSessionObjectFactory.h"
#include "helpers/SessionFixtures.h"
#include "ui/framework/model/UNItemDestSetOptions.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"
#include "ui/framework/model/UNToNItemMapOptions.h"

namespace {

// Checks how the item sets and item maps turn a folder of files into single items to import. Make
// builds a session over a folder holding a.csv and b.csv; the tests then pick an item by index and
// look at the file, columns and names that the source and destination options hold afterwards.
// Column selections behave differently for many-to-many and many-to-one sessions, so those tests
// run the same steps in both modes.
class SessionSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpSessionTestEnvironment(dir.path());
    std::filesystem::create_directories(dir / "in");
    // The header line supplies the three column names the tests expect, and both files share it.
    testsupport::WriteFile(dir / "in" / "a.csv", "id,name,age\r\n1,ann,30\r\n");
    testsupport::WriteFile(dir / "in" / "b.csv", "id,name,age\r\n2,bob,40\r\n");
    factory.AfterConstruction();
  }
  std::unique_ptr<TConvertSession> Make(const std::string& convertType, const std::string& dest) {
    auto options = std::make_unique<TConvertTypeOptions>();
    options->ConvertType = convertType;
    options->SourceType = "CsvSet";
    options->DestType = dest;
    auto session = factory.NewSession(std::move(options));
    auto* set = static_cast<TNItemSourceSetOptions*>(session->SourceSetOptions());
    // Set after the session exists, since the folder belongs to the choice options the factory
    // created. Items are then numbered within it: 0 is a.csv and 1 is b.csv.
    static_cast<TTestFolderChoiceOptions*>(set->ChoiceOptions())->SourceFolder = (dir / "in").string();
    return session;
  }
  testsupport::TempDir dir;
  TTestProductFactory factory;
};

TEST_F(SessionSetsTest, ColumnSelectionPerMode) {
  struct Case {
    std::string convertType, dest;
    bool mapColumns;
    // A value of 3 stands for all columns, which the options express as an empty selection and not
    // as three entries.
    size_t selected;  // columns read for item 1
  } cases[] = {
      {"FileSetToMongoCollectionSet", "MongoCollectionSet", false, 3},  // not mapped: all columns
      {"FileSetToMongoCollectionSet", "MongoCollectionSet", true, 1},
      {"FileSetToMongoCollection", "MongoCollection", false, 1},  // the saved selection stays
  };
  for (const Case& c : cases) {
    auto session = Make(c.convertType, c.dest);
    TSourceOptions* source = session->SourceSetOptions()->SourceOptions();
    EXPECT_EQ(source->SetType, c.convertType == "FileSetToMongoCollection" ? "SetTypeNTo1" : "SetTypeNToN");
    source->MapColumns = c.mapColumns;
    // The selection is made before ConfigItem, because it is ConfigItem that keeps or drops it
    // according to the mode and MapColumns.
    source->AddSelectedColumn(1);
    session->SourceSetOptions()->ConfigItem(1);
    EXPECT_EQ(source->GetSourceFileName(), "b.csv");
    EXPECT_EQ(source->ColumnNames, (TStringList{"id", "name", "age"}));
    EXPECT_EQ(source->SelectedColumns.size(), c.selected == 3 ? 0u : 1u) << c.convertType << c.mapColumns;
  }
}

TEST_F(SessionSetsTest, ManyToManyFilesWithoutMapColumnsKeepTheDefaults) {
  for (const char* convertType : {"FileSetToMongoCollectionSet", "FileSetToMongoCollection"}) {
    const bool nToN = std::string(convertType) == "FileSetToMongoCollectionSet";
    const std::string file = (dir / "s.mlx").string();
    // "Columns=2" without a MapColumns key: many-to-one keeps it as index "1", while many-to-many
    // drops it and ends up with an empty selection.
    testsupport::WriteFile(file, "[Import]\r\nSourceFolder=" + (dir / "in").string() + "\r\nColumns=2\r\n");
    auto session = Make(convertType, nToN ? "MongoCollectionSet" : "MongoCollection");
    session->SourceSetOptions()->LoadFromFile(file, "Import");
    TSourceOptions* source = session->SourceSetOptions()->SourceOptions();
    EXPECT_EQ(source->SelectedColumns, nToN ? TStringList{} : TStringList{"1"}) << convertType;
    // The first file is read either way.
    EXPECT_EQ(source->GetSourceFileName(), "a.csv");
    EXPECT_EQ(source->ColumnNames.size(), 3u);

    testsupport::WriteFile(file, "[Import]\r\nSourceFolder=" + (dir / "in").string() +
                                     "\r\nColumns=2\r\nMapColumns=1\r\n");
    // Loading again into the same options has to replace the selection. If it were added to, the
    // many-to-one case would hold "1" twice.
    session->SourceSetOptions()->LoadFromFile(file, "Import");
    EXPECT_EQ(source->SelectedColumns, TStringList{"1"}) << convertType;
  }
}

TEST_F(SessionSetsTest, ItemsAndNames) {
  auto session = Make("FileSetToMongoCollectionSet", "MongoCollectionSet");
  EXPECT_EQ(session->SourceSetOptions()->GetItemCount(), 2);
  EXPECT_EQ(session->SourceSetOptions()->GetItemDesc(), (dir / "in").string());
  auto* destSet = static_cast<TNItemDestSetOptions*>(session->DestSetOptions());
  // Both kinds of slash become underscores, so a path-like source name gives one flat item name.
  EXPECT_EQ(destSet->ContainOptions()->GetItemName("a\\b/c"), "a_b_c");
  destSet->ConfigItem({"orders", "a"});
  EXPECT_EQ(destSet->DestOptions()->GetDestName(), "orders");

  auto* map = static_cast<TNToNItemMapOptions*>(session->ItemMapOptions());
  // "gone.csv" is not in the folder, and setting the names does not fail on that; the error comes
  // only when the item is configured.
  map->SourceColumnOptions()->SetItemNames({"a.csv", "gone.csv", "b.csv"});
  map->Items()[1]->Include = false;
  EXPECT_EQ(map->GetItemCount(), 2);
  // Indexes count included items only. With the middle one excluded, the list is a.csv and b.csv,
  // so index 1 leads back to position 2 of the full list.
  EXPECT_EQ(map->GetOriginIndex(1), 2);
  map->ConfigOne(1);
  EXPECT_EQ(session->SourceSetOptions()->SourceOptions()->GetSourceFileName(), "b.csv");

  // An included item whose file is gone fails that item with its name.
  map->Items()[1]->Include = true;
  try {
    map->ConfigOne(1);
    // Reached only if nothing was thrown; FAIL returns from the test and is not caught below.
    FAIL() << "a missing source item";
  } catch (const Exception& e) {
    // The expected text joins folder and name with a literal "/", whatever separator the platform
    // prefers.
    EXPECT_EQ(e.Message(), "Can not find file: " + (dir / "in").string() + "/gone.csv");
  }

  // A one-file session has one item whatever its source holds.
  auto options = std::make_unique<TConvertTypeOptions>();
  options->ConvertType = "FileToMongoCollection";
  options->SourceType = "Csv";
  options->DestType = "MongoCollection";
  auto single = factory.NewSession(std::move(options));
  EXPECT_EQ(single->ItemCount(), 1);
  EXPECT_FALSE(single->Equals(*session));
  // Comparing the source sets of two modes directly is a cast error, whereas comparing the
  // sessions just gives false, so the session's Equals must not let this exception out.
  EXPECT_THROW(single->SourceSetOptions()->Equals(*session->SourceSetOptions()), EInvalidCast);
}

}  // namespace
