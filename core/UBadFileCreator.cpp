#include "core/UBadFileCreator.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/UDataReader.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"

namespace {
void Trace(const std::string& text) { TLog::GetGlobalLogger().Debug(text); }

// Writes one empty line to the path, replacing any file there.
bool CheckFileCreatable(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, "\r\n", 2) == 2;
  return ::close(fd) == 0 && ok;
}

void AppendQuoted(std::string& line, std::string_view value) {
  line += '"';
  for (char c : value) {
    if (c == '"') {
      line += "\"\"";
    } else if (c == '\r') {
      line += ' ';
    } else if (c != '\n') {
      line += c;
    }
  }
  line += '"';
}
}  // namespace

TBadFileCreator::TBadFileCreator() = default;

TBadFileCreator::~TBadFileCreator() { CloseFile(); }

void TBadFileCreator::InitByDataReader(TDataReader* reader) {
  FDataReader = reader;
  FFileName = reader->GetBadFileName();
  FHasHeader = reader->HasHeader();
  FColumnCount = reader->ColumnCount();
  FColumns.clear();
  for (int32_t i = 0; i < FColumnCount; ++i) FColumns.push_back(reader->ColumnName(i));
}

void TBadFileCreator::StartCreate() { FHasBadRecords = false; }

void TBadFileCreator::CreateFile() {
  if (FOpened) return;
  try {
    if (FFileName.empty()) throw Exception("The source names no bad file.");
    if (!CheckFileCreatable(FFileName)) {
      std::string folder = GetMyDocumentsPath() + "/Brindlecast";
      CreateDirectories(folder);
      FFileName = folder + "/" + ExtractFileName(FFileName);
    }
    CreateDirectories(ExtractFilePath(FFileName));
    if (FileExists(FFileName)) {
      std::string bak = FFileName + ".bak";
      DeleteFile(bak);
      RenameFile(FFileName, bak);
    }
    FStream.open(FFileName, std::ios::binary | std::ios::trunc);
    if (!FStream) RaiseFileCreateError(FFileName, errno);
    std::string head = "\xEF\xBB\xBF";
    if (FHasHeader) {
      for (size_t i = 0; i < FColumns.size(); ++i) {
        if (i) head += ',';
        head += '"' + FColumns[i] + '"';
      }
      head += "\r\n";
    }
    FStream << head;
    if (!FStream) RaiseInOutError(FFileName, errno);
    FOpened = true;
  } catch (const Exception& e) {
    if (FStream.is_open()) FStream.close();
    Trace("Create bad file error: " + e.Message());
  }
}

void TBadFileCreator::WriteBadRecord() {
  if (!FOpened) CreateFile();
  try {
    if (!FOpened) throw Exception("The bad file \"" + FFileName + "\" is not open.");
    std::string line;
    for (int32_t i = 0; i < FColumnCount; ++i) {
      if (i) line += ',';
      AppendQuoted(line, FDataReader->ColumnValue(i));
    }
    line += "\r\n";
    FStream << line;
    FStream.flush();
    if (!FStream) RaiseInOutError(FFileName, errno);
    FHasBadRecords = true;
  } catch (const Exception& e) {
    Trace("Write bad file error: " + e.Message());
  }
}

void TBadFileCreator::CloseFile() {
  if (!FOpened) return;
  FOpened = false;
  FStream.close();
  if (FStream.fail()) {
    FStream.clear();
    Trace("Close bad file error: cannot close \"" + FFileName + "\"");
  }
}

void TBadFileCreator::DeleteIfEmpty() {
  if (!FHasBadRecords && !FFileName.empty()) DeleteFile(FFileName);
}

void TBadFileCreator::Finish() {
  CloseFile();
  DeleteIfEmpty();
}
