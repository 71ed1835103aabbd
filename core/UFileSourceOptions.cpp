/*
 * Holds a source's file and optional URL, and saves, loads, compares and downloads them. Loading
 * and SetDataFile both go through SetSourceFile, which keeps the names derived from the file in
 * step with it. A URL, when set, stands for the source in comparisons and descriptions, while the
 * file remains the place it is downloaded to and read from. In a run without windows,
 * DoBeforePrepareConvert fetches it.
 */
#include "core/UFileSourceOptions.h"

#include "core/UApp.h"
#include "core/UException.h"
#include "core/UFileDownloader.h"
#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "core/UProgressMonitor.h"
#include "core/USysUtils.h"

void TFileSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "SourceFile", SourceFile);
  ini.WriteString(section, "SourceUrl", SourceUrl);
}

void TFileSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  if (ini.ValueExists(section, "SourceFile"))
    SetSourceFile(ini.ReadString(section, "SourceFile", ""));
  else
    SetSourceFile(ini.ReadString(section, "DataFile", ""));
  SourceUrl = ini.ReadString(section, "SourceUrl", "");
}

bool TFileSourceOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TFileSourceOptions>(other);
  if (SetType == "SetType1To1") {
    // Two sources with the same URL match even if they download to different files. With no URL
    // here, the files decide, whatever URL the other one has.
    if (!SourceUrl.empty()) {
      if (SourceUrl != o.SourceUrl) return false;
    } else if (GetSourceFile() != o.GetSourceFile()) {
      return false;
    }
  }
  return TSourceOptions::Equals(other);
}

void TFileSourceOptions::DoBeforePrepareConvert() {
  if (!TApp::IsGUI() && !SourceUrl.empty()) DownloadSourceFile();
}

void TFileSourceOptions::Refresh() {
  // Clearing keeps a sample read earlier from standing in for a file that isn't there.
  if (!SourceUrl.empty() && !FileExists(GetSourceFile())) {
    ClearSample();
    return;
  }
  TSourceOptions::Refresh();
}

void TFileSourceOptions::InitTableStructForAllColumns() {
  SelectAllColumns();
  TableStruct().SetFieldNames(ColumnNames);
  TableStruct().ReadSourceSampleForFieldTypes(SampleRows);
}

std::string TFileSourceOptions::GetSourceDesc() const {
  return SourceUrl.empty() ? SourceFile : SourceUrl;
}

std::string TFileSourceOptions::GetSourceFileName() const { return ExtractFileName(GetSourceFile()); }

void TFileSourceOptions::SetDataFile(const std::string& fileName) {
  TFileSourceOptions::SetSourceFile(fileName);
}

void TFileSourceOptions::SetSourceParam(const std::string& name, const std::string& value) {
  if (SameText(name, "url")) SourceUrl = value;
}

std::string TFileSourceOptions::GetSourceParam(const std::string& name) const {
  if (SameText(name, "url")) return SourceUrl;
  if (SameText(name, "datafile")) return SourceFile;
  return std::string();
}

std::string TFileSourceOptions::GetSourceFile() const { return SourceFile; }

void TFileSourceOptions::SetSourceFile(const std::string& fileName) {
  SourceFile = fileName;
  // "/data/orders.csv" gives "orders" for both names.
  SourceName = GetFileBaseName(fileName);
  ItemName = SourceName;
}

void TFileSourceOptions::DownloadSourceFile() {
  TLogger& logger = TLog::GetLogger("cmdline");
  logger.Info("Start download");
  logger.Info("From " + SourceUrl);
  logger.Info("To " + SourceFile);
  std::string failure;
  bool failed = false;
  {
    // Declared before the downloader, which keeps only a pointer to it, so it is destroyed after
    // it.
    TMockProgressMonitor monitor;
    TFileDownloader downloader;
    downloader.SetProgressMonitor(&monitor);
    try {
      downloader.Download(SourceUrl, SourceFile);
    } catch (const Exception& e) {
      // A flag of its own, so that a failure with an empty message still counts.
      failed = true;
      failure = e.Message();
    }
  }
  logger.Info("End download");
  // Raised only here so that "End download" is logged for failed downloads too.
  if (failed) throw Exception("Download exception: " + failure);
}
