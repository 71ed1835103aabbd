// Text source options: session keys and their older names, round trips
// through session files, the reader they configure, and a URL source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "core/UException.h"
#include "core/UIniFile.h"
#include "core/USysUtils.h"
#include "sources/UTxtParseUtil.h"
#include "sources/UTxtSourceOptions.h"

namespace {

// The body lands in [Import], after an [Other] section whose SourceHeader=-1 is a decoy: a loader
// that ignored the section name would turn Header on in cases that expect it off. The body must
// consist of whole "key=value\r\n" lines. The file name is fixed, so two calls with the same
// directory name the same file.
std::string SessionFile(const testsupport::TempDir& dir, const std::string& body) {
  const std::string file = (dir / "session.mlf").string();
  testsupport::WriteFile(file, "[Other]\r\nSourceHeader=-1\r\n[Import]\r\n" + body);
  return file;
}

// Expected parse settings, filled by position in the tests, so the order of the fields is part of
// the contract: {"UTF-8", 3, U'\t', U'\'', true, true, 7} means start row 3 and 7 columns. A
// delimiter or quote of 0 means that none is set. The file name is left out and checked by the
// tests that care about it.
struct Parse {
  std::string encoding;
  int32_t startRow;
  char32_t delimiter;
  char32_t quote;
  bool header;
  bool multiLine;
  int32_t columnCount;
};

// EXPECT rather than ASSERT, so one run shows all the fields that differ. A failure is reported at
// these lines, which is why callers with several cases set a SCOPED_TRACE first.
void ExpectParse(const TTxtParseOptions& o, const Parse& p) {
  EXPECT_EQ(o.EncodingName, p.encoding);
  EXPECT_EQ(o.StartRow, p.startRow);
  EXPECT_EQ(o.Delimiter, p.delimiter);
  EXPECT_EQ(o.QuoteChar, p.quote);
  EXPECT_EQ(o.Header, p.header);
  EXPECT_EQ(o.MultiLine, p.multiLine);
  EXPECT_EQ(o.ColumnCount, p.columnCount);
}

TEST(TxtParseUtilTest, DelimiterAndQuoteTexts) {
  struct Case {
    const char* text;
    char32_t delimiter;
    const char* back;  // DelimiterToStr of the delimiter
  };
  // The two names match in exact case only: "TAB" is the tab character, while "tab" falls back to
  // its first character and gives 't', which is written back as "t". The first character means a
  // code point, not a byte: the two bytes C2 A7 give U+00A7. An empty text gives 0, and 0 gives an
  // empty text again.
  const Case cases[] = {
      {"TAB", U'\t', "TAB"},        {"WHITESPACE", U' ', "WHITESPACE"},
      {"tab", U't', "t"},           {"Whitespace", U'W', "W"},
      {",", U',', ","},             {";;", U';', ";"},
      {"", 0, ""},                  {"\xC2\xA7", U'\u00A7', "\xC2\xA7"},
      {"|x", U'|', "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToDelimiter(c.text), c.delimiter);
    EXPECT_EQ(DelimiterToStr(c.delimiter), c.back);
  }
  // Quote texts have no names: "TAB" gives 'T' here, where StrToDelimiter gives a tab. As with
  // delimiters, the first character counts and the rest is dropped.
  EXPECT_EQ(StrToQuoteChar(""), 0u);
  EXPECT_EQ(StrToQuoteChar("\"x"), U'"');
  EXPECT_EQ(StrToQuoteChar("TAB"), U'T');
  EXPECT_EQ(StrToQuoteChar("'"), U'\'');
}

TEST(TxtSourceOptionsTest, MissingKeysGiveTheDefaults) {
  testsupport::TempDir dir;
  TTxtSourceOptions options;
  options.LoadFromFile(SessionFile(dir, ""), "Import");
  // Header must be false although [Other] holds SourceHeader=-1. The start row defaults to 1, not
  // 0, and both characters to 0.
  ExpectParse(options.ParseOptions, {"Auto Detect", 1, 0, 0, false, false, 0});
  EXPECT_EQ(options.ParseOptions.FileName, "");
  EXPECT_EQ(options.FileChoice.FileName, "");
  EXPECT_EQ(options.GetSourceFile(), "");
}

TEST(TxtSourceOptionsTest, OlderKeysAreReadWhenTheNewOnesAreAbsent) {
  // The same settings under both sets of key names. TxtStartRow is spelled alike in both, and
  // MultiLine=1 here must load as true just as SourceMultiLine=-1 does below.
  const std::string older =
      "DataFile=/data/old.csv\r\nEncodingName=UTF-8\r\nDelimiter=TAB\r\nQuotedBy='\r\n"
      "Header=-1\r\nMultiLine=1\r\nColumnCount=7\r\nTxtStartRow=3\r\n";
  const std::string newer =
      "SourceFile=/data/old.csv\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=TAB\r\n"
      "SourceQuotedBy='\r\nSourceHeader=-1\r\nSourceMultiLine=-1\r\nSourceColumnCount=7\r\n"
      "TxtStartRow=3\r\n";
  for (const std::string& body : {older, newer}) {
    SCOPED_TRACE(body);
    testsupport::TempDir dir;
    TTxtSourceOptions options;
    options.LoadFromFile(SessionFile(dir, body), "Import");
    // One expectation serves both bodies, so an older key that is read differently from its newer
    // one fails for one of the two traces.
    ExpectParse(options.ParseOptions, {"UTF-8", 3, U'\t', U'\'', true, true, 7});
    EXPECT_EQ(options.ParseOptions.FileName, "/data/old.csv");
    EXPECT_EQ(options.FileChoice.FileName, "/data/old.csv");
    // One path in the session fills the source file, the file choice and the parse options. The
    // two names are derived from it without folder and extension: "/data/old.csv" gives "old".
    EXPECT_EQ(options.SourceFile, "/data/old.csv");
    EXPECT_EQ(options.SourceName, "old");
    EXPECT_EQ(options.ItemName, "old");
  }
}

// A new key that is present decides, even when it holds an "off" value.
TEST(TxtSourceOptionsTest, APresentNewKeyWinsOverItsOlderKey) {
  struct Case {
    std::string body;
    Parse expected;
  };
  const Parse def{"Auto Detect", 1, 0, 0, false, false, 0};
  // Works on a copy of def, so a change made for one case does not carry over into the next.
  auto with = [&](auto change) {
    Parse p = def;
    change(p);
    return p;
  };
  // Most cases come in pairs. With both keys present, the newer one holds an off value and the
  // defaults must come out; with the older key alone, its value must arrive. The second half shows
  // that the first does not pass merely because the older key is ignored: "SourceColumnCount=0"
  // with "ColumnCount=5" gives 0, "ColumnCount=5" alone gives 5.
  const Case cases[] = {
      {"SourceHeader=0\r\nHeader=-1\r\n", def},
      {"Header=-1\r\n", with([](Parse& p) { p.header = true; })},
      {"SourceMultiLine=0\r\nMultiLine=-1\r\n", def},
      {"MultiLine=-1\r\n", with([](Parse& p) { p.multiLine = true; })},
      {"SourceColumnCount=0\r\nColumnCount=5\r\n", def},
      {"ColumnCount=5\r\n", with([](Parse& p) { p.columnCount = 5; })},
      {"SourceDelimiter=\r\nDelimiter=;\r\n", def},
      {"Delimiter=;\r\n", with([](Parse& p) { p.delimiter = U';'; })},
      {"SourceQuotedBy=\r\nQuotedBy=\"\r\n", def},
      {"QuotedBy=\"\r\n", with([](Parse& p) { p.quote = U'"'; })},
      {"SourceEncodingName=Auto Detect\r\nEncodingName=Unicode\r\n", def},
      {"EncodingName=Unicode\r\n", with([](Parse& p) { p.encoding = "Unicode"; })},
      {"SourceEncodingName=Ansi\r\nEncodingName=Unicode\r\n", with([](Parse& p) { p.encoding = "Ansi"; })},
      // Key names match without regard to case.
      {"sourceheader=-1\r\nHEADER=0\r\n", with([](Parse& p) { p.header = true; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    testsupport::TempDir dir;
    TTxtSourceOptions options;
    options.LoadFromFile(SessionFile(dir, c.body), "Import");
    ExpectParse(options.ParseOptions, c.expected);
  }
  // The file names too.
  testsupport::TempDir dir;
  TTxtSourceOptions options;
  // An empty SourceFile still counts as present, so DataFile is not consulted and all three names
  // stay empty.
  options.LoadFromFile(SessionFile(dir, "SourceFile=\r\nDataFile=/data/old.csv\r\n"), "Import");
  EXPECT_EQ(options.FileChoice.FileName, "");
  EXPECT_EQ(options.ParseOptions.FileName, "");
  EXPECT_EQ(options.SourceFile, "");
}

TEST(TxtSourceOptionsTest, SaveAndLoadRoundTrips) {
  // Covers what a text file could lose: tab and space, which are stored by name, 0 for no
  // character, characters outside ASCII, and ';' and '#', which begin comments in some INI
  // dialects and must come back as plain values here.
  const Parse cases[] = {
      {"Auto Detect", 1, U',', U'"', true, false, 0},
      {"UTF-8", 2, U'\t', 0, false, true, 4},
      {"Unicode", 10, U' ', U'\'', true, true, 12},
      {"Unicode Big Endian", 1, U';', U'"', false, false, 1},
      {"Ansi", 1, 0, 0, false, false, 0},
      {"UTF-8", 1, U'\u00A7', U'\u00B4', true, false, 3},
      {"UTF-8", 1, U'|', U'"', true, false, 0},
      {"UTF-8", 1, U'#', U'"', true, false, 0},
  };
  for (const Parse& p : cases) {
    SCOPED_TRACE(DelimiterToStr(p.delimiter));
    testsupport::TempDir dir;
    const std::string file = (dir / "session.mlf").string();
    TTxtSourceOptions saved;
    // Both names get the same path because a session holds a single SourceFile key, which the file
    // choice writes last (see WrittenKeys). With two different paths the loaded options could not
    // match the saved ones.
    saved.FileChoice.FileName = "/data/in/report.csv";
    saved.SetSourceFile("/data/in/report.csv");
    saved.ParseOptions.EncodingName = p.encoding;
    saved.ParseOptions.StartRow = p.startRow;
    saved.ParseOptions.Delimiter = p.delimiter;
    saved.ParseOptions.QuoteChar = p.quote;
    saved.ParseOptions.Header = p.header;
    saved.ParseOptions.MultiLine = p.multiLine;
    saved.ParseOptions.ColumnCount = p.columnCount;
    saved.SaveToFile(file, "Import");

    TTxtSourceOptions loaded;
    loaded.LoadFromFile(file, "Import");
    ExpectParse(loaded.ParseOptions, p);
    EXPECT_EQ(loaded.ParseOptions.FileName, "/data/in/report.csv");
    EXPECT_EQ(loaded.GetSourceFile(), "/data/in/report.csv");
    // Equals is asked from both sides, so a comparison that depends on which object is the
    // receiver would show.
    EXPECT_TRUE(loaded.Equals(saved));
    EXPECT_TRUE(saved.Equals(loaded));
  }
}

TEST(TxtSourceOptionsTest, WrittenKeys) {
  testsupport::TempDir dir;
  const std::string file = (dir / "session.mlf").string();
  TTxtSourceOptions options;
  // Two different paths on purpose: the SourceFile value in the saved file then tells which of
  // them was written.
  options.FileChoice.FileName = "/data/chosen.txt";
  options.SetSourceFile("/data/source.txt");
  options.ParseOptions.EncodingName = "UTF-8";
  options.ParseOptions.StartRow = 2;
  options.ParseOptions.Delimiter = U'\t';
  options.ParseOptions.QuoteChar = 0;
  options.ParseOptions.Header = true;
  options.ParseOptions.MultiLine = false;
  options.ParseOptions.ColumnCount = 6;
  options.SaveToFile(file, "Import");

  TIniFile ini(file);
  // The list of keys is compared whole, so a key that SaveToFile gains or loses fails here.
  // Columns and MapColumns are written even though this test sets neither.
  EXPECT_EQ(ini.ReadSection("Import"),
            (TStringList{"Columns", "MapColumns", "SourceFile", "SourceUrl", "SourceEncodingName",
                         "TxtStartRow", "SourceDelimiter", "SourceQuotedBy", "SourceHeader",
                         "SourceMultiLine", "SourceColumnCount"}));
  const std::pair<const char*, const char*> expected[] = {
      {"SourceFile", "/data/chosen.txt"},  // the file choice writes it last in a one-to-one import
      {"SourceEncodingName", "UTF-8"},    {"TxtStartRow", "2"},
      {"SourceDelimiter", "TAB"},         {"SourceQuotedBy", ""},
      {"SourceHeader", "-1"},             {"SourceMultiLine", "0"},
      {"SourceColumnCount", "6"},
  };
  // The default "?" tells a missing key from an empty one: SourceQuotedBy must be there with an
  // empty value, because a quote character of 0 is saved as "".
  for (const auto& [key, value] : expected) EXPECT_EQ(ini.ReadString("Import", key, "?"), value) << key;

  // A space delimiter is written by its name, so the INI file's trimming keeps it.
  options.ParseOptions.Delimiter = U' ';
  options.SaveToFile(file, "Import");
  // The TIniFile made before this second save is asked again, so the check also relies on it
  // seeing the rewritten file.
  EXPECT_EQ(ini.ReadString("Import", "SourceDelimiter", "?"), "WHITESPACE");
}

TEST(TxtSourceOptionsTest, OneFileAndManyFileModes) {
  testsupport::TempDir dir;
  const std::string file = SessionFile(dir, "SourceFile=/data/a/first.csv\r\nSourceUrl=\r\n");

  TTxtSourceOptions one;
  one.LoadFromFile(file, "Import");
  EXPECT_EQ(one.GetSourceFile(), "/data/a/first.csv");
  EXPECT_EQ(one.GetSourceDesc(), "/data/a/first.csv");
  EXPECT_EQ(one.GetSourceFileName(), "first.csv");
  // A source URL that is not empty takes the place of the path in the description. The session
  // above sets it to empty, which is why the path was shown until now.
  one.SourceUrl = "http://example.org/first.csv";
  EXPECT_EQ(one.GetSourceDesc(), "http://example.org/first.csv");

  TTxtSourceOptions many;
  // The mode is set before loading because the load depends on it: the same session leaves
  // FileChoice.FileName empty here, while the source file is still taken over.
  many.SetType = "SetTypeNTo1";
  many.LoadFromFile(file, "Import");
  EXPECT_EQ(many.FileChoice.FileName, "");
  EXPECT_EQ(many.GetSourceFile(), "/data/a/first.csv");
  // Moving on to the next file of a many-file import: the parse file and both names follow the new
  // path, so "second.tsv" gives the name "second".
  many.SetDataFile("/data/a/second.tsv");
  EXPECT_EQ(many.GetSourceFile(), "/data/a/second.tsv");
  EXPECT_EQ(many.ParseOptions.FileName, "/data/a/second.tsv");
  EXPECT_EQ(many.SourceName, "second");
  EXPECT_EQ(many.ItemName, "second");
  EXPECT_EQ(many.GetSourceDesc(), "/data/a/second.tsv");

  // SetSourceFile leaves the names as they are.
  many.SetSourceFile("/data/a/third.csv");
  EXPECT_EQ(many.ParseOptions.FileName, "/data/a/third.csv");
  EXPECT_EQ(many.SourceName, "second");
}

TEST(TxtSourceOptionsTest, EqualsComparesEverySettingButTheParseFile) {
  using Change = void (*)(TTxtSourceOptions&);
  struct Case {
    const char* what;
    Change change;
    bool equal;
  };
  // Each case changes one setting of b, and the value must differ from what make sets or leaves at
  // its default, or an "unequal" case would prove nothing: start row 2 against 1, quote 0 against
  // '"'. The parse file is the one change that must go unnoticed.
  const Case cases[] = {
      {"nothing", [](TTxtSourceOptions&) {}, true},
      {"parse file", [](TTxtSourceOptions& o) { o.ParseOptions.FileName = "/other.csv"; }, true},
      {"encoding", [](TTxtSourceOptions& o) { o.ParseOptions.EncodingName = "Ansi"; }, false},
      {"start row", [](TTxtSourceOptions& o) { o.ParseOptions.StartRow = 2; }, false},
      {"delimiter", [](TTxtSourceOptions& o) { o.ParseOptions.Delimiter = U';'; }, false},
      {"quote", [](TTxtSourceOptions& o) { o.ParseOptions.QuoteChar = 0; }, false},
      {"header", [](TTxtSourceOptions& o) { o.ParseOptions.Header = false; }, false},
      {"multi-line", [](TTxtSourceOptions& o) { o.ParseOptions.MultiLine = true; }, false},
      {"column count", [](TTxtSourceOptions& o) { o.ParseOptions.ColumnCount = 3; }, false},
      {"chosen file", [](TTxtSourceOptions& o) { o.FileChoice.FileName = "/other.csv"; }, false},
      {"columns", [](TTxtSourceOptions& o) { o.SelectedColumns = {"1"}; }, false},
  };
  auto make = [](TTxtSourceOptions& o) {
    o.FileChoice.FileName = "/data/x.csv";
    o.SetSourceFile("/data/x.csv");
    o.ParseOptions.EncodingName = "UTF-8";
    o.ParseOptions.StartRow = 1;
    o.ParseOptions.Delimiter = U',';
    o.ParseOptions.QuoteChar = U'"';
    o.ParseOptions.Header = true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTxtSourceOptions a, b;
    make(a);
    make(b);
    c.change(b);
    EXPECT_EQ(a.Equals(b), c.equal);
  }
  TTxtSourceOptions options;
  TTxtParseOptions parse;
  // An argument of another class is an error, not merely unequal.
  EXPECT_THROW(options.Equals(parse), EInvalidCast);
}

TEST(TxtSourceOptionsTest, ConfiguresAndReadsItsFile) {
  testsupport::TempDir dir;
  const std::string csv = (dir / "people.csv").string();
  // The quoted name contains the delimiter, so it splits wrongly unless the quote character
  // reaches the reader. The last record ends with a delimiter and has an empty town.
  testsupport::WriteFile(csv, "Id;Name;Town\r\n1;\"Ann; Jr\";Oslo\r\n2;Bo;\r\n");
  TTxtSourceOptions options;
  options.FileChoice.FileName = csv;
  options.SetSourceFile(csv);
  options.ParseOptions.EncodingName = "Auto Detect";
  options.ParseOptions.StartRow = 1;
  options.ParseOptions.Delimiter = U';';
  options.ParseOptions.QuoteChar = U'"';
  options.ParseOptions.Header = true;
  EXPECT_TRUE(options.HasHeader());
  // PrepareConvert opens the file by itself and fills the column names and sample rows; the header
  // is not among the samples, so two rows remain.
  options.PrepareConvert();
  EXPECT_EQ(options.ColumnNames, (TStringList{"Id", "Name", "Town"}));
  ASSERT_EQ(options.SampleRows.size(), 2u);
  EXPECT_EQ(options.SampleRows[0], (TStringList{"1", "Ann; Jr", "Oslo"}));
  TDataReader* reader = options.DataReader();
  // DataReader hands out the options' own reader, not a new one, and nothing here deletes it.
  EXPECT_EQ(reader, &options.TxtReader());
  reader->Open();
  reader->GotoIndex(1);
  std::vector<std::string> names;
  while (reader->HasNext()) {
    // Column 1 is Name, since columns count from 0 while GotoIndex counts records from 1. The
    // value is copied into a string before Next moves the reader on.
    names.emplace_back(reader->ColumnValue(1));
    reader->Next();
  }
  reader->Close();
  EXPECT_EQ(names, (std::vector<std::string>{"Ann; Jr", "Bo"}));

  // Only the parse file is changed; the file choice still names the existing CSV. The error
  // therefore shows which of the two names ConfigDataReader checks.
  options.ParseOptions.FileName = (dir / "missing.csv").string();
  try {
    options.ConfigDataReader();
    // FAIL returns from the test, so a call that does not throw is reported here and never reaches
    // the handler below.
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not find file: " + (dir / "missing.csv").string());
  }
}

// A session with a URL source run without windows downloads the file, then
// reads it; a failed download leaves the earlier file and fails the run.
TEST(TxtSourceOptionsTest, UrlSourceIsDownloadedBeforeTheRun) {
  testhttp::LocalHttpServer server;
  server.Add("/orders.csv", testhttp::Route{200, "Order,Total\r\n7,1.5\r\n8,2.5\r\n", testhttp::Mode::Whole, ""});
  testsupport::TempDir dir;
  const std::string local = (dir / "orders.csv").string();
  // The old content has a single column named "Old", so the names Order and Total below can only
  // come from the download.
  testsupport::WriteFile(local, "Old\r\n1\r\n");

  for (const char* path : {"/orders.csv", "/missing.csv"}) {
    SCOPED_TRACE(path);
    const std::string session = SessionFile(
        dir, "SourceFile=" + local + "\r\nSourceUrl=" + server.Url(path) +
                 "\r\nSourceDelimiter=,\r\nSourceHeader=-1\r\nSourceQuotedBy=\"\r\n");
    TTxtSourceOptions options;
    options.LoadFromFile(session, "Import");
    EXPECT_EQ(options.GetSourceDesc(), server.Url(path));
    if (std::string(path) == "/orders.csv") {
      options.PrepareConvert();
      EXPECT_EQ(options.ColumnNames, (TStringList{"Order", "Total"}));
      ASSERT_EQ(options.SampleRows.size(), 2u);
      EXPECT_EQ(options.SampleRows[1], (TStringList{"8", "2.5"}));
      // The download has replaced the local file. The old content is put back so that the failing
      // pass, which comes second, has an earlier file to preserve.
      testsupport::WriteFile(local, "Old\r\n1\r\n");
    } else {
      try {
        options.PrepareConvert();
        FAIL() << "no failure";
      } catch (const Exception& e) {
        // rfind with position 0 tests for a prefix; the rest of the message is left open.
        EXPECT_EQ(e.Message().rfind("Download exception: ", 0), 0u) << e.Message();
      }
      EXPECT_EQ(testsupport::ReadFile(local), "Old\r\n1\r\n");
    }
  }
}

}  // namespace
