#pragma once
// Row writers into files: TFileWriter keeps the file name, encoding, columns
// and field types; TFlatFileWriter owns the open file and writes encoded
// lines. Encodings: "ANSI" (written as UTF-8 without byte-order mark, like
// every file this system writes in the "ANSI" code page), "UTF-8",
// "UTF-8 + BOM", "Unicode" (UTF-16 LE), "Unicode Big Endian".
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "core/UDataWriter.h"
#include "core/UFieldType.h"
#include "core/UStringList.h"

class TFileWriter : public TDataWriter {
 public:
  const TStringList& Columns() override { return FColumns; }
  // "To File: " + FileName.
  std::string GetDesc() override;
  // Columns := the field names, FieldTypes := their types (empty names skipped).
  void InitBySourceTableStruct(TTableStruct& tableStruct) override;

  void SetEncoding(const std::string& encoding) { FEncoding = encoding; }
  // The template; FileName is the template with its date tags expanded.
  void SetFileName(const std::string& fileNameTemplate);
  void SetColumns(const TStringList& columns) { FColumns = columns; }

  const std::string& Encoding() const { return FEncoding; }
  const std::string& FileName() const { return FFileName; }
  const std::string& FileNameTemplate() const { return FFileNameTemplate; }
  const std::map<std::string, TFieldType>& FieldTypes() const { return FFieldTypes; }

 protected:
  std::map<std::string, TFieldType> FFieldTypes;
  std::string FEncoding;
  std::string FFileNameTemplate;
  std::string FFileName;
  TStringList FColumns;
};

class TFlatFileWriter : public TFileWriter {
 public:
  ~TFlatFileWriter() override;
  // Closes the file.
  void AfterWork() override;

  // Every write goes to the file at once (set before BeforeWork): a write
  // that fails is known at the row that made it.
  void SetUnbuffered(bool value) { FUnbuffered = value; }
  // The bytes written so far (the end of the last whole line); -1 when no
  // file is open.
  int64_t Position();
  // Cuts the file back to `size` bytes and writes on from there: what a
  // write that failed half-way left is taken back. False when it could not.
  bool TruncateTo(int64_t size);

 protected:
  // Creates the missing folders; moves an existing file to FileName + ".bak"
  // (replacing an older one; raises EInOutError, writing nothing, when it
  // cannot be moved); creates the file holding one empty line and writes
  // from its start; writes the encoding's byte-order mark.
  void OpenFile();
  void CloseFile();
  // The text in the file's encoding.
  void WriteText(std::string_view text);
  void WriteBytes(std::string_view bytes);

  std::string FLine;
  FILE* FStream = nullptr;
  bool FUnbuffered = false;
};
