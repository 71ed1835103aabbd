// The workbook reader's small shared pieces: references, RK numbers, BIFF
// strings, the error manager, the style-text hash and colours.
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <thread>

#include "core/USysUtils.h"
#include "excel/xls/BIFF_Utils5.h"
#include "excel/model/XLSUtils5.h"
#include "excel/model/Xw12Utils5.h"

namespace {

// Columns and rows come back zero-based, and a refused text can still set them: "A0" gives row -1,
// "XFE1" gives column 16384, one past the last. The letters count in base 26 without a zero, so
// XFD is 24*676 + 6*26 + 4 - 1 = 16383. Overlong input stops at a cap (999999 for the column,
// 99999999 for the row) instead of overflowing an int.
TEST(References, CellReferences) {
  struct Case {
    const char* text;
    bool ok;
    int col, row;
  } cases[] = {
      {"$B$3", true, 1, 2},       {"A1", true, 0, 0},          {"XFD1048576", true, 16383, 1048575},
      {"XFE1", false, 16384, 0},  {"b3", false, -7, 2},        {"A0", false, 0, -1},
      {"Sheet1!A1", false, 0, 0}, {"", false, -7, -7},          {"A", false, 0, -7},
      {"1", false, -7, 0},        {"A1048577", false, 0, 1048576}, {"$$A1", false, 0, 0},
      {"ZZZZZZZZZZZZZZZZ1", false, 999999, 0}, {"A99999999999999999999", false, 0, 99999999},
  };
  for (const Case& c : cases) {
    // No case can parse to -7, so an expected -7 proves the parser left that output alone. "A"
    // sets the column to 0 and leaves the row at -7; "b3" does the reverse, as lower-case letters
    // are not taken for a column.
    int col = -7, row = -7;
    EXPECT_EQ(RefStrToColRow(c.text, col, row), c.ok) << c.text;
    EXPECT_EQ(col, c.col) << c.text;
    EXPECT_EQ(row, c.row) << c.text;
  }
}

// Whole columns and rows widen to the sheet limits: "A:C" runs over rows 0 to 1048575, "2:4" over
// columns 0 to 16383. A single cell gives both corners, and a sheet prefix is dropped even when
// its quoted name holds a '!'. Reversed ranges such as "3:1" are refused, not swapped.
TEST(References, Areas) {
  struct Case {
    const char* text;
    bool ok;
    int col1, row1, col2, row2;
  } cases[] = {
      {"Sheet1!B2:C5", true, 1, 1, 2, 4},
      {"A:C", true, 0, 0, 2, 1048575},
      {"2:4", true, 0, 1, 16383, 3},
      {"$A$1:$B$2", true, 0, 0, 1, 1},
      {"D7", true, 3, 6, 3, 6},
      {"'My!Sheet'!A1:A2", true, 0, 0, 0, 1},
      {"3:1", false, 0, 0, 0, 0},
      {"C:A", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    const bool ok = AreaStrToColRow(c.text, c1, r1, c2, r2);
    EXPECT_EQ(ok, c.ok) << c.text;
    // Coordinates are compared for accepted texts alone; the zeros in the refused rows of the
    // table are fillers and promise nothing about the outputs.
    if (c.ok) {
      EXPECT_EQ(c1, c.col1) << c.text;
      EXPECT_EQ(r1, c.row1) << c.text;
      EXPECT_EQ(c2, c.col2) << c.text;
      EXPECT_EQ(r2, c.row2) << c.text;
    }
  }
  // The record keeps both rows before both columns, unlike the argument order above: "B2:D10"
  // becomes {1, 9, 1, 3}. It starts with other values so that the empty text must overwrite all
  // four fields with -1.
  TXLSAreaRec area{1, 2, 3, 4};
  RefStrToArea("", area);
  EXPECT_EQ(area, (TXLSAreaRec{-1, -1, -1, -1}));
  RefStrToArea("B2:D10", area);
  EXPECT_EQ(area, (TXLSAreaRec{1, 9, 1, 3}));
  RefStrToArea("C3", area);
  EXPECT_EQ(area, (TXLSAreaRec{2, 2, 2, 2}));
}

// These variants also report which parts carry a '$'. A cell without a row number raises
// EConvertError here, where RefStrToColRow returns false, so callers have to be ready for both
// ways of failing.
TEST(References, EncodedForms) {
  int col = 0, row = 0;
  bool absCol = false, absRow = false;
  EXPECT_TRUE(RefStrToColRowEnc("$C7", col, row, absCol, absRow));
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 6);
  EXPECT_TRUE(absCol);
  EXPECT_FALSE(absRow);
  EXPECT_THROW(RefStrToColRowEnc("C", col, row, absCol, absRow), EConvertError);
  int c1, r1, c2, r2;
  bool a1, a2, a3, a4;
  // The area form needs two corners; a lone cell is refused, though AreaStrToColRow accepts one.
  EXPECT_FALSE(AreaStrToColRowEnc("A1", c1, r1, c2, r2, a1, a2, a3, a4));
  EXPECT_TRUE(AreaStrToColRowEnc("A$1:$B2", c1, r1, c2, r2, a1, a2, a3, a4));
  // The flags come in the order column 1, row 1, column 2, row 2, so "A$1:$B2" reads as relative,
  // absolute, absolute, relative.
  EXPECT_EQ(std::vector<bool>({a1, a2, a3, a4}), std::vector<bool>({false, true, true, false}));
}

// The cases sit on the points where the text gains a letter. There are 26 one-letter and 676
// two-letter columns, so 701 is still ZZ and 702 starts at AAA.
TEST(References, Writing) {
  struct Case {
    int col, row;
    const char* text;
  } cases[] = {{0, 0, "A1"},     {25, 9, "Z10"},     {26, 0, "AA1"},  {701, 0, "ZZ1"},
               {702, 0, "AAA1"}, {16383, 1048575, "XFD1048576"}};
  for (const Case& c : cases) EXPECT_EQ(ColRowToRefStr(c.col, c.row), c.text);
  EXPECT_EQ(ColRowToRefStrEnc(2, 4, true, true), "$C$5");
  // This form carries the absolute marks inside the numbers: 0x8000 on a column and the top bit,
  // 0x80000000, on a row. Column 0 | 0x8000 is written "$A", and row 4 with its top bit set is
  // written "$5". The cast is there because the marked row is an unsigned value while the
  // parameter is taken as an int.
  EXPECT_EQ(AreaToRefStr(0 | 0x8000, 0, 1, static_cast<int>(0x80000000u | 4)), "$A1:B$5");
  EXPECT_EQ(AreaToRefStrEnc(0, 0, 2, 2, false, false, true, true), "A1:$C$3");
}

// Text lookup respects case, so "#n/a" is unknown while "#N/A" is found. A code outside the table,
// such as 0x99, gives errUnknown and a placeholder text instead of an exception.
TEST(CellErrors, TextsAndCodes) {
  EXPECT_EQ(ErrorTextToCellError("#N/A"), errNA);
  EXPECT_EQ(ErrorTextToCellError("#n/a"), errUnknown);
  EXPECT_EQ(ErrorTextToCellError("#GETTING_DATA"), errGettingData);
  EXPECT_EQ(ErrorTextToCellError("_ERROR_ERROR_"), errUnknown);
  struct Case {
    uint8_t code;
    TXw12CellError error;
    const char* text;
  } cases[] = {{0x00, errNull, "#NULL!"}, {0x07, errDiv0, "#DIV/0!"}, {0x0F, errValue, "#VALUE!"},
               {0x17, errRef, "#REF!"},   {0x1D, errName, "#NAME?"},  {0x24, errNum, "#NUM!"},
               {0x2A, errNA, "#N/A"},     {0x2B, errGettingData, "#GETTING_DATA"}, {0x99, errUnknown, "#???"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorCodeToCellError(c.code), c.error);
    EXPECT_EQ(ErrorCodeToText(c.code), c.text);
  }
}

// Bit 0 of an RK number means "divide by 100" and bit 1 means "signed integer in the upper 30
// bits"; without bit 1 those bits are the top of a double. So 0x3FF00001 is 1.0 / 100, 6 is 6 >> 2
// = 1, and 7 is 1 / 100. The shift must keep the sign: 0xFFFFFFFE has to give -1.
TEST(BiffValues, RKNumbers) {
  struct Case {
    uint32_t rk;
    double value;
  } cases[] = {{0x3FF00000u, 1.0}, {0x3FF00001u, 0.01}, {0x00000006u, 1},   {0x00000007u, 0.01},
               {0xFFFFFFFEu, -1},  {0x405EC002u, 0},    {0xC0000002u, -268435456}};
  // Bit 1 is set here, so the value is the integer 269987840. With that bit clear the same upper
  // bits would be the double 123, which makes this case catch a decoder that overlooks the flag.
  cases[5].value = static_cast<double>(0x405EC002 >> 2);
  for (const Case& c : cases) EXPECT_EQ(DecodeRK(c.rk), c.value) << std::hex << c.rk;
}

// The "s" suffix keeps the zero bytes in the literals, which a plain C string would cut off. One
// table serves all decoders because they share a signature, but the count differs in meaning:
// characters for the byte, body and short strings, bytes for Utf16FieldToText. Byte 0x80 stays
// U+0080 in ByteCharsToText and becomes the euro sign in ShortStringToText.
TEST(BiffValues, StringDecoders) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string (*decode)(std::string_view, int);
    std::string bytes;
    int count;
    std::string text;
  } cases[] = {
      {"bytes latin-1", ByteCharsToText, "a\xE9\x80"s, 3, "a\u00e9\u0080"},
      {"bytes cut to what is there", ByteCharsToText, "ab"s, 5, "ab"},
      {"body narrow", StringBodyToText, "\0ab\xFC"s, 3, "ab\u00fc"},
      {"body wide", StringBodyToText, "\1\xAC\x20" "a\0"s, 2, "\u20aca"},
      {"body flags 5 read narrow", StringBodyToText, "\5xy"s, 2, "xy"},
      {"body count 0", StringBodyToText, "\0ab"s, 0, ""},
      {"body wide, odd bytes", StringBodyToText, "\1a\0b"s, 4, "a"},
      {"short ansi", ShortStringToText, "\0\x80x"s, 2, "\u20acx"},
      {"short wide", ShortStringToText, "\1S\0h\0"s, 2, "Sh"},
      {"short other flags", ShortStringToText, "Ab"s, 1, "Ab"},
      {"utf16 field", Utf16FieldToText, "A\0B\0\0\0"s, 6, "AB"},
      {"utf16 field early nul", Utf16FieldToText, "A\0\0\0B\0\0\0"s, 8, "A"},
      {"utf16 field empty", Utf16FieldToText, ""s, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.decode(c.bytes, c.count), c.text) << c.name;
  // The flag byte 1 announces 16-bit characters, low byte first, so U+20AC is stored as AC 20.
  EXPECT_EQ(TextToBIFFString16("A\u20ac"), "\1A\0\xAC\x20"s);
  EXPECT_EQ(BytesToBIFFString8(0, "ab"), "\0ab"s);
}

// Upper-casing must not depend on the C locale: Turkish rules would turn "i" into a dotted
// capital, and names compared by their upper-case form would stop matching. The result can be
// longer than the input, as one sharp s becomes "SS".
TEST(BiffValues, UpperText) {
  const char* cases[][2] = {{"abc", "ABC"}, {"stra\u00dfe", "STRASSE"}, {"\u00e4\u03c3\u0456", "\u00c4\u03a3\u0406"},
                            {"i", "I"}, {"", ""}, {"A1!$", "A1!$"}};
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The text is copied because a later setlocale call may overwrite the string the pointer refers
  // to.
  const std::string saved = old ? old : "C";
  for (const char* locale : {"C", "tr_TR.UTF-8", "de_DE.UTF-8"}) {
    std::setlocale(LC_ALL, locale);
    for (auto& c : cases) EXPECT_EQ(UpperText(c[0]), c[1]) << c[0] << " under " << locale;
  }
  // The locale belongs to the whole process, so it is put back before other tests run.
  std::setlocale(LC_ALL, saved.c_str());
}

// Colour indexes above 64 fall to 64. An area is cut to the 256 columns and 65536 rows of the old
// format, in place, through its reference arguments.
TEST(BiffValues, Clamps) {
  EXPECT_EQ(ClampColorIndex(80), 64);
  EXPECT_EQ(ClampColorIndex(10), 10);
  int c1 = -5, r1 = -1, c2 = 300, r2 = 70000;
  EXPECT_TRUE(ClampBIFFArea(c1, r1, c2, r2));
  EXPECT_EQ(std::vector<int>({c1, r1, c2, r2}), std::vector<int>({0, 0, 255, 65535}));
  // An area that starts at column 256 lies wholly to the right of the last column, 255, so nothing
  // is left to keep and the call returns false.
  c1 = 256;
  EXPECT_FALSE(ClampBIFFArea(c1, r1, c2, r2));
}

// Error records the number and the count before it throws, which is why both can be checked after
// the catch.
TEST(ErrorManager, ErrorsRaiseWithTheirNumberedText) {
  TXLSErrorManager m;
  try {
    m.Error("", 1002);
    // Without this the test would pass when Error simply returned.
    FAIL() << "no exception";
  } catch (const EXLSError& e) {
    EXPECT_EQ(e.Message(), "E1002: Unknown type of encryption");
  }
  EXPECT_EQ(m.LastError(), 1002);
  EXPECT_EQ(m.ErrorCount(), 1);
  try {
    m.Error("", 1003);
  } catch (const EXLSError& e) {
    EXPECT_EQ(e.Message(),
              "E1003: File is encrypted, password missing. If you think the file is unencrypted, try "
              "\"VelvetSweatshop\"");
  }
  // The argument is put into the numbered text at its placeholder. An unknown number is no error:
  // it yields the number and an empty text.
  EXPECT_EQ(XLSNumberedText(3003, "Data"), "3003: There is allready a sheet with name \"Data\"");
  EXPECT_EQ(XLSNumberedText(6004, "Copy"), "6004: Copy can not be performed on multiple selected areas");
  EXPECT_EQ(XLSNumberedText(9999, "x"), "9999: ");
  // A text holding "%s" is put in as it is.
  EXPECT_EQ(XLSNumberedText(4013, "%s%d"), "4013: Missing \"%s%d\"");
}

TEST(ErrorManager, WarningsAreCountedAndKept) {
  TXLSErrorManager m;
  // With SaveToList on, messages are collected and Error returns normally, so code after an Error
  // call does run in this mode.
  m.SaveToList = true;
  std::vector<std::string> seen;
  // The callback gets the level as a number, which the test puts in front of the text: 2 for a
  // warning and 3 for an error, hence "2W2002" and "3E1004".
  m.OnError = [&](TXLSErrorManager*, TXLSErrorLevel level, const std::string& text) {
    seen.push_back(std::to_string(level) + text);
  };
  m.Warning("bad tag", 2001);  // dropped by the XML-warning filter
  EXPECT_EQ(m.WarningCount(), 0);
  EXPECT_TRUE(m.Messages().empty());
  m.Warning("sheet \"S\" declares A1:B2", TXLSErrorManager::XLSXLoadWarning);
  m.Warning("row 7 cut", TXLSErrorManager::XLSLoadWarning);
  EXPECT_EQ(m.WarningCount(), 2);
  // Counts include the more severe levels: two warnings also count as two hints, and further down
  // three warnings and one error make a WarningCount of 4.
  EXPECT_EQ(m.HintCount(), 2);
  EXPECT_EQ(m.ErrorCount(), 0);
  ASSERT_EQ(m.Messages().size(), 2u);
  EXPECT_EQ(m.Messages()[0].first, "W2002: XLSX: sheet \"S\" declares A1:B2");
  EXPECT_EQ(m.Messages()[0].second, 2002);
  EXPECT_EQ(m.Messages()[1].first, "W1006: XLS: row 7 cut");
  EXPECT_EQ(seen, (std::vector<std::string>{"2W2002: XLSX: sheet \"S\" declares A1:B2", "2W1006: XLS: row 7 cut"}));
  // Without the filter the XML warning is counted too.
  m.SkipXMLReadWarnings = false;
  m.Warning("bad tag", 2001);
  EXPECT_EQ(m.Messages().back().first, "W2001: XML read error: \"bad tag\"");
  // Saved errors do not raise.
  m.Error("", 1004);
  EXPECT_EQ(m.ErrorCount(), 1);
  EXPECT_EQ(seen.back(), "3E1004: File is encrypted, password is wrong.");
  EXPECT_EQ(m.WarningCount(), 4);
  // A muted error still updates LastError but is neither counted nor thrown.
  m.Mute = true;
  m.Error("", 1005);
  EXPECT_EQ(m.LastError(), 1005);
  EXPECT_EQ(m.ErrorCount(), 1);
}

TEST(Lists, IntegerAndIndexObjectLists) {
  TIntegerList ints;
  ints.Add(5);
  ints.Add(-7);
  EXPECT_EQ(ints.GetItems(1), -7);
  EXPECT_THROW(ints.GetItems(2), EListError);
  EXPECT_EQ(ints.Pop(), -7);
  EXPECT_EQ(ints.Count(), 1);

  TIndexObjectList list;
  for (int i = 0; i < 3; ++i) list.AddObject(std::make_unique<TIndexObject>());
  // The list owns its objects, so this raw pointer stays good only as long as the third object
  // remains in it. Its Index must follow each removal in front of it: 2, then 1 after Delete(1),
  // then 0 after Extract(0).
  TIndexObject* third = list.GetObject(2);
  EXPECT_EQ(third->Index, 2);
  list.Delete(1);
  EXPECT_EQ(third->Index, 1);
  // Extract hands ownership to the caller, unlike Delete. One object is left afterwards, so
  // position 1 is out of range.
  auto first = list.Extract(0);
  EXPECT_EQ(third->Index, 0);
  EXPECT_THROW(list.GetObject(1), EListError);
}

TEST(TextHelpers, CharPositionsAndSplits) {
  // Positions are one-based, yet a missing character gives -1 and not 0.
  EXPECT_EQ(CharPos('#', "a#b#c"), 2);
  EXPECT_EQ(LastCharPos('#', "a#b#c"), 4);
  EXPECT_EQ(CharPos('#', ""), -1);
  EXPECT_EQ(LastCharPos('#', "abc"), -1);
  struct Case {
    const char* text;
    const char* head;
    const char* rest;
  } cases[] = {{"Sheet1!A1", "Sheet1", "A1"}, {"A1", "A1", ""}, {"!x", "", "x"}, {"a!b!c", "a", "b!c"}};
  for (const Case& c : cases) {
    std::string text = c.text, head;
    // The text is changed in place: the head gets what stands before the first separator and the
    // text keeps the rest. With no separator the head takes everything and the text ends up empty,
    // so "A1" alone lands in the head.
    SplitAtChar('!', text, head);
    EXPECT_EQ(head, c.head) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(TextHelpers, SmallHelpers) {
  EXPECT_TRUE(IsNarrowText("abc\u00e9\u00ff"));
  EXPECT_FALSE(IsNarrowText("a\u0100"));
  EXPECT_FALSE(IsNarrowText("\u20ac"));
  EXPECT_EQ(DebugIndent(2), "    ");
  EXPECT_EQ(Clamp(9, 0, 5), 5);
  // One centimetre is 360000 EMU, so 2.54 * 360000 = 914400, one inch.
  EXPECT_EQ(CmToEMU(2.54), 914400);
  EXPECT_DOUBLE_EQ(EMUToCm(360000), 1.0);
  std::istringstream zip(std::string("PK\3\4rest", 8)), xls(std::string("\xD0\xCF\x11\xE0", 4)),
      shorty(std::string("PK"));
  EXPECT_TRUE(IsZipFile(zip));
  // The check must put the stream back for the real reader. On the two-byte stream the read hits
  // the end, and tellg would return -1 if the failure state were not cleared as well.
  EXPECT_EQ(zip.tellg(), 0);
  EXPECT_FALSE(IsZipFile(xls));
  EXPECT_FALSE(IsZipFile(shorty));
  EXPECT_EQ(shorty.tellg(), 0);
  uint8_t block[4] = {1, 2, 3, 4};
  // The stream works directly on the caller's array and cannot grow. After two bytes are read, two
  // remain, so writing "xyz" stores 'x' and 'y' and returns 2.
  TPointerMemoryStream s;
  s.SetPointer(block, 4);
  uint8_t two[2];
  EXPECT_EQ(s.Read(two, 2), 2u);
  EXPECT_EQ(s.Write("xyz", 3), 2u);  // never past the block
  EXPECT_EQ(block[3], 'y');
}

TEST(StyleTextHash, CRC32WithoutFinalInversion) {
  EXPECT_EQ(CRC32("", 0), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32OfText(""), 0xFFFFFFFFu);
  // The usual CRC-32 of this text is 0xCBF43926; leaving out the last inversion gives its
  // complement, 0x340BC6D9. For the same reason empty input returns the start value, 0xFFFFFFFF.
  EXPECT_EQ(CRC32("123456789", 9), 0x340BC6D9u);
  // Over the UTF-16 bytes of the text.
  EXPECT_EQ(CRC32OfText("General"), 0xE1DC420Au);
  EXPECT_EQ(CRC32TableEntry(1), 0x77073096u);
}

TEST(Colours, Conversions) {
  TXw12Palette palette;
  palette.Reset();
  TXw12Color c;
  SetIndexColor(10, c, palette);
  EXPECT_EQ(c.ColorType, ctIndexed);
  EXPECT_EQ(c.ARGB, 0x0000FFu);  // red, Windows order
  EXPECT_EQ(Xw12ColorToRGB(c, palette), 0x0000FFu);
  SetIndexColor(65, c, palette);
  EXPECT_EQ(c.Index, 64);
  EXPECT_EQ(c.ARGB, 0xF0000000u);
  SetRGBColor(0xFF112233u, c);
  // The alpha byte is dropped and red and blue change places: ARGB 112233 becomes 0x332211.
  EXPECT_EQ(Xw12ColorToRGB(c, palette), 0x332211u);
  SetAutoColor(0x123456, c);
  EXPECT_EQ(c.ARGB, 0x123456u);
  // An automatic colour keeps the value it was given but converts to 0, so ARGB must not be read
  // as the visible colour.
  EXPECT_EQ(Xw12ColorToRGB(c, palette), 0u);

  // Expected values are in Windows order, blue in the high byte. A positive tint lightens and a
  // negative one darkens, but not channel by channel: at -0.25 the blue 0xBD (189) becomes 0x91
  // (145), where plain scaling would give 142.
  struct Case {
    int theme;
    double tint;
    uint32_t rgb;
  } cases[] = {{cscAccent1, 0, 0xBD814F},  {cscAccent1, 0.4, 0xD7B395},       {cscAccent1, -0.25, 0x916037},
               {cscDk2, 0.5999938962981048, 0xE3B38D}, {cscLt1, -0.1499984740745262, 0xD9D9D9}};
  for (const Case& t : cases) {
    SetThemeColor(t.theme, t.tint, c);
    EXPECT_EQ(Xw12ColorToRGB(c, palette), t.rgb) << t.theme << " " << t.tint;
  }
}

// Tints are compared with a small tolerance: 0.5 and 0.50005 are equal, 0.5 and 0.5002 are not.
// The hash takes the tint in ten-thousandths, so 0.5 adds 5000.
TEST(Colours, EqualityAndHash) {
  TXw12Palette palette;
  TXw12Color a, b;
  SetThemeColor(4, 0.5, a);
  SetThemeColor(4, 0.50005, b);
  EXPECT_TRUE(ColorsEqual(a, b));
  SetThemeColor(4, 0.5002, b);
  EXPECT_FALSE(ColorsEqual(a, b));
  EXPECT_EQ(ColorHash(a), 3 + 4 + 5000);
  SetIndexColor(9, a, palette);
  SetIndexColor(9, b, palette);
  EXPECT_TRUE(ColorsEqual(a, b));
  b.ColorType |= 0x80;  // the flag bit makes the types differ
  EXPECT_FALSE(ColorsEqual(a, b));
  EXPECT_EQ(ColorHash(a), 10);
  a = TXw12Color{};
  a.ColorType = ctUnassigned;
  // An unassigned colour is not even equal to itself, so a search by equality cannot find one.
  EXPECT_FALSE(ColorsEqual(a, a));
  EXPECT_EQ(ColorHash(a), 4);
}

TEST(Colours, EachModelHasItsOwnPalette) {
  TXw12Palette fresh;
  EXPECT_EQ(fresh.Get(8), 0u);  // entries 0..8 start empty
  EXPECT_EQ(fresh.Get(10), 0x0000FFu);
  EXPECT_EQ(fresh.Get(64), 0x0F000000u);
  TXw12Palette changed;
  changed.Set(10, 0x123456);
  TXw12Color c;
  // The colour is set with one palette and converted with both. The conversion looks the index up
  // in the palette it is handed, so the same colour gives red in one model and 0x123456 in the
  // other.
  SetIndexColor(10, c, fresh);
  EXPECT_EQ(Xw12ColorToRGB(c, fresh), 0x0000FFu);
  EXPECT_EQ(Xw12ColorToRGB(c, changed), 0x123456u);
  EXPECT_EQ(TXw12Palette().Get(10), 0x0000FFu);

  // Two threads fill and read two palettes at once.
  TXw12Palette p1, p2;
  bool ok1 = true, ok2 = true;
  // Each thread has its own palette and its own result flag, so the two write nothing in common.
  // The bases differ so that a shared table would show: entry 8 must read 0x100008 in one thread
  // and 0x200008 in the other.
  auto work = [](TXw12Palette& p, uint32_t base, bool& ok) {
    for (int round = 0; round < 2000; ++round) {
      for (int i = 8; i < 64; ++i) p.Set(i, base + static_cast<uint32_t>(i));
      TXw12Color col;
      for (int i = 8; i < 64; ++i) {
        SetIndexColor(i, col, p);
        if (Xw12ColorToRGB(col, p) != base + static_cast<uint32_t>(i)) ok = false;
      }
    }
  };
  // std::thread copies its arguments, so std::ref is needed for the work to reach these palettes
  // and flags.
  std::thread t1(work, std::ref(p1), 0x100000u, std::ref(ok1)), t2(work, std::ref(p2), 0x200000u, std::ref(ok2));
  // Both joins come before the flags are read; reading them earlier would race with the threads.
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
