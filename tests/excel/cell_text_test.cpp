// Cell texts by number format: custom masks, the fixed date and time texts
// of the built-in ids, the 1904 date system, and the same texts whatever the
// process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "TestSupport.h"
#include "core/UDateTimeUtil.h"
#include "excel/book/XLSMask5.h"
#include "excel/model/UXlsxServices.h"
#include "excel/source/UAdaptiveExcelReader.h"
#include "excel/source/UNativeExcelObject.h"

namespace {

struct TMaskCase {
  double Value;
  const char* Format;
  const char* Text;
};

// 12:30:05.250 as a day fraction.
const double kHalfPastNoon = (12 * 3600 + 30 * 60 + 5.25) / 86400.0;
const double kOneHour45 = 1.75 / 24;

const TMaskCase kMaskCases[] = {
    {1234.5, "#,##0.00", "1,234.50"},
    {1234567.891, "#,##0.00", "1,234,567.89"},
    {0.125, "0.0%", "12.5%"},
    {9876543, "#,##0,", "9,877"},
    {5, "000", "005"},
    {-5, "000", "-005"},
    {9876543, "000-0000", "987-6543"},
    {5, "#", "5"},
    {0, "#", "0"},
    {-5, "0;(0)", "(5)"},
    {-5, "0", "-5"},
    {5, "0;(0)", "5"},
    {0, "0;-0;\"zero\"", "zero"},
    {0, "0.00;-0.00;0.00", "0.00"},
    {98765, "0.00E+00", "9.88E+04"},
    {0.000123, "0.00E+00", "1.23E-04"},
    {-98765, "0.0E-0", "-9.9E4"},
    {45366, "d-mmm-yy", "15-Mar-24"},
    {45366, "yyyy-mm-dd", "2024-03-15"},
    {45366, "dddd, mmmm d, yyyy", "Friday, March 15, 2024"},
    {45366, "ddd mmmmm", "Fri M"},
    {45366, "mmm d, yyyy", "Mar 15, 2024"},
    {(12 * 60 + 34) / 86400.0, "mm:ss", "12:34"},
    {0.5, "h AM/PM", "12 PM"},
    {0, "h AM/PM", "12 AM"},
    {(13 * 60 + 5) / 1440.0, "h AM/PM", "1 PM"},
    {(13 * 60 + 5) / 1440.0, "hh:mm am/pm", "01:05 pm"},
    {0.25, "h a/p", "6 a"},
    {kHalfPastNoon, "hh:mm:ss.000", "12:30:05.250"},
    {kHalfPastNoon, "hh:mm:ss.0\" s\"", "12:30:05.3 s"},
    {1.5, "[h]:mm:ss", "36:00:00"},
    {kOneHour45, "[h]:mm", "1:45"},
    {kOneHour45, "[mm]:ss", "105:00"},
    {1.5, "[s]", "129600"},
    {45366.75, "m/d/yyyy h:mm", "3/15/2024 18:00"},
    {-1, "yyyy-mm-dd", "-1"},
    {2958466, "yyyy-mm-dd", "2958466"},
    {1.5, "0.##", "1.5"},
    {1, "0.##", "1."},
    {1.25, "0.0#", "1.25"},
    {1.2, "0.0#", "1.2"},
    {1.5, "0.??", "1.5 "},
    {2.675, "0.00", "2.68"},
    {-2.675, "0.00", "-2.68"},
    {0.5, "0", "1"},
    {9.995, "0.00", "10.00"},
    {0.9996, "0.000", "1.000"},
    {999999.5, "#,##0", "1,000,000"},
    {-0.001, "0.00", "0.00"},
    {1e-300, "0.00", "0.00"},
    {123456789012345.5, "0", "123456789012346"},
    {1e20, "0", "100000000000000000000"},
    {1.5, "# ?/?", "1 1/2"},
    {0.75, "?/?", "3/4"},
    {1.5, "?/?", "3/2"},
    {M_PI, "# ?/?", "3 1/7"},
    {M_PI, "# ?\?/??", "3 14/99"},
    {1.3, "# ?/4", "1 1/4"},
    {-1.5, "# ?/?", "-1 1/2"},
    {2, "# ?/?", "2    "},
    {1234.5, "[$kr-41D] #,##0.00", "kr 1,234.50"},
    {1234.5, "[$€-407] #,##0.00", "€ 1,234.50"},
    {1234.5, "[$-409]#,##0", "1,235"},
    {-12, "[Red]0;[Blue](0)", "(12)"},
    {12, "\"USD\" 0", "USD 12"},
    {12, "0\\ \\k\\m", "12 km"},
    {12, "_(0_)", " 12 "},
    {12, "General", "12"},
    {0.1, "General", "0.1"},
    {12, "@", "12"},
    {1234567, "#,##0,,\"M\"", "1M"},
};

void CheckMaskTable() {
  for (const auto& c : kMaskCases) {
    TExcelMask mask;
    mask.Prepare(c.Format);
    EXPECT_EQ(mask.Format(c.Value), c.Text) << "value " << c.Value << " with " << c.Format;
  }
}

TEST(CellText, MaskTable) { CheckMaskTable(); }

TEST(CellText, SameTextsUnderAnotherLocale) {
  std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
  CheckMaskTable();
  EXPECT_EQ(XLSDateTimeToStr(45366.75), "3/15/2024 6:00:00 PM");
  std::setlocale(LC_ALL, old.c_str());
}

TEST(CellText, SectionColour) {
  TExcelMask mask;
  mask.Prepare("[Blue]0;[Red]-0");
  mask.Format(-3);
  EXPECT_EQ(mask.LastColor(), 0xFFu);
  mask.Format(3);
  EXPECT_EQ(mask.LastColor(), 0xFF0000u);
}

TEST(CellText, LongFormatFails) {
  TExcelMask mask;
  std::string format(300, '0');
  try {
    mask.Prepare(format);
    FAIL() << "a 300-character format was accepted";
  } catch (const EXLSMaskError& e) {
    EXPECT_EQ(e.Message(), "Format string more than 255 characthers");
  }
  EXPECT_NO_THROW(mask.Prepare(std::string(255, '0')));
}

struct TIdCase {
  double Value;
  int Id;
  bool Date1904;
  const char* Text;
};

TEST(CellText, BuiltinDateIdsFollowTheSettings) {
  // 43904.75 in a 1904 workbook is the same day as 45366.75 in a 1900 one.
  const TIdCase cases[] = {
      {45366.75, 14, false, "3/15/2024"},
      {45366.75, 20, false, "6:00:00 PM"},
      {45366.75, 22, false, "3/15/2024 6:00:00 PM"},
      {45366, 22, false, "3/15/2024"},
      {45366.5, 20, false, "12:00:00 PM"},
      {43904.75, 14, true, "3/15/2024"},
      {43904.75, 20, true, "6:00:00 PM"},
      {43904.75, 22, true, "3/15/2024 6:00:00 PM"},
      {-3, 14, false, "-3"},
      {3e6, 22, false, "3000000"},
      {45366.75, 0, false, "45366.75"},
      {45366.75, 0, true, "45366.75"},
  };
  TXLSNumberRenderer renderer;
  for (const auto& c : cases) {
    EXPECT_EQ(renderer.Render(c.Value, c.Id, c.Id == 14 ? "m/d/yy" : "", c.Date1904), c.Text)
        << c.Value << " id " << c.Id << (c.Date1904 ? " (1904)" : "");
  }
}

TEST(CellText, Custom1904DatesShiftOnlyTheCalendar) {
  const struct {
    const char* Format;
    double Value1900;
  } cases[] = {{"yyyy-mm-dd", 45366.75}, {"d-mmm-yy h:mm", 45366.75}, {"[h]:mm", 1.5}, {"hh:mm:ss", 0.3}};
  TXLSNumberRenderer renderer;
  for (const auto& c : cases) {
    bool elapsedOrTime = c.Value1900 < 2;
    double v1904 = elapsedOrTime ? c.Value1900 : c.Value1900 - 1462;
    EXPECT_EQ(renderer.Render(v1904, 164, c.Format, true), renderer.Render(c.Value1900, 164, c.Format, false))
        << c.Format;
  }
}

}  // namespace

namespace {

TEST(CellText, RendererFollowsAFormatStringChangedInPlace) {
  // Masks are looked up by the format string's address first; a string that
  // changed at the same address must still get its own mask.
  TXLSNumberRenderer renderer;
  std::string format = "0.00";
  EXPECT_EQ(renderer.Render(1.5, 164, format, false), "1.50");
  format = "0.0%";
  EXPECT_EQ(renderer.Render(1.5, 164, format, false), "150.0%");
  format = "0.00";
  EXPECT_EQ(renderer.Render(1.5, 164, format, false), "1.50");
}

}  // namespace

namespace {

// Cell texts as the Excel source hands them on (ColumnValue), for the cases
// of cell_texts1900/1904 in XLS and XLSX (written by make_import_fixtures.py
// and make_xlsx_fixtures.py): each row holds a case label and its cell.
// XLS and XLSX, numeric and ISO cells give the same texts.
struct TShownCase {
  const char* Label;
  const char* Text1900;
  const char* Text1904;
};

const TShownCase kShownCases[] = {
    // Serial 1 is 1 January 1900; 60, Excel's 29 February 1900, shows as
    // the 28th; below 1 a time of day falls on the day before serial 1.
    {"0 iso", "1899-12-31", "1904-01-01"},
    {"1 iso", "1900-01-01", "1904-01-02"},
    {"59 iso", "1900-02-28", "1904-02-29"},
    {"60 iso", "1900-02-28", "1904-03-01"},
    {"61 iso", "1900-03-01", "1904-03-02"},
    {"1 date14", "1/1/1900", "1/2/1904"},
    {"60.5 datetime22", "2/28/1900 12:00:00 PM", "3/1/1904 12:00:00 PM"},
    {"0.5 hms", "12:00:00", "12:00:00"},
    {"ISO 1900-01-01", "1900-01-01", "1900-01-01"},
    {"ISO 1900-02-28", "1900-02-28", "1900-02-28"},
    {"ISO 1900-03-01", "1900-03-01", "1900-03-01"},
    // 2024-12-31 23:59:59.999: truncated fields stay on the day; only the
    // units a format rounds to (fractional seconds, elapsed units) round.
    {"last ms iso", "2024-12-31", "2024-12-31"},
    {"last ms year", "2024", "2024"},
    {"last ms iso_hm", "2024-12-31 23:59", "2024-12-31 23:59"},
    {"last ms hm", "23:59", "23:59"},
    {"last ms hms", "23:59:59", "23:59:59"},
    {"last ms hms000", "23:59:59.999", "23:59:59.999"},
    {"last ms hms00", "00:00:00.00", "00:00:00.00"},
    {"last ms date14", "12/31/2024", "12/31/2024"},
    {"last ms time20", "11:59:59 PM", "11:59:59 PM"},
    {"last ms datetime22", "12/31/2024 11:59:59 PM", "12/31/2024 11:59:59 PM"},
    {"day and last ms elapsed", "48:00:00", "48:00:00"},
    {"day and last ms elapsed_m", "2880:00", "2880:00"},
    {"noon less 10 ms hm", "11:59", "11:59"},
    // "." in date and time sections is a literal.
    {"evening dot_dmy", "15.03.2024", "15.03.2024"},
    {"evening dot_dmy_short", "15.3.24", "15.3.24"},
    {"evening dot_ymd", "2024.03.15", "2024.03.15"},
    {"evening dot_hm", "18.00", "18.00"},
    {"evening hms0", "18:00:00.3", "18:00:00.3"},
};

// The date-time the source hands on with a cell's text (ColumnDate), for
// some of the cases above: a time alone falls on 31 December 1899, the day
// before serial 1, in both date systems.
struct TShownDateCase {
  const char* Label;
  const char* Date1900;
  const char* Date1904;
};

const TShownDateCase kShownDates[] = {
    {"0 iso", "1899-12-31 00:00:00", "1904-01-01 00:00:00"},
    {"1 date14", "1900-01-01 00:00:00", "1904-01-02 00:00:00"},
    {"60.5 datetime22", "1900-02-28 12:00:00", "1904-03-01 12:00:00"},
    {"0.5 hms", "1899-12-31 12:00:00", "1899-12-31 12:00:00"},
    {"last ms hm", "1899-12-31 23:59:00", "1899-12-31 23:59:00"},
    {"last ms time20", "1899-12-31 23:59:59", "1899-12-31 23:59:59"},
    {"last ms datetime22", "2024-12-31 23:59:59", "2024-12-31 23:59:59"},
};

std::string DateText(double value) {
  const TDateTimeParts p = DecodeDateTime(value);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second);
  return buf;
}

// Label -> cell text of every row of a workbook's sheet "Texts", and the
// date-time the source hands on with it ("" for none).
std::map<std::string, std::pair<std::string, std::string>> SourceTexts(const std::string& file) {
  TAdaptiveExcelReader reader(std::make_unique<TNativeExcelObject>());
  reader.SetFileName(file);
  reader.SetSheetName("Texts");
  reader.SetHasHeader(true);
  reader.Open();
  std::map<std::string, std::pair<std::string, std::string>> out;
  reader.GotoIndex(1);
  while (reader.HasNext()) {
    auto& [text, date] = out[std::string(reader.ColumnValue(0))];
    text = reader.ColumnValue(1);
    double shown = 0;
    if (reader.ColumnDate(1, shown)) date = DateText(shown);
    reader.Next();
  }
  reader.Close();
  return out;
}

TEST(CellText, DatesAndTimesThroughTheExcelSource) {
  ResetXlsxServices();
  RegisterXlsxReader();
  const std::string source = testsupport::SourceDir().string();
  for (const bool date1904 : {false, true}) {
    const std::string system = date1904 ? "1904" : "1900";
    for (const std::string& file : {source + "/tests/excel/fixtures/import/cell_texts" + system + ".xls",
                                    source + "/tests/xlsx/fixtures/sheets/cell_texts" + system + ".xlsx"}) {
      SCOPED_TRACE(file);
      const bool xlsx = file.back() == 'x';
      const std::map<std::string, std::pair<std::string, std::string>> texts = SourceTexts(file);
      for (const TShownCase& c : kShownCases) {
        const bool iso = std::string(c.Label).rfind("ISO ", 0) == 0;
        const auto it = texts.find(c.Label);
        if (iso && !xlsx) {
          EXPECT_EQ(it, texts.end()) << c.Label;
          continue;
        }
        ASSERT_NE(it, texts.end()) << c.Label;
        EXPECT_EQ(it->second.first, date1904 ? c.Text1904 : c.Text1900) << c.Label;
      }
      for (const TShownDateCase& c : kShownDates) {
        const auto it = texts.find(c.Label);
        ASSERT_NE(it, texts.end()) << c.Label;
        EXPECT_EQ(it->second.second, date1904 ? c.Date1904 : c.Date1900) << c.Label;
      }
      EXPECT_EQ(texts.size(), std::size(kShownCases) - (xlsx ? 0 : 3));
    }
  }
  ResetXlsxServices();
}

}  // namespace
