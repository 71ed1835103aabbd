/*
 * Turns cell references into zero-based column and row numbers and back, and resolves and compares
 * workbook colours. Reference texts pass through SplitRef or the column and row checks and then a
 * range test against XLS_MAXCOL and XLS_MAXROW; the writers rebuild the text from the numbers.
 * Colours are filled in by the Set functions and become a Windows-order value (0x00BBGGRR) in
 * Xw12ColorToRGB, which looks up the palette, swaps bytes or tints a theme colour. The functions
 * keep no state between calls; the palette is passed in by the caller.
 */
#include "excel/model/Xw12Utils5.h"

#include <algorithm>
#include <cmath>

#include "core/USysUtils.h"

namespace {

// RGB (0xRRGGBB) to Windows order (0x00BBGGRR).
constexpr uint32_t W(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// The default colour table of XLS workbooks: eight fixed colours, the 56
// palette colours from index 8, then the system foreground and background.
constexpr std::array<uint32_t, TXw12Palette::Size> kDefaultPalette = {
    W(0x000000), W(0xFFFFFF), W(0xFF0000), W(0x00FF00), W(0x0000FF), W(0xFFFF00), W(0xFF00FF), W(0x00FFFF),
    W(0x000000), W(0xFFFFFF), W(0xFF0000), W(0x00FF00), W(0x0000FF), W(0xFFFF00), W(0xFF00FF), W(0x00FFFF),
    W(0x800000), W(0x008000), W(0x000080), W(0x808000), W(0x800080), W(0x008080), W(0xC0C0C0), W(0x808080),
    W(0x9999FF), W(0x993366), W(0xFFFFCC), W(0xCCFFFF), W(0x660066), W(0xFF8080), W(0x0066CC), W(0xCCCCFF),
    W(0x000080), W(0xFF00FF), W(0xFFFF00), W(0x00FFFF), W(0x800080), W(0x800000), W(0x008080), W(0x0000FF),
    W(0x00CCFF), W(0xCCFFFF), W(0xCCFFCC), W(0xFFFF99), W(0x99CCFF), W(0xFF99CC), W(0xCC99FF), W(0xFFCC99),
    W(0x3366FF), W(0x33CCCC), W(0x99CC00), W(0xFFCC00), W(0xFF9900), W(0xFF6600), W(0x666699), W(0x969696),
    W(0x003366), W(0x339966), W(0x003300), W(0x333300), W(0x993300), W(0x993366), W(0x333399), W(0x333333),
    0x0F000000, 0x0F000000};

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Column value of the letters (A = 1), capped so long texts cannot overflow.
int LettersValue(std::string_view letters) {
  // Reads the letters as base 26 with digits 1 to 26: "AB" gives 1, then 1 * 26 + 2 = 28, which
  // callers turn into column 27. The cap is applied after each letter, so the next multiplication
  // still fits an int.
  int v = 0;
  for (char c : letters) {
    v = v * 26 + (c - 'A' + 1);
    if (v > 1000000) v = 1000000;
  }
  return v;
}

int DigitsValue(std::string_view digits) {
  // An empty text gives 0, which callers must reject or turn into row -1. Capping after each digit
  // keeps the result within an int however long the text is.
  int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > 100000000) v = 100000000;
  }
  return static_cast<int>(v);
}

// Splits "[$]LETTERS[$]DIGITS"; false when anything else is in the text.
bool SplitRef(std::string_view text, std::string_view& letters, std::string_view& digits, bool& absCol,
              bool& absRow) {
  // Scans from the end: for "$AB$12" it takes "12", the "$" before it, "AB" and the leading "$",
  // and succeeds because nothing is left. The outputs are set even when the result is false.
  size_t e = text.size();
  size_t p = e;
  while (p > 0 && IsDigit(text[p - 1])) --p;
  digits = text.substr(p, e - p);
  absRow = false;
  if (p > 0 && text[p - 1] == '$') {
    absRow = true;
    --p;
  }
  size_t q = p;
  while (q > 0 && IsUpperLetter(text[q - 1])) --q;
  letters = text.substr(q, p - q);
  absCol = false;
  if (q > 0 && text[q - 1] == '$') {
    absCol = true;
    --q;
  }
  // Digits are not required here, so "AB" passes with digits empty; callers that need a row check
  // for that themselves. Lower-case letters stop the scan and fail.
  return q == 0 && !letters.empty();
}

}  // namespace

// Stored in Windows order, ready for ApplyTint and for return as they are: 0x7D491F is red 0x1F,
// green 0x49, blue 0x7D. The position is the theme index.
const std::array<uint32_t, 13> Xw12ThemeColors = {0xFFFFFF, 0x000000, 0xE1ECEE, 0x7D491F, 0xBD814F,
                                                  0x4D50C0, 0x59BB9B, 0xA26480, 0xC6AC4B, 0x4696F7,
                                                  0xFF0000, 0x800080, 0x7F7F7F};

// The position is the numeric value of TXw12CellError, so the order has to match that enum. Entry
// 0 is a filler for the unknown error and is skipped by ErrorTextToCellError.
const std::array<const char*, 9> Xw12ErrorTexts = {"_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                   "#NAME?",        "#NUM!",  "#N/A",    "#GETTING_DATA"};

// The position is the paper size number, such as 1 for Letter and 9 for A4. The two Reserved names
// hold places 48 and 49 so that the later names keep their numbers.
const std::array<const char*, 69> Xw12PaperSizeNames = {
    "Undefined", "Letter", "LetterSmall", "Tabloid", "Ledger", "Legal", "Statement", "Executive", "A3", "A4",
    "A4Small", "A5", "B4", "B5", "Folio", "Quarto", "10X14", "11X17", "Note", "Env9", "Env10", "Env11", "Env12",
    "Env14", "CSheet", "DSheet", "ESheet", "EnvDL", "EnvC5", "EnvC3", "EnvC4", "EnvC6", "EnvC65", "EnvB4",
    "EnvB5", "EnvB6", "EnvItaly", "EnvMonarch", "EnvPersonal", "FanfoldUS", "FanfoldStdGerman",
    "FanfoldLglGerman", "ISO_B4", "JapanesePostcard", "9X11", "10X11", "15X11", "EnvInvite", "Reserved48",
    "Reserved49", "LetterExtra", "LegalExtra", "TabloidExtra", "A4Extra", "LetterTransverse", "A4Transverse",
    "LetterExtraTransverse", "APlus", "BPlus", "LetterPlus", "A4Plus", "A5Transverse", "B5transverse",
    "A3Extra", "A5Extra", "B5Extra", "A2", "A3Transverse", "A3ExtraTransverse"};

TXw12Palette::TXw12Palette() {
  for (int i = 9; i < Size; ++i) FColors[static_cast<size_t>(i)] = kDefaultPalette[static_cast<size_t>(i)];
}

void TXw12Palette::Reset() { FColors = kDefaultPalette; }

// An index outside the table reads as 0, black, and Set ignores one, so callers can pass indexes
// from a file without a check of their own.
uint32_t TXw12Palette::Get(int index) const {
  return index >= 0 && index < Size ? FColors[static_cast<size_t>(index)] : 0;
}

void TXw12Palette::Set(int index, uint32_t color) {
  if (index >= 0 && index < Size) FColors[static_cast<size_t>(index)] = color;
}

uint32_t TXw12Palette::DefaultEntry(int index) {
  return index >= 0 && index < Size ? kDefaultPalette[static_cast<size_t>(index)] : 0;
}

void ClearCellArea(TXLSAreaRec& area) { area = TXLSAreaRec{}; }

void SetCellArea(int col1, int row1, int col2, int row2, TXLSAreaRec& area) {
  area.Col1 = col1;
  area.Row1 = row1;
  area.Col2 = col2;
  area.Row2 = row2;
}

void SetCellArea(int col, int row, TXLSAreaRec& area) { SetCellArea(col, row, col, row, area); }

bool ValidCellRef(int col, int row) { return col >= 0 && col <= XLS_MAXCOL && row >= 0 && row <= XLS_MAXROW; }

// Tests the two corners only, not their order, so an area whose first corner lies below or right
// of the second still passes.
bool ValidArea(int col1, int row1, int col2, int row2) {
  return ValidCellRef(col1, row1) && ValidCellRef(col2, row2);
}

// "AB12" gives column 27 and row 11. Whatever part was found is written before the checks, so col
// and row may have changed when the result is false; "A0", for one, leaves row at -1.
bool RefStrToColRow(std::string_view text, int& col, int& row) {
  if (text.empty()) return false;
  std::string_view letters, digits;
  bool absCol = false, absRow = false;
  const bool shape = SplitRef(text, letters, digits, absCol, absRow);
  if (!letters.empty()) col = LettersValue(letters) - 1;
  if (!digits.empty()) row = DigitsValue(digits) - 1;
  if (!shape || digits.empty()) return false;
  return col >= 0 && col <= XLS_MAXCOL && row >= 0 && row <= XLS_MAXROW;
}

// Also reports the "$" marks: "$B$3" gives column 1 and row 2 with both flags true. The row is
// converted before the shape is tested, so a text without digits raises instead of returning
// false.
bool RefStrToColRowEnc(std::string_view text, int& col, int& row, bool& absCol, bool& absRow) {
  std::string_view letters, digits;
  const bool shape = SplitRef(text, letters, digits, absCol, absRow);
  if (!letters.empty()) col = LettersValue(letters) - 1;
  // The row text is converted strictly: an empty or overlong one raises.
  row = StrToInt(digits) - 1;
  if (!shape) return false;
  return col >= 0 && col <= XLS_MAXCOL && row >= 0 && row <= XLS_MAXROW;
}

static std::string_view DropSheetPrefix(std::string_view text) {
  // A "!" after the first character ends a sheet prefix ('My!Sheet'!A1 keeps
  // the last one).
  const size_t p = text.rfind('!');
  // "Sheet1!B2" becomes "B2". A "!" in first place is kept, and the reference parser then rejects
  // the text.
  if (p != std::string_view::npos && p >= 1) return text.substr(p + 1);
  return text;
}

// Tries a single cell, then two cells, then whole columns, then whole rows. "B:D" gives columns 1
// to 3 over all rows, and "3:5" gives rows 2 to 4 over all columns. After a false result the
// outputs may hold parts of a failed attempt.
bool AreaStrToColRow(std::string_view text, int& col1, int& row1, int& col2, int& row2) {
  text = DropSheetPrefix(text);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    if (!RefStrToColRow(text, col1, row1)) return false;
    col2 = col1;
    row2 = row1;
    return true;
  }
  const std::string_view a = text.substr(0, colon), b = text.substr(colon + 1);
  if (RefStrToColRow(a, col1, row1) && RefStrToColRow(b, col2, row2)) return true;
  int c1 = 0, c2 = 0;
  // Whole columns, and whole rows below, must be in ascending order, while two cell corners are
  // accepted in either order. The locals keep a half-matched attempt out of the caller's
  // variables.
  if (IsColumnRef(a, c1) && IsColumnRef(b, c2) && c2 >= c1) {
    col1 = c1;
    col2 = c2;
    row1 = 0;
    row2 = XLS_MAXROW;
    return true;
  }
  int r1 = 0, r2 = 0;
  if (IsRowRef(a, r1) && IsRowRef(b, r2) && r2 >= r1) {
    row1 = r1;
    row2 = r2;
    col1 = 0;
    col2 = XLS_MAXCOL;
    return true;
  }
  return false;
}

bool AreaStrToColRowEnc(std::string_view text, int& col1, int& row1, int& col2, int& row2, bool& absCol1,
                        bool& absRow1, bool& absCol2, bool& absRow2) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  // Both halves are parsed before the results are combined, so the outputs of the second are
  // filled in even when the first fails.
  const bool a = RefStrToColRowEnc(text.substr(0, colon), col1, row1, absCol1, absRow1);
  const bool b = RefStrToColRowEnc(text.substr(colon + 1), col2, row2, absCol2, absRow2);
  return a && b;
}

bool IsColumnRef(std::string_view text, int& col) {
  if (!text.empty() && text[0] == '$') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (!IsUpperLetter(c)) return false;
  const int v = LettersValue(text) - 1;
  // The result is written only on success, unlike in RefStrToColRow. "$C" gives 2.
  if (v > XLS_MAXCOL) return false;
  col = v;
  return true;
}

bool IsRowRef(std::string_view text, int& row) {
  if (!text.empty() && text[0] == '$') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  const int v = DigitsValue(text);
  // Rows are one-based in text, so 0 is refused and XLS_MAXROW + 1 is the last one allowed; "5"
  // gives 4.
  if (v < 1 || v > XLS_MAXROW + 1) return false;
  row = v - 1;
  return true;
}

// Has no way to report a malformed text, as the parser's result is dropped. Callers that must know
// whether the text was good should use AreaStrToColRow. An empty text clears the area.
void RefStrToArea(std::string_view text, TXLSAreaRec& area) {
  if (text.empty()) {
    ClearCellArea(area);
    return;
  }
  if (text.find(':') != std::string_view::npos) {
    AreaStrToColRow(text, area.Col1, area.Row1, area.Col2, area.Row2);
  } else {
    RefStrToColRow(text, area.Col1, area.Row1);
    area.Col2 = area.Col1;
    area.Row2 = area.Row1;
  }
}

std::string ColumnLetters(int col) {
  std::string s;
  // There is no zero digit in column letters, hence the v - 1 in both steps. Column 27 starts as
  // 28, gives "B" and leaves 1, which gives "A", so the text is "AB". The 64-bit type keeps col +
  // 1 from overflowing, and a negative column gives an empty text.
  int64_t v = static_cast<int64_t>(col) + 1;
  if (v < 1) return s;
  while (v > 0) {
    const int64_t d = (v - 1) % 26;
    s.insert(s.begin(), static_cast<char>('A' + d));
    v = (v - 1) / 26;
  }
  return s;
}

std::string ColRowToRefStr(int col, int row) { return ColumnLetters(col) + std::to_string(int64_t{row} + 1); }

std::string ColRowToRefStrEnc(int col, int row, bool absCol, bool absRow) {
  std::string s;
  if (absCol) s += '$';
  s += ColumnLetters(col);
  if (absRow) s += '$';
  s += std::to_string(int64_t{row} + 1);
  return s;
}

std::string AreaToRefStrEnc(int col1, int row1, int col2, int row2, bool absCol1, bool absRow1, bool absCol2,
                            bool absRow2) {
  return ColRowToRefStrEnc(col1, row1, absCol1, absRow1) + ":" + ColRowToRefStrEnc(col2, row2, absCol2, absRow2);
}

// Here bit 0x8000 of a column and the top bit of a row mark it as absolute; they are split off and
// become "$". Column 0x8001 with row 0x80000002 prints as "$B$3". Both corners are written even
// for a single cell, as in "A1:A1".
std::string AreaToRefStr(int col1, int row1, int col2, int row2) {
  const auto c1 = static_cast<uint32_t>(col1), c2 = static_cast<uint32_t>(col2);
  const auto r1 = static_cast<uint32_t>(row1), r2 = static_cast<uint32_t>(row2);
  return AreaToRefStrEnc(static_cast<int>(c1 & ~0x8000u), static_cast<int>(r1 & 0x7FFFFFFFu),
                         static_cast<int>(c2 & ~0x8000u), static_cast<int>(r2 & 0x7FFFFFFFu), (c1 & 0x8000u) != 0,
                         (r1 & 0x80000000u) != 0, (c2 & 0x8000u) != 0, (r2 & 0x80000000u) != 0);
}

TXw12CellError ErrorTextToCellError(std::string_view text) {
  // The match is exact, including case. "#N/A" is found at 7, and that position is the enum value.
  for (size_t i = 1; i < Xw12ErrorTexts.size(); ++i)
    if (text == Xw12ErrorTexts[i]) return static_cast<TXw12CellError>(i);
  return errUnknown;
}

uint8_t NormalizePtgClass(uint8_t token) {
  // Formula tokens carry their operand class in bits 0x20 and 0x40. The value and array forms are
  // folded onto the reference form, so 0x44 and 0x64 both become 0x24 and a caller needs to test
  // one code only. Tokens with the top bit set are returned unchanged.
  if (token & 0x80) return token;
  if (token & 0x40) return static_cast<uint8_t>((token & 0x3F) | 0x20);
  return static_cast<uint8_t>(token & 0x3F);
}

void SetIndexColor(int index, TXw12Color& color, const TXw12Palette& palette) {
  color.ColorType = ctIndexed;
  color.Tint = 0;
  // An index outside 0 to 64, the system background 65 included, falls back to 64 with a fixed
  // ARGB in place of a palette lookup.
  if (index < 0 || index > 64) {
    color.Index = 64;
    color.ARGB = 0xF0000000u;
  } else {
    color.Index = static_cast<uint8_t>(index);
    // A snapshot taken now: a later change to the palette does not reach ARGB, whereas
    // Xw12ColorToRGB looks the index up anew.
    color.ARGB = palette.Get(index);
  }
}

void SetAutoColor(uint32_t rgb, TXw12Color& color) {
  // Index, RGB and Tint keep their old contents, which does no harm to comparing or hashing, as
  // both go by the type alone for automatic colours.
  color.ColorType = ctAuto;
  color.ARGB = rgb;
}

void SetRGBColor(uint32_t rgb, TXw12Color& color) {
  color.ColorType = ctRGB;
  // Kept as 0xRRGGBB; Xw12ColorToRGB swaps the bytes when a Windows-order value is asked for.
  color.RGB = rgb;
  color.ARGB = rgb;
  color.Tint = 0;
}

void SetThemeColor(int index, double tint, TXw12Color& color) {
  color.ColorType = ctTheme;
  color.Index = static_cast<uint8_t>(index);
  color.Tint = tint;
  // A theme colour depends on its tint, so no ready value is stored here; Xw12ColorToRGB works it
  // out on demand.
  color.ARGB = 0;
}

namespace {

double HueToComponent(double m1, double m2, double h) {
  // The callers shift the hue by a third either way, which leaves 0 to 1 by less than one turn, so
  // a single correction is enough.
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  if (h < 1.0 / 6) return m1 + (m2 - m1) * h * 6;
  if (h < 0.5) return m2;
  if (h < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
  return m1;
}

// Applies a tint to a Windows-order colour through hue, luminance and
// saturation on 0..255 scales.
uint32_t ApplyTint(uint32_t color, double tint) {
  const double r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  double h = 0, s = 0;  // h and s on 0..1
  // Greys skip this block: with no spread between the channels hue has no meaning and d would be a
  // zero divisor.
  if (mx != mn) {
    const double d = mx - mn;
    // 127.5 is the middle of the 0 to 255 scale and 510 is twice 255. The divisor cannot be zero
    // here, because the channels differ.
    s = l <= 127.5 ? d / (mx + mn) : d / (510 - mx - mn);
    if (mx == r)
      h = (g - b) / d;
    else if (mx == g)
      h = 2 + (b - r) / d;
    else
      h = 4 + (r - g) / d;
    h /= 6;
    if (h < 0) h += 1;
  }
  // A positive tint moves the luminance toward 255 and a negative one toward 0. For a luminance of
  // 100, a tint of 0.5 gives 50 + 127.5 = 177.5, rounded to 178, and a tint of -0.25 gives 75.
  double nl = tint > 0 ? (1 - tint) * l + (255 - (1 - tint) * 255) : (tint + 1) * l;
  nl = std::nearbyint(nl);  // half to even
  // The clamp catches tints outside -1 to 1, which would push the luminance off the scale.
  nl = std::clamp(nl, 0.0, 255.0) / 255.0;
  double nr, ng, nb;
  if (s == 0) {
    nr = ng = nb = nl;
  } else {
    const double m2 = nl <= 0.5 ? nl * (1 + s) : nl + s - nl * s;
    const double m1 = 2 * nl - m2;
    nr = HueToComponent(m1, m2, h + 1.0 / 3);
    ng = HueToComponent(m1, m2, h);
    nb = HueToComponent(m1, m2, h - 1.0 / 3);
  }
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v * 255), 0L, 255L)); };
  return c(nr) | (c(ng) << 8) | (c(nb) << 16);
}

}  // namespace

uint32_t Xw12ColorToRGB(const TXw12Color& color, const TXw12Palette& palette) {
  // The mask drops the top bit of the type before choosing. Automatic and other types without a
  // case give 0.
  switch (color.ColorType & 0x7F) {
    case ctIndexed:
      return palette.Get(color.Index);
    case ctRGB:
      // 0xFF6600 becomes 0x0066FF.
      return ((color.RGB & 0xFF) << 16) | (color.RGB & 0xFF00) | ((color.RGB >> 16) & 0xFF);
    case ctTheme: {
      // An index past the 13 theme colours gives black. Only theme colours have their tint
      // applied; indexed and RGB colours ignore it.
      const uint32_t base = color.Index < Xw12ThemeColors.size() ? Xw12ThemeColors[color.Index] : 0;
      return color.Tint != 0 ? ApplyTint(base, color.Tint) : base;
    }
    default:
      return 0;
  }
}

bool ColorsEqual(const TXw12Color& a, const TXw12Color& b) {
  // Compares the whole type, including the bit that the switch masks out. ARGB takes no part,
  // since it is derived from the other fields.
  if (a.ColorType != b.ColorType) return false;
  switch (a.ColorType & 0x7F) {
    case ctAuto:
      return true;
    case ctIndexed:
      return a.Index == b.Index;
    case ctRGB:
      return a.RGB == b.RGB;
    case ctTheme:
      // Tints are fractions that may have been rounded on the way, so a difference of up to 0.0001
      // counts as equal.
      return a.Index == b.Index && std::fabs(a.Tint - b.Tint) <= 1e-4;
    default:
      return false;
  }
}

int32_t ColorHash(const TXw12Color& color) {
  switch (color.ColorType & 0x7F) {
    case ctAuto:
      return 1;
    case ctIndexed:
      // Index 0 hashes to 1 like an automatic colour, so equal hashes still need ColorsEqual to
      // decide.
      return 1 + color.Index;
    case ctRGB:
      return static_cast<int32_t>(2u + color.RGB);
    case ctTheme:
      // Theme index 4 with tint 0.4 gives 3 + 4 + 4000 = 4007. The sum is unsigned so that a
      // negative tint wraps around instead of overflowing a signed type.
      return static_cast<int32_t>(3u + color.Index + static_cast<uint32_t>(std::lround(color.Tint * 10000)));
    default:
      return 4;
  }
}
