#pragma once
// The grid of the pages: a table whose columns are declared by name
// ("clmInclude", ...), caption, kind and width. A hidden column keeps its
// width for when it is shown again. A shown column is never narrower than its
// header's caption.
#include <QTableWidget>
#include <string>
#include <vector>

enum class TGridColumnKind { Check, Text, PickList, List, Button, Image };

struct TGridColumn {
  std::string Name;
  QString Caption;
  TGridColumnKind Kind = TGridColumnKind::Text;
  int Width = 80;
  bool Visible = true;
};

class TGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TGrid(QWidget* parent = nullptr);

  // Replaces the columns (and clears the rows).
  void SetColumns(const std::vector<TGridColumn>& columns);
  const std::vector<TGridColumn>& Columns() const { return FColumns; }
  std::vector<std::string> ColumnNames() const;
  // The column of a name (letter case ignored); -1 when none.
  int ColumnIndex(const std::string& name) const;
  void SetColumnVisible(int column, bool visible);
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);

  // Cell values as text; a check column reads "-1" / "0".
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString& text);
  bool Checked(int column, int row) const;
  void SetChecked(int column, int row, bool checked);
  // The choices of a pick-list or list column.
  void SetPickList(int column, const QStringList& items);
  QStringList PickList(int column) const;

  // The width the header's caption needs in the grid's font.
  int HeaderWidth(int column) const;

 Q_SIGNALS:
  // The user edited or checked a cell.
  void CellChangedByUser(int row, int column);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The declared width, or the header's when that is wider.
  void ShowColumnWidth(int column);
  QTableWidgetItem* ItemAt(int column, int row);
  std::vector<TGridColumn> FColumns;
  std::vector<QStringList> FPickLists;
  int FProgramWrites = 0;
};
