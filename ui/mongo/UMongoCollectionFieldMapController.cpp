/*
 * Builds and edits the map from a source's columns to the fields of one collection. SetDestOptions
 * supplies the collection's fields, FillDestFields turns them into the grid's choices, and
 * ProposedRows pairs source columns with them. Matching runs against the view's current choices,
 * so DestChanged refills them before it shows a new proposal. The kind of the grid's destination
 * column decides the mode: free text keeps names as given, while a list column takes nothing but
 * its choices.
 */
#include "ui/mongo/UMongoCollectionFieldMapController.h"

#include "core/USysUtils.h"
#include "core/UUnicodeCase.h"
#include "mongo/UMongoWriter.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Returns the first name that is equal apart from letter case, or -1.
int IndexOfName(const TStringList& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameTextFold(names[i], name)) return int(i);
  return -1;
}

// Takes out one "_id" at most: {"_ID", "name", "_id"} becomes {"name", "_id"}. Without this the
// key field would be offered as a choice and would shift the match by position.
TStringList WithoutId(const TStringList& names) {
  TStringList out = names;
  const int at = IndexOfName(out, "_id");
  if (at >= 0) out.erase(out.begin() + at);
  return out;
}
}  // namespace

// ---- view

TMongoCollectionFieldMapView::TMongoCollectionFieldMapView(TFieldMapUIPackage& package) : TFieldMapView(package) {
  FCellChanged = QObject::connect(FGrid, &TGrid::CellChangedByUser, [this](int row, int column) {
    (void)row;
    if (column == fmcInclude) {
      if (OnIncludeChange) OnIncludeChange(FGrid, column, FGrid->Cell(column, row).toStdString());
    } else if (column == fmcDest) {
      // Stored before the event is raised, because DestSelected reads it back through
      // GetEditorDestField.
      FEditorDest = FGrid->Cell(column, row).toStdString();
      if (OnDestSelect) OnDestSelect(FGrid, column, FEditorDest);
    }
  });
}

TMongoCollectionFieldMapView::~TMongoCollectionFieldMapView() { QObject::disconnect(FCellChanged); }

bool TMongoCollectionFieldMapView::IsComboColumn() const {
  const auto& columns = FGrid->Columns();
  // A grid too narrow to have a destination column counts as free text.
  return columns.size() <= size_t(fmcDest) || columns[fmcDest].Kind != TGridColumnKind::List;
}

// The limit of 32 must stay equal to the one in SetDestFieldNames: the index is left empty below
// it, so a lookup there would find nothing.
int TMongoCollectionFieldMapView::ChoiceIndex(const std::string& name) const {
  // A collection of many fields is looked up by its folded names.
  if (FChoices.size() < 32) return IndexOfName(FChoices, name);
  const auto it = FChoiceIndex.find(FoldCase(name));
  return it == FChoiceIndex.end() ? -1 : it->second;
}

std::string TMongoCollectionFieldMapView::GetDestField(int row) const {
  const std::string text = FGrid->Cell(fmcDest, row).toStdString();
  if (IsComboColumn()) return text;
  const int at = ChoiceIndex(text);
  // A list column returns the choice's own spelling: a cell "NAME" with the choice "name" gives
  // "name". Text that matches no choice gives an empty name.
  return at < 0 ? std::string() : FChoices[size_t(at)];
}

void TMongoCollectionFieldMapView::SetDestField(int row, const std::string& name) {
  // Free text takes any name: a field the collection does not hold yet is
  // made by the run.
  if (IsComboColumn()) {
    FGrid->SetCell(fmcDest, row, Q(name));
    return;
  }
  const int at = ChoiceIndex(name);
  FGrid->SetCell(fmcDest, row, at < 0 ? QString() : Q(FChoices[size_t(at)]));
}

std::string TMongoCollectionFieldMapView::MatchedDest(const std::string& name) const {
  const int at = ChoiceIndex(name);
  // Free text returns the name as passed in, not the choice's spelling. With the single choice
  // "Name", "name" stays "name" here, while a list column gives "Name"; "city" gives an empty
  // result in both.
  if (IsComboColumn()) return FChoices.empty() || at >= 0 ? name : std::string();
  return at < 0 ? std::string() : FChoices[size_t(at)];
}

void TMongoCollectionFieldMapView::SetDestFieldNames(const TStringList& names) {
  FChoices = WithoutId(names);
  FChoiceIndex.clear();
  // Filled from the back so that the lowest index is written last, which gives the same answer as
  // the linear search used for short lists.
  if (FChoices.size() >= 32)
    for (size_t i = FChoices.size(); i-- > 0;) FChoiceIndex[FoldCase(FChoices[i])] = int(i);  // the first one wins
  QStringList items;
  for (const std::string& n : FChoices) items << Q(n);
  FGrid->SetPickList(fmcDest, items);
}

// ---- controller

void TMongoCollectionFieldMapController::InitUI() {
  auto& part = CheckedCast<TFieldMapUIPackage>(*UIPart());
  auto view = std::make_unique<TMongoCollectionFieldMapView>(part);
  FMongoView = view.get();
  SetFieldMapView(std::move(view));
  FMongoView->OnIncludeChange = [this](QObject* sender, int, const std::string&) { ViewChanged(sender); };
  FMongoView->OnDestSelect = [this](QObject* sender, int column, const std::string& value) {
    DestSelected(sender, column, value);
  };
  SetFormatList();
}

void TMongoCollectionFieldMapController::SetDestOptions(TDestOptions* options) {
  DestOptions = options;
  FMongoDest = options ? &CheckedCast<TMongoCollectionDestOptions>(*options) : nullptr;
}

void TMongoCollectionFieldMapController::InitFieldRows() {
  if (!FMongoView) return;
  DropPendingRows();
  // Without source options the grid ends up with no rows.
  const int columns = SourceOptions ? int(SourceOptions->ColumnNames.size()) : 0;
  FMongoView->SetRowCount(columns);
  for (int row = 0; row < columns; ++row) {
    FMongoView->SetRowIncluded(row, true);
    FMongoView->SetSourceName(row, SourceOptions->ColumnNames[size_t(row)]);
    FMongoView->SetDestField(row, "");
    FMongoView->SetNullIf(row, "NULL");
  }
}

void TMongoCollectionFieldMapController::FillDestFields() {
  if (!FMongoView) return;
  FMongoView->SetDestFieldNames(FMongoDest ? FMongoDest->ExistingFieldNames : TStringList());
}

std::vector<TFieldMapRow> TMongoCollectionFieldMapController::ProposedRows() {
  std::vector<TFieldMapRow> rows;
  if (!FMongoView || !SourceOptions) return rows;
  const TStringList& columns = SourceOptions->ColumnNames;
  const TStringList fields = WithoutId(FMongoDest ? FMongoDest->ExistingFieldNames : TStringList());
  // The key field is not counted: a collection of _id, a and b agrees with a source of two
  // columns.
  const bool countsAgree = fields.size() == columns.size();
  const bool freeText = FMongoView->IsComboColumn();
  // Columns of one name are proposed apart (name, name_2, ...), as the
  // writer would store them: no column's values overwrite another's.
  TStringList names;
  names.reserve(columns.size());
  // Trimmed before they are made distinct, so names that differ only in outer blanks are told
  // apart too.
  for (const std::string& column : columns) names.push_back(Trim(column));
  names = TMongoWriter::DistinctFieldNames(names);
  rows.resize(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    TFieldMapRow& row = rows[i];
    // The source name stays exactly as the source gives it; trimming and numbering affect the
    // proposed destination alone.
    row.Source = columns[i];
    row.NullIf = "NULL";
    // By name, else by position when the counts agree; a column the
    // collection lacks is stored under its own name, as into a new one.
    row.Dest = FMongoView->MatchedDest(names[i]);
    // For columns x, b and fields a, b, the column x matches no name and takes a, the field at its
    // position, while b has already matched by name.
    if (row.Dest.empty() && countsAgree) row.Dest = freeText ? fields[i] : FMongoView->MatchedDest(fields[i]);
    if (row.Dest.empty() && freeText) row.Dest = names[i];
    // A column without a destination gets no date format.
    if (!row.Dest.empty()) row.Format = DetectDateFormat(row.Dest, int(i));
  }
  return rows;
}

void TMongoCollectionFieldMapController::SourceChanged() { ShowProposal(); }

void TMongoCollectionFieldMapController::DestChanged() {
  FillDestFields();
  ShowProposal();
}

void TMongoCollectionFieldMapController::DestSelected(QObject* sender, int column, const std::string& value) {
  (void)column;
  (void)value;
  // The date format follows the field just picked. Without a selected row that step is left out,
  // but the change is still reported.
  const int row = FMongoView->SelectedRow();
  if (row >= 0) SetDateFormat(FMongoView->GetEditorDestField(), row);
  ViewChanged(sender);
}
