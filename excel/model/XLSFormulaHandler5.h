#pragma once
// The formula handler of the workbook component, as far as the readers call
// it. The import reads only the cached results of formulas and never
// evaluates them, so formulas are not compiled: they stay text in the cell
// store.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TXLSFormulaHandler {
 public:
  virtual ~TXLSFormulaHandler() = default;
  // The number of tokens compiled from the text: 0, the buffer left empty.
  virtual int EncodeFormula(std::string_view formula, std::vector<uint8_t>& ptgs, int sheetIndex);
  // Shifts the relative references of a copied shared formula; with no
  // compiled tokens there is nothing to shift.
  virtual void AdjustSharedPtgs(uint8_t* ptgs, int length, int rowDelta, int colDelta);

  // The component's user-function event, kept for the formula engine.
  std::function<void(const std::string& name)> OnUserFunction;
};
