/*
 * Runs the item map step, where each grid row pairs a source item with its destination and field
 * map. Three column controllers share one grid: the source column makes the rows, and the
 * destination and fields columns work on those rows, so a reload runs in that order. The step
 * passes the same model and UI part to all three and decides, when source or destination changes,
 * whether field maps are rebuilt or only the missing ones added. Ticked names go back to the
 * options through SaveViewToOptions.
 */
#include "ui/framework/UNToNItemMapController.h"

#include <cmath>
#include <unordered_set>

#include "core/UConvertSessionObjectFactory.h"
#include "core/UUnicodeCase.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Moves ownership to the wanted column type; a null or mismatched product throws, so the step
// never runs with a column missing.
template <class T>
std::unique_ptr<T> TakeColumn(std::unique_ptr<TObject> made) {
  if (auto* typed = dynamic_cast<T*>(made.get())) {
    (void)made.release();
    return std::unique_ptr<T>(typed);
  }
  throw EInvalidCast("Cast Error: TObject to " + TypeNameOf<T>() +
                     ", Real type: " + (made ? made->ClassName() : std::string("nil")));
}
}  // namespace

// ---- source column

TItemMapSourceColumnView::TItemMapSourceColumnView(TItemMapUIPackage& package)
    : FPackage(package), FGrid(package.TablesGrid) {
  // The grid pointer was copied from the package just before, so the page must be bound before
  // this view is made. The handlers capture the view, which must live as long as the buttons can
  // fire them.
  SetControlEvent(FPackage.SelectAllButton, "OnClick", [this](QObject*) { CheckAll(true); });
  SetControlEvent(FPackage.SelectNoneButton, "OnClick", [this](QObject*) { CheckAll(false); });
}

void TItemMapSourceColumnView::CheckAll(bool on) {
  for (int row = 0; row < FGrid->rowCount(); ++row) FGrid->SetChecked(IncludeColumn, row, on);
}

void TItemMapSourceColumnView::FillItems(const TStringList& names) {
  // Going through zero rows drops the old cells of every column. Setting the new count directly
  // would keep them: with 5 old rows and 3 names, the first 3 rows would still show the former
  // destinations.
  FGrid->setRowCount(0);
  FGrid->setRowCount(int(names.size()));
  for (int row = 0; row < int(names.size()); ++row) {
    FGrid->SetChecked(IncludeColumn, row, true);
    FGrid->SetCell(NameColumn, row, Q(names[size_t(row)]));
    // The name is shown, not edited.
    if (QTableWidgetItem* item = FGrid->item(row, NameColumn)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  }
}

// Ticks exactly the listed names. With rows a, b, c and the names b, x, only b ends up ticked and
// x is ignored; an empty list unticks all rows. A grid without rows is filled from the names
// instead.
void TItemMapSourceColumnView::CheckItems(const TStringList& names) {
  if (FGrid->rowCount() == 0) {
    FillItems(names);
    return;
  }
  const std::unordered_set<std::string> listed(names.begin(), names.end());  // file names are exact
  for (int row = 0; row < FGrid->rowCount(); ++row)
    FGrid->SetChecked(IncludeColumn, row, listed.contains(FGrid->Cell(NameColumn, row).toStdString()));
}

TStringList TItemMapSourceColumnView::GetCheckedItems() const {
  TStringList names;
  for (int row = 0; row < FGrid->rowCount(); ++row)
    if (FGrid->Checked(IncludeColumn, row)) names.push_back(FGrid->Cell(NameColumn, row).toStdString());
  return names;
}

// One ticked row is enough. An empty grid fails as well, with the same message.
bool TItemMapSourceColumnView::Validate() {
  for (int row = 0; row < FGrid->rowCount(); ++row)
    if (FGrid->Checked(IncludeColumn, row)) return true;
  QtUIServices().ShowMessage("please select items");
  FGrid->setFocus();
  return false;
}

void TItemMapSourceColumnController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  NToNItemMapOptions = model ? &CheckedCast<TNToNItemMapOptions>(*model) : nullptr;
  SourceColumnOptions = NToNItemMapOptions ? NToNItemMapOptions->SourceColumnOptions() : nullptr;
}

// Rebuilds the rows with every item ticked, so earlier ticks and the cells of the other columns
// are lost; callers that want them must save them first.
void TItemMapSourceColumnController::LoadSourceItems() {
  if (!NToNItemMapOptions || !SourceView()) return;
  TSourceSetOptions* set = NToNItemMapOptions->SourceSetOptions();
  if (!set) return;
  auto& items = CheckedCast<TNItemSourceSetOptions>(*set);
  SourceView()->FillItems(items.GetItemNames());
}

void TItemMapSourceColumnController::LoadOptionsToView() {
  if (!SourceColumnOptions || !SourceView()) return;
  SourceChanged();
  // Must follow the fill: on an empty grid CheckItems would list only the saved names and hide the
  // source's other items.
  SourceView()->CheckItems(SourceColumnOptions->GetItemNames());
}

void TItemMapSourceColumnController::SaveViewToOptions() {
  if (!SourceColumnOptions || !SourceView()) return;
  SourceColumnOptions->SetItemNames(SourceView()->GetCheckedItems());
}

// ---- destination column

TItemMapDestColumnView::TItemMapDestColumnView(TItemMapUIPackage& package)
    : FPackage(package), FGrid(package.TablesGrid) {}

int TItemMapDestColumnView::RowCount() const { return FGrid->rowCount(); }
bool TItemMapDestColumnView::IsRowIncluded(int row) const { return FGrid->Checked(IncludeColumn, row); }
std::string TItemMapDestColumnView::GetSourceName(int row) const {
  return FGrid->Cell(SourceColumn, row).toStdString();
}

// Shares the width of a hidden column between two others. The width is read before hiding, as a
// hidden Qt section measures 0. A width of 101 gives 50 to each (50.5 rounds to even) and 103
// gives 52 to each, so the total may shift by a pixel.
void TItemMapDestColumnView::GiveAway(int hidden, int first, int second) {
  // lrint rounds to the nearest, halves to even, in the default rounding mode.
  const int half = int(std::lrint(FGrid->ColumnWidth(hidden) / 2.0));
  FGrid->SetColumnVisible(hidden, false);
  FGrid->SetColumnWidth(first, FGrid->ColumnWidth(first) + half);
  FGrid->SetColumnWidth(second, FGrid->ColumnWidth(second) + half);
}

void TItemMapDestColumnView::HideDestColumn() { GiveAway(DestColumn, SourceColumn, FieldsColumn); }
void TItemMapDestColumnView::HideFieldsColumn() { GiveAway(FieldsColumn, SourceColumn, ResultColumn); }

void TItemMapDestColumnController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  NToNItemMapOptions = model ? &CheckedCast<TNToNItemMapOptions>(*model) : nullptr;
}

void TItemMapDestColumnController::SetDestView(std::unique_ptr<TItemMapDestColumnView> view) {
  // Taken before the move, which leaves the parameter empty; FDestView is just a typed, non-owning
  // pointer to the view passed to SetView.
  FDestView = view.get();
  SetView(std::move(view));
}

void TItemMapDestColumnController::InitUI() {
  if (!FDestView) return;
  // The order matters when both are hidden. With widths 80 and 60, the destination first gives 40
  // to the fields column, which then passes on its 100 as 50 and 50. The other way round, 40 would
  // go to a column already hidden.
  if (HideDestColumn) FDestView->HideDestColumn();
  if (HideFieldsColumn) FDestView->HideFieldsColumn();
}

// ---- the step

TNToNItemMapController::TNToNItemMapController(TConvertSessionObjectFactory& factory,
                                               const TConvertTypeOptions& options) {
  FSource = TakeColumn<TItemMapSourceColumnController>(factory.NewItemMapSourceColumnController(options.SourceType));
  FDest = TakeColumn<TItemMapDestColumnController>(factory.NewItemMapDestColumnController(options.DestType));
  // The fields column is picked by the destination type, like the destination column itself.
  FFields = TakeColumn<TItemMapFiledsConfigColumnController>(
      factory.NewItemMapFiledsConfigColumnController(options.DestType));
  AddSubController(FSource.get());
  AddSubController(FDest.get());
  AddSubController(FFields.get());
}

// The sub-controller list holds plain pointers to the columns, so it is emptied before they are
// freed.
TNToNItemMapController::~TNToNItemMapController() {
  // The fields column refers to the others' grid; it goes first.
  ClearSubControllers();
  FFields.reset();
  FDest.reset();
  FSource.reset();
}

void TNToNItemMapController::SetOptions(TDataConvertModel* model) {
  TItemMapController::SetOptions(model);
  NToNItemMapOptions = model ? &CheckedCast<TNToNItemMapOptions>(*model) : nullptr;
  FSource->SetOptions(model);
  FDest->SetOptions(model);
  FFields->SetOptions(model);
}

void TNToNItemMapController::InitUIForSubControllers() {
  auto& part = CheckedCast<TItemMapUIPackage>(*UIPart());
  FSource->Init(&part);
  FDest->Init(&part);
  FFields->Init(&part);
  TItemMapColumnConfig& config = *part.ColumnConfig;
  config.SourceColumn = 1;
  config.ResultColumn = 4;
  config.RowsColumn = 5;
  // Read after Init, so a view made during it is counted; 2 is the fallback without one.
  config.DestColumn = FDest->DestView() ? FDest->DestView()->DestColumn : 2;
}

void TNToNItemMapController::SourceChanged() {
  FSource->LoadSourceItems();
  FDest->SourceChanged();
  FFields->Refresh();
}

void TNToNItemMapController::SourceItemsChanged() {
  // The choices must be saved before LoadSourceItems clears the rows, and put back only after the
  // destination column has handled the new ones. FillMissing then leaves the kept rows' field maps
  // alone.
  const TItemMapRowChoices choices = FDest->RowChoices();
  if (choices.empty()) {
    SourceChanged();
    return;
  }
  FSource->LoadSourceItems();
  FDest->SourceChanged();
  FDest->KeepRowChoices(choices);
  FFields->FillMissing();
}

void TNToNItemMapController::DestChanged() {
  // Rows that had a collection keep it and their field maps; only the maps
  // missing are made.
  bool chosen = false;
  // Read before DestChanged can alter the rows. A single row with a destination name is enough to
  // keep the existing maps; if all names are empty, everything is refreshed.
  for (const auto& [source, choice] : FDest->RowChoices()) chosen = chosen || !choice.DestName.empty();
  FDest->DestChanged();
  if (chosen)
    FFields->FillMissing();
  else
    FFields->Refresh();
}

void TNToNItemMapController::AfterConvert() {
  FDest->AfterConvert();
  RestoreFirstSourceItem(NToNItemMapOptions);
}

// Configures the set on its first item again, if it has one. An Exception raised here is
// swallowed, so a source that can't be read doesn't disturb the end of a conversion.
void RestoreFirstSourceItem(TNToNItemMapOptions* map) {
  TSourceSetOptions* set = map ? map->SourceSetOptions() : nullptr;
  if (!set) return;
  try {
    if (set->GetItemCount() > 0) set->ConfigItem(0);
  } catch (const Exception&) {
  }
}

void RegisterNToNItemMapUIClasses() {
  TConvertSessionObjectFactory::RegisterCreator(
      "TNToNItemMapController", [](const TSessionObjectArgs& a) -> std::unique_ptr<TObject> {
        // Both pointers are dereferenced for the constructor, so either one missing is reported
        // here.
        if (!a.Factory || !a.ConvertTypeOptions) throw Exception("No convert type options for the item map");
        return std::make_unique<TNToNItemMapController>(*a.Factory, *a.ConvertTypeOptions);
      });
}
