#pragma once
// The source pages' preview grid as the user reads it: row 0 is the header
// row, column 0 the row numbers, cell (r, c) the value under them.
#include <QTableWidget>
#include <string>
#include <vector>

namespace previewgrid {

std::string Text(const QTableWidget& grid, int row, int column);
// The column headers, left to right.
std::vector<std::string> Names(const QTableWidget& grid);
// Checks what every preview shows: the rows headed 1, 2, ...; no data row
// that repeats the column names (when the headers are names, not numbers); every column at least as wide as its
// widest text in the font it is drawn with (header or cell), up to 200
// pixels. Failures name `what`.
void ExpectShape(const QTableWidget& grid, const std::string& what);

}  // namespace previewgrid
