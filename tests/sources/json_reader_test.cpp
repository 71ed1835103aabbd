// The JSON row reader: layouts, data item paths, levels of columns, repair
// of wrapped documents and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonFixtures.h"
#include "TestSupport.h"
#include "core/UException.h"
#include "core/USysUtils.h"
#include "sources/UJsonReader.h"

using namespace jsonfixtures;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

namespace {

// Runs TJsonReader over small files and compares its column names and the text of its values. A
// test writes a file into the fixture's directory, sets file name, path and level, opens the
// reader, steps through it with HasNext, ColumnValue and Next, and closes it before the next use.
// ReadRows does this up to the last row and leaves the reader open there, so tests can still ask
// for its state. Tests of faulty input drive the reader themselves, because an error may come from
// Open or from a single ColumnValue. Rows count from 1, columns from 0.
class JsonReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string file = (FDir / name).string();
    testsupport::WriteFile(file, text);
    return file;
  }

  // Opens the file with the path and level and reads every row the way the
  // converter does.
  Rows ReadRows(TJsonReader& reader, const std::string& file, const std::string& path, int level) {
    // All three settings come before Open, which works out the columns from them.
    reader.SetFileName(file);
    reader.SetDataItem(path);
    reader.SetSublevel(level);
    reader.Open();
    Rows rows;
    // Starts at the first row whatever position Open left. The loop trusts HasNext and not
    // RowCount, so callers can check the two against each other.
    reader.GotoIndex(1);
    while (reader.HasNext()) {
      std::vector<std::string> row;
      for (int32_t c = 0; c < reader.ColumnCount(); ++c) row.emplace_back(reader.ColumnValue(c));
      rows.push_back(row);
      reader.Next();
    }
    // The reader stays open behind its last row; callers that use it again close it first.
    return rows;
  }

  // GoogleTest builds a new fixture for each test, so several tests can write a "nested.json"
  // without meeting each other's files.
  testsupport::TempDir FDir;
};

Names ColumnsOf(const TJsonReader& reader) { return reader.ColumnNames(); }

}  // namespace

TEST_F(JsonReaderTest, ColumnsAndValuesByPathAndLevel) {
  const std::string file = Write("nested.json", NestedDocument());
  const std::string users1 = "{\"age\":30,\"city\":{\"zip\":\"1000\"}}";
  // A path goes down by "|", and "^n" picks an element counted from 0: "users^2" is the third
  // user. The level says how deep members become columns: "profile" is JSON text at level 1,
  // "profile.age" and "profile.city" at 2, and "profile.city.zip" at 3. A column inside an array
  // of objects takes the first element's value, so "items.sku" gives "t1" and not "t2". The third
  // user's profile is null: the text "null" as a column of its own, but empty text in the columns
  // of its members.
  const struct {
    const char* Path;
    int Level;
    Names Columns;
    Rows Values;
  } cases[] = {
      {"", 1, {"status", "data", "users", "numbers"}, {}},
      {"{}", 2, {"status", "data.categories", "data.total", "users.ID", "users.id", "users.profile", "numbers"}, {}},
      {"users",
       1,
       {"ID", "id", "profile"},
       {{"1", "lower", users1}, {"2", "second", "{\"age\":31,\"city\":{\"zip\":\"2000\"}}"}, {"3", "", "null"}}},
      {"users",
       2,
       {"ID", "id", "profile.age", "profile.city"},
       {{"1", "lower", "30", "{\"zip\":\"1000\"}"}, {"2", "second", "31", "{\"zip\":\"2000\"}"}, {"3", "", "", ""}}},
      {"users", 3, {"ID", "id", "profile.age", "profile.city.zip"}, {}},
      {"data|categories",
       1,
       {"name", "items"},
       {{"tools", "[{\"sku\":\"t1\"},{\"sku\":\"t2\"}]"}, {"toys", "[]"}}},
      {"data|categories", 2, {"name", "items.sku"}, {{"tools", "t1"}, {"toys", ""}}},
      {"data|categories^0", 1, {"name", "items"}, {{"tools", "[{\"sku\":\"t1\"},{\"sku\":\"t2\"}]"}}},
      {" data|categories^1|name ", 1, {"name"}, {{"toys"}}},
      {"users^2", 1, {"ID", "profile"}, {{"3", "null"}}},
      {"numbers", 1, {"numbers"}, {{"[1,2,3]"}}},
      {"numbers^1", 1, {"numbers"}, {{"2"}}},
      {"data|total", 1, {"total"}, {{"2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("path '") + c.Path + "' level " + std::to_string(c.Level));
    TJsonReader reader;
    const Rows rows = ReadRows(reader, file, c.Path, c.Level);
    EXPECT_EQ(ColumnsOf(reader), c.Columns);
    // An empty Values list means that the values are not compared, not that the file has no rows.
    if (!c.Values.empty()) {
      EXPECT_EQ(rows, c.Values);
    }
    // Checked in every case, so the reader's own count has to agree with the rows it really gave.
    EXPECT_EQ(reader.RowCount(), int32_t(rows.size()));
    reader.Close();
  }
}

TEST_F(JsonReaderTest, WholeDocumentValuesAtTheTop) {
  const std::string file = Write("nested.json", NestedDocument());
  TJsonReader reader;
  const Rows rows = ReadRows(reader, file, "{}", 1);
  // The document itself is the one row; its arrays and objects stay JSON text in their columns and
  // add no rows.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "ok");
  EXPECT_EQ(rows[0][1],
            "{\"categories\":[{\"name\":\"tools\",\"items\":[{\"sku\":\"t1\"},{\"sku\":\"t2\"}]},"
            "{\"name\":\"toys\",\"items\":[]}],\"total\":2}");
  EXPECT_EQ(rows[0][3], "[1,2,3]");
  // These describe the place the path leads to: the member names found there, and the path's own
  // segment.
  EXPECT_EQ(reader.ItemNames(), (Names{"status", "data", "users", "numbers"}));
  EXPECT_EQ(reader.CurrentSegment(), "{}");
  EXPECT_EQ(reader.GetFirstItemName(), "status");
}

TEST_F(JsonReaderTest, MissingPathGivesNoColumnsAndNoRows) {
  const std::string file = Write("nested.json", NestedDocument());
  TJsonReader reader;
  // "data" exists and "nothing" does not. A path that leads nowhere is no error: Open succeeds and
  // the result is empty.
  const Rows rows = ReadRows(reader, file, "data|nothing", 1);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(reader.ColumnCount(), 0);
  EXPECT_EQ(reader.RowCount(), 0);
  EXPECT_FALSE(reader.TestDataItem("nothing"));
  // True although the reader's own path is "data|nothing": the name is looked up from the top of
  // the document, not below "data".
  EXPECT_TRUE(reader.TestDataItem("users"));
}

TEST_F(JsonReaderTest, IndexThatIsNoNumberIsAnError) {
  const std::string file = Write("nested.json", NestedDocument());
  TJsonReader reader;
  reader.SetFileName(file);
  // Unlike a missing member, an index that can't be read as a number has to fail in Open, since no
  // element could be meant by it.
  reader.SetDataItem("users^two");
  try {
    reader.Open();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("'two' is not a valid integer value"), std::string::npos) << e.Message();
  }
  // Close must also work after an Open that threw.
  reader.Close();
}

TEST_F(JsonReaderTest, ArrayDocuments) {
  const struct {
    const char* Name;
    std::string Text;
    const char* Path;
    Names Columns;
    Rows Values;
  } cases[] = {
      {"array of objects, path []", ArrayDocument(), "[]", {"id", "name"}, {{"1", "a"}, {"2", "b"}, {"3", "c"}}},
      {"array of objects, empty path", ArrayDocument(), "", {"id", "name"}, {{"1", "a"}, {"2", "b"}, {"3", "c"}}},
      {"array of objects, one element", ArrayDocument(), "[]^1", {"id", "name"}, {{"2", "b"}}},
      {"array of numbers", "[1, 2.50, 1e999]", "[]", {"[]"}, {{"[1,2.50,1e999]"}}},
      {"array over two lines", "[\n{\"a\": \"x\"}]", "[]", {"a"}, {{"x"}}},
      {"escaped line feed", "[{\"t\": \"one\\ntwo\", \"u\": \"\\u00e9\\\"\"}]", "[]", {"t", "u"},
       {{"one\ntwo", "\xC3\xA9\""}}},
      {"one object on one line", "{\"id\": 7, \"name\": \"Zo\xC3\xAB\"}\n", "", {"id", "name"},
       {{"7", "Zo\xC3\xAB"}}},
      {"shell values", "{\"_id\": ObjectId(\"5f1d\"), \"n\": NumberLong(5), \"d\": ISODate(\"2020-01-02\")}", "",
       {"_id", "n", "d"}, {{"ObjectId(\"5f1d\")", "NumberLong(5)", "ISODate(\"2020-01-02\")"}}},
      {"names differ in case", "[{\"id\": 1, \"ID\": 2, \"Id\": 3}]", "[]", {"id", "ID", "Id"}, {{"1", "2", "3"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Write("array" + std::to_string(n++) + ".json", c.Text);
    TJsonReader reader;
    const Rows rows = ReadRows(reader, file, c.Path, 1);
    EXPECT_EQ(ColumnsOf(reader), c.Columns);
    EXPECT_EQ(rows, c.Values);
    // None of these files is read object by object, not even the single object on one line, which
    // has no second object to show the line layout.
    EXPECT_FALSE(reader.ObjectStream());
    reader.Close();
  }
}

TEST_F(JsonReaderTest, OneObjectPerLineIsReadObjectByObject) {
  const std::string file = Write("lines.json", OnePerLineWithHashes(6));
  TJsonReader reader;
  Rows rows = ReadRows(reader, file, "", 1);
  EXPECT_TRUE(reader.ObjectStream());
  EXPECT_EQ(reader.RowCount(), 6);
  EXPECT_EQ(ColumnsOf(reader), (Names{"id", "name", "tags"}));
  ASSERT_EQ(rows.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const std::string id = std::to_string(i + 1);
    EXPECT_EQ(rows[size_t(i)], (std::vector<std::string>{id, "item " + id, "{\"a\":" + id + ",\"b\":\"x\"}"}));
  }
  // At the top of such a file there are only whole objects to choose from, so the one name offered
  // is "{}".
  EXPECT_EQ(reader.ItemNames(), (Names{"{}"}));
  reader.Close();
  // Inside one object of the file: its own members, not the file's "{}".
  for (const char* path : {"[]^0", "[]^3"}) {
    // The same reader is opened again with another path after each Close, so nothing of the
    // earlier path may remain in it.
    ReadRows(reader, file, path, 1);
    EXPECT_EQ(reader.ItemNames(), (Names{"id", "name", "tags"})) << path;
    reader.Close();
  }
  ReadRows(reader, file, "[]^0|tags", 1);
  EXPECT_EQ(reader.ItemNames(), (Names{"a", "b"}));
  reader.Close();

  // "[]" means all objects of the file, as the empty path does; the level 2 is what splits "tags".
  rows = ReadRows(reader, file, "[]", 2);
  EXPECT_EQ(ColumnsOf(reader), (Names{"id", "name", "tags.a", "tags.b"}));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[5], (std::vector<std::string>{"6", "item 6", "6", "x"}));
  // After six rows the reader stands behind the last one, at record number 7.
  EXPECT_EQ(reader.RecNo(), 7);
  reader.Close();

  // One object of the file by its number, a member of it by a path.
  rows = ReadRows(reader, file, "[]^3", 1);
  // The index counts from 0, so "[]^3" is the object with id 4, and it is the only row.
  EXPECT_EQ(rows, (Rows{{"4", "item 4", "{\"a\":4,\"b\":\"x\"}"}}));
  reader.Close();
  rows = ReadRows(reader, file, "[]^4|tags", 1);
  // The rest of the path is followed inside the chosen object, so the columns are the members of
  // its "tags" and not those of the object.
  EXPECT_EQ(ColumnsOf(reader), (Names{"a", "b"}));
  EXPECT_EQ(rows, (Rows{{"5", "x"}}));
  reader.Close();
}

TEST_F(JsonReaderTest, BlankFilesAreImportsOfNoRows) {
  // (A file of no bytes at all is refused by every file reader.)
  const char* texts[] = {"  \r\n\t\n", "// nothing yet\n", "/* none */"};
  int n = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(n);
    const std::string file = Write("blank" + std::to_string(n++) + ".json", text);
    TJsonReader reader;
    EXPECT_TRUE(ReadRows(reader, file, "", 1).empty());
    reader.Close();
  }
}

TEST_F(JsonReaderTest, BlankAndCommentLinesGiveNoRows) {
  const std::string file = Write("comments.json", OnePerLineWithComments());
  TJsonReader reader;
  const Rows rows = ReadRows(reader, file, "", 1);
  // The object reader's count may be higher than the number of objects in this file, so the end of
  // the rows must come from HasNext. The first and third objects have a comma after them, which
  // must not make their rows fail.
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0], std::to_string(i + 1));
  reader.Close();
}

TEST_F(JsonReaderTest, BadLineIsAReadErrorOfItsRowOnly) {
  const std::string file = Write("bad.json", Lines({ObjectLine(1), ObjectLine(2), "{\"id\": 3, \"name\": }",
                                                    "{\"id\": 4} {\"id\": 5}", ObjectLine(6)}));
  TJsonReader reader;
  reader.SetFileName(file);
  reader.SetSublevel(1);
  reader.Open();
  reader.GotoIndex(1);
  std::vector<std::string> ids, errors;
  while (reader.HasNext()) {
    // The error comes from asking for a value, not from Open or Next. Next stands outside the try
    // block, so the loop goes past the bad row and cannot stay on it.
    try {
      ids.emplace_back(reader.ColumnValue(0));
    } catch (const Exception& e) {
      errors.push_back(e.Message());
      ids.emplace_back("error");
    }
    reader.Next();
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "error", "error", "6"}));
  ASSERT_EQ(errors.size(), 2u);
  // This position is inside the object's own text, where column 19 is the closing brace found in
  // place of a value. The line in the file, 3, follows in the second part of the message.
  EXPECT_NE(errors[0].find("Missing element value, at line 1, col 19"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("\r\nCan not parse JSON on line 3"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("Can not parse JSON on line 4"), std::string::npos) << errors[1];
  reader.Close();

  // The preview shows such a row as empty instead of failing.
  reader.OpenForSample(10);
  // Row 3 is the first of the two bad rows, the one that threw above.
  reader.GotoIndex(3);
  EXPECT_EQ(reader.ColumnValue(0), "");
  reader.Close();
}

TEST_F(JsonReaderTest, MultiLineObjectsOfAnyLength) {
  // The first object has no extra members while others have up to nine, so the reader can't assume
  // that the objects have equal numbers of lines.
  const std::string file = Write("multi.json", MultiLineObjects({0, 4, 0, 0, 9, 1}));
  TJsonReader reader;
  Rows rows = ReadRows(reader, file, "[]", 2);
  EXPECT_TRUE(reader.ObjectStream());
  EXPECT_EQ(reader.RowCount(), 6);
  ASSERT_EQ(rows.size(), 6u);
  // The extra members of later objects get no columns, as the first object does not have them.
  EXPECT_EQ(ColumnsOf(reader), (Names{"id", "inner.k", "last"}));
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i], (std::vector<std::string>{std::to_string(i + 1), "v" + std::to_string(i + 1), "true"}));
  reader.Close();
}

TEST_F(JsonReaderTest, WrappedDocumentsAreRepaired) {
  // None of these texts is plain JSON as it stands, yet each must give the same rows as the bare
  // array inside it.
  const struct {
    const char* Name;
    std::string Text;
  } cases[] = {
      {"JSONP data(...)", JsonpDocument()},
      {"JSONP of another name", JsonpDocument("jQuery_123.cb")},
      {"leading hash lines", "# exported\n# twice\n" + ArrayDocument()},
      {"array in braces", "{" + ArrayDocument() + "}"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Write("wrapped" + std::to_string(n++) + ".json", c.Text);
    TJsonReader reader;
    const Rows rows = ReadRows(reader, file, "", 1);
    EXPECT_EQ(rows, (Rows{{"1", "a"}, {"2", "b"}, {"3", "c"}}));
    reader.Close();
  }
}

TEST_F(JsonReaderTest, RepairJsonTextTable) {
  // The text is cut to begin at its first brace or bracket, which removes a call's name, hash
  // lines or other words before it. A call's closing parenthesis and semicolon go too. Braces
  // right around an array are dropped, but the blank before the closing one stays, hence "[1,2] ".
  // Text without any brace or bracket is returned unchanged, so the parser still sees it and can
  // report it.
  const struct {
    const char* Text;
    const char* Repaired;
  } cases[] = {
      {"  data({\"a\":1})  ", "{\"a\":1}"},
      {"data([1,2]);", "[1,2]"},
      {"# one\n  # two\r\n{\"a\":1}", "{\"a\":1}"},
      {"garbage {\"a\":1}", "{\"a\":1}"},
      {"[1,2]", "[1,2]"},
      {"{ [1,2] }", "[1,2] "},
      {"{\"a\":1}", "{\"a\":1}"},
      {"no brace at all", "no brace at all"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TJsonReader::RepairJsonText(c.Text), c.Repaired) << c.Text;
}

TEST_F(JsonReaderTest, FilesThatAreNotOneJsonValueAreErrorsNamingTheFile) {
  const struct {
    const char* Name;
    std::string Text;
    const char* Expected;
  } cases[] = {
      {"an object, then an array", "{\"a\": 1}\n[1, 2]\n", "maybe not a valid JSON file. Text follows the JSON value at line 2, col 1"},
      {"two objects on one line", "{\"a\": 1} {\"a\": 2}", "maybe not a valid JSON file"},
      {"broken document", "{\"a\": 1,\n \"b\": [1, 2}\n", "Invalid array termination character \"}\", at line 2"},
      // Cut before its first object, the array leaves more than one value.
      {"text before an array", "var rows = " + ArrayDocument(), "maybe not a valid JSON file"},
      // Text without any JSON value is no empty import.
      {"a closing bracket", "]", "No JSON value at line 1, col 1."},
      {"closing brackets after a comment", "// rows\n  ]]\n", "No JSON value at line 2, col 3."},
      {"a closing brace", "}", "No JSON value at line 1, col 1."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Write("invalid" + std::to_string(n++) + ".json", c.Text);
    TJsonReader reader;
    reader.SetFileName(file);
    try {
      reader.Open();
      // ADD_FAILURE lets the loop go on to the other cases, where FAIL would leave the test.
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Expected), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
    }
    reader.Close();
  }
}

TEST_F(JsonReaderTest, ColumnValueBeyondTheRows) {
  const std::string file = Write("array.json", ArrayDocument());
  TJsonReader reader;
  // Leaves the reader behind the third and last row, which is the position the next call has to
  // refuse.
  ReadRows(reader, file, "[]", 1);
  try {
    reader.ColumnValue(0);
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The message counts rows from 0, so the place after three rows is index 3. PositionText below
    // counts from 1 and calls the same place row 4.
    EXPECT_EQ(e.Message(), "TJsonReader.ColumnValue row index 3 out of range, should little than 3");
  }
  EXPECT_EQ(reader.PositionText(), " Row 4");
  reader.Close();
}

TEST_F(JsonReaderTest, ClosedReaderHasNoRows) {
  const std::string file = Write("lines.json", OnePerLineWithHashes(3));
  TJsonReader reader;
  ReadRows(reader, file, "", 1);
  // Row 2 of 3 leaves rows to read, so the change to false after Close comes from closing and not
  // from reaching the end.
  reader.GotoIndex(2);
  EXPECT_TRUE(reader.HasNext());
  reader.Close();
  EXPECT_FALSE(reader.HasNext());
  // Moving a closed reader must neither throw nor bring its rows back.
  reader.Next();
  reader.GotoIndex(1);
  EXPECT_FALSE(reader.HasNext());
}

TEST_F(JsonReaderTest, LaterObjectsWhereTheFirstRowHadPlainValues) {
  // Columns come from the first row. Where it holds null, a string or an
  // array of no objects and a later row an object or an array of objects,
  // the later row's column gets that value's JSON text instead of nothing.
  const struct {
    const char* Name;
    std::string Text;
    const char* Path;
    Names Columns;
    Rows Values;
  } cases[] = {
      {"one object per line, null first",
       Lines({"{\"id\":1,\"p\":null}", "{\"id\":2,\"p\":{\"x\":1,\"y\":{\"z\":2}}}", "{\"id\":3,\"p\":{\"x\":3}}"}),
       "", {"id", "p"}, {{"1", "null"}, {"2", "{\"x\":1,\"y\":{\"z\":2}}"}, {"3", "{\"x\":3}"}}},
      {"array document, string first",
       "[{\"id\":1,\"p\":\"n/a\",\"q\":{\"r\":1}},{\"id\":2,\"p\":{\"x\":1},\"q\":{\"r\":2}}]", "[]",
       {"id", "p", "q.r"}, {{"1", "n/a", "1"}, {"2", "{\"x\":1}", "2"}}},
      {"empty array first", "[{\"t\":[]},{\"t\":[{\"a\":1},{\"a\":2}]},{\"t\":[5]}]", "[]", {"t"},
       {{"[]"}, {"[{\"a\":1},{\"a\":2}]"}, {"[5]"}}},
      {"nested deeper", "[{\"a\":{\"b\":null}},{\"a\":{\"b\":{\"c\":1}}}]", "[]", {"a.b"}, {{"null"}, {"{\"c\":1}"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Write("mixed" + std::to_string(n++) + ".json", c.Text);
    TJsonReader reader;
    // Level 3 would be deep enough for "p.x" and "p.y.z", so it is the plain first value that
    // keeps "p" one column. "q" holds an object in the first row and is split.
    const Rows rows = ReadRows(reader, file, c.Path, 3);
    EXPECT_EQ(ColumnsOf(reader), c.Columns);
    EXPECT_EQ(rows, c.Values);
    reader.Close();
  }
}

TEST_F(JsonReaderTest, FirstItemNameAndLevelZero) {
  const struct {
    const char* Name;
    std::string Text;
    const char* First;  // null: no member, a list index error
  } cases[] = {
      {"object", NestedDocument(), "status"},
      {"array of objects", ArrayDocument(), "{}"},
      {"one object per line", OnePerLineWithHashes(3), "{}"},
      {"array of numbers", "[1,2]", nullptr},
      {"empty object", "{}", nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TJsonReader reader;
    // Only the file name is set: GetFirstItemName has to open the file by itself.
    reader.SetFileName(Write("first" + std::to_string(n++) + ".json", c.Text));
    if (c.First)
      EXPECT_EQ(reader.GetFirstItemName(), c.First);
    else
      EXPECT_THROW(reader.GetFirstItemName(), EListError);
    // Also holds after the cases that throw, so a failed call leaves the same state as a
    // successful one.
    EXPECT_EQ(reader.DataItem(), "{}");
    EXPECT_FALSE(reader.HasNext());  // closed again
  }

  // A new reader's level 0 reads like 1.
  const std::string file = Write("nested.json", NestedDocument());
  // Two readers, because the level 0 is to be tried on one that has had no other level before.
  TJsonReader zero, one;
  ReadRows(zero, file, "users", 0);
  ReadRows(one, file, "users", 1);
  EXPECT_EQ(ColumnsOf(zero), ColumnsOf(one));
  EXPECT_EQ(ColumnsOf(zero), (Names{"ID", "id", "profile"}));
}

TEST_F(JsonReaderTest, BrokenFirstObjectCostsItsRowOnly) {
  const struct {
    const char* Name;
    std::string Text;
    const char* Error;
    std::vector<std::string> Ids;
  } cases[] = {
      {"one object per line",
       Lines({"{\"id\": 1, \"name\": }", ObjectLine(2), ObjectLine(3)}),
       "Missing element value, at line 1, col 19\r\nCan not parse JSON on line 1", {"error", "2", "3"}},
      {"two broken objects after a comment line",
       Lines({"# head", "{\"id\": 1 \"name\": \"x\"}", "{\"id\": 1 \"name\": \"y\"}", ObjectLine(3)}),
       "Can not parse JSON on line 2", {"error", "error", "3"}},
      {"objects over several lines",
       "{\n\"id\": 1,\n\"name\":\n}\n{\n\"id\": 2,\n\"name\": \"item 2\"\n}\n{\n\"id\": 3,\n\"name\": \"item 3\"\n}\n",
       "Can not parse JSON on line 1", {"error", "2", "3"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Write("broken" + std::to_string(n++) + ".json", c.Text);
    TJsonReader reader;
    reader.SetFileName(file);
    reader.SetDataItem("");
    reader.SetSublevel(1);
    // Open has to succeed although the first object can't supply the columns. Just the first two
    // names are checked below, as objects made by ObjectLine have "tags" as well.
    reader.Open();
    EXPECT_TRUE(reader.ObjectStream());
    EXPECT_EQ(ColumnsOf(reader)[0], "id");
    EXPECT_EQ(ColumnsOf(reader)[1], "name");
    // Read from the open reader as it stands, and again after GotoIndex.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) reader.GotoIndex(1);
      std::vector<std::string> ids, errors;
      while (reader.HasNext()) {
        try {
          ids.emplace_back(reader.ColumnValue(0));
        } catch (const Exception& e) {
          errors.push_back(e.Message());
          ids.emplace_back("error");
        }
        reader.Next();
      }
      // Stops the test here when there was no error, because front() of an empty vector is
      // undefined.
      ASSERT_FALSE(errors.empty());
      EXPECT_NE(errors.front().find(c.Error), std::string::npos) << errors.front();
      EXPECT_EQ(ids, c.Ids);
    }
    reader.Close();
  }

  // Values inside the first object need it whole, and a file where no
  // object parses has no columns: both stay errors. (A first line cut short is no line layout: the
  // file is then read as one document, and fails naming the file.)
  const std::string file = Write("broken-first.json", Lines({"{\"id\": 1, \"name\": }", ObjectLine(2)}));
  // Both lines still begin and end with a brace, so the file keeps the line layout and the error
  // can name a line.
  const std::string none = Write("broken-all.json", Lines({"{\"id\": 1, \"name\": }", "{\"id\": }"}));
  // "{}" and "tags" need the first object itself, so the second, which does parse, can't stand in
  // for it. With the empty path it is the lack of any object that parses that makes Open fail.
  const struct {
    std::string File;
    const char* Path;
  } failing[] = {{file, "{}"}, {file, "tags"}, {none, ""}};
  for (const auto& f : failing) {
    SCOPED_TRACE(f.Path);
    TJsonReader reader;
    reader.SetFileName(f.File);
    reader.SetDataItem(f.Path);
    try {
      reader.Open();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("Can not parse JSON on line 1"), std::string::npos) << e.Message();
    }
    reader.Close();
  }
}
