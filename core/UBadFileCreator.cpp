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

// Empty when a file can be written at the path, else the reason. Leaves an
// existing file untouched and removes a probe it created. The folder must
// take new files as well: an earlier file there is moved to its backup.
std::string ProbeFileWritable(const std::string& fileName) {
  const std::string folder = ExtractFilePath(fileName);
  if (!folder.empty() && ::access(folder.c_str(), W_OK | X_OK) != 0 && errno != ENOENT) {
    return FileCreateErrorMessage(fileName, errno);
  }
  int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  bool created = false;
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created = fd >= 0;
  }
  if (fd < 0) {
    return FileCreateErrorMessage(fileName, errno);
  }
  ::close(fd);
  if (created) ::unlink(fileName.c_str());
  return std::string();
}

}  // namespace

TBadFileCreator::TBadFileCreator() : FWriter(std::make_unique<TTxtWriter>()) {
  FWriter->SetEncoding("UTF-8 + BOM");
  // A row that does not reach the disk is known at once, and taken back.
  FWriter->SetUnbuffered(true);
}

TBadFileCreator::~TBadFileCreator() {
  try {
    CloseFile();
  } catch (...) {
  }
}

void TBadFileCreator::InitByDataReader(TDataReader* reader) {
  FDataReader = reader;
  FFileName = reader->GetBadFileName();
  FWriter->SetDelimiter(",");
  FWriter->SetQuote('"');
  FWriter->SetHasHeader(reader->HasHeader());
  FColumnCount = reader->ColumnCount();
  TStringList columns;
  columns.reserve(FColumnCount);
  for (int32_t i = 0; i < FColumnCount; ++i) columns.push_back(reader->ColumnName(i));
  FWriter->SetColumns(columns);
}

void TBadFileCreator::StartCreate() {
  FHasBadRecords = false;
  FRefusedRows = 0;
  FLostRows = 0;
  FLostReason.clear();
  FWriteFailed = false;
}

void TBadFileCreator::NoteLost(const std::string& reason) {
  ++FLostRows;
  if (FLostReason.empty()) FLostReason = reason;
}

std::string TBadFileCreator::LostRowsText() const {
  if (FLostRows == 0) return std::string();
  return "The bad-rows file " + FFileName + " lacks " + IntToStr(FLostRows) + " of the " + IntToStr(FRefusedRows) +
         " refused rows: " + FLostReason;
}

void TBadFileCreator::CheckBadFilePath() {
  FBesideSourceFailure = ProbeFileWritable(FFileName);
  if (FBesideSourceFailure.empty()) return;
  const std::string folder = IncludeTrailingPathDelimiter(GetMyDocumentsPath()) + "Brindlecast";
  CreateDirectories(folder);
  FFileName = folder + "/" + ExtractFileName(FFileName);
}

void TBadFileCreator::CreateFile() {
  if (FOpened) return;
  try {
    CheckBadFilePath();
    FWriter->SetFileName(FFileName);
    // Moves a bad-rows file of an earlier run to ".bak" before writing.
    FWriter->BeforeWork();
    FOpened = true;
    FGoodSize = FWriter->Position();
  } catch (const Exception& e) {
    TLog::GetGlobalLogger().Debug("Create bad file error: " + e.Message());
    // Beside the source first, then in the folder it falls back on.
    if (FCreateFailure.empty())
      FCreateFailure = FBesideSourceFailure.empty() ? e.Message() : FBesideSourceFailure + "; " + e.Message();
  }
}

void TRecordCopy::CopyFrom(TDataReader& reader, int32_t columnCount) {
  Position = reader.PositionText();
  if (static_cast<int32_t>(Values.size()) < columnCount) {
    Values.resize(columnCount);
    Failed.resize(columnCount);
  }
  Count = columnCount;
  Surplus.clear();
  for (int32_t i = 0; i < columnCount; ++i) {
    try {
      const std::string_view value = reader.ColumnValue(i);
      // A string that held a long value of an earlier row gives its memory back.
      if (Values[i].capacity() >= (size_t(1) << 20) && value.size() < Values[i].capacity() / 2)
        std::string(value).swap(Values[i]);
      else
        Values[i].assign(value);
      Failed[i] = 0;
    } catch (const Exception& e) {
      Values[i] = e.Message();
      Failed[i] = 1;
    }
  }
}

void TRecordCopy::CopySurplusFrom(TDataReader& reader) {
  const int32_t count = reader.SurplusCount();
  Surplus.resize(size_t(count > 0 ? count : 0));
  for (int32_t i = 0; i < count; ++i) Surplus[size_t(i)].assign(reader.SurplusValue(i));
}

void TBadFileCreator::WriteBadRecord(const TRecordCopy& record, std::string_view reason) {
  // A reader without a bad-rows file name keeps none.
  if (FFileName.empty()) return;
  ++FRefusedRows;
  FCreateFailure.clear();
  CreateFile();
  if (!FOpened) {
    NoteLost(FCreateFailure.empty() ? "Bad file not open: " + FFileName : FCreateFailure);
    return;
  }
  // After a write that failed (a full disk) the file keeps its whole rows
  // and takes no more.
  if (FWriteFailed) {
    NoteLost(FLostReason);
    return;
  }
  try {
    FWriter->BeginRecord();
    for (int32_t i = 0; i < FColumnCount; ++i) {
      if (i >= record.Count) {
        FWriter->SetValue(i, std::string_view());
      } else if (record.Failed[i]) {
        throw Exception(record.Values[i]);
      } else {
        FWriter->SetValue(i, record.Values[i]);
      }
    }
    for (const std::string& value : record.Surplus) FWriter->AddTrailingValue(value);
    if (!reason.empty()) FWriter->AddTrailingValue(reason);
  } catch (const Exception& e) {
    TLog::GetGlobalLogger().Debug("Write bad file error: " + e.Message());
    NoteLost(e.Message());
    return;
  }
  try {
    FWriter->Write();
    FGoodSize = FWriter->Position();
    FHasBadRecords = true;
  } catch (const Exception& e) {
    TLog::GetGlobalLogger().Debug("Write bad file error: " + e.Message());
    FWriteFailed = true;
    // No part row stays in the file.
    if (FGoodSize >= 0) FWriter->TruncateTo(FGoodSize);
    NoteLost(e.Message());
  }
}

void TBadFileCreator::CloseFile() {
  if (!FOpened) return;
  try {
    FOpened = false;
    FWriter->AfterWork();
  } catch (const Exception& e) {
    TLog::GetGlobalLogger().Debug("Close bad file error: " + e.Message());
  }
}

void TBadFileCreator::DeleteIfEmpty() {
  if (FHasBadRecords || FFileName.empty()) return;
  DeleteFile(FFileName);
}

void TBadFileCreator::Finish() {
  CloseFile();
  DeleteIfEmpty();
}
