#pragma once
// Shared by the Excel, XML and JSON pages: the grid that previews the first
// rows of an opened reader.
#include <QTableWidget>
#include <cstdint>

#include "core/UDataReader.h"

// Fills the grid with up to `limit` rows of the reader: column 0 numbers the
// rows, row 0 holds the column names (empty without a header row). Column
// widths follow the texts (font size × characters), at most 200 pixels.
// The reader moves on between the rows shown.
void FillPreviewGrid(QTableWidget* grid, TDataReader& reader, int32_t limit);
