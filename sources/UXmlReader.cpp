#include "sources/UXmlReader.h"

#include "common/src/xml/UxdCodepages.h"
#include "core/UException.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "sources/UBlockTextReader.h"
#include "sources/UXmlDocCache.h"

namespace {

// Values of unknown paths are reported this many times per Open at most.
constexpr size_t cMaxUnplacedReports = 50;
// Elements that the sublevel leaves out are named this many times per Open
// at most.
constexpr size_t cMaxLeftOutNames = 50;
// A list of names in one line shows this many.
constexpr size_t cShownNames = 8;

bool IsChildElement(const TXmlNode* node) { return node->NodeKind() == xeElement; }

bool HasChildElement(const TXmlNode* node) {
  const int n = node->NodeCount();
  for (int i = node->LeadingNodeCount(); i < n; ++i)
    if (IsChildElement(node->GetNodes(i))) return true;
  return false;
}

// xmlns="..." and xmlns:prefix="..." declare namespaces: they are no data.
bool IsNamespaceDeclaration(std::string_view name) {
  return name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':');
}

bool IsDataAttribute(const TXmlNode* node) {
  return node->NodeKind() == xeAttribute && !IsNamespaceDeclaration(node->Name());
}

bool HasAttributes(const TXmlNode* node) {
  const int lead = node->LeadingNodeCount();
  for (int i = 0; i < lead; ++i)
    if (IsDataAttribute(node->GetNodes(i))) return true;
  return false;
}

// An element without child elements, attributes or text of its own.
bool HoldsNothing(const TXmlNode* node) {
  if (HasChildElement(node) || HasAttributes(node)) return false;
  std::string text;
  node->ValueInto(text);
  return text.empty();
}

// Only elements are records or steps of a path: an attribute or a text
// never stands for a record, whatever its name.
void ElementsNamed(const TXmlNode* node, std::string_view name, std::vector<TXmlNode*>& list) {
  list.clear();
  if (const TXmlChildGroups* grouped = TXmlDocCache::ChildGroups(node)) {
    for (const std::vector<TXmlNode*>& group : grouped->Groups)
      if (SameXmlName(group.front()->Name(), name)) {
        list = group;
        break;
      }
    return;
  }
  const int n = node->NodeCount();
  for (int i = node->LeadingNodeCount(); i < n; ++i) {
    TXmlNode* sub = node->GetNodes(i);
    if (IsChildElement(sub) && SameXmlName(sub->Name(), name)) list.push_back(sub);
  }
}

// The element name of a path segment: the text between the first "<" and
// the next ">" (the rest when no ">" follows), or the segment itself,
// trimmed, when it has no "<" ("books" and "<books>" name the same element).
std::string_view SegmentName(std::string_view segment) {
  const size_t open = segment.find('<');
  if (open == std::string_view::npos) return TrimView(segment);
  const size_t close = segment.find('>', open + 1);
  return close == std::string_view::npos ? segment.substr(open + 1) : segment.substr(open + 1, close - open - 1);
}

std::string_view After(std::string_view text, std::string_view marker) {
  const size_t p = text.find(marker);
  return p == std::string_view::npos ? std::string_view() : text.substr(p + marker.size());
}

std::string_view Before(std::string_view text, std::string_view marker) {
  const size_t p = text.find(marker);
  return p == std::string_view::npos ? std::string_view() : text.substr(0, p);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string QuotedNameList(const TStringList& names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < cShownNames; ++i) text += (i ? ", \"" : "\"") + names[i] + "\"";
  if (names.size() > cShownNames) text += " and " + std::to_string(names.size() - cShownNames) + " more";
  return text;
}

TXmlReader::TXmlReader() { FHasHeader = true; }

TXmlReader::~TXmlReader() = default;

int32_t TXmlReader::RecNo() { return FRowIndex + 1; }

std::string TXmlReader::PositionText() { return " Row " + std::to_string(FRowIndex + 1); }

void TXmlReader::LoadDocument() {
  std::shared_ptr<const TSimpleXml> document = TXmlDocCache::GetDocument(FFileName);
  if (document != FDocument) {
    // Nodes of the previous document are no longer ours to read.
    FRecordNodes.clear();
    FDataNode = nullptr;
    FRowCount = 0;
  }
  FDocument = std::move(document);
}

void TXmlReader::ReleaseDocument() {
  std::vector<TXmlNode*>().swap(FRecordNodes);
  FDataNode = nullptr;
  FRowCount = 0;
  FDocument.reset();
}

void TXmlReader::Open() {
  LogFileInfo();
  FRowIndex = 0;
  FChildNodeNames.clear();
  FChildNamesMode = false;
  FUnplacedPaths.clear();
  FUnplacedCapped = false;
  FLeftOutRecords = 0;
  FLeftOutRow = -1;
  FRecordNotFound.clear();
  FNoRecords = false;
  FWarnings.clear();
  FLeftOut.clear();
  FLeftOutSeen.clear();
  LoadDocument();
  const TXmlNode* root = FDocument->Root();
  if (!root) throw Exception("File \"" + FFileName + "\" maybe not a valid XML file.");
  for (const TXmlNode* node : FDocument->RootNodes()) {
    if (node != root && IsChildElement(node))
      throw Exception("File \"" + FFileName + "\" is not a valid XML file: it has more than one root element (\"" +
                      std::string(node->Name()) + "\" after \"" + std::string(root->Name()) + "\").");
  }
  LocateDataItem();
  CountRows();
  FetchColumnNames();
  if (!FLeftOut.empty() && !FColumnNames.empty()) {
    FWarnings.push_back("XmlReader: Sublevel " + std::to_string(EffectiveSublevel()) + " leaves out the element" +
                        (FLeftOut.size() == 1 ? " " : "s ") + QuotedNameList(FLeftOut) + " of the records of file \"" +
                        FFileName + "\": " + (FLeftOut.size() == 1 ? "it holds" : "they hold") +
                        " child elements or attributes. Raise To Sublevel to read " +
                        (FLeftOut.size() == 1 ? "it." : "them."));
  }
  if (!FRecordNotFound.empty()) {
    std::string line = FRecordNotFound + "; the element \"" + std::string(FDataNode->Name()) +
                       "\" itself is read as the one record.";
    TLog::GetGlobalLogger().Log(LOG_LEVEL_WARN, line);
    FWarnings.push_back(std::move(line));
  }
  FetchDataList();
}

void TXmlReader::OpenForRead() {
  Open();
  if (!FColumnNames.empty()) return;
  if (!FRecordNotFound.empty()) {
    FWarnings.clear();
    throw Exception(FRecordNotFound + "; the element \"" + std::string(FDataNode->Name()) +
                    "\" itself gives no column, so nothing is imported.");
  }
  // Records that give nothing would be stored as documents that hold
  // nothing.
  const std::string why = NoColumnsReason();
  if (why.empty()) return;
  FWarnings.clear();
  throw Exception(why + " Nothing is imported.");
}

std::string TXmlReader::NoColumnsReason() {
  if (FRowCount == 0 || !FColumnNames.empty() || !FDataNode) return {};
  if (!FRecordNotFound.empty())
    return FRecordNotFound + "; the element \"" + std::string(FDataNode->Name()) + "\" itself gives no column.";
  const std::string level = std::to_string(EffectiveSublevel());
  const std::string what = FRecordNodes.empty()
                               ? "The element \"" + std::string(FDataNode->Name()) + "\", read as the one record of file \"" +
                                     FFileName + "\", gives"
                               : "The records of the data item \"" + FDataItem + "\" in file \"" + FFileName + "\" give";
  std::string elements;
  if (!FLeftOut.empty())
    elements = (FLeftOut.size() == 1 ? " element " : " elements ") + QuotedNameList(FLeftOut) +
               (FLeftOut.size() == 1 ? " holds" : " hold");
  else
    elements = " elements hold";
  return what + " no columns at Sublevel " + level + ": " + (FRecordNodes.empty() ? "its" : "their") + elements +
         " child elements or attributes. Raise To Sublevel, or choose another data item.";
}

int32_t TXmlReader::EffectiveSublevel() const { return FSublevel < 1 ? 1 : FSublevel; }

void TXmlReader::Close() {}

void TXmlReader::LocateDataItem() {
  TLogger& log = TLog::GetGlobalLogger();
  log.Debug("XmlReader.LocateDataItem: " + FDataItem);
  try {
    FDataNode = FDocument->Root();
    FRecordTagGiven = false;
    if (FDataItem.empty() || FDataItem.find('|') == std::string::npos) {
      FRecordTag.clear();
      return;
    }
    const std::string path = Trim(FDataItem);
    std::vector<std::string_view> segments;
    size_t start = 0;
    for (;;) {
      const size_t bar = path.find('|', start);
      if (bar == std::string::npos) {
        segments.push_back(std::string_view(path).substr(start));
        break;
      }
      segments.push_back(std::string_view(path).substr(start, bar - start));
      start = bar + 1;
    }
    const size_t k = segments.size();
    const size_t walked = FChildNamesMode ? k - 1 : k - 2;
    for (size_t j = 1; j <= walked; ++j) {
      ElementsNamed(FDataNode, SegmentName(segments[j]), FRecordNodes);
      if (FRecordNodes.empty()) RaiseListIndexError(0);
      FDataNode = FRecordNodes[0];
    }
    if (!FChildNamesMode) {
      // Read as the middle names are: "book", " book" and "<book>" alike.
      FRecordTag = std::string(SegmentName(segments[k - 1]));
      FRecordTagGiven = true;
    }
  } catch (const Exception& e) {
    log.Debug("XmlReader.LocateDataItem: " + e.Message());
    FDataNode = nullptr;
    FRecordNodes.clear();
    FRowCount = 0;
    throw Exception(e.Message());
  }
}

void TXmlReader::CountRows() {
  ElementsNamed(FDataNode, FRecordTag, FRecordNodes);
  FRowCount = FRecordNodes.empty() ? 1 : static_cast<int32_t>(FRecordNodes.size());
  if (!FRecordNodes.empty()) return;
  // An export with nothing in it (<r></r>, <r/>): no record, not one record
  // of the empty parent. Read as the one record itself, the element must
  // hold something of its own.
  const bool empty = FRecordTagGiven ? !HasChildElement(FDataNode) : HoldsNothing(FDataNode);
  if (empty) {
    FRowCount = 0;
    FNoRecords = true;
    std::string line = "File \"" + FFileName + "\" holds no records: the data item \"" + FDataItem +
                       "\" locates the element \"" + std::string(FDataNode->Name()) + "\", which has no child elements" +
                       (FRecordTagGiven ? "." : ", attributes or text.");
    TLog::GetGlobalLogger().Info(line);
    FWarnings.push_back(std::move(line));  // into the run's log
    return;
  }
  if (!FRecordTagGiven) return;
  FRecordNotFound = "The data item \"" + FDataItem + "\" of file \"" + FFileName + "\" matches no element \"" +
                    FRecordTag + "\" under \"" + std::string(FDataNode->Name()) + "\"";
}

const TXmlNode* TXmlReader::CurrentRecord() const {
  return FRecordNodes.empty() ? FDataNode : FRecordNodes[static_cast<size_t>(FRowIndex)];
}

void TXmlReader::FetchColumnNames() {
  FColumnNames.clear();
  FPath.clear();
  FWalkDepth = 0;
  if (FRowCount == 0) {
    // No record gives no column.
    FRowValues.clear();
    FDuplicateIndicator.SetColumns(&FColumnNames);
    return;
  }
  WalkNode(FRecordNodes.empty() ? FDataNode : FRecordNodes[0], FSublevel, false);
  FRowValues.assign(FColumnNames.size(), std::string());
  FDuplicateIndicator.SetColumns(&FColumnNames);
}

void TXmlReader::FetchDataList() {
  ClearDataList();
  if (FRowCount == 0) return;
  FDuplicateIndicator.ResetOccurrences();
  FPath.clear();
  FWalkDepth = 0;
  WalkNode(CurrentRecord(), FSublevel, true);
}

void TXmlReader::SampleChildIndexes(const TXmlNode* node, std::vector<const TXmlNode*>& children) {
  children.clear();
  const int n = node->NodeCount();
  const bool sample = node->ContainerCount() >= cSampleChildCount;
  if (sample)
    if (const TXmlChildGroups* grouped = TXmlDocCache::ChildGroups(node)) {
      for (const std::vector<TXmlNode*>& group : grouped->Groups) children.push_back(group.front());
      return;
    }
  for (int i = node->LeadingNodeCount(); i < n; ++i) {
    const TXmlNode* child = node->GetNodes(i);
    if (!IsChildElement(child)) continue;
    if (sample) {
      bool seen = false;
      for (const TXmlNode* kept : children) {
        if (SameXmlName(kept->Name(), child->Name())) {
          seen = true;
          break;
        }
      }
      if (seen) continue;
    }
    children.push_back(child);
  }
}

// The node's own text is a column when it has no child elements; then its
// attributes (namespace declarations are none); then its children: a child
// without children and attributes is a value, any other child is walked
// while levels remain and left out (and named) where none remains.
void TXmlReader::WalkNode(const TXmlNode* node, int32_t levels, bool values) {
  const size_t base = FPath.size();
  if (base) FPath += '.';
  const size_t prefix = FPath.size();
  const int lead = node->LeadingNodeCount();
  const bool hasChildren = node->ContainerCount() > 0;
  if (!hasChildren) {
    FPath.append(node->Name());
    AddColumn(node, values);
    FPath.resize(prefix);
  }
  for (int i = 0; i < lead; ++i) {
    const TXmlNode* attribute = node->GetNodes(i);
    if (!IsDataAttribute(attribute)) continue;
    FPath.append(attribute->Name());
    AddColumn(attribute, values);
    FPath.resize(prefix);
  }
  if (hasChildren) {
    // One child list per depth, kept between records.
    const size_t depth = FWalkDepth++;
    if (FChildScratch.size() <= depth) FChildScratch.resize(depth + 1);
    std::vector<const TXmlNode*> children;
    children.swap(FChildScratch[depth]);
    SampleChildIndexes(node, children);
    for (const TXmlNode* child : children) {
      FPath.append(child->Name());
      if (child->ContainerCount() == 0 && !HasAttributes(child))
        AddColumn(child, values);
      else if (levels > 1)
        WalkNode(child, levels - 1, values);
      else if (values && FDuplicateIndicator.IndexOfColumn(FPath) >= 0)
        // The first record gave this element a column; here it holds child
        // elements or attributes, so its value is not read: the record is
        // not whole.
        ReportUnplaced(FPath, "holds child elements or attributes in this record, where the first record gives it "
                              "a column: Sublevel " +
                                  std::to_string(EffectiveSublevel()) +
                                  " leaves its value out. Raise To Sublevel to read it.");
      else
        NoteLeftOut(values);
      FPath.resize(prefix);
    }
    children.swap(FChildScratch[depth]);
    --FWalkDepth;
  }
  FPath.resize(base);
}

// The element at FPath is one the sublevel leaves out. Those of the first
// record are named when the file opens; one that only a later record holds
// is named as it comes.
void TXmlReader::NoteLeftOut(bool values) {
  if (FLeftOutSeen.find(std::string_view(FPath)) != FLeftOutSeen.end()) return;
  if (FLeftOutSeen.size() >= cMaxLeftOutNames) return;
  FLeftOutSeen.emplace(FPath);
  FLeftOut.push_back(FPath);
  if (!values) return;
  FWarnings.push_back(HeldValueLine("XmlReader", FRowIndex + 1, FFileName, "the element \"" + FPath + "\"",
                                    "holds child elements or attributes: Sublevel " +
                                        std::to_string(EffectiveSublevel()) +
                                        " leaves it out. Raise To Sublevel to read it."));
}

void TXmlReader::AddColumn(const TXmlNode* valueNode, bool values) {
  if (values)
    SetColumnValue(FPath, valueNode);
  else
    FColumnNames.push_back(FPath);
}

void TXmlReader::SetColumnValue(std::string_view path, const TXmlNode* valueNode) {
  const int32_t i = FDuplicateIndicator.IndexOfColumn(path);
  if (i >= 0) {
    const size_t column = static_cast<size_t>(i);
    // A name the first record had once comes again: the later value is kept.
    if (FRowFilled[column]) ReportUnplaced(path, "has one column but occurs more than once in the record; "
                                                 "only its last value is read.");
    FRowFilled[column] = 1;
    valueNode->ValueInto(FRowValues[column]);
    return;
  }
  ReportUnplaced(path, kNoColumnReason);
}

// Columns come from the first record; say once per path what is left out,
// and count the records it is left out of.
void TXmlReader::ReportUnplaced(std::string_view path, std::string_view what) {
  if (FLeftOutRow != FRowIndex) {
    FLeftOutRow = FRowIndex;
    ++FLeftOutRecords;
  }
  if (FUnplacedPaths.find(path) != FUnplacedPaths.end()) return;
  std::string line;
  if (FUnplacedPaths.size() >= cMaxUnplacedReports) {
    if (FUnplacedCapped) return;
    FUnplacedCapped = true;
    line = "XmlReader: more names of file \"" + FFileName + "\" have no column than are named here (" +
           std::to_string(cMaxUnplacedReports) + "); their values are not read either.";
  } else {
    FUnplacedPaths.emplace(path);
    line = HeldValueLine("XmlReader", FRowIndex + 1, FFileName, "\"" + std::string(path) + "\"", what);
  }
  TLog::GetGlobalLogger().Log(LOG_LEVEL_WARN, line);
  FWarnings.push_back(std::move(line));
}

TStringList TXmlReader::TakeWarnings() {
  TStringList lines;
  lines.swap(FWarnings);
  return lines;
}

int32_t TXmlReader::LeftOutRecordCount() { return FLeftOutRecords; }

void TXmlReader::ClearDataList() {
  for (std::string& value : FRowValues) value.clear();
  FRowFilled.assign(FRowValues.size(), 0);
}

void TXmlReader::GotoIndex(int32_t index) {
  if (!FDataNode) throw Exception("The file is not open: " + FFileName);
  if (index < 1) index = 1;
  FLeftOutRecords = 0;
  FLeftOutRow = -1;
  if (index > FRowCount) {
    FRowIndex = FRowCount;
    ClearDataList();
    return;
  }
  FRowIndex = index - 1;
  FetchDataList();
}

bool TXmlReader::HasNext() { return FRowIndex < FRowCount; }

void TXmlReader::Next() {
  const int32_t next = FRowIndex + 1;
  if (next > FRowCount)
    throw Exception("TXmlReader.Next row index " + std::to_string(next) + " out of range, should little than " +
                    std::to_string(FRowCount));
  if (!FDataNode) throw Exception("The file is not open: " + FFileName);
  FRowIndex = next;
  if (FRowIndex < FRowCount)
    FetchDataList();
  else
    ClearDataList();
}

std::string TXmlReader::ColumnName(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(FColumnNames.size())) RaiseListIndexError(index);
  return FColumnNames[static_cast<size_t>(index)];
}

std::string_view TXmlReader::ColumnValue(int32_t index) {
  const int32_t count = ColumnCount();
  if (index < 0 || index > count - 1)
    throw Exception("TXmlReader.ColumnValue column index " + std::to_string(index) +
                    " out of range, should little than " + std::to_string(count) + " in line index " +
                    std::to_string(FRowIndex));
  return FRowValues[static_cast<size_t>(index)];
}

int32_t TXmlReader::RowCount() { return FRowCount; }

int32_t TXmlReader::ColumnCount() { return static_cast<int32_t>(FColumnNames.size()); }

bool TXmlReader::TestDataItem(const std::string& path) {
  FDataItem = path;
  Open();
  // A file that holds no records under the path fits it as well.
  const bool fits = ColumnCount() > 0 || FNoRecords;
  Close();
  return fits;
}

void TXmlReader::FetchChildNodeNames() {
  FChildNamesMode = true;
  LoadDocument();
  FChildNodeNames.clear();
  if (!FDocument->Root()) return;
  LocateDataItem();
  std::vector<const TXmlNode*> children;
  SampleChildIndexes(FDataNode, children);
  for (const TXmlNode* child : children) {
    bool known = false;
    for (const std::string& name : FChildNodeNames) {
      if (SameXmlName(name, child->Name())) {
        known = true;
        break;
      }
    }
    if (!known) FChildNodeNames.emplace_back(child->Name());
  }
  // The walk left the path's node as the data node; rows are read again only
  // after the next Open.
  FRecordNodes.clear();
  FDataNode = nullptr;
  FRowCount = 0;
}

void TXmlReader::DetectRootName() {
  const std::string lines = ReadFileFirstLinesText(FFileName, 100);
  std::string_view text = TrimView(lines);
  FRootName.clear();
  if (text.empty()) return;
  // Declarations, processing instructions, comments and a DOCTYPE, in any
  // order, come before the root element.
  for (;;) {
    if (StartsWith(text, "<?")) {
      text = TrimView(After(text, "?>"));
    } else if (StartsWith(text, "<!--")) {
      text = TrimView(After(text, "-->"));
    } else if (StartsWith(text, "<!DOCTYPE")) {
      if (Before(text, ">").find('[') != std::string_view::npos) text = After(text, "]");
      text = TrimView(After(text, ">"));
    } else {
      break;
    }
  }
  text = After(text, "<");
  size_t end = 0;
  while (end < text.size()) {
    const char c = text[end];
    if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
    ++end;
  }
  FRootName = std::string(text.substr(0, end));
}
