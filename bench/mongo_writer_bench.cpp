// Documents per second of the MongoDB row writer:
//   1. the writer alone: in-memory rows -> SetValue -> BSON bytes, no server;
//   2. the whole path into the local server: converter, writer, one insert
//      per row;
//   3. the server's own ceiling: the same documents inserted in batches.
// Parts 2 and 3 need a server: BRINDLECAST_TEST_PORT (host 127.0.0.1, or
// BRINDLECAST_TEST_HOST), e.g. from scripts/server.sh.
//
// usage: mongo_writer_bench [rows without server] [rows into the server]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/UConvertItem.h"
#include "core/UDataReader.h"
#include "core/UGridDataConverter.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoConvertObjectFactory.h"
#include "mongo/UMongoWriter.h"
#include "mongo/bsonTree.h"
#include "mongo/mongoLink.h"

namespace {

// Generates rows of eight texts and times turning them into BSON, first in memory and then, if a
// server port is set, through the converter and as batched inserts. The order of these names is
// the contract between the parts: position i in a row belongs to name i in the reader, the writers
// and the untyped reference. Rows are borrowed by reference throughout, and the server part works
// in a database of its own that it drops at the end.
const TStringList kNames = {"id", "amount", "active", "day", "name", "code", "note", "ratio"};

// Typical typed rows, made by code: integer, decimal, Boolean, date, text,
// a leading-zero code, an empty value, a decimal with exponent.
std::vector<TStringList> MakeRows(size_t count) {
  static const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
  std::vector<TStringList> rows;
  rows.reserve(count);
  char buf[64];
  for (size_t i = 0; i < count; ++i) {
    TStringList row;
    row.push_back(std::to_string(i + 1));
    // Row contents depend on i alone, so runs are repeatable. For i = 7 the row is 8, 259.07,
    // true, 2017-08-08, bravo bravo customer, 00007, an empty note and 7e-3.
    std::snprintf(buf, sizeof buf, "%zu.%02zu", (i * 37) % 100000, i % 100);
    row.push_back(buf);
    row.push_back(i % 3 ? "true" : "False");
    // Years run from 2010 to 2024, and days stop at 28 so that the date exists in every month.
    std::snprintf(buf, sizeof buf, "20%02zu-%02zu-%02zu", 10 + i % 15, 1 + i % 12, 1 + i % 28);
    row.push_back(buf);
    row.push_back(std::string(words[i % 6]) + " " + words[(i / 6) % 6] + " customer");
    std::snprintf(buf, sizeof buf, "%05zu", i % 100000);
    row.push_back(buf);
    row.push_back(i % 4 ? "" : "see attached notes");
    std::snprintf(buf, sizeof buf, "%zue-3", i % 1000);
    row.push_back(buf);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Serves the rows as records numbered from 1, so record n is FRows[n - 1]. It keeps only a
// reference: the vector must outlive the reader and stay unchanged while views from ColumnValue
// are in use. ColumnValue does not check the position, so it may be called only while HasNext is
// true.
class TRowsReader : public TDataReader {
 public:
  explicit TRowsReader(const std::vector<TStringList>& rows) : FRows(rows) {}
  void Open() override {}
  void Close() override {}
  void GotoIndex(int32_t index) override { FRecNo = index; }
  bool HasNext() override { return FRecNo >= 1 && FRecNo <= static_cast<int32_t>(FRows.size()); }
  void Next() override { ++FRecNo; }
  std::string ColumnName(int32_t index) override { return kNames.at(index); }
  std::string_view ColumnValue(int32_t index) override { return FRows[FRecNo - 1][index]; }
  int32_t RowCount() override { return static_cast<int32_t>(FRows.size()); }
  int32_t ColumnCount() override { return static_cast<int32_t>(kNames.size()); }
  std::string GetDesc() override { return "From File: generated"; }
  std::string GetBadFileName() override { return "/tmp/mongo_writer_bench_bad.txt"; }

 private:
  const std::vector<TStringList>& FRows;
};

// Hands a reader and a writer to the converter through the inherited pointers. In IntoServer the
// writer still belongs to its unique_ptr, and both objects are declared before the item, so they
// outlive it.
class TRowsItem : public TConvertItem {
 public:
  TRowsItem(TDataReader* reader, TDataWriter* writer) {
    FDataReader = reader;
    FDataWriter = writer;
    FErrorsToAllow = 0;
  }
};

using benchsupport::Seconds;

void Report(const char* what, size_t docs, double seconds) {
  // A run too short for the clock to measure prints a rate of 0 instead of dividing by zero.
  std::printf("%-44s %9zu docs  %8.3f s  %12.0f docs/s\n", what, docs, seconds,
              seconds > 0 ? docs / seconds : 0.0);
}

// Follows the writer's call order by hand: field names and BeforeWork once, then for each row
// BeginRecord, one SetValue per column, and RowDocument to encode the result. The second half is
// the yardstick, storing the same texts without the writer.
void WriterAlone(const std::vector<TStringList>& rows) {
  TMongoWriter writer;
  writer.SetFieldNames(kNames);
  writer.BeforeWork();
  std::string bytes;
  size_t total = 0;
  auto start = std::chrono::steady_clock::now();
  for (const auto& row : rows) {
    writer.BeginRecord();
    for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int32_t>(i), row[i]);
    // One string serves all rows; emptying it first means that size() below counts this row's
    // bytes alone.
    bytes.clear();
    writer.RowDocument()->Save(bytes, false);
    total += bytes.size();
  }
  double s = Seconds(start);
  Report("writer alone (SetValue + BSON encoding)", rows.size(), s);
  std::printf("%-44s %9.1f MB of BSON\n", "", total / 1e6);

  // The reference: the same rows stored as texts, untyped.
  IBSONDocumentPtr doc = NewBSONDocument();
  start = std::chrono::steady_clock::now();
  for (const auto& row : rows) {
    // A single document is emptied and refilled, so the reference does not pay for a new document
    // per row.
    doc->Clear();
    for (size_t i = 0; i < row.size(); ++i) doc->Set_Item(kNames[i], std::string_view(row[i]));
    bytes.clear();
    doc->Save(bytes, false);
  }
  Report("reference: texts stored untyped + encoding", rows.size(), Seconds(start));
}

// Runs parts 2 and 3 over one connection. Whatever a database named writer_bench already holds on
// that server is lost once the end is reached; an exception on the way leaves the database in
// place.
void IntoServer(const std::vector<TStringList>& rows, const std::string& host, int port) {
  TMongoConnection connection;
  connection.Host = host;
  connection.Port = port;
  connection.Database = "writer_bench";
  connection.Connect();
  TMongoConvertObjectFactory factory(&connection);

  // 2. The whole path: converter, writer, one insert per row.
  std::unique_ptr<TMongoWriter> writer = factory.NewWriter();
  writer->SetCollection("rows");
  writer->SetLoadType("Replace");
  writer->SetFieldNames(kNames);
  TRowsReader reader(rows);
  TRowsItem item(&reader, writer.get());
  TGridDataConverter converter;
  converter.SetConvertItem(&item);
  auto start = std::chrono::steady_clock::now();
  converter.Execute();
  double s = Seconds(start);
  // The count is the number of rows offered, not stored, so the rate has to be read together with
  // the failure line below.
  Report("whole path into the server (insert per row)", rows.size(), s);
  if (converter.ConvertStatus().ErrorCount)
    std::printf("  %d rows failed: %s\n", converter.ConvertStatus().ErrorCount,
                converter.ConvertStatus().ErrorText.c_str());

  // 3. The server's ceiling: the same documents, typed beforehand, inserted
  // in batches of 1000.
  std::vector<IBSONDocumentPtr> docs;
  docs.reserve(rows.size());
  {
    TMongoWriter typer;
    typer.SetFieldNames(kNames);
    for (const auto& row : rows) {
      typer.BeginRecord();
      for (size_t i = 0; i < row.size(); ++i) typer.SetValue(static_cast<int32_t>(i), row[i]);
      // Encoding and decoding gives each row a document of its own, so docs does not hold on to
      // the one inside typer. This happens before the clock starts.
      docs.push_back(BsonDecode(BsonEncode(typer.RowDocument())));
    }
  }
  IBSONDocumentPtr drop = NewBSONDocument();
  drop->Set_Item("drop", "batched");
  try {
    // On a first run there is no such collection and the server may answer with an error, which is
    // ignored here.
    connection.Wire->RunCommand(drop);
  } catch (const Exception&) {
  }
  const size_t batch = 1000;
  start = std::chrono::steady_clock::now();
  // The last batch may be short: 2500 documents go out as 1000, 1000 and 500. Building the command
  // is part of the measured time.
  for (size_t from = 0; from < docs.size(); from += batch) {
    std::vector<TVariant> items;
    for (size_t i = from; i < docs.size() && i < from + batch; ++i) items.emplace_back(docs[i]);
    IBSONDocumentPtr command = NewBSONDocument();
    // MongoDB takes the first key of the document as the command name, so this item has to be set
    // before the documents.
    command->Set_Item("insert", "batched");
    command->Set_Item("documents", VarArrayOf(varVariant, std::move(items)));
    connection.Wire->RunCommand(command);
  }
  Report("server ceiling (batched inserts of 1000)", docs.size(), Seconds(start));

  IBSONDocumentPtr dropDb = NewBSONDocument();
  dropDb->Set_Item("dropDatabase", int32_t(1));
  connection.Wire->RunCommand(dropDb);
}

}  // namespace

int main(int argc, char** argv) {
  size_t aloneRows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500000;
  size_t serverRows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000;
  try {
    // The temporary vector lives until the call returns, which is long enough for the references
    // taken inside.
    WriterAlone(MakeRows(aloneRows));
    const char* port = std::getenv("BRINDLECAST_TEST_PORT");
    const char* host = std::getenv("BRINDLECAST_TEST_HOST");
    // An unset or empty port ends the run with exit code 0, since the part without a server has
    // already been reported.
    if (!port || !*port) {
      std::printf("no server (set BRINDLECAST_TEST_PORT): server parts skipped\n");
      return 0;
    }
    IntoServer(MakeRows(serverRows), host && *host ? host : "127.0.0.1", std::atoi(port));
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
    return 1;
  }
  return 0;
}
