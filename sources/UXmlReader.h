#pragma once
// The row reader of XML files. A data item path names the repeating record
// element: "<catalog>|<books>|<book>" walks from the root (whose name is not
// compared) through books and reads every book element as one row; the
// angle brackets may be left out ("catalog|books|book" reads the same); a path
// without "|" reads the root element itself as the one row. A record's
// attributes and child elements, down to Sublevel levels, become the columns,
// named by their dotted paths (id, title, author.name); namespace
// declarations (xmlns, xmlns:prefix) are no data. An element that holds
// child elements or attributes where no level remains is left out, and
// named: those of the first record once when the file opens, one that only
// a later record holds at that record. Records whose elements all are left
// out give no columns: a run refuses them, saying why (NoColumnsReason),
// rather than store documents that hold nothing. Column names come
// from the first record; a name repeated within a record (<a>1</a><a>2</a>)
// gives one column per occurrence. Element names match without regard to
// letter case. A value of a later record that no column takes is named once
// per path in the warnings (TakeWarnings) and its record counted
// (LeftOutRecordCount). When the path's last name matches no element, the
// element located before it is the one record; a warning says so, and
// OpenForRead refuses it when it gives no column. An element without child
// elements there holds no records: no row, and a warning says the file holds
// none; so does a root read as the one record that has no child elements,
// attributes or text (<r/>).
//
// The parsed document comes from the process-wide TXmlDocCache and is shared
// with other readers of the same file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/src/xml/SimpleXml.h"
#include "core/UStringList.h"
#include "sources/UDuplicateColumnIndicator.h"
#include "sources/UFileReader.h"

// The names quoted and joined by ", ", the first few of a long list
// ("and N more").
std::string QuotedNameList(const TStringList& names);

class TXmlReader : public TFileReader {
 public:
  // Records with this many child elements or more are read from the first
  // child of each name only (such records hold lists, not fields).
  static constexpr int32_t cSampleChildCount = 500;

  TXmlReader();
  ~TXmlReader() override;

  const std::string& DataItem() const { return FDataItem; }
  void SetDataItem(const std::string& path) { FDataItem = path; }
  // Element levels below the record that become columns; 0 reads like 1.
  int32_t Sublevel() const { return FSublevel; }
  void SetSublevel(int32_t level) { FSublevel = level; }

  int32_t RecNo() override;
  // " Row " + RecNo.
  std::string PositionText() override;
  // Loads the document (cached), finds the records and the columns and reads
  // the first row. Raises "File \"name\" maybe not a valid XML file." when it
  // has no root element, an error naming the file when it has more than one
  // top-level element, and "List index out of bounds (0)" when an element of
  // the path's middle is missing.
  void Open() override;
  // Open; raises the warning about a last name that matches no element when
  // the element read instead gives no column, and NoColumnsReason +
  // " Nothing is imported." when records give none (nothing to import).
  void OpenForRead() override;
  // Nothing: the document stays cached and the row stays.
  void Close() override;
  // Rows count from 1; an index beyond the last row leaves the reader past
  // its end.
  void GotoIndex(int32_t index) override;
  bool HasNext() override;
  // Past the last row the values are empty; one step further raises.
  void Next() override;
  std::string ColumnName(int32_t index) override;
  std::string_view ColumnValue(int32_t index) override;
  int32_t RowCount() override;
  int32_t ColumnCount() override;
  TStringList TakeWarnings() override;
  int32_t LeftOutRecordCount() override;
  // Why records are there but give no column (their elements hold child
  // elements or attributes, which the sublevel leaves out), or empty.
  std::string NoColumnsReason() override;

  // Takes the file's document from the cache.
  void LoadDocument();
  // Lets go of the document (the next Open takes it again).
  void ReleaseDocument();
  // RootName := the name of the file's first element, read from its first
  // lines as text (no parsing): declarations, processing instructions,
  // comments and a DOCTYPE before it are skipped.
  void DetectRootName();
  // ChildNodeNames := the names of the child elements of the element that
  // DataItem designates (every segment after the first walked), each name
  // once. Needs only the file name.
  void FetchChildNodeNames();
  // Opens with `path` and tells whether it gives at least one column, or
  // finds a file that holds no records under it; errors of Open pass to
  // the caller.
  bool TestDataItem(const std::string& path);

  const std::string& RootName() const { return FRootName; }
  const TStringList& ChildNodeNames() const { return FChildNodeNames; }
  const TStringList& ColumnNames() const { return FColumnNames; }
  const std::string& RecordTag() const { return FRecordTag; }
  // The column paths of the elements that the sublevel leaves out (they hold
  // child elements or attributes), those of the first record first, then
  // those that later records read so far held; each once.
  const TStringList& LeftOutElements() const { return FLeftOut; }
  // Sublevel, 1 for 0.
  int32_t EffectiveSublevel() const;
  // Why the path's last name found no record, or empty.
  const std::string& RecordNotFound() const { return FRecordNotFound; }
  const TSimpleXml* Document() const { return FDocument.get(); }
  const TXmlNode* DataNode() const { return FDataNode; }
  const std::vector<TXmlNode*>& RecordNodes() const { return FRecordNodes; }
  int32_t RowIndex() const { return FRowIndex; }
  bool ChildNamesMode() const { return FChildNamesMode; }
  TDuplicateColumnIndicator& DuplicateIndicator() { return FDuplicateIndicator; }

  // The children of node that a walk visits: all of them, or with
  // cSampleChildCount children or more the first child of each name.
  static void SampleChildIndexes(const TXmlNode* node, std::vector<const TXmlNode*>& children);

 private:
  void LocateDataItem();
  void CountRows();
  void FetchColumnNames();
  void FetchDataList();
  // Walks node for columns (names) or for the values of the current row;
  // FPath holds the node's column path.
  void WalkNode(const TXmlNode* node, int32_t levels, bool values);
  // Column path p (FPath) of a value: its name or its value.
  void AddColumn(const TXmlNode* valueNode, bool values);
  void SetColumnValue(std::string_view path, const TXmlNode* valueNode);
  void NoteLeftOut(bool values);
  void ReportUnplaced(std::string_view path, std::string_view what);
  void ClearDataList();
  const TXmlNode* CurrentRecord() const;

  std::shared_ptr<const TSimpleXml> FDocument;
  int32_t FRowCount = 0;
  std::vector<TXmlNode*> FRecordNodes;
  TStringList FChildNodeNames;
  std::string FRootName;
  std::string FDataItem;
  int32_t FSublevel = 0;
  const TXmlNode* FDataNode = nullptr;
  std::string FRecordTag;
  TStringList FColumnNames;
  std::vector<std::string> FRowValues;
  std::vector<char> FRowFilled;  // columns given a value in this record
  int32_t FRowIndex = 0;
  bool FChildNamesMode = false;
  TDuplicateColumnIndicator FDuplicateIndicator;

  std::string FPath;  // scratch: the column path being walked
  std::vector<std::vector<const TXmlNode*>> FChildScratch;  // per walk depth
  size_t FWalkDepth = 0;
  // Paths whose values found no column, reported once per Open.
  struct TPathHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
  };
  std::unordered_set<std::string, TPathHash, std::equal_to<>> FUnplacedPaths;
  bool FUnplacedCapped = false;  // more paths than are named
  int32_t FLeftOutRecords = 0;   // records with an unplaced value since GotoIndex
  int32_t FLeftOutRow = -1;      // the row counted last
  bool FRecordTagGiven = false;  // the path names a record element
  std::string FRecordNotFound;
  bool FNoRecords = false;  // the path's element has no child elements
  TStringList FWarnings;
  TStringList FLeftOut;  // elements the sublevel leaves out, in order
  std::unordered_set<std::string, TPathHash, std::equal_to<>> FLeftOutSeen;
};
