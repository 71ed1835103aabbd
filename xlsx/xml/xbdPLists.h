#pragma once
// Typed lists for XML list-typed values: several values in one attribute,
// separated by a delimiter (a blank by default).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UDateTimeUtil.h"

class TBaseXbdList {
 public:
  using TListErrorEvent = std::function<void(TBaseXbdList&)>;
  virtual ~TBaseXbdList() = default;

  virtual std::string GetAsString(int index) const = 0;
  virtual void SetAsString(int index, std::string_view text) = 0;
  virtual void SetDelimiter(char delimiter) { FDelimiter = delimiter; }
  // Items in their text form joined by single blanks.
  virtual std::string GetDelimitedText() const;
  // Clears, then adds each token that converts; a token that does not fires
  // OnError and is skipped.
  virtual void SetDelimitedText(std::string_view text) = 0;
  virtual int Count() const = 0;
  virtual void Clear() = 0;

  char Delimiter() const { return FDelimiter; }
  void SetOnError(TListErrorEvent handler) { FOnError = std::move(handler); }

 protected:
  void RaiseIndex(int index) const;
  void FireError() {
    if (FOnError) FOnError(*this);
  }
  char FDelimiter = ' ';
  TListErrorEvent FOnError;
};

// Items held by value; the cell type and its conversions come from Traits.
template <class T, class Traits>
class TItemXbdList : public TBaseXbdList {
 public:
  int Count() const override { return static_cast<int>(FItems.size()); }
  void Clear() override { FItems.clear(); }
  T GetItems(int index) const {
    RaiseIndex(index);
    return FItems[static_cast<size_t>(index)];
  }
  void SetItems(int index, T value) {
    RaiseIndex(index);
    FItems[static_cast<size_t>(index)] = value;
  }
  void Add(T value) { FItems.push_back(value); }
  // Adds the value of a text (the strict conversion: it may raise).
  void AddFromString(std::string_view text) { FItems.push_back(Traits::FromString(text)); }
  std::string GetAsString(int index) const override { return Traits::ToString(GetItems(index)); }
  void SetAsString(int index, std::string_view text) override { SetItems(index, Traits::FromString(text)); }
  void SetDelimitedText(std::string_view text) override {
    Clear();
    std::string rest(text), token;
    while (!rest.empty()) {
      SplitToken(rest, token);
      T value{};
      if (Traits::TryFromString(token, value))
        FItems.push_back(value);
      else
        FireError();
    }
  }

 private:
  void SplitToken(std::string& rest, std::string& token) const;
  std::vector<T> FItems;
};

struct TXbdBooleanTraits {
  static std::string ToString(bool v);
  static bool FromString(std::string_view text);
  static bool TryFromString(std::string_view text, bool& v);
};
struct TXbdExtendedTraits {
  static std::string ToString(double v);
  static double FromString(std::string_view text);
  static bool TryFromString(std::string_view text, double& v);
};
struct TXbdLongwordTraits {
  static std::string ToString(uint32_t v);
  // Raises EConvertError "'<text>' is not a valid integer value".
  static uint32_t FromString(std::string_view text);
  static bool TryFromString(std::string_view text, uint32_t& v);
};
struct TXbdDateTimeTraits {
  static std::string ToString(TDateTime v);
  static TDateTime FromString(std::string_view text);
  static bool TryFromString(std::string_view text, TDateTime& v);
};

using TBooleanXbdList = TItemXbdList<bool, TXbdBooleanTraits>;
using TExtendedXbdList = TItemXbdList<double, TXbdExtendedTraits>;
using TLongwordXbdList = TItemXbdList<uint32_t, TXbdLongwordTraits>;
using TTDateTimeXbdList = TItemXbdList<TDateTime, TXbdDateTimeTraits>;

// Strings split at the delimiter only (blanks inside a token stay).
class TStringXbdList : public TBaseXbdList {
 public:
  int Count() const override { return static_cast<int>(FItems.size()); }
  void Clear() override { FItems.clear(); }
  std::string GetAsString(int index) const override;
  void SetAsString(int index, std::string_view text) override;
  // The strings joined by the delimiter.
  std::string GetDelimitedText() const override;
  void SetDelimitedText(std::string_view text) override;
  const std::string& GetItems(int index) const;
  void Add(std::string_view text) { FItems.emplace_back(text); }
  // name="value" followed by a blank: a document element's attribute, kept
  // for writing it back.
  void AddNameValue(std::string_view name, std::string_view value);
  // Every string followed by a line break.
  std::string Text() const;

 private:
  std::vector<std::string> FItems;
};

extern template class TItemXbdList<bool, TXbdBooleanTraits>;
extern template class TItemXbdList<double, TXbdExtendedTraits>;
extern template class TItemXbdList<uint32_t, TXbdLongwordTraits>;
extern template class TItemXbdList<TDateTime, TXbdDateTimeTraits>;
