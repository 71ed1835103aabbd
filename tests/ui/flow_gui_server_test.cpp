// The real road of a saved one-file session through the windows: the session
// is loaded into the real text and MongoDB pages through the real set
// controllers and small page controllers of this test (the pages' own
// controllers are not part of this build), another CSV is typed into the file
// box, the controllers save, and the saved file run from the command line
// leaves the new CSV's rows in the collection.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "NameSweep.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "core/URttiUtil.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UItemSetControllers.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/source/USourcePageShape.h"

using testsupport::TempDir;
using testsupport::WriteFile;

class TFlowTxtPackage : public TSourceUIPackage {
 public:
  TFilenameComboEdit* DataFile = nullptr;
  void Bind(QWidget* page) override { DataFile = BindFileBox(page, TFileBoxPage::Text, SetType).DataFile; }
};

class TFlowTxtView : public TDataConvertView {
 public:
  explicit TFlowTxtView(TFlowTxtPackage& p) : Package(p) {
    SetControlEvent(p.DataFile, "OnEditChange", [this](QObject* s) { DoChange(s); });
    RegisterEvent(p.DataFile, "OnEditChange");
    p.DataFile->SetRegKey(RecentListKey(TextRecentListName(p.DataFile->DefaultExt)));
  }
  TFlowTxtPackage& Package;
};

class TFlowTxtController : public TSourcePageController<TTxtSourceOptions, TFlowTxtPackage, TFlowTxtView> {
 public:
  void SetSourceFile(const std::string& fileName) override { PageView()->Package.DataFile->SetFileName(fileName); }
  // The text options keep the one file of a one-file import in their file
  // choice as well.
  void SaveViewToOptions() override {
    const std::string name = PageView()->Package.DataFile->FileName();
    PageOptions()->FileChoice.FileName = name;
    PageOptions()->SetDataFile(name);
  }

 protected:
  void LoadValues() override { PageView()->Package.DataFile->SetFileName(PageOptions()->SourceFile); }
};

class TFlowMongoPackage : public TPartUIPackage {
 public:
  QComboBox* Collection = nullptr;
  QComboBox* LoadType = nullptr;
  void Bind(QWidget* page) override {
    Collection = FindControl<QComboBox>(page, "cbbDestCollection");
    LoadType = FindControl<QComboBox>(page, "cbbLoadType");
  }
};

class TFlowMongoController : public TDestController {
 public:
  void InitUI() override {
    FPackage = &CheckedCast<TFlowMongoPackage>(*UIPart());
    SetView(std::make_unique<TDataConvertView>());
  }
  void SetOptions(TDataConvertModel* model) override {
    TDestController::SetOptions(model);
    FDest = model ? &CheckedCast<TMongoCollectionDestOptions>(*model) : nullptr;
  }
  void LoadOptionsToView() override {
    TDataConvertView::TQuiet quiet(View());
    FPackage->Collection->setEditText(QString::fromStdString(FDest->Collection));
    FPackage->LoadType->setCurrentText(QString::fromStdString(FDest->LoadType));
  }
  void SaveViewToOptions() override {
    FDest->Collection = FPackage->Collection->currentText().toStdString();
    FDest->LoadType = FPackage->LoadType->currentText().toStdString();
  }
  void ViewData() override {}

 private:
  TFlowMongoPackage* FPackage = nullptr;
  TMongoCollectionDestOptions* FDest = nullptr;
};

template <class T>
static T* TakeAs(std::unique_ptr<TObject>& owner, std::unique_ptr<TObject> made) {
  owner = std::move(made);
  auto* typed = dynamic_cast<T*>(owner.get());
  EXPECT_NE(typed, nullptr);
  return typed;
}

TEST(RealFlow, SavedSessionThroughThePagesAndBack) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TRttiUtil::RegisterClass<TFlowTxtPackage>("UTxtSourceUIPackage.TTxtSourceUIPackage");
  TRttiUtil::RegisterClass<TFlowTxtController>("UTxtSourceController.TTxtSourceController");
  TRttiUtil::RegisterClass<TFlowMongoPackage>("UMongoCollectionDestUIPackage.TMongoCollectionDestUIPackage");
  TRttiUtil::RegisterClass<TFlowMongoController>("UMongoCollectionDestController.TMongoCollectionDestController");

  TempDir dir;
  const std::string db = testsupport::UniqueName("flow");
  WriteFile(dir / "old.csv", "id,city\n1,Oslo\n");
  WriteFile(dir / "new.csv", "id,city\n7,Lima\n8,Pune\n9,Kobe\n");
  const std::string saved = (dir / "saved.mlf").string();
  apptest::Keys keys = {{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Csv"}, {"DestType", "MongoCollection"}};
  for (auto& kv : apptest::CsvSourceKeys((dir / "old.csv").string())) keys.push_back(kv);
  for (auto& kv : apptest::Keys{{"Collection", "cities"}, {"LoadType", "Replace"}, {"DestFields", "id|city"}})
    keys.push_back(kv);
  WriteFile(saved, apptest::SessionText(keys, nullptr, ""));

  TBrindlecastSessionObjectFactory factory;
  std::unique_ptr<TConvertSession> session = factory.NewConvertSessionFromFile(saved);
  const TConvertTypeOptions& types = *session->ConvertTypeOptions();

  std::unique_ptr<TObject> sourcePageObj = factory.NewDlg(types.SourceType, "Source");
  std::unique_ptr<TObject> destPageObj = factory.NewDlg(types.DestType, "Dest");
  auto* sourcePage = dynamic_cast<TWizardDlg*>(sourcePageObj.get());
  auto* destPage = dynamic_cast<TWizardDlg*>(destPageObj.get());
  ASSERT_TRUE(sourcePage && destPage);
  EXPECT_EQ(sourcePage->ClassName(), "TOpenTxtDlg");
  EXPECT_EQ(destPage->ClassName(), "TSetMongoCollectionDlg");

  std::unique_ptr<TObject> sourcePartObj, destPartObj, sourceSetObj, destSetObj;
  auto* sourcePart = TakeAs<TPartUIPackage>(sourcePartObj, factory.NewSourceAreaUIPackage(types));
  auto* destPart = TakeAs<TPartUIPackage>(destPartObj, factory.NewDestAreaUIPackage(types));
  auto* sourceSet = TakeAs<T1ItemSourceSetController>(sourceSetObj, factory.NewSourceSetController(types));
  auto* destSet = TakeAs<T1ItemDestSetController>(destSetObj, factory.NewDestSetController(types));
  ASSERT_TRUE(sourcePart && destPart && sourceSet && destSet);
  sourcePart->Bind(sourcePage);
  destPart->Bind(destPage);
  sourceSet->SetOptions(session->SourceSetOptions());
  destSet->SetOptions(session->DestSetOptions());
  destSet->SetSourceSetOptions(session->SourceSetOptions());
  sourceSet->Init(sourcePart);
  destSet->Init(destPart);
  int changes = 0;
  sourceSet->OnChange = [&](QObject*) { ++changes; };

  sourceSet->LoadSessionOptions();
  destSet->LoadSessionOptions();
  EXPECT_EQ(changes, 0);
  auto* box = FindControl<TFilenameComboEdit>(sourcePage, "edtDataFile");
  EXPECT_EQ(box->FileName(), (dir / "old.csv").string());
  EXPECT_EQ(FindControl<QComboBox>(destPage, "cbbDestCollection")->currentText(), "cities");
  EXPECT_EQ(FindControl<QComboBox>(destPage, "cbbLoadType")->currentText(), "Replace");

  // The user types the other file and presses Enter.
  sourcePage->show();
  box->LineEdit()->setFocus();
  box->LineEdit()->selectAll();
  QTest::keyClicks(box->LineEdit(), QString::fromStdString((dir / "new.csv").string()));
  EXPECT_EQ(changes, 0);
  QTest::keyClick(box->LineEdit(), Qt::Key_Return);
  EXPECT_EQ(changes, 1);

  sourceSet->SaveSessionOptions();
  destSet->SaveSessionOptions();
  const std::string next = (dir / "next.mlf").string();
  session->Save(next);
  EXPECT_NE(testsupport::ReadFile(next).find("SourceFile=" + (dir / "new.csv").string()), std::string::npos)
      << testsupport::ReadFile(next);

  const apptest::RunResult r =
      apptest::RunExe({"session=" + next, "logfile=" + (dir / "run.log").string(), "Host=" + server.host,
                       "Port=" + std::to_string(server.port), "Database=" + db},
                      dir.path());
  EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(dir / "run.log");
  EXPECT_EQ(apptest::CountDocs(server, db, "cities"), 3);
  EXPECT_EQ(apptest::CountDocs(server, db, "cities", "{ \"id\" : 8, \"city\" : \"Pune\" }"), 1);
  apptest::DropDatabase(server, db);
}
