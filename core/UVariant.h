#pragma once
// The value model of documents: a tagged value whose kinds and codes are the
// OLE Automation VARTYPEs (varEmpty 0 … varInt64 20), with texts in UTF-8,
// date-times as days since 1899-12-30, object references shared, and arrays
// (one- or more-dimensional, with a low bound and an element kind).
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"

// Raised for operations the value model refuses (the platform's
// EInvalidOperation).
BRINDLECAST_DECLARE_EXCEPTION(EInvalidOperation, Exception);
// A value that cannot be converted to the asked kind.
BRINDLECAST_DECLARE_EXCEPTION(EVariantError, Exception);

using TVarType = uint16_t;
constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

// The root of the object references a value can hold (varUnknown /
// varDispatch). Documents, streams and the like derive from it.
class IInterface {
 public:
  virtual ~IInterface() = default;
};
using IInterfacePtr = std::shared_ptr<IInterface>;

class TVariant;
struct TVarArray;
using TVarArrayPtr = std::shared_ptr<TVarArray>;

class TVariant {
 public:
  TVariant() noexcept : FInt(0) {}  // Empty
  TVariant(const TVariant& other) { CopyFrom(other); }
  TVariant(TVariant&& other) noexcept { MoveFrom(std::move(other)); }
  TVariant& operator=(const TVariant& other) {
    if (this != &other) {
      TVariant copy(other);
      Release();
      MoveFrom(std::move(copy));
    }
    return *this;
  }
  TVariant& operator=(TVariant&& other) noexcept {
    if (this != &other) {
      Release();
      MoveFrom(std::move(other));
    }
    return *this;
  }
  ~TVariant() { Release(); }

  // Convenience constructors choosing the usual kind.
  TVariant(int32_t v) : FType(varInteger), FInt(v) {}
  TVariant(int64_t v) : FType(varInt64), FInt(v) {}
  TVariant(double v) : FType(varDouble), FFloat(v) {}
  TVariant(bool v) : FType(varBoolean), FInt(v ? 1 : 0) {}
  TVariant(std::string v) : FType(varOleStr), FText(std::move(v)) {}
  TVariant(std::string_view v) : FType(varOleStr), FText(v) {}
  TVariant(const char* v) : FType(varOleStr), FText(v) {}
  TVariant(char* v) : FType(varOleStr), FText(v) {}
  // No other pointer silently becomes a Boolean.
  template <class T>
  TVariant(T*) = delete;
  TVariant(IInterfacePtr v) : FType(varUnknown), FRef(std::move(v)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<IInterface, T>>>
  TVariant(std::shared_ptr<T> v) : FType(varUnknown), FRef(std::move(v)) {}
  TVariant(TVarArrayPtr v) : FType(varArray), FArray(std::move(v)) {}

  static TVariant Null() { TVariant v; v.FType = varNull; return v; }
  // An integer of a given integer kind (varSmallint … varInt64); the value is
  // cut to the kind's range as the platform would store it.
  static TVariant OfInteger(TVarType kind, int64_t value);
  // A float of kind varSingle, varDouble or varCurrency.
  static TVariant OfFloat(TVarType kind, double value);
  static TVariant OfDate(double dateTime) { TVariant v; v.FType = varDate; v.FFloat = dateTime; return v; }
  static TVariant OfDispatch(IInterfacePtr ref) { TVariant v(std::move(ref)); v.FType = varDispatch; return v; }
  // A value of any other kind code with no content (for kinds such as
  // varError that documents do not support); keeps the code only.
  static TVariant OfKind(TVarType kind);
  // A by-reference value (not supported by the codecs; kept for their errors).
  static TVariant ByRef(TVarType kind) { TVariant v; v.FType = kind | varByRef; return v; }

  // The VARTYPE: the kind, or varArray | element kind for arrays.
  TVarType VarType() const;
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  bool IsArray() const { return FType == varArray; }
  bool IsText() const { return FType == varOleStr; }
  bool IsInteger() const;
  bool IsFloat() const { return FType == varSingle || FType == varDouble || FType == varCurrency; }
  bool IsNumeric() const { return IsInteger() || IsFloat(); }
  bool IsRef() const { return FType == varUnknown || FType == varDispatch; }
  bool IsByRef() const { return (FType & varByRef) != 0; }

  // Raw access without conversion: the value of the matching kinds (0, an
  // empty text or a null reference for the others).
  int64_t RawInt() const { return HoldsScalar() ? FInt : 0; }
  double RawFloat() const { return HoldsScalar() ? FFloat : 0.0; }
  bool RawBool() const { return HoldsScalar() && FInt != 0; }
  const std::string& RawText() const { return FType == varOleStr ? FText : EmptyText(); }
  const IInterfacePtr& RawRef() const { return IsRef() ? FRef : NullRef(); }
  const TVarArrayPtr& RawArray() const { return FType == varArray ? FArray : NullArray(); }

  // The held reference as T, or nullptr.
  template <class T>
  std::shared_ptr<T> As() const {
    return IsRef() ? std::dynamic_pointer_cast<T>(FRef) : nullptr;
  }

  // Conversions as the platform's Variant conversions (locale-free):
  // numbers, Booleans and dates to text, numeric texts to numbers. Empty
  // converts to 0 / "" / false; Null raises EVariantError for numbers.
  std::string ToString() const;
  int64_t ToInt64() const;
  double ToDouble() const;
  bool ToBool() const;

  // Numeric equality as the platform compares Variants with a number (1 and
  // 1.0 equal 1; Null, Empty, texts and references never do).
  bool EqualsNumber(double number) const;

  // Deep equality of kind and content (arrays element-wise, references by
  // identity).
  bool operator==(const TVariant& other) const;

  void Clear() {
    Release();
    FType = varEmpty;
    FInt = 0;
  }

 private:
  bool HoldsScalar() const { return FType != varOleStr && FType != varArray && !IsRef(); }
  static const std::string& EmptyText();
  static const IInterfacePtr& NullRef();
  static const TVarArrayPtr& NullArray();
  void Release() noexcept {
    if (FType == varOleStr) FText.~basic_string();
    else if (FType == varArray) FArray.~TVarArrayPtr();
    else if (IsRef()) FRef.~IInterfacePtr();
  }
  // Constructs from other into this (whose content is released).
  void CopyFrom(const TVariant& other) {
    FType = other.FType;
    if (FType == varOleStr) new (&FText) std::string(other.FText);
    else if (FType == varArray) new (&FArray) TVarArrayPtr(other.FArray);
    else if (other.IsRef()) new (&FRef) IInterfacePtr(other.FRef);
    else FInt = other.FInt;
  }
  void MoveFrom(TVariant&& other) noexcept {
    FType = other.FType;
    if (FType == varOleStr) new (&FText) std::string(std::move(other.FText));
    else if (FType == varArray) new (&FArray) TVarArrayPtr(std::move(other.FArray));
    else if (other.IsRef()) new (&FRef) IInterfacePtr(std::move(other.FRef));
    else FInt = other.FInt;
  }

  TVarType FType = varEmpty;
  union {
    int64_t FInt;
    double FFloat;
    std::string FText;     // varOleStr
    IInterfacePtr FRef;    // varUnknown, varDispatch
    TVarArrayPtr FArray;   // varArray
  };
};

// An array value: Bounds holds (low, count) per dimension; Items are stored
// with the first dimension varying fastest. ElementType is the declared kind
// of the items (varVariant for mixed ones).
struct TVarArray {
  TVarType ElementType = varVariant;
  std::vector<std::pair<int32_t, int32_t>> Bounds;  // (low bound, element count)
  std::vector<TVariant> Items;

  int Dimensions() const { return static_cast<int>(Bounds.size()); }
  int32_t LowBound(int dim = 0) const { return Bounds[dim].first; }
  int32_t HighBound(int dim = 0) const { return Bounds[dim].first + Bounds[dim].second - 1; }
};

inline TVarType TVariant::VarType() const {
  return FType == varArray ? TVarType(varArray | (FArray ? FArray->ElementType : varVariant)) : FType;
}

// A one-dimensional array [0..items−1] of the given element kind.
TVariant VarArrayOf(TVarType elementType, std::vector<TVariant> items);
// A varByte array of the bytes.
TVariant VarArrayOfBytes(std::string_view bytes);
// The bytes of a varByte array.
std::string VarArrayBytes(const TVariant& value);
