/*
 * Runs the field map step, where each grid row maps one source column to a target field with a
 * format and a null text. The view reads, writes and validates the grid cells; the controller
 * proposes rows, saves them into SourceOptions and DestOptions and loads them back. While the grid
 * is hidden in a visible window, ShowProposal only marks the rows as pending. Saving and MapToText
 * then work from ProposedRows until the grid is shown and filled.
 */
#include "ui/framework/UFieldMapUIPackage.h"

#include <QEvent>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "core/UColumnBinding.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/mongo/model/UFieldsMapText.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// This marker and kRowOwnName are negative so that neither can be mistaken for a field index,
// which starts at 0.
constexpr int kRowLeftOut = -2;

// Calls back when the watched widget is shown.
class TShowWatch : public QObject {
 public:
  explicit TShowWatch(std::function<void()> shown) : FShown(std::move(shown)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) FShown();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> FShown;
};
constexpr int kRowOwnName = -1;

// Where the source's columns do not stand where the session's selection
// puts them, but are found by the session's source names: per column, the
// session's field it goes to, kRowOwnName for a column the session does
// not know, kRowLeftOut for one it leaves out. Empty where positions decide.
std::vector<int> FieldsOfRowsByName(const TSourceOptions& source) {
  // A session that kept no source names can only be read by position.
  if (source.SourceFields.empty()) return {};
  std::vector<int32_t> selection;
  for (const std::string& entry : source.SelectedColumns) selection.push_back(StrToInt(entry));
  const TColumnBinding binding =
      BindColumnsByName(source.SourceFields, source.ExcludedSourceFields, source.ColumnNames, selection);
  // The names lead to the very positions the session selected, so loading by position gives the
  // same rows.
  if (binding.Columns == selection) return {};
  // Every column starts as left out; only those the binding lists are taken in below.
  std::vector<int> fieldOfRow(source.ColumnNames.size(), kRowLeftOut);
  for (size_t k = 0; k < binding.Columns.size(); ++k) {
    const int32_t column = binding.Columns[k];
    // Entry k of the binding belongs to session field k. With Columns {2, 0, 1} and SessionColumns
    // 2, column 2 gets field 0, column 0 gets field 1, and column 1 goes under its own name. A
    // negative entry has no row here and is passed over.
    if (column >= 0) fieldOfRow[size_t(column)] = k < binding.SessionColumns ? int(k) : kRowOwnName;
  }
  return fieldOfRow;
}
}  // namespace

void TFieldMapUIPackage::Bind(QWidget* page) {
  // A page may lack this box; MapColumnsBox is null then and IsMapColumns answers true.
  MapColumnsBox = FindControlOrNil<QCheckBox>(page, "cbMapColumns");
  FieldsGrid = FindControl<TGrid>(page, "grdFields");
  SelectAllButton = FindControl<QPushButton>(page, "btnSelectAll");
  SelectNoneButton = FindControl<QPushButton>(page, "btnSelectNone");
}

// ---- view

TFieldMapView::TFieldMapView(TFieldMapUIPackage& package) : FPackage(package), FGrid(package.FieldsGrid) {
  SetControlEvent(FPackage.SelectAllButton, "OnClick", [this](QObject*) { SelectAll(true); });
  SetControlEvent(FPackage.SelectNoneButton, "OnClick", [this](QObject*) { SelectAll(false); });
  if (FPackage.MapColumnsBox) {
    // OnClick of a check box follows its state, so a change made through SetMapColumns shows or
    // hides the grid as well, as long as the event is not switched off.
    SetControlEvent(FPackage.MapColumnsBox, "OnClick", [this](QObject*) { ShowMapColumns(); });
    FGrid->hide();
    FPackage.SelectAllButton->hide();
    FPackage.SelectNoneButton->hide();
  }
  if (TConvertSessionObjectFactory* factory = SessionObjectFactory(); factory && !factory->SupportsNullIf())
    HideNullIfColumn();
}

// Reports one change after the last row instead of one per row, with the button as the sender.
void TFieldMapView::SelectAll(bool on) {
  for (int row = 0; row < RowCount(); ++row) SetRowIncluded(row, on);
  DoChange(on ? FPackage.SelectAllButton : FPackage.SelectNoneButton);
}

void TFieldMapView::ShowMapColumns() {
  const bool on = FPackage.MapColumnsBox->isChecked();
  FGrid->setVisible(on);
  FPackage.SelectAllButton->setVisible(on);
  FPackage.SelectNoneButton->setVisible(on);
}

bool TFieldMapView::IsRowIncluded(int row) const { return FGrid->Checked(fmcInclude, row); }
void TFieldMapView::SetRowIncluded(int row, bool included) { FGrid->SetChecked(fmcInclude, row, included); }
std::string TFieldMapView::GetSourceName(int row) const { return FGrid->Cell(fmcSource, row).toStdString(); }
void TFieldMapView::SetSourceName(int row, const std::string& name) { FGrid->SetCell(fmcSource, row, Q(name)); }
std::string TFieldMapView::GetFormat(int row) const { return FGrid->Cell(fmcFormat, row).toStdString(); }
void TFieldMapView::SetFormat(int row, const std::string& format) { FGrid->SetCell(fmcFormat, row, Q(format)); }
std::string TFieldMapView::GetNullIf(int row) const { return FGrid->Cell(fmcNullIf, row).toStdString(); }
void TFieldMapView::SetNullIf(int row, const std::string& text) { FGrid->SetCell(fmcNullIf, row, Q(text)); }
int TFieldMapView::RowCount() const { return FGrid->rowCount(); }
// A negative count empties the grid.
void TFieldMapView::SetRowCount(int count) { FGrid->setRowCount(count < 0 ? 0 : count); }
int TFieldMapView::SelectedRow() const { return FGrid->currentRow(); }
void TFieldMapView::SelectRow(int row) {
  FGrid->setCurrentCell(row, fmcSource);
  FGrid->selectRow(row);
}
bool TFieldMapView::IsMapColumns() const { return !FPackage.MapColumnsBox || FPackage.MapColumnsBox->isChecked(); }
void TFieldMapView::SetMapColumns(bool on) {
  if (FPackage.MapColumnsBox) FPackage.MapColumnsBox->setChecked(on);
}
// There is no flag in this view: reading gives false for every row, and SetFieldFlag drops what it
// is given.
bool TFieldMapView::GetFieldFlag(int row) const {
  (void)row;
  return false;
}
void TFieldMapView::SetFieldFlag(int row, bool flag) {
  (void)row;
  (void)flag;
}

// The tick and the source name stay, so the row still stands for its column.
void TFieldMapView::ClearRowMapping(int row) {
  SetDestField(row, "");
  SetFormat(row, "");
  SetNullIf(row, "");
}

void TFieldMapView::SetRowDest(int row, const std::string& name) {
  SetDestField(row, name);
  // A text typed here before is replaced whenever the target is set this way; the format is left
  // alone.
  SetNullIf(row, "NULL");
}

void TFieldMapView::HideFormatColumn() {
  if (FGrid->isColumnHidden(fmcFormat)) return;  // its width was shared already
  const int w = FGrid->ColumnWidth(fmcFormat);
  FGrid->SetColumnVisible(fmcFormat, false);
  // A width of 75 gives 37.5 and so 38 to each column; a width of 73 gives 36.5 and so 36. The two
  // halves can thus differ from the freed width by one.
  const int half = int(std::nearbyint(w / 2.0));  // halves to even
  FGrid->SetColumnWidth(fmcSource, FGrid->ColumnWidth(fmcSource) + half);
  FGrid->SetColumnWidth(fmcDest, FGrid->ColumnWidth(fmcDest) + half);
}

void TFieldMapView::HideNullIfColumn() {
  if (FGrid->isColumnHidden(fmcNullIf)) return;
  const int w = FGrid->ColumnWidth(fmcNullIf);
  FGrid->SetColumnVisible(fmcNullIf, false);
  // Whole division, unlike in HideFormatColumn: a width of 75 gives 37 to each column and one is
  // dropped.
  const int half = w / 2;
  FGrid->SetColumnWidth(fmcSource, FGrid->ColumnWidth(fmcSource) + half);
  FGrid->SetColumnWidth(fmcDest, FGrid->ColumnWidth(fmcDest) + half);
  // While the format column is shown, source and target give up 5 each and it gains 8, so the sum
  // shrinks by 2. A later HideFormatColumn shares out this widened width.
  if (!FGrid->isColumnHidden(fmcFormat)) {
    FGrid->SetColumnWidth(fmcSource, FGrid->ColumnWidth(fmcSource) - 5);
    FGrid->SetColumnWidth(fmcDest, FGrid->ColumnWidth(fmcDest) - 5);
    FGrid->SetColumnWidth(fmcFormat, FGrid->ColumnWidth(fmcFormat) + 8);
  }
}

void TFieldMapView::SetFormatList(const std::vector<std::string>& formats) {
  if (formats.empty()) {
    HideFormatColumn();
    return;
  }
  QStringList items;
  for (const std::string& f : formats) items << Q(f);
  FGrid->SetPickList(fmcFormat, items);
}

bool TFieldMapView::Validate() {
  // With the box unticked the grid is not used, so its rows are not checked.
  if (FPackage.MapColumnsBox && !FPackage.MapColumnsBox->isChecked()) return true;
  std::vector<int> included;
  for (int row = 0; row < RowCount(); ++row)
    if (IsRowIncluded(row)) included.push_back(row);
  // A source without columns because it holds no records has nothing to
  // choose: its run stores nothing and says why. One whose records give no
  // columns would store documents that hold nothing: the user is told why.
  const std::string noColumns = RowCount() == 0 && NoColumnsReason ? NoColumnsReason() : std::string();
  // Refused when there are rows but none is ticked, or when the source gave a reason for having no
  // columns. No rows and no reason pass.
  if ((included.empty() && RowCount() > 0) || !noColumns.empty()) {
    QtUIServices().ShowMessage(noColumns.empty() ? std::string("please select table fields.")
                                                 : "please select table fields. " + noColumns);
    FGrid->setFocus();
    return false;
  }
  for (int row : included) {
    if (GetDestField(row).empty()) {
      // Which column has no field, and what the user can do about it.
      const std::string source = GetSourceName(row);
      QtUIServices().ShowMessage("please config field #" + std::to_string(row + 1) + ": the column " +
                                 (source.empty() ? std::string() : "\"" + source + "\" ") +
                                 "has no Collection Field. Type a field name for it, or untick it to leave it out.");
      FGrid->setFocus();
      SelectRow(row);
      return false;
    }
  }
  // The repeated name whose first row comes first, with the next row that
  // repeats it: one pass over the names, however many the rows.
  struct TRows {
    int First;
    // Stays -1 until the name turns up again.
    int Second;
  };
  // Names are compared exactly, so "Id" and "ID" count as different fields.
  std::unordered_map<std::string, TRows> rowsOfName;
  rowsOfName.reserve(included.size());
  int first = -1, second = -1;
  // With rows 0 to 3 named a, b, b, a, the pair of b is complete first, at row 2 (first 1, second
  // 2). Row 3 then completes a, whose first row 0 is smaller, so the message names field #4
  // against field #1.
  for (int row : included) {
    auto [at, added] = rowsOfName.try_emplace(GetDestField(row), TRows{row, -1});
    // A name's first row only enters it, and a third or later row changes nothing, as its first
    // repeat is the one to report.
    if (added || at->second.Second >= 0) continue;
    at->second.Second = row;
    if (first < 0 || at->second.First < first) {
      first = at->second.First;
      second = row;
    }
  }
  if (first < 0) return true;
  QtUIServices().ShowMessage("field #" + std::to_string(second + 1) + " should not same as field #" +
                             std::to_string(first + 1) + " please change it.");
  FGrid->setFocus();
  SelectRow(second);
  return false;
}

// ---- controller

void TFieldMapController::SetFieldMapView(std::unique_ptr<TFieldMapView> view) {
  // Taken before the move below: the base controller owns the view, and this pointer only reaches
  // it as a TFieldMapView. It must be replaced together with the view.
  FFieldMapView = view.get();
  SetView(std::move(view));
  FShowWatch.reset();
  if (FFieldMapView) {
    // SourceOptions is read when the check runs, so options set after the view are seen too.
    FFieldMapView->NoColumnsReason = [this] { return SourceOptions ? SourceOptions->NoColumnsReason : std::string(); };
    FShowWatch = std::make_unique<TShowWatch>([this] { FillPendingRows(); });
    FFieldMapView->Grid()->installEventFilter(FShowWatch.get());
  }
}

void TFieldMapController::ShowProposal() {
  if (!FFieldMapView) return;
  TGrid* grid = FFieldMapView->Grid();
  // Filling is put off only when the grid is hidden inside a window that is itself visible. With
  // the window hidden as well, the rows are filled at once.
  if (!grid->isVisible() && grid->window()->isVisible()) {
    FRowsPending = true;
    // The map of the former source goes; none is made until it is needed.
    if (SourceOptions) {
      SourceOptions->SourceFields.clear();
      SourceOptions->ExcludedSourceFields.clear();
      SourceOptions->ClearSelectedColumns();
    }
    if (DestOptions) DestOptions->ClearFields();
    return;
  }
  FRowsPending = false;
  FillRows(ProposedRows());
  // The registered events were off while the rows were filled, so the new map is saved and passed
  // on by this call.
  ViewChanged(nullptr);
}

// Runs at each show of the grid, but only the first one after a postponed proposal finds something
// to do.
void TFieldMapController::FillPendingRows() {
  if (!FRowsPending || !FFieldMapView) return;
  // Cleared before ViewChanged, whose save would otherwise take the proposal again instead of
  // reading the grid.
  FRowsPending = false;
  FillRows(ProposedRows());
  ViewChanged(nullptr);
}

void TFieldMapController::FillRows(const std::vector<TFieldMapRow>& rows) {
  // Holds the registered events off until the function returns, also when a write throws.
  TDataConvertView::TQuiet quiet(FFieldMapView);
  // Every cell is written once, into a grid emptied first.
  FFieldMapView->SetRowCount(0);
  FFieldMapView->SetRowCount(int(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = int(i);
    const TFieldMapRow& r = rows[i];
    FFieldMapView->SetRowIncluded(row, r.Included);
    FFieldMapView->SetSourceName(row, r.Source);
    FFieldMapView->SetDestField(row, r.Dest);
    FFieldMapView->SetFormat(row, r.Format);
    FFieldMapView->SetNullIf(row, r.NullIf);
    if (r.Flag) FFieldMapView->SetFieldFlag(row, r.Flag);
  }
}

void TFieldMapController::SetDestOptions(TDestOptions* options) {
  DestOptions = options;
  // The view has to be set before the target options for the format list to reach it here, as
  // SetFormatList does nothing without a view.
  if (DestOptions && DestOptions->DateFormatMatcher().IsEnabled()) SetFormatList();
}

void TFieldMapController::SetFormatList() {
  if (!FFieldMapView || !DestOptions) return;
  FFieldMapView->SetFormatList(DestOptions->DateFormatMatcher().GetDateFormatList());
}

std::string TFieldMapController::DetectDateFormat(const std::string& fieldName, int columnIndex) {
  if (!DestOptions || !SourceOptions) return std::string();
  // The sample is read where it lies: a copy per column would make a wide
  // file's map cost the square of its columns.
  return DestOptions->DateFormatMatcher().MatchDateFormat(fieldName, columnIndex, SourceOptions->SampleRows);
}

void TFieldMapController::SetDateFormat(const std::string& fieldName, int row) {
  if (!FFieldMapView) return;
  // The row doubles as the column index, because the rows stand in the order of the source's
  // columns.
  FFieldMapView->SetFormat(row, DetectDateFormat(fieldName, row));
}

void TFieldMapController::SaveViewToOptions() {
  // Nothing is saved until the view and both option objects are set; SaveRowsToOptions relies on
  // this and does not test them again.
  if (!FFieldMapView || !SourceOptions || !DestOptions) return;
  if (FRowsPending) {
    // The grid is not built yet: its proposal is the map.
    const std::vector<TFieldMapRow> rows = ProposedRows();
    SaveRowsToOptions(&rows);
    return;
  }
  SaveRowsToOptions(nullptr);
}

// Takes the given rows, or the grid's when the pointer is null. Both ways must fill the same
// values, or a map saved before the grid was shown would differ from one saved after.
void TFieldMapController::SaveRowsToOptions(const std::vector<TFieldMapRow>* rows) {
  SourceOptions->MapColumns = FFieldMapView->IsMapColumns();
  // The rows are the source's columns: the session keeps their names, so
  // that a run finds each in a file that lists them in another order. The
  // names are those the rows were mapped with: a run reads every file of a
  // folder into the source's column names, and the last file's order is
  // not the order of these rows.
  SourceOptions->SourceFields.clear();
  SourceOptions->ExcludedSourceFields.clear();
  // With mapping off the kept names are gone, but the selected columns and target fields stay as
  // they were.
  if (!SourceOptions->MapColumns) return;
  SourceOptions->ClearSelectedColumns();
  DestOptions->ClearFields();
  const int count = rows ? int(rows->size()) : FFieldMapView->RowCount();
  for (int row = 0; row < count; ++row) {
    const TFieldMapRow* given = rows ? &(*rows)[size_t(row)] : nullptr;
    const std::string source = given ? given->Source : FFieldMapView->GetSourceName(row);
    if (!(given ? given->Included : FFieldMapView->IsRowIncluded(row))) {
      // The names left out are kept as well, so that a later load can tell such a column from one
      // the session does not know.
      SourceOptions->ExcludedSourceFields.push_back(source);
      continue;
    }
    SourceOptions->SourceFields.push_back(source);
    // Name, position and target field are appended together, so entry k of each belongs to the
    // same row. Of rows 0, 1 and 2 with row 1 unticked, positions 0 and 2 are kept, and the second
    // field goes with row 2.
    SourceOptions->AddSelectedColumn(row);
    TDestItemInfo info;
    info.Name = given ? given->Dest : FFieldMapView->GetDestField(row);
    info.Format = given ? given->Format : FFieldMapView->GetFormat(row);
    info.NullIf = given ? given->NullIf : FFieldMapView->GetNullIf(row);
    info.Flag = given ? given->Flag : FFieldMapView->GetFieldFlag(row);
    DestOptions->AddMappedField(info);
  }
}

void TFieldMapController::LoadOptionsToView() {
  if (!FFieldMapView || !SourceOptions) return;
  // A proposal still waiting must not outlive this load, or the next show of the grid would fill
  // it over the loaded rows.
  DropPendingRows();
  TDataConvertView::TQuiet quiet(FFieldMapView);
  FFieldMapView->SetMapColumns(SourceOptions->MapColumns);
  if (!FFieldMapView->IsMapColumns()) return;
  InitFieldRows();
  FillDestFields();
  // An empty selection means that every column is taken, not that none is.
  const bool selection = SourceOptions->SelectedColumnCount() > 0;
  const int fields = DestOptions ? int(DestOptions->FieldNames.size()) : 0;
  if (const std::vector<int> byName = FieldsOfRowsByName(*SourceOptions); !byName.empty()) {
    // The file lists the session's columns elsewhere: each row shows the
    // field of its name, as the run stores it.
    for (int row = 0; row < FFieldMapView->RowCount(); ++row) {
      const int d = size_t(row) < byName.size() ? byName[size_t(row)] : kRowLeftOut;
      FFieldMapView->SetRowIncluded(row, d != kRowLeftOut);
      if (d == kRowLeftOut) {
        FFieldMapView->SetDestField(row, "");
      } else if (d == kRowOwnName || d >= fields) {
        // A column new to the session, or one whose index lies past the stored fields, is mapped
        // to a field of its own name.
        FFieldMapView->SetDestField(row, FFieldMapView->GetSourceName(row));
      } else {
        FFieldMapView->SetDestField(row, DestOptions->GetFieldName(d));
        FFieldMapView->SetFormat(row, DestOptions->GetFieldFormat(d));
        FFieldMapView->SetNullIf(row, DestOptions->GetFieldNullIf(d));
        FFieldMapView->SetFieldFlag(row, DestOptions->GetFieldFlag(d));
      }
    }
    return;
  }
  // Counts the rows taken in, since fields are stored for those alone. With columns 0 and 2
  // selected, row 0 shows field 0, row 1 is unticked, and row 2 shows field 1.
  int d = 0;
  const std::vector<int32_t> positions = SourceOptions->SelectedPositions(size_t(FFieldMapView->RowCount()));
  for (int row = 0; row < FFieldMapView->RowCount(); ++row) {
    if (selection && positions[size_t(row)] < 0) {
      FFieldMapView->SetRowIncluded(row, false);
      FFieldMapView->SetDestField(row, "");
      continue;
    }
    FFieldMapView->SetRowIncluded(row, true);
    // A row past the last stored field stays ticked and keeps what InitFieldRows and
    // FillDestFields put there.
    if (fields > 0 && d < fields) {
      FFieldMapView->SetDestField(row, DestOptions->GetFieldName(d));
      FFieldMapView->SetFormat(row, DestOptions->GetFieldFormat(d));
      FFieldMapView->SetNullIf(row, DestOptions->GetFieldNullIf(d));
      FFieldMapView->SetFieldFlag(row, DestOptions->GetFieldFlag(d));
    }
    ++d;
  }
}

// The null texts of the rows are not put into the items. Without a view the result is an empty
// string.
std::string TFieldMapController::MapToText() {
  std::vector<TFieldsMapItem> items;
  if (!FFieldMapView) return std::string();
  if (FRowsPending) {
    for (const TFieldMapRow& row : ProposedRows()) {
      TFieldsMapItem item;
      item.Include = row.Included;
      item.Source = row.Source;
      item.Dest = row.Dest;
      item.Format = row.Format;
      item.Flag = row.Flag;
      items.push_back(std::move(item));
    }
    return FieldsMapToText(items);
  }
  for (int row = 0; row < FFieldMapView->RowCount(); ++row) {
    TFieldsMapItem item;
    item.Include = FFieldMapView->IsRowIncluded(row);
    item.Source = FFieldMapView->GetSourceName(row);
    item.Dest = FFieldMapView->GetDestField(row);
    item.Format = FFieldMapView->GetFormat(row);
    item.Flag = FFieldMapView->GetFieldFlag(row);
    items.push_back(std::move(item));
  }
  return FieldsMapToText(items);
}

void TFieldMapController::MapFromText(const std::string& text) {
  DropPendingRows();
  InitFieldRows();
  FillDestFields();
  // Read first: a malformed item ends the reading with the rows before it.
  std::vector<TFieldsMapItem> items;
  std::string failure;
  try {
    items = FieldsMapFromText(text);
  } catch (const EFieldsMapError& e) {
    // Held back until the readable rows are in the grid, then raised again at the end.
    failure = e.Message();
  }
  if (!failure.empty()) {
    // Take the items that read before the bad one.
    std::vector<std::string> parts = SplitString(Trim(text), "|");
    // Reading part by part finds where the text breaks. Of three parts with the second malformed,
    // one item is kept, the grid gets three rows, and rows 1 and 2 take nothing from the text.
    items.clear();
    for (const std::string& part : parts) {
      try {
        std::vector<TFieldsMapItem> one = FieldsMapFromText(part);
        // A part that holds no item ends the reading just as a malformed one does.
        if (one.empty()) break;
        items.push_back(one.front());
      } catch (const EFieldsMapError&) {
        break;
      }
    }
    FFieldMapView->SetRowCount(int(parts.size()));
  } else {
    // The text decides the number of rows here, whatever InitFieldRows had made.
    FFieldMapView->SetRowCount(int(items.size()));
  }
  // Only the view is written; the options take these rows over at the next SaveViewToOptions.
  for (size_t i = 0; i < items.size(); ++i) {
    const int row = int(i);
    FFieldMapView->SetRowIncluded(row, items[i].Include);
    FFieldMapView->SetDestField(row, items[i].Dest);
    FFieldMapView->SetSourceName(row, items[i].Source);
    FFieldMapView->SetFormat(row, items[i].Format);
    FFieldMapView->SetFieldFlag(row, items[i].Flag);
  }
  if (!failure.empty()) throw EFieldsMapError(failure);
}

void RegisterFieldMapUIClasses() {
  using F = TConvertSessionObjectFactory;
  // The string is the key the creator is registered under, so it must stay the same as the name
  // used to ask the factory for the class.
  F::RegisterCreator("TFieldMapUIPackage",
                     [](const TSessionObjectArgs&) { return std::make_unique<TFieldMapUIPackage>(); });
  F::RegisterCreator("TNullFieldMapController",
                     [](const TSessionObjectArgs&) { return std::make_unique<TNullFieldMapController>(); });
}
