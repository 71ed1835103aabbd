// An Excel source read in all-sheets mode, through the converter and the
// MongoDB writer into the local server, read back with an independent client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImportRun.h"
#include "TestSupport.h"
#include "core/UConvertItem.h"
#include "core/UDestOptions.h"
#include "core/UGridDataConverter.h"
#include "core/UOutputer.h"
#include "excel/source/UAdaptiveExcelReader.h"
#include "excel/source/UExcelSourceOptions.h"
#include "excel/source/UNativeExcelObject.h"
#include "excel/model/UXlsxServices.h"
#include "helpers/MemoryExcelObject.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoConvertObjectFactory.h"
#include "mongo/UMongoWriter.h"

namespace {

// The Excel source options and a MongoDB writer, without a session.
class TExcelImportItem : public TConvertItem {
 public:
  TExcelImportItem(TExcelSourceOptions* source, TDataWriter* writer) {
    FSourceOptions = source;
    FDataWriter = writer;
    FErrorsToAllow = 0;
    FDestOptions = &FDest;
  }

 private:
  TDestOptions FDest;
};

struct TExcelRun {
  bool Executed = false;
  int32_t ErrorCount = 0;
  std::string Database;  // the fresh database the run wrote into
  std::string Log;       // the run log
};

// Converts source through the MongoDB writer into collection of a fresh
// database (the collection replaced, the fields named fieldNames), logging
// into runLog.
TExcelRun RunExcelImport(const testsupport::ServerInfo& server, TExcelSourceOptions& source,
                         const std::string& collection, const std::vector<std::string>& fieldNames,
                         const std::string& runLog) {
  TMongoConnection connection;
  connection.Host = server.host;
  connection.Port = server.port;
  connection.Database = testsupport::UniqueName("excelimp");
  connection.Connect();
  TMongoConvertObjectFactory factory;
  factory.SetConnection(&connection);
  std::unique_ptr<TMongoWriter> writer = factory.NewWriter();
  writer->SetCollection(collection);
  writer->SetLoadType("Replace");
  writer->SetFieldNames(fieldNames);

  TExcelImportItem item(&source, writer.get());
  TGridDataConverter converter;
  TLogConvertOutputer outputer;
  outputer.SetLogFile(runLog);
  outputer.SetConvertStatus(&converter.ConvertStatus());
  outputer.Attach();
  converter.SetConvertItem(&item);
  TExcelRun run;
  run.Executed = converter.Execute();
  run.ErrorCount = converter.ConvertStatus().ErrorCount;
  run.Database = connection.Database;
  run.Log = testsupport::ReadFile(runLog);
  return run;
}

TEST(ExcelImport, AllSheetsOfDifferentWidthsArriveRowByRow) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const std::string book = (dir / "regions.xlsx").string();
  testsupport::WriteFile(book, "workbook");
  auto books = std::make_shared<TMemoryWorkbooks>();
  (*books)[book].Sheets = {
      TextSheet("North", {{"id", "name", "city"}, {"1", "Ann", "Oslo"}, {"2", "Bob", "Troms\xC3\xB8"}}),
      TextSheet("South", {{"id", "name"}, {"3", "Cid"}, {"4", "Dan"}, {"5", "Eve"}}),
  };
  SetNativeExcelObjectCreator([books] { return std::make_unique<TMemoryExcelObject>(books); });

  TExcelSourceOptions source;
  source.SetDataFile(book);
  source.SetSheet("ALL");
  source.Header = true;

  const TExcelRun run = RunExcelImport(server, source, "people", {"id", "name", "city"}, (dir / "run.log").string());
  EXPECT_TRUE(run.Executed);
  EXPECT_EQ(run.ErrorCount, 0);
  SetNativeExcelObjectCreator(nullptr);

  EXPECT_EQ(fixtures::ReadBack(server, run.Database, "people", false),
            (std::vector<std::string>{
                "id=1\tname=Ann\tcity=Oslo",
                "id=2\tname=Bob\tcity=Troms\xC3\xB8",
                "id=3\tname=Cid\tcity=",
                "id=4\tname=Dan\tcity=",
                "id=5\tname=Eve\tcity=",
            }));
  const std::string& log = run.Log;
  const size_t warning = log.find(
      "] Sheet \"South\" lacks columns of the first sheet \"North\": \"city\"; they are read as empty "
      "values.\r\n");
  EXPECT_NE(warning, std::string::npos) << log;
  EXPECT_LT(warning, log.find("5 records")) << log;
}

// The load warnings of an XLSX workbook (unknown error texts, values that do
// not convert, references that do not parse, an area read that differs from
// the declared one) reach the run log before the records.
TEST(ExcelImport, XlsxLoadWarningsReachTheRunLogBeforeTheRecords) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  ResetXlsxServices();
  RegisterXlsxReader();
  RegisterNativeExcelObject();
  TExcelSourceOptions source;
  source.SetDataFile((testsupport::SourceDir() / "tests/xlsx/fixtures/sheets/cells.xlsx").string());
  source.SetSheet("Positions");
  source.Header = false;

  const TExcelRun run = RunExcelImport(server, source, "positions", {"a", "b", "c", "d"}, (dir / "run.log").string());
  EXPECT_TRUE(run.Executed);
  SetNativeExcelObjectCreator(nullptr);
  ResetXlsxServices();

  // Rows 2 to 4 hold no value and import no document.
  EXPECT_EQ(fixtures::ReadBack(server, run.Database, "positions", false),
            (std::vector<std::string>{"a=1\tb=2\tc=\td=", "a=\tb=\tc=3\td=4", "a=5\tb=\tc=\td="}));
  const std::string& log = run.Log;
  const size_t records = log.find("] 3 records");
  ASSERT_NE(records, std::string::npos) << log;
  for (const char* text :
       {"W2002: XLSX: error text \"#SPILL!\" kept as text (xl/worksheets/sheet1.xml, cell F3)\r\n",
        "W2002: XLSX: number value \"1,5\" does not convert, kept as text (xl/worksheets/sheet1.xml, cell E1)\r\n",
        "W2002: XLSX: cell with the reference \"A0\" skipped (xl/worksheets/sheet3.xml)\r\n",
        "W2002: XLSX: sheet \"Positions\" declares the area A1:B2, the area read is A1:D6\r\n"}) {
    const size_t at = log.find(text);
    EXPECT_NE(at, std::string::npos) << text << log;
    EXPECT_LT(at, records) << text;
  }
}

}  // namespace
