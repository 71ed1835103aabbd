// The product's class registry and the command line's logon parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "core/UApp.h"
#include "core/URttiUtil.h"
#include "mongo/UMongoConvertCmdLineProcessor.h"
#include "sources/UJsonSourceOptions.h"
#include "sources/UTxtSourceOptions.h"
#include "sources/UXmlSourceOptions.h"
#include "ui/app/model/UAppSettings.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/mongo/model/UMongoCollectionsContainOptions.h"
#include "ui/source/model/UFolderChoiceOptions.h"

namespace {

class Registry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterBrindlecastModelClasses(); }
  TBrindlecastSessionObjectFactory factory;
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
  for (const Case& c : cases) {
    EXPECT_EQ(factory.GetConvertTypeByExt(c.Ext), c.ConvertType);
    TSessionFileSetting s = factory.GetSessionFileSetting(c.ConvertType);
    EXPECT_EQ(s.MRUListName, c.List);
    EXPECT_EQ(s.FileFilter, c.Filter);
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
    EXPECT_EQ(c.Source ? factory.GetSourceTypeClass(c.Type, c.Kind) : factory.GetDestTypeClass(c.Type, c.Kind),
              c.Class)
        << c.Type << "/" << c.Kind;
  }
  EXPECT_NE(dynamic_cast<TTxtSourceOptions*>(factory.NewSourceOptions("Csv").get()), nullptr);
  EXPECT_NE(dynamic_cast<TJsonSourceOptions*>(factory.NewSourceOptions("Json").get()), nullptr);
  EXPECT_NE(dynamic_cast<TXmlSourceOptions*>(factory.NewSourceOptions("Xml").get()), nullptr);
  EXPECT_NE(dynamic_cast<TFolderChoiceOptions*>(factory.NewSourceSetChoiceOptions("Txt").get()), nullptr);
  EXPECT_NE(dynamic_cast<TMongoCollectionDestOptions*>(factory.NewDestOptions("MongoCollection").get()), nullptr);
  EXPECT_EQ(ErrorOf([&] { factory.GetSourceTypeClass("Sql", "SourceOptions"); }),
            "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: "
            "Sql/SourceOptions");
  EXPECT_EQ(ErrorOf([&] { factory.GetDestTypeClass("MongoCollection", "FileExportOptions"); }),
            "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: "
            "MongoCollection/FileExportOptions");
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
  for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { factory.NewDlg(c.ItemType, c.Role); }), c.Error);
  EXPECT_EQ(ErrorOf([&] { factory.NewSourceController("Csv"); }),
            "Can not find class type: UTxtSourceController.TTxtSourceController");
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
  };
  for (const Case& c : cases) {
    TApp::SetParams(c.Params);
    TMongoConvertCmdLineProcessor p;
    p.Params = c.Params;
    EXPECT_EQ(p.HasCmdLogonParams(), c.FromCmd);
    TStringList handed = p.CmdLogonParams();
    std::string port;
    for (const std::string& line : handed)
      if (line.size() > 5 && (line.compare(0, 5, "Port=") == 0 || line.compare(0, 5, "port=") == 0))
        port = line.substr(5);
    EXPECT_EQ(port, c.Port);
  }
  TApp::SetParams(std::vector<std::string>{});
}

TEST(AppSettings, NotShowLaunchReadings) {
  struct Case {
    const char* Text;
    bool ShowLaunch;
  } cases[] = {{"", true}, {"-1", false}, {"0", true}, {"True", false}, {"false", true}, {"maybe", true}};
  for (const Case& c : cases) EXPECT_EQ(!TAppSettings::ReadBoolText(c.Text), c.ShowLaunch) << c.Text;

  testsupport::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  TAppSettings::ShowLaunch = false;
  TAppSettings::Load();  // no value yet: shown, and an empty value is left
  EXPECT_TRUE(TAppSettings::ShowLaunch);
  TAppSettings::ShowLaunch = false;
  TAppSettings::Save();
  TAppSettings::ShowLaunch = true;
  TAppSettings::Load();
  EXPECT_FALSE(TAppSettings::ShowLaunch);
}
