/*
 * Holds the destination's field list and creates its row writer on demand. FieldNames has an entry
 * for each added field, while formats, null-if texts and flags are stored by name only where
 * given. The getters therefore turn a position into a name first and look that name up, in the
 * longer lists through a TNameIndex. Fields whose names differ only in letter case share one
 * format and one null-if text, the last non-empty one added.
 */
#include "core/UDestOptions.h"

#include <algorithm>

#include "core/USysUtils.h"

TDestOptions::TDestOptions() : FDateFormatMatcher(std::make_unique<TDateFormatMatcher>()) {}

TDestOptions::~TDestOptions() = default;

// When CreateDataWriter returns nullptr nothing is remembered, so the next call asks again; after
// FreeDataWriter a new writer is made the same way.
TDataWriter* TDestOptions::DataWriter() {
  if (!FDataWriter) FDataWriter = CreateDataWriter();
  return FDataWriter.get();
}

void TDestOptions::FreeDataWriter() { FDataWriter.reset(); }

bool TDestOptions::NeedConvert() { return true; }

void TDestOptions::SetDateFormatMatcher(std::unique_ptr<TDateFormatMatcher> matcher) {
  // A null matcher is replaced by the base one because AddMappedField and DateFormatMatcher
  // dereference the pointer unchecked.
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

namespace {
// Lists this short are searched from the front.
constexpr size_t kIndexedFrom = 32;

std::string LowerKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}
}  // namespace

// Indexes only the entries appended since the last call. A moved buffer or a shorter list makes
// the known positions unusable, so indexing restarts from 0.
void TDestOptions::TNameIndex::Sync(const TNameValueList& list) {
  if (FData != list.data() || FCount > list.size()) {
    FAt.clear();
    FCount = 0;
  }
  FData = list.data();
  // emplace leaves an existing key alone, so a repeated name keeps its first position, as the
  // front-to-back search would find it.
  for (; FCount < list.size(); ++FCount) FAt.emplace(LowerKey(list[FCount].first), FCount);
}

ptrdiff_t TDestOptions::TNameIndex::Find(const TNameValueList& list, std::string_view name) {
  if (list.size() < kIndexedFrom) {
    for (size_t i = 0; i < list.size(); ++i)
      if (SameText(list[i].first, name)) return ptrdiff_t(i);
    return -1;
  }
  Sync(list);
  const auto it = FAt.find(LowerKey(name));
  // An entry renamed in place changes neither buffer nor count, so Sync cannot notice it; the hit
  // is compared with the list before it is trusted.
  if (it != FAt.end() && it->second < list.size() && SameText(list[it->second].first, name))
    return ptrdiff_t(it->second);
  if (it == FAt.end()) return -1;
  // The list was changed in place: read it afresh.
  FData = nullptr;
  // With FData null the buffer test in Sync fails, which forces a full rebuild.
  Sync(list);
  const auto again = FAt.find(LowerKey(name));
  return again == FAt.end() ? -1 : ptrdiff_t(again->second);
}

void TDestOptions::TNameIndex::Store(TNameValueList& list, const std::string& name, const std::string& value) {
  const ptrdiff_t at = Find(list, name);
  if (at >= 0) {
    list[size_t(at)].second = value;
    return;
  }
  // The index is not updated here; the next Find on a list of 32 or more entries picks up the new
  // one through Sync.
  list.emplace_back(name, value);
}

void TDestOptions::TNameIndex::Reset() {
  FAt.clear();
  FData = nullptr;
  FCount = 0;
}

void TDestOptions::ClearFields() {
  FieldNames.clear();
  FieldFormats.clear();
  FieldNullIfs.clear();
  FlaggedFields.clear();
  // The lists keep their buffers: positions indexed before would be taken
  // for those of the names that fill them next.
  FFormatIndex.Reset();
  FNullIfIndex.Reset();
}

void TDestOptions::AddField(const TDestItemInfo& info) {
  FieldNames.push_back(info.Name);
  if (!info.Format.empty()) FFormatIndex.Store(FieldFormats, info.Name, info.Format);
  if (!info.NullIf.empty()) FNullIfIndex.Store(FieldNullIfs, info.Name, info.NullIf);
  if (info.Flag) FlaggedFields.push_back(info.Name);
}

void TDestOptions::AddMappedField(const TDestItemInfo& info) {
  TDestItemInfo copy = info;
  // The format is dropped before AddField sees it, so a field that is no date field gets no
  // FieldFormats entry, while its null-if text and flag are kept.
  if (copy.Name.empty() || !FDateFormatMatcher->IsDateField(copy.Name)) copy.Format.clear();
  AddField(copy);
}

int32_t TDestOptions::GetFieldCount() const { return static_cast<int32_t>(FieldNames.size()); }

std::string TDestOptions::GetFieldName(int32_t index) const {
  if (index < 0 || index >= GetFieldCount()) RaiseListIndexError(index);
  return FieldNames[index];
}

std::string TDestOptions::GetFieldFormat(int32_t index) const {
  // GetFieldName raises for a bad index before any lookup; a valid field without a format gives an
  // empty text.
  const ptrdiff_t at = FFormatIndex.Find(FieldFormats, GetFieldName(index));
  return at < 0 ? std::string() : FieldFormats[size_t(at)].second;
}

std::string TDestOptions::GetFieldNullIf(int32_t index) const {
  const ptrdiff_t at = FNullIfIndex.Find(FieldNullIfs, GetFieldName(index));
  return at < 0 ? std::string() : FieldNullIfs[size_t(at)].second;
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
  // Formats and null-if texts are compared pair by pair, so their order and letter case count
  // here, unlike in the lookups.
  return FieldNames == o.FieldNames && FieldFormats == o.FieldFormats && FieldNullIfs == o.FieldNullIfs;
}
