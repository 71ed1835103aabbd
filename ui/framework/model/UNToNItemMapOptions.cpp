/*
 * Keeps the item rows of a many-to-many run and configures both sets for one row at a time. The
 * two column objects work on the same FItems through a pointer, and the setters hand them the
 * sets, which must be in place before ConfigOne. Callers' indexes count included rows only, and
 * GetOriginIndex turns them into row positions. ConfigOne sets up the source, settles the
 * destination name and then prepares the destination; AfterConvertOne tells the destination column
 * that the item is done.
 */
#include "ui/framework/model/UNToNItemMapOptions.h"

#include "core/UConvertSessionObjectFactory.h"
#include "core/ULog.h"
#include "core/URttiUtil.h"
#include "core/USysUtils.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"

namespace {
// Ownership passes to the typed pointer only after the cast succeeds; on a mismatch model still
// holds the object and frees it as the exception leaves.
template <class T>
std::unique_ptr<T> CastColumn(std::unique_ptr<TDataConvertModel> model, const char* baseName) {
  if (!model) throw Exception(std::string("TNToNItemMapOptions: no ") + baseName);
  auto* typed = dynamic_cast<T*>(model.get());
  if (!typed) throw EInvalidCast(TRttiUtil::CastErrorText(baseName, model->ClassName()));
  model.release();
  return std::unique_ptr<T>(typed);
}
}  // namespace

TNToNItemMapOptions::TNToNItemMapOptions(TConvertSessionObjectFactory& factory, const TConvertTypeOptions&)
    : FSourceColumnOptions(
          CastColumn<TItemMapSourceColumnOptions>(factory.NewItemMapSourceColumnOptions(), "TItemMapSourceColumnOptions")),
      FDestColumnOptions(
          CastColumn<TItemMapDestColumnOptions>(factory.NewItemMapDestColumnOptions(), "TItemMapDestColumnOptions")) {
  // The columns hold a plain pointer to this member. FItems is declared before them, so it is
  // destroyed after them.
  FSourceColumnOptions->SetItems(&FItems);
  FDestColumnOptions->SetItems(&FItems);
}

TNToNItemMapOptions::~TNToNItemMapOptions() = default;

void TNToNItemMapOptions::SetSourceSetOptions(TSourceSetOptions* set) {
  TItemMapOptions::SetSourceSetOptions(set);
  FSourceColumnOptions->SetSourceSetOptions(set);
  FDestColumnOptions->SetSourceSetOptions(set);
}

void TNToNItemMapOptions::SetDestSetOptions(TDestSetOptions* set) {
  TItemMapOptions::SetDestSetOptions(set);
  FDestColumnOptions->SetDestSetOptions(set);
}

void TNToNItemMapOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FSourceColumnOptions->SaveToFile(fileName, section);
  FDestColumnOptions->SaveToFile(fileName, section);
}

void TNToNItemMapOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FSourceColumnOptions->LoadFromFile(fileName, section);
  FDestColumnOptions->LoadFromFile(fileName, section);
}

bool TNToNItemMapOptions::Equals(const TDataConvertModel& other) const {
  // Only the included items count: a session file keeps no excluded one,
  // so a map read back from its file would otherwise never equal the map
  // that wrote it.
  const auto& o = CastModel<TNToNItemMapOptions>(other);
  std::vector<const TItemMapItem*> mine, theirs;
  for (const auto& item : FItems)
    if (item->Include) mine.push_back(item.get());
  for (const auto& item : o.FItems)
    if (item->Include) theirs.push_back(item.get());
  if (mine.size() != theirs.size()) return false;
  // Rows are paired by position after the excluded ones are dropped: A, B (excluded), C equals A,
  // C but not C, A.
  for (size_t i = 0; i < mine.size(); ++i)
    if (!mine[i]->SameAs(*theirs[i])) return false;
  return FDestColumnOptions->Equals(*o.FDestColumnOptions);
}

int32_t TNToNItemMapOptions::GetItemCount() {
  int32_t n = 0;
  for (const auto& item : FItems)
    if (item->Include) ++n;
  return n;
}

// With include flags no, yes, no, yes, index 1 passes row 1 as the first included row and answers
// 3. A negative index never matches the count, so it ends in the exception just as one past the
// last included row does.
int32_t TNToNItemMapOptions::GetOriginIndex(int32_t index) const {
  int32_t seen = 0;
  for (size_t k = 0; k < FItems.size(); ++k) {
    if (!FItems[k]->Include) continue;
    if (seen == index) return static_cast<int32_t>(k);
    ++seen;
  }
  throw Exception("TNToNItemMapOptions.GetOriginIndex(" + IntToStr(index) + ")");
}

void TNToNItemMapOptions::ConfigOne(int32_t index) {
  // First, so that a first item that fails still starts a new run.
  if (index == 0) FDestColumnOptions->StartRun();
  const int32_t k = GetOriginIndex(index);
  TItemMapItem& item = *FItems[k];
  const std::string source = item.SourceName;
  std::string dest = FDestColumnOptions->GetDestName(k);
  auto* sourceSet = dynamic_cast<TNItemSourceSetOptions*>(FSourceSetOptions);
  if (!sourceSet)
    throw EInvalidCast(TRttiUtil::CastErrorText("TNItemSourceSetOptions",
                                                FSourceSetOptions ? FSourceSetOptions->ClassName() : "nil"));
  const int32_t sourceIndex = sourceSet->IndexOfItem(source);
  // A mapped file the folder no longer holds: said as a reader says a
  // missing file, with its whole path.
  if (sourceIndex < 0) throw Exception("Can not find file: " + sourceSet->GetItemFileName(source));
  // Must come before the destination is configured, since the source options' ItemName is read for
  // it further down.
  sourceSet->ConfigItem(sourceIndex);
  if (SameText(dest, "To Be Created")) dest = sourceSet->GetItemDisplayName(source);
  // A failure to resolve the name does not fail the item: the error is logged and dest keeps the
  // name it had.
  try {
    dest = FDestColumnOptions->ResolveDestName(dest);
  } catch (const Exception& e) {
    TLog::GetGlobalLogger().Error(e.Message());
  }
  // The settled name stays in the row, in place of "To Be Created" too, even if the item is
  // refused just below. Equals compares this name, so configuring an item can make the map differ
  // from a saved one.
  item.DestName = dest;
  // A name the destination refuses fails the item here, saying why, before
  // anything of it is made.
  const std::string refused = FDestColumnOptions->RefusedDestName(sourceSet->GetItemFileName(source), dest);
  if (!refused.empty()) throw Exception(refused);
  TReferableItems items;
  items.Name = dest;
  items.SourceName = sourceSet->SourceOptions()->ItemName;
  FDestSetOptions->ConfigItem(items);
  // Reached only when the steps above went through; an exception in one of them skips this mark
  // for the item.
  FDestSetOptions->DestOptions()->SetItemConfigured(true);
  FDestColumnOptions->PrepareItem(source);
}

std::string TNToNItemMapOptions::GetItemSourceDesc(int32_t index) {
  int32_t k = -1;
  // An index without an included row gives an empty description here, where ConfigOne would let
  // the exception out.
  try {
    k = GetOriginIndex(index);
  } catch (const Exception&) {
    return std::string();
  }
  auto* sourceSet = dynamic_cast<TNItemSourceSetOptions*>(FSourceSetOptions);
  const std::string& source = FItems[size_t(k)]->SourceName;
  return sourceSet ? sourceSet->GetItemFileName(source) : source;
}

void TNToNItemMapOptions::AfterConvertOne(int32_t) { FDestColumnOptions->AfterConvertItem(); }

TStringList TNToNItemMapOptions::TakeNotes() {
  TStringList notes;
  // The swap leaves the column's list empty, so a note is handed out once and does not come back
  // with the next call.
  notes.swap(FDestColumnOptions->Notes);
  return notes;
}
