#pragma once
// The row reader of JSON files. A file is read in one of three layouts: one
// object per line and objects over several lines are read object by object
// (object-stream mode), any other file as one document. A data item path
// names the value that holds the rows inside the document:
//   ""  or "{}"      the whole document
//   "[]"             the whole array (in a line layout: every object)
//   "orders"         the member orders
//   "data|items^0"   the first element of the member items of the member data
//   "[]^3"           in a line layout, the fourth object of the file
// Each row is one object (or one value). Its members become columns named by
// their dotted paths down to Sublevel levels; deeper objects and arrays are
// given as their compact JSON text. Column names come from the first row;
// where the first row has a plain value and a later row an object or an
// array, that row's column holds the object's or array's JSON text. A member
// that only later rows have is named once in the warnings (TakeWarnings),
// with the first row that holds it, and the rows holding such members are
// counted (LeftOutRecordCount).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/src/json/jsJSON.h"
#include "core/UReadWatch.h"
#include "core/UStringList.h"
#include "sources/UFileReader.h"
#include "sources/UJsonObjectReader.h"

class TJsonReader : public TFileReader {
 public:
  TJsonReader();
  ~TJsonReader() override;

  void SetDataItem(const std::string& path) { FDataItem = path; }
  const std::string& DataItem() const { return FDataItem; }
  // For showing only: an object's or array's JSON text in a value is cut
  // after this many bytes (0: whole), so a huge one costs only its head.
  void SetValueTextLimit(size_t bytes) { FValueTextLimit = bytes; }
  // Levels of nested objects that become columns; 0 reads like 1.
  void SetSublevel(int32_t level) { FSublevel = level; }
  int32_t Sublevel() const { return FSublevel; }

  int32_t RecNo() override;
  void Open() override;
  // Opens for the preview: a row whose object cannot be parsed reads as
  // empty values instead of failing.
  void OpenForSample(int32_t rows) override;
  void Close() override;
  void GotoIndex(int32_t index) override;
  bool HasNext() override;
  // Moves to the next row. In a line layout an object that cannot be parsed
  // does not stop the reader: reading that row's values raises the parser's
  // message and the line, so the row counts as a read error.
  void Next() override;
  std::string ColumnName(int32_t index) override;
  std::string_view ColumnValue(int32_t index) override;
  // A JSON null (its value reads "null"); the string "null" is no null.
  bool ColumnIsNull(int32_t index) override;
  int32_t RowCount() override;
  int32_t ColumnCount() override;
  TStringList TakeWarnings() override;
  int32_t LeftOutRecordCount() override;

  // How a file holds its objects.
  enum class TLayout { Document, OneObjectPerLine, MultiLineObjects };
  // A file read once ahead (on another thread, say) and shared by the
  // readers of one page: its layout and, for one document, its parsed tree.
  struct TDocument {
    // A big tree's memory goes back to the system with it.
    ~TDocument();
    std::string FileName;
    int64_t ModifiedNs = 0;
    int64_t Size = 0;
    TLayout Layout = TLayout::Document;
    TjsJSONValuePtr Root;  // the one document (null for the line layouts)
  };
  // Probes the layout and parses a one-document file; the parse reports its
  // progress to `watch` (may be null) and stops with EReadStopped when the
  // watch is stopped. Raises the errors Open raises for the file.
  static std::shared_ptr<const TDocument> ReadDocument(const std::string& fileName, TReadWatch* watch);
  // Open takes the document instead of reading the file again while the
  // reader's file is that file, unchanged. Without one, Open takes a
  // document that ReadDocument made for the file and someone still holds.
  void SetDocument(std::shared_ptr<const TDocument> document) { FDocument = std::move(document); }

  // Opens with `path` and tells whether it gives at least one column, or
  // locates an empty list (a file that holds no records).
  bool TestDataItem(const std::string& path);
  // The first member name of the document (opened with "{}"); EListError
  // when it has none.
  std::string GetFirstItemName();

  const TStringList& ColumnNames() const { return FColumnNames; }
  const TStringList& ItemNames() const { return FItemNames; }
  const std::string& CurrentItemName() const { return FCurrentItemName; }
  const std::string& CurrentSegment() const { return FCurrentSegment; }
  bool ObjectStream() const { return FObjectStream; }
  TJsonObjectReader* ObjectReader() const { return FObjectReader.get(); }
  int32_t RowIndex() const { return FRowIndex; }

  // The file's text with a wrapper taken off that keeps it from parsing: a
  // JSONP callback ("data(...)"), leading "#" lines, text before the first
  // "{", or braces around an array ("{[...]}").
  static std::string RepairJsonText(std::string_view text);

 private:
  void OpenJsonFile();
  void LocateDataItem();
  void FetchColumnNames();
  void FetchItemNames();
  void FetchDataList();
  // Parses the current object of the object reader into FCurrentDoc. Failures
  // are kept in FRowError.
  void LoadStreamObject();
  // Parses a whole document; text after its value raises the "maybe not a
  // valid JSON file" error.
  static TjsJSONValuePtr ParseDocumentText(const std::string& fileName, std::string_view text,
                                           const TjsJSONValue::TStep& step);
  // ParseDocumentText, and when it fails, again on the repaired text.
  static TjsJSONValuePtr ParseFileText(const std::string& fileName, const std::string& text,
                                       const TjsJSONValue::TStep& step);
  // The document read ahead for the file, when it is still current.
  const TDocument* ReadAhead();
  // Parses the text of one object of a line layout; on failure answers null
  // and the message (the line included) in `error`.
  TjsJSONValuePtr ParseStreamObject(std::string& error);

  void WalkColumns(const TjsJSONValue* value, std::string& prefix, int32_t level, bool top);
  void WalkData(const TjsJSONValue* value, std::string& prefix, int32_t level, bool top);
  void AddColumn(const std::string& name);
  void SetValue(const std::string& name, const TjsJSONValue* value);
  // A member of the current row that no column takes: counted, and named
  // the first time.
  void NoteLeftOut(const std::string& name);
  void ClearValues();

  TjsJSONValuePtr FRoot;        // the document, or in a line layout the first object
  TjsJSONValuePtr FCurrentDoc;  // in a line layout, the object read last
  std::shared_ptr<const TDocument> FDocument;  // read ahead (SetDocument)
  const TjsJSONValue* FRootAhead = nullptr;    // its tree while open
  const TjsJSONValue* FCurrent = nullptr;
  std::string FCurrentItemName;
  std::string FCurrentSegment;
  std::string FDataItem;
  int32_t FSublevel = 0;
  size_t FValueTextLimit = 0;
  int32_t FRowTotal = 0;
  TStringList FItemNames;
  TStringList FColumnNames;
  int32_t FRowIndex = 0;
  bool FObjectStream = false;
  // Rows are the objects of the line layout (not values inside one of them).
  bool FStreamRows = false;
  bool FAtEnd = false;  // the line layout has no object for the current row
  bool FLenient = false;
  std::string FRowError;  // why the current row's object could not be read
  // In a line layout whose first object cannot be parsed: why. The columns
  // then come from the first object that can.
  std::string FFirstObjectError;
  std::unique_ptr<TJsonObjectReader> FObjectReader;

  // Values of the current row, by column index (empty where the row has
  // none): views into the current tree or into FBuffers.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, int32_t, TNameHash, std::equal_to<>> FColumnIndex;
  std::vector<std::string_view> FValues;
  std::vector<char> FNulls;  // per column: the current row holds a JSON null
  std::vector<std::string> FBuffers;  // compact JSON of objects and arrays
  std::string FPath;  // scratch for the dotted path of a walk
  // Columns that the first row gave a plain value (or an array of no
  // objects) although they stood where objects are walked: a later row's
  // object or array there is given to the column as its JSON text.
  std::vector<std::string> FValueBranches;
  bool IsValueBranch(std::string_view path) const;
  // Per SetValue call of a row's walk, the column it found in the row before.
  std::vector<int32_t> FWalkColumns;
  size_t FWalkCall = 0;
  // Members that no column takes, named once per Open.
  std::unordered_map<std::string, int32_t, TNameHash, std::equal_to<>> FLeftOutNames;
  bool FLeftOutCapped = false;  // more names than are named
  int32_t FLeftOutRecords = 0;  // rows with such a member since GotoIndex
  int32_t FLeftOutRow = -1;     // the row counted last
  TStringList FWarnings;
  bool FNoRecords = false;  // the path locates an empty list
};
