// Cell texts by number format: custom masks, the fixed date and time texts
// of the built-in ids, the 1904 date system, and the same texts whatever the
// process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "excel/book/XLSMask5.h"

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
