#pragma once
// The collection columns of the "Map Items" page: each file's collection
// (an existing one, or "To Be Created" for a new one named after the file)
// and the Fields column, which keeps one column-to-field map per file with
// an existing collection and edits it in the "Map Fields" dialog.
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/UStringList.h"
#include "ui/framework/UFieldMapUIPackage.h"
#include "ui/framework/UNToNItemMapController.h"
#include "ui/mongo/UMapFieldsDlg.h"
#include "ui/mongo/model/UMongoCollectionItemMapDestColumnOptions.h"

class TMongoDictionary;
class TMongoCollectionFieldMapController;
class TMongoCollectionsContainOptions;

// ---- destination column

class TMongoCollectionItemMapDestColumnView : public TItemMapDestColumnView {
 public:
  static constexpr const char* ToBeCreated = TMongoCollectionItemMapDestColumnOptions::ToBeCreated;

  // Runs InitColumn.
  explicit TMongoCollectionItemMapDestColumnView(TItemMapUIPackage& package);
  ~TMongoCollectionItemMapDestColumnView() override;

  // The collection a row goes to (its file, its destination cell), as the
  // run names it; set by the controller. Without it nothing is checked.
  std::function<std::string(const std::string& source, const std::string& dest)> CollectionOf;
  // The included rows' files that go to one collection, said on the page
  // ("lblSharedCollections"); hidden when there are none. A user's change of
  // a cell says it once the event loop runs again, so that a change of every
  // row (Select All) walks the rows once, not once per row.
  void ShowShared();

  // The collections as choices, then the defaults.
  void InitColumn() override;
  // The database's collections, then "To Be Created". A server failure
  // shows the error box naming the database and keeps the choices.
  void LoadCollections();
  void SetCollections(const TStringList& names);
  const TStringList& Choices() const { return FChoices; }
  // Every row included, bound to the collection of its file's exact name,
  // else "To Be Created" (a collection whose name differs only in letter
  // case is never proposed).
  void DefaultDests();
  // The chosen collection; "" when the cell holds no choice.
  std::string GetRowDest(int row) const;
  // The name becomes a choice when it is none, then the row's.
  void SetRowDest(int row, const std::string& name);
  // Rows from the item list: a file the list does not hold is excluded. A
  // collection the list names and the database lacks is shown under its
  // name, to be created by the run.
  void LoadFromItems(TItemMapItems& items);
  // A row's include box and destination, as LoadFromItems sets them.
  void ShowRowChoice(int row, bool include, const std::string& dest);
  // Collections the rows were given by name that the database lacks.
  const TStringList& NewNames() const { return FNewNames; }
  // A collection now made: no longer new.
  void ForgetNewName(const std::string& name);
  // The item list from every row: include, file, collection.
  void SaveToItems(TItemMapItems& items) const;
  // "please config dest collection #" + row for an included row without a
  // collection, or whose collection name the server refuses (with the
  // reason); "please select collections" when no row is included.
  bool Validate() override;
  // Focus on the grid, the row selected and shown.
  void FocusRow(int row);

 private:
  int ChoiceIndex(const std::string& name) const;
  void SetChoices(TStringList choices);
  void AddNewName(const std::string& name);
  // The new names, kept on the grid for the Fields column.
  void PublishNewNames();
  TMongoDictionary* FDictionary = nullptr;  // not owned
  TStringList FNewNames;
  TStringList FChoices;
  std::unordered_map<std::string, int> FChoiceIndex;  // the first of each name
  QMetaObject::Connection FCellChanged;
  // Carries the queued ShowShared; gone with the view, it takes the call along.
  std::unique_ptr<QObject> FSharedContext;
  bool FSharedQueued = false;
};

class TMongoCollectionItemMapDestColumnController : public TItemMapDestColumnController {
 public:
  void InitUI() override;
  void LoadOptionsToView() override;
  void SaveViewToOptions() override;
  void SourceChanged() override;
  // The container's collections read again (a server failure shows the
  // error box and changes nothing), then the choices and the defaults.
  void DestChanged() override;
  // Rows that asked for a new collection show the one the run made.
  void AfterConvert() override;
  TItemMapRowChoices RowChoices() const override;
  void KeepRowChoices(const TItemMapRowChoices& choices) override;

  TMongoCollectionItemMapDestColumnView* MongoView() const { return FMongoView; }
  TItemMapUIPackage* UIPackage = nullptr;

 private:
  TMongoCollectionsContainOptions* Container() const;
  TMongoCollectionItemMapDestColumnView* FMongoView = nullptr;
};

// ---- fields column

class TItemMapFiledsConfigColumnView : public TDataConvertView {
 public:
  explicit TItemMapFiledsConfigColumnView(TItemMapUIPackage& package);
  ~TItemMapFiledsConfigColumnView() override;

  int IncludeColumn = 0;
  int SourceColumn = 1;
  int DestColumn = 2;
  int FieldsColumn = 3;

  // A click in the Fields column.
  std::function<void(QObject* sender)> OnConfig;
  // The grid's cell click: in the Fields column of a row bound to "To Be
  // Created" (or to nothing yet) a message, otherwise OnConfig.
  void CellClick(int row, int column);

  int RowCount() const;
  bool IsRowIncluded(int row) const;
  std::string GetSourceName(int row) const;
  // The chosen collection: the cell's text when it is one of the column's
  // choices, "" otherwise.
  std::string GetDestName(int row) const;
  // A collection the row was given by name that the database lacks (the
  // run makes it).
  bool IsNewDest(const std::string& dest) const;
  int SelectedRow() const;
  void FocusRow(int row);
  // The Fields cells show what a click does.
  void ShowFieldsCells();

  TGrid* Grid() const { return FGrid; }

 private:
  TGrid* FGrid;
  QMetaObject::Connection FClicked;
};

// Edits one file's map in the "Map Fields" dialog with the collection field
// map's controller.
class TFieldsMapper : public TObject {
 public:
  TFieldsMapper();
  ~TFieldsMapper() override;

  TSourceOptions* SourceOptions = nullptr;  // not owned
  TDestOptions* DestOptions = nullptr;      // not owned
  TStringList* Maps = nullptr;              // not owned
  std::string ItemName;

  // Keeps the controller and binds it to the dialog.
  void SetController(TFieldMapController* controller);
  // The stored map (or a fresh one) in the dialog; true for OK.
  bool Execute(const std::string& itemName);
  void LoadMap();
  void NewMap();
  std::string GetMapText() const;

  TMapFieldsDlg& Dialog() { return *FDialog; }
  TFieldMapUIPackage& Package() { return *FPackage; }

 private:
  std::string StoredMap() const;
  std::unique_ptr<TFieldMapUIPackage> FPackage;
  std::unique_ptr<TMapFieldsDlg> FDialog;
  TFieldMapController* FController = nullptr;  // not owned
};

class TMongoCollectionItemMapFiledsConfigColumnController : public TItemMapFiledsConfigColumnController {
 public:
  TMongoCollectionItemMapFiledsConfigColumnController();
  ~TMongoCollectionItemMapFiledsConfigColumnController() override;

  void SetOptions(TDataConvertModel* model) override;
  void InitUI() override;
  void Refresh() override { RefreshAll(); }
  void LoadOptionsToView() override { FillMissingMaps(); }
  void FillMissing() override { FillMissingMaps(); }
  void SaveViewToOptions() override {}
  // The map checks of the included rows with an existing collection.
  bool Validate() override;

  // The row's file into the item source options and its collection into
  // the item destination options; false (after the error box) when the file
  // or the server failed.
  bool SelectItem(int row);
  void StoreMap(int row);
  // A fresh automatic map for a row with an existing collection; false when
  // the row could not be selected.
  bool AutoMapRow(int row);
  // Every row's automatic map; stops at the first failure. A row bound to a
  // collection the database lacks gets none (the run takes every column
  // unless Map Fields made one).
  void RefreshAll();
  // The automatic map of every row with an existing collection and no map.
  void FillMissingMaps();
  void ConfigSelectedRow(QObject* sender);
  void ConfigRow(int row);

  TNToNItemMapOptions* NToNItemMapOptions = nullptr;                  // not owned
  TMongoCollectionItemMapDestColumnOptions* DestColumnOptions = nullptr;  // not owned
  TItemMapUIPackage* UIPackage = nullptr;
  TItemMapFiledsConfigColumnView* FieldsView() const { return FFieldsView; }
  TFieldsMapper& Mapper() { return *FMapper; }

 private:
  bool HasCollection(const std::string& dest) const;
  TItemMapFiledsConfigColumnView* FFieldsView = nullptr;
  std::unique_ptr<TMongoCollectionFieldMapController> FFieldMapController;
  std::unique_ptr<TFieldsMapper> FMapper;
};

// Registers the two collection columns' controllers.
void RegisterMongoCollectionItemMapUIClasses();
