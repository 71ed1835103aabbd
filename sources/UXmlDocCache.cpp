#include "sources/UXmlDocCache.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "core/UException.h"
#include "core/ULog.h"
#include "core/USysUtils.h"

namespace {

struct TCacheEntry {
  std::string FileName;
  int64_t ModifiedNs = 0;
  int64_t Size = 0;
  std::shared_ptr<const TSimpleXml> Document;
};

struct TCache {
  std::mutex Lock;
  std::vector<TCacheEntry> Entries;  // in order of first load
};

TCache& Cache() {
  static TCache cache;
  return cache;
}

// At most this many parser reports per file reach the log.
constexpr int cMaxReportLines = 20;

std::shared_ptr<const TSimpleXml> Load(const std::string& fileName) {
  auto document = std::make_shared<TSimpleXml>();
  // Repairs and skipped markup of a damaged document go to the log, so a
  // document that opens with fewer nodes than it should says so.
  int reported = 0;
  document->OnDebugOut = [&fileName, &reported](const void*, TxdWarnStyle level, std::string_view message) {
    if (level < wsWarn || reported >= cMaxReportLines) return;
    ++reported;
    TLog::GetGlobalLogger().Log(LOG_LEVEL_WARN, "XML file \"" + fileName + "\": " + std::string(message));
  };
  document->LoadFromFile(fileName);
  document->OnDebugOut = nullptr;
  const TxdStringEncoding encoding = document->FSourceBom.FEncoding;
  if (encoding != seAnsi && encoding != seUTF8 && encoding != seUTF16 && encoding != seUnicodeFFFE)
    throw Exception("File \"" + fileName + "\" is in an unsupported encoding (" + cStringEncodingNames[encoding] +
                    ").");
  return document;
}

}  // namespace

std::shared_ptr<const TSimpleXml> TXmlDocCache::GetDocument(const std::string& fileName) {
  struct stat st;
  if (::stat(fileName.c_str(), &st) != 0) throw EFOpenError("Cannot open file \"" + fileName + "\"");
  const int64_t modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const int64_t size = st.st_size;

  TCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  std::vector<TCacheEntry>& entries = cache.Entries;
  size_t position = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].FileName == fileName) {
      position = i;
      break;
    }
  }
  if (position < entries.size()) {
    TCacheEntry& entry = entries[position];
    if (entry.ModifiedNs == modifiedNs && entry.Size == size) return entry.Document;
    // Released before the reload, so a failed load never hands it out again.
    entry.Document.reset();
    std::shared_ptr<const TSimpleXml> document;
    try {
      document = Load(fileName);
    } catch (...) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position));
      throw;
    }
    entry.Document = document;
    entry.ModifiedNs = modifiedNs;
    entry.Size = size;
    return document;
  }
  std::shared_ptr<const TSimpleXml> document = Load(fileName);
  if (static_cast<int32_t>(entries.size()) > cMaxDocuments) entries.erase(entries.begin());
  entries.push_back(TCacheEntry{fileName, modifiedNs, size, document});
  return document;
}

void TXmlDocCache::Clear() {
  TCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  cache.Entries.clear();
}

int32_t TXmlDocCache::Count() {
  TCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return static_cast<int32_t>(cache.Entries.size());
}

bool TXmlDocCache::Contains(const std::string& fileName) {
  TCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  for (const TCacheEntry& entry : cache.Entries)
    if (entry.FileName == fileName) return true;
  return false;
}

std::vector<std::string> TXmlDocCache::FileNames() {
  TCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  std::vector<std::string> names;
  for (const TCacheEntry& entry : cache.Entries) names.push_back(entry.FileName);
  return names;
}
