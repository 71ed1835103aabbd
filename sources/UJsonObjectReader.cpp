/*
 * Splits a file of many JSON objects into the text of one object at a time, without parsing it.
 * Both readers pull lines from a block reader whose line view ends with the next read, so whatever
 * must outlast that read is copied into a string first. HasMore may read ahead; what it finds
 * waits in a pending member that the following read takes up before touching the file. The
 * constructors count the objects in advance and rewind, so a new reader stands before the first
 * object.
 */
#include "sources/UJsonObjectReader.h"

#include <sys/stat.h>

#include <climits>
#include <mutex>
#include <unordered_map>

#include "core/USysUtils.h"
#include "sources/UFileReader.h"
#include "sources/UJsonUtil.h"

namespace {

std::string_view TrimRightView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

bool IsClosingLine(std::string_view line) { return line == "}" || line == "},"; }

// A failed line count of 0 minus the comment lines can fall below zero, which becomes 0 here.
int32_t ClampCount(int64_t n) {
  if (n < 0) return 0;
  return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

// Object counts of multi-line files, kept while the file is unchanged.
struct TObjectCountEntry {
  int64_t ModifiedNs = 0;
  int64_t Size = 0;
  int32_t Count = 0;
};

bool FileStamp(const std::string& fileName, int64_t& modifiedNs, int64_t& size) {
  struct stat st;
  if (::stat(fileName.c_str(), &st) != 0) return false;
  modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  size = st.st_size;
  return true;
}

std::mutex& CountLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<std::string, TObjectCountEntry>& CountCache() {
  static std::unordered_map<std::string, TObjectCountEntry> cache;
  return cache;
}

}  // namespace

// ---------------------------------------------------------------------------

TJsonObjectReader::TJsonObjectReader(const std::string& fileName)
    : FFileName(fileName), FBlockReader(UJsonUtil::OpenJsonTextReader(fileName)) {}

TJsonObjectReader::~TJsonObjectReader() = default;

void TJsonObjectReader::Reset() {
  FBlockReader->Reset();
  FObjectsRead = 0;
  FCurrentText.clear();
  FCurrentView = std::string_view();
  FObjectLine = 0;
}

// Reads from the start each time, n + 1 objects in all, so its cost grows with n. A negative n
// only rewinds and returns true with no object current; TJsonReader rules that out before calling.
bool TJsonObjectReader::MoveTo(int32_t n) {
  Reset();
  for (int32_t i = 0; i <= n; ++i)
    if (!ReadNext()) return false;
  return true;
}

bool TJsonObjectReader::NextLine(std::string_view& line) {
  if (!FBlockReader->HasMoreLines()) return false;
  FBlockReader->ReadLine();
  line = FBlockReader->CurrentLine();
  return true;
}

// ---------------------------------------------------------------------------

TOneLineJsonObjectReader::TOneLineJsonObjectReader(const std::string& fileName) : TJsonObjectReader(fileName) {
  Init();
}

void TOneLineJsonObjectReader::Init() {
  TJsonObjectReader::Reset();
  FCommentLines = 0;
  std::string_view line;
  while (NextLine(line) && TrimView(line).starts_with("#")) ++FCommentLines;
  // A file of 10 lines with 2 leading "#" lines gives 8. Blank and later comment lines are still
  // in that number, so callers have to watch for the real end as well.
  FObjectCount = ClampCount(TFileLineCountCache::GetLineCount(FFileName) - FCommentLines);
  // The loop above has used up lines, the first one after the comments among them, so the file is
  // rewound.
  Reset();
}

void TOneLineJsonObjectReader::Reset() {
  TJsonObjectReader::Reset();
  FViewIsLine = false;
  FPending.clear();
  FPendingLine = 0;
  FHasPending = false;
}

bool TOneLineJsonObjectReader::HasMore() {
  if (FHasPending) return true;
  if (FViewIsLine) {
    // Reading ahead moves the block reader: the current object keeps a copy.
    FCurrentText.assign(FCurrentView);
    FCurrentView = FCurrentText;
    FViewIsLine = false;
  }
  std::string_view line;
  while (NextLine(line)) {
    line = TrimView(line);
    if (line.empty() || UJsonUtil::IsCommentLine(line)) continue;
    FPending.assign(line);
    FPendingLine = FBlockReader->LinesRead();
    FHasPending = true;
    return true;
  }
  return false;
}

bool TOneLineJsonObjectReader::ReadNext() {
  if (FHasPending) {
    // The swap reuses both buffers. The old view no longer shows the current object, so it is set
    // again from FCurrentText.
    FCurrentText.swap(FPending);
    FCurrentView = FCurrentText;
    FViewIsLine = false;
    FHasPending = false;
    FObjectLine = FPendingLine;
    ++FObjectsRead;
    return true;
  }
  // Without a line read ahead, the object is the block reader's line itself.
  std::string_view line;
  while (NextLine(line)) {
    line = TrimView(line);
    if (line.empty() || UJsonUtil::IsCommentLine(line)) continue;
    FCurrentView = line;
    FViewIsLine = true;
    FObjectLine = FBlockReader->LinesRead();
    ++FObjectsRead;
    return true;
  }
  FCurrentText.clear();
  FCurrentView = std::string_view();
  FViewIsLine = false;
  return false;
}

// ---------------------------------------------------------------------------

TMultipleLineJsonObjectReader::TMultipleLineJsonObjectReader(const std::string& fileName)
    : TJsonObjectReader(fileName) {
  Init();
}

void TMultipleLineJsonObjectReader::Init() {
  // Objects differ in length, so they are counted, once per version of the file.
  int64_t modifiedNs = 0, size = 0;
  // Stamped before counting, so a file changed during the count fails the comparison next time.
  // Without a stamp the count is made but not stored.
  const bool stamped = FileStamp(FFileName, modifiedNs, size);
  if (stamped) {
    std::lock_guard<std::mutex> guard(CountLock());
    auto it = CountCache().find(FFileName);
    if (it != CountCache().end() && it->second.ModifiedNs == modifiedNs && it->second.Size == size) {
      FObjectCount = it->second.Count;
      Reset();
      return;
    }
  }
  Reset();
  // The counting pass runs the same splitting code as ReadNext, so the count and the objects
  // handed out agree.
  int64_t count = 0;
  while (ReadObject(false)) ++count;
  FObjectCount = ClampCount(count);
  Reset();
  if (stamped) {
    std::lock_guard<std::mutex> guard(CountLock());
    CountCache()[FFileName] = TObjectCountEntry{modifiedNs, size, FObjectCount};
  }
}

void TMultipleLineJsonObjectReader::Reset() {
  TJsonObjectReader::Reset();
  FPendingLine.clear();
  FPendingLineNo = 0;
  FHasPending = false;
}

bool TMultipleLineJsonObjectReader::NextSignificantLine(std::string_view& line) {
  while (NextLine(line)) {
    // Blanks are cut on the right only: an indented "}" must not pass for a closing line.
    line = TrimRightView(line);
    if (line.empty() || UJsonUtil::IsCommentLine(TrimView(line))) continue;
    return true;
  }
  return false;
}

bool TMultipleLineJsonObjectReader::HasMore() {
  if (FHasPending) return true;
  // Only before the first object: after one, the next "{" is always pending.
  if (FObjectsRead > 0) return false;
  std::string_view line;
  // The first significant line opens the first object whatever it holds; judging it is left to the
  // parser.
  if (!NextSignificantLine(line)) return false;
  FPendingLine.assign(line);
  FPendingLineNo = FBlockReader->LinesRead();
  FHasPending = true;
  return true;
}

bool TMultipleLineJsonObjectReader::ReadObject(bool keepText) {
  FCurrentText.clear();
  FCurrentView = FCurrentText;
  FObjectLines = 0;
  if (!HasMore()) return false;
  auto append = [&](std::string_view line) {
    if (keepText) {
      FCurrentText.append(line);
      FCurrentText.append("\r\n");
    }
    ++FObjectLines;
  };
  FObjectLine = FPendingLineNo;
  FHasPending = false;
  append(FPendingLine);
  std::string_view line = FPendingLine;
  // Lines "{", "  "x": 1", "},", "{" give a first object of three lines, and the fourth waits as
  // pending for the next call. At the end of the file an unclosed object is returned as far as it
  // goes.
  for (;;) {
    // A closing line at the start of its line ends the object when the next
    // significant line opens another; any other line is part of this object.
    while (IsClosingLine(line)) {
      if (!NextSignificantLine(line)) goto done;
      if (line == "{") {
        FPendingLine.assign(line);
        FPendingLineNo = FBlockReader->LinesRead();
        FHasPending = true;
        goto done;
      }
      // This line may itself be a closing one, hence the loop.
      append(line);
    }
    if (!NextLine(line)) break;
    line = TrimRightView(line);
    append(line);
  }
done:
  // Set after the last append, which may have moved the string's memory.
  FCurrentView = FCurrentText;
  ++FObjectsRead;
  return true;
}

bool TMultipleLineJsonObjectReader::ReadNext() { return ReadObject(true); }
