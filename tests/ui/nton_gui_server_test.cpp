// Many files into many collections: the Map Items columns with stand-in
// kinds, then against the local server the collection-list page, the Map
// Items page with its Map Fields dialog, the question before "Replace" drops
// existing collections, and the whole road from the main window to the run,
// the saved session run again from the command line and opened again.
// The folders come from tests/ui/fixtures/make_nton_fixtures.py.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>

#include "GuiChecks.h"
#include "ProductTestApp.h"
#include "FakeLogon.h"
#include "FolderFixtures.h"
#include "HeldReplies.h"
#include "MainWindowSteps.h"
#include "ModalSteps.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "core/UConvertMiscOptions.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/URttiUtil.h"
#include "mongo/UCustomMongoLogonForm.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoLogon.h"
#include "ui/app/UUIClassRegistration.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UNToNItemMapController.h"
#include "ui/framework/URadioGroup.h"
#include "ui/framework/UWizardHost.h"
#include "ui/mongo/UDestMongoCollectionListDlg.h"
#include "ui/mongo/UItemMapDlg.h"
#include "ui/mongo/UMapFieldsDlg.h"
#include "ui/mongo/UMongoCollectionItemMapController.h"
#include "ui/mongo/UMongoCollectionsContainController.h"
#include "ui/mongo/UMongoServerWait.h"
#include "ui/mongo/model/UFieldsMapText.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/UMongoQueryForm.h"
#include "ui/shell/USelectSourceFileTypeDlg.h"
#include "ui/shell/USessionSaveDlg.h"
#include "ui/wizards/UNItemConvertExecuteUIPackage.h"
#include "ui/wizards/UNToNWizard.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

using F = TConvertSessionObjectFactory;

void EnsureApp() {
  ProductTestApp();
}

void LogOn(const testsupport::ServerInfo& server, const std::string& database) {
  EnsureApp();
  TargetMongoObjectFactory->Logon().Logoff();
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().LogonFromCmd(
      {"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + database}));
}

void Insert(const std::string& collection, const std::string& docsJson) {
  TargetMongoObjectFactory->Connection().RunCommand("{ \"insert\" : \"" + collection + "\", \"documents\" : [" +
                                                    docsJson + "] }");
}

std::shared_ptr<TConvertTypeOptions> NToNTypes() {
  auto types = std::make_shared<TConvertTypeOptions>();
  types->ConvertType = "FileSetToMongoCollectionSet";
  types->SourceType = "CsvSet";
  types->DestType = "MongoCollectionSet";
  types->SourceStoreType = "File";
  return types;
}

std::unique_ptr<TNToNWizard> NewWizard() {
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(*NToNTypes());
  auto* wizard = dynamic_cast<TNToNWizard*>(made.get());
  EXPECT_NE(wizard, nullptr);
  if (!wizard) return nullptr;
  (void)made.release();
  wizard->Modal = false;
  return std::unique_ptr<TNToNWizard>(wizard);
}

void Click(QWidget* page, const char* button) {
  auto* b = FindControl<QPushButton>(page, button);
  ASSERT_TRUE(b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Folder page (recursive, Preview, Next) and first-file page (header, Next).
void ChooseFolder(TNToNWizard& w, const fs::path& folder, bool recursive) {
  TWizardDlg* page = w.SourceSetDlg();
  ASSERT_EQ(w.CurrentPage(), page);
  FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->SetDirectory(folder.string());
  auto* sub = FindControl<QCheckBox>(page, "chkRecursive");
  if (sub->isChecked() != recursive) QTest::mouseClick(sub, Qt::LeftButton);
  Click(page, "btnPreview");
  Click(page, "btnNext");
  ASSERT_EQ(w.CurrentPage(), w.SourceFirstDlg());
  auto* header = FindControl<QCheckBox>(w.SourceFirstDlg(), "chkHeader");
  if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
  Click(w.SourceFirstDlg(), "btnNext");
  ASSERT_EQ(w.CurrentPage(), w.DestDlg());
}

void ChooseImportType(TNToNWizard& w, const QString& type) {
  auto* group = FindControl<TRadioGroup>(w.DestDlg(), "rgConvertType");
  group->SetItemIndex(group->Items().indexOf(type));
}

TGrid* TablesOf(TNToNWizard& w) { return FindControl<TGrid>(w.ItemMapDlg(), "grdTables"); }

int RowOf(TGrid* grid, const std::string& source) {
  for (int row = 0; row < grid->rowCount(); ++row)
    if (grid->Cell(1, row).toStdString() == source) return row;
  ADD_FAILURE() << "no row " << source;
  return -1;
}

std::string DestOf(TGrid* grid, const std::string& source) {
  const int row = RowOf(grid, source);
  return row < 0 ? std::string() : grid->Cell(2, row).toStdString();
}

void ClickCell(TGrid* grid, int row, int column) {
  const QRect rect = grid->visualItemRect(grid->item(row, column));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

TMongoCollectionItemMapDestColumnOptions& DestColumnOf(TNToNWizard& w) {
  auto& map = dynamic_cast<TNToNItemMapOptions&>(*w.Session().ItemMapOptions());
  return dynamic_cast<TMongoCollectionItemMapDestColumnOptions&>(*map.DestColumnOptions());
}

std::string StoredMap(TNToNWizard& w, const std::string& source) {
  return ValueOfName(DestColumnOf(w).FieldsMaps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(source));
}

std::string ItemsText(const std::string& map) {
  std::string text;
  for (const TFieldsMapItem& item : FieldsMapFromText(map))
    text += std::string(item.Include ? "+" : "-") + item.Source + ">" + item.Dest + " ";
  return text;
}

// ---- stand-in column kinds

std::vector<std::string> GLog;

class TFakeSourceView : public TItemMapSourceColumnView {
 public:
  explicit TFakeSourceView(TItemMapUIPackage& p) : TItemMapSourceColumnView(p) { InitColumn(); }
  void InitColumn() override { GLog.push_back("source.InitColumn"); }
};

class TFakeDestView : public TItemMapDestColumnView {
 public:
  explicit TFakeDestView(TItemMapUIPackage& p) : TItemMapDestColumnView(p) { InitColumn(); }
  void InitColumn() override {}
};

class TSpySource : public TItemMapSourceColumnController {
 public:
  void InitUI() override { SetView(std::make_unique<TFakeSourceView>(CheckedCast<TItemMapUIPackage>(*UIPart()))); }
  void LoadSourceItems() override { GLog.push_back("source.LoadSourceItems"); }
};

class TSpyDest : public TItemMapDestColumnController {
 public:
  void InitUI() override {
    SetDestView(std::make_unique<TFakeDestView>(CheckedCast<TItemMapUIPackage>(*UIPart())));
    TItemMapDestColumnController::InitUI();
  }
  void SourceChanged() override { GLog.push_back("dest.SourceChanged"); }
  void DestChanged() override { GLog.push_back("dest.DestChanged"); }
  void AfterConvert() override { GLog.push_back("dest.AfterConvert"); }
};

class TSpyFields : public TItemMapFiledsConfigColumnController {
 public:
  void Refresh() override { GLog.push_back("fields.Refresh"); }
};

class TSpyFactory : public TBrindlecastSessionObjectFactory {
 public:
  std::unique_ptr<TObject> NewItemMapSourceColumnController(const std::string&) override {
    return std::make_unique<TSpySource>();
  }
  std::unique_ptr<TObject> NewItemMapDestColumnController(const std::string&) override {
    return std::make_unique<TSpyDest>();
  }
  std::unique_ptr<TObject> NewItemMapFiledsConfigColumnController(const std::string&) override {
    return std::make_unique<TSpyFields>();
  }
};

struct TMapPage {
  TItemMapDlg Page;
  TItemMapUIPackage Package;
  TMapPage() {
    Package.Bind(&Page);
    Page.show();
  }
  TGrid* Grid() const { return Package.TablesGrid; }
};

}  // namespace

// ---- the columns with stand-in kinds (no server)

TEST(ItemMapColumns, FillCheckSelectAndValidate) {
  TScriptedServicesScope scope;
  TMapPage p;
  GLog.clear();
  TFakeSourceView view(p.Package);
  EXPECT_EQ(GLog, std::vector<std::string>{"source.InitColumn"});
  int changes = 0;
  view.OnChange = [&](QObject*) { ++changes; };

  // An empty grid is filled by CheckItems; every row checked.
  view.CheckItems({"orders.csv", "sub/items.csv", "Customers.csv"});
  ASSERT_EQ(p.Grid()->rowCount(), 3);
  EXPECT_EQ(view.GetCheckedItems(), (TStringList{"orders.csv", "sub/items.csv", "Customers.csv"}));
  // Checks exactly the named rows; a file name is exact (ORDERS.CSV is
  // another file than orders.csv).
  const struct {
    TStringList names;
    TStringList checked;
  } cases[] = {
      {{"orders.csv", "Customers.csv"}, {"orders.csv", "Customers.csv"}},
      {{"ORDERS.CSV", "customers.csv", "sub/items.csv", "gone.csv"}, {"sub/items.csv"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    view.CheckItems(c.names);
    EXPECT_EQ(view.GetCheckedItems(), c.checked) << ::testing::PrintToString(c.names);
  }
  // Select All / Select None check every row and report no change.
  QTest::mouseClick(p.Package.SelectAllButton, Qt::LeftButton);
  EXPECT_EQ(view.GetCheckedItems().size(), 3u);
  QTest::mouseClick(p.Package.SelectNoneButton, Qt::LeftButton);
  EXPECT_TRUE(view.GetCheckedItems().empty());
  EXPECT_EQ(changes, 0);
  // Nothing checked: the message, the focus on the grid.
  p.Page.activateWindow();
  EXPECT_TRUE(WindowActive(&p.Page));
  scope.Services().Expect("ShowMessage");
  EXPECT_FALSE(view.Validate());
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text, "please select items");
  EXPECT_EQ(FocusedControlName(), "grdTables");
  // FillItems starts again with every row checked.
  view.FillItems({"x.csv"});
  EXPECT_EQ(view.GetCheckedItems(), TStringList{"x.csv"});
  EXPECT_TRUE(view.Validate());
}

TEST(ItemMapColumns, HidingAColumnGivesHalfItsWidthToTwoOthers) {
  const struct {
    bool dest;  // HideDestColumn, else HideFieldsColumn
    int hiddenWidth;
    int half;
  } cases[] = {{true, 130, 65}, {true, 131, 66}, {true, 129, 64}, {true, 1, 0},
               {false, 60, 30}, {false, 61, 30}, {false, 63, 32}, {false, 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dest ? "dest " : "fields ") + std::to_string(c.hiddenWidth));
    TMapPage p;
    TFakeDestView view(p.Package);
    TGrid* g = p.Grid();
    const int hidden = c.dest ? 2 : 3;
    const int second = c.dest ? 3 : 4;
    g->SetColumnWidth(hidden, c.hiddenWidth);
    const int w1 = g->ColumnWidth(1), w2 = g->ColumnWidth(second);
    if (c.dest) {
      view.HideDestColumn();
    } else {
      view.HideFieldsColumn();
    }
    EXPECT_TRUE(g->isColumnHidden(hidden));
    EXPECT_EQ(g->ColumnWidth(1), w1 + c.half);
    EXPECT_EQ(g->ColumnWidth(second), w2 + c.half);
  }
}

TEST(ItemMapColumns, TheStepCastsBindsAndRoutesChangesInOrder) {
  TScriptedServicesScope scope;
  TSpyFactory factory;
  auto types = NToNTypes();
  TNToNItemMapController controller(factory, *types);
  ASSERT_EQ(controller.SubControllers().size(), 3u);
  EXPECT_NE(dynamic_cast<TSpySource*>(controller.SubControllers()[0]), nullptr);
  EXPECT_NE(dynamic_cast<TSpyDest*>(controller.SubControllers()[1]), nullptr);
  EXPECT_NE(dynamic_cast<TSpyFields*>(controller.SubControllers()[2]), nullptr);

  TConvertMiscOptions wrong;
  try {
    controller.SetOptions(&wrong);
    ADD_FAILURE() << "no cast error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cast Error: TDataConvertModel to TNToNItemMapOptions, Real type: TConvertMiscOptions");
  }
  TNToNItemMapOptions map(factory, *types);
  controller.SetOptions(&map);
  EXPECT_EQ(controller.NToNItemMapOptions, &map);

  TMapPage p;
  controller.Init(&p.Package);
  const TItemMapColumnConfig& config = *p.Package.ColumnConfig;
  EXPECT_EQ((std::vector<int>{config.SourceColumn, config.ResultColumn, config.RowsColumn, config.DestColumn}),
            (std::vector<int>{1, 4, 5, 2}));

  GLog.clear();
  controller.SourceChanged();
  EXPECT_EQ(GLog, (std::vector<std::string>{"source.LoadSourceItems", "dest.SourceChanged", "fields.Refresh"}));
  GLog.clear();
  controller.DestChanged();
  EXPECT_EQ(GLog, (std::vector<std::string>{"dest.DestChanged", "fields.Refresh"}));
  GLog.clear();
  controller.AfterConvert();
  EXPECT_EQ(GLog, std::vector<std::string>{"dest.AfterConvert"});

  // A part of another class: the cast error of the parts.
  TNToNItemMapController other(factory, *types);
  TPartUIPackage empty;
  try {
    other.Init(&empty);
    ADD_FAILURE() << "no cast error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cast Error: TPartUIPackage to TItemMapUIPackage, Real type: TPartUIPackage");
  }
}

// ---- the collection-list page

namespace {
struct TListPage {
  TDestMongoCollectionListDlg Page;
  TMongoCollectionsContainUIPackage Package;
  TMongoCollectionsContainOptions Options;
  TMongoCollectionsContainController Controller;
  TListPage() {
    Package.Bind(&Page);
    Controller.SetOptions(&Options);
    Controller.Init(&Package);
    Page.show();
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < Package.CollectionGrid->rowCount(); ++row)
      rows.push_back(Package.CollectionGrid->Cell(0, row).toStdString());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  TMongoCollectionsContainView& V() { return *Controller.ContainView(); }
};
}  // namespace

TEST(CollectionList, ListsTheCollectionsKeepsTheImportTypeAndSurvivesAServerFailure) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TScriptedServicesScope scope;
  TempDir dir;
  // An empty database: no row; "Replace" is the first choice.
  const std::string empty = testsupport::UniqueName("ntonempty");
  LogOn(server, empty);
  {
    TListPage p;
    EXPECT_TRUE(p.Rows().empty());
    EXPECT_EQ(p.Package.LoadTypeGroup->title(), "Import Type");
    EXPECT_EQ(p.Package.LoadTypeGroup->Items(), (QStringList{"Replace", "Append"}));
    EXPECT_EQ(p.V().GetLoadType(), "Replace");
  }
  const std::string db = testsupport::UniqueName("ntonlist");
  LogOn(server, db);
  Insert("a", "{ \"x\" : 1 }");
  Insert("b", "{ \"x\" : 2 }");
  TListPage p;
  EXPECT_EQ(p.Rows(), (std::vector<std::string>{"a", "b"}));
  // The options read the collections when the page asks for them (off the
  // window's thread), not as they are made.
  EXPECT_TRUE(p.Options.CollectionNames.empty());
  ASSERT_TRUE(p.Controller.RefreshOptions());
  EXPECT_EQ(p.Options.CollectionNames.size(), 2u);
  EXPECT_FALSE(p.Options.IsNewItem("a"));
  EXPECT_TRUE(p.Options.IsNewItem("A"));

  // Saved with "Append", loaded into a new page: "Append" again; a loaded
  // "Merge" chooses nothing and saves the empty type (the run appends).
  const struct {
    const char* saved;
    int shownIndex;
    const char* savedAgain;
  } cases[] = {{"Append", 1, "Append"}, {"replace", 0, "Replace"}, {"Merge", -1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    const std::string file = (dir.path() / "list.mla").string();
    p.Options.LoadType = c.saved;
    p.Options.SaveToFile(file, "Import");
    EXPECT_NE(testsupport::ReadFile(file).find(std::string("LoadType=") + c.saved), std::string::npos);
    TListPage loaded;
    loaded.Options.LoadFromFile(file, "Import");
    loaded.Controller.LoadSessionOptions();
    EXPECT_EQ(loaded.Package.LoadTypeGroup->ItemIndex(), c.shownIndex);
    loaded.Controller.SaveViewToOptions();
    EXPECT_EQ(loaded.Options.LoadType, c.savedAgain);
  }

  // The connection drops: the error box names the database, the rows stay.
  TargetMongoObjectFactory->Connection().Wire->Socket().Disconnect();
  scope.Services().Expect("ShowError");
  p.V().LoadCollectionGrid();
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text.rfind("Collections of " + db + ": ", 0), 0u)
      << scope.Services().Calls()[0].Text;
  EXPECT_EQ(p.Rows(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(p.Page.isVisible());
  LogOn(server, db);
  apptest::DropDatabase(server, db);
}

// ---- Map Items and Map Fields

TEST(MapItems, DefaultsStoredMapsMapFieldsAndChecks) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  folderfixtures::MakeNToNFolder(folder);
  const std::string db = testsupport::UniqueName("ntonmap");
  LogOn(server, db);
  Insert("orders", "{ \"id\" : 1, \"qty\" : 2 }");

  auto w = NewWizard();
  ASSERT_TRUE(w);
  w->Run();
  ChooseFolder(*w, folder, true);
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
  // The run page's result grid reads the Map Items column layout.
  auto& itemMapPart = dynamic_cast<TItemMapUIPackage&>(*w->UIPackage().ItemMapPackage);
  auto& executePart = dynamic_cast<TNItemConvertExecuteUIPackage&>(*w->UIPackage().ExecutePackage);
  EXPECT_EQ(executePart.GridBatchOutputPackage->ColumnConfig, itemMapPart.ColumnConfig.get());
  EXPECT_EQ(itemMapPart.ColumnConfig->DestColumn, 2);
  TGrid* grid = TablesOf(*w);
  ASSERT_EQ(grid->rowCount(), 6);
  // Captions; Result and Rows hidden.
  QStringList captions;
  for (int c = 0; c < grid->columnCount(); ++c) captions << grid->horizontalHeaderItem(c)->text();
  EXPECT_EQ(captions, (QStringList{"Include", "Source Item", "Destination Item", "Fields", "Result", "Rows"}));
  EXPECT_TRUE(grid->isColumnHidden(4));
  EXPECT_TRUE(grid->isColumnHidden(5));
  EXPECT_FALSE(grid->isColumnHidden(3));
  // orders.csv goes to orders, the rest to new collections; only orders.csv
  // has a stored map.
  EXPECT_EQ(DestOf(grid, "orders.csv"), "orders");
  EXPECT_EQ(DestOf(grid, "sub/items.csv"), "To Be Created");
  EXPECT_EQ(DestOf(grid, "a/b.csv"), "To Be Created");
  for (int row = 0; row < grid->rowCount(); ++row) EXPECT_TRUE(grid->Checked(0, row));
  ASSERT_EQ(DestColumnOf(*w).FieldsMaps.size(), 1u);
  EXPECT_EQ(ItemsText(StoredMap(*w, "orders.csv")), "+id>id +quantity> +note> ");
  EXPECT_EQ(grid->PickList(2), (QStringList{"orders", "To Be Created"}));

  // A Fields click on a new collection's row: the message, no dialog.
  scope.Services().Expect("ShowMessage");
  ClickCell(grid, RowOf(grid, "sub/items.csv"), 3);
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text, "You need choice a destination item before config fields.");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Next with the stored map: "note" and "quantity" have no field.
  const int orders = RowOf(grid, "orders.csv");
  scope.Services().Clear();
  scope.Services().Expect("ShowMessage");
  Click(w->ItemMapDlg(), "btnNext");
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text,
            "please config collection #" + std::to_string(orders + 1) +
                " orders.csv field #2 quantity: the column \"quantity\" has no Destination Field. Press \"...\" in "
                "its Fields column and choose one for it, or untick it to leave it out.");
  EXPECT_EQ(grid->currentRow(), orders);
  EXPECT_EQ(w->CurrentPage(), w->ItemMapDlg());

  // Map Fields: Cancel keeps the map, OK stores the edited one.
  for (bool ok : {false, true}) {
    bool shown = false;
    WhenModal([&, ok](QWidget* modal) {
      auto* dlg = qobject_cast<TMapFieldsDlg*>(modal);
      if (!dlg) return false;
      shown = true;
      EXPECT_EQ(dlg->windowTitle(), "Map Fields");
      TGrid* fields = dlg->grdFields;
      EXPECT_EQ(fields->rowCount(), 3);
      EXPECT_EQ(fields->PickList(2), (QStringList{"id", "qty"}));
      EXPECT_TRUE(fields->isColumnHidden(4));
      fields->item(2, 0)->setCheckState(Qt::Unchecked);  // note
      fields->item(1, 2)->setText("qty");                 // quantity
      QTest::mouseClick(ok ? dlg->btnOK : dlg->btnCancel, Qt::LeftButton);
      return true;
    });
    ClickCell(grid, orders, 3);
    EXPECT_TRUE(shown);
    EXPECT_EQ(ItemsText(StoredMap(*w, "orders.csv")),
              ok ? "+id>id +quantity>qty -note> " : "+id>id +quantity> +note> ");
  }

  // Back to the collection list and Next again, nothing changed there: the
  // rows and the edited map stay.
  grid->item(RowOf(grid, "customers.csv"), 0)->setCheckState(Qt::Unchecked);
  Click(w->ItemMapDlg(), "btnBack");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
  EXPECT_EQ(ItemsText(StoredMap(*w, "orders.csv")), "+id>id +quantity>qty -note> ");
  EXPECT_FALSE(grid->Checked(0, RowOf(grid, "customers.csv")));
  grid->item(RowOf(grid, "customers.csv"), 0)->setCheckState(Qt::Checked);

  // The checks before Next, in their order, the focus on the grid's row.
  scope.Services().Clear();
  const int items = RowOf(grid, "sub/items.csv");
  grid->SetCell(2, items, "");
  scope.Services().Expect("ShowMessage");
  Click(w->ItemMapDlg(), "btnNext");
  EXPECT_EQ(scope.Services().Calls().back().Text, "please config dest collection #" + std::to_string(items + 1));
  EXPECT_EQ(grid->currentRow(), items);
  // A row bound to nothing yet opens no map either.
  scope.Services().Expect("ShowMessage");
  ClickCell(grid, items, 3);
  EXPECT_EQ(scope.Services().Calls().back().Text, "You need choice a destination item before config fields.");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  grid->SetCell(2, items, "To Be Created");
  const std::string edited = StoredMap(*w, "orders.csv");
  SetValueOfName(DestColumnOf(*w).FieldsMaps, "orders.csv", "");
  scope.Services().Expect("ShowMessage");
  Click(w->ItemMapDlg(), "btnNext");
  EXPECT_EQ(scope.Services().Calls().back().Text,
            "please config collection #" + std::to_string(orders + 1) +
                " orders.csv fields: its columns have no Destination Fields yet. Press \"...\" in its Fields column "
                "to map them.");
  EXPECT_EQ(grid->currentRow(), orders);
  SetValueOfName(DestColumnOf(*w).FieldsMaps, "orders.csv", edited);
  auto& destView = *dynamic_cast<TMongoCollectionItemMapDestColumnController*>(
                        dynamic_cast<TNToNItemMapController*>(w->ViewConfiguration().ItemMapController)
                            ->DestColumnController())
                        ->MongoView();
  QTest::mouseClick(FindControl<QPushButton>(w->ItemMapDlg(), "btnSelectNone"), Qt::LeftButton);
  scope.Services().Expect("ShowMessage");
  EXPECT_FALSE(destView.Validate());
  EXPECT_EQ(scope.Services().Calls().back().Text, "please select collections");
  scope.Services().Expect("ShowMessage");
  Click(w->ItemMapDlg(), "btnNext");
  EXPECT_EQ(scope.Services().Calls().back().Text, "please select items");
  QTest::mouseClick(FindControl<QPushButton>(w->ItemMapDlg(), "btnSelectAll"), Qt::LeftButton);
  EXPECT_TRUE(scope.Services().ScriptDone());
  // The server fails while the page reads the collections or a
  // collection's fields: error boxes naming them, the page as it was (the
  // rows bound to a collection keep their maps, none is made again).
  const std::string mapBefore = StoredMap(*w, "orders.csv");
  TargetMongoObjectFactory->Connection().Wire->Socket().Disconnect();
  scope.Services().Clear();
  scope.Services().Expect("ShowError");
  w->ViewConfiguration().ItemMapController->DestChanged();
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text.rfind("Collections of " + db + ": ", 0), 0u)
      << scope.Services().Calls()[0].Text;
  EXPECT_EQ(DestOf(grid, "orders.csv"), "orders");
  EXPECT_EQ(StoredMap(*w, "orders.csv"), mapBefore);
  scope.Services().Expect("ShowError");
  ClickCell(grid, orders, 3);
  ASSERT_EQ(scope.Services().Calls().size(), 2u);
  EXPECT_EQ(scope.Services().Calls()[1].Text.rfind("Collection orders: ", 0), 0u) << scope.Services().Calls()[1].Text;
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(w->CurrentPage(), w->ItemMapDlg());
  LogOn(server, db);
  Click(w->ItemMapDlg(), "btnNext");
  EXPECT_EQ(w->CurrentPage(), w->SummaryDlg());
  // A collection made meanwhile: back on the collection list, Next gives
  // Map Items the new list and its defaults.
  Insert("customers", "{ \"id\" : 1, \"name\" : \"x\" }");
  Click(w->SummaryDlg(), "btnBack");
  Click(w->ItemMapDlg(), "btnBack");
  Click(w->DestDlg(), "btnNext");
  EXPECT_EQ(DestOf(grid, "customers.csv"), "customers");
  EXPECT_EQ(grid->PickList(2), (QStringList{"customers", "orders", "To Be Created"}));
  EXPECT_EQ(ItemsText(StoredMap(*w, "customers.csv")), "+id>id +name>name ");
  w->CurrentPage()->Close();

  // A database without collections offers only "To Be Created".
  const std::string bare = testsupport::UniqueName("ntonbare");
  LogOn(server, bare);
  auto fresh = NewWizard();
  fresh->Run();
  ChooseFolder(*fresh, folder, false);
  Click(fresh->DestDlg(), "btnNext");
  EXPECT_EQ(TablesOf(*fresh)->PickList(2), QStringList{"To Be Created"});
  EXPECT_TRUE(DestColumnOf(*fresh).FieldsMaps.empty());
  fresh->CurrentPage()->Close();
  LogOn(server, db);
  apptest::DropDatabase(server, db);
}

// Escape while the Destination Item drop-down is open closes the drop-down,
// and Escape in a cell editor closes the editor: the wizard, its page and
// what was chosen stay. Only Escape on the page itself is Cancel.
// Map Items opened (Next on the collection list) and Map Fields opened (a
// click in the Fields column) while a proxy holds the server's replies: the
// window handles its events meanwhile, the page that shows says it waits
// for the server and Next waits. Let go, the replies bring the page or the
// dialog with the collection and its fields; Back gives the wait up at once
// and goes back, and the same step answers afterwards. The logon is never
// said lost.
TEST(ServerWaits, MapItemsAndMapFieldsWaitForHeldRepliesOffTheWindowThread) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  struct TCase {
    const char* Name;
    bool MapFields;  // else Map Items
    bool Back;       // else the replies are let go
  };
  const TCase cases[] = {
      {"Map Items, replies let go", false, false},
      {"Map Items, Back", false, true},
      {"Map Fields, replies let go", true, false},
      {"Map Fields, Back", true, true},
  };
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  folderfixtures::MakeNToNFolder(folder);
  const std::string db = testsupport::UniqueName("ntonheld");
  testsupport::WireProxy proxy(server, int64_t(1) << 40);
  LogOn(proxy.Info(), db);
  Insert("orders", "{ \"id\" : 1, \"qty\" : 2 }");
  const std::string serverText = TargetMongoObjectFactory->Connection().ServerText();
  // A held reply ends the test's wait at the latest here, if the window
  // never waited off its thread.
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(20000);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    heldreplies::TLostLinks lost(TargetMongoObjectFactory->Connection());
    TScriptedServicesScope scope;
    auto w = NewWizard();
    ASSERT_TRUE(w);
    w->Run();
    ChooseFolder(*w, folder, true);
    TGrid* grid = TablesOf(*w);
    if (c.MapFields) {
      Click(w->DestDlg(), "btnNext");
      ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
    }
    TWizardDlg* waiting = c.MapFields ? w->ItemMapDlg() : w->DestDlg();
    bool nextIgnored = false;
    bool dialogShown = false;
    QStringList dialogFields;
    const auto openMapFields = [&] {
      WhenModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<TMapFieldsDlg*>(modal);
        if (!dlg) return false;
        dialogShown = true;
        dialogFields = dlg->grdFields->PickList(2);
        QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
        return true;
      });
      ClickCell(grid, RowOf(grid, "orders.csv"), 3);
    };
    const heldreplies::TWaitSeen seen = heldreplies::WhileReplyHeld(
        proxy,
        [&] {
          if (!c.MapFields)
            Click(w->DestDlg(), "btnNext");
          else if (c.Back)
            ClickCell(grid, RowOf(grid, "orders.csv"), 3);
          else
            openMapFields();
        },
        [&] {
          QTest::mouseClick(FindControl<QPushButton>(waiting, "btnNext"), Qt::LeftButton);
          nextIgnored = w->CurrentPage() == waiting;
          if (c.Back)
            Click(waiting, "btnBack");
          else
            proxy.Hold(false);
        });
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.Waited);
    EXPECT_TRUE(seen.Answered);
    EXPECT_TRUE(nextIgnored);
    EXPECT_EQ(seen.Label, TMongoServerWait::WaitingText(serverText));
    EXPECT_EQ(waiting->findChild<QLabel*>("lblServerWait"), nullptr);
    EXPECT_TRUE(waiting->WorkArea()->isEnabled());
    if (c.Back) {
      EXPECT_FALSE(dialogShown);
      EXPECT_EQ(w->CurrentPage(), c.MapFields ? w->DestDlg() : w->SourceFirstDlg());
      // The same steps answer now.
      if (!c.MapFields) Click(w->SourceFirstDlg(), "btnNext");
      Click(w->DestDlg(), "btnNext");
      ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
      if (c.MapFields) openMapFields();
    }
    ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
    EXPECT_EQ(DestOf(grid, "orders.csv"), "orders");
    EXPECT_EQ(grid->PickList(2), (QStringList{"orders", "To Be Created"}));
    EXPECT_EQ(ItemsText(StoredMap(*w, "orders.csv")), "+id>id +quantity> +note> ");
    if (c.MapFields) {
      EXPECT_TRUE(dialogShown);
      EXPECT_EQ(dialogFields, (QStringList{"id", "qty"}));
    }
    EXPECT_TRUE(lost.Texts().empty()) << lost.Texts().front();
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().front().Text;
    w.reset();
  }
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(0);
  TargetMongoObjectFactory->Logon().Logoff();
  apptest::DropDatabase(server, db);
}

// The wizard opened and a saved session opened while the server holds its
// replies: neither asks the server (the summary page shows at once). The
// collections are read where a page needs them: Next on the collection list
// waits for them off the window's thread, and Map Items keeps the loaded
// rows and maps.
TEST(ServerWaits, OpeningTheWizardOrASessionWaitsOffTheWindowThread) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  struct TCase {
    const char* Name;
    bool Session;  // else the wizard opens on its first page
  };
  const TCase cases[] = {
      {"the wizard opened", false},
      {"a session opened", true},
  };
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  folderfixtures::MakeNToNFolder(folder);
  const std::string db = testsupport::UniqueName("ntonheldopen");
  testsupport::WireProxy proxy(server, int64_t(1) << 40);
  LogOn(proxy.Info(), db);
  Insert("orders", "{ \"id\" : 1, \"qty\" : 2 }");
  const std::string serverText = TargetMongoObjectFactory->Connection().ServerText();
  const std::string session = (dir.path() / "held.mla").string();
  std::string savedMap;
  {
    TScriptedServicesScope scope;
    auto w = NewWizard();
    ASSERT_TRUE(w);
    w->Run();
    ChooseFolder(*w, folder, true);
    Click(w->DestDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
    ASSERT_EQ(DestOf(TablesOf(*w), "orders.csv"), "orders");
    savedMap = StoredMap(*w, "orders.csv");
    w->ViewConfiguration().SaveSessionOptions();
    w->Session().Save(session);
    w->CurrentPage()->Close();
  }
  ASSERT_FALSE(savedMap.empty());
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(60000);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    heldreplies::TLostLinks lost(TargetMongoObjectFactory->Connection());
    TScriptedServicesScope scope;
    std::unique_ptr<TNToNWizard> w;
    if (c.Session) w = NewWizard();
    const heldreplies::TWaitSeen opened = heldreplies::WhileReplyHeld(
        proxy,
        [&] {
          if (!c.Session) {
            w = NewWizard();
            if (w) w->Run();
          } else {
            w->LoadSession(session);
          }
          QCoreApplication::processEvents();
        },
        [&] { proxy.Hold(false); });
    EXPECT_FALSE(opened.Stuck) << "the window waited on the server on its own thread";
    ASSERT_TRUE(w);
    if (c.Session) {
      EXPECT_FALSE(opened.Waited) << "opening the session asked the server";
      EXPECT_EQ(w->CurrentPage(), w->SummaryDlg());
      // Back to the collection list; its Next reads the collections off the
      // window's thread.
      Click(w->SummaryDlg(), "btnBack");
      ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
      Click(w->ItemMapDlg(), "btnBack");
      ASSERT_EQ(w->CurrentPage(), w->DestDlg());
      const heldreplies::TWaitSeen seen = heldreplies::WhileReplyHeld(
          proxy, [&] { Click(w->DestDlg(), "btnNext"); }, [&] { proxy.Hold(false); });
      EXPECT_FALSE(seen.Stuck);
      EXPECT_TRUE(seen.Waited);
      EXPECT_TRUE(seen.Answered);
      EXPECT_EQ(seen.Label, TMongoServerWait::WaitingText(serverText));
      ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
      EXPECT_EQ(ContainerCollectionNames(w->Session()), TStringList{"orders"});
      TGrid* grid = TablesOf(*w);
      EXPECT_EQ(DestOf(grid, "orders.csv"), "orders");
      EXPECT_EQ(StoredMap(*w, "orders.csv"), savedMap);
    } else {
      EXPECT_EQ(w->CurrentPage(), w->SourceSetDlg());
    }
    EXPECT_TRUE(lost.Texts().empty()) << lost.Texts().front();
    EXPECT_TRUE(TargetMongoObjectFactory->Connection().Wire);
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().front().Text;
    w.reset();
  }
  // From the main window, Import and File > Open Session make the wizard's
  // pages, whose collection list asks the server. The wait shows in a small
  // box over the window; meanwhile a second Open Session or Import and
  // Logoff do nothing. Escape on the box gives the opening up: no wizard
  // opens, and the logon stands. A reply let go opens the one wizard.
  {
    FakeLogon logon(proxy.Info(), db);
    TScriptedServicesScope scope;
    auto form = mainsteps::ShownMainForm();
    ASSERT_TRUE(form->actLogoff->isEnabled());
    // A refusal that does not hold waits for this at the latest.
    TargetMongoObjectFactory->Connection().SetReceiveTimeout(20000);
    const struct {
      const char* Name;
      bool Import;  // else File > Open Session
      bool GiveUp;  // Escape on the waiting box, else the reply let go
      const char* Page;  // the page the wizard opens on
    } openings[] = {
        {"Import, Escape", true, true, ""},
        {"Open Session, Escape", false, true, ""},
        {"Import, the reply let go", true, false, "OpenFolderDlg"},
        {"Open Session, the reply let go", false, false, "SimpleSummaryDlg"},
    };
    for (const auto& o : openings) {
      SCOPED_TRACE(o.Name);
      scope.Services().Clear();
      const heldreplies::TOpeningSeen seen = heldreplies::OpenWhileReplyHeld(
          proxy, *form, scope.Services(),
          [&] {
            if (o.Import) {
              mainsteps::AnswerSource(1, false);
              form->actImportFolderToCollections->trigger();
            } else {
              scope.Services().Expect("OpenFileDialog", session);
              form->actOpenFolderToCollectionsSession->trigger();
            }
          },
          o.GiveUp);
      heldreplies::ExpectOpeningWaitedAsAUserSeesIt(seen, *form, serverText, o.GiveUp, o.Page);
      for (const TServiceCall& call : scope.Services().Calls())
        EXPECT_EQ(call.Kind, "OpenFileDialog") << call.Text;
      EXPECT_TRUE(scope.Services().ScriptDone());
    }
    form.reset();
  }
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(0);
  TargetMongoObjectFactory->Logon().Logoff();
  apptest::DropDatabase(server, db);
}

TEST(MapItems, EscapeInADropDownOrACellEditorClosesOnlyThat) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  folderfixtures::MakeNToNFolder(folder);
  const std::string db = testsupport::UniqueName("ntonescape");
  LogOn(server, db);
  Insert("orders", "{ \"id\" : 1 }");
  auto w = NewWizard();
  ASSERT_TRUE(w);
  w->Run();
  ChooseFolder(*w, folder, true);
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
  ASSERT_TRUE(w->Host().isVisible());
  TGrid* grid = TablesOf(*w);
  const int row = RowOf(grid, "orders.csv");
  struct Case {
    const char* Name;
    bool Popup;  // the drop-down's list open, else the editor only
  } cases[] = {{"the drop-down's list", true}, {"the cell editor", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Keys go where they go for a user: to the active window's focus.
    w->Host().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w->Host()));
    grid->setFocus();
    grid->setCurrentCell(row, 2);
    grid->editItem(grid->item(row, 2));
    // The open editor (one closed before may wait for its deletion).
    QComboBox* box = nullptr;
    for (QComboBox* b : grid->findChildren<QComboBox*>())
      if (b->isVisible()) box = b;
    ASSERT_TRUE(box);
    QPointer<QComboBox> editor(box);
    if (c.Popup) {
      box->showPopup();
      ASSERT_TRUE(WaitUntil([&] { return box->view()->isVisible(); }, 5000, "the drop-down's list to open"));
      // As from the keyboard: through the window system to the open popup.
      QTest::keyClick(box->view()->window()->windowHandle(), Qt::Key_Escape);
      ASSERT_TRUE(WaitUntil([&] { return !editor || !editor->view()->isVisible(); }, 5000, "Escape to close the list"));
    } else {
      ASSERT_EQ(QApplication::focusWidget(), box);
      QTest::keyClick(w->Host().windowHandle(), Qt::Key_Escape);
      ASSERT_TRUE(WaitUntil([&] { return !editor || !editor->isVisible(); }, 5000, "Escape to close the cell editor"));
    }
    QTest::qWait(20);
    EXPECT_TRUE(w->Host().isVisible());
    EXPECT_EQ(w->CurrentPage(), w->ItemMapDlg());
    EXPECT_EQ(grid->Cell(2, row), "orders");
    if (editor && editor->isVisible()) QTest::keyClick(editor, Qt::Key_Escape);
  }
  // Escape on the page: Cancel closes the wizard.
  w->Host().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w->Host()));
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Escape);
  ASSERT_TRUE(WaitUntil([&] { return !w->Host().isVisible(); }, 5000, "Escape on the page to close the wizard"));
  apptest::DropDatabase(server, db);
}

TEST(MapItems, CollectionMapsThroughSaveAndLoad) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path folder = dir.path() / "abc";
  folderfixtures::MakeNToNFolder(folder, "--abc");
  const std::string db = testsupport::UniqueName("ntonabc");
  LogOn(server, db);
  Insert("coll_a", "{ \"n\" : 7, \"word\" : \"x\" }");
  const std::string session = (dir.path() / "abc.mla").string();
  {
    auto w = NewWizard();
    w->Run();
    ChooseFolder(*w, folder, false);
    Click(w->DestDlg(), "btnNext");
    TGrid* grid = TablesOf(*w);
    grid->item(RowOf(grid, "a.csv"), 2)->setText("coll_a");
    grid->item(RowOf(grid, "b.csv"), 0)->setCheckState(Qt::Unchecked);
    // A collection picked by hand has no map until Map Fields makes one.
    scope.Services().Expect("ShowMessage");
    Click(w->ItemMapDlg(), "btnNext");
    EXPECT_EQ(scope.Services().Calls().back().Text,
              "please config collection #1 a.csv fields: its columns have no Destination Fields yet. Press \"...\" "
              "in its Fields column to map them.");
    WhenModal([](QWidget* modal) {
      auto* dlg = qobject_cast<TMapFieldsDlg*>(modal);
      if (!dlg) return false;
      QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
      return true;
    });
    ClickCell(grid, RowOf(grid, "a.csv"), 3);
    EXPECT_EQ(ItemsText(StoredMap(*w, "a.csv")), "+n>n +word>word ");
    Click(w->ItemMapDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    w->ViewConfiguration().SaveSessionOptions();
    w->Session().Save(session);
    // Read back, the file equals the session that wrote it, the excluded
    // row (which the file does not keep) notwithstanding.
    EXPECT_FALSE(w->Session().IsChanged());
    w->CurrentPage()->Close();
  }
  const std::string text = testsupport::ReadFile(session);
  EXPECT_NE(text.find("CollectionMaps=-1#a.csv#coll_a|0#b.csv#To Be Created|-1#c.csv#To Be Created"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("SelectedFiles=a.csv,b.csv,c.csv"), std::string::npos) << text;
  EXPECT_NE(text.find("SourceFields=n|word\r\n"), std::string::npos) << text;

  auto loaded = NewWizard();
  loaded->LoadSession(session);
  EXPECT_EQ(loaded->CurrentPage(), loaded->SummaryDlg());
  auto& map = dynamic_cast<TNToNItemMapOptions&>(*loaded->Session().ItemMapOptions());
  EXPECT_EQ(map.GetItemCount(), 2);
  TGrid* grid = TablesOf(*loaded);
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_TRUE(grid->Checked(0, RowOf(grid, "a.csv")));
  EXPECT_EQ(DestOf(grid, "a.csv"), "coll_a");
  EXPECT_FALSE(grid->Checked(0, RowOf(grid, "b.csv")));
  EXPECT_TRUE(grid->Checked(0, RowOf(grid, "c.csv")));
  EXPECT_EQ(DestOf(grid, "c.csv"), "To Be Created");
  EXPECT_FALSE(StoredMap(*loaded, "a.csv").empty());
  loaded->CurrentPage()->Close();

  // The folder changed since: a stored name no longer there gets no row, a
  // file the session does not know is shown unchecked.
  fs::remove(folder / "c.csv");
  fs::copy_file(folder / "a.csv", folder / "d.csv");
  auto changed = NewWizard();
  changed->LoadSession(session);
  TGrid* rows = TablesOf(*changed);
  std::vector<std::string> shown;
  for (int row = 0; row < rows->rowCount(); ++row)
    shown.push_back(rows->Cell(1, row).toStdString() + (rows->Checked(0, row) ? "+" : "-"));
  EXPECT_EQ(shown, (std::vector<std::string>{"a.csv+", "b.csv-", "d.csv-"}));
  changed->CurrentPage()->Close();
  apptest::DropDatabase(server, db);
}

// ---- the question before "Replace" drops existing collections

namespace {
std::vector<std::string> CollectionsOf(const std::string&) {
  TStringList names = TargetMongoObjectFactory->Dictionary().GetCollectionNames();
  std::vector<std::string> out(names.begin(), names.end());
  std::sort(out.begin(), out.end());
  return out;
}

// The wizard on the small set with only a_b.csv and a/b.csv included (both
// into the collection a_b), at the summary page.
std::unique_ptr<TNToNWizard> ToSummary(const fs::path& folder, const QString& importType) {
  auto w = NewWizard();
  w->Run();
  ChooseFolder(*w, folder, true);
  ChooseImportType(*w, importType);
  Click(w->DestDlg(), "btnNext");
  TGrid* grid = TablesOf(*w);
  QTest::mouseClick(FindControl<QPushButton>(w->ItemMapDlg(), "btnSelectNone"), Qt::LeftButton);
  grid->item(RowOf(grid, "a_b.csv"), 0)->setCheckState(Qt::Checked);
  grid->item(RowOf(grid, "a/b.csv"), 0)->setCheckState(Qt::Checked);
  Click(w->ItemMapDlg(), "btnNext");
  EXPECT_EQ(w->CurrentPage(), w->SummaryDlg());
  return w;
}
}  // namespace

TEST(ReplaceQuestion, AskedOnlyWhenExistingCollectionsWouldBeDropped) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  folderfixtures::MakeNToNFolder(folder);
  const std::string question = "These existing collections will be dropped and replaced:\r\na_b\r\n\r\nContinue?";
  const struct {
    const char* name;
    bool existing;      // a_b holds one document before the run
    QString type;       // the import type chosen on the page
    const char* loaded; // the import type written into the saved session, then loaded
    const char* answer; // the answer to the question; nullptr: no question
    int docs;           // documents in a_b afterwards
  } cases[] = {
      {"existing, Replace, No", true, "Replace", nullptr, "No", 1},
      {"existing, Replace, Yes", true, "Replace", nullptr, "Yes", 2},
      {"existing, Append", true, "Append", nullptr, nullptr, 3},
      {"all new, Replace", false, "Replace", nullptr, nullptr, 2},
      {"existing, loaded Merge appends", true, "Replace", "Merge", nullptr, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedServicesScope scope;
    const std::string db = testsupport::UniqueName("ntonask");
    LogOn(server, db);
    if (c.existing) Insert("a_b", "{ \"k\" : 0, \"v\" : \"old\" }");
    auto w = ToSummary(folder, c.type);
    if (c.loaded) {
      const std::string file = (dir.path() / "loaded.mla").string();
      w->ViewConfiguration().SaveSessionOptions();
      w->Session().Save(file);
      std::string text = testsupport::ReadFile(file);
      const size_t at = text.find("LoadType=Replace");
      ASSERT_NE(at, std::string::npos);
      text.replace(at, 16, std::string("LoadType=") + c.loaded);
      testsupport::WriteFile(file, text);
      w->CurrentPage()->Close();
      w = NewWizard();
      w->LoadSession(file);
      ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    }
    if (c.answer) scope.Services().Expect("Confirm", c.answer);
    Click(w->SummaryDlg(), "btnNext");
    if (c.answer) {
      ASSERT_FALSE(scope.Services().Calls().empty());
      EXPECT_EQ(scope.Services().Calls()[0].Kind, "Confirm");
      EXPECT_EQ(scope.Services().Calls()[0].Text, "Confirm: " + question);
    }
    const bool ran = !c.answer || std::string(c.answer) == "Yes";
    EXPECT_EQ(w->CurrentPage(), ran ? static_cast<TWizardDlg*>(w->ConvertDlg()) : w->SummaryDlg());
    EXPECT_EQ(CollectionsOf(db), std::vector<std::string>{"a_b"});
    EXPECT_EQ(apptest::CountDocs(server, db, "a_b"), c.docs);
    if (ran) {
      const std::vector<std::string> docs = apptest::PyReadBack(server, db, "a_b");
      EXPECT_NE(std::find(docs.begin(), docs.end(), "k=1\tv=x"), docs.end()) << ::testing::PrintToString(docs);
      EXPECT_NE(std::find(docs.begin(), docs.end(), "k=2\tv=y"), docs.end()) << ::testing::PrintToString(docs);
      // The rows that asked for a new collection show the one the run used.
      TGrid* grid = TablesOf(*w);
      EXPECT_EQ(DestOf(grid, "a_b.csv"), "a_b");
      EXPECT_EQ(DestOf(grid, "a/b.csv"), "a_b");
      if (!c.loaded) {
        EXPECT_EQ(DestOf(grid, "customers.csv"), "To Be Created");
      }
    }
    w->CurrentPage()->Close();
    apptest::DropDatabase(server, db);
  }

  // The same session from the command line: no question, a_b replaced.
  const std::string db = testsupport::UniqueName("ntonask");
  LogOn(server, db);
  Insert("a_b", "{ \"k\" : 0, \"v\" : \"old\" }");
  const std::string file = (dir.path() / "cmd.mla").string();
  {
    TScriptedServicesScope scope;
    auto w = ToSummary(folder, "Replace");
    w->ViewConfiguration().SaveSessionOptions();
    w->Session().Save(file);
    w->CurrentPage()->Close();
  }
  const apptest::RunResult run =
      apptest::RunExe({"session=" + file, "logfile=" + (dir.path() / "cmd.log").string(), "Host=" + server.host,
                       "Port=" + std::to_string(server.port), "Database=" + db},
                      dir.path());
  EXPECT_EQ(run.status, 0) << run.errors << apptest::ReadText(dir.path() / "cmd.log");
  EXPECT_EQ(apptest::CountDocs(server, db, "a_b"), 2);
  apptest::DropDatabase(server, db);
}

// ---- the whole road from the main window

namespace {
std::map<std::string, std::vector<std::string>> ReadAll(const testsupport::ServerInfo& server,
                                                        const std::string& db) {
  std::map<std::string, std::vector<std::string>> all;
  for (const std::string& name : CollectionsOf(db)) all[name] = apptest::PyReadBack(server, db, name);
  return all;
}

// The source type dialog answers CSV from a file.
void AnswerCsv() {
  WhenModal([](QWidget* modal) {
    auto* dlg = qobject_cast<TSelectSourceFileTypeDlg*>(modal);
    if (!dlg) return false;
    dlg->rgSourceFormat->SetItemIndex(1);
    QTest::mouseClick(dlg->btnNext, Qt::LeftButton);
    return true;
  });
}

// Closes the query window "View Last" opens, noting its query.
void NoteQueryWindow(std::string* query) {
  WhenModal([query](QWidget* modal) {
    auto* form = qobject_cast<TMongoQueryForm*>(modal);
    if (!form) return false;
    *query = form->QueryText();
    form->close();
    return true;
  });
}

// Answers "Save Session" with the file.
void SaveSessionAs(const std::string& file) {
  WhenModal([file](QWidget* modal) {
    auto* save = qobject_cast<TSessionSaveDlg*>(modal);
    if (!save) return false;
    save->edtSessionFile->SetFileName(file);
    save->btnSave->click();
    return true;
  });
}
}  // namespace

// A session opened again keeps its choices through Back to the folder page
// and Next on every page; only a file new to the folder gets a proposal.
// Saved after that run and opened on a database without its collections, the
// rows show the collections by name, to be made by the run.
TEST(MapItems, AReopenedSessionKeepsItsChoicesAndNamesTheCollectionsToBeCreated) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  fs::create_directories(folder);
  testsupport::WriteFile(folder / "a.csv", "id,name\n1,Ann\n");
  testsupport::WriteFile(folder / "b.csv", "id,name\n2,Bob\n");
  const std::string db = testsupport::UniqueName("ntonkeep");
  LogOn(server, db);
  Insert("a", "{ \"id\" : 0, \"name\" : \"old\" }");
  const std::string session = (dir.path() / "keep.mla").string();
  {
    // b.csv into a, its column name left out.
    auto w = NewWizard();
    w->Run();
    ChooseFolder(*w, folder, false);
    Click(w->DestDlg(), "btnNext");
    TGrid* grid = TablesOf(*w);
    EXPECT_EQ(DestOf(grid, "a.csv"), "a");
    grid->item(RowOf(grid, "b.csv"), 2)->setText("a");
    WhenModal([](QWidget* modal) {
      auto* dlg = qobject_cast<TMapFieldsDlg*>(modal);
      if (!dlg) return false;
      dlg->grdFields->item(1, 0)->setCheckState(Qt::Unchecked);
      QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
      return true;
    });
    ClickCell(grid, RowOf(grid, "b.csv"), 3);
    EXPECT_EQ(ItemsText(StoredMap(*w, "b.csv")), "+id>id -name>name ");
    Click(w->ItemMapDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    w->ViewConfiguration().SaveSessionOptions();
    w->Session().Save(session);
    w->CurrentPage()->Close();
  }

  // Opened again; a file arrives; Back to the folder page, Next on each page.
  auto w = NewWizard();
  w->LoadSession(session);
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  testsupport::WriteFile(folder / "c.csv", "id,name\n3,Cy\n");
  for (int i = 0; i < 4; ++i) Click(w->CurrentPage(), "btnBack");
  ASSERT_EQ(w->CurrentPage(), w->SourceSetDlg());
  for (int i = 0; i < 3; ++i) Click(w->CurrentPage(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
  TGrid* grid = TablesOf(*w);
  std::vector<std::string> rows;
  for (int row = 0; row < grid->rowCount(); ++row)
    rows.push_back(grid->Cell(1, row).toStdString() + ">" + grid->Cell(2, row).toStdString() +
                   (grid->Checked(0, row) ? "" : " (excluded)"));
  EXPECT_EQ(rows, (std::vector<std::string>{"a.csv>a", "b.csv>a", "c.csv>To Be Created"}));
  EXPECT_EQ(ItemsText(StoredMap(*w, "b.csv")), "+id>id -name>name ");
  Click(w->ItemMapDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  scope.Services().Expect("Confirm", "Yes");
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  EXPECT_EQ(CollectionsOf(db), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(apptest::PyReadBack(server, db, "a"), (std::vector<std::string>{"id=1\tname=Ann", "id=2"}));
  EXPECT_EQ(apptest::PyReadBack(server, db, "c"), (std::vector<std::string>{"id=3\tname=Cy"}));
  // Save Session on the run page, then Close: nothing asked, no backup of
  // the file the save dialog made.
  const std::string after = (dir.path() / "after.mla").string();
  SaveSessionAs(after);
  Click(w->ConvertDlg(), "btnSaveConfig");
  EXPECT_FALSE(fs::exists(after + ".bak"));
  Click(w->ConvertDlg(), "btnClose");
  EXPECT_TRUE(w->Closed());
  w.reset();
  EXPECT_NE(testsupport::ReadFile(after).find("CollectionMaps=-1#a.csv#a|-1#b.csv#a|-1#c.csv#c"), std::string::npos)
      << testsupport::ReadFile(after);

  // The session saved after its run, on a database without a and c.
  const std::string db2 = db + "_new";
  LogOn(server, db2);
  scope.Services().Clear();
  auto fresh = NewWizard();
  fresh->LoadSession(after);
  grid = TablesOf(*fresh);
  rows.clear();
  for (int row = 0; row < grid->rowCount(); ++row)
    rows.push_back(grid->Cell(1, row).toStdString() + ">" + grid->Cell(2, row).toStdString() +
                   (grid->Checked(0, row) ? "" : " (excluded)"));
  EXPECT_EQ(rows, (std::vector<std::string>{"a.csv>a", "b.csv>a", "c.csv>c"}));
  auto* note = FindControl<QLabel>(fresh->ItemMapDlg(), "lblNewCollections");
  EXPECT_EQ(note->text().toStdString(), "The collections \"a\" and \"c\" are not in the database: To Be Created.");
  Click(fresh->CurrentPage(), "btnBack");
  ASSERT_EQ(fresh->CurrentPage(), fresh->ItemMapDlg());
  EXPECT_FALSE(note->isHidden());
  // Map Fields of a file bound for a collection to be created: the saved
  // names (the file's own names offered beside them); OK without a change
  // keeps the map. Without a saved map, the file's own names are proposed.
  struct MapFieldsCase {
    const char* file;
    bool saved;
    std::vector<std::string> shown;
  };
  const MapFieldsCase mapFieldsCases[] = {
      {"b.csv", true, {"+id>id", "-name>name"}},
      {"c.csv", false, {"+id>id", "+name>name"}},
  };
  for (const MapFieldsCase& c : mapFieldsCases) {
    SCOPED_TRACE(c.file);
    if (!c.saved) {
      SetValueOfName(DestColumnOf(*fresh).FieldsMaps,
                     TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(c.file), "");
    }
    const std::string before = StoredMap(*fresh, c.file);
    EXPECT_EQ(!before.empty(), c.saved) << before;
    std::vector<std::string> shown;
    QStringList offered;
    WhenModal([&](QWidget* modal) {
      auto* dlg = qobject_cast<TMapFieldsDlg*>(modal);
      if (!dlg) return false;
      for (int row = 0; row < dlg->grdFields->rowCount(); ++row)
        shown.push_back((dlg->grdFields->Checked(0, row) ? "+" : "-") + dlg->grdFields->Cell(1, row).toStdString() +
                        ">" + dlg->grdFields->Cell(2, row).toStdString());
      offered = dlg->grdFields->PickList(2);
      QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
      return true;
    });
    ClickCell(grid, RowOf(grid, c.file), 3);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(offered, (QStringList{"id", "name"}));
    if (c.saved) {
      EXPECT_EQ(StoredMap(*fresh, c.file), before);
    } else {
      EXPECT_EQ(ItemsText(StoredMap(*fresh, c.file)), "+id>id +name>name ");
    }
  }
  Click(fresh->ItemMapDlg(), "btnNext");
  for (const TServiceCall& call : scope.Services().Calls()) ADD_FAILURE() << call.Kind << ": " << call.Text;
  ASSERT_EQ(fresh->CurrentPage(), fresh->SummaryDlg());
  Click(fresh->SummaryDlg(), "btnNext");
  ASSERT_EQ(fresh->CurrentPage(), fresh->ConvertDlg());
  EXPECT_EQ(CollectionsOf(db2), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(apptest::PyReadBack(server, db2, "a"), (std::vector<std::string>{"id=1\tname=Ann", "id=2"}));
  EXPECT_EQ(apptest::PyReadBack(server, db2, "c"), (std::vector<std::string>{"id=3\tname=Cy"}));
  // Made by the run, they are no longer said to be made.
  EXPECT_TRUE(note->isHidden());
  fresh->CurrentPage()->Close();
  apptest::DropDatabase(server, db);
  apptest::DropDatabase(server, db2);
}

TEST(RealFlow, MainWindowToTheRunThenTheSavedSessionFromTheCommandLineAndOpenedAgain) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  folderfixtures::MakeNToNFolder(folder);
  const std::string db = testsupport::UniqueName("ntonflow");
  LogOn(server, db);
  Insert("orders", "{ \"id\" : 100, \"qty\" : 1 }");
  const std::string session = (dir.path() / "flow.mla").string();

  FakeLogon logon(server, db);
  auto form = std::make_unique<TMainForm>();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QTest::qWait(50);
  ASSERT_TRUE(form->actImportFolderToCollections->isEnabled());

  AnswerCsv();
  int stage = 0;
  std::string viewed;
  std::vector<std::string> made;
  std::string lastMade;
  int batchMax = -1, batchValue = -1;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    TWizardDlg* page = host->CurrentPage();
    auto click = [&](const char* name) { QTest::mouseClick(FindControl<QPushButton>(page, name), Qt::LeftButton); };
    switch (stage++) {
      case 0: {
        FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->SetDirectory(folder.string());
        QTest::mouseClick(FindControl<QCheckBox>(page, "chkRecursive"), Qt::LeftButton);
        click("btnPreview");
        click("btnNext");
        return false;
      }
      case 1: {
        auto* header = FindControl<QCheckBox>(page, "chkHeader");
        if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
        click("btnNext");
        return false;
      }
      case 2: {
        auto* type = FindControl<TRadioGroup>(page, "rgConvertType");
        EXPECT_EQ(type->ItemIndex(), 0);  // "Replace"
        click("btnNext");
        return false;
      }
      case 3: {
        TGrid* grid = FindControl<TGrid>(page, "grdTables");
        EXPECT_EQ(DestOf(grid, "orders.csv"), "orders");
        grid->item(RowOf(grid, "customers.csv"), 0)->setCheckState(Qt::Unchecked);
        WhenModal([](QWidget* dialog) {
          auto* map = qobject_cast<TMapFieldsDlg*>(dialog);
          if (!map) return false;
          map->grdFields->item(2, 0)->setCheckState(Qt::Unchecked);  // note
          map->grdFields->item(1, 2)->setText("qty");                 // quantity
          QTest::mouseClick(map->btnOK, Qt::LeftButton);
          return true;
        });
        ClickCell(grid, RowOf(grid, "orders.csv"), 3);
        click("btnNext");
        return false;
      }
      case 4: {
        scope.Services().Expect("Confirm", "Yes");
        click("btnNext");  // the question, then the run
        EXPECT_EQ(scope.Services().Calls().back().Text,
                  "Confirm: These existing collections will be dropped and replaced:\r\norders\r\n\r\nContinue?");
        TWizardDlg* run = host->CurrentPage();
        auto* batch = FindControl<QProgressBar>(run, "pbBatch");
        batchMax = batch->maximum();
        batchValue = batch->value();
        auto* view = FindControl<QPushButton>(run, "btnView");
        EXPECT_EQ(view->text(), "View Last");
        NoteQueryWindow(&viewed);
        QTest::mouseClick(view, Qt::LeftButton);
        TGrid* grid = host->findChild<TItemMapDlg*>()->findChild<TGrid*>("grdTables");
        for (int row = 0; row < grid->rowCount(); ++row) {
          made.push_back(grid->Cell(1, row).toStdString() + ">" + grid->Cell(2, row).toStdString());
          if (grid->Checked(0, row)) lastMade = grid->Cell(2, row).toStdString();
        }
        SaveSessionAs(session);
        QTest::mouseClick(FindControl<QPushButton>(run, "btnSaveConfig"), Qt::LeftButton);
        QTest::mouseClick(FindControl<QPushButton>(run, "btnClose"), Qt::LeftButton);
        return true;
      }
    }
    return true;
  });
  form->actImportFolderToCollections->trigger();
  EXPECT_EQ(stage, 5);
  EXPECT_EQ(batchMax, 5);
  EXPECT_EQ(batchValue, 5);
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"a/b.csv>a_b", "a_b.csv>a_b", "bad.csv>bad", "customers.csv>To Be Created",
                                            "orders.csv>orders", "sub/items.csv>sub_items"}));

  // Read back by another client: orders holds only the mapped fields, a_b
  // the rows of both files, no customers.
  const auto first = ReadAll(server, db);
  std::vector<std::string> names;
  for (const auto& [name, docs] : first) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a_b", "bad", "orders", "sub_items"}));
  EXPECT_EQ(first.at("orders"), (std::vector<std::string>{"id=1\tqty=5", "id=2\tqty=7", "id=3\tqty=9"}));
  EXPECT_EQ(first.at("a_b"), (std::vector<std::string>{"k=1\tv=x", "k=2\tv=y"}));
  EXPECT_EQ(first.at("sub_items"), (std::vector<std::string>{"sku=A1\tprice=1.5", "sku=B2\tprice=2.25"}));
  // The row whose value could not be written went to the bad-rows file.
  EXPECT_EQ(first.at("bad"), (std::vector<std::string>{"id=1\tamount=10", "id=3\tamount=30"}));
  EXPECT_NE(apptest::ReadText(folder / "bad_bad.txt").find("NumberInt(two)"), std::string::npos);
  // "View Last": the collection of the last item run.
  EXPECT_EQ(viewed, "db." + lastMade + ".find()");
  ASSERT_TRUE(fs::exists(session));

  // The saved session from the command line: the same documents.
  const apptest::RunResult run =
      apptest::RunExe({"session=" + session, "logfile=" + (dir.path() / "flow.log").string(), "Host=" + server.host,
                       "Port=" + std::to_string(server.port), "Database=" + db},
                      dir.path());
  EXPECT_NE(run.status, 1) << run.errors << apptest::ReadText(dir.path() / "flow.log");
  EXPECT_EQ(ReadAll(server, db), first);

  // File > Open Session > N-to-N: the summary with the same rows; it runs
  // again after the question.
  std::vector<std::string> loadedRows;
  bool reran = false;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    TWizardDlg* page = host->CurrentPage();
    EXPECT_EQ(page->objectName().toStdString().find("Summary") != std::string::npos, true)
        << page->objectName().toStdString();
    TGrid* grid = host->findChild<TItemMapDlg*>()->findChild<TGrid*>("grdTables");
    for (int row = 0; row < grid->rowCount(); ++row)
      loadedRows.push_back(grid->Cell(1, row).toStdString() + ">" + grid->Cell(2, row).toStdString() +
                           (grid->Checked(0, row) ? "" : " (excluded)"));
    scope.Services().Expect("Confirm", "Yes");
    QTest::mouseClick(FindControl<QPushButton>(page, "btnNext"), Qt::LeftButton);
    reran = host->CurrentPage() != page;
    QTest::mouseClick(FindControl<QPushButton>(host->CurrentPage(), "btnClose"), Qt::LeftButton);
    return true;
  });
  scope.Services().Expect("OpenFileDialog", session);
  form->actOpenFolderToCollectionsSession->trigger();
  EXPECT_TRUE(reran);
  std::sort(loadedRows.begin(), loadedRows.end());
  EXPECT_EQ(loadedRows, (std::vector<std::string>{"a/b.csv>a_b", "a_b.csv>a_b", "bad.csv>bad",
                                                  "customers.csv> (excluded)", "orders.csv>orders",
                                                  "sub/items.csv>sub_items"}));
  EXPECT_EQ(ReadAll(server, db), first);
  form.reset();
  LogOn(server, db);
  apptest::DropDatabase(server, db);
}

// File > Import from N Files to N Collections > Excel over a folder of an
// XLS and an XLSX workbook, every page left as it opens (only the folder
// chosen; the proposed filter takes both kinds): each workbook's first sheet
// lands in the collection named after it; the saved session run again from
// the command line gives the same documents.
TEST(RealFlow, FolderOfWorkbooksIntoCollectionsThenTheSavedSessionFromTheCommandLine) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path folder = dir.path() / "books";
  folderfixtures::MakeNToNFolder(folder, "--books");
  const std::string db = testsupport::UniqueName("ntonbooks");
  const std::string session = (dir.path() / "books.mla").string();

  FakeLogon logon(server, db);
  auto form = std::make_unique<TMainForm>();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QTest::qWait(50);
  ASSERT_TRUE(form->actImportFolderToCollections->isEnabled());

  WhenModal([](QWidget* modal) {
    auto* dlg = qobject_cast<TSelectSourceFileTypeDlg*>(modal);
    if (!dlg) return false;
    dlg->rgSourceFormat->SetItemIndex(3);  // Excel
    QTest::mouseClick(dlg->btnNext, Qt::LeftButton);
    return true;
  });
  std::vector<std::string> pages;
  std::string firstFile, sheet;
  bool header = false;
  std::vector<std::string> made;
  QString memo;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    for (int stage = 0; stage < 8; ++stage) {
      TWizardDlg* page = host->CurrentPage();
      const std::string name = page->objectName().toStdString();
      pages.push_back(name);
      auto click = [&](const char* button) {
        auto* b = FindControl<QPushButton>(page, button);
        EXPECT_TRUE(b->isEnabled()) << name << " " << button;
        QTest::mouseClick(b, Qt::LeftButton);
      };
      if (name == "OpenFolderDlg") {
        EXPECT_EQ(FindControl<QComboBox>(page, "cbbFilter")->currentText(), "*.xls;*.xlsx;*.xlsm");
        FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->SetDirectory(folder.string());
        click("btnPreview");
        click("btnNext");
      } else if (name == "OpenExcelDlg") {
        firstFile = FindControl<TFilenameComboEdit>(page, "edtDataFile")->FileName();
        sheet = FindControl<QComboBox>(page, "cbbSheet")->currentText().toStdString();
        header = FindControl<QCheckBox>(page, "chkHeader")->isChecked();
        click("btnNext");
      } else if (name == "DestMongoCollectionListDlg") {
        click("btnNext");
      } else if (name == "ItemMapDlg") {
        TGrid* grid = FindControl<TGrid>(page, "grdTables");
        for (int row = 0; row < grid->rowCount(); ++row)
          made.push_back(grid->Cell(1, row).toStdString() + ">" + grid->Cell(2, row).toStdString() +
                         (grid->Checked(0, row) ? "" : " (excluded)"));
        click("btnNext");
      } else if (name.find("Summary") != std::string::npos) {
        click("btnNext");  // the run
      } else {
        memo = FindControl<QPlainTextEdit>(page, "memOutput")->toPlainText();
        SaveSessionAs(session);
        click("btnSaveConfig");
        click("btnClose");
        return true;
      }
      if (host->CurrentPage() == page) {
        ADD_FAILURE() << "stayed on " << name;
        page->Close();
        return true;
      }
    }
    host->CurrentPage()->Close();
    return true;
  });
  form->actImportFolderToCollections->trigger();
  EXPECT_EQ(pages, (std::vector<std::string>{"OpenFolderDlg", "OpenExcelDlg", "DestMongoCollectionListDlg",
                                             "ItemMapDlg", "SimpleSummaryDlg", "OutputAllDlg"}));
  EXPECT_EQ(firstFile, (folder / "orders.xls").string());
  EXPECT_EQ(sheet, "Sheet1");
  EXPECT_TRUE(header);
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"orders.xls>To Be Created", "stock.xlsx>To Be Created"}));

  // The workbooks' rows, read back by another client.
  const std::map<std::string, std::vector<std::string>> rows = {
      {"orders", {"Id=1\tItem=pen\tQty=3", "Id=2\tItem=ink pot\tQty=10", "Id=3\tItem=paper\tQty=500"}},
      {"stock", {"Sku=A1\tCount=5\tPrice=1.25", "Sku=B2\tCount=7\tPrice=20.5"}},
  };
  EXPECT_EQ(ReadAll(server, db), rows) << memo.toStdString();
  ASSERT_TRUE(fs::exists(session));
  const std::string saved = apptest::ReadText(session);
  EXPECT_NE(saved.find("Sheet=Sheet1"), std::string::npos) << saved;

  // The saved session from the command line, into another database.
  const std::string db2 = db + "_cmd";
  const apptest::RunResult run =
      apptest::RunExe({"session=" + session, "logfile=" + (dir.path() / "books.log").string(),
                       "Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + db2},
                      dir.path());
  EXPECT_EQ(run.status, 0) << run.errors << apptest::ReadText(dir.path() / "books.log");
  for (const auto& [collection, docs] : rows)
    EXPECT_EQ(apptest::PyReadBack(server, db2, collection), docs) << collection;
  form.reset();
  LogOn(server, db);
  apptest::DropDatabase(server, db);
  apptest::DropDatabase(server, db2);
}
