#pragma once
// Value conversions of the XML layer in their fixed XML forms, name hashes,
// small text helpers, and the sink for complaints about unknown names.
// Every conversion is locale-free and changes no process-wide setting.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/UDateTimeUtil.h"
#include "core/USysUtils.h"  // CharPos, LastCharPos, SplitAtChar

// "true", "1", "t" / "false", "0", "f" in any letter case; anything else raises
// "Invalid boolean value \"<text>\"".
bool XmlStrToBool(std::string_view text);
// Only "true" and "false" (any letter case) succeed.
bool TryXmlStrToBool(std::string_view text, bool& value);

// "." as the decimal separator; 0 when the text is not a number.
double XmlStrToFloat(std::string_view text);
bool TryXmlStrToFloat(std::string_view text, double& value);
// General format, up to 15 significant digits, "." as the decimal separator.
std::string XmlFloatToStr(double value);

// "#" followed by hexadecimal digits, or a decimal integer; def when the text
// is not a number or out of the 32-bit range.
int32_t XmlStrToIntDef(std::string_view text, int32_t def);
// Decimal, range-checked.
bool TryXmlStrToInt(std::string_view text, int32_t& value);
bool TryStrToIntSafe(std::string_view text, int32_t& value);

// ISO 8601 "yyyy-mm-ddThh:nn:ss[.fff][Z]" (the form XmlDateTimeToStr writes;
// a date alone is accepted too); 0 when the text is not such a date-time.
TDateTime XmlStrToDateTime(std::string_view text);
bool TryXmlStrToDateTime(std::string_view text, TDateTime& value);
// "%d-%.2d-%.2dT%.2d:%.2d:%.2dZ", the value as it is (no zone conversion).
std::string XmlDateTimeToStr(TDateTime value);

// The text after the first colon, or the whole text.
std::string_view StripPrefix(std::string_view text);
// Line breaks at both ends dropped; every CR, LF, CR LF or LF CR inside
// becomes one blank; tabs are dropped.
std::string CollapseLineBreaks(std::string_view text);

// Byte sum of a name: the dispatch hash of element and attribute names.
int32_t HashA(std::string_view text);
// RS hash of a name's bytes (multipliers 63689 and 378551), wrapping 32-bit.
uint32_t HashB(std::string_view text);

// Where a document's complaints about unknown elements and attributes go.
// A complaint is formatted only when a handler is there to read it.
class TXbdPErrors {
 public:
  using TErrorEvent = std::function<void(TXbdPErrors&)>;
  enum TKind { xekUnknownAttribute = 0, xekUnknownElement = 1 };

  // Kind 0: "Unknown Attribute \"<name>\""; kind 1: "Unknown Element \"<name>\"";
  // prefixed with "Row <row>: ". Never raises.
  void Error(int kind, std::string_view name, int row);
  void SetOnError(TErrorEvent handler) { FOnError = std::move(handler); }
  bool HasOnError() const { return static_cast<bool>(FOnError); }
  const std::string& Message() const { return FMessage; }

 private:
  std::string FMessage;
  TErrorEvent FOnError;
};
