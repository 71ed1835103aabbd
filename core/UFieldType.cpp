/*
 * Turns a field type into its name by using the enum's ordinal as an index into a fixed table.
 */
#include "core/UFieldType.h"

std::string_view FieldTypeName(TFieldType type) {
  static const char* const names[] = {
      "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
      "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
      "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
      "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",
      "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
      "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar",
      "ftWideMemo", "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte",
      "ftExtended", "ftConnection", "ftParams", "ftStream", "ftTimeStampOffset", "ftObject",
      "ftSingle"};
  // The unsigned cast turns a negative value into a huge index, so one comparison catches both
  // ends. ftSingle, 51, is the last entry; 52 gives "ftUnknown".
  size_t i = size_t(type);
  return i < sizeof names / sizeof names[0] ? names[i] : "ftUnknown";
}
