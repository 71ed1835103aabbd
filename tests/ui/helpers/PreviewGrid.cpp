/*
 * Reads a table widget by the user's coordinates, with the headers as row 0 and column 0, and
 * checks the grid's look in those terms. Text turns these positions into the widget's own, which
 * start at 0 below the headers; Names and ExpectShape read their texts through it.
 */
#include "PreviewGrid.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

namespace previewgrid {

namespace {
QString HeaderText(const QTableWidget& grid, Qt::Orientation side, int section) {
  // The model is asked, not the header items, because it supplies the section's number where no
  // header item was set.
  return grid.model()->headerData(section, side, Qt::DisplayRole).toString();
}
}  // namespace

std::string Text(const QTableWidget& grid, int row, int column) {
  if (row == 0 && column == 0) return {};
  if (row == 0) return HeaderText(grid, Qt::Horizontal, column - 1).toStdString();
  if (column == 0) return HeaderText(grid, Qt::Vertical, row - 1).toStdString();
  const QTableWidgetItem* item = grid.item(row - 1, column - 1);
  // A cell that was never given an item reads as empty text.
  return item ? item->text().toStdString() : std::string();
}

std::vector<std::string> Names(const QTableWidget& grid) {
  std::vector<std::string> names;
  for (int c = 1; c <= grid.columnCount(); ++c) names.push_back(Text(grid, 0, c));
  return names;
}

void ExpectShape(const QTableWidget& grid, const std::string& what) {
  SCOPED_TRACE(what);
  // isVisibleTo asks whether the header would show if the grid did, so this works on a grid that
  // is not on the screen.
  EXPECT_TRUE(grid.horizontalHeader()->isVisibleTo(&grid));
  EXPECT_TRUE(grid.verticalHeader()->isVisibleTo(&grid));
  for (int r = 1; r <= grid.rowCount(); ++r) EXPECT_EQ(Text(grid, r, 0), std::to_string(r)) << "row " << r;
  const std::vector<std::string> names = Names(grid);
  std::vector<std::string> numbers;  // the headers without a header row
  for (int c = 1; c <= grid.columnCount(); ++c) numbers.push_back(std::to_string(c));
  // Left out for a single column and for headers that are just 1, 2, ..., where a data row may
  // equal the headers by chance.
  for (int r = 1; r <= grid.rowCount() && grid.columnCount() > 1 && names != numbers; ++r) {
    std::vector<std::string> row;
    for (int c = 1; c <= grid.columnCount(); ++c) row.push_back(Text(grid, r, c));
    EXPECT_NE(row, names) << "row " << r << " repeats the headers";
  }
  // The header's font may differ from the cells', so each text is measured in its own.
  const QFontMetrics header(grid.horizontalHeader()->font());
  const QFontMetrics cells(grid.font());
  for (int c = 1; c <= grid.columnCount(); ++c) {
    int widest = header.horizontalAdvance(QString::fromStdString(Text(grid, 0, c)));
    for (int r = 1; r <= grid.rowCount(); ++r)
      widest = std::max(widest, cells.horizontalAdvance(QString::fromStdString(Text(grid, r, c))));
    const int width = grid.columnWidth(c - 1);
    EXPECT_LE(width, 200) << "column " << c;
    // A widest text of 80 pixels asks for at least 80; one of 350 asks for 200, which the check
    // above makes exact.
    EXPECT_GE(width, std::min(widest, 200)) << "column " << c << " (" << Text(grid, 0, c) << ")";
  }
}

}  // namespace previewgrid
