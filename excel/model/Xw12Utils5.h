#pragma once
// Cell areas and A1 references, colour records and the indexed palette of a
// workbook model, error and boolean texts.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "excel/model/XLSUtils5.h"

// Limits of a sheet (0-based).
constexpr int XLS_MAXCOL = 0x3FFF;    // 16383, column XFD
constexpr int XLS_MAXROW = 0xFFFFF;   // 1048575

// A cell area, 0-based; all -1 means no area.
struct TXLSAreaRec {
  int32_t Row1 = -1;
  int32_t Row2 = -1;
  int32_t Col1 = -1;
  int32_t Col2 = -1;
  bool operator==(const TXLSAreaRec&) const = default;
};

// A colour as the workbook gives it, with its resolved value.
struct TXw12Color {
  uint32_t ARGB = 0;     // resolved colour, Windows order 0x00BBGGRR
  double Tint = 0;       // theme tint, -1.0 .. 1.0
  uint8_t ColorType = ctAuto;  // TXw12ColorType; bit 7 is a flag
  uint8_t Index = 0;     // palette index or theme colour index
  uint32_t RGB = 0;      // explicit colour of ctRGB, 0xAARRGGBB as the file gives it
};

// The 66 indexed colours of one workbook model (Windows order). A new palette
// holds the initial entries (0..8 zero, 9..65 the defaults); Reset loads all
// 66 defaults, as the XLS loader does before it reads a workbook.
class TXw12Palette {
 public:
  static constexpr int Size = 66;
  TXw12Palette();
  void Reset();
  // Entry i; an index outside 0..65 reads 0 and writes nothing.
  uint32_t Get(int index) const;
  void Set(int index, uint32_t color);
  static uint32_t DefaultEntry(int index);

 private:
  std::array<uint32_t, Size> FColors{};
};

// The theme colours by TXw12ClrSchemeColor (Windows order).
extern const std::array<uint32_t, 13> Xw12ThemeColors;
// "_ERROR_ERROR_", "#NULL!", ... "#GETTING_DATA" by TXw12CellError.
extern const std::array<const char*, 9> Xw12ErrorTexts;
// Paper-size names by paper-size number 0..68.
extern const std::array<const char*, 69> Xw12PaperSizeNames;
// The boolean texts.
constexpr const char* Xw12BoolTrueText = "TRUE";
constexpr const char* Xw12BoolFalseText = "FALSE";
inline const char* Xw12BoolText(bool value) { return value ? Xw12BoolTrueText : Xw12BoolFalseText; }

// --- cell areas and references ---------------------------------------------
void ClearCellArea(TXLSAreaRec& area);
void SetCellArea(int col1, int row1, int col2, int row2, TXLSAreaRec& area);
void SetCellArea(int col, int row, TXLSAreaRec& area);
bool ValidCellRef(int col, int row);
bool ValidArea(int col1, int row1, int col2, int row2);

// "$B$3" -> column 1, row 2. False for an empty or malformed text, a column
// above XFD or a row outside 1..1048576; col and row hold what was parsed.
bool RefStrToColRow(std::string_view text, int& col, int& row);
// The same syntax, telling where "$" stood; an empty or invalid row text
// raises EConvertError.
bool RefStrToColRowEnc(std::string_view text, int& col, int& row, bool& absCol, bool& absRow);
// "Sheet1!B2:C5", "A1", "A:C", "1:3".
bool AreaStrToColRow(std::string_view text, int& col1, int& row1, int& col2, int& row2);
bool AreaStrToColRowEnc(std::string_view text, int& col1, int& row1, int& col2, int& row2, bool& absCol1,
                        bool& absRow1, bool& absCol2, bool& absRow2);
bool IsColumnRef(std::string_view text, int& col);
bool IsRowRef(std::string_view text, int& row);
// Empty text: all -1; whether the parse succeeded is not reported.
void RefStrToArea(std::string_view text, TXLSAreaRec& area);
std::string ColRowToRefStr(int col, int row);
std::string ColRowToRefStrEnc(int col, int row, bool absCol, bool absRow);
std::string AreaToRefStrEnc(int col1, int row1, int col2, int row2, bool absCol1, bool absRow1, bool absCol2,
                            bool absRow2);
// Bit 15 of a column and bit 31 of a row mean absolute.
std::string AreaToRefStr(int col1, int row1, int col2, int row2);
// The column letters alone ("A", "ZZ", "XFD").
std::string ColumnLetters(int col);

TXw12CellError ErrorTextToCellError(std::string_view text);
uint8_t NormalizePtgClass(uint8_t token);

// --- colours ----------------------------------------------------------------
// ctIndexed from the palette; an index outside 0..64 gives 64 and 0xF0000000.
void SetIndexColor(int index, TXw12Color& color, const TXw12Palette& palette);
void SetAutoColor(uint32_t rgb, TXw12Color& color);
void SetRGBColor(uint32_t rgb, TXw12Color& color);
void SetThemeColor(int index, double tint, TXw12Color& color);
// The colour in Windows order (0x00BBGGRR).
uint32_t Xw12ColorToRGB(const TXw12Color& color, const TXw12Palette& palette);
bool ColorsEqual(const TXw12Color& a, const TXw12Color& b);
int32_t ColorHash(const TXw12Color& color);
