// Writes the seeds of the fuzz targets from the test fixtures into
// tests/fuzz/corpus/<target>/ of the source tree (default: the current
// folder):
//   build/tests/fuzz/fuzz_seed_writer [source-folder]
// Files it writes are named seed-*; kept findings (finding-*) stay as they
// are. Built on demand only: cmake --build build --target fuzz_seed_writer.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/UDateFormatParser.h"
#include "tests/mongo/helpers/BsonBytes.h"
#include "tests/sources/JsonFixtures.h"
#include "tests/sources/helpers/TextFixtures.h"
#include "tests/xml/XmlFixtures.h"

namespace fs = std::filesystem;
using namespace bsonbytes;

namespace {

// Set once in main before the first Seed call. While it is empty, the target folders would be
// created relative to the current folder.
fs::path gCorpus;

// Writes one input to gCorpus/target/seed-name. Truncating means a second run replaces the files
// of the first, and two calls with the same target and name leave only the later bytes. Only the
// target folder is created, so a name must not contain a path separator.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path folder = gCorpus / target;
  fs::create_directories(folder);
  std::ofstream out(folder / ("seed-" + name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Binary mode keeps the bytes as they are on disk, which matters because the archives read here
// are copied into the corpus unchanged.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The delimited-text target's control bytes: encoding, delimiter, quote, layout.
void DelimitedSeeds() {
  // The quoted field of the second record starts on one line and ends on the next, so that record
  // needs a reader that accepts line breaks inside quotes. The others cover a delimiter inside
  // quotes, doubled quotes and characters outside ASCII.
  const std::string utf8 = fixtures::JoinLines(
      {"Id,Name,Amount,Note", "1,\"Smith, John\",10.5,caf\xC3\xA9", "2,Doe,7,\"two", "lines\"",
       "3,\"a \"\"quoted\"\" word\",-1,\xE2\x82\xAC"},
      "\r\n");
  struct TCase {
    const char* Name;
    uint8_t Encoding;  // index into the target's table
    fixtures::Enc Enc;
    bool Bom;
  };
  // Encoding is the choice handed to the target, while Enc is how the bytes are really encoded.
  // The two are separate so that one choice can meet different input: index 5 gets UTF-8 in one
  // seed and UTF-16LE in another.
  const TCase cases[] = {
      {"utf8", 0, fixtures::Enc::Utf8, false},        {"utf8_bom", 1, fixtures::Enc::Utf8, false},
      {"utf16le", 2, fixtures::Enc::Utf16LE, true},   {"utf16be", 3, fixtures::Enc::Utf16BE, true},
      {"ansi", 4, fixtures::Enc::Ansi, false},        {"auto", 5, fixtures::Enc::Utf8, false},
      {"auto_utf16", 5, fixtures::Enc::Utf16LE, true}, {"codepage", 6, fixtures::Enc::Ansi, false},
  };
  for (const TCase& c : cases) {
    const uint8_t layout = 0x01 | 0x02;  // several lines per record, header
    // The braces build a string of exactly four chars, zeros included. A string literal converted
    // to std::string would end at the first zero byte and shift the text into the control bytes.
    Seed("delimited_text", std::string(c.Name) + ".csv",
         std::string{char(c.Encoding), 0, 0, char(layout)} + fixtures::Encode(utf8, c.Enc, c.Bom));
  }
  // Delimiter and quote index are both 1 here. The text has a delimiter inside quotes, a doubled
  // single quote and a record made only of empty fields.
  Seed("delimited_text", "semicolon_single_quote.csv",
       std::string{0, 1, 1, 0} + "a;'b;c';d\n1;'x''y';3\n;;\n");
  // The records have two, four and one fields, so the field count both grows and shrinks after the
  // first line.
  Seed("delimited_text", "tab_three_columns.tsv", std::string{0, 2, 0, 0x30} + "a\tb\n1\t2\t3\t4\n5\n");
  Seed("delimited_text", "brackets.txt", std::string{0, 3, 3, 0x04} + "skip\n[a|b]|c\n[1]|2\n");
  // The quote opened before b is never closed, so with multi-line records (bit 0x01 of the layout)
  // all the following lines can fall inside that one field.
  Seed("delimited_text", "stray_quote_small_limit.csv",
       std::string{0, 0, 0, 0x41} + "a,\"b\nc,d\ne,f\ng,h\ni,j\nk,l\nm,n\no,p\n");
  std::string varying = fixtures::JoinLines(fixtures::VaryingLines(3000, true), "\n");
  Seed("delimited_text", "varying_wide.txt", std::string{0, 5, 2, 0} + varying);
}

void JsonSeeds() {
  using namespace jsonfixtures;
  // The target's last byte chooses the data item: kept by making it part of
  // the text (a space or a newline after the document).
  Seed("json", "one_per_line.json", OnePerLineWithHashes(5) + " ");
  Seed("json", "comments.json", OnePerLineWithComments());
  Seed("json", "multi_line.json", MultiLineObjects({0, 2, 1}));
  Seed("json", "array.json", ArrayDocument() + "\n");
  Seed("json", "nested.json", NestedDocument() + " ");
  Seed("json", "jsonp.json", JsonpDocument());
  // Ends in a carriage return, so the last byte is 13, where the seeds above that end in a space
  // or a newline give 32 or 10. The second item spells one character as a surrogate pair.
  Seed("json", "data_items.json",
       "{\"data\":{\"items\":[{\"a\":1,\"b\":[1,2,{\"c\":null}]},{\"a\":\"\\u00e9\\ud83d\\ude00\"}]}}\r");
  // 12345678901234567890 is above the signed 64-bit maximum of 9223372036854775807 but still fits
  // an unsigned one. 1e308 lies just below the largest double.
  Seed("json", "numbers.json", "[1,-0,1e308,-1e-308,12345678901234567890,0.1e+5,true,false,null]");
  // Found by fuzzing: empty member names compared through a null pointer.
  Seed("json", "empty_names.json", "{\"\":1,\"\":2,\"a\":{\"\":[]},\"\":{}}");
  Seed("json_to_bson", "nested.json", NestedDocument());
  Seed("json_to_bson", "object.json", ObjectLine(7));
  // The wrapper objects stand for typed values: $oid has 24 hex digits for 12 bytes, and
  // $numberLong holds the largest signed 64-bit number as text, since a double could not carry it
  // exactly.
  Seed("json_to_bson", "extended.json",
       "{\"_id\":{\"$oid\":\"5f1d7c2b9a1e4c3b2a190817\"},\"d\":{\"$date\":\"2015-03-04T10:11:12Z\"},"
       "\"n\":{\"$numberLong\":\"9223372036854775807\"},\"x\":1.5,\"s\":\"caf\\u00e9\",\"a\":[[],{}]}");
  Seed("json_to_bson", "empty_names.json", "{\"\":1,\"\":{\"\":[]}}");
}

void XmlSeeds() {
  // The same accented letter appears as raw UTF-8 in the first title and as the decimal reference
  // 233 in the second book, next to a hexadecimal reference, a named entity and a CDATA section
  // whose markup must stay text.
  const std::string catalog =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- books -->\n<catalog>\n"
      "  <book id=\"1\"><title>Caf\xC3\xA9</title><author><name>A</name></author><tag>x</tag><tag>y</tag></book>\n"
      "  <book id=\"2\"><title><![CDATA[<b>]]></title>&amp;&#233;&#x20AC;</book>\n</catalog>\n";
  Seed("xml", "catalog.xml", catalog);
  Seed("xml", "catalog_utf16le.xml",
       xmltest::Utf16Bytes(
           "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><a x='1'>\xE2\x82\xAC</a><a x='2'/></r>", false, true));
  Seed("xml", "catalog_utf16be.xml", xmltest::Utf16Bytes("<r><a>1</a><a>2</a></r>", true, true));
  // The single byte E9 is a letter in ISO-8859-1 but is not valid UTF-8 before a tag, so the text
  // can be read correctly only by following the declared encoding.
  Seed("xml", "latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><a>\xE9</a></r>");
  Seed("xml", "dtd.xml",
       "<?xml version=\"1.0\"?><!DOCTYPE r [<!ELEMENT r ANY><!ENTITY e \"x\">]><r><a>&e;</a><?pi data?></r>");
  Seed("xml", "mismatched.xml", "<r><a>1</b><c x=1 y=\"2\">t</c></r>");
  // Found by fuzzing: empty element names compared through a null pointer.
  Seed("xml", "empty_names.xml", "<r><></><a></></r>");
}

void BsonSeeds() {
  // The double is given by its bit pattern, 0x3FF8000000000000 being 1.5. The first binary value
  // is split into two literals because a, b and c are hex digits and would be taken into the \x00
  // escape; its length of 4 keeps the leading zero, which is the subtype byte and is not counted
  // in I32(3). The date is 2015-03-04 10:11:12 UTC in milliseconds.
  const std::string every =
      Doc(El(0x01, "d", I64(0x3FF8000000000000)) + El(0x02, "s", Str("caf\xC3\xA9")) +
          El(0x03, "o", Doc(El(0x10, "i", I32(-1)))) + El(0x04, "a", Doc(El(0x02, "0", Str("x")) + El(0x08, "1", "\x01"))) +
          El(0x05, "b", I32(3) + std::string("\x00" "abc", 4)) + El(0x05, "g", I32(16) + std::string(1, '\x04') + std::string(16, 'g')) +
          El(0x06, "u", "") + El(0x07, "id", std::string(12, '\x11')) + El(0x08, "t", std::string(1, '\0')) +
          El(0x09, "dt", I64(1425463872000)) + El(0x0A, "n", "") + El(0x0B, "re", CStr("a.*") + CStr("i")) +
          El(0x0D, "js", Str("f()")) + El(0x0E, "sym", Str("y")) + El(0x10, "i32", I32(42)) +
          El(0x11, "ts", I64(7)) + El(0x12, "i64", I64(-5)) + El(0x13, "dec", std::string(16, '\x01')) +
          El(0x7F, "max", "") + El(0xFF, "min", ""));
  Seed("bson", "every_type.bson", every);
  Seed("bson", "two_documents.bson", Doc(El(0x10, "a", I32(1))) + Doc(El(0x02, "b", Str(""))));
  // Each pass wraps the previous document as the only field of a new one, so the result is 41
  // documents deep, counting the empty innermost one.
  std::string deep = Doc("");
  for (int i = 0; i < 40; ++i) deep = Doc(El(0x03, "d", deep));
  Seed("bson", "deep.bson", deep);
  // Found by fuzzing: a date beyond the range of the milliseconds saved again.
  Seed("bson", "date_extremes.bson",
       Doc(El(0x09, "max", I64(INT64_MAX)) + El(0x09, "min", I64(INT64_MIN)) + El(0x09, "z", I64(0))));
}

// A reply message: header (length, request id, response to, op code) and body.
std::string Message(int32_t opCode, const std::string& body) {
  // The length field counts the header itself, four 32-bit numbers or 16 bytes: a body of 10 bytes
  // gives 26.
  return I32(static_cast<int32_t>(16 + body.size())) + I32(9) + I32(1) + I32(opCode) + body;
}

void WireSeeds() {
  const std::string ok = Doc(El(0x01, "ok", I64(0x3FF0000000000000)) + El(0x10, "n", I32(2)));
  // The command reports ok as 1.0 yet carries a write error and a write concern error, so success
  // has to be judged from more than the ok field.
  const std::string writeErrors =
      Doc(El(0x01, "ok", I64(0x3FF0000000000000)) + El(0x10, "n", I32(1)) +
          El(0x04, "writeErrors",
             Doc(El(0x03, "0", Doc(El(0x10, "index", I32(1)) + El(0x10, "code", I32(11000)) +
                                   El(0x02, "errmsg", Str("duplicate key")))))) +
          El(0x03, "writeConcernError", Doc(El(0x02, "errmsg", Str("timeout")))));
  const std::string failed = Doc(El(0x01, "ok", I64(0)) + El(0x02, "errmsg", Str("no")) + El(0x10, "code", I32(43)));
  const std::string cursor =
      Doc(El(0x03, "cursor", Doc(El(0x12, "id", I64(77)) + El(0x02, "ns", Str("db.c")) +
                                 El(0x04, "firstBatch", Doc(El(0x03, "0", Doc(El(0x10, "a", I32(1)))) +
                                                            El(0x03, "1", Doc(El(0x02, "b", Str("x")))))))) +
          El(0x01, "ok", I64(0x3FF0000000000000)));
  // Both id and ok are 32-bit integers here, whereas the cursor reply above uses a 64-bit id and a
  // double ok. An id of 0 means the server has no further batches.
  const std::string next = Doc(El(0x03, "cursor", Doc(El(0x10, "id", I32(0)) + El(0x04, "nextBatch", Doc("")))) +
                               El(0x10, "ok", I32(1)));
  // The body is flags, cursor id, starting position, document count and then the documents. The
  // count comes from the vector, so it matches what follows.
  auto opReply = [](int32_t flags, int64_t cursorID, const std::vector<std::string>& docs) {
    std::string body = I32(flags) + I64(cursorID) + I32(0) + I32(static_cast<int32_t>(docs.size()));
    for (const std::string& d : docs) body += d;
    return Message(1, body);
  };
  // The zero byte after the flags marks a body section, which holds exactly one document.
  auto opMsg = [](int32_t flags, const std::string& doc) {
    return Message(2013, I32(flags) + std::string(1, '\0') + doc);
  };
  // A document sequence section followed by a body section. The sequence size counts its own 4
  // bytes, the 10 bytes of the name with its terminator and the document, but not the kind byte
  // before it: with ok at 24 bytes it is 38.
  const std::string seq = I32(0) + std::string(1, '\x01') + I32(4 + 10 + static_cast<int32_t>(ok.size())) +
                          CStr("documents") + ok + std::string(1, '\0') + ok;
  // The leading byte of these seeds stands outside the message and is not part of its length.
  // Values 0 to 5 and 0x85 are used, the last being 5 with the top bit set.
  Seed("wire_reply", "query_two_documents", std::string(1, '\0') + opReply(0, 77, {ok, cursor}));
  Seed("wire_reply", "query_failure", std::string(1, '\0') + opReply(2, 0, {Doc(El(0x02, "$err", Str("bad")))}));
  Seed("wire_reply", "single", std::string(1, '\x01') + opReply(8, 0, {ok}));
  Seed("wire_reply", "command", std::string(1, '\x02') + opMsg(0, ok));
  // Flag bit 1 announces a checksum, so four more bytes follow the sections. They are inside the
  // body passed to Message and therefore counted in the length.
  Seed("wire_reply", "command_sequence_checksum", std::string(1, '\x02') + Message(2013, I32(1) + seq + I32(0)));
  Seed("wire_reply", "insert_msg", std::string(1, '\x03') + opMsg(0, writeErrors));
  Seed("wire_reply", "insert_msg_failed", std::string(1, '\x03') + opMsg(0, failed));
  Seed("wire_reply", "insert_reply", std::string(1, '\x04') + opReply(0, 0, {writeErrors}));
  Seed("wire_reply", "cursor_first", std::string(1, '\x05') + opMsg(0, cursor));
  Seed("wire_reply", "cursor_next", std::string(1, '\x85') + opMsg(0, next));
  Seed("wire_reply", "cursor_failed", std::string(1, '\x05') + opMsg(0, failed));
}

void SessionSeeds() {
  // Besides ordinary keys, this holds a section that occurs twice with a different Name, an empty
  // value, a line with no key and a line with no equals sign.
  Seed("session_file", "session.ini",
       "[General]\r\nVersion=1\r\nName=Import orders\r\n\r\n[Source]\r\nFileName=/data/orders.csv\r\n"
       "Delimiter=,\r\nQuote=\"\r\n; a comment\r\n[Target]\r\nHost=127.0.0.1\r\nPort=27017\r\nRatio=0.5\r\n"
       "Empty=\r\n=no key\r\nno value line\r\n[General]\r\nName=again\r\n");
  Seed("session_file", "odd.ini", "\xEF\xBB\xBF[ spaced ]\n key = value \n[]\n[unclosed\nk=v\n\n[x]\nk=" +
                                      std::string(3000, 'v') + "\n");
}

void DateSeeds() {
  const char* texts[] = {"2015-03-04", "03/04/2015", "13/04/2015", "3/4/15", "20150304", "201503", "150304",
                         "40000", "0.5", "1.5", "2015-03-04T10:11:12.123Z", "2015-03-04T10:11:12",
                         "2015-03-04 10:11:12.123456", "ISODate(\"2015-03-04T10:11:12Z\")", "Mar 4, 2015",
                         "04-Mar-15", "10:11:12 PM", "15-03-04 10:11", "04/Mar/2015:10:11:12 +0100",
                         "Tue, 04 Mar 2015 10:11:12 +0100", "  '2015-03-04'  ", "2015-13-45", "29/02/2015"};
  TDateFormatParser parser;
  const std::vector<std::string>& masks = parser.FormatList();
  int n = 0;
  for (const char* text : texts) {
    const std::string mask = parser.DetectFormat(text);
    auto at = std::find(masks.begin(), masks.end(), mask);
    // The first byte is the position of the detected mask in the list, so the seed starts with a
    // matching pair of mask and text. When the mask is not in the list, the running number is
    // used: the text at position 3 would get byte 3.
    const uint8_t index = at == masks.end() ? uint8_t(n) : static_cast<uint8_t>(at - masks.begin());
    Seed("date", "date_" + std::to_string(n++), std::string(1, char(index)) + text);
  }
}

// The XLSX fixtures: every package into the whole-load target, every
// archive into the ZIP target.
void XlsxSeeds(const fs::path& source) {
  const fs::path fixtures = source / "tests/xlsx/fixtures";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(fixtures))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Directory iteration has no fixed order. Sorting makes runs repeatable, also in which file wins
  // if two flattened names coincide.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string ext = file.extension().string();
    // The path below the fixtures folder becomes part of the name, so files with equal names in
    // different folders stay apart: sub/a.xlsx is saved as seed-sub_a.xlsx.
    std::string name = fs::relative(file, fixtures).string();
    std::replace(name.begin(), name.end(), '/', '_');
    // These packages are ZIP archives themselves, so they feed both targets. The comparison is
    // case-sensitive, and files with other extensions are passed over.
    if (ext == ".xlsx" || ext == ".xlsm") {
      Seed("xlsx_load", name, ReadFile(file));
      Seed("zip", name, ReadFile(file));
    } else if (ext == ".zip") {
      Seed("zip", name, ReadFile(file));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  // Must come before the calls below, since Seed builds its paths from it.
  gCorpus = source / "tests/fuzz/corpus";
  DelimitedSeeds();
  JsonSeeds();
  XmlSeeds();
  BsonSeeds();
  WireSeeds();
  SessionSeeds();
  DateSeeds();
  XlsxSeeds(source);
  std::cout << "seeds written to " << gCorpus.string() << "\n";
  return 0;
}
