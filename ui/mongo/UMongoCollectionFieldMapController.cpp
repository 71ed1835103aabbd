#include "ui/mongo/UMongoCollectionFieldMapController.h"

#include "core/USysUtils.h"
#include "core/UUnicodeCase.h"
#include "mongo/UMongoWriter.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

int IndexOfName(const TStringList& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameTextFold(names[i], name)) return int(i);
  return -1;
}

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
      FEditorDest = FGrid->Cell(column, row).toStdString();
      if (OnDestSelect) OnDestSelect(FGrid, column, FEditorDest);
    }
  });
}

TMongoCollectionFieldMapView::~TMongoCollectionFieldMapView() { QObject::disconnect(FCellChanged); }

bool TMongoCollectionFieldMapView::IsComboColumn() const {
  const auto& columns = FGrid->Columns();
  return columns.size() <= size_t(fmcDest) || columns[fmcDest].Kind != TGridColumnKind::List;
}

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
  return at < 0 ? std::string() : FChoices[size_t(at)];
}

void TMongoCollectionFieldMapView::SetDestField(int row, const std::string& name) {
  if (IsComboColumn()) {
    const bool known = FChoices.empty() || ChoiceIndex(name) >= 0;
    FGrid->SetCell(fmcDest, row, known ? Q(name) : QString());
    return;
  }
  const int at = ChoiceIndex(name);
  FGrid->SetCell(fmcDest, row, at < 0 ? QString() : Q(FChoices[size_t(at)]));
}

void TMongoCollectionFieldMapView::SetDestFieldNames(const TStringList& names) {
  FChoices = WithoutId(names);
  FChoiceIndex.clear();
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

void TMongoCollectionFieldMapController::AutoMatchIfRows() {
  if (!FMongoView || !SourceOptions) return;
  const int rows = FMongoView->RowCount();
  if (rows >= 1 && int(SourceOptions->ColumnNames.size()) >= rows) AutoMatch();
}

void TMongoCollectionFieldMapController::AutoMatch() {
  const TStringList fields = WithoutId(FMongoDest ? FMongoDest->ExistingFieldNames : TStringList());
  const int rows = FMongoView->RowCount();
  const bool countsAgree = int(fields.size()) == rows;
  // Columns of one name are proposed apart (name, name_2, ...), as the
  // writer would store them: no column's values overwrite another's.
  TStringList names;
  for (int row = 0; row < rows; ++row) names.push_back(Trim(SourceOptions->ColumnNames[size_t(row)]));
  names = TMongoWriter::DistinctFieldNames(names);
  for (int row = 0; row < rows; ++row) {
    FMongoView->ClearRowMapping(row);
    FMongoView->SetRowDest(row, names[size_t(row)]);
    if (FMongoView->GetDestField(row).empty() && countsAgree) FMongoView->SetDestField(row, fields[size_t(row)]);
    const std::string dest = FMongoView->GetDestField(row);
    if (!dest.empty()) SetDateFormat(dest, row);
  }
}

void TMongoCollectionFieldMapController::SourceChanged() {
  InitFieldRows();
  AutoMatchIfRows();
  ViewChanged(nullptr);
}

void TMongoCollectionFieldMapController::DestChanged() {
  InitFieldRows();
  FillDestFields();
  AutoMatchIfRows();
  ViewChanged(nullptr);
}

void TMongoCollectionFieldMapController::DestSelected(QObject* sender, int column, const std::string& value) {
  (void)column;
  (void)value;
  const int row = FMongoView->SelectedRow();
  if (row >= 0) SetDateFormat(FMongoView->GetEditorDestField(), row);
  ViewChanged(sender);
}
