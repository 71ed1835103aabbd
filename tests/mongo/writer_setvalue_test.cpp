// The MongoDB writer's row documents: cell texts typed into BSON values.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "helpers/BsonBytes.h"
#include "core/UDateTimeUtil.h"
#include "core/USysUtils.h"
#include "mongo/UMongoConvertObjectFactory.h"
#include "mongo/UMongoValueTyper.h"
#include "mongo/UMongoWriter.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoLink.h"

namespace {

// A value as "kind content", e.g. "int64 12", "date 2015-03-04 00:00:00.000".
std::string Describe(const TVariant& v) {
  // BsonToJson is used on a whole document, so an array or a nested document is first wrapped
  // under the key "v".
  if (v.IsArray() || v.IsRef()) {
    IBSONDocumentPtr holder = NewBSONDocument();
    holder->Set_Item("v", v);
    std::string json = BsonToJson(holder);  // {"v":...}
    // Cuts off the five characters {"v": in front and the closing brace. For {"v":[1,2]}, 11
    // characters long, this takes 5 characters from position 5, which is [1,2].
    std::string inner = json.substr(5, json.size() - 6);
    return (v.IsArray() ? "array " : "doc ") + inner;
  }
  // The kind is part of the text, so a value of the right size but the wrong type, such as int32
  // 12 for int64 12, does not compare equal.
  switch (v.VarType()) {
    case varInteger:
      return "int32 " + IntToStr(v.RawInt());
    case varInt64:
      return "int64 " + IntToStr(v.RawInt());
    case varDouble:
      return "double " + FloatToStr(v.RawFloat());
    case varBoolean:
      return v.RawBool() ? "bool true" : "bool false";
    case varOleStr:
      return "string " + v.RawText();
    case varDate: {
      TDateTimeParts p = DecodeDateTime(v.RawFloat());
      char buf[64];
      std::snprintf(buf, sizeof buf, "date %04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month,
                    p.Day, p.Hour, p.Minute, p.Second, p.MilliSecond);
      return buf;
    }
    case varNull:
      return "null";
    case varEmpty:
      return "empty";
    // A kind not listed above is shown by its number, so an unexpected type appears in the failure
    // message instead of being lost.
    default:
      return "kind " + IntToStr(v.VarType());
  }
}

// No text made by Describe equals this one, so a failed cell cannot be mistaken for a stored
// value.
const char* const kFails = "fails";

// Sets the texts one row after another into field "f" of a fresh writer and
// describes what each row stored ("fails" for a value error).
std::vector<std::string> Column(const std::vector<std::string>& texts) {
  TMongoWriter writer;
  writer.SetFieldNames({"f"});
  std::vector<std::string> out;
  for (const auto& text : texts) {
    writer.BeginRecord();
    try {
      writer.SetValue(0, text);
      out.push_back(Describe(writer.RowDocument()->Get_Item("f")));
    } catch (const Exception&) {
      out.push_back(kFails);
    }
  }
  return out;
}

struct OneValue {
  std::string text;
  std::string stored;
};

// Each text as the first value of its field.
const std::vector<OneValue>& FirstValues() {
  // The integers include both sides of each limit: 9223372036854775807 is still int64, while one
  // more stays a string instead of being rounded to a double. Texts that some number parsers
  // accept, such as "nan", "inf", "0x1A" or " 12", are expected to remain strings.
  static const std::vector<OneValue> cases = {
      // integers at the 32- and 64-bit edges
      {"12", "int64 12"},
      {"0", "int64 0"},
      {"-17", "int64 -17"},
      {"2147483647", "int64 2147483647"},
      {"2147483648", "int64 2147483648"},
      {"-2147483648", "int64 -2147483648"},
      {"9007199254740993", "int64 9007199254740993"},
      {"9223372036854775807", "int64 9223372036854775807"},
      {"-9223372036854775808", "int64 -9223372036854775808"},
      {"9223372036854775808", "string 9223372036854775808"},
      {"NumberInt(7)", "int32 7"},
      {"NumberInt(-2147483648)", "int32 -2147483648"},
      {"NumberLong(9007199254740993)", "int64 9007199254740993"},
      {"NumberLong(\"42\")", "int64 42"},
      // leading zeros
      {"007", "string 007"},
      {"01234", "string 01234"},
      {"-01", "string -01"},
      {"0.5", "double 0.5"},
      {"-0.25", "double -0.25"},
      // decimals
      {"3.5", "double 3.5"},
      {"1e3", "double 1000"},
      {"-2.5E-3", "double -0.0025"},
      // Booleans
      {"true", "bool true"},
      {"FALSE", "bool false"},
      // dates by their field's first value
      {"2015-03-04", "date 2015-03-04 00:00:00.000"},
      {"04-Mar-15", "date 2015-03-04 00:00:00.000"},
      {"2015-03-04 10:11:12.123", "date 2015-03-04 10:11:12.123"},
      {"2015-03-04 PM 12:30:00", "date 2015-03-04 12:30:00.000"},
      {"2015-03-04 AM 12:30:00", "date 2015-03-04 00:30:00.000"},
      {"ISODate(\"2018-03-05T14:07:09.123Z\")", "date 2018-03-05 14:07:09.123"},
      {"ISODate(\"2018-03-05\")", "date 2018-03-05 00:00:00.000"},
      // date-like texts whose mask makes no date field
      {"03/04/2015", "string 03/04/2015"},
      {"20150304", "int64 20150304"},
      {"10:11:12", "string 10:11:12"},
      // JSON
      {"{\"x\":1}", "doc {\"x\":1}"},
      {"{ a: \"b\", n: [1, 2.5] }", "doc {\"a\":\"b\",\"n\":[1,2.5]}"},
      {"{}", "doc {}"},
      {"[1,2]", "array [1,2]"},
      {"[]", "array []"},
      {"[\"a]\", {\"k\": \"}\"}]", "array [\"a]\",{\"k\":\"}\"}]"},
      // text
      {"", "string "},
      {"hello", "string hello"},
      {"nan", "string nan"},
      {"inf", "string inf"},
      {"0x1A", "string 0x1A"},
      {"$1A", "string $1A"},
      {" 12", "string  12"},
      {"3,5", "string 3,5"},
      {"NumberInteger(5)", "string NumberInteger(5)"},
      {"{01234567-89AB-CDEF-0123-456789ABCDEF}", "string {01234567-89AB-CDEF-0123-456789ABCDEF}"},
  };
  return cases;
}

TEST(WriterSetValue, FirstValueOfEachKind) {
  for (const auto& c : FirstValues()) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    // Column makes a new writer on each call, so no case is influenced by the date decision of the
    // one before.
    EXPECT_EQ(Column({c.text}).at(0), c.stored);
  }
}

TEST(WriterSetValue, ValuesThatFail) {
  // Several texts look right from outside and fail inside: [1], "_id": [2] starts and ends with
  // brackets but is not one array, 2147483648 is one above the int32 limit, and 2018-02-30 has the
  // shape of a date but does not exist.
  const std::vector<std::string> texts = {
      "{not json}",
      "{\"a\":1} {\"b\":2}",
      "[1, 2",  // not an array text at all: a string
      "[1], \"_id\": [2]",
      "[1,]x]",
      "NumberInt(abc)",
      "NumberInt(2147483648)",
      "NumberLong(1.5)",
      "ISODate(\"20x8-03-05\")",
      "ISODate(\"2018-02-30\")",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE("text \"" + text + "\"");
    TMongoWriter writer;
    writer.SetFieldNames({"f"});
    writer.BeginRecord();
    // The exception in this list: without the closing bracket the text is not taken as an array,
    // so it is stored as a string and raises no error.
    if (text == "[1, 2") {
      writer.SetValue(0, text);
      EXPECT_EQ(Describe(writer.RowDocument()->Get_Item("f")), "string [1, 2");
      continue;
    }
    try {
      writer.SetValue(0, text);
      ADD_FAILURE() << "stored " << Describe(writer.RowDocument()->Get_Item("f"));
    } catch (const Exception& e) {
      EXPECT_FALSE(e.Message().empty());
    }
    // Nothing of the cell reached other keys.
    EXPECT_EQ(writer.RowDocument()->Count(), 0u);
    EXPECT_TRUE(writer.RowDocument()->Get_Item("_id").IsNull());
  }
}

TEST(WriterSetValue, ACellNeverAddsFields) {
  TMongoWriter writer;
  writer.SetFieldNames({"tags", "name"});
  writer.BeginRecord();
  // Pasted behind the field's key in JSON text, this cell would add an _id of its own choice to
  // the row.
  EXPECT_THROW(writer.SetValue(0, "[1], \"_id\": [2]"), Exception);
  writer.BeginRecord();
  // The counterpart to the failing cell: brackets close inside this text too, but it is one array
  // and must be accepted.
  writer.SetValue(0, "[[1], [2]]");
  writer.SetValue(1, "x");
  EXPECT_EQ(writer.RowDocument()->Count(), 2u);
  EXPECT_EQ(Describe(writer.RowDocument()->Get_Item("tags")), "array [[1],[2]]");
  EXPECT_TRUE(writer.RowDocument()->Get_Item("_id").IsNull());
}

TEST(WriterSetValue, ArrayCellsKeepTheirItemKinds) {
  using namespace bsonbytes;
  // Expected values are built as raw BSON, because JSON text would not show whether an item is 32
  // or 64 bits wide.
  struct Case {
    std::string text;
    std::string element;  // the field's BSON element
  };
  // 0x04 is an array, 0x10 int32, 0x12 int64, 0x02 a string and 0x0A null; array items are keyed
  // "0", "1" and so on. In [5000000000, 1] the first item needs 64 bits and the 1 beside it
  // becomes int64 as well, while both items of [1,2] stay int32.
  const std::vector<Case> cases = {
      {"[1,2]", El(0x04, "tags", Doc(El(0x10, "0", I32(1)) + El(0x10, "1", I32(2))))},
      {"[5000000000, 1]", El(0x04, "tags", Doc(El(0x12, "0", I64(5000000000LL)) + El(0x12, "1", I64(1))))},
      {"[\"a\", null]", El(0x04, "tags", Doc(El(0x02, "0", Str("a")) + El(0x0A, "1", "")))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TMongoWriter writer;
    writer.SetFieldNames({"tags"});
    writer.BeginRecord();
    writer.SetValue(0, c.text);
    EXPECT_EQ(Hex(BsonEncode(writer.RowDocument())), Hex(Doc(c.element)));
  }
}

// The two lists run in parallel: stored[i] is what texts[i] gives after all the texts before it.
struct ColumnCase {
  std::string name;
  std::vector<std::string> texts;
  std::vector<std::string> stored;
};

// The first value with real text fixes the field's date mask, or fixes that it has none.
// Afterwards an ordinary text that does not fit the mask is an error, not a string; empty texts,
// the listed placeholders and markup are exempt.
TEST(WriterSetValue, DateFieldsAreDecidedByTheirFirstValueWithText) {
  // Two-digit years count from 2000, so 99 is 2099. Offsets are subtracted: 10:30 at +02:00 is
  // 08:30 UTC, and 23:59:59 at -05:00 is 04:59:59 on the next day. Placeholders are matched
  // narrowly: "--" passes but "---" fails, and "#N/A" passes but "#n/a" fails. A text without a
  // zone fails in a field whose first value ends with "Z", yet is accepted where the first value
  // had a numeric offset.
  const std::vector<ColumnCase> cases = {
      {"dd-mon-yy with empties and a full month word",
       {"04-Mar-15", "", "05-apr-16", "04-June-15", "31-Dec-99", "hello", "12"},
       {"date 2015-03-04 00:00:00.000", "string ", "date 2016-04-05 00:00:00.000", kFails,
        "date 2099-12-31 00:00:00.000", kFails, kFails}},
      {"yyyy-mm-dd with an impossible day",
       {"2020-01-31", "2020-02-30", "2020-02-29"},
       {"date 2020-01-31 00:00:00.000", kFails, "date 2020-02-29 00:00:00.000"}},
      {"a text of another shape is not read by a guess at its own; no date is invented",
       {"2020-01-31", "31/01/2020", "05/01/2020", "15.03.2024", "none", "18:30:00", "12", "2020-02-30 10:00:00",
        "2020-02-01"},
       {"date 2020-01-31 00:00:00.000", kFails, kFails, kFails, kFails, kFails, kFails, kFails,
        "date 2020-02-01 00:00:00.000"}},
      {"placeholders do not decide and are stored as written wherever they stand",
       {"N/A", "-", "2015-03-04", "n/a", "null", "NULL", "--", "NA", " - ", "  ", "", "---", "2015-03-05"},
       {"string N/A", "string -", "date 2015-03-04 00:00:00.000", "string n/a", "string null", "string NULL",
        "string --", "string NA", "string  - ", "string   ", "string ", kFails, "date 2015-03-05 00:00:00.000"}},
      {"12-hour times", {"2015-03-04 PM 12:30:00", "2015-03-04 PM 01:05:00", "2015-03-04 AM 12:00:00"},
       {"date 2015-03-04 12:30:00.000", "date 2015-03-04 13:05:00.000",
        "date 2015-03-04 00:00:00.000"}},
      {"empty and blank values do not decide: the first value with text does",
       {"", " ", "2015-03-04", "", "12"},
       {"string ", "string  ", "date 2015-03-04 00:00:00.000", "string ", kFails}},
      {"zone offsets give the UTC instant, \"Z\" is +00:00; a text without one is read as it stands",
       {"", "2024-01-15T10:30:00+02:00", "2024-02-20T23:59:59-05:00", "2024-01-15T10:30:00+00:00",
        "2024-01-15T10:30:45", "2024-01-15T10:30:00Z", "2024-07-01T00:15:00z"},
       {"string ", "date 2024-01-15 08:30:00.000", "date 2024-02-21 04:59:59.000", "date 2024-01-15 10:30:00.000",
        "date 2024-01-15 10:30:45.000", "date 2024-01-15 10:30:00.000", "date 2024-07-01 00:15:00.000"}},
      {"offsets in a field whose first value ends with \"Z\"",
       {"2024-01-15T10:30:00Z", "2024-01-15T10:30:00+02:00", "2024-01-15T10:30:00", "2024-01-15T10:30:00Z"},
       {"date 2024-01-15 10:30:00.000", "date 2024-01-15 08:30:00.000", kFails, "date 2024-01-15 10:30:00.000"}},
      {"a fraction of the seconds in the first value and none in later ones, and the reverse",
       {"2024-01-15T10:30:00.500Z", "2024-01-15T10:30:00Z", "2024-01-15T10:30:01.250"},
       {"date 2024-01-15 10:30:00.500", "date 2024-01-15 10:30:00.000", kFails}},
      {"no fraction first, then fractions of three and six digits",
       {"2024-01-15 10:30:00", "2024-01-15 10:30:00.500", "2024-01-15 10:30:00.250000"},
       {"date 2024-01-15 10:30:00.000", "date 2024-01-15 10:30:00.500", "date 2024-01-15 10:30:00.250"}},
      {"spreadsheet error texts do not decide and are stored as written",
       {"#N/A", "2015-03-04", "#VALUE!", "#REF!", "#DIV/0!", "#NUM!", "#NAME?", "#NULL!", "#n/a"},
       {"string #N/A", "date 2015-03-04 00:00:00.000", "string #VALUE!", "string #REF!", "string #DIV/0!",
        "string #NUM!", "string #NAME?", "string #NULL!", kFails}},
      {"a number first makes no date field",
       {"12", "2015-03-04"},
       {"int64 12", "string 2015-03-04"}},
      {"markup does not decide the field",
       {"[1]", "NumberInt(3)", "2015-03-04", ""},
       {"array [1]", "int32 3", "date 2015-03-04 00:00:00.000", "string "}},
      {"markup still applies in a date field",
       {"2015-03-04", "NumberLong(5)", "{\"a\":1}", "ISODate(\"2018-03-05\")"},
       {"date 2015-03-04 00:00:00.000", "int64 5", "doc {\"a\":1}",
        "date 2018-03-05 00:00:00.000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing whole lists also catches a row that was dropped or added, and shows the complete
    // sequence when one entry differs.
    EXPECT_EQ(Column(c.texts), c.stored);
  }
}

// A value the reader knows to be a date goes in as the date-time its text
// shows, whatever its text's shape and the field's other values: the text
// alone may read another order of fields ("08-07-25" under "YY-MM-DD" is 25
// July 2008, not 8 July 2025). A value the reader knows is no date is typed
// by its text and never read by the field's date mask.
TEST(WriterSetValue, AValueShownAsADateKeepsTheReadersDate) {
  // Each value carries what the reader says about it, and that selects which of the writer's three
  // setters the loop calls.
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, double>> Values;  // text, shown date (NaN: no date, -1: not said)
    std::vector<std::string> Stored;
  };
  const double none = std::nan("");
  // No date in the table has this value, so it can serve as a mark. NaN is already used for a
  // value the reader knows is not a date.
  const double unsaid = -1;
  // Dates are days with the time as a fraction: 18:00:30 is 64830 seconds, divided by 86400. Day 0
  // is 1899-12-30, so 36 hours, or 1.5, is shown as 1899-12-31 12:00. In the mixed case
  // "2024-03-16" stays a string in a date field because the reader said it is no date, where
  // SetValue would have used the mask.
  const TCase cases[] = {
      {"year first under the reader's format",
       {{"08-07-25", EncodeDate(2008, 7, 25)}, {"08-07-26", EncodeDate(2008, 7, 26)}},
       {"date 2008-07-25 00:00:00.000", "date 2008-07-26 00:00:00.000"}},
      {"a date, a date-time and an elapsed time in one date field",
       {{"2024-03-15", EncodeDate(2024, 3, 15)},
        {"2024-03-15 18:00:30", EncodeDate(2024, 3, 15) + (18 * 3600 + 30) / 86400.0},
        {"36:00:00", 1.5}},
       {"date 2024-03-15 00:00:00.000", "date 2024-03-15 18:00:30.000", "date 1899-12-31 12:00:00.000"}},
      {"a date of any shape, after a value that is no date",
       {{"36:00:00", 1.5}, {"12", none}, {"1/1/1971", EncodeDate(1971, 1, 1)}, {"15/03/2024", EncodeDate(2024, 3, 15)}},
       {"date 1899-12-31 12:00:00.000", "int64 12", "date 1971-01-01 00:00:00.000", "date 2024-03-15 00:00:00.000"}},
      {"an empty value first", {{"", none}, {"2024-02-01", EncodeDate(2024, 2, 1)}},
       {"string ", "date 2024-02-01 00:00:00.000"}},
      {"texts and numbers among dates stay what they are",
       {{"2024-03-15", EncodeDate(2024, 3, 15)}, {"10:10:10", none}, {"This workbook contains datetime in ISO 8601", none},
        {"2024-03-16", none}, {"12", none}, {"2.5", none}},
       {"date 2024-03-15 00:00:00.000", "string 10:10:10", "string This workbook contains datetime in ISO 8601",
        "string 2024-03-16", "int64 12", "double 2.5"}},
      {"not said: the field's date mask reads the text",
       {{"2024-03-15", EncodeDate(2024, 3, 15)}, {"2024-03-16", unsaid}},
       {"date 2024-03-15 00:00:00.000", "date 2024-03-16 00:00:00.000"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMongoWriter writer;
    writer.SetFieldNames({"f"});
    std::vector<std::string> out;
    for (const auto& [text, date] : c.Values) {
      writer.BeginRecord();
      // NaN needs its own test because it compares equal to nothing, itself included; the
      // comparison with -1 is simply false for it.
      if (date == unsaid) writer.SetValue(0, text);
      else if (std::isnan(date)) writer.SetValueNotDate(0, text);
      else writer.SetValueShownAsDate(0, text, date);
      out.push_back(Describe(writer.RowDocument()->Get_Item("f")));
    }
    EXPECT_EQ(out, c.Stored);
  }
}

// A null of the source is stored as null and leaves the field's type to
// the first value that is not null.
TEST(WriterSetValue, ANullIsStoredAsNullAndDecidesNoDateField) {
  using namespace bsonbytes;
  TMongoWriter writer;
  writer.SetFieldNames({"f"});
  writer.BeginRecord();
  writer.SetNullValue(0, "null");
  // The bytes prove that the key is present with a null. Get_Item alone would not, since it also
  // gives null for a key that does not exist.
  EXPECT_EQ(Hex(BsonEncode(writer.RowDocument())), Hex(Doc(El(0x0A, "f", ""))));
  // An empty mask means undecided, which is different from NotDate: the next value can still make
  // this a date field.
  EXPECT_EQ(writer.FieldDateMask("f"), "");
  writer.BeginRecord();
  writer.SetValue(0, "2024-01-15");
  EXPECT_EQ(writer.FieldDateMask("f"), "yyyy-mm-dd");
  writer.BeginRecord();
  writer.SetNullValue(0, "null");
  // A null is also accepted once the field has a mask; it is not checked against it.
  EXPECT_TRUE(writer.RowDocument()->Get_Item("f").IsNull());
  // The writer has a single field, so column 1 is out of range and must be refused.
  EXPECT_THROW(writer.SetNullValue(1, "null"), Exception);
}

TEST(WriterSetValue, AFailedDateNamesValueAndMask) {
  TMongoWriter writer;
  writer.SetFieldNames({"d"});
  writer.BeginRecord();
  writer.SetValue(0, "04-Mar-15");
  // The mask is fixed by the first row and stays in the writer across BeginRecord, so the next
  // value is measured against it.
  EXPECT_EQ(writer.FieldDateMask("d"), "dd-mon-yy");
  writer.BeginRecord();
  try {
    writer.SetValue(0, "04-June-15");
    FAIL() << "no error";
  } catch (const Exception& e) {
    // Both parts are needed to understand the error: the text that failed and the shape the
    // field's first value had set.
    EXPECT_NE(e.Message().find("04-June-15"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("dd-mon-yy"), std::string::npos) << e.Message();
  }
}

// Masks are kept by field name, not by column position, and survive SetFieldNames, so several
// items written by one writer treat a field alike.
TEST(WriterSetValue, MasksStayWithTheWriterPerFieldName) {
  TMongoWriter writer;
  writer.SetFieldNames({"a", "b"});
  writer.BeginRecord();
  writer.SetValue(0, "2015-03-04");
  writer.SetValue(1, "x");
  EXPECT_EQ(writer.FieldDateMask("a"), "yyyy-mm-dd");
  // "x" is a text that is no date, and that settles the field for good: a date-like value in it
  // later stays a string.
  EXPECT_EQ(writer.FieldDateMask("b"), TMongoWriter::NotDate);
  // The next item maps the columns the other way round: the masks follow
  // the field names.
  writer.SetFieldNames({"b", "a"});
  writer.BeginRecord();
  writer.SetValue(0, "2015-03-05");
  writer.SetValue(1, "2015-03-06");
  EXPECT_EQ(Describe(writer.RowDocument()->Get_Item("b")), "string 2015-03-05");
  EXPECT_EQ(Describe(writer.RowDocument()->Get_Item("a")), "date 2015-03-06 00:00:00.000");
  // A field decided by an earlier item stays decided: an empty value and
  // blanks are stored as always, another text is off its mask as it would
  // be there.
  writer.SetFieldNames({"a"});
  writer.BeginRecord();
  writer.SetValue(0, "");
  EXPECT_EQ(Describe(writer.RowDocument()->Get_Item("a")), "string ");
  // Setting the same column again within a record replaces its value.
  writer.SetValue(0, " ");
  EXPECT_EQ(Describe(writer.RowDocument()->Get_Item("a")), "string  ");
  EXPECT_THROW(writer.SetValue(0, "x"), Exception);
  // A value that fails does not alter the mask that refused it.
  EXPECT_EQ(writer.FieldDateMask("a"), "yyyy-mm-dd");
}

TEST(WriterSetValue, AFieldNameWithADoubleQuoteIsOneKey) {
  TMongoWriter writer;
  // Pasted between quotes, this name would read as "a":1,"b" and split into two keys. The checks
  // at the end look for exactly these two.
  const std::string odd = "a\":1,\"b";
  writer.SetFieldNames({odd, "c\""});
  writer.BeginRecord();
  writer.SetValue(0, "[1,2]");
  writer.SetValue(1, "{\"x\":\"y\"}");
  const IBSONDocumentPtr& doc = writer.RowDocument();
  // Two columns give two keys, whatever the quotes in their names.
  EXPECT_EQ(doc->Count(), 2u);
  EXPECT_EQ(Describe(doc->Get_Item(odd)), "array [1,2]");
  EXPECT_EQ(Describe(doc->Get_Item("c\"")), "doc {\"x\":\"y\"}");
  EXPECT_TRUE(doc->Get_Item("a").IsNull());
  EXPECT_TRUE(doc->Get_Item("b").IsNull());
}

TEST(WriterSetValue, RowsReuseOneDocumentInFieldOrder) {
  TMongoWriter writer;
  writer.SetFieldNames({"a", "b", "c"});
  writer.BeforeWork();  // "Append" is the default: nothing to drop
  // The fields change kind from row to row: b goes from a double to documents, c from a Boolean to
  // an array and then a string. Nothing of the earlier kind may remain.
  const std::vector<std::vector<std::string>> rows = {{"12", "3.5", "true"},
                                                      {"x", "{\"k\":1}", "[1]"},
                                                      {"7", "{\"k\":2}", "y"}};
  std::vector<std::string> json;
  for (const auto& row : rows) {
    writer.BeginRecord();
    for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int32_t>(i), row[i]);
    // The text has to be taken before the next BeginRecord, because the writer fills the same
    // document again for the next row.
    json.push_back(BsonToJson(writer.RowDocument()));
  }
  EXPECT_EQ(json[0], "{\"a\":12,\"b\":3.5,\"c\":true}");
  EXPECT_EQ(json[1], "{\"a\":\"x\",\"b\":{\"k\":1},\"c\":[1]}");
  EXPECT_EQ(json[2], "{\"a\":7,\"b\":{\"k\":2},\"c\":\"y\"}");
  // A document that encodes, with the row's types.
  IBSONDocumentPtr back = BsonDecode(BsonEncode(writer.RowDocument()));
  // JSON shows only a 7; after the round trip through BSON the value is still known to be an
  // int64.
  EXPECT_EQ(Describe(back->Get_Item("a")), "int64 7");
}

TEST(WriterSetValue, NewFieldNamesLeaveNoStaleKeys) {
  TMongoWriter writer;
  writer.SetFieldNames({"a", "b", "c"});
  writer.BeginRecord();
  writer.SetValue(0, "1");
  writer.SetValue(1, "2");
  writer.SetValue(2, "3");
  // The names change while a filled row is still in the document, so the key of the dropped field
  // c has to disappear with them.
  writer.SetFieldNames({"a", "b"});
  writer.BeginRecord();
  writer.SetValue(0, "1");
  writer.SetValue(1, "2");
  EXPECT_EQ(BsonToJson(writer.RowDocument()), "{\"a\":1,\"b\":2}");
  // A leftover key without a value could still break the encoding even if the JSON text looked
  // right.
  EXPECT_NO_THROW(BsonEncode(writer.RowDocument()));
}

// Columns that name one field keep a field each: the later ones are stored
// under the name + "_2", "_3", ... (a number no other column's name holds),
// said once per name however often the names are given again. A column
// whose record holds nothing leaves no key.
TEST(WriterSetValue, ColumnsOfOneNameKeepAFieldEach) {
  // Column i receives the value i + 1, so the JSON shows which column ended under which key. For
  // a, a, a_2 the second column cannot use a_2, which the third holds, and becomes a_3:
  // {"a":1,"a_3":2,"a_2":3}. Names that differ in letter case are different fields, so "ID" keeps
  // its name.
  const struct {
    const char* Name;
    TStringList Names;
    std::string Json;
    TStringList Warnings;
  } cases[] = {
      {"distinct names", {"a", "b", "c"}, "{\"a\":1,\"b\":2,\"c\":3}", {}},
      {"two of one name", {"a", "a", "b"}, "{\"a\":1,\"a_2\":2,\"b\":3}",
       {"Fields 1 and 2 are both named \"a\": the first keeps the name, the second is stored as \"a_2\"."}},
      {"a made name taken by a column", {"a", "a", "a_2"}, "{\"a\":1,\"a_3\":2,\"a_2\":3}",
       {"Fields 1 and 2 are both named \"a\": the first keeps the name, the second is stored as \"a_3\"."}},
      {"three of one name, letter case apart", {"id", "ID", "id", "id"}, "{\"id\":1,\"ID\":2,\"id_2\":3,\"id_3\":4}",
       {"Fields 1, 3 and 4 are all named \"id\": the first keeps the name, the later ones are stored as \"id_2\" "
        "and \"id_3\"."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TMongoWriter writer;
    writer.SetFieldNames(c.Names);
    writer.BeginRecord();
    for (size_t i = 0; i < c.Names.size(); ++i) writer.SetValue(int32_t(i), std::to_string(i + 1));
    EXPECT_EQ(BsonToJson(writer.RowDocument()), c.Json);
    // Taking the warnings also empties the list; otherwise they would turn up again in the next
    // check.
    EXPECT_EQ(writer.TakeWarnings(), c.Warnings);
    // The same names once more, as for a second item: the fields are renamed as before but nothing
    // new is reported.
    writer.SetFieldNames(c.Names);
    EXPECT_EQ(writer.TakeWarnings(), TStringList());
    writer.BeginRecord();
    writer.SetValue(0, "x");
    // An absent value differs from an empty or null one: it leaves no key, so only the first
    // column appears in the row.
    for (size_t i = 1; i < c.Names.size(); ++i) writer.SetAbsentValue(int32_t(i));
    EXPECT_EQ(BsonToJson(writer.RowDocument()), "{\"" + c.Names[0] + "\":\"x\"}");
  }
}

// A field that a row gives no value is not in the row's document, whatever
// the earlier rows held there: a source with fewer columns than the
// fields, a row that ends early. The document encodes (no field without a
// value reaches the encoder), in the fields' order.
TEST(WriterSetValue, AFieldGivenNoValueIsLeftOut) {
  // Keys are expected in field order, not in the order of the calls: setting column 2 and then
  // column 0 still gives id before w.
  const struct {
    const char* Name;
    std::vector<int32_t> Columns;  // set in this order; the others get nothing
    std::string Json;
  } cases[] = {
      {"every field", {0, 1, 2}, "{\"id\":1,\"v\":\"x\",\"w\":{\"k\":1}}"},
      {"the last field not set", {0, 1}, "{\"id\":1,\"v\":\"x\"}"},
      {"a middle field not set", {0, 2}, "{\"id\":1,\"w\":{\"k\":1}}"},
      {"nothing set", {}, "{}"},
      {"set in another order", {2, 0}, "{\"id\":1,\"w\":{\"k\":1}}"},
  };
  const std::string values[] = {"1", "x", "{\"k\":1}"};
  // The cases share one writer on purpose, since values left over from earlier rows are what could
  // go wrong.
  TMongoWriter writer;
  writer.SetFieldNames({"id", "v", "w"});
  writer.BeforeWork();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A full row before each case: its values must not show through.
    writer.BeginRecord();
    for (int32_t i = 0; i < 3; ++i) writer.SetValue(i, values[i]);
    writer.BeginRecord();
    for (int32_t i : c.Columns) writer.SetValue(i, values[i]);
    EXPECT_EQ(BsonToJson(writer.RowDocument()), c.Json);
    // A text without the missing field is not enough: an entry kept without a value must not reach
    // the encoder either.
    EXPECT_NO_THROW(BsonEncode(writer.RowDocument()));
  }
  // Rows shorter than the fields from the first one on: the row document
  // holds only what the rows set, then a key an earlier row left behind.
  TMongoWriter shorter;
  shorter.SetFieldNames({"id", "v", "w"});
  shorter.BeforeWork();
  // No full row comes first here. The third row sets only v and must lose the id of the rows
  // before; the fourth sets v before id and still has to give id first.
  const struct {
    std::vector<int32_t> Columns;
    std::string Json;
  } rows[] = {{{0}, "{\"id\":1}"}, {{0}, "{\"id\":1}"}, {{1}, "{\"v\":\"x\"}"}, {{1, 0}, "{\"id\":1,\"v\":\"x\"}"}};
  for (const auto& row : rows) {
    shorter.BeginRecord();
    for (int32_t i : row.Columns) shorter.SetValue(i, values[i]);
    EXPECT_EQ(BsonToJson(shorter.RowDocument()), row.Json);
  }
}

// The documents of a few rows as BSON bytes.
std::string EncodeRows() {
  TMongoWriter writer;
  writer.SetFieldNames({"i", "d", "s", "b", "t", "j"});
  // The cells are picked for what a locale could change: decimal points in plain cells and inside
  // JSON, exponents, commas in texts, and month names.
  const std::vector<std::vector<std::string>> rows = {
      {"12", "3.5", "3,5", "true", "04-Mar-15", "{\"x\": 1.25}"},
      {"-7", "-0.25", "1,000.5", "False", "05-Apr-16", "[2.5, 1e3]"},
      {"0", "1e-3", "007", "x", "", "{ y: 1.5E2 }"},
  };
  std::string bytes;
  for (const auto& row : rows) {
    writer.BeginRecord();
    for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int32_t>(i), row[i]);
    bytes += BsonEncode(writer.RowDocument());
  }
  return bytes;
}

// German writes a decimal comma. Number functions that follow the process locale would then stop
// reading "3.5" at the point, or take "3,5" for a number. Equal bytes from both runs show that the
// typing and the encoding do not depend on it.
TEST(WriterSetValue, TheProcessLocaleChangesNothing) {
  std::setlocale(LC_ALL, "C");
  const std::string plain = EncodeRows();
  const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
  // Systems spell the name of this locale differently, so a second form is tried before giving up.
  if (!set) set = std::setlocale(LC_ALL, "de_DE.utf8");
  // A failed setlocale call leaves the locale unchanged, so leaving the test here does not affect
  // later ones.
  ASSERT_NE(set, nullptr) << "the de_DE.UTF-8 locale is not installed";
  const std::string german = EncodeRows();
  // The locale belongs to the whole process; it is set back before the check so that the tests
  // that follow run under "C" again.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(plain, german);
}

TEST(WriterSetValue, DescriptionAndColumns) {
  TMongoConvertObjectFactory factory;
  std::unique_ptr<TMongoWriter> writer = factory.NewWriter();
  writer->SetCollection("people");
  writer->SetFieldNames({"a", "b"});
  EXPECT_EQ(writer->GetDesc(), "To Collection: people");
  EXPECT_EQ(writer->GetColumnCount(), 2);
  EXPECT_EQ(writer->Columns(), (TStringList{"a", "b"}));
  EXPECT_FALSE(writer->NeedSourceSample());
  // The factory was never given a connection, and a writer can be described and given its fields
  // without one.
  EXPECT_EQ(writer->Connection(), nullptr);
}

TEST(WriterSetValue, WithoutAConnectionWritesAndReplacesFail) {
  TMongoWriter writer;
  writer.SetCollection("c");
  writer.SetFieldNames({"a"});
  // With the default "Append" the start needs no server, so it passes, and a row can be filled as
  // well. The missing connection is first noticed by Write.
  writer.BeforeWork();
  writer.BeginRecord();
  writer.SetValue(0, "1");
  EXPECT_THROW(writer.Write(), EMongoNotConnected);
  // On the same writer "Replace" has to drop at the start, so here the failure already comes from
  // BeforeWork, before there is any row.
  writer.SetLoadType("Replace");
  EXPECT_THROW(writer.BeforeWork(), EMongoException);
}

}  // namespace
