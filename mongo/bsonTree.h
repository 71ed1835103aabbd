#pragma once
// BSON documents: an ordered map from keys to values (TVariant) that is its
// own BSON codec. Documents are shared (IBSONDocumentPtr); everything that
// goes to or comes from the server is one.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"
#include "core/UVariant.h"

BRINDLECAST_DECLARE_EXCEPTION(EBSONException, Exception);

// Texts that stand for BSON types without a value kind of their own.
// U+FFF1 "bsonJavaScriptCode" U+FFF2 + code
extern const std::string_view bsonJavaScriptCodeTag;
// U+FFF1 "bsonRegEx" U+FFF2 + "/" + pattern + "/" + options
extern const std::string_view bsonRegExTag;
// ObjectID("…24 hex digits…")
extern const std::string_view bsonObjectIDPrefix;
extern const std::string_view bsonObjectIDSuffix;
// The ObjectID("…") text of the 12 bytes of an ObjectId.
std::string ObjectIdText(std::string_view bytes);

// Something that can write itself as bytes and read itself back.
class IPersistStream {
 public:
  virtual ~IPersistStream() = default;
  virtual bool IsDirty() const = 0;
  // Appends the encoding to out; clears the modified flag when clearDirty.
  virtual void Save(std::string& out, bool clearDirty) = 0;
  // Reads one encoding from data at position and advances position past it.
  virtual void Load(std::string_view data, size_t& position) = 0;
};

// A readable byte stream held in a value (written to BSON as binary).
class IStream : public IInterface {
 public:
  // origin: 0 from the start, 1 from the current position, 2 from the end;
  // answers the new position.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual size_t Read(void* buffer, size_t count) = 0;
};

// A byte stream over a string, for values that carry whole streams.
class TStringStream : public IStream {
 public:
  explicit TStringStream(std::string bytes = {}) : FBytes(std::move(bytes)) {}
  int64_t Seek(int64_t offset, int origin) override;
  size_t Read(void* buffer, size_t count) override;
  const std::string& Bytes() const { return FBytes; }

 private:
  std::string FBytes;
  size_t FPosition = 0;
};

class IBSONDocument;

// A sequence of documents that stands in a document as an array of embedded
// documents. Save writes the documents it enumerates; Load, when the key
// already holds an enumerator, hands it the documents of the array under
// that key one by one instead of building an array value.
// Interface id {42534F4E-0000-0003-C000-000000000003}.
class IBSONDocumentEnumerator : public IInterface {
 public:
  // Goes back before the first document.
  virtual void Reset() = 0;
  // The next document; false after the last one.
  virtual bool Next(std::shared_ptr<IBSONDocument>& doc) = 0;
  // Loading: forgets the documents held, then receives the array's ones.
  virtual void Clear() = 0;
  virtual void Add(std::shared_ptr<IBSONDocument> doc) = 0;
};

// Interface id {42534F4E-0000-0001-C000-000000000001}.
class IBSONDocument : public IInterface, public IPersistStream {
 public:
  // The key's value, Null when the key is not in the document. The reference
  // stays valid until the document is changed.
  virtual const TVariant& Get_Item(std::string_view key) const = 0;
  virtual void Set_Item(std::string_view key, TVariant value) = 0;
  // A two-dimensional array [0..n−1, 0..1]: keys in column 0, values in
  // column 1, in element order.
  virtual TVariant ToVarArray() const = 0;
  // Empties the values for refilling the same keys: embedded documents are
  // cleared in place, everything else becomes Empty.
  virtual void Clear() = 0;

  // Element access in element order: Slot answers false for a slot that is
  // not part of the document (a key of an earlier load).
  virtual size_t SlotCount() const = 0;
  virtual bool Slot(size_t index, std::string_view& key, const TVariant*& value) const = 0;
  // Number of elements in the document.
  virtual size_t Count() const = 0;

  const TVariant& operator[](std::string_view key) const { return Get_Item(key); }
};
using IBSONDocumentPtr = std::shared_ptr<IBSONDocument>;

// The plain enumerator: a list of documents with a read position.
class TBSONDocumentEnumerator final : public IBSONDocumentEnumerator {
 public:
  TBSONDocumentEnumerator() = default;
  explicit TBSONDocumentEnumerator(std::vector<IBSONDocumentPtr> documents)
      : FDocuments(std::move(documents)) {}
  void Reset() override { FPosition = 0; }
  bool Next(IBSONDocumentPtr& doc) override;
  void Clear() override;
  void Add(IBSONDocumentPtr doc) override { FDocuments.push_back(std::move(doc)); }
  const std::vector<IBSONDocumentPtr>& Documents() const { return FDocuments; }

 private:
  std::vector<IBSONDocumentPtr> FDocuments;
  size_t FPosition = 0;
};

class TBSONDocument final : public IBSONDocument {
 public:
  TBSONDocument() = default;
  ~TBSONDocument() override;

  const TVariant& Get_Item(std::string_view key) const override;
  void Set_Item(std::string_view key, TVariant value) override;
  TVariant ToVarArray() const override;
  void Clear() override;
  size_t SlotCount() const override { return FElements.size(); }
  bool Slot(size_t index, std::string_view& key, const TVariant*& value) const override;
  size_t Count() const override;

  bool IsDirty() const override { return FModified; }
  // The class id {42534F4E-0000-0002-C000-000000000002}.
  static std::string_view GetClassID() { return "{42534F4E-0000-0002-C000-000000000002}"; }
  // Raises EInvalidOperation "Not implemented": the size is known only by encoding.
  [[noreturn]] static size_t GetSizeMax() { throw EInvalidOperation("Not implemented"); }
  void Save(std::string& out, bool clearDirty) override;
  void Load(std::string_view data, size_t& position) override;

  // Most documents and arrays nest deeper than this only by mistake or
  // malice; beyond it Save and Load refuse rather than exhaust the stack.
  static constexpr int MaxDepth = 200;

 private:
  struct TElement {
    int32_t Generation;
    std::string Key;
    TVariant Value;
  };
  bool FindKey(std::string_view key) const;
  // The hash index beside the element list, kept once a document holds more
  // than a few dozen keys; smaller ones are searched in element order.
  void IndexAdd(int32_t number);
  void RebuildIndex();
  void SaveAt(std::string& out, bool clearDirty, int depth);
  void LoadAt(std::string_view data, size_t& position, int depth);

  bool FModified = false;
  std::vector<TElement> FElements;
  std::vector<int32_t> FIndex;  // open addressing: element numbers, -1 free
  int32_t FGeneration = 0;
  mutable int32_t FLastFound = -1;
  mutable bool FLastHit = false;

  friend class TBSONCodec;
};

// A new empty document.
IBSONDocumentPtr NewBSONDocument();

// A document built from key/value pairs; a key followed by the text "["
// opens an embedded document under that key, the key "]" closes it.
IBSONDocumentPtr BuildBSON(const std::vector<TVariant>& values);

// Encodes a document into a new byte string (convenience over Save).
std::string BsonEncode(const IBSONDocumentPtr& doc);
// Decodes one document from bytes (convenience over Load); all bytes must
// belong to it.
IBSONDocumentPtr BsonDecode(std::string_view bytes);

// The 38-character braced GUID text of 16 bytes in the in-memory layout
// (upper-case digits), and back; GuidFromText answers false for a text that
// is no GUID.
std::string GuidToText(std::string_view bytes16);
bool GuidFromText(std::string_view text, std::string& bytes16);

// Milliseconds since 1970-01-01 of a date-time value, and back; no time-zone
// conversion.
int64_t DateTimeToUnixMs(double dateTime);
double UnixMsToDateTime(int64_t ms);
