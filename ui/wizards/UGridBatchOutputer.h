#pragma once
// Writes each item's result of a many-file run into the item grid: the row
// whose source column holds the item's name gets the status (coloured),
// the rows converted and the destination.
#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>
#include <cstdint>
#include <string>

#include "core/UBatchOutputer.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UItemMapUIPackage.h"

// Draws the result column's texts in the colour of their status.
class TResultColourDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // "Failed" red, "Partly" purple, "Success" green, any other text olive.
  static QColor ResultColour(const QString& status);
  // The colour a cell is drawn in.
  QColor ColourOf(const QModelIndex& index) const { return ResultColour(index.data().toString()); }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class TGridBatchOutputer : public TBatchOutputer {
 public:
  ~TGridBatchOutputer() override;

  // The grid's result column gets the status colouring (given back when the
  // outputer goes).
  void SetGrid(TGrid* grid);
  // The source, result, rows and destination columns of the item map.
  void SetColumns(const TItemMapColumnConfig& columns);

  // The row whose source cell equals the name, else one that equals it
  // ignoring letter case; no match leaves the current row.
  void SelectItem(const std::string& sourceName) override;
  void SetStatus(const std::string& status) override;
  void SetRows(int32_t rows) override;
  // Text and button columns take the name; list columns select it, adding
  // it to their choices when missing.
  void SetDest(const std::string& destName) override;
  // Result and rows of every row emptied.
  void Reset() override;
  void SetItemCount(int32_t) override {}
  void SetTotalRecords(int32_t) override {}
  void Notify(const std::string&) override {}

  int CurrentRow() const { return FCurrentRow; }
  const std::string& CurrentItem() const { return FItemName; }
  TGrid* Grid() const { return FGrid; }

 private:
  void SetCell(int column, const QString& text);
  void ReleaseGrid();

  std::string FItemName;
  int FCurrentRow = -1;
  int FSourceColumn = -1;
  int FResultColumn = -1;
  int FRowsColumn = -1;
  int FDestColumn = -1;
  QPointer<TGrid> FGrid;
  QPointer<QAbstractItemDelegate> FOldDelegate;
  QPointer<TResultColourDelegate> FDelegate;
};
