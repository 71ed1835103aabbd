/*
 * Checks a source file before it is read, keeps its name and line count, and supplies the texts
 * that describe it in logs and messages. SetFileName comes first, since the logging and naming
 * methods work on the name it stores. Line counts go through a cache shared across the process and
 * guarded by a mutex, so a file opened again unchanged is not counted again.
 */
#include "sources/UFileReader.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

#include "core/UDebugHelper.h"
#include "core/UException.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "sources/UBlockTextReader.h"

void TFileReader::SetFileName(const std::string& fileName) {
  struct stat st;
  if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    throw Exception("Can not find file: " + fileName);
  if (st.st_size == 0) throw Exception("The file is empty: " + fileName);
  // The count is taken before either member changes, so an exception up to here leaves the
  // previous file and count in place.
  int64_t count = NeedCountLines() ? TFileLineCountCache::GetLineCount(fileName) : 0;
  FFileName = fileName;
  FLineCount = count;
}

void TFileReader::LogFileInfo() {
  if (TDebugHelper::HasDebugKey(FFileName)) return;
  TLogger& log = TLog::GetGlobalLogger();
  log.Debug(FFileName);
  log.Debug(GetFileSizeText(FFileName));
  if (NeedCountLines()) log.Debug(std::to_string(FLineCount) + " lines");
  if (NeedLogFilePreview()) log.Debug(GetFilePreviewText(FFileName, FLineCount));
  TDebugHelper::AddDebugKey(FFileName);
}

std::string TFileReader::GetDesc() { return "From File: " + FFileName; }

std::string HeldValueLine(std::string_view reader, int64_t row, std::string_view file, std::string_view held,
                          std::string_view why) {
  std::string line(reader);
  line.append(": row ").append(std::to_string(row)).append(" of file \"").append(file).append("\" holds ");
  line.append(held).append(", which ").append(why);
  return line;
}

std::string TFileReader::GetBadFileName() {
  std::string ext = ExtractFileExt(FFileName);
  std::string newExt = (ext == ".txt" || ext == ".xls" || ext == ".xlsx") ? ".csv" : ".txt";
  // "data.xlsx" gives "data_bad.csv" and "data.csv" gives "data_bad.txt".
  return FFileName.substr(0, FFileName.size() - ext.size()) + "_bad" + newExt;
}

bool TFileReader::NeedLogFilePreview() { return true; }

bool TFileReader::NeedCountLines() { return true; }

namespace {

struct TCountEntry {
  int64_t Count = 0;
  int64_t ModifiedNs = 0;
  int64_t Size = 0;
};

std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<std::string, TCountEntry>& Cache() {
  static std::unordered_map<std::string, TCountEntry> cache;
  return cache;
}

}  // namespace

int64_t TFileLineCountCache::GetLineCount(const std::string& fileName) {
  struct stat st;
  if (::stat(fileName.c_str(), &st) != 0) return 0;
  TCountEntry current;
  // The stamp is taken before counting: if the file changes meanwhile, the stored stamp no longer
  // matches and the next call counts again.
  current.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  current.Size = st.st_size;
  {
    std::lock_guard<std::mutex> guard(CacheLock());
    auto it = Cache().find(fileName);
    if (it != Cache().end() && it->second.ModifiedNs == current.ModifiedNs && it->second.Size == current.Size)
      return it->second.Count;
  }
  // Counting runs without the lock, so lookups of other files are not held up; two threads may
  // count the same file, and the later result is kept.
  if (!TryCountFileLine(fileName, current.Count)) return 0;
  std::lock_guard<std::mutex> guard(CacheLock());
  Cache()[fileName] = current;
  return current.Count;
}
