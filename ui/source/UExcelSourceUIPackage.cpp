#include "ui/source/UExcelSourceUIPackage.h"

#include <QHeaderView>
#include <algorithm>

namespace {
constexpr int MaxColumnWidth = 200;

int CharCount(std::string_view text) {
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
  auto* item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem();
    grid->setItem(row, column, item);
  }
  item->setText(text);
}
}  // namespace

void FillPreviewGrid(QTableWidget* grid, TDataReader& reader, int32_t limit) {
  const int rows = std::min(reader.RowCount(), limit);
  const int columns = reader.ColumnCount();
  const int fontSize = grid->font().pointSize() > 0 ? grid->font().pointSize() : grid->font().pixelSize();
  grid->clear();
  grid->setColumnCount(columns + 1);
  grid->setRowCount(std::max(rows, 0) + 1);
  const int defaultWidth = grid->horizontalHeader()->defaultSectionSize();
  for (int c = 0; c <= columns; ++c) grid->setColumnWidth(c, defaultWidth);
  const bool header = reader.HasHeader();
  for (int i = 0; i < columns; ++i) {
    if (!header) continue;
    const std::string name = reader.ColumnName(i);
    SetCell(grid, 0, i + 1, Q(name));
    if (!name.empty()) grid->setColumnWidth(i + 1, fontSize * CharCount(name));
  }
  for (int j = 1; j <= rows; ++j) {
    SetCell(grid, j, 0, QString::number(j));
    for (int i = 0; i < columns; ++i) {
      const std::string_view value = reader.ColumnValue(i);
      SetCell(grid, j, i + 1, Q(value));
      int width = grid->columnWidth(i + 1);
      if (width <= MaxColumnWidth) width = std::max(width, fontSize * CharCount(value));
      if (width > MaxColumnWidth) width = MaxColumnWidth;
      grid->setColumnWidth(i + 1, width);
    }
    if (j < rows) reader.Next();
  }
}
