#pragma once
// Turns a source's column selection and a destination's field list into the
// fields-map text and back, without any grid.
#include <string>
#include <string_view>

#include "core/UDestOptions.h"
#include "core/UObject.h"
#include "core/USourceOptions.h"
#include "UFieldsMapText.h"

class TFieldsMapStringTranslator : public TObject {
 public:
  // Set before each call; not owned.
  TSourceOptions* SourceOptions = nullptr;
  TDestOptions* DestOptions = nullptr;

  // One item per source column: include = the column is selected; when
  // included, destination field i with its format and flag.
  std::string ToText() const;
  // Clears the selection and the destination fields, then selects column i
  // and adds its destination field for every included item i.
  void FromText(std::string_view text);
};
