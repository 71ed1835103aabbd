#include "core/UConvertSession.h"

#include <filesystem>
#include <system_error>

#include "core/UConvertSessionObjectFactory.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "core/USysUtils.h"

namespace {

std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(ExpandFileName(path), ec);
  if (ec) return ExpandFileName(path);
  return p.string();
}

}  // namespace

TConvertSession::TConvertSession(std::unique_ptr<TConvertTypeOptions> options,
                                 TConvertSessionObjectFactory* factory)
    : FFactory(factory ? factory : SessionObjectFactory()) {
  if (!FFactory) throw Exception("TConvertSession: no session object factory");
  if (!options) throw Exception("TConvertSession: no convert type options");
  const TConvertTypeOptions& typeOptions = *options;
  std::unique_ptr<TSourceSetOptions> sourceSet = FFactory->NewSourceSetOptions(typeOptions);
  std::unique_ptr<TDestSetOptions> destSet = FFactory->NewDestSetOptions(typeOptions);
  std::unique_ptr<TItemMapOptions> itemMap = FFactory->NewItemMapOptions(typeOptions);
  auto rowsSelect = std::make_unique<TConvertRowsSelectOptions>();
  auto misc = std::make_unique<TConvertMiscOptions>();
  itemMap->SetSourceSetOptions(sourceSet.get());
  itemMap->SetDestSetOptions(destSet.get());

  FConvertTypeOptions = options.get();
  FSourceSetOptions = sourceSet.get();
  FDestSetOptions = destSet.get();
  FItemMapOptions = itemMap.get();
  FConvertRowsSelectOptions = rowsSelect.get();
  FConvertMiscOptions = misc.get();
  FModels.push_back(std::move(options));
  FModels.push_back(std::move(sourceSet));
  FModels.push_back(std::move(destSet));
  FModels.push_back(std::move(itemMap));
  FModels.push_back(std::move(rowsSelect));
  FModels.push_back(std::move(misc));
  FConvertItem = std::make_unique<TConvertItem>();
}

TConvertSession::~TConvertSession() {
  FConvertItem.reset();
  // The item map refers to the sets: free it first, then the rest in order.
  FModels[3].reset();
  FModels.clear();
}

void TConvertSession::ConfigOne(int32_t index) {
  FItemMapOptions->ConfigOne(index);
  LogModelDescriptions();
  FConvertItem->SetSourceOptions(FSourceSetOptions->SourceOptions());
  FConvertItem->SetDestOptions(FDestSetOptions->DestOptions());
  FConvertItem->SetConvertRowsSelectOptions(FConvertRowsSelectOptions);
  FConvertItem->SetConvertMiscOptions(FConvertMiscOptions);
  CheckLogFile();
}

void TConvertSession::CheckLogFile() const {
  const std::string& logFile = FConvertMiscOptions->LogFile;
  if (logFile.empty()) return;
  const TSourceOptions* source = FSourceSetOptions->SourceOptions();
  const std::string sourceFile = source ? source->GetSourceFile() : std::string();
  if (sourceFile.empty()) return;
  if (CanonicalPath(logFile) == CanonicalPath(sourceFile))
    throw Exception("Log File can not set to Source Data File.");
}

std::string TConvertSession::GetItemSourceDesc(int32_t index) const {
  return FItemMapOptions->GetItemSourceDesc(index);
}

void TConvertSession::AfterConvertOne(int32_t index) { FItemMapOptions->AfterConvertOne(index); }

int32_t TConvertSession::ItemCount() const { return FItemMapOptions->GetItemCount(); }

bool TConvertSession::NeedConvert() const { return FConvertItem->NeedConvert(); }

std::string TConvertSession::GetSourceName() const {
  const TSourceOptions* source = FSourceSetOptions->SourceOptions();
  return source ? source->GetSourceFileName() : std::string();
}

std::string TConvertSession::GetDestName() const {
  const TDestOptions* dest = FDestSetOptions->DestOptions();
  return dest ? dest->GetDestName() : std::string();
}

void TConvertSession::LogModelDescriptions() const {
  TLogger& log = TLog::GetGlobalLogger();
  for (const auto& model : FModels) log.Debug(model->GetDescription());
}

void TConvertSession::Save(const std::string& fileName) {
  if (FSectionName.empty()) FSectionName = "Convert";
  TTaskSession::Save(fileName);
}

void TConvertSession::SaveModels(const std::string& fileName) {
  if (FSectionName.empty()) FSectionName = "Convert";
  // Every key reaches the file in one write, or none does.
  TIniFileBatch batch(fileName);
  for (const auto& model : FModels) model->SaveToFile(fileName, FSectionName);
  batch.Commit();
}

void TConvertSession::Load(const std::string& fileName) {
  // A file that cannot be read is neither the session's file nor a recent one.
  LoadModels(fileName);
  TTaskSession::Load(fileName);
}

void TConvertSession::LoadModels(const std::string& fileName) {
  if (FSectionName.empty()) FSectionName = "Convert";
  for (const auto& model : FModels) {
    model->LoadFromFile(fileName, FSectionName);
    // The field lists are checked as soon as both are read, before any
    // source is: a session whose lists disagree is the file's fault.
    if (model.get() == FDestSetOptions) {
      CheckFieldLists(fileName);
      // The destination is asked where its answer is used: a run as it
      // prepares each item, a window off its own thread.
      continue;
    }
    model->Refresh();
  }
  TConvertTypeOptions& types = *FConvertTypeOptions;
  if (types.ConvertType.empty()) types.ConvertType = FFactory->GetConvertTypeByExt(ExtractFileExt(fileName));
  // A file without the type keys keeps the types the session was made for.
  if (types.SourceType.empty() || types.DestType.empty()) {
    std::unique_ptr<TConvertTypeOptions> byType = TConvertTypeOptions::CreateByConvertType(types.ConvertType);
    if (types.SourceType.empty()) types.SourceType = byType->SourceType;
    if (types.DestType.empty()) types.DestType = byType->DestType;
  }
}

void TConvertSession::CheckFieldLists(const std::string& fileName) const {
  const TSourceOptions* source = FSourceSetOptions->SourceOptions();
  const TDestOptions* dest = FDestSetOptions->DestOptions();
  if (!source || !dest) return;
  // Each source name is the column of the destination field at its place: a
  // list longer than the other would put values under other fields' names.
  const size_t sources = source->SourceFields.size(), fields = dest->FieldNames.size();
  if (sources == 0 || fields == 0 || sources == fields) return;
  // Destinations that keep their fields under another key are not these.
  if (!TMyIniFile(ExpandFileName(fileName)).ValueExists(FSectionName, "DestFields")) return;
  const auto names = [](size_t n) { return IntToStr(int64_t(n)) + (n == 1 ? " name" : " names"); };
  throw ESessionFileError("session file: " + fileName + " can not be opened: the key \"SourceFields\" in [" +
                          FSectionName + "] holds " + names(sources) + " and the key \"DestFields\" holds " +
                          names(fields) + "; both must hold one name per field.");
}

bool TConvertSession::Equals(const TTaskSession& other) const {
  const auto* o = dynamic_cast<const TConvertSession*>(&other);
  if (!o) throw EInvalidCast("Invalid class typecast");
  if (FModels.size() != o->FModels.size()) return false;
  for (size_t i = 0; i < FModels.size(); ++i)
    if (!FModels[i]->Equals(*o->FModels[i])) return false;
  return true;
}

bool TConvertSession::IsBlank() const {
  if (!FFileName.empty()) return false;
  return FSourceSetOptions->GetItemDesc().empty() || FDestSetOptions->GetItemDesc().empty() ||
         ItemCount() == 0;
}

std::unique_ptr<TTaskSession> TConvertSession::NewSameTypeSession() const {
  return FFactory->NewSession(TConvertTypeOptions::Clone(*FConvertTypeOptions));
}

std::string TConvertSession::GetDescription() const {
  return "From : " + FSourceSetOptions->GetItemDesc() + "\r\nTo : " + FDestSetOptions->GetItemDesc();
}
