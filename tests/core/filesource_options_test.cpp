// File source options: session keys with the older "DataFile", the source
// parameters, descriptions and comparison.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "core/UException.h"
#include "core/UFileSourceOptions.h"
#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/USysUtils.h"
#include "helpers/MemoryDataFixtures.h"

namespace {

// Like a file reader, the first record is current after Open.
class TSampleReader : public TMemoryDataReader {
 public:
  using TMemoryDataReader::TMemoryDataReader;
  // ColumnValue reads the row at the record number minus one, so a record must be current before
  // any value is asked for. Code that samples right after Open relies on this.
  void Open() override {
    TMemoryDataReader::Open();
    GotoIndex(1);
  }
};

class TPlainFileSourceOptions : public TFileSourceOptions {
 public:
  // The two rows are chosen so that each column suggests another type: whole numbers, dates,
  // numbers with a fraction, and text.
  std::unique_ptr<TDataReader> CreateDataReader() override {
    return std::make_unique<TSampleReader>(
        std::vector<std::string>{"Id", "When", "Amount", "Note"},
        std::vector<std::vector<std::string>>{{"1", "2024-01-02", "1.5", "a"},
                                              {"2", "2024-02-03", "2", "b"}});
  }
  void ConfigDataReader() override {}
};

// Another model, for the cast check.
class TOtherModel : public TDataConvertModel {
 public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool Equals(const TDataConvertModel&) const override { return false; }
};

// Puts the body under the [Import] header, so it must consist of complete key lines ending in
// \r\n. The file lives in the caller's folder, which has to outlast its use.
std::string SessionFile(const testsupport::TempDir& dir, const std::string& body) {
  const std::string file = (dir / "session.mlf").string();
  testsupport::WriteFile(file, "[Import]\r\n" + body);
  return file;
}

TEST(FileSourceOptionsTest, SourceFileKeysAndTheOlderDataFile) {
  struct Case {
    const char* body;
    const char* file;
    const char* url;
  };
  const Case cases[] = {
      {"SourceFile=/data/new.csv\r\nDataFile=/data/old.csv\r\n", "/data/new.csv", ""},
      {"DataFile=/data/old.csv\r\n", "/data/old.csv", ""},
      // A saved empty file stays empty: the older key is read only when the new one is absent.
      {"SourceFile=\r\nDataFile=/data/old.csv\r\n", "", ""},
      {"SourceFile=/data/a.csv\r\nSourceUrl=https://example.org/a.csv\r\n", "/data/a.csv",
       "https://example.org/a.csv"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Folder and options are new in each round, so a key missing from one body cannot be covered
    // by a value loaded earlier.
    testsupport::TempDir dir;
    TPlainFileSourceOptions options;
    options.LoadFromFile(SessionFile(dir, c.body), "Import");
    EXPECT_EQ(options.SourceFile, c.file);
    EXPECT_EQ(options.GetSourceFile(), c.file);
    EXPECT_EQ(options.SourceUrl, c.url);
    // The name is not a key of its own in these bodies; loading has to derive it from the file
    // path.
    EXPECT_EQ(options.SourceName, GetFileBaseName(c.file));
  }
}

TEST(FileSourceOptionsTest, SaveAndLoadRoundTrip) {
  testsupport::TempDir dir;
  const std::string file = (dir / "session.mlf").string();
  TPlainFileSourceOptions saved;
  saved.SetSourceFile("/data/in/orders.2024.csv");
  saved.SourceUrl = "http://example.org/orders.csv";
  saved.MapColumns = true;
  // Columns are numbered from 0 in memory but from 1 in the session file, so these three are
  // stored as "1|3|4".
  saved.SelectedColumns = {"0", "2", "3"};
  saved.SaveToFile(file, "Import");

  TIniFile ini(file);
  // The "?" default would come back for a missing key, which keeps an absent key apart from a
  // stored value.
  EXPECT_EQ(ini.ReadString("Import", "SourceFile", "?"), "/data/in/orders.2024.csv");
  EXPECT_EQ(ini.ReadString("Import", "SourceUrl", "?"), "http://example.org/orders.csv");
  EXPECT_EQ(ini.ReadString("Import", "Columns", "?"), "1|3|4");
  // The exact list of keys shows that the older DataFile key is no longer written.
  EXPECT_EQ(ini.ReadSection("Import"),
            (TStringList{"Columns", "MapColumns", "SourceFile", "SourceUrl"}));

  TPlainFileSourceOptions loaded;
  loaded.LoadFromFile(file, "Import");
  EXPECT_TRUE(loaded.Equals(saved));
  // Checked separately because Equals can pass over a different local file when both sides have
  // the same URL, as the comparison table below shows.
  EXPECT_EQ(loaded.SourceFile, saved.SourceFile);
  EXPECT_EQ(loaded.SourceUrl, saved.SourceUrl);
  // Only the last extension is removed, so the dot inside the name stays.
  EXPECT_EQ(loaded.SourceName, "orders.2024");
  EXPECT_EQ(loaded.ItemName, "orders.2024");
}

TEST(FileSourceOptionsTest, ParamsDescriptionsAndNames) {
  TPlainFileSourceOptions options;
  options.SetDataFile("/data/in/sales.csv");
  EXPECT_EQ(options.SourceFile, "/data/in/sales.csv");
  EXPECT_EQ(options.SourceName, "sales");
  EXPECT_EQ(options.ItemName, "sales");
  EXPECT_EQ(options.GetSourceFileName(), "sales.csv");
  // The description is the file path as long as no URL is set; once there is one, the URL takes
  // its place.
  EXPECT_EQ(options.GetSourceDesc(), "/data/in/sales.csv");

  // Parameter names are matched without regard to case: this is set as "Url" and read back as
  // "URL".
  options.SetSourceParam("Url", "http://example.org/sales.csv");
  options.SetSourceParam("datafile", "/elsewhere.csv");  // ignored
  EXPECT_EQ(options.SourceUrl, "http://example.org/sales.csv");
  EXPECT_EQ(options.SourceFile, "/data/in/sales.csv");
  EXPECT_EQ(options.GetSourceDesc(), "http://example.org/sales.csv");
  EXPECT_EQ(options.GetSourceParam("URL"), "http://example.org/sales.csv");
  // The file can be read through this name although it cannot be set through it.
  EXPECT_EQ(options.GetSourceParam("DataFile"), "/data/in/sales.csv");
  EXPECT_EQ(options.GetSourceParam("other"), "");
}

// For one-to-one sources the URL decides when both sides have the same one, and otherwise
// differing files or URLs make them unequal. A difference in MapColumns counts in the many-file
// mode too.
TEST(FileSourceOptionsTest, EqualsTable) {
  struct Side {
    const char* setType;
    const char* file;
    const char* url;
    bool mapColumns;
  };
  struct Case {
    Side a, b;
    bool equal;
  };
  const Case cases[] = {
      {{"SetType1To1", "/a.csv", "", false}, {"SetType1To1", "/a.csv", "", false}, true},
      {{"SetType1To1", "/a.csv", "", false}, {"SetType1To1", "/b.csv", "", false}, false},
      // Same URL, different local files.
      {{"SetType1To1", "/a.csv", "http://h/x", false}, {"SetType1To1", "/b.csv", "http://h/x", false}, true},
      {{"SetType1To1", "/a.csv", "http://h/x", false}, {"SetType1To1", "/a.csv", "http://h/y", false}, false},
      {{"SetType1To1", "/a.csv", "", false}, {"SetType1To1", "/a.csv", "", true}, false},
      // Many-file modes compare only the column settings.
      {{"SetTypeNTo1", "/a.csv", "", false}, {"SetTypeNTo1", "/b.csv", "", false}, true},
      {{"SetTypeNToN", "/a.csv", "", false}, {"SetTypeNToN", "/a.csv", "", true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a.file) + " " + c.b.file);
    TPlainFileSourceOptions a, b;
    // Fills both models through one loop; the pointer in each pair makes the changes reach a and b
    // themselves, while the side is only a copy.
    for (auto [o, s] : {std::pair{&a, c.a}, std::pair{&b, c.b}}) {
      o->SetType = s.setType;
      o->SetSourceFile(s.file);
      o->SourceUrl = s.url;
      o->MapColumns = s.mapColumns;
    }
    EXPECT_EQ(a.Equals(b), c.equal);
  }
  TPlainFileSourceOptions options;
  // Comparing with another kind of model is treated as a programming error and throws, instead of
  // answering false.
  EXPECT_THROW(options.Equals(TOtherModel()), EInvalidCast);
}

TEST(FileSourceOptionsTest, AllColumnsWithSampledTypes) {
  TPlainFileSourceOptions options;
  options.SetSourceFile("/data/x.csv");
  options.Refresh();
  // Starts from a single column so that the next call can be seen to replace the selection with
  // all four.
  options.SelectedColumns = {"1"};
  options.InitTableStructForAllColumns();
  EXPECT_EQ(options.SelectedColumns, (TStringList{"0", "1", "2", "3"}));
  EXPECT_EQ(options.TableStruct().FieldNames, (TStringList{"Id", "When", "Amount", "Note"}));
  EXPECT_EQ(options.TableStruct().GetFieldType("Id"), ftInteger);
  EXPECT_EQ(options.TableStruct().GetFieldType("When"), ftDateTime);
  // The samples are "1.5" and "2"; one value with a fraction is enough to make the column a float,
  // although the other is whole.
  EXPECT_EQ(options.TableStruct().GetFieldType("Amount"), ftFloat);
  EXPECT_EQ(options.TableStruct().GetFieldType("Note"), ftString);
}

}  // namespace
