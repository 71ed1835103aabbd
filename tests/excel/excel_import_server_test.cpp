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
#include "excel/UAdaptiveExcelReader.h"
#include "excel/UExcelSourceOptions.h"
#include "excel/UNativeExcelObject.h"
#include "excel/UXlsxServices.h"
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

  TMongoConnection connection;
  connection.Host = server.host;
  connection.Port = server.port;
  connection.Database = testsupport::UniqueName("excelimp");
  connection.Connect();
  TMongoConvertObjectFactory factory;
  factory.SetConnection(&connection);
  std::unique_ptr<TMongoWriter> writer = factory.NewWriter();
  writer->SetCollection("people");
  writer->SetLoadType("Replace");
  writer->SetFieldNames({"id", "name", "city"});

  TExcelImportItem item(&source, writer.get());
  TGridDataConverter converter;
  TLogConvertOutputer outputer;
  const std::string runLog = (dir / "run.log").string();
  outputer.SetLogFile(runLog);
  outputer.SetConvertStatus(&converter.ConvertStatus());
  outputer.Attach();
  converter.SetConvertItem(&item);
  EXPECT_TRUE(converter.Execute());
  EXPECT_EQ(converter.ConvertStatus().ErrorCount, 0);
  SetNativeExcelObjectCreator(nullptr);

  EXPECT_EQ(fixtures::ReadBack(server, connection.Database, "people", false),
            (std::vector<std::string>{
                "id=1\tname=Ann\tcity=Oslo",
                "id=2\tname=Bob\tcity=Troms\xC3\xB8",
                "id=3\tname=Cid\tcity=",
                "id=4\tname=Dan\tcity=",
                "id=5\tname=Eve\tcity=",
            }));
  const std::string log = testsupport::ReadFile(runLog);
  const size_t warning = log.find(
      "] Sheet \"South\" has 2 header columns, the first sheet \"North\" has 3: the cells it lacks are read as "
      "empty values.\r\n");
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

  TMongoConnection connection;
  connection.Host = server.host;
  connection.Port = server.port;
  connection.Database = testsupport::UniqueName("excelimp");
  connection.Connect();
  TMongoConvertObjectFactory factory;
  factory.SetConnection(&connection);
  std::unique_ptr<TMongoWriter> writer = factory.NewWriter();
  writer->SetCollection("positions");
  writer->SetLoadType("Replace");
  writer->SetFieldNames({"a", "b", "c", "d"});

  TExcelImportItem item(&source, writer.get());
  TGridDataConverter converter;
  TLogConvertOutputer outputer;
  const std::string runLog = (dir / "run.log").string();
  outputer.SetLogFile(runLog);
  outputer.SetConvertStatus(&converter.ConvertStatus());
  outputer.Attach();
  converter.SetConvertItem(&item);
  EXPECT_TRUE(converter.Execute());
  SetNativeExcelObjectCreator(nullptr);
  ResetXlsxServices();

  EXPECT_EQ(fixtures::ReadBack(server, connection.Database, "positions", false),
            (std::vector<std::string>{"a=1\tb=2\tc=\td=", "a=\tb=\tc=\td=", "a=\tb=\tc=\td=", "a=\tb=\tc=\td=",
                                      "a=\tb=\tc=3\td=4", "a=5\tb=\tc=\td="}));
  const std::string log = testsupport::ReadFile(runLog);
  const size_t records = log.find("] 6 records");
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
