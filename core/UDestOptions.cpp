#include "core/UDestOptions.h"

#include <algorithm>

#include "core/USysUtils.h"

TDestOptions::TDestOptions() : FDateFormatMatcher(std::make_unique<TDateFormatMatcher>()) {}

TDestOptions::~TDestOptions() = default;

TDataWriter* TDestOptions::DataWriter() {
  if (!FDataWriter) FDataWriter = CreateDataWriter();
  return FDataWriter.get();
}

void TDestOptions::FreeDataWriter() { FDataWriter.reset(); }

bool TDestOptions::NeedConvert() { return true; }

void TDestOptions::SetDateFormatMatcher(std::unique_ptr<TDateFormatMatcher> matcher) {
  FDateFormatMatcher = matcher ? std::move(matcher) : std::make_unique<TDateFormatMatcher>();
}

std::string TDestOptions::FindValue(const TNameValueList& list, const std::string& name) {
  for (const auto& [n, v] : list)
    if (SameText(n, name)) return v;
  return std::string();
}

void TDestOptions::StoreValue(TNameValueList& list, const std::string& name, const std::string& value) {
  for (auto& [n, v] : list) {
    if (SameText(n, name)) {
      v = value;
      return;
    }
  }
  list.emplace_back(name, value);
}

void TDestOptions::ClearFields() {
  FieldNames.clear();
  FieldFormats.clear();
  FieldNullIfs.clear();
  FlaggedFields.clear();
}

void TDestOptions::AddField(const TDestItemInfo& info) {
  FieldNames.push_back(info.Name);
  if (!info.Format.empty()) StoreValue(FieldFormats, info.Name, info.Format);
  if (!info.NullIf.empty()) StoreValue(FieldNullIfs, info.Name, info.NullIf);
  if (info.Flag) FlaggedFields.push_back(info.Name);
}

void TDestOptions::AddMappedField(const TDestItemInfo& info) {
  TDestItemInfo copy = info;
  if (copy.Name.empty() || !FDateFormatMatcher->IsDateField(copy.Name)) copy.Format.clear();
  AddField(copy);
}

int32_t TDestOptions::GetFieldCount() const { return static_cast<int32_t>(FieldNames.size()); }

std::string TDestOptions::GetFieldName(int32_t index) const {
  if (index < 0 || index >= GetFieldCount()) RaiseListIndexError(index);
  return FieldNames[index];
}

std::string TDestOptions::GetFieldFormat(int32_t index) const {
  return FindValue(FieldFormats, GetFieldName(index));
}

std::string TDestOptions::GetFieldNullIf(int32_t index) const {
  return FindValue(FieldNullIfs, GetFieldName(index));
}

bool TDestOptions::GetFieldFlag(int32_t index) const {
  const std::string name = GetFieldName(index);
  return std::any_of(FlaggedFields.begin(), FlaggedFields.end(),
                     [&](const std::string& n) { return SameText(n, name); });
}

void TDestOptions::PrepareConvert() {
  Refresh();
  ConfigDataWriter();
}

bool TDestOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TDestOptions>(other);
  return FieldNames == o.FieldNames && FieldFormats == o.FieldFormats && FieldNullIfs == o.FieldNullIfs;
}
