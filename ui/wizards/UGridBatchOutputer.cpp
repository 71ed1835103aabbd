/*
 * Shows batch results in the rows of a grid. SelectItem picks the current row, and the status, row
 * count and destination calls then write to it through SetCell, which drops a write whose column
 * or row is not there. A column number of -1 stands for a column the layout lacks. The result
 * colouring is a delegate that SetGrid installs and ReleaseGrid takes back; SetColumns repeats
 * both steps, so grid and columns may be set in either order.
 */
#include "ui/wizards/UGridBatchOutputer.h"

#include "core/UConvertSessionExecutor.h"
#include "core/USysUtils.h"

QColor TResultColourDelegate::ResultColour(const QString& status) {
  if (status == "Failed") return QColor(255, 0, 0);
  if (status == "Partly" || status == TConvertSessionExecutor::NotMovedStatus) return QColor(128, 0, 128);
  if (status == "Success") return QColor(0, 128, 0);
  return QColor(128, 128, 0);
}

void TResultColourDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QColor colour = ColourOf(index);
  option->palette.setColor(QPalette::Text, colour);
  // A selected row is drawn with this palette entry, so without it the status colour would vanish
  // on selection.
  option->palette.setColor(QPalette::HighlightedText, colour);
}

TGridBatchOutputer::~TGridBatchOutputer() { ReleaseGrid(); }

void TGridBatchOutputer::ReleaseGrid() {
  // The former delegate goes back only while ours is still installed; one set by other code since
  // then stays.
  if (FGrid && FResultColumn >= 0 && FDelegate && FGrid->itemDelegateForColumn(FResultColumn) == FDelegate)
    FGrid->setItemDelegateForColumn(FResultColumn, FOldDelegate);
  // The grid is the delegate's QObject parent. If the grid went first, the QPointer is already
  // null and the delete does nothing.
  delete FDelegate;
  FDelegate = nullptr;
  FOldDelegate = nullptr;
}

void TGridBatchOutputer::SetGrid(TGrid* grid) {
  ReleaseGrid();
  FGrid = grid;
  if (!FGrid || FResultColumn < 0) return;
  FOldDelegate = FGrid->itemDelegateForColumn(FResultColumn);
  FDelegate = new TResultColourDelegate(FGrid);
  FGrid->setItemDelegateForColumn(FResultColumn, FDelegate);
}

void TGridBatchOutputer::SetColumns(const TItemMapColumnConfig& columns) {
  TGrid* grid = FGrid;
  // Must come before the new numbers are stored: ReleaseGrid finds the delegate through the old
  // FResultColumn.
  ReleaseGrid();
  FSourceColumn = columns.SourceColumn;
  FResultColumn = columns.ResultColumn;
  FRowsColumn = columns.RowsColumn;
  FDestColumn = columns.DestColumn;
  if (grid) SetGrid(grid);
}

void TGridBatchOutputer::SelectItem(const std::string& sourceName) {
  FItemName = sourceName;
  if (!FGrid || FSourceColumn < 0) return;
  const QString name = QString::fromStdString(sourceName);
  for (int row = 0; row < FGrid->rowCount(); ++row) {
    if (FGrid->Cell(FSourceColumn, row) == name) {
      FCurrentRow = row;
      return;
    }
  }
  // A second pass, so that an exact match further down wins: with rows "Orders" and "orders", the
  // name "orders" selects the second.
  for (int row = 0; row < FGrid->rowCount(); ++row) {
    if (SameText(FGrid->Cell(FSourceColumn, row).toStdString(), sourceName)) {
      FCurrentRow = row;
      return;
    }
  }
}

void TGridBatchOutputer::SetCell(int column, const QString& text) {
  if (!FGrid || column < 0 || FCurrentRow < 0 || FCurrentRow >= FGrid->rowCount()) return;
  FGrid->SetCell(column, FCurrentRow, text);
}

void TGridBatchOutputer::SetStatus(const std::string& status) {
  SetCell(FResultColumn, QString::fromStdString(status));
}

void TGridBatchOutputer::SetRows(int32_t rows) { SetCell(FRowsColumn, QString::number(rows)); }

void TGridBatchOutputer::SetDest(const std::string& destName) {
  if (FDestColumn < 0 || !FGrid || size_t(FDestColumn) >= FGrid->Columns().size()) return;
  const QString name = QString::fromStdString(destName);
  switch (FGrid->Columns()[size_t(FDestColumn)].Kind) {
    case TGridColumnKind::Text:
    case TGridColumnKind::Button:
      SetCell(FDestColumn, name);
      break;
    case TGridColumnKind::List:
    case TGridColumnKind::PickList: {
      QStringList items = FGrid->PickList(FDestColumn);
      // The name joins the choices before the cell is set, and a repeated name is not added twice.
      if (!items.contains(name)) {
        items << name;
        FGrid->SetPickList(FDestColumn, items);
      }
      SetCell(FDestColumn, name);
      break;
    }
    default:
      break;
  }
}

// Destination cells, FCurrentRow and FItemName keep their values.
void TGridBatchOutputer::Reset() {
  if (!FGrid) return;
  for (int row = 0; row < FGrid->rowCount(); ++row) {
    if (FResultColumn >= 0) FGrid->SetCell(FResultColumn, row, QString());
    if (FRowsColumn >= 0) FGrid->SetCell(FRowsColumn, row, QString());
  }
}
