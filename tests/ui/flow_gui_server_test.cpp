// The pages against the local server: the MongoDB destination page with its
// column map, the query window, and the real road of a one-file import
// through the text and destination pages with their real controllers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "GuiChecks.h"
#include "ProductTestApp.h"
#include "QueryRuns.h"
#include "NameSweep.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "TextFixtures.h"
#include "helpers/AppTestHelpers.h"
#include "core/UConvertSessionExecutor.h"
#include "core/UOutputer.h"
#include "core/URttiUtil.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UItemSetControllers.h"
#include "ui/mongo/UMongoCollectionDestController.h"
#include "ui/mongo/UMongoCollectionFieldMapController.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/shell/UMongoQueryForm.h"
#include "ui/source/UTxtSourceController.h"

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The process's application object with its destination logged on to a
// fresh database of the test server.
void LogOn(const testsupport::ServerInfo& server, const std::string& database) {
  ProductTestApp();
  TargetMongoObjectFactory->Logon().Logoff();
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().LogonFromCmd(
      {"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + database}));
}

// Inserts documents (JSON texts) in batches of at most 500.
void Insert(const std::string& collection, const std::vector<std::string>& docs) {
  for (size_t at = 0; at < docs.size(); at += 500) {
    std::string list;
    for (size_t i = at; i < std::min(docs.size(), at + 500); ++i) list += (i > at ? "," : "") + docs[i];
    TargetMongoObjectFactory->Connection().RunCommand("{ \"insert\" : \"" + collection + "\", \"documents\" : [" +
                                                      list + "] }");
  }
}

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> docs;
  for (int i = 1; i <= n; ++i) docs.push_back("{ \"n\" : " + std::to_string(i) + ", \"label\" : \"row " +
                                              std::to_string(i) + "\" }");
  return docs;
}

int Occurrences(const QString& text, const QString& what) { return text.count(what); }

template <class T>
T* TakeAs(std::unique_ptr<TObject>& owner, std::unique_ptr<TObject> made) {
  owner = std::move(made);
  auto* typed = dynamic_cast<T*>(owner.get());
  EXPECT_NE(typed, nullptr);
  return typed;
}

// The destination page with its real package and controller, and the
// collection field map on the same page.
struct DestPage {
  std::unique_ptr<TWizardDlg> Page = NewPage("TSetMongoCollectionDlg");
  TMongoCollectionDestUIPackage Package;
  TFieldMapUIPackage MapPackage;
  TMongoCollectionDestOptions Dest;
  TTxtSourceOptions Source;
  TMongoCollectionDestController Controller;
  TMongoCollectionFieldMapController Map;
  int Changes = 0;

  DestPage() {
    Package.Bind(Page.get());
    MapPackage.Bind(Page.get());
    Controller.SetOptions(&Dest);
    Controller.SetSourceOptions(&Source);
    Controller.Init(&Package);
    Map.SetSourceOptions(&Source);
    Map.SetDestOptions(&Dest);
    Map.Init(&MapPackage);
    Controller.OnChange = [this](QObject*) {
      ++Changes;
      Map.DestChanged();
    };
    Page->show();
    Page->activateWindow();
    EXPECT_TRUE(WindowActive(Page.get()));
  }
  TMongoCollectionDestView& V() { return *Controller.DestView(); }
  QComboBox* Box() { return Package.CollectionBox; }
  void Type(const QString& text) {
    QLineEdit* edit = Box()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  std::vector<std::string> Dests() {
    std::vector<std::string> out;
    for (int r = 0; r < Map.MongoView()->RowCount(); ++r) out.push_back(Map.MongoView()->GetDestField(r));
    return out;
  }
};

}  // namespace

TEST(DestPage, CollectionsFieldsAndProposals) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("dest");
  LogOn(server, db);
  Insert("orders", {"{ \"_id\" : 1, \"id\" : 1, \"item\" : \"pen\", \"qty\" : 4 }"});
  Insert("people", {"{ \"name\" : \"Ann\" }"});
  TScriptedServicesScope scope;

  DestPage d;
  QStringList listed;
  for (int i = 0; i < d.Box()->count(); ++i) listed << d.Box()->itemText(i);
  EXPECT_TRUE(listed.contains("orders") && listed.contains("people")) << listed.join(",").toStdString();
  EXPECT_EQ(d.Package.LoadTypeBox->currentText(), "Append");

  d.Source.ColumnNames = {"ID", "item", "amount"};
  // Typing a name: one change once typing pauses, none per keystroke.
  d.Type("orders");
  EXPECT_EQ(d.Changes, 0);
  ASSERT_TRUE(WaitUntil([&] { return d.Changes == 1; }, 2000, "one change once typing pauses"));
  QTest::qWait(2 * TMongoCollectionDestView::TypingPauseMs);
  EXPECT_EQ(d.Changes, 1);
  EXPECT_EQ(d.Dest.Collection, "orders");
  EXPECT_EQ(d.Dest.ExistingFieldNames, (TStringList{"_id", "id", "item", "qty"}));
  EXPECT_EQ(d.Map.MongoView()->DestFieldNames(), (TStringList{"id", "item", "qty"}));
  // "ID" finds "id" (kept as the column writes it), "item" itself, and
  // "amount" the field in its position, since the counts agree.
  EXPECT_EQ(d.Dests(), (std::vector<std::string>{"ID", "item", "qty"}));
  // Enter on the same name changes nothing.
  QTest::keyClick(d.Box()->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(d.Changes, 1);

  // A pick from the list is one change at once.
  const int people = d.Box()->findText("people");
  d.Box()->setCurrentIndex(people);
  Q_EMIT d.Box()->activated(people);
  EXPECT_EQ(d.Changes, 2);
  EXPECT_EQ(d.Dest.ExistingFieldNames, (TStringList{"_id", "name"}));

  // A new collection: every column keeps its own name.
  d.Type("fresh");
  QTest::keyClick(d.Box()->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(d.Changes, 3);
  EXPECT_TRUE(d.Dest.ExistingFieldNames.empty());
  EXPECT_EQ(d.Dests(), (std::vector<std::string>{"ID", "item", "amount"}));

  // A new source file proposes its name.
  d.Source.SetDataFile("/data/in/Orders 2020.csv");
  d.Controller.SourceChanged();
  EXPECT_EQ(d.Box()->currentText(), "Orders 2020");
  EXPECT_EQ(d.Dest.Collection, "Orders 2020");
  EXPECT_EQ(d.Changes, 4);

  // A saved "replace" shows and saves as "Replace".
  DestPage loaded;
  loaded.Dest.Collection = "orders";
  loaded.Dest.LoadType = "replace";
  loaded.Controller.LoadSessionOptions();
  EXPECT_EQ(loaded.Box()->currentText(), "orders");
  EXPECT_EQ(loaded.Package.LoadTypeBox->currentText(), "Replace");
  loaded.Controller.SaveSessionOptions();
  EXPECT_EQ(loaded.Dest.LoadType, "Replace");
  EXPECT_EQ(loaded.Changes, 0);

  // A blank name does not pass Next.
  loaded.Box()->setEditText("  ");
  scope.Services().Expect("ShowMessage");
  EXPECT_FALSE(loaded.Controller.CheckSessionOptions());
  EXPECT_EQ(scope.Services().Calls().at(0).Text, "Input collection name");
  EXPECT_EQ(FocusedControlName(), "cbbDestCollection");
  apptest::DropDatabase(server, db);
}

TEST(DestPage, DroppedConnectionShowsTheErrorBoxAndKeepsThePage) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("drop");
  LogOn(server, db);
  Insert("orders", {"{ \"a\" : 1 }"});
  TScriptedServicesScope scope;
  DestPage d;
  d.Source.ColumnNames = {"a"};
  d.Type("orders");
  QTest::keyClick(d.Box()->lineEdit(), Qt::Key_Return);
  ASSERT_EQ(d.Changes, 1);

  TargetMongoObjectFactory->Connection().Wire->Socket().Disconnect();
  scope.Services().Expect("ShowError");
  d.Type("other");
  QTest::keyClick(d.Box()->lineEdit(), Qt::Key_Return);
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text.rfind("Collection other: ", 0), 0u) << scope.Services().Calls()[0].Text;
  EXPECT_EQ(d.Changes, 1);  // the change went no further
  EXPECT_EQ(d.Box()->currentText(), "other");
  EXPECT_EQ(d.Dests(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(d.Page->isVisible());
  // A page made now cannot list the collections: the error box, an empty list.
  scope.Services().Clear();
  scope.Services().Expect("ShowError");
  DestPage late;
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text.rfind("Collections of " + db + ": ", 0), 0u)
      << scope.Services().Calls()[0].Text;
  EXPECT_EQ(late.Box()->count(), 0);
  LogOn(server, db);
  apptest::DropDatabase(server, db);
}

TEST(QueryWindow, RunsFindsEvaluationsAndFiles) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("query");
  LogOn(server, db);
  Insert("fifty", Numbered(50));
  Insert("twentyfive", Numbered(25));
  Insert("emptied", {"{ \"x\" : 1 }"});
  TargetMongoObjectFactory->Connection().RunCommand("{ \"delete\" : \"emptied\", \"deletes\" : [ { \"q\" : {}, "
                                                    "\"limit\" : 0 } ] }");
  TScriptedServicesScope scope;
  TMongoQueryForm form;
  form.SetObjectFactory(TargetMongoObjectFactory);
  form.show();

  // Each result is shown as a found document is, and counted in the status;
  // a text the server refuses or that does not parse says so in the status.
  std::string deep = "db.fifty.find(";
  for (int i = 0; i < 300; ++i) deep += "{a: ";
  deep += "1" + std::string(300, '}') + ")";
  struct Case {
    const char* Text;
    int Results;
    const char* StatusStart;
    const char* Result;  // a text the result holds
  };
  const Case cases[] = {
      {"db.fifty.find().limit(20)", 20, "First 20 records in ", "\"label\": \"row 20\""},
      {"db.twentyfive.find()", 25, "25 records in ", "\"label\": \"row 25\""},
      {"db.emptied.find()", 0, "First 0 records in ", "Empty"},
      {"db.fifty.find({}, {_id: 0, n: 1}).sort({n: -1}).skip(1).limit(2)", 2, "First 2 records in ",
       "{\n  \"n\": 49\n}\n{\n  \"n\": 48\n}"},
      {"db.twentyfive.count()", 1, "First 1 records in ", "25"},
      {"db.fifty.find({n: {$gt: 40}}).count()", 1, "First 1 records in ", "10"},
      {"db.fifty.distinct(\"label\", {n: 7})", 1, "First 1 records in ", "\"row 7\""},
      {"db.fifty.aggregate([{$match: {n: {$lte: 3}}}, {$sort: {n: -1}}, {$project: {_id: 0, n: 1}}])", 3,
       "First 3 records in ", "{\n  \"n\": 3\n}\n{\n  \"n\": 2\n}\n{\n  \"n\": 1\n}"},
      // The server has no eval (-1: a refusal, -2: a text that does not parse).
      {"db.fifty.find().batchSize(5)", -1, "The server refused \"eval\": ", "The server refused \"eval\": "},
      // A text that does not parse says why, as a refusal does.
      {deep.c_str(), -2, "JSON nesting too deep ", "JSON nesting too deep"},
      {"db.fifty.find({n: tru})", -2, "JSON true misspelled", "JSON true misspelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    form.SetQueryText(c.Text);
    ASSERT_TRUE(RunQuery(form));
    EXPECT_TRUE(form.ResultText().contains(c.Result)) << form.ResultText().toStdString();
    EXPECT_TRUE(form.StatusText().startsWith(c.StatusStart)) << form.StatusText().toStdString();
    if (c.Results < 0) {
      EXPECT_GT(form.StatusText().size(), QString(c.StatusStart).size());
      // The status is one line of the result's message.
      EXPECT_EQ(QString(form.ResultText()).replace('\n', ' '), form.StatusText());
      continue;
    }
    EXPECT_EQ(form.StatusText(), TMongoQueryForm::StatusTextOf(c.Results, form.ElapsedMs()));
  }
  EXPECT_TRUE(scope.Services().Calls().empty());

  // F8 and F5 run the text.
  form.activateWindow();
  EXPECT_TRUE(WindowActive(&form));
  for (Qt::Key key : {Qt::Key_F8, Qt::Key_F5}) {
    form.SetQueryText("db.fifty.find().limit(3)");
    form.actClearExecute();
    form.SetQueryText("db.fifty.find().limit(3)");
    QTest::keyClick(FindControl<QPlainTextEdit>(&form, "edtQuery"), key);
    ASSERT_TRUE(QueryEnds(form));
    EXPECT_TRUE(form.StatusText().startsWith("First 3 records in ")) << key;
    form.SetQueryText("db.emptied.find()");
    ASSERT_TRUE(RunQuery(form));
  }

  // Save with nothing to save opens no dialog; a query file round-trips.
  form.actClearExecute();
  form.tbSaveClick();
  EXPECT_TRUE(scope.Services().Calls().empty());
  TempDir dir;
  const std::string file = (dir / "søk.mq").string();
  const std::string text = "db.fifty.find({ \"label\" : \"rad ø – 𝄞\" })\n// ünïcödé";
  form.SetQueryText(text);
  scope.Services().Expect("SaveFileDialog", file);
  scope.Services().Expect("ShowMessage");
  form.tbSaveClick();
  EXPECT_EQ(scope.Services().Calls().at(1).Text, "Mongo Query File \"" + file + "\" Saved");
  EXPECT_EQ(testsupport::ReadFile(file), text);
  form.actClearExecute();
  scope.Services().Expect("OpenFileDialog", file);
  form.tbLoadClick();
  EXPECT_EQ(form.QueryText(), text);
  apptest::DropDatabase(server, db);
}

TEST(QueryWindow, StatusGivesTheSecondsToTheMillisecond) {
  const QLocale german(QLocale::German, QLocale::Germany);
  struct Case {
    int64_t Count;
    int64_t ElapsedMs;
    QLocale Locale;
    const char* Status;
  } cases[] = {
      {20, 11, QLocale::c(), "First 20 records in 0.011 seconds. "},
      {0, 0, QLocale::c(), "First 0 records in 0 seconds. "},
      {21, 1500, QLocale::c(), "21 records in 1.5 seconds. "},
      {25, 2000, QLocale::c(), "25 records in 2 seconds. "},
      {3, 123, german, "First 3 records in 0,123 seconds. "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TMongoQueryForm::StatusTextOf(c.Count, c.ElapsedMs, c.Locale).toStdString(), c.Status);
  EXPECT_EQ(TMongoQueryForm::StoppedStatusTextOf(83200, 10706, QLocale::c()).toStdString(),
            "Fetch stopped after 83200 records in 10.706 seconds. ");
}

TEST(QueryWindow, StopFetchKeepsWhatWasFetched) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("stop");
  LogOn(server, db);
  static constexpr int kDocuments = 100000;
  apptest::PyInsertNumbered(server, db, "big", kDocuments);
  TMongoQueryForm form;
  form.SetObjectFactory(TargetMongoObjectFactory);
  form.show();
  auto* stop = FindControl<QToolButton>(&form, "tbBreak");
  auto* wrap = FindControl<QToolButton>(&form, "btnWrap");
  EXPECT_FALSE(stop->isEnabled());
  form.SetQueryText("db.big.find()");
  form.actRunQueryExecute();
  // The first documents show while the fetch goes on; the window answers.
  ASSERT_TRUE(WaitUntil([&] { return form.Shown() > 0; }, 30000, "the first documents"));
  ASSERT_TRUE(form.Fetching());
  EXPECT_TRUE(stop->isEnabled());
  QTest::mouseClick(wrap, Qt::LeftButton);
  EXPECT_TRUE(wrap->isChecked());
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(QueryEnds(form, 5000));
  EXPECT_TRUE(StoppedStatusHolds(form, kDocuments));
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_EQ(apptest::CountDocs(server, db, "big"), kDocuments);
  apptest::DropDatabase(server, db);
}

// The real road: the semicolon file chosen in the file box, header ticked,
// a new collection typed, one column unticked and one field renamed,
// "Replace" chosen; the controllers save, the session runs, and the query
// window of the destination page shows what was written.
TEST(RealFlow, CsvThroughThePagesIntoANewCollection) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("flow");
  LogOn(server, db);
  TempDir dir;
  textfixtures::WriteAll(dir.path());
  TScriptedServicesScope scope;

  TBrindlecastSessionObjectFactory factory;
  TConvertTypeOptions types;
  types.ConvertType = TBrindlecastSessionObjectFactory::FileToCollectionType();
  types.SourceType = "Csv";
  types.DestType = "MongoCollection";
  types.SourceStoreType = "File";
  std::unique_ptr<TConvertSession> session = factory.NewSession(types);

  std::unique_ptr<TObject> sourcePageObj = factory.NewDlg(types.SourceType, "Source");
  std::unique_ptr<TObject> destPageObj = factory.NewDlg(types.DestType, "Dest");
  auto* sourcePage = dynamic_cast<TWizardDlg*>(sourcePageObj.get());
  auto* destPage = dynamic_cast<TWizardDlg*>(destPageObj.get());
  ASSERT_TRUE(sourcePage && destPage);
  std::unique_ptr<TObject> sourcePartObj, destPartObj, mapPartObj, sourceSetObj, destSetObj, mapObj;
  auto* sourcePart = TakeAs<TPartUIPackage>(sourcePartObj, factory.NewSourceAreaUIPackage(types));
  auto* destPart = TakeAs<TPartUIPackage>(destPartObj, factory.NewDestAreaUIPackage(types));
  auto* mapPart = TakeAs<TFieldMapUIPackage>(mapPartObj, factory.NewFieldMapUIPackage(types));
  auto* sourceSet = TakeAs<T1ItemSourceSetController>(sourceSetObj, factory.NewSourceSetController(types));
  auto* destSet = TakeAs<T1ItemDestSetController>(destSetObj, factory.NewDestSetController(types));
  auto* map = TakeAs<TMongoCollectionFieldMapController>(mapObj, factory.NewFieldMapController(types));
  ASSERT_TRUE(sourcePart && destPart && mapPart && sourceSet && destSet && map);
  EXPECT_EQ(sourceSet->ItemSourceController()->ClassName(), "TTxtSourceController");
  EXPECT_EQ(destSet->ItemDestController()->ClassName(), "TMongoCollectionDestController");
  sourcePart->Bind(sourcePage);
  destPart->Bind(destPage);
  mapPart->Bind(destPage);
  sourceSet->SetOptions(session->SourceSetOptions());
  destSet->SetOptions(session->DestSetOptions());
  destSet->SetSourceSetOptions(session->SourceSetOptions());
  map->SetSourceOptions(session->SourceSetOptions()->SourceOptions());
  map->SetDestOptions(session->DestSetOptions()->DestOptions());
  sourceSet->Init(sourcePart);
  destSet->Init(destPart);
  map->Init(mapPart);
  // The wiring of the wizard: source changes reach the destination and the
  // map, destination changes the map.
  sourceSet->OnChange = [&](QObject*) {
    destSet->SourceChanged();
    map->SourceChanged();
  };
  destSet->OnChange = [&](QObject*) { map->DestChanged(); };

  // The user types the file and presses Enter.
  sourcePage->show();
  sourcePage->activateWindow();
  EXPECT_TRUE(WindowActive(sourcePage));
  auto* box = FindControl<TFilenameComboEdit>(sourcePage, "edtDataFile");
  box->LineEdit()->setFocus();
  QTest::keyClicks(box->LineEdit(), QString::fromStdString((dir / "semicolon.csv").string()));
  QTest::keyClick(box->LineEdit(), Qt::Key_Return);
  auto* header = FindControl<QCheckBox>(sourcePage, "chkHeader");
  if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
  EXPECT_TRUE(header->isChecked());
  EXPECT_EQ(FindControl<QComboBox>(sourcePage, "cbbDelimiter")->currentText(), ";");
  auto* collection = FindControl<QComboBox>(destPage, "cbbDestCollection");
  EXPECT_EQ(collection->currentText(), "semicolon");  // proposed from the file

  // On the destination page: a new collection, "Replace", "name" unticked,
  // "city" renamed to "town".
  sourcePage->hide();
  destPage->show();
  destPage->activateWindow();
  EXPECT_TRUE(WindowActive(destPage));
  collection->lineEdit()->setFocus();
  collection->lineEdit()->selectAll();
  QTest::keyClicks(collection->lineEdit(), "people");
  QTest::keyClick(collection->lineEdit(), Qt::Key_Return);
  auto* loadType = FindControl<QComboBox>(destPage, "cbbLoadType");
  loadType->setCurrentIndex(loadType->findText("Replace"));
  Q_EMIT loadType->activated(loadType->currentIndex());
  auto* grid = FindControl<TGrid>(destPage, "grdFields");
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->Cell(2, 2), "city");
  // A user's check and edit of the cells.
  grid->item(1, 0)->setCheckState(Qt::Unchecked);
  grid->item(2, 2)->setText("town");

  sourceSet->SaveSessionOptions();
  destSet->SaveSessionOptions();
  map->SaveSessionOptions();
  auto* dest = dynamic_cast<TMongoCollectionDestOptions*>(session->DestSetOptions()->DestOptions());
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(dest->Collection, "people");
  EXPECT_EQ(dest->LoadType, "Replace");
  EXPECT_EQ(dest->FieldNames, (TStringList{"id", "town"}));

  TConvertSessionExecutor executor;
  TLogConvertOutputer outputer;
  executor.SetSession(session.get());
  executor.SetOutputer(&outputer);
  EXPECT_TRUE(executor.Execute());

  // Read back by another client.
  EXPECT_EQ(apptest::CountDocs(server, db, "people"), 3);
  EXPECT_EQ(apptest::CountDocs(server, db, "people", "{ \"town\" : \"Lima\", \"id\" : 2 }"), 1);
  EXPECT_EQ(apptest::CountDocs(server, db, "people", "{ \"name\" : { \"$exists\" : true } }"), 0);
  EXPECT_EQ(apptest::CountDocs(server, db, "people", "{ \"city\" : { \"$exists\" : true } }"), 0);

  // "View": the query window shows the documents with the mapped names.
  QString shown, editor;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* form = qobject_cast<TMongoQueryForm*>(w);
      if (!form || !form->isVisible() || form->Fetching() || form->StatusText().isEmpty()) continue;
      shown = form->ResultText();
      editor = QString::fromStdString(form->QueryText());
      form->close();
    }
  });
  poll.start(20);
  destSet->ViewData();
  poll.stop();
  EXPECT_EQ(editor, "db.people.find()");
  EXPECT_EQ(Occurrences(shown, "\"town\""), 3) << shown.toStdString();
  EXPECT_EQ(Occurrences(shown, "\"name\""), 0);
  EXPECT_TRUE(shown.contains("\"town\": \"Pune\"")) << shown.toStdString();
  apptest::DropDatabase(server, db);
}

// A saved session loaded into the pages, another CSV typed into the file
// box, the controllers save, and the saved file run from the command line
// leaves the new CSV's rows in the collection.
TEST(RealFlow, SavedSessionThroughThePagesAndBack) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);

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

// A saved session opened on tomorrow's file, which lists the columns in
// another order, leaves out one column the session leaves out and brings
// one it does not know: the target page shows each column with the field of
// its name (the new one under its own name, the left-out one unticked);
// saved from the page and run from the command line, each value lands
// under its own field, as it does from the session as it was saved.
TEST(RealFlow, ASavedSessionOnAReorderedFileShowsEachFieldByName) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TempDir dir;
  const std::string db = testsupport::UniqueName("byname");
  WriteFile(dir / "today.csv", "city,secret,id,zip\nOslo,s,1,0150\nLima,t,2,15001\n");
  const std::string saved = (dir / "saved.mlf").string();
  apptest::Keys keys = {{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Csv"}, {"DestType", "MongoCollection"}};
  for (auto& kv : apptest::CsvSourceKeys((dir / "today.csv").string())) keys.push_back(kv);
  for (auto& kv : apptest::Keys{{"Columns", "1|2"}, {"MapColumns", "1"}, {"SourceFields", "id|city"},
                                {"ExcludedSourceFields", "secret"}, {"Collection", "places"},
                                {"LoadType", "Replace"}, {"DestFields", "key|town"}})
    keys.push_back(kv);
  WriteFile(saved, apptest::SessionText(keys, nullptr, ""));

  LogOn(server, db);
  TScriptedServicesScope scope;
  DestPage d;
  d.Source.LoadFromFile(saved, "Import");
  d.Source.Refresh();
  d.Dest.LoadFromFile(saved, "Import");
  d.Map.LoadSessionOptions();
  TGrid* grid = d.MapPackage.FieldsGrid;
  ASSERT_EQ(grid->rowCount(), 4);
  const struct {
    const char* Source;
    bool Included;
    const char* Dest;
  } rows[] = {{"city", true, "town"}, {"secret", false, ""}, {"id", true, "key"}, {"zip", true, "zip"}};
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(rows[row].Source);
    EXPECT_EQ(grid->Cell(fmcSource, row).toStdString(), rows[row].Source);
    EXPECT_EQ(grid->Checked(fmcInclude, row), rows[row].Included);
    EXPECT_EQ(grid->Cell(fmcDest, row).toStdString(), rows[row].Dest);
  }

  // Saved from the page into a copy of the session.
  d.Map.SaveSessionOptions();
  const std::string next = (dir / "next.mlf").string();
  std::filesystem::copy_file(saved, next);
  d.Source.SaveToFile(next, "Import");
  d.Dest.SaveToFile(next, "Import");
  const std::string text = testsupport::ReadFile(next);
  for (const char* line : {"Columns=1|3|4\r\n", "SourceFields=city|id|zip\r\n", "ExcludedSourceFields=secret\r\n",
                           "DestFields=town|key|zip\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  for (const std::string& file : {saved, next}) {
    SCOPED_TRACE(file);
    const apptest::RunResult r =
        apptest::RunExe({"session=" + file, "logfile=" + (dir / "run.log").string(), "Host=" + server.host,
                         "Port=" + std::to_string(server.port), "Database=" + db},
                        dir.path());
    EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(dir / "run.log");
    const std::vector<std::string> docs =
        file == saved ? std::vector<std::string>{"key=1\ttown=Oslo\tzip=0150", "key=2\ttown=Lima\tzip=15001"}
                      : std::vector<std::string>{"town=Lima\tkey=2\tzip=15001", "town=Oslo\tkey=1\tzip=0150"};
    EXPECT_EQ(apptest::PyReadBack(server, db, "places"), docs);
  }
  apptest::DropDatabase(server, db);
}
