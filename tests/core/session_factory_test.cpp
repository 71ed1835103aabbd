// The session object factory: lookups by type and class kind with their
// error texts, creation by class name with the cast check, the session file
// extensions and the creators by import mode.
#include <gtest/gtest.h>

#include <string>

#include "core/UConvertSessionObjectFactory.h"
#include "core/UConvertSessionExecutor.h"
#include "core/UOutputer.h"
#include "helpers/SessionTestClasses.h"

namespace {

// Checks how session objects are chosen and built: a type and a class kind lead to a class name, a
// class name leads to a registered creator, and a step that fails raises an Exception whose exact
// text is compared. SetUp() registers the test classes and finishes the factory before a test body
// runs. Creators are registered through static calls, so they are not tied to one factory object,
// and a test that adds one takes it out again. Types() builds the conversion options by which the
// factory chooses, and MessageOf() turns a raised error into a string that can be compared.
class SessionFactoryTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each test gets its own factory, while
  // the static registration simply runs again.
  void SetUp() override {
    TTestSessionObjectFactory::RegisterClasses();
    factory.AfterConstruction();
  }
  TTestSessionObjectFactory factory;
};

// Returns the message of the Exception raised by the action. The fixed text for a normal return
// equals no expected message, so a comparison fails when nothing is raised. An exception not
// derived from Exception passes through to GoogleTest.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// The source adds only its single or set form to ConvertType, while the destination is copied as
// it stands: Memory and MongoCollection give "FileToMongoCollection". The caller owns the result
// and must keep it alive while a factory call uses the reference.
std::unique_ptr<TConvertTypeOptions> Types(const std::string& source, const std::string& dest) {
  auto options = std::make_unique<TConvertTypeOptions>();
  options->SourceType = source;
  options->DestType = dest;
  // The conditional yields a plain character pointer. The std::string operand makes the + a
  // concatenation, as two pointers cannot be added.
  options->ConvertType = (IsSetType(source) ? "FileSet" : "File") + std::string("To") + dest;
  return options;
}

// Two failures have different texts, "Result Empty" and "TryGetValue False", and both end with the
// type and kind asked for. Type names are case-sensitive here: "csv" fails although "Csv" is found
// in the next test.
TEST_F(SessionFactoryTest, LookupErrorsNameTypeAndKind) {
  struct Case {
    bool source;
    std::string type, kind, message;
  } cases[] = {
      {true, "csv", "SourceOptions",
       "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: csv/SourceOptions"},
      {true, "Excel", "SourceOptions",
       "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: Excel/SourceOptions"},
      {true, "Txt", "FileExportOptions",
       "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: "
       "Txt/FileExportOptions"},
      {false, "MongoCollection", "FileExportOptions",
       "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: "
       "MongoCollection/FileExportOptions"},
      {false, "Table", "DestOptions",
       "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: Table/DestOptions"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf([&] {
                // The class found is dropped, since only the raised text matters.
                c.source ? factory.GetSourceTypeClass(c.type, c.kind) : factory.GetDestTypeClass(c.type, c.kind);
              }),
              c.message)
        << c.type << "/" << c.kind;
  }
}

// Three type names share one source class. The lookup answers the class name without its leading
// T, while ClassName() of the created object includes it.
TEST_F(SessionFactoryTest, CsvAndTsvAreReadAsTxt) {
  for (const char* type : {"Txt", "Csv", "Tsv"}) {
    EXPECT_EQ(factory.GetSourceTypeClass(type, "SourceOptions"), "TestMemorySourceOptions") << type;
    std::unique_ptr<TSourceOptions> options = factory.NewSourceOptions(type);
    // ASSERT ends the test here on a null result, before the next line would dereference it.
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->ClassName(), "TTestMemorySourceOptions");
  }
}

// Ghost and Wrong both get past the lookup and fail later, at different steps. Ghost has no
// creator, and the text shows how the name is formed: "U" and "T" are put before
// GhostSourceOptions. Wrong has a creator, but its object is no TSourceOptions, so the cast check
// names the real class.
TEST_F(SessionFactoryTest, CreationByNameChecksTheClass) {
  EXPECT_EQ(MessageOf([&] { factory.NewSourceOptions("Ghost"); }),
            "Can not find class type: UGhostSourceOptions.TGhostSourceOptions");
  EXPECT_EQ(MessageOf([&] { factory.NewSourceOptions("Wrong"); }),
            "Cast Error: TObject to TSourceOptions, Real type: TTestWrongFamily");
  EXPECT_EQ(factory.NewDestOptions("MongoCollection")->ClassName(), "TTestMemoryDestOptions");
}

// The class asked for follows the form of the conversion: single to single needs T1To1Wizard, and
// set to set needs TNToNItemMapController. Dialogs are chosen by item type and dialog type. With
// no creator, the call raises an error that names the class, so a caller does not receive a null
// object.
TEST_F(SessionFactoryTest, UnregisteredCreatorsRaiseInsteadOfAnsweringNothing) {
  auto oneToOne = Types("Memory", "MongoCollection");
  auto manyToMany = Types("MemorySet", "MongoCollectionSet");
  EXPECT_EQ(MessageOf([&] { factory.NewWizard(*oneToOne); }), "Can not find class type: U1To1Wizard.T1To1Wizard");
  EXPECT_EQ(MessageOf([&] { factory.NewItemMapController(*manyToMany); }),
            "Can not find class type: UNToNItemMapController.TNToNItemMapController");
  EXPECT_EQ(MessageOf([&] { factory.NewDlg("MongoCollection", "Summary"); }),
            "Can not find class type: USimpleSummaryDlg.TSimpleSummaryDlg");
  EXPECT_EQ(MessageOf([&] { factory.NewDlg("TxtSet", "Convert"); }),
            "Can not find class type: UOutputAllDlg.TOutputAllDlg");

  // A creator registered by the user interface is used.
  TConvertSessionObjectFactory::RegisterCreator("TSimpleSummaryDlg", [](const TSessionObjectArgs&) {
    // TTestWrongFamily is the class that NewSourceOptions refuses above. NewDlg accepts it as a
    // TObject, so the test needs no real dialog.
    return std::unique_ptr<TObject>(new TTestWrongFamily());
  });
  EXPECT_NE(factory.NewDlg("MongoCollection", "Summary"), nullptr);
  // The registry outlasts this test. Left in place, this creator would break the expectation above
  // that TSimpleSummaryDlg is missing if the tests ran again in the same process.
  TConvertSessionObjectFactory::UnregisterCreator("TSimpleSummaryDlg");
}

// These combinations are refused before any class name is formed, so the text names the operation
// and describes the options. A single source with a set destination has no source set and no item
// map. A field map controller is refused even for single to single.
TEST_F(SessionFactoryTest, ImpossibleCombinationsNameTheOperation) {
  auto setDestSingleSource = Types("Memory", "MongoCollectionSet");
  EXPECT_EQ(MessageOf([&] { factory.NewSourceSetOptions(*setDestSingleSource); }),
            "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: " +
                setDestSingleSource->GetDesc());
  EXPECT_EQ(MessageOf([&] { factory.NewItemMapController(*setDestSingleSource); }),
            "TConvertSessionObjectFactory.NewItemMapController Error ConvertTypeOptions: " +
                setDestSingleSource->GetDesc());
  EXPECT_EQ(MessageOf([&] { factory.NewDlg("Txt", "Source"); }), "Error ItemType/DlgType: Txt/Source");
  auto oneToOne = Types("Memory", "MongoCollection");
  EXPECT_EQ(MessageOf([&] { factory.NewFieldMapController(*oneToOne); }),
            "TConvertSessionObjectFactory.NewFieldMapController Error ConvertTypeOptions: " + oneToOne->GetDesc());
}

// "/data/mlf" has no dot, so its last part is a name and not an extension. An unknown extension
// gives an empty conversion type and raises nothing.
TEST_F(SessionFactoryTest, SessionFileExtensionsIgnoreLetterCase) {
  struct Case {
    std::string file;
    bool isSession;
    std::string convertType;
  } cases[] = {
      {"/data/a.mlf", true, "FileToMongoCollection"},
      {"/data/a.MLF", true, "FileToMongoCollection"},
      {"/data/a.Mlm", true, "FileSetToMongoCollection"},
      {"/data/a.mla", true, "FileSetToMongoCollectionSet"},
      {"/data/a.csv", false, ""},
      {"/data/mlf", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(factory.IsSessionFile(c.file), c.isSession) << c.file;
    EXPECT_EQ(factory.GetConvertTypeByExt(ExtractFileExt(c.file)), c.convertType) << c.file;
  }
}

TEST_F(SessionFactoryTest, SettingsAndHelpers) {
  TSessionFileSetting setting = factory.GetSessionFileSetting("FileSetToMongoCollectionSet");
  EXPECT_EQ(setting.MRUListName, "FilesToCollectionsSessions");
  EXPECT_EQ(setting.FileExt, "mla");
  EXPECT_EQ(setting.SectionName, "Import");
  // An unknown conversion type gives a setting with empty fields, unlike the class lookups, which
  // raise.
  TSessionFileSetting none = factory.GetSessionFileSetting("Nothing");
  EXPECT_TRUE(none.MRUListName.empty() && none.FileFilter.empty() && none.FileExt.empty() && none.SectionName.empty());

  EXPECT_EQ(TConvertSessionObjectFactory::GetItemsText("TableSet"), "tables");
  EXPECT_EQ(TConvertSessionObjectFactory::GetItemsText("MongoCollectionSet"), "collections");
  EXPECT_EQ(TConvertSessionObjectFactory::GetItemsText("CsvSet"), "files");
  // The check matches exact names of single items: "Txt" passes, while "txt" and "TxtSet" do not.
  for (const char* t : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
    EXPECT_TRUE(TConvertSessionObjectFactory::IsFileItemType(t)) << t;
  for (const char* t : {"txt", "TxtSet", "MongoCollection"})
    EXPECT_FALSE(TConvertSessionObjectFactory::IsFileItemType(t)) << t;
  EXPECT_EQ(TConvertSessionObjectFactory::GetQualifiedClassName("TxtSourceOptions"),
            "UTxtSourceOptions.TTxtSourceOptions");
  EXPECT_EQ(TConvertSessionObjectFactory::GetOriginTypeName("Csv"), "Csv_Origin");

  std::unique_ptr<TSessionExecutor> executor = factory.NewSessionExecutor("a.mlf");
  // The cast only looks at the object. Ownership stays with the unique_ptr, and an object of
  // another class would give null.
  EXPECT_NE(dynamic_cast<TConvertSessionExecutor*>(executor.get()), nullptr);
  std::unique_ptr<TOutputer> outputer = factory.NewOutputer("a.mlf", "/tmp/run.log");
  ASSERT_NE(dynamic_cast<TLogConvertOutputer*>(outputer.get()), nullptr);
  EXPECT_EQ(outputer->LogFile(), "/tmp/run.log");
}

// A single source needs the model T1ItemSourceSetOptions. With its creator removed, NewSession
// raises the same text as a direct creation by name.
TEST_F(SessionFactoryTest, TheSetModelsComeFromRegisteredCreators) {
  // Without the model library's registration a session cannot be built.
  TConvertSessionObjectFactory::UnregisterCreator("T1ItemSourceSetOptions");
  auto oneToOne = Types("Memory", "MongoCollection");
  EXPECT_EQ(MessageOf([&] { factory.NewSession(*oneToOne); }),
            "Can not find class type: U1ItemSourceSetOptions.T1ItemSourceSetOptions");
}

}  // namespace
