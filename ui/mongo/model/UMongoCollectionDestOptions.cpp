#include "UMongoCollectionDestOptions.h"

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "core/UStringUtil.h"
#include "mongo/UMongoCollectionName.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoDictionary.h"
#include "mongo/UMongoWriter.h"
#include "UFieldsMapText.h"

void TMongoCollectionDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "Collection", Collection);
  ini.WriteString(section, "LoadType", LoadType);
  TStringList names;
  for (const std::string& name : FieldNames) names.push_back(EscapeMapName(name));
  ini.WriteString(section, "DestFields", JoinStrings(names, "|"));
}

void TMongoCollectionDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  Collection = ini.ReadString(section, "Collection", "");
  LoadType = ini.ReadString(section, "LoadType", "");
  std::string fields = ini.ReadListString(section, "DestFields", "");
  if (fields.empty()) return;
  for (const std::string& name : SplitExact(fields, "|")) {
    TDestItemInfo info;
    info.Name = UnescapeMapName(name);
    AddField(info);
  }
}

bool TMongoCollectionDestOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TMongoCollectionDestOptions>(other);
  // What the session file holds. The field map hands every field the null-if
  // text "NULL" of its hidden column, which the file does not keep and the
  // writer does not use: compared, a session would differ from its own file
  // right after it was saved. Formats are never kept for this destination.
  return Collection == o.Collection && LoadType == o.LoadType && FieldNames == o.FieldNames;
}

void TMongoCollectionDestOptions::Refresh() {
  ExistingFieldNames.clear();
  if (!TargetMongoObjectFactory || Collection.empty()) return;
  TMongoDictionary& dictionary = TargetMongoObjectFactory->Dictionary();
  // A name the server refuses names no collection; the server is not asked
  // (the page, or the run, says why).
  if (!CollectionNameRefusal(Collection, dictionary.GetDatabaseName()).empty()) return;
  ExistingFieldNames = TargetMongoObjectFactory->Dictionary().GetFieldNames(Collection);
}

std::unique_ptr<TDataWriter> TMongoCollectionDestOptions::CreateDataWriter() {
  if (!TargetMongoConvertObjectFactory)
    throw Exception("No MongoDB destination: the application has no destination connection.");
  return TargetMongoConvertObjectFactory->NewWriter();
}

TMongoWriter* TMongoCollectionDestOptions::MongoWriter() { return dynamic_cast<TMongoWriter*>(DataWriter()); }

void TMongoCollectionDestOptions::ConfigDataWriter() {
  TMongoWriter* writer = MongoWriter();
  if (!writer) throw Exception("No MongoDB writer for the collection " + Collection);
  writer->SetCollection(Collection);
  writer->SetLoadType(LoadType);
  writer->SetReplaceOncePerRun(ReplaceOncePerRun, RunItemName);
  writer->SetFieldNames(FieldNames);
}
