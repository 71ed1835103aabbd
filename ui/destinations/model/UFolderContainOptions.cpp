/*
 * Holds a destination folder together with one export kind and turns them into settings for
 * single-file destinations. The constructor obtains the kind from the factory by destination type;
 * saving, loading and comparing then run over the folder part and the kind in turn. For an item of
 * the run, ConfigItemDest derives a file path and copies the shared settings into that item's own
 * destination, leaving the container's settings unchanged.
 */
#include "UFolderContainOptions.h"

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "core/USystemUtil.h"

// ---- TDestFolderOptions

TDestFolderOptions::TDestFolderOptions() : DestFolder(DefaultFolder()) {}

std::string TDestFolderOptions::DefaultFolder() { return GetMyDocumentsPath() + "/export_tables"; }

void TDestFolderOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestFolder", DestFolder);
  ini.WriteString(section, "Encoding", Encoding);
}

void TDestFolderOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  DestFolder = ini.ReadString(section, "DestFolder", "");
  // An empty DestFolder value counts as missing, so DataFolder is tried then too. With neither key
  // filled the folder ends up empty: loading does not bring back the constructor's default.
  if (DestFolder.empty()) DestFolder = ini.ReadString(section, "DataFolder", "");
  Encoding = ReadEncodingKey(fileName, section);
}

bool TDestFolderOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TDestFolderOptions>(other);
  return DestFolder == o.DestFolder && Encoding == o.Encoding;
}

// ---- TFolderContainOptions

namespace {
std::unique_ptr<TFileExportOptions> NewKind(TConvertSessionObjectFactory& factory, const std::string& destType) {
  std::unique_ptr<TDataConvertModel> model = factory.NewFileExportOptions(destType);
  // Ownership moves only after the cast succeeds. On a mismatch the model still owns the object,
  // which supplies its class name for the message and is freed as the exception leaves.
  if (auto* kind = dynamic_cast<TFileExportOptions*>(model.get())) {
    model.release();
    return std::unique_ptr<TFileExportOptions>(kind);
  }
  throw EInvalidCast(TRttiUtil::CastErrorText("TFileExportOptions", model->ClassName()));
}
}  // namespace

TFolderContainOptions::TFolderContainOptions(TConvertSessionObjectFactory& factory, const std::string& destType)
    : DestType(destType),
      FFolderOptions(std::make_unique<TDestFolderOptions>()),
      FExportOptions(NewKind(factory, destType)) {}

TFolderContainOptions::~TFolderContainOptions() = default;

void TFolderContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  // Both parts write to the same section, so an export kind's keys must differ from DestFolder and
  // Encoding.
  FFolderOptions->SaveToFile(fileName, section);
  FExportOptions->SaveToFile(fileName, section);
}

void TFolderContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FFolderOptions->LoadFromFile(fileName, section);
  FExportOptions->LoadFromFile(fileName, section);
}

bool TFolderContainOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TFolderContainOptions>(other);
  return FFolderOptions->Equals(*o.FFolderOptions) && FExportOptions->Equals(*o.FExportOptions);
}

void TFolderContainOptions::ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) {
  auto* file = dynamic_cast<TFileDestOptions*>(&destOptions);
  if (!file) throw EInvalidCast(TRttiUtil::CastErrorText("TFileDestOptions", destOptions.ClassName()));
  // Folder "/data/out", item "orders" and extension "csv" give "/data/out/orders.csv".
  file->DestFileOptions().DestFile = IncludeTrailingPathDelimiter(FFolderOptions->DestFolder) +
                                     GetItemName(items.Name) + "." + FExportOptions->GetFileExt();
  file->DestFileOptions().Encoding = FFolderOptions->Encoding;
  // Copy first, then name the source: the name belongs to this item's copy, and a later Assign
  // could overwrite it.
  file->ExportOptions().Assign(*FExportOptions);
  file->ExportOptions().SetSourceName(items.SourceName);
}

std::string TFolderContainOptions::GetContainerName() const { return FFolderOptions->DestFolder; }

void RegisterFolderContainModelClasses() {
  TRttiUtil::RegisterClass<TDestFolderOptions>();
  TConvertSessionObjectFactory::RegisterCreator("TFolderContainOptions", [](const TSessionObjectArgs& a) {
    return std::make_unique<TFolderContainOptions>(*a.Factory, a.Type);
  });
}
