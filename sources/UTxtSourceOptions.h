#pragma once
// The option model of a delimited-text source (kinds "Txt", "Csv", "Tsv"):
// the file chosen, how it is read, and the reader configured from both.
//
// Session keys are written with the new names; each older name is read only
// when its new key is absent from the section, so a saved "off" stays off.
#include <cstdint>
#include <string>

#include "core/UDataConvertModel.h"
#include "core/UFileSourceOptions.h"
#include "sources/UTxtReader.h"

// The file chosen in a one-to-one import: "SourceFile" (older: "DataFile").
class TTxtFileChoiceOptions : public TDataConvertModel {
 public:
  std::string FileName;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

// How the file is read.
class TTxtParseOptions : public TDataConvertModel {
 public:
  std::string FileName;
  // "Auto Detect", "Ansi", "UTF-8", "Unicode" or "Unicode Big Endian".
  std::string EncodingName;
  int32_t StartRow = 0;
  // Code points; 0 means none.
  char32_t Delimiter = 0;
  char32_t QuoteChar = 0;
  bool Header = false;
  bool MultiLine = false;
  // 0: automatic.
  int32_t ColumnCount = 0;

  // "SourceEncodingName", "TxtStartRow", "SourceDelimiter", "SourceQuotedBy",
  // "SourceHeader", "SourceMultiLine", "SourceColumnCount" (Booleans "-1"/"0").
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // Also FileName from "SourceFile" (older: "DataFile").
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // Every setting but the file name.
  bool Equals(const TDataConvertModel& other) const override;

  // Hands the settings to the reader; raises when the file is missing or empty.
  void ConfigTxtReader(TTxtReader& reader) const;
};

class TTxtSourceOptions : public TFileSourceOptions {
 public:
  TTxtSourceOptions();
  ~TTxtSourceOptions() override;

  TTxtFileChoiceOptions FileChoice;
  TTxtParseOptions ParseOptions;
  // The source's reader (created on first use, owned by the base).
  TTxtReader& TxtReader();

  // The inherited keys, the file choice's (one-to-one imports only), the
  // parse options'.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // As saved; SourceName and ItemName then become the base name of
  // GetSourceFile.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;

  std::unique_ptr<TDataReader> CreateDataReader() override;
  // The whole file.
  void ConfigDataReader() override;
  // At most SampleReadLimit bytes.
  void ConfigSampleDataReader() override;
  // How many bytes the sample (column names and sample rows) reads at most;
  // 0: the whole file. A page sets it so that a file of huge lines stays
  // quick to show.
  int64_t SampleReadLimit = 0;
  // A header that ends within so many bytes is read whole for the sample,
  // which then counts from its end (TTxtReader::SetHeaderReadLimit).
  int64_t SampleHeaderReadLimit = 0;
  bool HasHeader() override;
  // One-to-one: the URL, else the chosen file; otherwise SourceFile.
  std::string GetSourceDesc() const override;
  // SourceFile, SourceName, ItemName and the file the reader reads, so that
  // every file of a set is read with the same settings.
  void SetDataFile(const std::string& fileName) override;
  // One-to-one: the chosen file; otherwise SourceFile.
  std::string GetSourceFile() const override;
  // SourceFile and the file the reader reads (names stay as they are).
  void SetSourceFile(const std::string& fileName) override;
  // A saved selection of exactly the columns the header names, in order,
  // also takes the columns after the header's last name: a session saved
  // before they were read would leave their values out without a word.
  void CheckSelectedColumns() override;

 protected:
  // The names the reader gives columns without a name ("field" + number).
  bool IsMadeUpColumnName(const std::string& name) const override;

 private:
  bool IsOneToOne() const { return SetType == "SetType1To1"; }
};

// Registers the classes of this module by their qualified names.
void RegisterTxtSourceOptionsClasses();
