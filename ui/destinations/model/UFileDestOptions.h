#pragma once
// The destination that writes the converted rows into one data file: the
// data file and its encoding, the export kind that makes and configures the
// file writer (a build that offers file destinations registers its kinds for
// the destination type under "FileExportOptions"), and the date-format
// matcher over the export kind's table structure.
#include <memory>
#include <string>

#include "core/UConvertSessionObjectFactory.h"
#include "core/UDataConvertModel.h"
#include "core/UDateFormatMatcher.h"
#include "core/UDestOptions.h"
#include "core/UFileWriter.h"
#include "core/UStringList.h"
#include "core/UTableStruct.h"

// The data file part: "DestFile" (falling back to "DataFile") and
// "Encoding" (falling back to "UseUnicode": "Unicode" or "ANSI").
class TDestFileOptions : public TDataConvertModel {
 public:
  std::string DestFile;
  std::string Encoding;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

// A matcher that always detects: every field is a date field, and the
// table structure's parser gives the column's mask unless it is none, an
// Excel kind or "yyyymm".
class TFileDateFormatMatcher : public TDateFormatMatcher {
 public:
  explicit TFileDateFormatMatcher(TTableStruct& tableStruct);
  bool IsEnabled() override { return true; }
  bool IsDateField(const std::string&) override { return true; }
  std::string DetectColumnDateFormat(int column, const TRows& rows) override;
};

// Base of the export kinds: the writer they make for one run and the field
// lists the writer gets.
class TFileExportOptions : public TDataConvertModel {
 public:
  TFileExportOptions();
  ~TFileExportOptions() override;

  std::string DestFile;
  // The writer of the current run (owned here until the destination takes
  // it, see TakeWriter); nullptr when none.
  TFileWriter* Writer = nullptr;
  // Field names of the destination; formats, flagged names and null-if
  // texts beside them (the table structure keeps the names).
  std::unique_ptr<TTableStruct> TableStruct;
  TNameValueList FieldFormats;
  TStringList FlaggedFields;
  TNameValueList FieldNullIfs;
  bool ItemOfSet = false;

  virtual void Assign(const TFileExportOptions& other) = 0;
  // Makes Writer (through SetWriter).
  virtual void CreateWriter() = 0;
  // Hands the kind's own settings to Writer.
  virtual void ConfigWriter() = 0;
  virtual void SetSourceName(const std::string& name) { (void)name; }
  virtual std::string GetDesc() const { return std::string(); }
  virtual std::string GetFileKind() const { return std::string(); }
  virtual std::string GetFileExt() const { return std::string(); }

  void SetFieldLists(const TStringList& names, const TNameValueList& formats, const TStringList& flaggedNames,
                     const TNameValueList& nullIfs);
  std::unique_ptr<TDateFormatMatcher> CreateDateFormatMatcher();
  // Frees the writer this kind still owns; Writer := nullptr.
  void FreeWriter();
  // Ownership of the writer for the destination options; Writer stays set.
  std::unique_ptr<TFileWriter> TakeWriter();

 protected:
  void SetWriter(std::unique_ptr<TFileWriter> writer);
  // DestFile and the field lists equal (for the kinds' Equals).
  bool BaseEquals(const TFileExportOptions& other) const;
  void AssignBase(const TFileExportOptions& other);

 private:
  std::unique_ptr<TFileWriter> FWriter;
};

class TFileDestOptions : public TDestOptions {
 public:
  // The export kind is the one registered for the destination type.
  TFileDestOptions(TConvertSessionObjectFactory& factory, const std::string& destType);
  ~TFileDestOptions() override;

  const std::string DestType;
  TDestFileOptions& DestFileOptions() { return *FDestFileOptions; }
  const TDestFileOptions& DestFileOptions() const { return *FDestFileOptions; }
  TFileExportOptions& ExportOptions() { return *FExportOptions; }
  const TFileExportOptions& ExportOptions() const { return *FExportOptions; }
  const std::string& DestFile() const { return FDestFileOptions->DestFile; }

  // Keys of the data file part, the export kind's, then "Fields":
  // name "#" "#" format "#" null-if per field, joined by "|". Items of three
  // parts load with an empty null-if; fewer raise "TFileDestOptions.
  // LoadFromFile, Parse Fields Error.".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;

  // No writer before the run configures one.
  std::unique_ptr<TDataWriter> CreateDataWriter() override { return nullptr; }
  void FreeDataWriter() override;
  // The export kind makes the writer for DestFile and Encoding with the
  // destination's fields; the writer becomes this destination's.
  void ConfigDataWriter() override;
  // "File: " + DestFile + " " + the kind's description.
  std::string GetDestDesc() const override;
  // DestFile without its folder.
  std::string GetDestName() const override;

  static std::string FieldsText(const TDestOptions& options);

 private:
  std::unique_ptr<TDestFileOptions> FDestFileOptions;
  std::unique_ptr<TFileExportOptions> FExportOptions;
};

// The default extension of a file kind ("xls (excel)" → "xls", ...; any
// other kind lower-cased) and its open-dialog filter (empty for a kind not
// in the table); kinds compare without letter case.
std::string GetFileKindExt(const std::string& kind);
std::string GetFileKindFilter(const std::string& kind);

// Reads an "Encoding" key with the "UseUnicode" fallback.
std::string ReadEncodingKey(const std::string& fileName, const std::string& section);

// Registers the file destination's models: the data-file part by qualified
// name, TFileDestOptions by creator (it takes the destination type).
void RegisterFileDestModelClasses();
