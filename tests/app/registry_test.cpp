// The product's class registry and the command line's logon parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "core/UApp.h"
#include "core/URttiUtil.h"
#include "platform/URegistry.h"
#include "core/ULog.h"
#include "core/UConvertSession.h"
#include "excel/source/UAdaptiveExcelReader.h"
#include "excel/source/UExcelSourceOptions.h"
#include "mongo/UMongoConvertCmdLineProcessor.h"
#include "mongo/UMongoObjectFactory.h"
#include "sources/UJsonSourceOptions.h"
#include "sources/UTxtSourceOptions.h"
#include "sources/UXmlSourceOptions.h"
#include "ui/app/model/UAppSettings.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/mongo/model/UMongoCollectionsContainOptions.h"
#include "ui/source/model/UFolderChoiceOptions.h"

namespace {

// Drives a session factory through its lookups: extension to convert type, type and kind to class
// name, and item type and role to a created object or an exact error text. The fixture registers
// the model classes once per suite, and each test gets its own factory, but registered creators
// belong to the whole process. Tests that replace a page creator, the Excel creator or the
// application's parameters therefore undo that at their end. The later tests leave the factory
// aside and check which logon parameters a command line hands over and how the launch flag
// survives saving and loading.
class Registry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterBrindlecastModelClasses(); }
  TBrindlecastSessionObjectFactory factory;
};

// Turns a thrown Exception into its text so that error messages can be compared like values. A
// call that does not throw yields "(no error)", which then shows up as the mismatch. Other
// exception types are not caught here and end the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

TEST_F(Registry, ExtensionsAndSessionFileSettings) {
  struct Case {
    const char* Ext;
    const char* ConvertType;
    const char* List;
    const char* Filter;
  } cases[] = {
      {".mlf", "FileToMongoCollection", "FileToCollectionSessions", "File To Collection Session(*.mlf)|*.mlf"},
      {".mlm", "FileSetToMongoCollection", "FilesToCollectionSessions", "Files To Collection Session(*.mlm)|*.mlm"},
      {".mla", "FileSetToMongoCollectionSet", "FilesToCollectionsSessions",
       "Files To Collections Session(*.mla)|*.mla"},
  };
  // The convert type found from the extension is the key of the settings lookup, so a row checks
  // both directions: ".mlf" gives "FileToMongoCollection", whose settings must lead back to "mlf".
  for (const Case& c : cases) {
    EXPECT_EQ(factory.GetConvertTypeByExt(c.Ext), c.ConvertType);
    TSessionFileSetting s = factory.GetSessionFileSetting(c.ConvertType);
    EXPECT_EQ(s.MRUListName, c.List);
    EXPECT_EQ(s.FileFilter, c.Filter);
    // FileExt carries no dot, while the extension lookup takes one.
    EXPECT_EQ("." + s.FileExt, c.Ext);
    EXPECT_EQ(s.SectionName, "Import");
    EXPECT_TRUE(factory.IsSessionFile(std::string("/x/s") + c.Ext));
  }
  EXPECT_FALSE(factory.IsSessionFile("/x/s.txt"));
}

TEST_F(Registry, ClassesByKind) {
  struct Case {
    bool Source;
    const char* Type;
    const char* Kind;
    const char* Class;
  } cases[] = {
      {true, "Csv", "SourceOptions", "TxtSourceOptions"},
      {true, "Tsv", "SourceController", "TxtSourceController"},
      {true, "Excel", "SourceUIPackage", "ExcelSourceUIPackage"},
      {true, "Json", "SourceSetChoiceOptions", "FolderChoiceOptions"},
      {true, "Xml", "SourceSetChoiceController", "FolderChoiceController"},
      {false, "MongoCollection", "DestOptions", "MongoCollectionDestOptions"},
      {false, "MongoCollection", "DestSetContainOptions", "MongoCollectionsContainOptions"},
      {false, "MongoCollection", "DestSetContainUIPackage", "MongoCollectionsContainUIPackage"},
  };
  for (const Case& c : cases) {
    // The Source flag decides which of the two lookups the row exercises. Type and kind are
    // streamed out because the class name alone would not tell which row failed.
    EXPECT_EQ(c.Source ? factory.GetSourceTypeClass(c.Type, c.Kind) : factory.GetDestTypeClass(c.Type, c.Kind),
              c.Class)
        << c.Type << "/" << c.Kind;
  }
  // Class names alone do not prove that a class can be built, so the objects are created and their
  // dynamic type is checked. The temporary owner lives until the end of the full expression, so
  // the raw pointer is still valid when it is compared.
  EXPECT_NE(dynamic_cast<TTxtSourceOptions*>(factory.NewSourceOptions("Csv").get()), nullptr);
  EXPECT_NE(dynamic_cast<TJsonSourceOptions*>(factory.NewSourceOptions("Json").get()), nullptr);
  EXPECT_NE(dynamic_cast<TXmlSourceOptions*>(factory.NewSourceOptions("Xml").get()), nullptr);
  EXPECT_NE(dynamic_cast<TExcelSourceOptions*>(factory.NewSourceOptions("Excel").get()), nullptr);
  EXPECT_NE(dynamic_cast<TFolderChoiceOptions*>(factory.NewSourceSetChoiceOptions("Txt").get()), nullptr);
  EXPECT_NE(dynamic_cast<TMongoCollectionDestOptions*>(factory.NewDestOptions("MongoCollection").get()), nullptr);
  // The two lookups word their failures differently: an unknown source type reports an empty
  // result, a kind missing for a known destination type reports a failed TryGetValue.
  EXPECT_EQ(ErrorOf([&] { factory.GetSourceTypeClass("Sql", "SourceOptions"); }),
            "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: "
            "Sql/SourceOptions");
  EXPECT_EQ(ErrorOf([&] { factory.GetDestTypeClass("MongoCollection", "FileExportOptions"); }),
            "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: "
            "MongoCollection/FileExportOptions");
}

// A workbook of one sheet "March$" with the columns id and name, for the
// sample read of a loaded session.
class TMarchBook : public TExcelObject {
 public:
  // Does nothing, so the bytes of the data file are never parsed as a workbook.
  void OpenFile() override {}
  bool IsSheetDropped(int32_t) override { return false; }
  void LoadSheetNames() override { FSheetList.push_back("March$"); }
  // Two rows: the header in row 1 and a single data row.
  int32_t GetSheetRowCount(int32_t) override { return 2; }
  TStringList GetSheetHeaders(int32_t) override { return {"id", "name"}; }
  void SelectSheet(int32_t index) override { FCurrentSheetIndex = index; }
  void OpenSheet() override {}
  void CloseSheet() override {}
  TVariant GetCellValue(int32_t row, int32_t col) override { return TVariant(GetCellText(row, col)); }
  // Rows and columns count from 1. Cell (1, 2) takes header index 1, "name"; cell (2, 2) gives
  // "v2". In row 1 a column outside 1 to 2 makes at() throw.
  std::string GetCellText(int32_t row, int32_t col) override {
    return row == 1 ? GetSheetHeaders(0).at(size_t(col) - 1) : "v" + std::to_string(col);
  }
  std::string GetCellFmtText(int32_t row, int32_t col) override { return GetCellText(row, col); }
};

TEST_F(Registry, ExcelSessionsSaveAndLoad) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "sales.xlsx", "workbook");
  // Installed before the first session exists, so that a sample read of sales.xlsx meets the
  // in-memory book and not a real reader.
  SetNativeExcelObjectCreator([] { return std::make_unique<TMarchBook>(); });
  TConvertTypeOptions types;
  types.ConvertType = "FileToMongoCollection";
  types.SourceType = "Excel";
  types.DestType = "MongoCollection";
  std::unique_ptr<TConvertSession> saved = factory.NewSession(types);
  // A borrowed pointer into the session's options, usable only while `saved` lives.
  auto* source = dynamic_cast<TExcelSourceOptions*>(saved->SourceSetOptions()->SourceOptions());
  ASSERT_NE(source, nullptr);
  source->SetDataFile((dir / "sales.xlsx").string());
  source->SetSheet("March$");
  source->Header = true;
  const std::string file = (dir / "sales.mlf").string();
  saved->Save(file);
  const std::string text = testsupport::ReadFile(file);
  EXPECT_NE(text.find("SourceType=Excel\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Sheet=March$\r\n"), std::string::npos) << text;
  // A true boolean is stored as -1, and lines end in CRLF.
  EXPECT_NE(text.find("Header=-1\r\n"), std::string::npos) << text;

  // The convert type and source type are not passed in: the factory has to find them from the
  // file.
  std::unique_ptr<TConvertSession> loaded = factory.NewConvertSessionFromFile(file);
  auto* back = dynamic_cast<TExcelSourceOptions*>(loaded->SourceSetOptions()->SourceOptions());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Sheet, "March$");
  EXPECT_TRUE(back->Header);
  EXPECT_EQ(back->ItemName, "March");  // the sheet its sample was read from, without "$"
  EXPECT_EQ(back->SourceFile, (dir / "sales.xlsx").string());
  EXPECT_TRUE(loaded->Equals(*saved));
  // The test never sets column names. These match the header row of the in-memory book.
  EXPECT_EQ(back->ColumnNames, (TStringList{"id", "name"}));
  // The creator is process-wide, so it is cleared for the tests that follow.
  SetNativeExcelObjectCreator(nullptr);
}

TEST_F(Registry, WindowClassesNeedTheUserInterface) {
  // Pages, packages and controllers come with the user interface; without
  // it they are named in the error.
  struct Case {
    const char* ItemType;
    const char* Role;
    const char* Error;
  } cases[] = {
      {"Tsv", "Source", "Can not find class type: UOpenTxtDlg.TOpenTxtDlg"},
      {"CsvSet", "SourceSet", "Can not find class type: UOpenFolderDlg.TOpenFolderDlg"},
      {"MongoCollectionSet", "DestSet", "Can not find class type: UDestMongoCollectionListDlg.TDestMongoCollectionListDlg"},
      {"Csv", "SourceFirst", "Error ItemType/DlgType: Csv/SourceFirst"},
      {"csv", "Source", "Error ItemType/DlgType: csv/Source"},
  };
  // Two kinds of failure are told apart. A known pair whose class is not registered names the
  // class; a pair without a mapping names the pair. "csv" fails in the second way because item
  // types are case-sensitive.
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { factory.NewDlg(c.ItemType, c.Role); }), c.Error);
  EXPECT_EQ(ErrorOf([&] { factory.NewSourceController("Csv"); }),
            "Can not find class type: UTxtSourceController.TTxtSourceController");
}

TEST_F(Registry, PagesGetTheirFlavourAndFilters) {
  // Stand-ins for the pages the user interface registers.
  struct TPage : TObject {
    std::string Class, Type, SetType;
  };
  const char* pageClasses[] = {"TOpenTxtDlg", "TOpenFolderDlg", "TOpenJsonDlg", "TSetMongoCollectionDlg"};
  for (const char* name : pageClasses) {
    // The lambda copies the pointer, not the text. That is enough because the names are string
    // literals, which outlive the registered creators. The page records its arguments so that the
    // test can see what the factory passed on.
    TConvertSessionObjectFactory::RegisterCreator(name, [name](const TSessionObjectArgs& args) {
      auto page = std::make_unique<TPage>();
      page->Class = name;
      page->Type = args.Type;
      page->SetType = args.SetType;
      return page;
    });
  }
  struct Case {
    const char* ItemType;
    const char* Role;
    const char* Class;
    const char* Flavour;
    const char* Filters;
  } cases[] = {
      {"Tsv", "Source", "TOpenTxtDlg", "Tsv", ""},
      {"Csv", "Source", "TOpenTxtDlg", "Csv", ""},
      {"TxtSet", "SourceFirst", "TOpenTxtDlg", "Txt", ""},
      {"CsvSet", "SourceSet", "TOpenFolderDlg", "CsvSet", "*.csv;*.*"},
      {"TxtSet", "SourceSet", "TOpenFolderDlg", "TxtSet", "*.txt;*.dat;*.*"},
      {"JsonSet", "SourceSet", "TOpenFolderDlg", "JsonSet", "*.json;*.dat;*.*"},
      {"JsonSet", "SourceFirst", "TOpenJsonDlg", "JsonSet", ""},
      {"MongoCollection", "Dest", "TSetMongoCollectionDlg", "MongoCollection", ""},
  };
  for (const Case& c : cases) {
    // `object` keeps the ownership; `page` is only a typed view of it.
    std::unique_ptr<TObject> object = factory.NewDlg(c.ItemType, c.Role);
    auto* page = dynamic_cast<TPage*>(object.get());
    // Stops the test before a null page would be dereferenced.
    ASSERT_NE(page, nullptr) << c.ItemType << "/" << c.Role;
    EXPECT_EQ(page->Class, c.Class) << c.ItemType << "/" << c.Role;
    EXPECT_EQ(page->Type, c.Flavour) << c.ItemType << "/" << c.Role;
    EXPECT_EQ(page->SetType, c.Filters) << c.ItemType << "/" << c.Role;
  }
  // Back to "not registered" for the other tests of this program.
  for (const char* name : pageClasses)
    TConvertSessionObjectFactory::RegisterCreator(name, [](const TSessionObjectArgs&) { return nullptr; });
  // A creator that returns null must be reported just like a class that was never registered.
  EXPECT_EQ(ErrorOf([&] { factory.NewDlg("Tsv", "Source"); }), "Can not find class type: UOpenTxtDlg.TOpenTxtDlg");
}

TEST(CmdLineLogon, ParametersHandedToTheLogon) {
  struct Case {
    std::vector<std::string> Params;
    bool FromCmd;
    std::string Port;
  } cases[] = {
      {{"session=a.mlf", "Host=h", "Database=d"}, true, "27017"},
      {{"session=a.mlf", "Host=h", "port=1234", "Database=d"}, true, "1234"},
      {{"session=a.mlf", "mongo_server=h"}, true, "27017"},
      {{"session=a.mlf", "Host=h", "Port=1234"}, false, "1234"},
      {{"session=a.mlf", "logfile=x.log"}, false, "27017"},
      // The logon also reads the mongo_ names; their port is kept.
      {{"session=a.mlf", "mongo_host=h", "mongo_port=1234", "mongo_database=d"}, true, ""},
      // A parameter that is not name=value names nothing.
      {{"session=a.mlf", "my_database"}, false, "27017"},
  };
  for (const Case& c : cases) {
    // The same list goes to the application and to the processor, so both sources of parameters
    // agree whichever one is read.
    TApp::SetParams(c.Params);
    TMongoConvertCmdLineProcessor p;
    p.Params = c.Params;
    // This answer and the handed list are separate: Host and Port without Database answer false,
    // yet port 1234 is still handed over.
    EXPECT_EQ(p.HasCmdLogonParams(), c.FromCmd);
    TStringList handed = p.CmdLogonParams();
    std::string port;
    // Takes the text after "Port=" or "port=", five characters in both cases. An empty value is
    // skipped by the length test, and a later match replaces an earlier one. "mongo_port=1234"
    // does not match, which is why that row expects an empty port.
    for (const std::string& line : handed)
      if (line.size() > 5 && (line.compare(0, 5, "Port=") == 0 || line.compare(0, 5, "port=") == 0))
        port = line.substr(5);
    EXPECT_EQ(port, c.Port);
  }
  // Empties the process-wide parameters again for later tests.
  TApp::SetParams(std::vector<std::string>{});
}

TEST(CmdLineLogon, TheLogonGetsTheDefaultPortOrFailsOnABadOne) {
  // No server needs to listen: the connection's settings are what counts.
  struct Case {
    std::vector<std::string> Params;
    int32_t Port;
    const char* Error;  // a part of the logged error, "" to skip
  } cases[] = {
      {{"session=a.mlf", "Host=127.0.0.1", "Database=d"}, 27017, ""},
      {{"session=a.mlf", "mongo_host=127.0.0.1", "mongo_port=1", "mongo_database=d"}, 1,
       "Can not via cmd login database d. "},
      {{"session=a.mlf", "Host=127.0.0.1", "Port=abc", "Database=d"}, 27017, "'abc' is not a valid integer value"},
  };
  TLogger& log = TLog::GetLogger("cmdline");
  for (const Case& c : cases) {
    // A new factory per case, so a port set by one row cannot show up in the next.
    TMongoObjectFactory target;
    TMongoConvertCmdLineProcessor p;
    p.Params = c.Params;
    p.SessionFile = "a.mlf";
    p.SetTargetFactory(&target);
    p.Logger = &log;
    TMemoryLogAppender lines;
    // The appender lives on the stack and the logger outlasts it, so it is removed right after
    // Logon, before the checks and before its scope ends.
    log.AddAppender(&lines);
    const bool connected = p.Logon();
    log.RemoveAppender(&lines);
    // Checked whether or not the logon succeeded. For "Port=abc" the connection keeps 27017.
    EXPECT_EQ(target.Connection().Port, c.Port) << c.Params[2];
    // The row without an error text also skips the connection result, since that depends on
    // whether a server happens to listen on the default port.
    if (*c.Error) {
      EXPECT_FALSE(connected);
      EXPECT_NE(lines.GetText().find(std::string("[error]\t") + c.Error), std::string::npos) << lines.GetText();
    }
  }
}

TEST(AppSettings, NotShowLaunchReadings) {
  struct Case {
    const char* Text;
    bool ShowLaunch;
  } cases[] = {{"", true}, {"-1", false}, {"0", true}, {"True", false}, {"false", true}, {"maybe", true}};
  // The stored flag means "do not show", hence the negation: "True" reads as true and hides the
  // window, while empty or unknown text such as "maybe" reads as false and shows it.
  for (const Case& c : cases) EXPECT_EQ(!TAppSettings::ReadBoolText(c.Text), c.ShowLaunch) << c.Text;

  testsupport::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // Set to the opposite of the expected result, so that the check fails if Load leaves the value
  // alone.
  TAppSettings::ShowLaunch = false;
  TAppSettings::Load();  // no value yet: shown, and an empty value is left
  EXPECT_TRUE(TAppSettings::ShowLaunch);
  {
    // The block closes the registry object before Save and Load use the same key again.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(TAppSettings::RegistryKey, false));
    ASSERT_TRUE(registry.ValueExists("NotShowLaunch"));
    EXPECT_EQ(registry.ReadString("NotShowLaunch"), "");
  }
  TAppSettings::ShowLaunch = false;
  TAppSettings::Save();
  // Flipped after saving, so the false found below can only come from the stored value.
  TAppSettings::ShowLaunch = true;
  TAppSettings::Load();
  EXPECT_FALSE(TAppSettings::ShowLaunch);
}
