/*
 * Converts between delimited XML text and lists of values. The item template stores the values and
 * leaves every conversion to a traits struct: FromString for single items, TryFromString for a
 * whole text, where a token that fails becomes an error event and the rest is still read. String
 * lists need no conversion and bring their own split and join.
 */
#include "xbdPLists.h"

#include <limits>

#include "core/USysUtils.h"
#include "xbdPUtils.h"

void TBaseXbdList::RaiseIndex(int index) const {
  // Negative indexes are caught here, before callers cast to size_t, which would turn -1 into a
  // huge position.
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

std::string TBaseXbdList::GetDelimitedText() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    // The blank is fixed and FDelimiter is not consulted; TStringXbdList overrides this method to
    // join with its delimiter.
    if (i > 0) out += ' ';
    out += GetAsString(i);
  }
  return out;
}

// This body is visible only in this unit, so other units rely on the explicit instantiations
// below. A new item type needs a line there and a matching extern line in the header.
template <class T, class Traits>
void TItemXbdList<T, Traits>::SplitToken(std::string& rest, std::string& token) const {
  SplitAtChar(FDelimiter, rest, token);
}

std::string TXbdBooleanTraits::ToString(bool v) { return v ? "true" : "false"; }
bool TXbdBooleanTraits::FromString(std::string_view text) { return XmlStrToBool(text); }
bool TXbdBooleanTraits::TryFromString(std::string_view text, bool& v) { return TryXmlStrToBool(text, v); }

std::string TXbdExtendedTraits::ToString(double v) { return XmlFloatToStr(v); }
// Does not raise, unlike the boolean and longword versions: text that is no number is added as 0.
double TXbdExtendedTraits::FromString(std::string_view text) { return XmlStrToFloat(text); }
bool TXbdExtendedTraits::TryFromString(std::string_view text, double& v) { return TryXmlStrToFloat(text, v); }

std::string TXbdLongwordTraits::ToString(uint32_t v) { return std::to_string(v); }
uint32_t TXbdLongwordTraits::FromString(std::string_view text) {
  uint32_t v = 0;
  if (!TryFromString(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}
bool TXbdLongwordTraits::TryFromString(std::string_view text, uint32_t& v) {
  int64_t wide = 0;
  // Parsing in 64 bits lets the range test see what 32 bits cannot hold: "4294967295" passes,
  // "4294967296" and "-1" fail and leave v as it was.
  if (!TryStrToInt64(text, wide) || wide < 0 || wide > std::numeric_limits<uint32_t>::max()) return false;
  v = static_cast<uint32_t>(wide);
  return true;
}

std::string TXbdDateTimeTraits::ToString(TDateTime v) { return XmlDateTimeToStr(v); }
TDateTime TXbdDateTimeTraits::FromString(std::string_view text) { return XmlStrToDateTime(text); }
bool TXbdDateTimeTraits::TryFromString(std::string_view text, TDateTime& v) {
  return TryXmlStrToDateTime(text, v);
}

template class TItemXbdList<bool, TXbdBooleanTraits>;
template class TItemXbdList<double, TXbdExtendedTraits>;
template class TItemXbdList<uint32_t, TXbdLongwordTraits>;
template class TItemXbdList<TDateTime, TXbdDateTimeTraits>;

const std::string& TStringXbdList::GetItems(int index) const {
  RaiseIndex(index);
  return FItems[static_cast<size_t>(index)];
}

std::string TStringXbdList::GetAsString(int index) const { return GetItems(index); }

void TStringXbdList::SetAsString(int index, std::string_view text) {
  RaiseIndex(index);
  FItems[static_cast<size_t>(index)] = std::string(text);
}

std::string TStringXbdList::GetDelimitedText() const {
  std::string out;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (i > 0) out += FDelimiter;
    out += FItems[i];
  }
  return out;
}

// Empty tokens are kept: with ";" as delimiter "a;;b" gives three items and "a;" gives two. Empty
// text gives no items, so a list of one empty string does not survive a round trip.
void TStringXbdList::SetDelimitedText(std::string_view text) {
  FItems.clear();
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t p = text.find(FDelimiter, start);
    if (p == std::string_view::npos) {
      FItems.emplace_back(text.substr(start));
      break;
    }
    FItems.emplace_back(text.substr(start, p - start));
    start = p + 1;
  }
}

void TStringXbdList::AddNameValue(std::string_view name, std::string_view value) {
  std::string item(name);
  item += "=\"";
  item += value;
  item += "\" ";
  FItems.push_back(std::move(item));
}

std::string TStringXbdList::Text() const {
  std::string out;
  for (const std::string& s : FItems) {
    out += s;
    out += '\n';
  }
  return out;
}
