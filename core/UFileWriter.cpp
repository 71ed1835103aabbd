/*
 * Writes encoded text to one output file and keeps an existing file of that name as a backup. Name
 * and encoding must be set before OpenFile, which uses them to create the file and its byte-order
 * mark. WriteText converts and hands on to WriteBytes, where a short write raises an error naming
 * the file. Position and TruncateTo together let a caller take back a half-written line.
 */
#include "core/UFileWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/UCharsetUtil.h"
#include "core/UConvertUtil.h"
#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "core/UTableStruct.h"

std::string TFileWriter::GetDesc() { return "To File: " + FFileName; }

void TFileWriter::SetFileName(const std::string& fileNameTemplate) {
  FFileNameTemplate = fileNameTemplate;
  FFileName = ExpandFileNameDateTags(fileNameTemplate);
}

void TFileWriter::InitBySourceTableStruct(TTableStruct& tableStruct) {
  FColumns = tableStruct.FieldNames;
  FFieldTypes.clear();
  for (const auto& [name, type] : tableStruct.FieldTypes)
    if (!name.empty()) FFieldTypes[name] = type;
}

TFlatFileWriter::~TFlatFileWriter() { CloseFile(); }

void TFlatFileWriter::AfterWork() { CloseFile(); }

void TFlatFileWriter::CloseFile() {
  if (!FStream) return;
  FILE* stream = FStream;
  // Cleared before fclose, which ends the stream even when it fails, so a second CloseFile does
  // nothing. Buffered bytes are flushed by fclose, so a full disk may show only here.
  FStream = nullptr;
  if (std::fclose(stream) != 0) RaiseInOutError(FFileName, errno);
}

void TFlatFileWriter::OpenFile() {
  CloseFile();
  const std::string folder = ExtractFilePath(FFileName);
  if (!folder.empty()) CreateDirectories(folder);
  if (FileExists(FFileName)) {
    const std::string backup = FFileName + ".bak";
    if (FileExists(backup)) DeleteFile(backup);
    // Never overwrite a file that could not be kept as its backup.
    if (!RenameFile(FFileName, backup)) {
      const int err = errno;
      throw EInOutError("Cannot move \"" + FFileName + "\" to \"" + backup + "\". " + SysErrorMessage(err));
    }
  }
  // The file starts as one empty line that the output then overwrites, so a
  // writer that writes nothing leaves that line.
  FILE* created = std::fopen(FFileName.c_str(), "wb");
  if (!created) RaiseFileCreateError(FFileName, errno);
  const bool lineWritten = std::fwrite("\r\n", 1, 2, created) == 2;
  // Kept now because fclose may change errno.
  const int err = errno;
  std::fclose(created);
  if (!lineWritten) RaiseInOutError(FFileName, err);
  // "r+b" keeps the content and starts at offset 0, so the first bytes written replace the CR LF;
  // the two-byte mark of "Unicode" covers it exactly.
  FStream = std::fopen(FFileName.c_str(), "r+b");
  if (!FStream) RaiseFileOpenError(FFileName, errno);
  // setvbuf must come before any other operation on the stream, hence before the mark is written.
  if (FUnbuffered) std::setvbuf(FStream, nullptr, _IONBF, 0);
  if (FEncoding == "UTF-8 + BOM")
    WriteBytes("\xEF\xBB\xBF");
  else if (FEncoding == "Unicode")
    WriteBytes("\xFF\xFE");
  else if (FEncoding == "Unicode Big Endian")
    WriteBytes("\xFE\xFF");
}

int64_t TFlatFileWriter::Position() {
  if (!FStream) return -1;
  return int64_t(std::ftell(FStream));
}

bool TFlatFileWriter::TruncateTo(int64_t size) {
  if (!FStream || size < 0) return false;
  std::clearerr(FStream);
  // Pending bytes go out before the cut, which then removes them; flushed later they could land
  // behind it.
  if (std::fflush(FStream) != 0) std::clearerr(FStream);
  return ::ftruncate(::fileno(FStream), off_t(size)) == 0 && std::fseek(FStream, long(size), SEEK_SET) == 0;
}

void TFlatFileWriter::WriteBytes(std::string_view bytes) {
  if (!FStream) throw EInOutError("File not open: " + FFileName);
  if (std::fwrite(bytes.data(), 1, bytes.size(), FStream) != bytes.size())
    RaiseInOutError(FFileName, errno);
}

void TFlatFileWriter::WriteText(std::string_view text) {
  // "ANSI" files are UTF-8 here: nothing is lost to a code page.
  if (FEncoding == "ANSI" || FEncoding.find("UTF-8") != std::string::npos)
    WriteBytes(text);
  else
    WriteBytes(Utf8ToUtf16Bytes(text, FEncoding == "Unicode Big Endian"));
}
