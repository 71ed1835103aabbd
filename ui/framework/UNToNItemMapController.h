#pragma once
// The "Map Items" page of the many-into-many import: one grid row per source
// item with its include box, its name, its destination item and its fields.
// Three column controllers share the grid: the source column (which items
// are converted), the destination column (where each goes) and the fields
// column (how each item's columns map); the product supplies their
// concrete classes. TNToNItemMapController drives them as one step.
#include <memory>
#include <unordered_map>
#include <string>

#include "core/UConvertTypeOptions.h"
#include "core/UStringList.h"
#include "ui/framework/UItemMapUIPackage.h"
#include "ui/framework/UStepControllers.h"
#include "ui/framework/model/UNToNItemMapOptions.h"

class TConvertSessionObjectFactory;

// ---- source column

class TItemMapSourceColumnView : public TDataConvertView {
 public:
  // Keeps the grid and hooks Select All / Select None (neither reports a
  // change). A subclass's constructor ends with its InitColumn.
  explicit TItemMapSourceColumnView(TItemMapUIPackage& package);

  int IncludeColumn = 0;
  int NameColumn = 1;

  virtual void InitColumn() = 0;

  // One checked row per name.
  void FillItems(const TStringList& names);
  // An empty grid is filled; otherwise exactly the rows whose name is in
  // the list (the exact name: DATA.csv is not data.csv) are checked.
  void CheckItems(const TStringList& names);
  // The names of the checked rows, top to bottom.
  TStringList GetCheckedItems() const;
  // No checked row: "please select items", the focus on the grid.
  bool Validate() override;

  TGrid* Grid() const { return FGrid; }
  TItemMapUIPackage& Package() const { return FPackage; }

 protected:
  void CheckAll(bool on);

 private:
  TItemMapUIPackage& FPackage;
  TGrid* FGrid;
};

class TItemMapSourceColumnController : public TDataConvertController {
 public:
  // Binds the model, which must be a TNToNItemMapOptions, and keeps its
  // source column.
  void SetOptions(TDataConvertModel* model) override;
  // SourceChanged, then the stored names checked.
  void LoadOptionsToView() override;
  // The checked rows become the item list (included, no destination).
  void SaveViewToOptions() override;
  // The source set's item names into the grid, all checked.
  virtual void LoadSourceItems();
  virtual void SourceChanged() {}

  TNToNItemMapOptions* NToNItemMapOptions = nullptr;                  // not owned
  TItemMapSourceColumnOptions* SourceColumnOptions = nullptr;         // not owned
  TItemMapSourceColumnView* SourceView() const { return static_cast<TItemMapSourceColumnView*>(View()); }
};

// ---- destination column

class TItemMapDestColumnView : public TDataConvertView {
 public:
  explicit TItemMapDestColumnView(TItemMapUIPackage& package);

  int IncludeColumn = 0;
  int SourceColumn = 1;
  int DestColumn = 2;
  int FieldsColumn = 3;
  int ResultColumn = 4;
  int RowsColumn = 5;

  virtual void InitColumn() = 0;

  int RowCount() const;
  bool IsRowIncluded(int row) const;
  std::string GetSourceName(int row) const;
  // The destination column goes; the source and fields columns each take
  // half its width (rounded to the nearest, halves to even).
  void HideDestColumn();
  // The fields column goes; the source and result columns each take half
  // its width, rounded the same way.
  void HideFieldsColumn();

  TGrid* Grid() const { return FGrid; }
  TItemMapUIPackage& Package() const { return FPackage; }

 private:
  void GiveAway(int hidden, int first, int second);
  TItemMapUIPackage& FPackage;
  TGrid* FGrid;
};

// A row's choices by its source item name: included, destination item.
struct TItemMapRowChoice {
  bool Include = true;
  std::string DestName;
};
using TItemMapRowChoices = std::unordered_map<std::string, TItemMapRowChoice>;

class TItemMapDestColumnController : public TDataConvertController {
 public:
  void SetOptions(TDataConvertModel* model) override;
  // Called by the subclass once it made its view: the view becomes this
  // controller's view and the hide flags apply.
  void InitUI() override;
  virtual void SourceChanged() = 0;
  virtual void DestChanged() = 0;
  virtual void AfterConvert() = 0;
  // The choices the rows show now; none here.
  virtual TItemMapRowChoices RowChoices() const { return {}; }
  // Rows whose item is among the choices take them back; the others keep
  // what they show.
  virtual void KeepRowChoices(const TItemMapRowChoices& choices) { (void)choices; }

  TNToNItemMapOptions* NToNItemMapOptions = nullptr;  // not owned
  bool HideDestColumn = false;
  bool HideFieldsColumn = false;
  TItemMapDestColumnView* DestView() const { return FDestView; }

 protected:
  // The subclass's view, handed over before InitUI.
  void SetDestView(std::unique_ptr<TItemMapDestColumnView> view);

 private:
  TItemMapDestColumnView* FDestView = nullptr;
};

// ---- fields column

class TItemMapFiledsConfigColumnController : public TDataConvertController {
 public:
  virtual void Refresh() = 0;
  // Maps only for the rows that have none; every row's again here.
  virtual void FillMissing() { Refresh(); }
};

// Puts the source set back on its first item, as a session read from its
// file has it, after page work or a run that read other items; a failure
// is left to the next reading.
void RestoreFirstSourceItem(TNToNItemMapOptions* map);

// ---- the step

class TNToNItemMapController : public TItemMapController {
 public:
  // The three column controllers from the factory: the source column for the
  // source type, the destination and fields columns for the destination
  // type, added as sub-controllers in that order.
  TNToNItemMapController(TConvertSessionObjectFactory& factory, const TConvertTypeOptions& options);
  ~TNToNItemMapController() override;

  // "Cast Error: TDataConvertModel to TNToNItemMapOptions, Real type: ..."
  // for another model; then each column gets the model.
  void SetOptions(TDataConvertModel* model) override;
  // The part must be a TItemMapUIPackage; the columns bind to it, then the
  // column layout is filled (source 1, result 4, rows 5, destination from the
  // destination column's view).
  void InitUIForSubControllers() override;
  void SourceChanged() override;
  // The rows of the items still listed keep their choices and maps; new
  // items get the defaults and their maps.
  void SourceItemsChanged() override;
  void DestChanged() override;
  // The destination column shows what the run made; the source set goes
  // back to its first item.
  void AfterConvert() override;

  TNToNItemMapOptions* NToNItemMapOptions = nullptr;  // not owned
  TItemMapSourceColumnController* SourceColumnController() const { return FSource.get(); }
  TItemMapDestColumnController* DestColumnController() const { return FDest.get(); }
  TItemMapFiledsConfigColumnController* FieldsConfigColumnController() const { return FFields.get(); }

 private:
  std::unique_ptr<TItemMapSourceColumnController> FSource;
  std::unique_ptr<TItemMapDestColumnController> FDest;
  std::unique_ptr<TItemMapFiledsConfigColumnController> FFields;
};

// Registers "TNToNItemMapController".
void RegisterNToNItemMapUIClasses();
