/*
 * Keeps, for an import of many files, the collection each file goes to and the column map of each
 * file. The rows are in FItems, while the maps are name=text lines in FieldsMaps, keyed by
 * FieldsMapsName. StartRun resets what is remembered about replaced collections; PrepareItem then
 * sets up one file, building an all-columns map or applying the stored one. NewItemMap and
 * LoadItemMap work through FTranslator, whose option pointers PrepareItem must have set first.
 */
#include "UMongoCollectionItemMapDestColumnOptions.h"

#include <algorithm>
#include <unordered_map>

#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "mongo/UMongoCollectionName.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/UStringUtil.h"
#include "mongo/UMongoConvertApp.h"
#include "ui/framework/model/UNItemDestSetOptions.h"
#include "UMongoCollectionDestOptions.h"
#include "UMongoCollectionsContainOptions.h"

void TMongoCollectionItemMapDestColumnOptions::SaveToFile(const std::string& fileName,
                                                          const std::string& section) {
  std::string maps;
  if (FItems) {
    for (size_t i = 0; i < FItems->size(); ++i) {
      const TItemMapItem& item = *(*FItems)[i];
      if (i) maps += '|';
      // Excluded rows are written too, marked "0", though LoadFromFile passes over them.
      maps += (item.Include ? "-1#" : "0#") + EscapeMapName(item.SourceName) + "#" + EscapeMapName(item.DestName);
    }
  }
  TIniFile ini(fileName);
  ini.WriteString(section, "CollectionMaps", maps);
  // A map line may hold commas or blanks from file and column names; the quoting of ToCommaText
  // keeps each line one entry.
  ini.WriteString(section, "FieldsMaps", ToCommaText(FieldsMaps));
}

void TMongoCollectionItemMapDestColumnOptions::LoadFromFile(const std::string& fileName,
                                                            const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  std::string maps = ini.ReadListString(section, "CollectionMaps", "");
  // Without a row list only the field maps are loaded. With one, the old rows go first, so a blank
  // text leaves no rows.
  if (FItems) {
    FItems->clear();
    if (!Trim(maps).empty()) {
      // Names keep their blanks: a file " a.csv" or a collection "trail ".
      TStringList pieces = SplitExact(maps, "|");
      for (size_t i = 0; i < pieces.size(); ++i) {
        TStringList fields = SplitExact(pieces[i], "#");
        // Checked before the fields are used. The number in the message starts at 1 and counts
        // excluded items as well.
        if (fields.size() < 3)
          throw EFieldsMapError("Invalid CollectionMaps item #" + IntToStr(int64_t(i) + 1) + " \"" + pieces[i] +
                                "\" in " + fileName + " (include#source#collection expected)");
        if (!FieldsMapBool(fields[0])) continue;
        auto item = std::make_unique<TItemMapItem>();
        item->Include = true;
        item->SourceName = UnescapeMapName(fields[1]);
        item->DestName = UnescapeMapName(fields[2]);
        FItems->push_back(std::move(item));
      }
    }
  }
  FieldsMaps = FromCommaText(ini.ReadListString(section, "FieldsMaps", "", IsCommaText));
}

bool TMongoCollectionItemMapDestColumnOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TMongoCollectionItemMapDestColumnOptions>(other);
  return FieldsMaps == o.FieldsMaps;
}

// The second argument has "=" escaped too: ValueOfName ends a name at the first "=", so a file
// "a=b.csv" would otherwise be looked for under "a".
std::string TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(const std::string& sourceName) {
  return EscapeMapName(sourceName, true);
}

// Raises instead of returning null, so callers use the result unchecked.
TMongoCollectionsContainOptions* TMongoCollectionItemMapDestColumnOptions::Container() const {
  auto* set = dynamic_cast<TNItemDestSetOptions*>(FDestSetOptions);
  if (!set) throw EInvalidCast("The collection item map needs a many-collection destination set");
  auto* container = dynamic_cast<TMongoCollectionsContainOptions*>(set->ContainOptions());
  if (!container) throw EInvalidCast("The collection item map needs the MongoDB collections container");
  return container;
}

// Like Container, raises when the options are absent or of another class; the result is never
// null.
TMongoCollectionDestOptions* TMongoCollectionItemMapDestColumnOptions::ItemDestOptions() const {
  auto* dest = FDestSetOptions ? dynamic_cast<TMongoCollectionDestOptions*>(FDestSetOptions->DestOptions()) : nullptr;
  if (!dest) throw EInvalidCast("The collection item map needs MongoDB collection destination options");
  return dest;
}

// The name comes back unchanged; the result of the work is IsNew. The collections are reread
// first, and the comparison uses the container's form of the name, so "a/b" is looked up as "a_b".
std::string TMongoCollectionItemMapDestColumnOptions::ResolveDestName(const std::string& name) {
  TMongoCollectionsContainOptions* container = Container();
  container->Refresh();
  IsNew = container->IsNewItem(container->GetItemName(name));
  return name;
}

std::string TMongoCollectionItemMapDestColumnOptions::GetDestName(int32_t index) {
  // A negative index is caught before the cast to size_t, which would turn it into a huge one.
  if (!FItems || index < 0 || size_t(index) >= FItems->size()) RaiseListIndexError(index);
  return (*FItems)[size_t(index)]->DestName;
}

void TMongoCollectionItemMapDestColumnOptions::StartRun() {
  // Done even when there are no rows. A record left from an earlier run would make "Replace"
  // append to a collection that this run has not yet dropped.
  if (TargetMongoConvertObjectFactory) TargetMongoConvertObjectFactory->ReplacedCollections().Clear();
  if (!FItems) return;
  // Files that meet in one collection are imported one after another into
  // it; the log says so before the first.
  TFileCollections files;
  for (const auto& item : *FItems)
    if (item->Include) files.emplace_back(item->SourceName, CollectionOf(item->SourceName, item->DestName));
  for (const TSharedCollection& shared : SharedCollections(files)) Notes.push_back(SharedCollectionText(shared));
}

std::string TMongoCollectionItemMapDestColumnOptions::CollectionOf(const std::string& sourceName,
                                                                   const std::string& destName) const {
  std::string dest = destName;
  // The placeholder is recognised in any letter case. Without a source set that gives display
  // names, "a.csv" yields "a".
  if (SameText(dest, ToBeCreated)) {
    auto* set = dynamic_cast<TNItemSourceSetOptions*>(FSourceSetOptions);
    dest = set ? set->GetItemDisplayName(sourceName) : RemoveFileExt(sourceName);
  }
  auto* destSet = dynamic_cast<TNItemDestSetOptions*>(FDestSetOptions);
  // Unlike Container, a missing container is no error here; the name is then used as it stands.
  auto* container = destSet ? dynamic_cast<TMongoCollectionsContainOptions*>(destSet->ContainOptions()) : nullptr;
  return container ? container->GetItemName(dest) : dest;
}

// Groups the files by exact collection name. For (a.csv, a), (b.csv, b), (a.txt, a) the groups are
// a with two files and b with one; b is then removed and a is returned.
std::vector<TMongoCollectionItemMapDestColumnOptions::TSharedCollection>
TMongoCollectionItemMapDestColumnOptions::SharedCollections(const TFileCollections& items) {
  std::vector<TSharedCollection> groups;
  std::unordered_map<std::string, size_t> groupOf;
  groupOf.reserve(items.size());
  for (const auto& [file, collection] : items) {
    // groups.size() is the index a new group is about to get. An index stays valid when the vector
    // grows, where a pointer to a group would not.
    auto [at, added] = groupOf.try_emplace(collection, groups.size());
    if (added) {
      groups.push_back({collection, {file}});
    } else {
      groups[at->second].Files.push_back(file);
    }
  }
  // Removal waits until all files are placed, because it shifts the indexes kept in groupOf.
  std::erase_if(groups, [](const TSharedCollection& g) { return g.Files.size() < 2; });
  return groups;
}

std::string TMongoCollectionItemMapDestColumnOptions::QuotedNames(const TStringList& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // Only the last name follows " and ", so two names are joined without a comma.
    if (i) text += i + 1 == names.size() ? " and " : ", ";
    text += "\"" + names[i] + "\"";
  }
  return text;
}

std::string TMongoCollectionItemMapDestColumnOptions::SharedCollectionText(const TSharedCollection& shared) {
  return "The files " + QuotedNames(shared.Files) + " go to one collection \"" + shared.Collection + "\".";
}

// An empty result means the name is accepted. The check is made on the container's form of the
// name, together with the database name.
std::string TMongoCollectionItemMapDestColumnOptions::RefusedDestName(const std::string& sourceFile,
                                                                       const std::string& name) {
  TMongoCollectionsContainOptions* container = Container();
  const std::string collection = container->GetItemName(name);
  const std::string reason = CollectionNameRefusal(collection, container->GetContainerName());
  if (reason.empty()) return std::string();
  return "The file \"" + sourceFile + "\" goes to the collection \"" + collection +
         "\", a name the server refuses: " + reason + ".";
}

void TMongoCollectionItemMapDestColumnOptions::NewItemMap(const std::string& sourceName) {
  TSourceOptions* source = FTranslator.SourceOptions;
  source->SelectAllColumns();
  // Without a stored map every column is taken as the file has it.
  source->SourceFields.clear();
  source->ExcludedSourceFields.clear();
  // Field i takes the name of column i, the pairing ToText reads. The selection and these names
  // must both be set before the map is written below.
  FTranslator.DestOptions->FieldNames = source->ColumnNames;
  // Once stored, the map is found by the next PrepareItem for this file, which then goes through
  // LoadItemMap.
  SetValueOfName(FieldsMaps, FieldsMapsName(sourceName), FTranslator.ToText());
}

void TMongoCollectionItemMapDestColumnOptions::LoadItemMap(const std::string& sourceName) {
  // FromText clears the selection and fields left by the item before, so nothing carries over
  // between files.
  FTranslator.FromText(ValueOfName(FieldsMaps, FieldsMapsName(sourceName)));
}

void TMongoCollectionItemMapDestColumnOptions::PrepareItem(const std::string& sourceName) {
  if (!FSourceSetOptions || !FSourceSetOptions->SourceOptions())
    throw Exception("The collection item map has no source options");
  TMongoCollectionDestOptions* dest = ItemDestOptions();
  // ConfigDataWriter hands this flag and the item name to the writer, so both must be set before
  // the writer is configured.
  dest->ReplaceOncePerRun = true;
  dest->RunItemName = sourceName;
  FTranslator.SourceOptions = FSourceSetOptions->SourceOptions();
  FTranslator.DestOptions = dest;
  // The stored map decides, whether or not the collection exists yet (a
  // scheduled run into a new database, the first run on another server).
  // Only an item without one takes every column under its own name.
  if (Trim(ValueOfName(FieldsMaps, FieldsMapsName(sourceName))).empty()) {
    NewItemMap(sourceName);
  } else {
    LoadItemMap(sourceName);
  }
}
