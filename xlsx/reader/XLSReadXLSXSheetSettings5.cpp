// The periphery of a sheet: sheet settings, pivot tables, comments and
// chartsheets. Until they are read, a worksheet keeps its cells, rows,
// columns, merged cells, hyperlinks and dimension only, and a chartsheet
// its data object with the chartsheet flag.
#include "xbdDocXLSX.h"
#include "XLSReadXLSX5.h"

void TXLSReadXLSX::ReadSheetSettings(TCT_Worksheet& /*sheet*/) {}

void TXLSReadXLSX::ReadSheetPivotTables(std::string_view /*rId*/) {}

void TXLSReadXLSX::ReadSheetComments(std::string_view /*rId*/) {}

void TXLSReadXLSX::ReadChartsheet(std::string_view /*rId*/) {}
