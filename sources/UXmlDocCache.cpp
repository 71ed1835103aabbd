#include "sources/UXmlDocCache.h"

#include <malloc.h>
#include <sys/stat.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/src/xml/UxdCodepages.h"
#include "core/UException.h"
#include "core/ULog.h"
#include "core/UFileUtil.h"
#include "core/USysUtils.h"

namespace {

struct TCacheEntry {
  std::string FileName;
  int64_t ModifiedNs = 0;
  int64_t Size = 0;
  std::shared_ptr<const TSimpleXml> Document;
  // A document larger than the whole budget is held by its readers only:
  // the cache hands it out while one of them still reads it, and its memory
  // goes with the last of them.
  std::weak_ptr<const TSimpleXml> Shared;
  std::shared_ptr<const TSimpleXml> Live() const { return Document ? Document : Shared.lock(); }
};

struct TCache {
  std::mutex Lock;
  std::vector<TCacheEntry> Entries;  // in order of first load
  int64_t MaxBytes = TXmlDocCache::cDefaultMaxCachedBytes;
};

// Drops the earliest loaded entries, never the one at keep, while the
// documents alive add up to more than the budget (by their files' sizes). A
// document larger than the whole budget is held by its readers only.
void Trim(TCache& cache, const std::string& keep) {
  int64_t total = 0;
  for (TCacheEntry& entry : cache.Entries) {
    if (entry.Document && entry.Size > cache.MaxBytes) {
      entry.Shared = entry.Document;
      entry.Document.reset();
    }
    if (entry.Document || !entry.Shared.expired()) total += entry.Size;
  }
  for (size_t i = 0; total > cache.MaxBytes && i < cache.Entries.size();) {
    TCacheEntry& entry = cache.Entries[i];
    if (entry.FileName == keep) {
      ++i;
      continue;
    }
    if (entry.Document || !entry.Shared.expired()) total -= entry.Size;
    cache.Entries.erase(cache.Entries.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

TCache& Cache() {
  static TCache cache;
  return cache;
}

// Warnings and failures of the tolerant parser (a mismatched end tag it
// closed all the same, a value without quotes) go to the "Global" log, so a
// damaged file that still loads leaves a trace. Hints and infos are never
// composed; after cMaxLoggedReports the rest of the load's reports are not
// composed either.
constexpr int cMaxLoggedReports = 50;

void ListenToReports(TSimpleXml& document, const std::string& fileName, int& logged) {
  document.SetDebugLevel(wsWarn);
  document.OnDebugOut = [&document, &fileName, &logged](const void*, TxdWarnStyle level, std::string_view message) {
    // Input without a mark or declaration is read as UTF-8, as most such
    // files are: not worth a line per file.
    if (message == "unknown encoding") return;
    TLogger& log = TLog::GetGlobalLogger();
    std::string line = "XmlReader: ";
    line += cWarnStyleNames[level];
    line += ": ";
    line += message;
    line += " in file \"" + fileName + "\"";
    log.Log(level >= wsFail ? LOG_LEVEL_ERROR : LOG_LEVEL_WARN, line);
    if (++logged >= cMaxLoggedReports) {
      log.Log(LOG_LEVEL_WARN, "XmlReader: further reports of the parser on file \"" + fileName + "\" are not logged");
      document.SetDebugLevel(cDebugSilent);
    }
  };
}

// The grouped children of a document's big nodes, kept while the document
// lives (its deleter drops them).
struct TDocGroups {
  std::mutex Lock;
  std::unordered_map<const TXmlNode*, std::unique_ptr<TXmlChildGroups>> Nodes;
};

struct TGroupRegistry {
  std::mutex Lock;
  std::unordered_map<const TSimpleXml*, std::shared_ptr<TDocGroups>> Documents;
};

TGroupRegistry& Registry() {
  static TGroupRegistry registry;
  return registry;
}

struct TNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

bool IsElement(const TXmlNode* node) { return node->NodeKind() == xeElement; }

std::unique_ptr<TXmlChildGroups> GroupChildren(const TXmlNode* node) {
  auto made = std::make_unique<TXmlChildGroups>();
  std::vector<std::vector<TXmlNode*>>& groups = made->Groups;
  // Names as they are spelt, each with its group; a spelling not seen yet is
  // compared with the groups' names, letter case ignored.
  std::unordered_map<std::string, size_t, TNameHash, std::equal_to<>> spelt;
  std::string_view lastName;
  size_t last = 0;
  const int n = node->NodeCount();
  for (int i = node->LeadingNodeCount(); i < n; ++i) {
    TXmlNode* sub = node->GetNodes(i);
    if (!IsElement(sub)) continue;
    const std::string_view name = sub->Name();
    size_t group;
    if (!groups.empty() && name == lastName) {
      group = last;
    } else if (auto it = spelt.find(name); it != spelt.end()) {
      group = it->second;
    } else {
      group = groups.size();
      for (size_t g = 0; g < groups.size(); ++g)
        if (SameXmlName(groups[g].front()->Name(), name)) {
          group = g;
          break;
        }
      if (group == groups.size()) groups.emplace_back();
      spelt.emplace(std::string(name), group);
    }
    groups[group].push_back(sub);
    lastName = name;
    last = group;
  }
  return made;
}

const TXmlChildGroups* GroupsOf(TDocGroups& index, const TXmlNode* node) {
  std::lock_guard<std::mutex> guard(index.Lock);
  std::unique_ptr<TXmlChildGroups>& groups = index.Nodes[node];
  if (!groups) groups = GroupChildren(node);
  return groups.get();
}

// Groups the children of the big nodes a reader's path can reach: a path
// walks through the first element of each name at every level. Also counts
// the containers of the nodes it passes (their counts are kept), so that
// readers after the load find both ready.
void GroupReachableNodes(const TSimpleXml& document, TDocGroups& index) {
  const TXmlNode* root = document.Root();
  if (!root) return;
  std::vector<const TXmlNode*> pending{root};
  std::vector<const TXmlNode*> firsts;
  while (!pending.empty()) {
    const TXmlNode* node = pending.back();
    pending.pop_back();
    (void)node->ContainerCount();
    firsts.clear();
    if (node->NodeCount() >= TXmlDocCache::cGroupedNodeCount) {
      for (const std::vector<TXmlNode*>& group : GroupsOf(index, node)->Groups) firsts.push_back(group.front());
    } else {
      const int n = node->NodeCount();
      for (int i = node->LeadingNodeCount(); i < n; ++i) {
        const TXmlNode* sub = node->GetNodes(i);
        if (!IsElement(sub)) continue;
        bool seen = false;
        for (const TXmlNode* first : firsts)
          if (SameXmlName(first->Name(), sub->Name())) {
            seen = true;
            break;
          }
        if (!seen) firsts.push_back(sub);
      }
    }
    for (const TXmlNode* first : firsts)
      if (first->NodeCount() > 0) pending.push_back(first);
  }
}

// The allocator keeps the freed pages of a big document unless asked to give
// them back.
constexpr int64_t kTrimAfterBytes = int64_t(16) << 20;

std::shared_ptr<const TSimpleXml> Load(const std::string& fileName, TReadWatch* watch) {
  const bool big = GetFileSize(fileName) >= kTrimAfterBytes;
  auto groups = std::make_shared<TDocGroups>();
  std::shared_ptr<TSimpleXml> document(new TSimpleXml(), [big](TSimpleXml* d) {
    {
      TGroupRegistry& registry = Registry();
      std::lock_guard<std::mutex> guard(registry.Lock);
      registry.Documents.erase(d);
    }
    delete d;
    if (big) malloc_trim(0);
  });
  int logged = 0;
  ListenToReports(*document, fileName, logged);
  if (watch) {
    watch->Total = GetFileSize(fileName);
    document->OnLoadProgress = [watch](int64_t position) { watch->Step(position); };
  }
  try {
    document->LoadFromFile(fileName);
  } catch (...) {
    document->OnDebugOut = nullptr;
    document->OnLoadProgress = nullptr;
    throw;
  }
  document->OnLoadProgress = nullptr;
  // The document outlives this load; the handler refers to its locals.
  document->OnDebugOut = nullptr;
  document->SetDebugLevel(wsInfo);
  const TxdStringEncoding encoding = document->FSourceBom.FEncoding;
  if (encoding != seAnsi && encoding != seUTF8 && encoding != seUTF16 && encoding != seUnicodeFFFE)
    throw Exception("File \"" + fileName + "\" is in an unsupported encoding (" + cStringEncodingNames[encoding] +
                    ").");
  GroupReachableNodes(*document, *groups);
  {
    TGroupRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    registry.Documents[document.get()] = groups;
  }
  return document;
}

}  // namespace

std::shared_ptr<const TSimpleXml> TXmlDocCache::GetDocument(const std::string& fileName) {
  return GetDocument(fileName, nullptr);
}

std::shared_ptr<const TSimpleXml> TXmlDocCache::GetDocument(const std::string& fileName, TReadWatch* watch) {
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
    if (entry.ModifiedNs == modifiedNs && entry.Size == size)
      if (std::shared_ptr<const TSimpleXml> live = entry.Live()) return live;
    // Released before the reload, so a failed load never hands it out again.
    entry.Document.reset();
    entry.Shared.reset();
    std::shared_ptr<const TSimpleXml> document;
    try {
      document = Load(fileName, watch);
    } catch (...) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position));
      throw;
    }
    entry.Document = document;
    entry.ModifiedNs = modifiedNs;
    entry.Size = size;
    Trim(cache, fileName);
    return document;
  }
  std::shared_ptr<const TSimpleXml> document = Load(fileName, watch);
  if (static_cast<int32_t>(entries.size()) > cMaxDocuments) entries.erase(entries.begin());
  entries.push_back(TCacheEntry{fileName, modifiedNs, size, document, {}});
  Trim(cache, fileName);
  return document;
}

const TXmlChildGroups* TXmlDocCache::ChildGroups(const TXmlNode* node) {
  if (!node || node->NodeCount() < cGroupedNodeCount) return nullptr;
  std::shared_ptr<TDocGroups> index;
  {
    TGroupRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    auto it = registry.Documents.find(node->Document());
    if (it == registry.Documents.end()) return nullptr;
    index = it->second;
  }
  return GroupsOf(*index, node);
}

void TXmlDocCache::SetMaxCachedBytes(int64_t bytes) {
  TCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  cache.MaxBytes = bytes;
}

int64_t TXmlDocCache::MaxCachedBytes() {
  TCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return cache.MaxBytes;
}

void TXmlDocCache::Release(const std::string& fileName) {
  std::shared_ptr<const TSimpleXml> last;  // freed after the lock
  {
    TCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    for (TCacheEntry& entry : cache.Entries)
      if (entry.FileName == fileName && entry.Document) {
        entry.Shared = entry.Document;
        last = std::move(entry.Document);
      }
  }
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
