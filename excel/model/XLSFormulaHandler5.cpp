#include "excel/model/XLSFormulaHandler5.h"

int TXLSFormulaHandler::EncodeFormula(std::string_view /*formula*/, std::vector<uint8_t>& ptgs, int /*sheetIndex*/) {
  ptgs.clear();
  return 0;
}

void TXLSFormulaHandler::AdjustSharedPtgs(uint8_t* /*ptgs*/, int /*length*/, int /*rowDelta*/, int /*colDelta*/) {}
