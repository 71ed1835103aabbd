/*
 * Turns a JSON file into rows and columns. Open finds the file's layout, gets a parsed tree or the
 * first object of a stream, follows the data item path to the value that holds the rows, names the
 * columns from the first record and loads the first row. Next and GotoIndex then move to a row and
 * refill the values, which ColumnValue hands out. Many of those values are views into the current
 * tree, so they are cleared or refilled when the tree goes. A tree read ahead by ReadDocument is
 * shared through a registry and used while the file is unchanged.
 */
#include "sources/UJsonReader.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "common/src/json/jsXPlatform.h"
#include "core/ULog.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "sources/UJsonUtil.h"

namespace {

// ParseFileText searches messages for this phrase to tell text after a complete value from a
// syntax error, so the place that throws and the place that searches must share it.
const char* const kNotValidJson = "maybe not a valid JSON file";

// Members without a column are named this many times per Open at most.
constexpr size_t kMaxLeftOutNames = 50;

TLogger& Log() { return TLog::GetGlobalLogger(); }

// Where the significant text after a parsed value starts; text.size() when
// only blanks, comments ("//", "/* */", "#" to the end of the line), commas
// and semicolons follow. A NUL ends the text, as it ends a parse.
size_t FindTrailingText(std::string_view text, size_t from) {
  // With from at 7, {"a":1}, // end gives the text's size, while {"a":1} x gives 8, the place of
  // the x.
  size_t i = from;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '\0') return n;
    if (static_cast<unsigned char>(c) <= 0x20 || c == ',' || c == ';') {
      ++i;
    } else if (c == '#' || (c == '/' && i + 1 < n && text[i + 1] == '/')) {
      size_t eol = text.find_first_of("\r\n", i);
      i = eol == std::string_view::npos ? n : eol;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else {
      return i;
    }
  }
  return n;
}

// "line L, col C" of a byte offset, columns counted in characters from 1.
std::string LineColText(std::string_view text, size_t offset) {
  int64_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  const size_t col = Utf8Length(text.substr(lineStart, offset - lineStart)) + 1;
  return "line " + IntToStr(line) + ", col " + IntToStr(int64_t(col));
}

bool IsCallbackNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '.';
}

// The text inside a JSONP callback "name(...)" (a final ";" allowed), or false.
bool UnwrapCallback(std::string_view text, std::string& inner) {
  size_t i = 0;
  // A digit or a bracket at the start rules a callback out, so plain numbers and arrays are not
  // taken apart. cb({"a":1}); gives {"a":1}; a missing final ")" is accepted.
  if (text.empty() || (text[0] >= '0' && text[0] <= '9') || !IsCallbackNameChar(text[0])) return false;
  while (i < text.size() && IsCallbackNameChar(text[i])) ++i;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
  if (i >= text.size() || text[i] != '(') return false;
  std::string_view rest = text.substr(i + 1);
  std::string_view tail = TrimView(rest);
  if (tail.ends_with(";")) tail = TrimView(tail.substr(0, tail.size() - 1));
  if (tail.ends_with(")")) tail.remove_suffix(1);
  inner.assign(tail);
  return true;
}

}  // namespace

TJsonReader::TJsonReader() { SetHasHeader(true); }

TJsonReader::~TJsonReader() = default;

int32_t TJsonReader::RecNo() { return FRowIndex + 1; }

// ---------------------------------------------------------------------------
// Opening

void TJsonReader::Open() {
  LogFileInfo();
  // Close sets FAtEnd and drops the previous tree, so it runs before the state is set up again.
  Close();
  FLenient = false;
  FRowIndex = 0;
  FRowTotal = 0;
  FAtEnd = false;
  FStreamRows = false;
  FRowError.clear();
  FFirstObjectError.clear();
  FColumnNames.clear();
  FItemNames.clear();
  FColumnIndex.clear();
  FValues.clear();
  FNulls.clear();
  FBuffers.clear();
  FWalkColumns.clear();
  FValueBranches.clear();
  FLeftOutNames.clear();
  FLeftOutCapped = false;
  FLeftOutRecords = 0;
  FLeftOutRow = -1;
  FWarnings.clear();
  FNoRecords = false;
  OpenJsonFile();
  LocateDataItem();
  const std::string path(TrimView(FDataItem));
  // The first element decides: an array that starts with an object gives a row per element, while
  // [1,2] falls through to the last branch and is one row holding the whole list.
  if (FCurrent && FCurrent->IsArray() && FCurrent->ElementCount() > 0 && FCurrent->GetElement(0)->IsObject()) {
    FRowTotal = FCurrent->ElementCount();
  } else if (FCurrent && FCurrent->IsArray() && FCurrent->ElementCount() == 0 && !FObjectStream) {
    // An export with nothing in it ([], {"data": []}): no record, not one
    // record holding the empty list.
    FRowTotal = 0;
    FNoRecords = true;
    std::string line = "File \"" + FFileName + "\" holds no records: the data item \"" + path +
                       "\" locates an empty list.";
    Log().Info(line);
    FWarnings.push_back(std::move(line));  // into the run's log
  } else if (FObjectStream && FCurrent && (path.empty() || path == "[]")) {
    FStreamRows = true;
    // May be more than the file really holds, since blank lines count in the one-per-line layout;
    // FAtEnd ends the rows in that case.
    FRowTotal = FObjectReader->ObjectCount();
    if (FRowTotal < 1) FRowTotal = 1;  // the first object is there
  } else {
    // A path that leads nowhere gives no rows rather than one empty row.
    FRowTotal = FCurrent ? 1 : 0;
  }
  if (!FFirstObjectError.empty()) {
    // Values inside one object of the file need that object whole.
    if (!FStreamRows) throw Exception(FFirstObjectError);
    // The search for a readable object moved the reader on. Back on object 0, the first call of
    // Next reads object 1, while FRowError marks row 0 as broken; the columns still come from the
    // object that parsed.
    FObjectReader->MoveTo(0);
    FRowError = FFirstObjectError;
  }
  // Without rows no columns are named either, which TestDataItem relies on.
  if (FRowTotal <= 0) return;
  FetchColumnNames();
  FetchItemNames();
  FetchDataList();
}

void TJsonReader::OpenForSample(int32_t) {
  Open();
  // Set after Open, which clears it. A broken row then shows empty values instead of raising its
  // error.
  FLenient = true;
}

void TJsonReader::Close() {
  ClearValues();  // they view the trees freed here
  FCurrent = nullptr;
  FCurrentDoc.reset();
  FRoot.reset();
  // Only borrowed: FDocument owns this tree and stays held for a later Open.
  FRootAhead = nullptr;
  FObjectReader.reset();
  FAtEnd = true;
}

namespace {

int64_t ModifiedNsOf(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// The allocator keeps the freed pages of a big parse unless asked to give
// them back.
constexpr int64_t kTrimAfterBytes = int64_t(16) << 20;

// The documents read ahead that someone still holds: every reader of the
// same file takes them (the page's and the model's alike) while they last.
struct TAheadRegistry {
  // Guards Documents. The weak pointers keep no tree alive; a document goes when its last holder
  // lets go.
  std::mutex Lock;
  std::vector<std::weak_ptr<const TJsonReader::TDocument>> Documents;
};

TAheadRegistry& AheadRegistry() {
  static TAheadRegistry registry;
  return registry;
}

TJsonReader::TLayout ProbeLayout(const std::string& fileName) {
  if (UJsonUtil::IsOneObjectPerLine(fileName)) return TJsonReader::TLayout::OneObjectPerLine;
  if (UJsonUtil::IsMultiLineObjects(fileName)) return TJsonReader::TLayout::MultiLineObjects;
  return TJsonReader::TLayout::Document;
}

}  // namespace

TJsonReader::TDocument::~TDocument() {
  // The tree must be freed before malloc_trim can return its pages, which is asked for from a file
  // size of 16 MiB (16777216 bytes) up.
  Root.reset();
  if (Size >= kTrimAfterBytes) malloc_trim(0);
}

std::shared_ptr<const TJsonReader::TDocument> TJsonReader::ReadDocument(const std::string& fileName,
                                                                        TReadWatch* watch) {
  struct stat st;
  if (::stat(fileName.c_str(), &st) != 0) throw EFOpenError("Cannot open file \"" + fileName + "\"");
  auto document = std::make_shared<TDocument>();
  document->FileName = fileName;
  // Time and size are taken before the text is read, so a change during the read makes ReadAhead
  // refuse the document.
  document->ModifiedNs = ModifiedNsOf(st);
  document->Size = st.st_size;
  document->Layout = ProbeLayout(fileName);
  // For the line layouts only the layout is kept: the objects are parsed one by one later, and the
  // document is not registered.
  if (document->Layout != TLayout::Document) return document;
  const std::string text = LoadTextFromFile(fileName);
  TjsJSONValue::TStep step;
  if (watch) {
    watch->Total = int64_t(text.size());
    step = [watch](size_t offset) { watch->Step(int64_t(offset)); };
  }
  document->Root = ParseFileText(fileName, text, step);
  TAheadRegistry& registry = AheadRegistry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  std::erase_if(registry.Documents, [](const auto& weak) { return weak.expired(); });
  registry.Documents.push_back(document);
  return document;
}

const TJsonReader::TDocument* TJsonReader::ReadAhead() {
  // A document already held for this file is kept; otherwise the registry is searched to its end,
  // so that of several matches the one registered last is taken.
  if (!FDocument || FDocument->FileName != FFileName) {
    FDocument.reset();
    TAheadRegistry& registry = AheadRegistry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    for (const auto& weak : registry.Documents)
      if (auto document = weak.lock(); document && document->FileName == FFileName) FDocument = document;
    if (!FDocument) return nullptr;
  }
  struct stat st;
  if (::stat(FFileName.c_str(), &st) != 0) return nullptr;
  // A difference means the file has changed since; nullptr then makes OpenJsonFile read it anew.
  if (ModifiedNsOf(st) != FDocument->ModifiedNs || int64_t(st.st_size) != FDocument->Size) return nullptr;
  return FDocument.get();
}

void TJsonReader::OpenJsonFile() {
  FObjectStream = false;
  const TDocument* ahead = ReadAhead();
  const TLayout layout = ahead ? ahead->Layout : ProbeLayout(FFileName);
  if (layout == TLayout::OneObjectPerLine)
    FObjectReader = std::make_unique<TOneLineJsonObjectReader>(FFileName);
  else if (layout == TLayout::MultiLineObjects)
    FObjectReader = std::make_unique<TMultipleLineJsonObjectReader>(FFileName);
  if (FObjectReader) {
    FObjectReader->ReadNext();
    std::string error;
    FRoot = ParseStreamObject(error);
    // The first error is kept while later objects are tried, because the columns need one that
    // parses. When none does, the first error is raised.
    if (!error.empty()) {
      // A broken first object costs its row only, when rows are objects.
      FFirstObjectError = error;
      while (!FRoot && FObjectReader->ReadNext()) FRoot = ParseStreamObject(error);
      if (!FRoot) throw Exception(FFirstObjectError);
    }
    FObjectStream = true;
    return;
  }
  if (ahead) {
    // FRoot stays null here, and LocateDataItem falls back to this pointer.
    FRootAhead = ahead->Root.get();
    return;
  }
  FRoot = ParseFileText(FFileName, LoadTextFromFile(FFileName), {});
}

TjsJSONValuePtr TJsonReader::ParseFileText(const std::string& fileName, const std::string& text,
                                           const TjsJSONValue::TStep& step) {
  try {
    TjsJSONValuePtr root = ParseDocumentText(fileName, text, step);
    Log().Debug("JsonReader.OpenJsonFile, ParseFile Complete: " + fileName);
    return root;
  } catch (const EReadStopped&) {
    // Passed on ahead of the Exception handler, so that a stop is not answered with a repair and a
    // second parse.
    throw;
  } catch (const Exception& e) {
    if (e.Message().find(kNotValidJson) != std::string::npos) throw Exception(e.Message());
    Log().Debug("ParseFile Exception: " + e.Message());
    const std::string repaired = RepairJsonText(text);
    // An unchanged text would fail the same way, so the first error is raised at once.
    if (repaired == TrimView(text)) throw Exception(e.Message() + "\r\nCan not parse JSON file \"" + fileName + "\"");
    TjsJSONValuePtr root;
    try {
      root = ParseDocumentText(fileName, repaired, step);
    } catch (const EReadStopped&) {
      throw;
    } catch (const Exception& again) {
      if (again.Message().find(kNotValidJson) != std::string::npos) throw Exception(again.Message());
      throw Exception(again.Message() + "\r\nCan not parse JSON file \"" + fileName + "\"");
    }
    if (!root) throw Exception(e.Message() + "\r\nCan not parse JSON file \"" + fileName + "\"");
    return root;
  }
}

TjsJSONValuePtr TJsonReader::ParseDocumentText(const std::string& fileName, std::string_view text,
                                               const TjsJSONValue::TStep& step) {
  size_t consumed = 0;
  TjsJSONValuePtr root = TjsJSONValue::ParseString(text, jdoOverwrite, consumed, step);
  if (root) {
    const size_t at = FindTrailingText(text, consumed);
    if (at < text.size())
      throw Exception("File \"" + fileName + "\" " + kNotValidJson + ". Text follows the JSON value at " +
                      LineColText(text, at) + ".");
  } else {
    // Blank text (or comments only) is a document without rows; anything
    // else that holds no value is no JSON ("]", say).
    const size_t at = FindTrailingText(text, 0);
    if (at < text.size()) throw Exception("No JSON value at " + LineColText(text, at) + ".");
  }
  return root;
}

TjsJSONValuePtr TJsonReader::ParseStreamObject(std::string& error) {
  error.clear();
  const std::string_view text = FObjectReader->CurrentText();
  std::string message;
  try {
    size_t consumed = 0;
    TjsJSONValuePtr value = TjsJSONValue::ParseString(text, jdoOverwrite, consumed);
    if (!value) {
      // Null with an empty error means no object was read; null with an error means a broken one.
      // OpenJsonFile tells the two apart.
      if (text.empty()) return value;  // no object at all
      message = "No JSON value";
    } else if (!value->IsObject()) {
      message = "The JSON value is not an object";
    } else {
      // The multi-line reader leaves the comma of a closing "}," in the text; it is skipped here
      // and not taken for trailing text.
      const size_t at = FindTrailingText(text, consumed);
      if (at >= text.size()) return value;
      message = "Text follows the JSON object at " + LineColText(text, at);
    }
  } catch (const Exception& e) {
    message = e.Message();
  }
  Log().Debug("TJsonReader.Next, " + message);
  Log().Debug("Text: " + std::string(text));
  error = message + "\r\nCan not parse JSON on line " + IntToStr(FObjectReader->ObjectLine());
  return nullptr;
}

std::string TJsonReader::RepairJsonText(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return t;
  if (t[0] != '{') {
    std::string inner;
    if (UnwrapCallback(t, inner)) return inner;
    if (t[0] == '#') {
      while (!t.empty() && t[0] == '#') {
        const size_t eol = t.find_first_of("\r\n");
        t = eol == std::string::npos ? std::string() : Trim(std::string_view(t).substr(eol + 1));
      }
      return t;
    }
    if (t[0] != '[') {
      // Drops an assignment in front: var x = {"a":1} becomes {"a":1}.
      const size_t brace = t.find('{');
      if (brace != std::string::npos) t.erase(0, brace);
    }
    return t;
  }
  std::string_view after = TrimView(std::string_view(t).substr(1));
  // Braces around a bare list are taken off: {[1,2]} becomes [1,2].
  if (after.starts_with("[")) {
    if (after.ends_with("}")) after.remove_suffix(1);
    return std::string(after);
  }
  return t;
}

// ---------------------------------------------------------------------------
// The data item path

void TJsonReader::LocateDataItem() {
  FCurrent = FRoot ? FRoot.get() : FRootAhead;
  FCurrentItemName.clear();
  FCurrentSegment.clear();
  Log().Debug("JsonReader.LocateDataItem: " + FDataItem);
  const std::string path = Trim(FDataItem);
  if (path.empty()) return;
  try {
    // Each named segment steps one member deeper and "^" picks elements: data|rows^2 takes member
    // data, its member rows and there element 2. On an object stream []^3|x reads object 3 and
    // takes its member x.
    const TStringList segments = SplitString(path, "|");
    bool first = true;
    for (const std::string& segment : segments) {
      FCurrentItemName = FCurrentSegment = segment;
      Log().Debug("FCurrentItemName: " + FCurrentItemName);
      if (segment == "{}" || segment == "[]") {
        first = false;
        continue;
      }
      TStringList indexes;
      const size_t caret = segment.find('^');
      if (caret != std::string::npos) {
        FCurrentItemName = segment.substr(0, caret);
        indexes = SplitString(std::string_view(segment).substr(caret + 1), "^");
        // Objects of a stream are reached by moving the reader, and only by the first segment. The
        // object parsed for it is owned by FCurrentDoc, as FRoot holds another.
        if (FObjectStream && first) {
          const int32_t n = StrToInt(indexes.front());
          FCurrent = nullptr;
          FCurrentDoc.reset();
          if (n >= 0 && FObjectReader->MoveTo(n)) {
            std::string error;
            FCurrentDoc = ParseStreamObject(error);
            if (!error.empty()) throw Exception(error);
            FCurrent = FCurrentDoc.get();
          }
        }
      }
      if (FCurrentItemName != "[]" && FCurrentItemName != "{}")
        FCurrent = FCurrent ? FCurrent->GetItem(FCurrentItemName) : nullptr;
      for (const std::string& index : indexes) {
        const int32_t i = StrToInt(index);
        // A value that is no array ignores the index; this also keeps the 3 of []^3 from being
        // applied again to the object just loaded.
        if (FCurrent && FCurrent->IsArray()) FCurrent = FCurrent->GetElement(i);
      }
      first = false;
    }
  } catch (const Exception& e) {
    Log().Debug("JsonReader.LocateDataItem: " + e.Message());
    throw Exception(e.Message());
  }
}

// ---------------------------------------------------------------------------
// Columns and values

void TJsonReader::AddColumn(const std::string& name) {
  // A repeated name keeps its first position. The name, value, null and buffer lists grow
  // together, so one index fits them all.
  if (FColumnIndex.find(std::string_view(name)) != FColumnIndex.end()) return;
  FColumnIndex.emplace(name, int32_t(FColumnNames.size()));
  FColumnNames.push_back(name);
  FValues.emplace_back();
  FNulls.push_back(0);
  FBuffers.emplace_back();
}

// Names columns from one record. For {"a":1,"b":{"c":2,"d":{"e":3}}} level 1 gives a and b; level
// 2 gives a, b.c and b.d, the object under d staying whole. An array of objects is entered through
// its first element without using up a level. WalkData has to follow the same rules, or its names
// would miss the columns.
void TJsonReader::WalkColumns(const TjsJSONValue* value, std::string& prefix, int32_t level, bool top) {
  if (!value) return;
  switch (value->ValueType()) {
    case TjsJSONValueType::jvtUndefined:
      return;
    case TjsJSONValueType::jvtArray: {
      const TjsJSONValue* first = value->GetElement(0);
      if (first && first->IsObject()) {
        WalkColumns(first, prefix, level, top);
      } else {
        AddColumn(top ? FCurrentItemName : prefix);
        // Remembered as a plain value in the first record: a later record with an object here must
        // fill this one column, not look for member columns that do not exist.
        if (!top) FValueBranches.push_back(prefix);
      }
      return;
    }
    case TjsJSONValueType::jvtObject:
      for (const TjsJSONPair& pair : *value->AsObject()) {
        const size_t keep = prefix.size();
        if (!top) prefix += '.';
        prefix += pair.Name();
        const TjsJSONValue* member = pair.Value();
        if (level < 2 || member->IsImmediateValue()) {
          AddColumn(prefix);
          if (level >= 2) FValueBranches.push_back(prefix);
        } else {
          WalkColumns(member, prefix, level - 1, false);
        }
        // The prefix string is shared by the whole recursion, so it is cut back before the next
        // member.
        prefix.resize(keep);
      }
      return;
    default:
      if (top) AddColumn(FCurrentItemName);
      return;
  }
}

bool TJsonReader::IsValueBranch(std::string_view path) const {
  for (const std::string& branch : FValueBranches)
    if (branch == path) return true;
  return false;
}

void TJsonReader::FetchColumnNames() {
  FPath.clear();
  FValueBranches.clear();
  // A sublevel below 1 counts as 1; FetchDataList does the same, so both walks go equally deep.
  WalkColumns(FCurrent, FPath, FSublevel < 1 ? 1 : FSublevel, true);
}

void TJsonReader::FetchItemNames() {
  FItemNames.clear();
  // The objects of a line layout stand as one "{}"; inside one of them
  // ("[]^0|...") the names are those of the value located, as in a document.
  const std::string_view path = TrimView(FDataItem);
  if (FObjectStream && (path.empty() || path == "[]" || path == "{}")) {
    FItemNames.emplace_back("{}");
    return;
  }
  if (!FCurrent) return;
  if (FCurrent->IsObject()) {
    for (const TjsJSONPair& pair : *FCurrent->AsObject()) FItemNames.emplace_back(pair.Name());
  } else if (FCurrent->IsArray()) {
    const TjsJSONValue* first = FCurrent->GetElement(0);
    if (first && first->IsObject()) FItemNames.emplace_back("{}");
  }
}

void TJsonReader::SetValue(const std::string& name, const TjsJSONValue* value) {
  // Rows mostly have the members of the row before in the same order: the
  // column of the same call last row is tried before the name lookup.
  const size_t call = FWalkCall++;
  if (call >= FWalkColumns.size()) FWalkColumns.resize(call + 1, -1);
  int32_t column = FWalkColumns[call];
  // The remembered column counts only when its name matches: records with members in another order
  // fall back to the lookup, which then updates the memory.
  if (column < 0 || FColumnNames[size_t(column)] != name) {
    auto it = FColumnIndex.find(std::string_view(name));
    column = it == FColumnIndex.end() ? -1 : it->second;
    FWalkColumns[call] = column;
    if (column < 0) {
      NoteLeftOut(name);
      return;
    }
  }
  // Texts of immediates are views into the tree, which lives until the row
  // changes; objects and arrays are written into the column's buffer.
  FNulls[size_t(column)] = 0;
  if (!value || value->ValueType() == TjsJSONValueType::jvtUndefined) {
    FValues[size_t(column)] = "Undefined";
  } else if (value->IsImmediateValue()) {
    FValues[size_t(column)] = value->AsString();
    FNulls[size_t(column)] = value->ValueType() == TjsJSONValueType::jvtNull;
  } else {
    std::string& out = FBuffers[size_t(column)];
    out.clear();
    if (FValueTextLimit > 0) {
      // Only the head is shown: cut at a whole character.
      if (value->AppendHeadToString(out, FValueTextLimit)) out.resize(Utf8Head(out, FValueTextLimit).size());
    } else {
      value->AppendToString(out);
    }
    // This view holds until a later row writes the same buffer.
    FValues[size_t(column)] = out;
  }
}

void TJsonReader::NoteLeftOut(const std::string& name) {
  // A record with several left-out members counts once; the row number noted here tells whether it
  // was counted.
  if (FLeftOutRow != FRowIndex) {
    FLeftOutRow = FRowIndex;
    ++FLeftOutRecords;
  }
  if (FLeftOutNames.find(std::string_view(name)) != FLeftOutNames.end()) return;
  std::string line;
  // The first 50 names get a line each, the 51st gets one closing line, and FLeftOutCapped
  // silences the rest.
  if (FLeftOutNames.size() >= kMaxLeftOutNames) {
    if (FLeftOutCapped) return;
    FLeftOutCapped = true;
    line = "JsonReader: more members of file \"" + FFileName + "\" have no column than are named here (" +
           IntToStr(int64_t(kMaxLeftOutNames)) + "); their values are not imported either.";
  } else {
    FLeftOutNames.emplace(name, FRowIndex);
    const std::string what = name.empty() || name == "[]" || name == "{}" ? std::string("a value that is no object")
                                                                         : "\"" + name + "\"";
    line = HeldValueLine("JsonReader", FRowIndex + 1, FFileName, what, kNoColumnReason);
  }
  Log().Log(LOG_LEVEL_WARN, line);
  FWarnings.push_back(std::move(line));
}

TStringList TJsonReader::TakeWarnings() {
  TStringList lines;
  // The swap empties the list, so each warning is handed out once; the record count is not
  // affected.
  lines.swap(FWarnings);
  return lines;
}

int32_t TJsonReader::LeftOutRecordCount() { return FLeftOutRecords; }

void TJsonReader::WalkData(const TjsJSONValue* value, std::string& prefix, int32_t level, bool top) {
  if (!value) return;
  switch (value->ValueType()) {
    case TjsJSONValueType::jvtUndefined:
      return;
    case TjsJSONValueType::jvtArray: {
      const TjsJSONValue* first = value->GetElement(0);
      // At the top the row index picks the element; further down an array of objects gives just
      // its first. A branch that was a plain value in the first record takes the whole array as
      // text.
      if (first && first->IsObject() && (top || FValueBranches.empty() || !IsValueBranch(prefix)))
        WalkData(top ? value->GetElement(FRowIndex) : first, prefix, level, top);
      else
        SetValue(top ? FCurrentItemName : prefix, value);
      return;
    }
    case TjsJSONValueType::jvtObject:
      for (const TjsJSONPair& pair : *value->AsObject()) {
        const size_t keep = prefix.size();
        if (!top) prefix += '.';
        prefix += pair.Name();
        const TjsJSONValue* member = pair.Value();
        // Same split as in WalkColumns, with remembered branches added: if b was 1 in the first
        // record and is {"c":2} now, column b gets that object's text.
        if (level < 2 || member->IsImmediateValue() || (!FValueBranches.empty() && IsValueBranch(prefix)))
          SetValue(prefix, member);
        else
          WalkData(member, prefix, level - 1, false);
        prefix.resize(keep);
      }
      return;
    default:
      if (top) SetValue(FCurrentItemName, value);
      return;
  }
}

void TJsonReader::ClearValues() {
  // Members a record lacks stay at this empty value and are not null, so nothing of the row before
  // remains.
  for (std::string_view& value : FValues) value = std::string_view();
  std::fill(FNulls.begin(), FNulls.end(), 0);
}

void TJsonReader::FetchDataList() {
  ClearValues();
  // A broken row keeps empty values; ColumnValue raises its error unless the reader was opened for
  // a sample.
  if (!FRowError.empty() || FAtEnd) return;
  FWalkCall = 0;
  FPath.clear();
  WalkData(FCurrent, FPath, FSublevel < 1 ? 1 : FSublevel, true);
}

// ---------------------------------------------------------------------------
// Moving

void TJsonReader::LoadStreamObject() {
  // Unset before the tree goes so that it points to nothing freed; it stays null when the object
  // does not parse.
  FCurrent = nullptr;
  FCurrentDoc.reset();  // gives its memory back before the next parse
  FCurrentDoc = ParseStreamObject(FRowError);
  FCurrent = FCurrentDoc.get();
}

void TJsonReader::GotoIndex(int32_t index) {
  // Rows count from 1: index 3 sets FRowIndex to 2, and a stream is read again from its start
  // through the third object. A value below 1 means the first row.
  if (index < 1) index = 1;
  FRowIndex = index - 1;
  FLeftOutRecords = 0;
  FLeftOutRow = -1;
  if (FStreamRows) {
    FRowError.clear();
    FAtEnd = !FObjectReader || !FObjectReader->MoveTo(FRowIndex);
    if (FAtEnd) {
      FCurrent = nullptr;
      FCurrentDoc.reset();
    } else {
      LoadStreamObject();
    }
  }
  if (FRowIndex < FRowTotal)
    FetchDataList();
  else
    ClearValues();
}

// Asks about the current row, not the one after: with one row it is true after Open and false
// after Next. FAtEnd covers streams whose count is too high.
bool TJsonReader::HasNext() { return FRowIndex < FRowTotal && !FAtEnd; }

void TJsonReader::Next() {
  ++FRowIndex;
  if (FStreamRows) {
    FRowError.clear();
    // Open has left the reader on object 0, so each call reads the object of the new row. For an
    // array only the index moves and WalkData picks the element.
    if (!FAtEnd && FObjectReader && FObjectReader->ReadNext()) {
      LoadStreamObject();
    } else {
      FAtEnd = true;
      FCurrent = nullptr;
      FCurrentDoc.reset();
    }
  }
  if (FRowIndex < FRowTotal)
    FetchDataList();
  else
    ClearValues();
}

std::string TJsonReader::ColumnName(int32_t index) {
  if (index < 0 || size_t(index) >= FColumnNames.size()) RaiseListIndexError(index);
  return FColumnNames[size_t(index)];
}

std::string_view TJsonReader::ColumnValue(int32_t index) {
  if (FRowIndex > FRowTotal - 1)
    throw Exception("TJsonReader.ColumnValue row index " + IntToStr(FRowIndex) + " out of range, should little than " +
                    IntToStr(RowCount()));
  if (index < 0 || size_t(index) >= FValues.size()) RaiseListIndexError(index);
  if (!FRowError.empty() && !FLenient) throw Exception(FRowError);
  return FValues[size_t(index)];
}

bool TJsonReader::ColumnIsNull(int32_t index) {
  // A bad index or a broken row answers false instead of raising.
  return index >= 0 && size_t(index) < FNulls.size() && FNulls[size_t(index)] != 0 && FRowError.empty();
}

int32_t TJsonReader::RowCount() { return FRowTotal; }

int32_t TJsonReader::ColumnCount() { return int32_t(FColumnNames.size()); }

bool TJsonReader::TestDataItem(const std::string& path) {
  // The path stays set afterwards, and the reader is closed on each way out.
  FDataItem = path;
  try {
    Open();
  } catch (...) {
    Close();
    throw;
  }
  // A file that holds no records under the path fits it as well.
  const bool found = !FColumnNames.empty() || FNoRecords;
  Close();
  return found;
}

std::string TJsonReader::GetFirstItemName() {
  // "{}" leaves the position at the root, so {"rows":[],"n":1} gives rows. A stream of objects
  // gives "{}".
  FDataItem = "{}";
  try {
    Open();
  } catch (...) {
    Close();
    throw;
  }
  if (FItemNames.empty()) {
    Close();
    RaiseListIndexError(0);
  }
  std::string name = FItemNames.front();
  Close();
  return name;
}
