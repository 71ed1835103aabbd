/*
 * Fills two sample grids from a source's column names and sample rows: a preview headed by
 * destination field names, and a data grid headed by the source's own names. Rows are numbered
 * with the header as 0, and column 0 holds row numbers, so sample r of source column c sits at row
 * r + 1, column c + 1. The data grid's controller wraps the controller of an origin type, shares
 * its options with it and refills the grid whenever that controller reports a change.
 */
#include "ui/framework/UGridPreviewController.h"

#include <QHeaderView>
#include <QScrollBar>

#include "core/URttiUtil.h"
#include "core/UStringUtil.h"

namespace {

// Characters of a UTF-8 text (code points).
int CharCount(const std::string& text) { return QString::fromStdString(text).toUcs4().size(); }

// Row 0 is the horizontal header and row n the table's row n - 1. A missing item is created and
// handed to the grid, which then owns it, so the cell must lie within the grid's current row and
// column counts.
QTableWidgetItem* EnsureItem(TGrid& grid, int column, int row) {
  if (row == 0) {
    QTableWidgetItem* header = grid.horizontalHeaderItem(column);
    if (!header) {
      header = new QTableWidgetItem();
      grid.setHorizontalHeaderItem(column, header);
    }
    return header;
  }
  QTableWidgetItem* item = grid.item(row - 1, column);
  if (!item) {
    item = new QTableWidgetItem();
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid.setItem(row - 1, column, item);
  }
  return item;
}

// Row count by the step's numbering (header included).
void SetGridRowCount(TGrid& grid, int rows) { grid.setRowCount(rows > 1 ? rows - 1 : 0); }

void PrepareGrid(TGrid& grid) {
  grid.verticalHeader()->setVisible(false);
  // Row numbers take 20 and hidden columns 0.
  grid.horizontalHeader()->setMinimumSectionSize(0);
  // SelectColumn sets the scroll bar to a pixel position, which fits this mode and not scrolling
  // by item.
  grid.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Narrow columns show what fits instead of an ellipsis alone.
  grid.setTextElideMode(Qt::ElideNone);
}

}  // namespace

// A font sized in pixels reports a point size of -1, so its pixel size is used. The callers take
// the result as the rough width of one character.
int GridFontSize(const TGrid& grid) {
  const QFont font = grid.font();
  return font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
}

QString GridCellText(const TGrid& grid, int column, int row) {
  const QTableWidgetItem* item = row == 0 ? grid.horizontalHeaderItem(column) : grid.item(row - 1, column);
  return item ? item->text() : QString();
}

void SetGridCellText(TGrid& grid, int column, int row, const QString& text) {
  EnsureItem(grid, column, row)->setText(text);
}

// Widens a column to font size times character count. At size 9 and width 64, 5 characters want 45
// and change nothing, while 10 want 90 and widen it. The 200 limit looks at the width before the
// call: 30 characters make the column 270, and the next call sets it to 200 whatever its text.
void FitGridColumn(TGrid& grid, int column, const std::string& text) {
  if (column < 0 || column >= grid.columnCount()) return;
  // Widths are read and set in Qt directly, past TGrid's declared widths and its caption minimum.
  const int width = grid.QTableWidget::columnWidth(column);
  if (width > 200) {
    grid.QTableWidget::setColumnWidth(column, 200);
    return;
  }
  const int wanted = GridFontSize(grid) * CharCount(text);
  if (wanted > width) grid.QTableWidget::setColumnWidth(column, wanted);
}

// ---- TGridPreviewUIPackage

void TGridPreviewUIPackage::Bind(QWidget* page) { PreviewGrid = FindControl<TGrid>(page, "grdPreview"); }

// ---- TGridPreviewController

void TGridPreviewController::InitUI() {
  Grid = CheckedCast<TGridPreviewUIPackage>(*UIPart()).PreviewGrid;
  if (Grid) PrepareGrid(*Grid);
}

// The header goes first because FillRows saves and restores its texts. Collapsing goes last
// because FillRows removes and recreates columns, which gives them a width again.
void TGridPreviewController::LoadOptionsToView() {
  FillHeader();
  FillRows();
  HideUnselectedColumns();
}

// The sample rows do not depend on the field map, so they are left as they are.
void TGridPreviewController::FieldMapChanged() {
  FillHeader();
  HideUnselectedColumns();
}

// The index is a grid column, so source column c is c + 1. An index out of range leaves the old
// selection. In MultiSelection mode a selection adds to the present one, hence the clearing first.
void TGridPreviewController::SelectColumn(int index) {
  if (!Grid || index < 0 || index >= Grid->columnCount()) return;
  Grid->clearSelection();
  Grid->setSelectionMode(QAbstractItemView::MultiSelection);
  Grid->selectColumn(index);
  // Scrolls just when the columns exceed the viewport, bringing the column to the left edge as far
  // as the range allows: with 900 of columns in 400, a column starting at 350 sets the bar to 350.
  int total = 0;
  for (int c = 0; c < Grid->columnCount(); ++c) total += Grid->QTableWidget::columnWidth(c);
  if (total > Grid->viewport()->width())
    Grid->horizontalScrollBar()->setValue(Grid->horizontalHeader()->sectionPosition(index));
}

void TGridPreviewController::FillRows() {
  if (!Grid) return;
  // The headers the field map put there stay over their columns.
  QStringList headers;
  for (int c = 0; c < Grid->columnCount(); ++c) headers << GridCellText(*Grid, c, 0);
  Grid->clearContents();
  Grid->setColumnCount(2);
  SetGridRowCount(*Grid, 2);
  Grid->QTableWidget::setColumnWidth(1, 64);
  SetGridCellText(*Grid, 0, 0, QString());  // the row numbers' column has no caption
  // Without source columns the grid keeps the number column, one more column and a single blank
  // row.
  if (!SourceOptions || SourceOptions->ColumnNames.empty()) return;
  const int columns = static_cast<int>(SourceOptions->ColumnNames.size());
  Grid->setColumnCount(columns + 1);
  // Restoring starts at 2 because column 1 outlived the cut to two columns, header included.
  for (int c = 2; c < headers.size() && c <= columns; ++c) SetGridCellText(*Grid, c, 0, headers[c]);
  for (int c = 1; c <= columns; ++c) {
    const QString header = GridCellText(*Grid, c, 0);
    if (!header.isEmpty()) FitColumn(c, header.toStdString());
    SetGridCellText(*Grid, c, 1, QString());
  }
  const TSampleRows& rows = SourceOptions->SampleRows;
  for (size_t r = 0; r < rows.size(); ++r) {
    // The count includes the header, so sample 0 asks for 2 and gets the table's first row.
    SetGridRowCount(*Grid, static_cast<int>(r) + 2);
    Grid->QTableWidget::setColumnWidth(0, 20);
    SetGridCellText(*Grid, 0, static_cast<int>(r) + 1, QString::number(r + 1));
    for (int c = 0; c < columns; ++c) {
      // A sample shorter than the column list leaves its last cells empty; values beyond the list
      // are not shown.
      const std::string text = size_t(c) < rows[r].size() ? rows[r][c] : std::string();
      SetGridCellText(*Grid, c + 1, static_cast<int>(r) + 1, QString::fromStdString(text));
      FitColumn(c + 1, text);
    }
  }
}

// With equal counts, fields and columns pair by position; otherwise the source's selection
// decides. If just one side is empty, the headers stay as they were.
void TGridPreviewController::FillHeader() {
  if (!Grid || !SourceOptions || !DestOptions) return;
  const int sourceCount = static_cast<int>(SourceOptions->ColumnNames.size());
  const int destCount = DestOptions->GetFieldCount();
  // On a first load this runs before FillRows has made the columns. It adds columns but does not
  // remove surplus ones.
  if (Grid->columnCount() < sourceCount + 1) Grid->setColumnCount(sourceCount + 1);
  if (destCount == sourceCount) {
    for (int i = 0; i < destCount; ++i) {
      const std::string name = DestOptions->GetFieldName(i);
      SetGridCellText(*Grid, i + 1, 0, QString::fromStdString(name));
      FitColumn(i + 1, name);
    }
  } else if (destCount > 0 && sourceCount > 0) {
    // Each entry is the column's field index, negative when unselected. Three columns with
    // positions 0, -1, 1 and fields "id" and "name" are headed "id", blank, "name".
    const std::vector<int32_t> positions = SourceOptions->SelectedPositions(size_t(sourceCount));
    for (int i = 0; i < sourceCount; ++i) {
      SetGridCellText(*Grid, i + 1, 0, QString());
      const int position = positions[size_t(i)];
      if (position < 0 || position >= destCount) continue;
      const std::string name = DestOptions->GetFieldName(position);
      SetGridCellText(*Grid, i + 1, 0, QString::fromStdString(name));
      FitColumn(i + 1, name);
    }
  }
}

// Collapses columns to width 0, which the minimum section size set in PrepareGrid permits; their
// cells stay filled.
void TGridPreviewController::HideUnselectedColumns() {
  if (!Grid || !SourceOptions) return;
  const int sourceCount = static_cast<int>(SourceOptions->ColumnNames.size());
  const std::vector<int32_t> positions = SourceOptions->SelectedPositions(size_t(sourceCount));
  for (int i = 0; i < sourceCount; ++i)
    if (i + 1 < Grid->columnCount() && positions[size_t(i)] < 0)
      Grid->QTableWidget::setColumnWidth(i + 1, 0);
}

// ---- TSourceDataGridMapper

void TSourceDataGridMapper::Fill() {
  if (!Grid || !SourceOptions) return;
  const int n = static_cast<int>(SourceOptions->ColumnNames.size());
  const int s = static_cast<int>(SourceOptions->SampleRows.size());
  PrepareGrid(*Grid);
  // Drops the headers as well, unlike clearContents in FillRows, since here they are rebuilt from
  // the source's names.
  Grid->clear();
  Grid->setColumnCount(n == 0 ? 2 : n + 1);
  SetGridRowCount(*Grid, s == 0 ? 2 : s + 1);
  const int fontSize = GridFontSize(*Grid);
  SetGridCellText(*Grid, 0, 0, QString());
  for (int c = 0; c < n; ++c) {
    const std::string& name = SourceOptions->ColumnNames[c];
    SetGridCellText(*Grid, c + 1, 0, QString::fromStdString(name));
    // The name sets the starting width and the samples widen it: at size 9, an 8-character name
    // gives 72 and a 12-character value then 108.
    if (!name.empty()) Grid->QTableWidget::setColumnWidth(c + 1, fontSize * CharCount(name));
  }
  for (int r = 0; r < s; ++r) {
    SetGridCellText(*Grid, 0, r + 1, QString::number(r + 1));
    const auto& row = SourceOptions->SampleRows[r];
    for (int c = 0; c < n; ++c) {
      const std::string text = size_t(c) < row.size() ? row[c] : std::string();
      SetGridCellText(*Grid, c + 1, r + 1, QString::fromStdString(text));
      FitGridColumn(*Grid, c + 1, text);
    }
  }
  Grid->resizeColumnToContents(0);
}

// ---- TShowDataSourceUIPackage

TShowDataSourceUIPackage::TShowDataSourceUIPackage(TConvertSessionObjectFactory& factory,
                                                   const std::string& originType)
    : FOriginPackage(TRttiUtil::OwnedAs<TPartUIPackage>(factory.NewSourceUIPackage(originType))) {}

TShowDataSourceUIPackage::~TShowDataSourceUIPackage() = default;

// The origin's package binds to the same page. The data grid is optional, and DataChanged skips
// the fill without it.
void TShowDataSourceUIPackage::Bind(QWidget* page) {
  FOriginPackage->Bind(page);
  DataGrid = FindControlOrNil<TGrid>(page, "grdData");
}

// ---- TShowDataSourceController

TShowDataSourceController::TShowDataSourceController(TConvertSessionObjectFactory& factory,
                                                     const std::string& originType)
    : FOriginController(TRttiUtil::OwnedAs<TSourceController>(factory.NewSourceController(originType))),
      FMapper(std::make_unique<TSourceDataGridMapper>()) {
  SetType = SetType1To1;
  FOriginController->OnChange = [this](QObject* sender) { DataChanged(sender); };
  AddSubController(FOriginController.get());
}

// The sub-controller list was given a raw pointer to a member, and members are destroyed before
// the base class, so the list is emptied first.
TShowDataSourceController::~TShowDataSourceController() { ClearSubControllers(); }

// Wrapper and origin controller work on the same model. For a model that is not a TSourceOptions
// the mapper gets null, and Fill does nothing.
void TShowDataSourceController::SetOptions(TDataConvertModel* model) {
  TSourceController::SetOptions(model);
  FOriginController->SetOptions(model);
  FMapper->SourceOptions = dynamic_cast<TSourceOptions*>(model);
}

void TShowDataSourceController::InitUIForSubControllers() {
  auto* package = dynamic_cast<TShowDataSourceUIPackage*>(UIPart());
  if (!package)
    throw EInvalidCast("Cast Error: TPartUIPackage to TShowDataSourceUIPackage, Real type: " +
                       (UIPart() ? UIPart()->ClassName() : std::string("nil")));
  // The origin controller gets the inner package, whose type it expects, not the wrapper.
  FOriginController->Init(package->OriginPackage());
  if (package->DataGrid) FMapper->Grid = package->DataGrid;
}

void TShowDataSourceController::SetSetType(const std::string& setType) {
  TSourceController::SetSetType(setType);
  FOriginController->SetSetType(setType);
}

void TShowDataSourceController::SetSourceFile(const std::string& fileName) {
  FOriginController->SetSourceFile(fileName);
}

void TShowDataSourceController::DataChanged(QObject* sender) {
  // The grid is refilled before the change is passed on through ViewChanged.
  if (FMapper->Grid) FMapper->Fill();
  ViewChanged(sender);
}

void RegisterPreviewUIClasses() {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("TGridPreviewUIPackage",
                     [](const TSessionObjectArgs&) { return std::make_unique<TGridPreviewUIPackage>(); });
  F::RegisterCreator("TGridPreviewController",
                     [](const TSessionObjectArgs&) { return std::make_unique<TGridPreviewController>(); });
  // The two wrappers build their origin objects by type name, so their creators need a non-null
  // Factory and the origin's Type in the arguments.
  F::RegisterCreator("TShowDataSourceUIPackage", [](const TSessionObjectArgs& a) {
    return std::make_unique<TShowDataSourceUIPackage>(*a.Factory, a.Type);
  });
  F::RegisterCreator("TShowDataSourceController", [](const TSessionObjectArgs& a) {
    return std::make_unique<TShowDataSourceController>(*a.Factory, a.Type);
  });
}
