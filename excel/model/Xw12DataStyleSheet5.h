#pragma once
// The formatting half of the workbook model: number formats, cell formats
// (XFs), differential formats, named cell styles, table styles, the colour
// lists, the XF editor that counts which formats are in use, and the
// model's indexed palette.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/Xw12Common5.h"

// The 34 built-in number formats of version-4 XLS files, stored at ids 50..83.
extern const std::array<const char*, 34> Xw12BIFF4NumberFormats;
// The highest number-format id the model accepts (ids are 16-bit in files).
constexpr int Xw12MaxNumFmtId = 0xFFFF;

class TXw12DataStyleSheet;

class TXw12NumberFormat : public TXLSStyleObject {
 public:
  explicit TXw12NumberFormat(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  void GetFormatString(std::string& text) const { text = FormatString; }
  void SetFormatString(std::string_view text) {
    FormatString = std::string(text);
    HashValid = false;
  }
  // Copies the string unless this format is a default item.
  void Assign(const TXw12NumberFormat& source);
  void CalcHash() override;
  bool Equal(const TXLSStyleObject* other) const override;
  // Indent + the string ("@" for General), no line end.
  void DebugText(int indent, std::string& text) const override;

  std::string FormatString;  // empty: General
  bool IsChanged = false;    // a file gave a built-in id its own string
};

// Number formats by id: item N is the format with id N.
class TXw12NumberFormats : public TXLSStyleObjectListOf<TXw12NumberFormat> {
 public:
  TXw12NumberFormats() { AddDefaultItems(); }
  void AddDefaultItems() override;
  // Ids 0..49 replace the built-in string (IsChanged); higher ids grow the
  // list with empty formats. "List index out of bounds (N)" for a negative id
  // or one above Xw12MaxNumFmtId.
  TXw12NumberFormat* SetFormatAt(std::string_view formatString, int id);
  // The format of an id as a cell format refers to it: an id without an
  // entry gets an empty (General) format there, grown as by SetFormatAt,
  // since workbooks refer to the locale-dependent built-in ids without
  // declaring them.
  TXw12NumberFormat* FormatForId(int id);
  TXw12NumberFormat* AddFormat(std::string_view formatString, bool isDefault);
  TXw12NumberFormat* DefaultFormat() const { return GetItems(0); }
};

class TXw12XFs;

class TXw12XF : public TXLSStyleObject {
 public:
  explicit TXw12XF(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  TXw12CellAlignment* GetAlignment() { return &Alignment; }
  TXw12NumberFormat* GetNumFmt() const { return NumFmt; }
  TXw12Font* GetFont() const { return Font; }
  TXw12Border* GetBorder() const { return Border; }
  TXw12Fill* GetFill() const { return Fill; }
  TXw12XF* GetStyleXF() const { return StyleXF; }
  void SetNumFmt(TXw12NumberFormat* v) { NumFmt = v; }
  void SetFont(TXw12Font* v) { Font = v; }
  void SetBorder(TXw12Border* v) { Border = v; }
  void SetFill(TXw12Fill* v) { Fill = v; }
  void SetApply(uint8_t v) { Apply = v; }
  void SetProtection(uint8_t v);
  void SetQuotePrefix(bool v);
  void SetPivotButton(bool v);
  // Nil when XF is this format itself.
  void SetStyleXF(TXw12XF* xf) { StyleXF = xf == this ? nullptr : xf; }
  void Assign(const TXw12XF& source);
  void CalcHash() override;
  bool Equal(const TXLSStyleObject* other) const override;
  void DebugText(int indent, std::string& text) const override;

  TXw12CellAlignment Alignment;
  uint8_t Protection = 1;  // locked 1, hidden 2
  TXw12NumberFormat* NumFmt = nullptr;
  TXw12Font* Font = nullptr;
  TXw12Border* Border = nullptr;
  TXw12Fill* Fill = nullptr;
  TXw12XF* StyleXF = nullptr;
  uint8_t Apply = 0;  // number format 1, font 2, fill 4, border 8, alignment 16, protection 32
  bool QuotePrefix = false;
  bool PivotButton = false;
  int16_t BiffParentWord = 0;
};

class TXw12XFs : public TXLSStyleObjectListOf<TXw12XF> {
 public:
  explicit TXw12XFs(TXw12DataStyleSheet* styleSheet) : StyleSheet(styleSheet) { AddDefaultItems(); }
  void AddDefaultItems() override;
  // Appends a free-standing format; returns its position.
  int AddXF(std::unique_ptr<TXw12XF> xf);
  TXw12XF* DefaultXF() const { return GetItems(0); }
  // Clear, then link every remaining format to item 0 of the style sheet's
  // borders, fills, fonts and number formats.
  void ClearAndLink(TXw12DataStyleSheet* styleSheet);

  TXw12DataStyleSheet* StyleSheet;
};

// A differential format: optional parts of its own.
class TXw12DXF : public TXLSStyleObject {
 public:
  explicit TXw12DXF(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  TXw12CellAlignment* AddAlignment();
  TXw12Border* AddBorder();
  TXw12Fill* AddFill();
  TXw12Font* AddFont();
  TXw12NumberFormat* AddNumFmt();
  void CalcHash() override;
  // Not supported: raises "TODO".
  bool Equal(const TXLSStyleObject* other) const override;

  std::unique_ptr<TXw12Font> Font;
  std::unique_ptr<TXw12NumberFormat> NumFmt;
  std::unique_ptr<TXw12Fill> Fill;
  std::unique_ptr<TXw12Border> Border;
  std::unique_ptr<TXw12CellAlignment> Alignment;
  uint8_t Protection = 0;
};

class TXw12DXFs : public TXLSStyleObjectListOf<TXw12DXF> {
 public:
  void AddDefaultItems() override {}
};

class TXw12CellStyle : public TXLSStyleObject {
 public:
  explicit TXw12CellStyle(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  void SetBuiltinId(int32_t v) { BuiltinId = v; HashValid = false; }
  void SetCustomBuiltin(bool v) { CustomBuiltin = v; HashValid = false; }
  void SetHidden(bool v) { Hidden = v; HashValid = false; }
  void SetLevel(int32_t v) { Level = v; HashValid = false; }
  void SetName(std::string_view v) { Name = std::string(v); HashValid = false; }
  void SetXF(TXw12XF* v) { XF = v; HashValid = false; }
  TXw12XF* GetXF() const { return XF; }
  const std::string& GetName() const { return Name; }
  int32_t GetBuiltinId() const { return BuiltinId; }
  bool GetCustomBuiltin() const { return CustomBuiltin; }
  bool GetHidden() const { return Hidden; }
  int32_t GetLevel() const { return Level; }
  void CalcHash() override;
  bool Equal(const TXLSStyleObject* other) const override;

  int32_t BuiltinId = 0;
  bool CustomBuiltin = false;
  bool Hidden = false;
  int32_t Level = 0;
  std::string Name;
  TXw12XF* XF = nullptr;
};

class TXw12CellStyles : public TXLSStyleObjectListOf<TXw12CellStyle> {
 public:
  TXw12CellStyles() { AddDefaultItems(); }
  void AddDefaultItems() override;
  // The first style of that name, letters A..Z compared without case.
  TXw12CellStyle* Find(std::string_view name) const;
  TXw12CellStyle* FindOrAdd(std::string_view name);
};

class TXw12TableStyleElement {
 public:
  void SetElementType(uint8_t v) { ElementType = v; }
  void SetSize(int32_t v) { Size = v; }
  void SetDXF(TXw12DXF* v) { DXF = v; }
  void Clear() {
    ElementType = 255;
    Size = 1;
    DXF = nullptr;
  }
  uint8_t ElementType = 255;
  int32_t Size = 1;
  TXw12DXF* DXF = nullptr;
};

class TXw12TableStyleElements {
 public:
  TXw12TableStyleElement* Add();
  TXw12TableStyleElement* GetItems(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TXw12TableStyleElement>> FItems;
};

class TXw12TableStyle : public TXLSStyleObject {
 public:
  explicit TXw12TableStyle(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  TXw12TableStyleElements* GetElements() { return &Elements; }
  void SetName(std::string_view v) { Name = std::string(v); }
  void SetPivot(bool v) { Pivot = v; }
  void SetTable(bool v) { Table = v; }
  void Clear();
  // Not supported: raise "TODO".
  void CalcHash() override;
  bool Equal(const TXLSStyleObject* other) const override;

  std::string Name;
  bool Pivot = true;
  bool Table = true;
  TXw12TableStyleElements Elements;
};

class TXw12TableStyles : public TXLSStyleObjectListOf<TXw12TableStyle> {
 public:
  void AddDefaultItems() override {}
  // Removes all and empties both default-style texts.
  void Clear() override;
  std::string DefaultTableStyle;
  std::string DefaultPivotStyle;
};

class TXw12ColorObj : public TXLSStyleObject {
 public:
  explicit TXw12ColorObj(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  void CalcHash() override {
    Hash = ColorHash(Color);
    HashValid = true;
  }
  bool Equal(const TXLSStyleObject* other) const override;
  TXw12Color Color;
};

class TXw12ColorObjs : public TXLSStyleObjectListOf<TXw12ColorObj> {
 public:
  void AddDefaultItems() override {}
  TXw12ColorObj* AddColor(const TXw12Color& color);
  void UpdateIndexedColors(const TXw12Palette& palette);
};

class TXw12IndexColorObj : public TXLSStyleObject {
 public:
  explicit TXw12IndexColorObj(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  void SetRGB(uint32_t v) { RGB = v; HashValid = false; }
  uint32_t GetRGB() const { return RGB; }
  void CalcHash() override {
    Hash = static_cast<int32_t>(RGB);
    HashValid = true;
  }
  bool Equal(const TXLSStyleObject* other) const override;
  uint32_t RGB = 0;
};

class TXw12IndexColorObjs : public TXLSStyleObjectListOf<TXw12IndexColorObj> {
 public:
  void AddDefaultItems() override {}
};

// A run of rich text: the first character (0-based) and its font.
struct TXw12FontRun {
  int32_t Index = 0;
  TXw12Font* Font = nullptr;
};
using TXw12DynFontRunArray = std::vector<TXw12FontRun>;

// Counts which formats are in use.
class TXw12XFEditor {
 public:
  explicit TXw12XFEditor(TXw12DataStyleSheet* styleSheet);
  void UseXF(TXw12XF* xf);
  // "List index out of bounds (N)" for an index outside CellXFs.
  void UseXFByIndex(int index);
  TXw12XF* UseDefaultXF();
  void ReleaseXF(TXw12XF* xf);
  // The font of Fonts equal to the given one, its usage raised; "Can not
  // find font" when there is none.
  TXw12Font* UseFont(const TXw12Font& font);
  void UseFontRuns(const TXw12DynFontRunArray& runs);
  void ReleaseFontRuns(const TXw12DynFontRunArray& runs);
  // Lowers each run font's usage; a font left without users that is not a
  // default item is deleted from Fonts.
  void ReleaseFontRunArray(const TXw12FontRun* runs, int count);
  void FlagAsDefaults(TXLSStyleObjectList& list);
  void FlagAllAsDefaults();

  TXw12DataStyleSheet* StyleSheet;
  // A work area for formatting commands, with parts of its own.
  std::unique_ptr<TXw12XF> ScratchXF;

 private:
  std::unique_ptr<TXw12NumberFormat> FScratchNumFmt;
  std::unique_ptr<TXw12Font> FScratchFont;
  std::unique_ptr<TXw12Fill> FScratchFill;
  std::unique_ptr<TXw12Border> FScratchBorder;
};

class TXw12DataStyleSheet : public TXw12Data {
 public:
  using TGetScreenDPI = std::function<void(int& horizontal, int& vertical)>;

  TXw12DataStyleSheet();
  ~TXw12DataStyleSheet() override;
  TXw12DataStyleSheet(const TXw12DataStyleSheet&) = delete;
  TXw12DataStyleSheet& operator=(const TXw12DataStyleSheet&) = delete;

  // Back to the default items and the initial palette.
  void Clear();
  // Every indexed colour takes the palette's current value.
  void AfterRead();
  void LinkDefaults(TXw12XF* xf);
  // OnGetScreenDPI when set, else 96 x the screen scale.
  void GetScreenDPI(int& horizontal, int& vertical) const;

  std::unique_ptr<TXw12XFs> CellXFs;
  std::unique_ptr<TXw12DXFs> DXFs;
  std::unique_ptr<TXw12XFs> StyleXFs;
  std::unique_ptr<TXw12NumberFormats> NumFmts;
  std::unique_ptr<TXw12Fonts> Fonts;
  std::unique_ptr<TXw12Fills> Fills;
  std::unique_ptr<TXw12Borders> Borders;
  std::unique_ptr<TXw12CellStyles> CellStyles;
  std::unique_ptr<TXw12TableStyles> TableStyles;
  std::unique_ptr<TXw12ColorObjs> MRUColors;
  std::unique_ptr<TXw12IndexColorObjs> IndexedColors;
  std::unique_ptr<TXw12XFEditor> XFEditor;
  TGetScreenDPI OnGetScreenDPI;
  // The workbook's indexed palette (the readers write it while loading).
  TXw12Palette Palette;
};
