#pragma once
// Base of every source that reads one file (delimited text, JSON, XML,
// Excel): the file, and an optional URL it is downloaded from before a
// command-line run.
#include <string>

#include "core/USourceOptions.h"

class TFileSourceOptions : public TSourceOptions {
 public:
  // Full path of the file read; for a URL source the file downloaded to.
  std::string SourceFile;
  // Empty for a file on disk.
  std::string SourceUrl;

  // The keys of TSourceOptions, then "SourceFile", "SourceUrl".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "DataFile", the key of an older layout, is read only when "SourceFile"
  // is absent.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // Outside one-to-one imports only the column settings count; else the
  // URLs (for a URL source) or the files, then the column settings.
  bool Equals(const TDataConvertModel& other) const override;

  // In a run without windows, downloads a URL source first.
  void DoBeforePrepareConvert() override;
  // A URL source not downloaded yet has no columns or samples to read (the
  // run downloads it before reading); any other source reads them.
  void Refresh() override;
  // Every column, with field types guessed from the sample rows.
  void InitTableStructForAllColumns() override;
  // The URL when there is one, else the file.
  std::string GetSourceDesc() const override;
  std::string GetSourceFileName() const override;
  // As TFileSourceOptions::SetSourceFile (never a descendant's).
  void SetDataFile(const std::string& fileName) override;
  // "url" (any case) sets SourceUrl; other names are ignored.
  void SetSourceParam(const std::string& name, const std::string& value) override;
  // "url" and "datafile" (any case); empty for other names.
  std::string GetSourceParam(const std::string& name) const override;
  std::string GetSourceFile() const override;
  // SourceFile, and SourceName and ItemName from the file's base name.
  virtual void SetSourceFile(const std::string& fileName);

  // Downloads SourceUrl into SourceFile, logging to "cmdline". Raises
  // "Download exception: " + the transfer's message; an earlier file is then
  // left as it was.
  void DownloadSourceFile();
};
