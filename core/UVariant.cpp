#include "core/UVariant.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/UDateTimeUtil.h"
#include "core/UFloatText.h"

// RawText hands this out by reference for kinds without text, so it must outlive the call.
const std::string& TVariant::EmptyText() {
  static const std::string empty;
  return empty;
}

const IInterfacePtr& TVariant::NullRef() {
  static const IInterfacePtr none;
  return none;
}

const TVarArrayPtr& TVariant::NullArray() {
  static const TVarArrayPtr none;
  return none;
}

TVariant TVariant::OfKind(TVarType kind) {
  // Kinds with content are made empty of their own sort.
  if (kind == varOleStr) return TVariant(std::string());
  // The constructor has already built FRef and tagged the value varUnknown; changing the tag to
  // varDispatch is harmless because Release destroys FRef for both kinds.
  if (kind == varUnknown || kind == varDispatch) {
    TVariant v{IInterfacePtr()};
    v.FType = kind;
    return v;
  }
  if (kind == varArray) return TVariant(TVarArrayPtr());
  TVariant v;
  v.FType = kind;
  return v;
}

// The casts keep the low bits of the value: 300 as varByte is stored as 44, and 40000 as
// varSmallint as -25536. Kinds that are not integers throw.
TVariant TVariant::OfInteger(TVarType kind, int64_t value) {
  TVariant v;
  v.FType = kind;
  switch (kind) {
    case varSmallint: v.FInt = static_cast<int16_t>(value); break;
    case varInteger: v.FInt = static_cast<int32_t>(value); break;
    case varShortInt: v.FInt = static_cast<int8_t>(value); break;
    case varByte: v.FInt = static_cast<uint8_t>(value); break;
    case varWord: v.FInt = static_cast<uint16_t>(value); break;
    case varLongWord: v.FInt = static_cast<uint32_t>(value); break;
    case varInt64: v.FInt = value; break;
    default: throw EVariantError("Invalid integer variant kind");
  }
  return v;
}

TVariant TVariant::OfFloat(TVarType kind, double value) {
  TVariant v;
  v.FType = kind;
  switch (kind) {
    case varSingle: v.FFloat = static_cast<float>(value); break;
    case varDouble: v.FFloat = value; break;
    // Kept to four decimals by scaling: 1.23456 becomes 12345.6, rounds to 12346 and is stored as
    // 1.2346.
    case varCurrency: v.FFloat = std::nearbyint(value * 10000.0) / 10000.0; break;
    default: throw EVariantError("Invalid float variant kind");
  }
  return v;
}


bool TVariant::IsInteger() const {
  switch (FType) {
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

namespace {

[[noreturn]] void CannotConvert(const TVariant& v, const char* to) {
  char kind[8];
  std::snprintf(kind, sizeof kind, "%04X", v.VarType());
  throw EVariantError(std::string("Could not convert variant of type (") + kind + ") into type (" +
                      to + ")");
}

// from_chars accepts neither leading blanks nor a plus sign, so both are removed first, and the
// whole remainder must be consumed: " +1.5 " gives 1.5, while "1.5x" fails.
bool ParseNumberText(std::string_view s, double& out) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::string TVariant::ToString() const {
  switch (FType) {
    case varEmpty: case varNull: return std::string();
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return std::to_string(FInt);
    case varSingle: case varDouble: case varCurrency:
      return FloatToText(FFloat);
    case varDate: {
      TDateTimeParts t = DecodeDateTime(FFloat);
      char buf[64];
      // Milliseconds count in this test but are not printed, so a time of only a few milliseconds
      // past midnight shows as 00:00:00.
      if (t.Hour == 0 && t.Minute == 0 && t.Second == 0 && t.MilliSecond == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
      else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                      t.Minute, t.Second);
      return buf;
    }
    case varOleStr: return FText;
    case varBoolean: return FInt ? "True" : "False";
    default: CannotConvert(*this, "String");
  }
}

int64_t TVariant::ToInt64() const {
  switch (FType) {
    case varEmpty: return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64: case varBoolean:
      return FType == varBoolean ? (FInt ? -1 : 0) : FInt;
    case varSingle: case varDouble: case varCurrency: case varDate:
      // Written as a negated comparison so that NaN is refused too. The limit lies just below 2^63
      // (about 9.22e18), which keeps the cast in range.
      if (!(std::fabs(FFloat) < 9.2e18)) CannotConvert(*this, "Int64");
      return static_cast<int64_t>(std::nearbyint(FFloat));
    case varOleStr: {
      int64_t i = 0;
      std::string_view s = FText;
      // Whole integers are parsed directly because a double cannot hold them all: 9007199254740993
      // would come back as 9007199254740992. Text such as "1e3" stops after the 1 here and goes on
      // to the number parse, giving 1000.
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
      if (ec == std::errc() && p == s.data() + s.size()) return i;
      double d;
      if (ParseNumberText(FText, d) && std::fabs(d) < 9.2e18)
        return static_cast<int64_t>(std::nearbyint(d));
      CannotConvert(*this, "Int64");
    }
    default: CannotConvert(*this, "Int64");
  }
}

double TVariant::ToDouble() const {
  switch (FType) {
    case varEmpty: return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return static_cast<double>(FInt);
    case varBoolean: return FInt ? -1.0 : 0.0;
    case varSingle: case varDouble: case varCurrency: case varDate: return FFloat;
    case varOleStr: {
      double d;
      if (ParseNumberText(FText, d)) return d;
      CannotConvert(*this, "Double");
    }
    // Null ends here as well, so unlike Empty it throws instead of counting as 0.
    default: CannotConvert(*this, "Double");
  }
}

bool TVariant::ToBool() const {
  switch (FType) {
    case varEmpty: return false;
    case varBoolean: return FInt != 0;
    case varOleStr:
      if (FText.size() == 4 && (FText[0] | 0x20) == 't' && (FText[1] | 0x20) == 'r' &&
          (FText[2] | 0x20) == 'u' && (FText[3] | 0x20) == 'e')
        return true;
      if (FText.size() == 5 && (FText[0] | 0x20) == 'f' && (FText[1] | 0x20) == 'a' &&
          (FText[2] | 0x20) == 'l' && (FText[3] | 0x20) == 's' && (FText[4] | 0x20) == 'e')
        return false;
      return ToDouble() != 0;
    default:
      if (IsNumeric() || FType == varDate) return ToDouble() != 0;
      CannotConvert(*this, "Boolean");
  }
}

// True matches -1 here, not 1. A date is not a float kind for this test, so it yields false
// whatever its value.
bool TVariant::EqualsNumber(double number) const {
  if (IsInteger()) return static_cast<double>(FInt) == number;
  if (IsFloat()) return FFloat == number;
  if (FType == varBoolean) return (FInt ? -1.0 : 0.0) == number;
  return false;
}

bool TVariant::operator==(const TVariant& other) const {
  // Kinds must match first, so an integer 1 and a double 1.0 differ here although EqualsNumber(1)
  // accepts both.
  if (FType != other.FType) return false;
  switch (FType) {
    case varEmpty: case varNull: return true;
    case varOleStr: return FText == other.FText;
    case varUnknown: case varDispatch: return FRef == other.FRef;
    case varArray:
      // Covers a shared array and two null ones; after the next check both pointers can be
      // dereferenced.
      if (FArray == other.FArray) return true;
      if (!FArray || !other.FArray) return false;
      return FArray->ElementType == other.FArray->ElementType &&
             FArray->Bounds == other.FArray->Bounds && FArray->Items == other.FArray->Items;
    case varSingle: case varDouble: case varCurrency: case varDate:
      // Two NaNs count as equal, so a value holding NaN still equals its own copy.
      return FFloat == other.FFloat || (std::isnan(FFloat) && std::isnan(other.FFloat));
    default: return FInt == other.FInt;
  }
}

TVariant VarArrayOf(TVarType elementType, std::vector<TVariant> items) {
  auto a = std::make_shared<TVarArray>();
  a->ElementType = elementType;
  // The count has to be taken before the items are moved away below.
  a->Bounds.push_back({0, static_cast<int32_t>(items.size())});
  a->Items = std::move(items);
  return TVariant(a);
}

TVariant VarArrayOfBytes(std::string_view bytes) {
  std::vector<TVariant> items;
  items.reserve(bytes.size());
  for (unsigned char c : bytes) items.push_back(TVariant::OfInteger(varByte, c));
  return VarArrayOf(varByte, std::move(items));
}

// Anything but an array, and a null array, gives an empty string. The element kind is not checked:
// each item goes through ToInt64 and keeps its low eight bits, so an item of 300 gives the byte 44
// and a Null item throws.
std::string VarArrayBytes(const TVariant& value) {
  std::string out;
  if (!value.IsArray() || !value.RawArray()) return out;
  out.reserve(value.RawArray()->Items.size());
  for (const auto& item : value.RawArray()->Items) out += static_cast<char>(item.ToInt64());
  return out;
}
