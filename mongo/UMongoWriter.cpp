#include "mongo/UMongoWriter.h"

#include <unordered_map>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "core/UConvertUtil.h"
#include "core/ULog.h"
#include "core/UPlaceholderText.h"
#include "core/USysUtils.h"
#include "core/UTableStruct.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoUtil.h"
#include "mongo/UMongoValueTyper.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoLink.h"

namespace {

// "16 MiB (16777216 bytes)" for a whole number of MiB, else the bytes.
std::string SizeText(size_t bytes) {
  constexpr size_t MiB = size_t(1) << 20;
  const std::string exact = std::to_string(bytes) + " bytes";
  if (bytes == 0 || bytes % MiB != 0) return exact;
  return std::to_string(bytes / MiB) + " MiB (" + exact + ")";
}

}  // namespace

TMongoWriter::TMongoWriter()
    : FDocument(NewBSONDocument()), FDateFormatParser(std::make_unique<TDateFormatParser>()) {}

TMongoWriter::~TMongoWriter() = default;

TStringList TMongoWriter::DistinctFieldNames(const TStringList& names) {
  std::unordered_map<std::string_view, int> seen;
  for (const std::string& n : names) seen.emplace(n, 0);
  if (seen.size() == names.size()) return names;
  TStringList out;
  out.reserve(names.size());
  std::unordered_map<std::string, int> taken;  // names in use: given or made
  for (const std::string& n : names) taken.emplace(n, 0);
  std::unordered_map<std::string_view, int> next;  // per repeated name, the number to try next
  for (const std::string& n : names) {
    if (seen[n]++ == 0) {
      out.push_back(n);
      continue;
    }
    int& k = next.emplace(n, 2).first->second;
    std::string made;
    do {
      made = n + "_" + std::to_string(k++);
    } while (taken.count(made));
    taken.emplace(made, 0);
    out.push_back(std::move(made));
  }
  return out;
}

void TMongoWriter::SetFieldNames(const TStringList& names) {
  FDestNames = names;
  UseFieldNames(names);
}

void TMongoWriter::InitBySourceTableStruct(TTableStruct& tableStruct) {
  const TStringList& columns = tableStruct.FieldNames;
  if (columns.size() <= FDestNames.size()) {
    // The further columns of an earlier file of the run are not this one's.
    UseFieldNames(FDestNames);
    return;
  }
  TStringList names = FDestNames;
  names.insert(names.end(), columns.begin() + std::ptrdiff_t(FDestNames.size()), columns.end());
  {
    // Said for each source that has them (each file of a folder run).
    std::string list;
    for (size_t i = FDestNames.size(); i < names.size(); ++i)
      list.append(i == FDestNames.size() ? "" : ", ").append(QuotedValue(names[i]));
    FWarnings.push_back(std::to_string(FDestNames.size()) + " field names are set for " +
                        std::to_string(names.size()) + " columns: the further columns are stored under their " +
                        "own names " + list + ".");
  }
  UseFieldNames(names);
}

void TMongoWriter::UseFieldNames(const TStringList& names) {
  if (names != FGivenNames || FFieldNames.size() != names.size()) {
    // Keys of other fields left in the row document would be written empty.
    FGivenNames = names;
    FFieldNames = DistinctFieldNames(names);
    FDocument = NewBSONDocument();
    // One line per repeated name, once for the writer's life (the items of
    // a run into one collection share the writer).
    // The columns of each repeated name, found in one pass.
    std::unordered_map<std::string_view, std::vector<size_t>> columnsOfName;
    for (size_t i = 0; i < names.size(); ++i)
      if (FFieldNames[i] != names[i]) columnsOfName.try_emplace(names[i]);
    if (!columnsOfName.empty())
      for (size_t j = 0; j < names.size(); ++j)
        if (auto at = columnsOfName.find(names[j]); at != columnsOfName.end()) at->second.push_back(j);
    for (size_t i = 0; i < names.size(); ++i) {
      if (FFieldNames[i] == names[i] || FRenamesTold.count(names[i])) continue;
      FRenamesTold.emplace(names[i], true);
      const std::vector<size_t>& columns = columnsOfName[names[i]];
      std::string numbers, renamed;
      for (size_t c = 0; c < columns.size(); ++c) {
        const char* sep = c == 0 ? "" : c + 1 == columns.size() ? " and " : ", ";
        numbers.append(sep).append(std::to_string(columns[c] + 1));
        if (c > 0) renamed.append(c == 1 ? "" : c + 1 == columns.size() ? " and " : ", ").append(QuotedValue(FFieldNames[columns[c]]));
      }
      FWarnings.push_back("Fields " + numbers + (columns.size() == 2 ? " are both named " : " are all named ") + QuotedValue(names[i]) + ": the first keeps the name, " +
                          (columns.size() == 2 ? "the second is stored as " : "the later ones are stored as ") +
                          renamed + ".");
    }
  }
  FColumnDates.assign(FFieldNames.size(), TColumnDate{});
  FValueRows.assign(FFieldNames.size(), 0);
  FValuesSet = 0;
}

void TMongoWriter::MarkValueSet(int32_t index) {
  uint32_t& row = FValueRows[size_t(index)];
  if (row == FRowSerial) return;
  row = FRowSerial;
  ++FValuesSet;
}

TStringList TMongoWriter::TakeWarnings() {
  TStringList out;
  out.swap(FWarnings);
  return out;
}

std::string TMongoWriter::FieldDateMask(std::string_view fieldName) const {
  auto it = FFieldDateMasks.find(std::string(fieldName));
  return it == FFieldDateMasks.end() ? std::string() : it->second;
}

TMongoLink& TMongoWriter::Wire() {
  if (!FConnection || !FConnection->Wire)
    throw EMongoNotConnected("MongoLink: not connected");
  return *FConnection->Wire;
}

const std::string* TMongoReplacedCollections::ReplacedBy(const std::string& ns) const {
  auto it = FItems.find(ns);
  return it == FItems.end() ? nullptr : &it->second;
}

bool TMongoWriter::IsReplace() const { return LowerCase(FLoadType) == "replace"; }

void TMongoWriter::BeforeWork() {
  if (FReplaceOncePerRun && FReplaced && IsReplace()) {
    // Decided here, when the item really starts writing: an earlier item
    // that failed before this point dropped nothing.
    const std::string ns = (FConnection ? FConnection->Database : std::string()) + "." + FCollection;
    if (const std::string* by = FReplaced->ReplacedBy(ns)) {
      TLog::GetGlobalLogger().Debug("Collection " + FCollection + " was written by " + *by + " in this run; " +
                                    FRunItemName + " is appended to it");
    } else {
      DropCollectionIfNeed();
      FReplaced->Add(ns, FRunItemName);
    }
  } else {
    DropCollectionIfNeed();
  }
  FDocument = NewBSONDocument();
}

void TMongoWriter::BeginRecord() {
  FDocument->Clear();
  FAbsentValues = 0;
  FValuesSet = 0;
  if (++FRowSerial == 0) {
    // After 2^32 rows the marks start again from a clean slate.
    std::fill(FValueRows.begin(), FValueRows.end(), 0);
    FRowSerial = 1;
  }
}

void TMongoWriter::SetAbsentValue(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= FFieldNames.size()) RaiseListIndexError(index);
  MarkValueSet(index);
  // The row document keeps its keys from row to row: the key stays without
  // a value, and the document sent leaves it out.
  FDocument->Set_Item(FFieldNames[index], TVariant());
  ++FAbsentValues;
}

const IBSONDocumentPtr& TMongoWriter::DocumentWithoutAbsent() {
  // Only what this row gave a value: a field the record holds nothing for,
  // and one no value reached (a source with fewer columns than the fields),
  // keep their keys in the reused row document, not in the one sent.
  FSentDocument = NewBSONDocument();
  for (size_t i = 0; i < FFieldNames.size(); ++i) {
    if (FValueRows[i] != FRowSerial) continue;
    const TVariant& value = FDocument->Get_Item(FFieldNames[i]);
    if (!value.IsEmpty()) FSentDocument->Set_Item(FFieldNames[i], value);
  }
  return FSentDocument;
}

bool TMongoWriter::CollectionExists(TMongoLink& wire) {
  IBSONDocumentPtr filter = NewBSONDocument();
  filter->Set_Item("name", FCollection);
  IBSONDocumentPtr command = NewBSONDocument();
  command->Set_Item("listCollections", int32_t(1));
  command->Set_Item("filter", filter);
  IBSONDocumentPtr reply = wire.RunCommand(command);
  IBSONDocumentPtr cursor = reply->Get_Item("cursor").As<IBSONDocument>();
  if (!cursor) throw EMongoException("listCollections: reply without cursor");
  const TVariant& batch = cursor->Get_Item("firstBatch");
  if (!batch.IsArray()) throw EMongoException("listCollections: reply without firstBatch");
  return !batch.RawArray()->Items.empty();
}

void TMongoWriter::DropCollectionIfNeed() {
  if (!IsReplace()) return;
  const std::string text = "{drop:" + QuotedValue(FCollection) + "}";
  TLogger& log = TLog::GetGlobalLogger();
  TMongoLink& wire = Wire();
  try {
    DropCollection(wire, FCollection);
  } catch (const Exception& e) {
    log.Debug("TMongoWriter.DropCollectionIfNeed: " + text + " " + e.Message());
    // Only a collection that is not there yet may go undropped; "Replace"
    // must never turn into "Append".
    bool missing = false;
    try {
      missing = !CollectionExists(wire);
    } catch (const Exception&) {
    }
    if (missing) return;
    throw EMongoException("Cannot replace collection " + QuotedValue(FCollection) +
                          ": the drop failed: " + e.Message());
  }
}

const TMongoWriter::TColumnDate& TMongoWriter::ColumnDate(int32_t index, std::string_view value) {
  if (FColumnDates.size() != FFieldNames.size())
    FColumnDates.assign(FFieldNames.size(), TColumnDate{});
  TColumnDate& c = FColumnDates[index];
  if (c.Known) return c;
  const std::string& field = FFieldNames[index];
  auto it = FFieldDateMasks.find(field);
  if (it == FFieldDateMasks.end()) {
    // An empty value, blanks alone or a placeholder ("N/A", "-", ...) tells
    // nothing: it is stored as it always is, and the field's first other
    // value decides, once for the writer's life.
    static const TColumnDate undecided;
    if (IsPlaceholderText(value)) return undecided;
    std::string mask = FDateFormatParser->DetectFormat(value);
    if (!TMongoValueTyper::IsDateMask(mask)) mask = NotDate;
    it = FFieldDateMasks.emplace(field, std::move(mask)).first;
  }
  c.Known = true;
  c.IsDate = it->second != NotDate;
  c.Mask = &it->second;
  return c;
}

void TMongoWriter::SetArray(const std::string& key, std::string_view text) {
  // The cell is parsed on its own, under a fixed key of a scratch document,
  // so that nothing in it can reach other keys of the row.
  if (!FArrayScratch) FArrayScratch = NewBSONDocument();
  FJsonScratch.assign("{\"v\":");
  FJsonScratch.append(text);
  FJsonScratch.push_back('}');
  FArrayScratch->Clear();
  JsonIntoBson(FJsonScratch, FArrayScratch);
  const TVariant& v = FArrayScratch->Get_Item("v");
  if (FArrayScratch->Count() != 1 || !v.IsArray())
    throw EMongoValueError("Value " + QuotedValue(text) + " is not one JSON array");
  FDocument->Set_Item(key, v);
}

void TMongoWriter::SetDate(const std::string& key, std::string_view text,
                           const std::string& mask) {
  TDateTime value;
  try {
    value = FDateFormatParser->StrToDateTimeByFormat(text, mask);
  } catch (const Exception& e) {
    // A text of another shape is not read by a guess at its own: "05/01/2024"
    // may be 5 January or 1 May. (A workbook cell that shows a date of
    // another shape comes with its date, see SetValueShownAsDate.) The
    // parser's message names the value and the mask.
    throw EMongoValueError("Field " + QuotedValue(key) + ": " + e.Message());
  }
  FDocument->Set_Item(key, TVariant::OfDate(value));
}

void TMongoWriter::SetValueShownAsDate(int32_t index, std::string_view value, double shownDate) {
  // The cell says it is a date: so it is, whatever its format's shape and
  // whatever the column's other cells hold.
  if (index < 0 || static_cast<size_t>(index) >= FFieldNames.size() || value.empty()) {
    SetTypedValue(index, value, true);
    return;
  }
  MarkValueSet(index);
  FDocument->Set_Item(FFieldNames[index], TVariant::OfDate(shownDate));
}

void TMongoWriter::SetValueNotDate(int32_t index, std::string_view value) { SetTypedValue(index, value, false); }

void TMongoWriter::SetValue(int32_t index, std::string_view value) { SetTypedValue(index, value, true); }

void TMongoWriter::SetNullValue(int32_t index, std::string_view) {
  if (index < 0 || static_cast<size_t>(index) >= FFieldNames.size())
    RaiseListIndexError(index);
  MarkValueSet(index);
  FDocument->Set_Item(FFieldNames[index], TVariant::Null());
}

void TMongoWriter::SetTypedValue(int32_t index, std::string_view value, bool byDateMask) {
  if (index < 0 || static_cast<size_t>(index) >= FFieldNames.size())
    RaiseListIndexError(index);
  // Marked first: a value that fails fails its whole row.
  MarkValueSet(index);
  const std::string& key = FFieldNames[index];
  TMongoTypedText t;
  if (TMongoValueTyper::ClassifyMarkup(value, t)) {
    switch (t.Rule) {
      case TMongoValueRule::JsonDocument:
        FDocument->Set_Item(key, JsonToBson(value));
        return;
      case TMongoValueRule::JsonArray:
        SetArray(key, value);
        return;
      case TMongoValueRule::NumberInt:
        FDocument->Set_Item(key, static_cast<int32_t>(t.Integer));
        return;
      case TMongoValueRule::NumberLong:
        FDocument->Set_Item(key, t.Integer);
        return;
      case TMongoValueRule::ISODate: {
        TDateTime date;
        try {
          date = ISODateToDateTime(value);
        } catch (const Exception& e) {
          throw EMongoValueError("ISODate value " + QuotedValue(value) + ": " + e.Message());
        }
        FDocument->Set_Item(key, TVariant::OfDate(date));
        return;
      }
      default:
        break;
    }
  }
  if (byDateMask) {
    const TColumnDate& date = ColumnDate(index, value);
    // A placeholder in a date column is stored as written, as in any other.
    if (date.IsDate && !IsPlaceholderText(value)) {
      SetDate(key, value, *date.Mask);
      return;
    }
  }
  t = TMongoValueTyper::ClassifyScalar(value);
  switch (t.Rule) {
    case TMongoValueRule::Int64:
      FDocument->Set_Item(key, t.Integer);
      break;
    case TMongoValueRule::Double:
      FDocument->Set_Item(key, t.Float);
      break;
    case TMongoValueRule::Boolean:
      FDocument->Set_Item(key, t.Boolean);
      break;
    default:
      FDocument->Set_Item(key, value);
      break;
  }
}

void TMongoWriter::Write() {
  const IBSONDocumentPtr& document = RowDocument();
  if (!FListener) {
    Wire().Insert(FCollection, document);
    return;
  }
  // The listener ended the run: later rows are neither sent nor answered.
  if (FListenerStopped) return;
  TMongoLink& wire = Wire();
  // With an ObjectId of the writer's, room for its element is kept in front
  // of the document, so that it goes in without moving the document.
  FDocBytes.assign(FAddIds ? kObjectIdElementBytes : 0, '\0');
  document->Save(FDocBytes, true);
  if (FAddIds) AddObjectId();
  const size_t limit = static_cast<size_t>(wire.MaxBsonObjectSize());
  if (FDocBytes.size() > limit) {
    // Sent, it would be refused or end the connection; refused here, before
    // it joins a batch, the row fails alone and the run goes on.
    const size_t size = FDocBytes.size();
    if (FDocBytes.capacity() >= kLongDocumentBytes) std::string().swap(FDocBytes);
    throw EMongoValueError("The row is too large for one document: it makes " + std::to_string(size) +
                           " bytes, more than the " + SizeText(limit) + " the server accepts in one document");
  }
  if (!FPending.Empty()) {
    size_t bytes = FPendingArrayBytes + TMongoInsertBatch::ElementBytes(FPending.Remaining(), FDocBytes.size());
    if (wire.InsertCommandSize(FCollection, bytes) > limit) {
      SendPending();
      // The answer to an earlier batch may have ended the run.
      if (FListenerStopped) return;
    }
  }
  FPendingArrayBytes += TMongoInsertBatch::ElementBytes(FPending.Remaining(), FDocBytes.size());
  FPending.AdoptEncoded(FDocBytes);
  int32_t most = std::min(FBatchSize, wire.MaxWriteBatchSize());
  if (!FAddIds) most = std::min(most, OwnIdBatchLimit);
  const size_t count = static_cast<size_t>(most);
  if (FPending.Remaining() >= count) SendPending();
}

bool TMongoWriter::SetWriteListener(TRowWriteListener* listener) {
  if (!listener) DiscardPending();
  FListener = listener;
  FListenerStopped = false;
  FAddIds = listener && std::find(FFieldNames.begin(), FFieldNames.end(), "_id") == FFieldNames.end();
  return true;
}

void TMongoWriter::SendPending() {
  AwaitInFlight();
  if (!FListener || FListenerStopped || FPending.Empty()) return;
  std::swap(FInFlight, FPending);
  FPending.Clear();
  FPendingArrayBytes = 0;
  try {
    FInFlightID = Wire().SendInsertBatch(FCollection, FInFlight);
  } catch (const Exception&) {
    // Sent again, and answered row by row, by AwaitInFlight.
    FInFlightID = 0;
  }
  // One row at a time is answered before the next is read.
  if (FBatchSize <= 1) AwaitInFlight();
}

void TMongoWriter::AwaitInFlight() {
  while (FListener && !FInFlight.Empty()) {
    int32_t id = FInFlightID;
    FInFlightID = 0;
    bool sent = id != 0;
    try {
      TMongoLink& wire = Wire();
      if (!sent) {
        id = wire.SendInsertBatch(FCollection, FInFlight);
        sent = true;
      }
      TMongoInsertResult result = wire.ReadInsertReply(id);
      if (!ReportInFlight(result)) {
        FListenerStopped = true;
        DropBatches();
        return;
      }
    } catch (const Exception& e) {
      if (!Connected()) LoseConnection(e, sent);
      // The command failed as a whole (server error): its first row takes
      // the error, as it would have alone; the others are tried again, each
      // after the one before it.
      FInFlight.Skip(1);
      if (!FListener->RowFailed(e)) {
        FListenerStopped = true;
        DropBatches();
        return;
      }
    }
  }
  FInFlight.Clear();
}

bool TMongoWriter::Connected() const {
  return FConnection && FConnection->Wire && FConnection->Wire->Socket().Connected();
}

void TMongoWriter::LoseConnection(const Exception& error, bool sent) {
  std::string server = FConnection && FConnection->Wire ? FConnection->Wire->Socket().Peer() : std::string();
  EConnectionLost lost("The connection to the server " + server + " was lost: " + error.Message());
  // A command that went out whole may have been carried out: its rows are
  // neither stored nor failed as far as anyone can tell. One that did not go
  // out whole was not.
  if (sent) {
    while (!FInFlight.Empty()) {
      FInFlight.Skip(1);
      FListener->RowOutcomeUnknown(lost);
    }
  }
  FListenerStopped = true;
  DropBatches();
  throw lost;
}

bool TMongoWriter::ReportInFlight(const TMongoInsertResult& result) {
  const size_t count = FInFlight.Remaining();
  // An ordered insert stops at its first refused document: the ones before
  // it are stored, the ones after it are not (they are sent again).
  size_t stored = count;
  const TMongoWriteError* refused = nullptr;
  if (!result.WriteErrors.empty()) {
    refused = &result.WriteErrors.front();
    stored = refused->Index < 0 ? 0 : std::min(count - 1, static_cast<size_t>(refused->Index));
  }
  for (size_t i = 0; i < stored; ++i) {
    FInFlight.Skip(1);
    bool goOn = result.WriteConcernError.empty()
                    ? FListener->RowWritten()
                    : FListener->RowFailed(EMongoCommandError("Command \"insert\" failed: " + result.WriteConcernError));
    if (!goOn) return false;
  }
  if (!refused) return true;
  if (FAddIds && (result.N > refused->Index || result.WriteErrors.size() > 1)) {
    // The server went on past the refused row: what it stored after it is
    // taken back and sent again after it, as an ordered insert would have.
    try {
      TakeBackStored(FInFlight.First() + 1, FInFlight.Count());
    } catch (const Exception& e) {
      TLog::GetGlobalLogger().Debug("TMongoWriter: documents stored past a refused row could not be taken back: " +
                                    e.Message());
    }
  }
  FInFlight.Skip(1);
  return FListener->RowFailed(EMongoCommandError("Command \"insert\" failed: " + refused->Message));
}

void TMongoWriter::Flush() {
  while (FListener && !FListenerStopped && (!FInFlight.Empty() || !FPending.Empty())) {
    AwaitInFlight();
    if (FListenerStopped || FPending.Empty()) break;
    std::swap(FInFlight, FPending);
    FPending.Clear();
    FPendingArrayBytes = 0;
    // AwaitInFlight sends it.
    FInFlightID = 0;
  }
}

void TMongoWriter::DropBatches() {
  if (FInFlightID != 0 && FConnection && FConnection->Wire) FConnection->Wire->AbandonReply(FInFlightID);
  FInFlightID = 0;
  FInFlight.Clear();
  FPending.Clear();
  FPendingArrayBytes = 0;
}

void TMongoWriter::DiscardPending() { DropBatches(); }

void TMongoWriter::AddObjectId() {
  // 4 bytes of seconds, 5 random bytes of this process, a 3-byte counter.
  static const uint64_t processBytes = [] {
    std::random_device random;
    return (uint64_t(random()) << 32 | random()) & 0xFFFFFFFFFFull;
  }();
  static uint32_t counter = std::random_device()() & 0xFFFFFF;
  const uint32_t seconds = static_cast<uint32_t>(std::time(nullptr));
  const uint32_t n = counter++ & 0xFFFFFF;
  // FDocBytes holds kObjectIdElementBytes of room, then the document: its
  // length moves to the front and the element fills the rest of the room.
  const uint32_t length = static_cast<uint32_t>(FDocBytes.size());
  char* p = FDocBytes.data();
  for (int i = 0; i < 4; ++i) p[i] = char(length >> (8 * i));
  const char head[5] = {0x07, '_', 'i', 'd', 0};
  std::memcpy(p + 4, head, sizeof head);
  for (int i = 0; i < 4; ++i) p[9 + i] = char(seconds >> (24 - 8 * i));
  for (int i = 0; i < 5; ++i) p[13 + i] = char(processBytes >> (32 - 8 * i));
  for (int i = 0; i < 3; ++i) p[18 + i] = char(n >> (16 - 8 * i));
}

void TMongoWriter::TakeBackStored(size_t from, size_t to) {
  TVariant ids = VarArrayOf(varVariant, {});
  for (size_t i = from; i < to; ++i) {
    std::string_view doc = FInFlight.Document(i);
    if (doc.size() < 21 || doc.compare(4, 5, std::string_view("\x07_id\0", 5)) != 0) continue;
    ids.RawArray()->Items.push_back(TVariant(ObjectIdText(doc.substr(9, 12))));
  }
  if (ids.RawArray()->Items.empty()) return;
  IBSONDocumentPtr in = NewBSONDocument();
  in->Set_Item("$in", ids);
  IBSONDocumentPtr query = NewBSONDocument();
  query->Set_Item("_id", TVariant(in));
  IBSONDocumentPtr statement = NewBSONDocument();
  statement->Set_Item("q", TVariant(query));
  statement->Set_Item("limit", TVariant(int32_t(0)));
  IBSONDocumentPtr command = NewBSONDocument();
  command->Set_Item("delete", TVariant(FCollection));
  command->Set_Item("deletes", VarArrayOf(varVariant, {TVariant(statement)}));
  command->Set_Item("ordered", TVariant(true));
  IBSONDocumentPtr reply = Wire().RunCommand(command);
  TLog::GetGlobalLogger().Debug("TMongoWriter: " + reply->Get_Item("n").ToString() +
                                " documents stored past a refused row were taken back");
}
