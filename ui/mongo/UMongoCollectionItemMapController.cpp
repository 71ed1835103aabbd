/*
 * Runs the item map page of a many-file import, where two controllers share one grid. The
 * destination column controller fills the choices from the database, moves rows between grid and
 * item options, and after a run replaces "To Be Created" with the collection that was made. The
 * fields column controller edits or proposes a row's field map through one reused dialog and
 * stores it as text under a name derived from the source file. Collections still to be made are
 * published as a grid property, which tells the fields column that such a row needs no map.
 */
#include "ui/mongo/UMongoCollectionItemMapController.h"

#include <QLabel>
#include <algorithm>
#include <unordered_set>

#include "core/UConvertSessionObjectFactory.h"
#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "core/UUnicodeCase.h"
#include "mongo/UMongoCollectionName.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoDictionary.h"
#include "mongo/UMongoObjectFactory.h"
#include "mongo/UMongoWriter.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/model/UNItemDestSetOptions.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"
#include "ui/mongo/UMongoCollectionFieldMapController.h"
#include "ui/mongo/UMongoServerWait.h"
#include "ui/mongo/model/UFieldsMapText.h"
#include "ui/mongo/model/UMongoCollectionsContainOptions.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Letter case is ignored, so a collection whose name differs from the placeholder only in case is
// treated as the placeholder too.
bool IsToBeCreated(const std::string& name) {
  return SameTextFold(name, TMongoCollectionItemMapDestColumnOptions::ToBeCreated);
}

// A row bound to a named collection (not to "To Be Created", not to none).
bool HasCollection(const std::string& dest) { return !dest.empty() && !IsToBeCreated(dest); }

// The grid's property that lists the collections the rows name and the
// database lacks, for the Fields column.
constexpr const char* NewCollectionsProperty = "newCollections";
}  // namespace

// ---- destination column view

TMongoCollectionItemMapDestColumnView::TMongoCollectionItemMapDestColumnView(TItemMapUIPackage& package)
    : TItemMapDestColumnView(package) {
  // Runs before cellChanged is connected, so filling the column here queues no refresh of the
  // notes.
  InitColumn();
  // The queued ShowShared call is bound to this object. When the view is destroyed the object goes
  // with it and Qt drops the pending call, which would otherwise run on a dead view.
  FSharedContext = std::make_unique<QObject>();
  FCellChanged = QObject::connect(Grid(), &QTableWidget::cellChanged, [this](int, int column) {
    if (column != IncludeColumn && column != DestColumn) return;
    // Many cell changes lead to one refresh: ticking 100 rows queues a single ShowShared, which
    // runs once control is back in the event loop.
    if (FSharedQueued) return;
    FSharedQueued = true;
    QMetaObject::invokeMethod(FSharedContext.get(), [this] { ShowShared(); }, Qt::QueuedConnection);
  });
}

TMongoCollectionItemMapDestColumnView::~TMongoCollectionItemMapDestColumnView() { QObject::disconnect(FCellChanged); }

void TMongoCollectionItemMapDestColumnView::ShowShared() {
  // Cleared before the early returns, or later cell changes would never queue a refresh again.
  FSharedQueued = false;
  auto* label = Grid()->parentWidget() ? Grid()->parentWidget()->findChild<QLabel*>("lblSharedCollections") : nullptr;
  if (!label) return;
  std::string text;
  if (CollectionOf) {
    TMongoCollectionItemMapDestColumnOptions::TFileCollections files;
    for (int row = 0; row < RowCount(); ++row) {
      if (!IsRowIncluded(row)) continue;
      const std::string dest = GetRowDest(row);
      if (dest.empty()) continue;
      const std::string source = GetSourceName(row);
      // The name the run would use is compared, not the cell text. Two rows that both say "To Be
      // Created" are therefore reported as shared only if their files lead to the same collection.
      files.emplace_back(source, CollectionOf(source, dest));
    }
    for (const auto& shared : TMongoCollectionItemMapDestColumnOptions::SharedCollections(files)) {
      if (!text.empty()) text += '\n';
      text += TMongoCollectionItemMapDestColumnOptions::SharedCollectionText(shared);
    }
  }
  label->setText(Q(text));
  label->setVisible(!text.empty());
  // The named collections that the run makes.
  auto* fresh = Grid()->parentWidget() ? Grid()->parentWidget()->findChild<QLabel*>("lblNewCollections") : nullptr;
  if (!fresh) return;
  // Lists a new name once, however many ticked rows use it, and leaves out new names that no
  // ticked row uses any more.
  TStringList shown;
  for (int row = 0; row < RowCount(); ++row) {
    if (!IsRowIncluded(row)) continue;
    const std::string dest = GetRowDest(row);
    if (std::find(FNewNames.begin(), FNewNames.end(), dest) != FNewNames.end() &&
        std::find(shown.begin(), shown.end(), dest) == shown.end())
      shown.push_back(dest);
  }
  std::string note;
  const std::string names = TMongoCollectionItemMapDestColumnOptions::QuotedNames(shown);
  if (shown.size() == 1) note = "The collection " + names + " is not in the database: To Be Created.";
  if (shown.size() > 1) note = "The collections " + names + " are not in the database: To Be Created.";
  fresh->setText(Q(note));
  fresh->setVisible(!note.empty());
}

void TMongoCollectionItemMapDestColumnView::InitColumn() {
  if (TargetMongoObjectFactory) FDictionary = &TargetMongoObjectFactory->Dictionary();
  // The choices have to be loaded first, because DefaultDests does nothing while there are none.
  LoadCollections();
  DefaultDests();
}

void TMongoCollectionItemMapDestColumnView::LoadCollections() {
  if (!FDictionary || !FDictionary->Connection() || !FDictionary->Connection()->Wire) {
    // Without a connection the choices already there are kept. An empty list is still set up once,
    // so that "To Be Created" can be chosen; a failed read below is treated the same way.
    if (FChoices.empty()) SetCollections(TStringList());
    return;
  }
  TStringList names;
  if (GuardServerWait(Grid(), "Collections of " + FDictionary->GetDatabaseName(),
                      [&] { names = FDictionary->GetCollectionNames(); })) {
    SetCollections(names);
  } else if (FChoices.empty()) {
    SetCollections(TStringList());
  }
}

// The choices are ordered as the database's names, then "To Be Created", then the names still to
// be made: a, b and the new name x give a, b, To Be Created, x.
void TMongoCollectionItemMapDestColumnView::SetCollections(const TStringList& names) {
  TStringList choices = names;
  choices.push_back(ToBeCreated);
  // The names the rows were given that the database still lacks stay
  // choices after the database's own.
  std::erase_if(FNewNames, [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  });
  for (const std::string& name : FNewNames) choices.push_back(name);
  SetChoices(std::move(choices));
  PublishNewNames();
}

// Makes the name both a choice and a new collection. It has to be a choice because GetRowDest
// reads a cell whose text is not in the list as empty.
void TMongoCollectionItemMapDestColumnView::AddNewName(const std::string& name) {
  if (std::find(FNewNames.begin(), FNewNames.end(), name) == FNewNames.end()) FNewNames.push_back(name);
  if (ChoiceIndex(name) < 0) {
    TStringList choices = FChoices;
    choices.push_back(name);
    SetChoices(std::move(choices));
  }
  PublishNewNames();
}

void TMongoCollectionItemMapDestColumnView::ForgetNewName(const std::string& name) {
  const auto before = FNewNames.size();
  // The name stops counting as new but stays among the choices, so rows that use it keep their
  // destination.
  std::erase(FNewNames, name);
  if (FNewNames.size() != before) PublishNewNames();
}

// The fields column has no access to FNewNames and reads this property instead, so it must be
// written again after each change to the list.
void TMongoCollectionItemMapDestColumnView::PublishNewNames() {
  QStringList names;
  for (const std::string& name : FNewNames) names << Q(name);
  Grid()->setProperty(NewCollectionsProperty, names);
}

void TMongoCollectionItemMapDestColumnView::SetChoices(TStringList choices) {
  FChoices = std::move(choices);
  FChoiceIndex.clear();
  FChoiceIndex.reserve(FChoices.size());
  // Lookup is by exact letter case, unlike that of field names, and a name listed twice keeps its
  // first index.
  for (size_t i = 0; i < FChoices.size(); ++i) FChoiceIndex.try_emplace(FChoices[i], int(i));
  QStringList items;
  for (const std::string& n : FChoices) items << Q(n);
  Grid()->SetPickList(DestColumn, items);
}

int TMongoCollectionItemMapDestColumnView::ChoiceIndex(const std::string& name) const {
  const auto at = FChoiceIndex.find(name);
  return at == FChoiceIndex.end() ? -1 : at->second;
}

// Ticks all rows and overwrites their destinations. A caller that wants to keep the user's choices
// has to save them first and put them back afterwards, as DestChanged does.
void TMongoCollectionItemMapDestColumnView::DefaultDests() {
  if (RowCount() == 0 || FChoices.empty()) return;
  std::vector<std::string> bases;
  for (int row = 0; row < RowCount(); ++row) bases.push_back(GetFileBaseName(GetSourceName(row)));
  for (int row = 0; row < RowCount(); ++row) {
    Grid()->SetChecked(IncludeColumn, row, true);
    // The collection of the file's exact name; a collection whose name
    // differs from it only in letter case is another collection, so the
    // file's own is made.
    const int at = ChoiceIndex(bases[size_t(row)]);
    // The last choice never counts as existing, since after the database's names comes "To Be
    // Created". With orders, customers, To Be Created, the base name customers has index 1 and 1 +
    // 1 < 3, so it is taken; index 2 would not be.
    const bool existing = at >= 0 && size_t(at) + 1 < FChoices.size();
    Grid()->SetCell(DestColumn, row, Q(existing ? FChoices[size_t(at)] : std::string(ToBeCreated)));
  }
  ShowShared();
}

std::string TMongoCollectionItemMapDestColumnView::GetRowDest(int row) const {
  // Cell text that is not among the choices counts as no destination.
  const int at = ChoiceIndex(Grid()->Cell(DestColumn, row).toStdString());
  return at < 0 ? std::string() : FChoices[size_t(at)];
}

// The name is made a choice before the cell is written, or GetRowDest would read the cell as
// empty. It is not recorded as new, because AfterConvert uses this for collections the run has
// made.
void TMongoCollectionItemMapDestColumnView::SetRowDest(int row, const std::string& name) {
  if (ChoiceIndex(name) < 0) {
    TStringList choices = FChoices;
    choices.push_back(name);
    SetChoices(std::move(choices));
  }
  Grid()->SetCell(DestColumn, row, Q(name));
}

void TMongoCollectionItemMapDestColumnView::LoadFromItems(TItemMapItems& items) {
  // Rows are matched to items by source name and not by position, so a changed file list still
  // finds its choices. The stored pointers stay valid because the items are not changed during the
  // loop.
  std::unordered_map<std::string, const TItemMapItem*> itemOfSource;
  itemOfSource.reserve(items.size());
  for (const auto& item : items) itemOfSource.try_emplace(item->SourceName, item.get());  // the first one counts
  for (int row = 0; row < RowCount(); ++row) {
    const std::string source = GetSourceName(row);
    const auto at = itemOfSource.find(source);
    const TItemMapItem* found = at == itemOfSource.end() ? nullptr : at->second;
    if (!found) {
      // A file the saved items do not mention is unticked; its destination cell is left as it is.
      Grid()->SetChecked(IncludeColumn, row, false);
      continue;
    }
    ShowRowChoice(row, found->Include, found->DestName);
  }
  ShowShared();
}

void TMongoCollectionItemMapDestColumnView::ShowRowChoice(int row, bool include, const std::string& name) {
  Grid()->SetChecked(IncludeColumn, row, include);
  const std::string source = GetSourceName(row);
  std::string dest = name;
  // A row waiting to be created takes a collection with exactly the source name the grid shows, if
  // that is already a choice.
  if (IsToBeCreated(dest) && ChoiceIndex(source) >= 0) dest = source;
  // A collection named by the session that this database lacks (a session
  // saved after the run that made it, opened on another database): the run
  // makes it under that name.
  if (HasCollection(dest) && ChoiceIndex(dest) < 0) AddNewName(dest);
  // Blank for an empty name, or for the placeholder in a different letter case; other names have
  // become choices by now.
  Grid()->SetCell(DestColumn, row, ChoiceIndex(dest) < 0 ? QString() : Q(dest));
}

void TMongoCollectionItemMapDestColumnView::SaveToItems(TItemMapItems& items) const {
  // The list is rebuilt with one item per row in row order, unticked rows included. AfterConvert
  // relies on item n belonging to row n.
  items.clear();
  for (int row = 0; row < RowCount(); ++row) {
    auto item = std::make_unique<TItemMapItem>();
    item->Include = IsRowIncluded(row);
    item->SourceName = GetSourceName(row);
    item->DestName = GetRowDest(row);
    items.push_back(std::move(item));
  }
}

void TMongoCollectionItemMapDestColumnView::FocusRow(int row) {
  Grid()->setFocus();
  if (row < 0 || row >= RowCount()) return;
  Grid()->setCurrentCell(row, SourceColumn);
  Grid()->selectRow(row);
  Grid()->scrollToItem(Grid()->item(row, SourceColumn));
}

// Stops at the first ticked row with a problem, names it by its number from 1 and selects it.
// Unticked rows are not checked, but at least one row has to be ticked.
bool TMongoCollectionItemMapDestColumnView::Validate() {
  bool any = false;
  for (int row = 0; row < RowCount(); ++row) {
    if (!IsRowIncluded(row)) continue;
    any = true;
    const std::string dest = GetRowDest(row);
    if (dest.empty()) {
      QtUIServices().ShowMessage("please config dest collection #" + std::to_string(row + 1));
      FocusRow(row);
      return false;
    }
    if (!CollectionOf) continue;
    const std::string source = GetSourceName(row);
    // The resolved name is checked, so a "To Be Created" row is refused here if the name made from
    // its file would not be accepted.
    const std::string collection = CollectionOf(source, dest);
    const std::string reason =
        CollectionNameRefusal(collection, FDictionary ? FDictionary->GetDatabaseName() : std::string());
    if (reason.empty()) continue;
    QtUIServices().ShowMessage("please config dest collection #" + std::to_string(row + 1) + " " + source + ": " +
                               RefusedCollectionText(collection, reason));
    FocusRow(row);
    return false;
  }
  if (any) return true;
  QtUIServices().ShowMessage("please select collections");
  Grid()->setFocus();
  return false;
}

// ---- destination column controller

void TMongoCollectionItemMapDestColumnController::InitUI() {
  UIPackage = &CheckedCast<TItemMapUIPackage>(*UIPart());
  auto view = std::make_unique<TMongoCollectionItemMapDestColumnView>(*UIPackage);
  FMongoView = view.get();
  // The options are looked up at each call and not captured, so the function follows a later
  // change of options.
  FMongoView->CollectionOf = [this](const std::string& source, const std::string& dest) {
    auto* column = NToNItemMapOptions ? dynamic_cast<TMongoCollectionItemMapDestColumnOptions*>(
                                            NToNItemMapOptions->DestColumnOptions())
                                      : nullptr;
    if (column) return column->CollectionOf(source, dest);
    // Without column options of the expected type the name is worked out here: "To Be Created" for
    // orders.csv gives orders, and other destinations stand for themselves.
    return IsToBeCreated(dest) ? RemoveFileExt(source) : dest;
  };
  SetDestView(std::move(view));
  TItemMapDestColumnController::InitUI();
  // CollectionOf was not yet set while the view was being constructed, so the note on shared
  // collections can be worked out only now.
  FMongoView->ShowShared();
}

void TMongoCollectionItemMapDestColumnController::LoadOptionsToView() {
  if (!FMongoView || !NToNItemMapOptions) return;
  FMongoView->LoadFromItems(NToNItemMapOptions->Items());
}

void TMongoCollectionItemMapDestColumnController::SaveViewToOptions() {
  if (!FMongoView || !NToNItemMapOptions) return;
  FMongoView->SaveToItems(NToNItemMapOptions->Items());
}

void TMongoCollectionItemMapDestColumnController::SourceChanged() {
  if (FMongoView) FMongoView->DefaultDests();
}

TItemMapRowChoices TMongoCollectionItemMapDestColumnController::RowChoices() const {
  TItemMapRowChoices choices;
  if (!FMongoView) return choices;
  // The choices are keyed by source name, so they can be put back on a list with other rows or
  // another order. If a name occurs twice, its first row counts.
  for (int row = 0; row < FMongoView->RowCount(); ++row)
    choices.try_emplace(FMongoView->GetSourceName(row),
                        TItemMapRowChoice{FMongoView->IsRowIncluded(row), FMongoView->GetRowDest(row)});
  return choices;
}

void TMongoCollectionItemMapDestColumnController::KeepRowChoices(const TItemMapRowChoices& choices) {
  if (!FMongoView) return;
  for (int row = 0; row < FMongoView->RowCount(); ++row) {
    const auto at = choices.find(FMongoView->GetSourceName(row));
    // A file without a saved choice keeps what its row shows.
    if (at == choices.end()) continue;
    FMongoView->ShowRowChoice(row, at->second.Include, at->second.DestName);
  }
  FMongoView->ShowShared();
}

// Gives null when the options are missing or of another kind; the callers check for that.
TMongoCollectionsContainOptions* TMongoCollectionItemMapDestColumnController::Container() const {
  if (!NToNItemMapOptions) return nullptr;
  auto* set = dynamic_cast<TNItemDestSetOptions*>(NToNItemMapOptions->DestSetOptions());
  return set ? dynamic_cast<TMongoCollectionsContainOptions*>(set->ContainOptions()) : nullptr;
}

void TMongoCollectionItemMapDestColumnController::DestChanged() {
  if (!FMongoView) return;
  TMongoCollectionsContainOptions* container = Container();
  if (!container) return;
  // A failed or abandoned read returns before the grid is touched, so the rows stay as they were.
  if (!GuardServerWait(FMongoView->Grid(), "Collections of " + container->GetContainerName(),
                       [&] { container->Refresh(); }))
    return;
  // Taken before the next two calls, because DefaultDests overwrites the ticks and destinations of
  // all rows.
  const TItemMapRowChoices chosen = RowChoices();
  FMongoView->SetCollections(container->CollectionNames);
  FMongoView->DefaultDests();
  // The collections read again (a run made some, or the page was passed
  // again): each file keeps the collection the user chose for it; one that
  // was to be created takes the collection of its name once it exists.
  for (int row = 0; row < FMongoView->RowCount(); ++row) {
    const auto at = chosen.find(FMongoView->GetSourceName(row));
    // A file that is new or had no destination keeps the default just set.
    if (at == chosen.end() || at->second.DestName.empty()) continue;
    const std::string& dest = at->second.DestName;
    // Suppose orders.csv was "To Be Created" and orders now exists: DefaultDests has already put
    // orders in the cell, so that value is kept and only the user's tick is restored. A collection
    // chosen by name is put back as it was.
    FMongoView->ShowRowChoice(row, at->second.Include, IsToBeCreated(dest) ? FMongoView->GetRowDest(row) : dest);
  }
  FMongoView->ShowShared();
}

void TMongoCollectionItemMapDestColumnController::AfterConvert() {
  if (!FMongoView || !NToNItemMapOptions) return;
  TItemMapItems& items = NToNItemMapOptions->Items();
  TMongoCollectionsContainOptions* container = Container();
  // Rows and items are paired by position, as SaveToItems wrote them; the size check covers a grid
  // that has more rows than there are items.
  for (int row = 0; row < FMongoView->RowCount() && size_t(row) < items.size(); ++row) {
    if (!FMongoView->IsRowIncluded(row) || !IsToBeCreated(FMongoView->GetRowDest(row))) continue;
    const std::string made = items[size_t(row)]->DestName;
    // The item has no real name from the run, so the row goes on waiting.
    if (made.empty() || IsToBeCreated(made)) continue;
    // The collection's own name (the item map keeps the destination name,
    // whose folder separators the container turns into "_").
    FMongoView->SetRowDest(row, container ? container->GetItemName(made) : made);
  }
  // The run made the named collections it wrote into.
  for (int row = 0; row < FMongoView->RowCount(); ++row)
    if (FMongoView->IsRowIncluded(row)) FMongoView->ForgetNewName(FMongoView->GetRowDest(row));
  // The cells and the new names have both changed, so the notes are worked out again at once.
  FMongoView->ShowShared();
}

// ---- fields column view

TItemMapFiledsConfigColumnView::TItemMapFiledsConfigColumnView(TItemMapUIPackage& package)
    : FGrid(package.TablesGrid) {
  FClicked = QObject::connect(FGrid, &QTableWidget::cellClicked, [this](int row, int column) { CellClick(row, column); });
}

TItemMapFiledsConfigColumnView::~TItemMapFiledsConfigColumnView() { QObject::disconnect(FClicked); }

void TItemMapFiledsConfigColumnView::CellClick(int row, int column) {
  if (column != FieldsColumn || row < 0 || row >= RowCount()) return;
  // A "To Be Created" row is turned away as well, since it names no collection whose fields could
  // be offered.
  if (!HasCollection(GetDestName(row))) {
    QtUIServices().ShowMessage("You need choice a destination item before config fields.");
    return;
  }
  // The row is not passed on: the click has made it the current row, and ConfigSelectedRow reads
  // it from there.
  if (OnConfig) OnConfig(FGrid);
}

int TItemMapFiledsConfigColumnView::RowCount() const { return FGrid->rowCount(); }
bool TItemMapFiledsConfigColumnView::IsRowIncluded(int row) const { return FGrid->Checked(IncludeColumn, row); }
std::string TItemMapFiledsConfigColumnView::GetSourceName(int row) const {
  return FGrid->Cell(SourceColumn, row).toStdString();
}

std::string TItemMapFiledsConfigColumnView::GetDestName(int row) const {
  const QString text = FGrid->Cell(DestColumn, row);
  // Follows the rule of GetRowDest, that text outside the choices is no destination, but uses the
  // grid's pick list because this view does not hold the choices.
  return FGrid->PickList(DestColumn).contains(text) ? text.toStdString() : std::string();
}

bool TItemMapFiledsConfigColumnView::IsNewDest(const std::string& dest) const {
  // If the property was never set it reads as an empty list, and no destination counts as new.
  return HasCollection(dest) && FGrid->property(NewCollectionsProperty).toStringList().contains(Q(dest));
}

int TItemMapFiledsConfigColumnView::SelectedRow() const { return FGrid->currentRow(); }

void TItemMapFiledsConfigColumnView::FocusRow(int row) {
  FGrid->setFocus();
  if (row < 0 || row >= RowCount()) return;
  FGrid->setCurrentCell(row, SourceColumn);
  FGrid->selectRow(row);
  FGrid->scrollToItem(FGrid->item(row, SourceColumn));
}

// Cells that already show the dots are skipped, which avoids needless change signals. The cell is
// made read-only so that a click opens the dialog and not a cell editor.
void TItemMapFiledsConfigColumnView::ShowFieldsCells() {
  for (int row = 0; row < RowCount(); ++row)
    if (FGrid->Cell(FieldsColumn, row) != "...") {
      FGrid->SetCell(FieldsColumn, row, "...");
      if (QTableWidgetItem* item = FGrid->item(row, FieldsColumn)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
}

// ---- fields mapper

namespace {
// The map of the dialog is kept as text; the item's options get it when the
// item runs. So the dialog's edits are not written into the session's item
// source and destination options, which stay as the run prepares them.
class TMapFieldsController : public TMongoCollectionFieldMapController {
 public:
  void SaveViewToOptions() override {}
  // The destination names of the map the dialog shows; offered beside the
  // collection's fields, so that a map into a collection that lacks them
  // (one the run makes) shows its names instead of blanks.
  TStringList MapNames;
  // The collection's fields; where it holds none (a collection to be
  // created, or an empty one) the file's own names; then the map's names.
  void FillDestFields() override {
    auto* dest = dynamic_cast<TMongoCollectionDestOptions*>(DestOptions);
    TStringList names = dest ? dest->ExistingFieldNames : TStringList();
    std::unordered_set<std::string> offered;
    for (const std::string& name : names) offered.insert(FoldCase(name));
    // A lone "_id" counts as no fields, because SetDestFieldNames drops it and the list would be
    // empty. {"_id"} therefore brings in the file's own names, while {"_id", "city"} does not.
    const bool noFields = names.empty() || (names.size() == 1 && SameTextFold(names.front(), "_id"));
    // Adds a name unless it is empty or already offered in any letter case, so "City" is not
    // listed beside "city".
    const auto offer = [&](const std::string& name) {
      if (!name.empty() && offered.insert(FoldCase(name)).second) names.push_back(name);
    };
    if (noFields && SourceOptions) {
      TStringList own;
      // Trimmed and made distinct in the same way as in ProposedRows, so that the proposed names
      // are found among the choices.
      for (const std::string& column : SourceOptions->ColumnNames) own.push_back(Trim(column));
      for (const std::string& name : TMongoWriter::DistinctFieldNames(own)) offer(name);
    }
    for (const std::string& name : MapNames) offer(name);
    if (MongoView()) MongoView()->SetDestFieldNames(names);
  }
};

// The destination names of a map text; none where it does not read.
TStringList DestNamesOfMap(const std::string& text) {
  TStringList names;
  try {
    for (const TFieldsMapItem& item : FieldsMapFromText(text)) names.push_back(item.Dest);
  } catch (const EFieldsMapError&) {
  }
  return names;
}
}  // namespace

// One dialog serves all rows. It is bound once here, and its contents are replaced by LoadMap or
// NewMap before it is shown.
TFieldsMapper::TFieldsMapper()
    : FPackage(std::make_unique<TFieldMapUIPackage>()), FDialog(std::make_unique<TMapFieldsDlg>()) {
  FPackage->Bind(FDialog.get());
}

TFieldsMapper::~TFieldsMapper() = default;

// The controller is borrowed and has to be set before Execute, LoadMap, NewMap or GetMapText is
// called.
void TFieldsMapper::SetController(TFieldMapController* controller) {
  FController = controller;
  FController->Init(FPackage.get());
}

std::string TFieldsMapper::StoredMap() const {
  return Maps ? ValueOfName(*Maps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(ItemName)) : std::string();
}

bool TFieldsMapper::Execute(const std::string& itemName) {
  // Set first, because StoredMap builds its lookup name from it.
  ItemName = itemName;
  if (!Trim(StoredMap()).empty()) {
    LoadMap();
  } else {
    NewMap();
  }
  // Nothing is stored here: on true the caller fetches the edited map with GetMapText, and on
  // false the stored text remains unchanged.
  return FDialog->Execute();
}

void TFieldsMapper::LoadMap() {
  // The map's names have to be known before the choices are filled. The dialog's list column
  // blanks a name that is not a choice, so fields the collection lacks would otherwise vanish from
  // the map.
  if (auto* map = dynamic_cast<TMapFieldsController*>(FController)) map->MapNames = DestNamesOfMap(StoredMap());
  FController->SetSourceOptions(SourceOptions);
  FController->SetDestOptions(DestOptions);
  FController->MapFromText(StoredMap());
}

void TFieldsMapper::NewMap() {
  // The controller is shared by all rows, so names left from the map of another file would be
  // offered here.
  if (auto* map = dynamic_cast<TMapFieldsController*>(FController)) map->MapNames.clear();
  FController->SetSourceOptions(SourceOptions);
  FController->SetDestOptions(DestOptions);
  // Fills the choices and then proposes a row for each source column.
  FController->DestChanged();
}

std::string TFieldsMapper::GetMapText() const { return FController->MapToText(); }

// ---- fields column controller

TMongoCollectionItemMapFiledsConfigColumnController::TMongoCollectionItemMapFiledsConfigColumnController()
    : FFieldMapController(std::make_unique<TMapFieldsController>()),
      FMapper(std::make_unique<TFieldsMapper>()) {
  FMapper->SetController(FFieldMapController.get());
}

TMongoCollectionItemMapFiledsConfigColumnController::~TMongoCollectionItemMapFiledsConfigColumnController() {
  // The field map's view lives on the mapper's dialog.
  FFieldMapController.reset();
  // The mapper goes second because it owns the dialog, and the field map's view refers to the grid
  // on that dialog until the controller is gone.
  FMapper.reset();
}

void TMongoCollectionItemMapFiledsConfigColumnController::SetOptions(TDataConvertModel* model) {
  TItemMapFiledsConfigColumnController::SetOptions(model);
  NToNItemMapOptions = model ? &CheckedCast<TNToNItemMapOptions>(*model) : nullptr;
  // The pointers are cleared before anything is looked up, so a null model or a missing part
  // leaves none of them pointing into the former options.
  DestColumnOptions = nullptr;
  FMapper->SourceOptions = nullptr;
  FMapper->DestOptions = nullptr;
  FMapper->Maps = nullptr;
  if (!NToNItemMapOptions) return;
  if (TItemMapDestColumnOptions* column = NToNItemMapOptions->DestColumnOptions())
    DestColumnOptions = &CheckedCast<TMongoCollectionItemMapDestColumnOptions>(*column);
  if (TSourceSetOptions* set = NToNItemMapOptions->SourceSetOptions()) FMapper->SourceOptions = set->SourceOptions();
  if (TDestSetOptions* set = NToNItemMapOptions->DestSetOptions()) FMapper->DestOptions = set->DestOptions();
  // The mapper reads the live list inside the options, so a map stored by StoreMap is seen by the
  // next Execute without copying.
  if (DestColumnOptions) FMapper->Maps = &DestColumnOptions->FieldsMaps;
}

void TMongoCollectionItemMapFiledsConfigColumnController::InitUI() {
  UIPackage = &CheckedCast<TItemMapUIPackage>(*UIPart());
  auto view = std::make_unique<TItemMapFiledsConfigColumnView>(*UIPackage);
  FFieldsView = view.get();
  FFieldsView->OnConfig = [this](QObject* sender) { ConfigSelectedRow(sender); };
  SetView(std::move(view));
  // Proposes the maps as soon as the view exists, so the options must have been set by then for
  // them to be stored.
  RefreshAll();
}

bool TMongoCollectionItemMapFiledsConfigColumnController::HasCollection(const std::string& dest) const {
  // The method has the same name as the free function and hides it; without the leading :: it
  // would call itself.
  return ::HasCollection(dest);
}

// Points the shared source options at the row's file and the destination options at its
// collection. This has to succeed before a map is proposed or edited, since both work from those
// options. The file comes first, and if it fails the server is not asked.
bool TMongoCollectionItemMapFiledsConfigColumnController::SelectItem(int row) {
  if (!FFieldsView || !NToNItemMapOptions) return false;
  auto* sourceSet = dynamic_cast<TNItemSourceSetOptions*>(NToNItemMapOptions->SourceSetOptions());
  TDestSetOptions* destSet = NToNItemMapOptions->DestSetOptions();
  if (!sourceSet || !destSet) return false;
  const std::string source = FFieldsView->GetSourceName(row);
  const std::string dest = FFieldsView->GetDestName(row);
  {
    // The inner block ends the busy cursor before the wait for the server starts.
    TBusyCursor busy;
    if (!GuardUserInput(sourceSet->GetItemFileName(source), [&] {
          // The file is looked up by name at this moment because the folder's contents may have
          // changed since the grid was filled.
          const int32_t index = sourceSet->IndexOfItem(source);
          if (index < 0) throw Exception("The file is no longer in the folder");
          sourceSet->ConfigItem(index);
        }))
      return false;
  }
  // The collection's fields come from the server, off the window's thread.
  return GuardServerWait(FFieldsView->Grid(), "Collection " + dest, [&] {
    TReferableItems items;
    items.Name = dest;
    items.SourceName = dest;
    destSet->ConfigItem(items);
  });
}

// Stores whatever map the mapper holds now, so it must have been filled for this same row. The
// text is kept under the file's name, not the collection's, so two files going to one collection
// keep separate maps.
void TMongoCollectionItemMapFiledsConfigColumnController::StoreMap(int row) {
  if (!FFieldsView || !DestColumnOptions) return;
  if (!HasCollection(FFieldsView->GetDestName(row))) return;
  SetValueOfName(DestColumnOptions->FieldsMaps,
                 TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(FFieldsView->GetSourceName(row)),
                 FMapper->GetMapText());
}

// False means that the file or the collection could not be read. Rows that need no map return
// true, so the callers' loops carry on past them.
bool TMongoCollectionItemMapFiledsConfigColumnController::AutoMapRow(int row) {
  if (!FFieldsView || !HasCollection(FFieldsView->GetDestName(row))) return true;
  // A collection the run makes has no fields to match: without a map of
  // its own the run takes every column under its own name.
  if (FFieldsView->IsNewDest(FFieldsView->GetDestName(row))) return true;
  if (!SelectItem(row)) return false;
  // The dialog is filled without being shown, and StoreMap then takes its contents as text.
  FMapper->NewMap();
  StoreMap(row);
  return true;
}

// Replaces stored maps with fresh proposals for rows whose collection exists; FillMissingMaps is
// the variant that leaves them alone.
void TMongoCollectionItemMapFiledsConfigColumnController::RefreshAll() {
  if (!FFieldsView) return;
  bool selected = false;
  for (int row = 0; row < FFieldsView->RowCount(); ++row) {
    // Set before the attempt, so the source is put back even when this row fails.
    if (HasCollection(FFieldsView->GetDestName(row))) selected = true;
    // Stops at the first failure, so a lost server gives one message and not one for each row.
    if (!AutoMapRow(row)) break;
  }
  if (selected) RestoreFirstSourceItem(NToNItemMapOptions);
  FFieldsView->ShowFieldsCells();
}

void TMongoCollectionItemMapFiledsConfigColumnController::FillMissingMaps() {
  if (!FFieldsView || !DestColumnOptions) return;
  bool selected = false;
  for (int row = 0; row < FFieldsView->RowCount(); ++row) {
    if (!HasCollection(FFieldsView->GetDestName(row))) continue;
    const std::string name =
        TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(FFieldsView->GetSourceName(row));
    // A map that is already stored, perhaps edited by the user, is kept.
    if (!ValueOfName(DestColumnOptions->FieldsMaps, name).empty()) continue;
    selected = true;
    if (!AutoMapRow(row)) break;
  }
  if (selected) RestoreFirstSourceItem(NToNItemMapOptions);
  FFieldsView->ShowFieldsCells();
}

void TMongoCollectionItemMapFiledsConfigColumnController::ConfigSelectedRow(QObject*) {
  // The current row is -1 when the grid has none.
  if (FFieldsView && FFieldsView->SelectedRow() >= 0) ConfigRow(FFieldsView->SelectedRow());
}

void TMongoCollectionItemMapFiledsConfigColumnController::ConfigRow(int row) {
  if (!SelectItem(row)) return;
  // The map is stored after OK alone, but the source is put back after either answer, because
  // SelectItem has moved it to this row's file.
  if (FMapper->Execute(FFieldsView->GetSourceName(row))) StoreMap(row);
  RestoreFirstSourceItem(NToNItemMapOptions);
}

// Checks the ticked rows that name a collection; "To Be Created" rows are passed over. It stops at
// the first row whose map is blank or unreadable, or has a ticked column without a source or
// destination name.
bool TMongoCollectionItemMapFiledsConfigColumnController::Validate() {
  if (!FFieldsView || !DestColumnOptions) return true;
  for (int row = 0; row < FFieldsView->RowCount(); ++row) {
    if (!FFieldsView->IsRowIncluded(row) || !HasCollection(FFieldsView->GetDestName(row))) continue;
    const std::string source = FFieldsView->GetSourceName(row);
    const std::string prefix = "please config collection #" + std::to_string(row + 1) + " " + source;
    const std::string map =
        ValueOfName(DestColumnOptions->FieldsMaps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(source));
    // A collection the run makes, without a map: every column goes in.
    if (Trim(map).empty() && FFieldsView->IsNewDest(FFieldsView->GetDestName(row))) continue;
    std::vector<TFieldsMapItem> items;
    bool readable = !Trim(map).empty();
    if (readable) {
      try {
        items = FieldsMapFromText(map);
      } catch (const EFieldsMapError&) {
        readable = false;
      }
    }
    if (!readable) {
      QtUIServices().ShowMessage(prefix + " fields: its columns have no Destination Fields yet. Press \"...\" in "
                                 "its Fields column to map them.");
      FFieldsView->FocusRow(row);
      return false;
    }
    // Columns are counted from 1 in the message: a gap at k = 1 is reported as field #2.
    for (size_t k = 0; k < items.size(); ++k) {
      const TFieldsMapItem& item = items[k];
      // Unticked columns may lack a destination, and a name of blanks alone counts as missing.
      if (!item.Include || (!Trim(item.Source).empty() && !Trim(item.Dest).empty())) continue;
      // Which column has no field, and what the user can do about it.
      QtUIServices().ShowMessage(prefix + " field #" + std::to_string(k + 1) + " " + item.Source + ": the column " +
                                 (item.Source.empty() ? std::string() : "\"" + item.Source + "\" ") +
                                 "has no Destination Field. Press \"...\" in its Fields column and choose one "
                                 "for it, or untick it to leave it out.");
      FFieldsView->FocusRow(row);
      return false;
    }
  }
  return true;
}

// Each creator is filed under the exact text given here, so another spelling of a name would not
// find its controller.
void RegisterMongoCollectionItemMapUIClasses() {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("TMongoCollectionItemMapDestColumnController", [](const TSessionObjectArgs&) {
    return std::make_unique<TMongoCollectionItemMapDestColumnController>();
  });
  F::RegisterCreator("TMongoCollectionItemMapFiledsConfigColumnController", [](const TSessionObjectArgs&) {
    return std::make_unique<TMongoCollectionItemMapFiledsConfigColumnController>();
  });
}
