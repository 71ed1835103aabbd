#pragma once
// Number formats turned into cell texts. A format string is prepared once
// into up to four sections (positive, negative, zero, text) of tokens; a
// value is then rendered with the section its sign chooses. Everything is
// rendered with the workbook component's fixed US-English settings, so a
// workbook gives the same texts on every machine.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/UException.h"

// A format the cell texts refuse ("Format string more than 255 characthers").
BRINDLECAST_DECLARE_EXCEPTION(EXLSMaskError, Exception);

// Token kinds of a prepared section.
enum : uint8_t {
  mkExponent = 0,  // "E+" / "E-"; also "@"
  mkChar = 1,
  mkText = 2,
  mkDigitOrNothing = 3,  // "#"
  mkDigitOrBlank = 4,    // "?"
  mkDigitOrZero = 5,     // "0"
  mkYear2 = 6,
  mkYear4 = 7,
  mkMonth = 8,
  mkMonth2 = 9,
  mkMonthShort = 10,
  mkMonthLong = 11,
  mkMonthLetter = 12,
  mkDay = 13,
  mkDay2 = 14,
  mkDayShort = 15,
  mkDayLong = 16,
  mkHour = 17,
  mkHour2 = 18,
  mkHour12 = 19,
  mkHour12_2 = 20,
  mkElapsedHours = 21,
  mkMinute = 22,
  mkMinute2 = 23,
  mkElapsedMinutes = 24,
  mkSecond = 25,
  mkSecond2 = 26,
  mkElapsedSeconds = 27,
  mkAMPM = 28,
  mkampm = 29,
  mkap = 30,
  mkDecimalPoint = 31,
  mkPercent = 32,
  mkNumberStart = 33
};

// Section flags.
enum : uint8_t {
  msfText = 1,
  msfThousands = 2,
  msfDecimalPoint = 4,
  msfPercent = 8,
  msfScientific = 0x10,
  msfDateTime = 0x20,
  msfZero = 0x40
};

class TMaskData {
 public:
  TMaskData(uint8_t kind, char16_t ch, std::string text = {}) : Kind(kind), Char(ch), Text(std::move(text)) {}
  uint8_t Kind;
  char16_t Char;
  std::string Text;  // kind 1: the character as UTF-8; kind 2: the text
  // A "," of the format: a thousands or scaling mark in number sections,
  // kept as a literal only in date and time sections.
  bool Comma = false;
};

class TMaskDataList {
 public:
  int GetCount() const { return static_cast<int>(FItems.size()); }
  // "List index out of bounds (i)" outside the list.
  const TMaskData& GetItems(int index) const;
  void Add(TMaskData item) { FItems.push_back(std::move(item)); }
  void Insert(int index, TMaskData item) { FItems.insert(FItems.begin() + index, std::move(item)); }
  TMaskData& operator[](int index) { return FItems[static_cast<size_t>(index)]; }
  const TMaskData& operator[](int index) const { return FItems[static_cast<size_t>(index)]; }

 private:
  std::vector<TMaskData> FItems;
};

struct TMaskSection {
  std::unique_ptr<TMaskDataList> Tokens;  // nil: the section is absent or empty
  uint32_t Color = 0;                     // BGR
  uint8_t Flags = 0;
  int DecPointIndex = -1;
  int DecimalPlaces = 0;
  int ScalingCommas = 0;
  // Smallest time unit the section shows, as parts of a day (86400000 for
  // milliseconds … 24 for hours); 0 when it shows none.
  int64_t TimeUnitsPerDay = 0;
  bool HasElapsed = false;
  // A year, month or day field is shown (day names alone are not a date).
  bool ShowsDate = false;
  // Digits of fractional seconds shown ("ss.00": 2), at most 3.
  int SecondDecimals = 0;
  // Fraction sections ("# ?/?", "?/4"): the token index of the "/", else -1.
  int FractionSlash = -1;
  // Kinds of the digit placeholders after the decimal point, in order.
  std::vector<uint8_t> FractionKinds;
};

class TExcelMask {
 public:
  // Parses a number format; EXLSMaskError for 256 characters or more.
  void Prepare(std::string_view format);
  // The value rendered with the section its sign chooses. shownDate, when
  // given and the section shows a date or time, receives the date-time made
  // of the fields shown (days since 30 December 1899): the calendar day
  // shown, the clock down to the finest unit shown (a time alone on 31
  // December 1899, the day before serial 1), an elapsed time as the moment a
  // date format shows for the same serial. It is left as it is otherwise.
  std::string Format(double value, double* shownDate = nullptr);
  const std::string& GetMask() const { return FMask; }
  const TMaskSection& Section(int i) const { return FSections[static_cast<size_t>(i)]; }
  uint32_t LastColor() const { return FLastColor; }
  // Dates count from 1 January 1904 (the workbook's date system).
  bool Date1904 = false;

 private:
  void Tokenise(std::string_view text, TMaskSection& section);
  std::string RenderSection(const TMaskSection& section, double value, double* shownDate) const;
  std::string RenderNumber(const TMaskSection& section, double value) const;
  std::string RenderFraction(const TMaskSection& section, double value) const;
  std::string RenderScientific(const TMaskSection& section, double value) const;
  std::string RenderDateTime(const TMaskSection& section, double value, double* shownDate) const;

  std::string FMask;
  TMaskSection FSections[4];
  uint32_t FLastColor = 0;
};

// The fixed text of a number, a date and a time as the workbook component
// shows them: "M/d/yyyy" and "h:mm:ss AM/PM". A value outside 1899-12-30 …
// 9999-12-31 (after the 1904 shift) gives the general number text.
std::string XLSDateToStr(double value, bool date1904 = false);
std::string XLSTimeToStr(double value, bool date1904 = false);
// Date and time; the time left out when it shows midnight (fields are split
// at the millisecond and shown truncated, as in every date text).
std::string XLSDateTimeToStr(double value, bool date1904 = false);

// The text of a number under a format id and format string, as cell texts
// show it: ids 14, 20 and 22 by the settings, other ids by their string
// (a prepared mask cached per string), General as FloatToText.
class TXLSNumberRenderer {
 public:
  std::string Render(double value, int formatId, const std::string& formatString, bool date1904);
  // The same; shownDate, when given, receives the date-time the text shows
  // (see TExcelMask::Format), NaN when the text shows no date or time.
  std::string Render(double value, int formatId, const std::string& formatString, bool date1904,
                     double* shownDate);

 private:
  TExcelMask* MaskFor(const std::string& formatString);

  std::unordered_map<std::string, std::unique_ptr<TExcelMask>> FMasks;
  // The masks last used, by the address of the format string they were
  // asked for (a workbook's cells share its style sheet's strings); every
  // hit is checked against the text, so a reused address costs a lookup only.
  struct TRecent {
    const std::string* Format = nullptr;
    TExcelMask* Mask = nullptr;
  };
  static constexpr size_t kRecent = 64;
  TRecent FRecent[kRecent];
};
