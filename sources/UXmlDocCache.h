#pragma once
// The process-wide cache of parsed XML documents, so that the source page's
// tree, its preview and the run parse a file only once. A document is kept
// for its exact path and is loaded again when the file's modification time
// (in nanoseconds) or its size changes.
//
// The parser's warnings while loading (a mismatched end tag it closed all
// the same, an unquoted attribute value) are logged to "Global", at most 50
// per load.
//
// Readers share a document with the cache: one that the cache drops (evicted
// or reloaded) stays alive for the readers still reading it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/src/xml/SimpleXml.h"
#include "core/UReadWatch.h"

// The element children of one node grouped by name (letter case ignored):
// the groups in the order their names first occur, each group's elements in
// document order.
struct TXmlChildGroups {
  std::vector<std::vector<TXmlNode*>> Groups;
};

class TXmlDocCache {
 public:
  // Nodes with this many sub-nodes or more have their element children
  // grouped by name once, so that every reader of the document finds a
  // record list or the names of the children without walking them again.
  static constexpr int32_t cGroupedNodeCount = 500;
  // More documents than this and the earliest loaded one is dropped before
  // another is added.
  static constexpr int32_t cMaxDocuments = 20;
  // Parsed documents take several times their file's size, so the earliest
  // loaded ones are also dropped while the cached files add up to more than
  // this (the document just asked for always stays). A document larger than
  // this alone is kept only while a reader holds it.
  static constexpr int64_t cDefaultMaxCachedBytes = int64_t(256) << 20;
  static void SetMaxCachedBytes(int64_t bytes);
  static int64_t MaxCachedBytes();

  // The parsed document of the file, loaded when not cached or changed. A
  // reload keeps the entry's place; a failed load leaves no entry for the
  // file. Raises the parser's errors (they name the file and position) and
  // "File \"name\" is in an unsupported encoding (...)." for UTF-32, UCS-4
  // and EBCDIC input.
  static std::shared_ptr<const TSimpleXml> GetDocument(const std::string& fileName);
  // The same; a load reports its progress to `watch` and stops with
  // EReadStopped when the watch is stopped.
  static std::shared_ptr<const TSimpleXml> GetDocument(const std::string& fileName, TReadWatch* watch);

  // The grouped element children of a node of a cached document that has
  // cGroupedNodeCount sub-nodes or more: made on the first call (a load has
  // already made them for the nodes a reader's path can reach through the
  // first element of each name) and kept with the document, whose life they
  // share. nullptr for a smaller node or a document the cache did not load.
  static const TXmlChildGroups* ChildGroups(const TXmlNode* node);

  // The cache stops holding the file's document itself: it lasts while a
  // reader holds it (a page that closes lets go of its file's parse).
  static void Release(const std::string& fileName);
  // Drops every cached document.
  static void Clear();
  static int32_t Count();
  // Whether the file is cached (in its current version or not).
  static bool Contains(const std::string& fileName);
  // Cached file names in order of first load.
  static std::vector<std::string> FileNames();
};
