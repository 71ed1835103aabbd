#pragma once
// The source's field names, and field types guessed from its sample rows.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/UDataWriter.h"
#include "core/UDateFormatParser.h"
#include "core/UFieldType.h"
#include "core/UObject.h"
#include "core/UStringList.h"

class TTableStruct : public TObject {
 public:
  TTableStruct();
  ~TTableStruct() override;

  TStringList FieldNames;
  // Field name to type; names compare exactly.
  std::map<std::string, TFieldType> FieldTypes;

  TDateFormatParser& DateFormatParser() { return *FDateFormatParser; }

  // Empties FieldNames and FieldTypes.
  void Clear();
  void SetFieldNames(const TStringList& names);
  // The type of a field; ftString when none was guessed.
  TFieldType GetFieldType(const std::string& name) const;

  // Every field gets ftString, then, from the sample: ftMemo for long text,
  // ftDateTime / ftTimeStamp for a date column, ftInteger, ftFloat. Raises
  // when a field has no value in the first row, EListError "Duplicates not
  // allowed" when two field names are equal.
  void ReadSourceSampleForFieldTypes(const TSampleRows& rows);

  // The column tests; each is false without rows or when the first row has
  // fewer than index + 1 values. Numbers are read locale-free: optional
  // blanks, an optional sign, digits, for floating point also "." and an
  // exponent.
  static bool IsLongTextColumn(const TSampleRows& rows, int32_t index);
  static bool IsIntegerColumn(const TSampleRows& rows, int32_t index);
  static bool IsFloatColumn(const TSampleRows& rows, int32_t index);

  static bool IsIntegerText(std::string_view text);
  static bool IsFloatText(std::string_view text);

 private:
  std::unique_ptr<TDateFormatParser> FDateFormatParser;
};
