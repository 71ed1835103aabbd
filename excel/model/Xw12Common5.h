#pragma once
// The style objects of the workbook model: the common base and lists, fonts,
// fills with their gradients, borders and cell alignment. Every style object
// can compare itself with another of its class, hash its content and
// describe itself for debugging.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XLSUtils5.h"
#include "excel/model/Xw12Utils5.h"

// Base of the model's data containers (style sheet, shared strings, ...).
class TXw12Data {
 public:
  virtual ~TXw12Data() = default;
};

class TXLSStyleObjectList;

class TXLSStyleObject : public TIndexObject {
 public:
  explicit TXLSStyleObject(TXLSStyleObjectList* owner) : Owner(owner) {}
  TXLSStyleObject* IncUsage() {
    ++Usage;
    return this;
  }
  void DecUsage() { --Usage; }
  virtual void CalcHash() = 0;
  // Equal content; an object of another class is never equal.
  virtual bool Equal(const TXLSStyleObject* other) const = 0;
  // A description, lines ending with a carriage return, two blanks per level.
  virtual void DebugText(int /*indent*/, std::string& text) const { text.clear(); }
  // Hash, computed first when not valid.
  int32_t GetHash() {
    if (!HashValid) CalcHash();
    return Hash;
  }

  int32_t Usage = 0;
  bool HashValid = false;
  int32_t Hash = 0;
  bool IsDefault = false;
  TXLSStyleObjectList* Owner = nullptr;
};

using TXLSIndexObjectList = TIndexObjectList;

// Base of every style list: an owning list whose Clear leaves exactly its
// default items.
class TXLSStyleObjectList : public TIndexObjectList {
 public:
  int AddItem(std::unique_ptr<TXLSStyleObject> item) { return AddObject(std::move(item)); }
  TXLSStyleObject* GetStyleItem(int index) const { return static_cast<TXLSStyleObject*>(GetObject(index)); }
  // Removes and frees every item, then adds the default items.
  virtual void Clear() {
    ClearItems();
    AddDefaultItems();
  }
  virtual void AddDefaultItems() = 0;
};

// A style list of items of class T.
template <class T>
class TXLSStyleObjectListOf : public TXLSStyleObjectList {
 public:
  // "List index out of bounds (i)" outside the list.
  T* GetItems(int index) const { return static_cast<T*>(GetObject(index)); }
  T* operator[](int index) const { return GetItems(index); }
  // Creates an item owned by the list, appends and returns it.
  T* Add() {
    auto item = std::make_unique<T>(this);
    T* p = item.get();
    AddItem(std::move(item));
    return p;
  }
};

namespace Xw12Common5 {
// Leading items flagged IsDefault, counted from position 0 up to the first
// item without the flag.
int CountDefaultItems(const TXLSStyleObjectList& list);
}  // namespace Xw12Common5
using Xw12Common5::CountDefaultItems;

// The description of a colour record.
std::string ColorDebugText(const TXw12Color& color, int indent);

// --- fonts -----------------------------------------------------------------

enum TXw12FontStyle : uint8_t {
  xfsBold = 1,
  xfsItalic = 2,
  xfsStrikeOut = 4,
  xfsOutline = 8,
  xfsShadow = 16,
  xfsCondense = 32,
  xfsExtend = 64
};
using TXw12FontStyles = uint8_t;  // set of TXw12FontStyle bits

enum TXw12Underline : uint8_t { xulNone, xulSingle, xulDouble, xulSingleAccount, xulDoubleAccount };
enum TXw12SubSuperscript : uint8_t { xssNone, xssSuperscript, xssSubscript };

// A logical-font record: the fields a screen font is built from.
struct TXw12LogFont {
  int32_t Height = 0;
  int32_t Width = 0;
  int32_t Escapement = 0;
  int32_t Orientation = 0;
  int32_t Weight = 0;
  uint8_t Italic = 0;
  uint8_t Underline = 0;
  uint8_t StrikeOut = 0;
  uint8_t CharSet = 0;
  uint8_t OutPrecision = 0;
  uint8_t ClipPrecision = 0;
  uint8_t Quality = 0;
  uint8_t PitchAndFamily = 0;
  std::array<char16_t, 32> FaceName{};  // at most 31 characters, the rest zero
  std::string FaceNameText() const;
};

// The font object behind a font's handle: immutable, holding the record it
// was built from. Building one never fails.
class TXw12FontObject {
 public:
  explicit TXw12FontObject(const TXw12LogFont& logFont) : FLogFont(logFont) {}
  const TXw12LogFont& LogFont() const { return FLogFont; }
  // Pixel metrics without a display: the widest digit and the line height.
  int MaxDigitWidth() const;
  int PixelHeight() const;

 private:
  TXw12LogFont FLogFont;
};
using TXw12FontHandle = const TXw12FontObject*;

class TXw12Fonts;

class TXw12Font : public TXLSStyleObject {
 public:
  explicit TXw12Font(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  void GetName(std::string& text) const { text = FName; }
  const std::string& Name() const { return FName; }
  int32_t GetCharset() const { return FCharset; }
  int32_t GetFamily() const { return FFamily; }
  TXw12FontStyles GetStyle() const { return FStyle; }
  TXw12Underline GetUnderline() const { return FUnderline; }
  TXw12SubSuperscript GetSubSuperscript() const { return FSubSuperscript; }
  void GetColor(TXw12Color& color) const { color = FColor; }
  TXw12Color* GetColorRef() { return &FColor; }
  const TXw12Color& Color() const { return FColor; }
  double GetSize() const { return FSize; }
  uint8_t GetScheme() const { return FScheme; }

  void SetCharset(int32_t value);
  void SetColor(const TXw12Color& color);
  void SetUnderline(TXw12Underline value);
  TXw12Font* SetScheme(uint8_t value);
  void SetName(std::string_view name);
  void SetFamily(int32_t value);
  void SetStyle(TXw12FontStyles value);
  void SetSubSuperscript(TXw12SubSuperscript value);
  void SetSize(double points);

  void Clear();
  void Assign(const TXw12Font& source);
  void CalcHash() override;
  bool Equal(const TXLSStyleObject* other) const override;
  void DebugText(int indent, std::string& text) const override;

  // The logical-font record of the font and its colour value.
  void GetLogFont(TXw12LogFont& record, uint32_t& colorValue) const;
  // The cached font object, built at the given pixels per inch when none is
  // cached.
  TXw12FontHandle GetHandle(int pixelsPerInch);
  void FreeHandle() { FFontHandle.reset(); }

 private:
  std::string FName;
  int32_t FCharset = 0;
  int32_t FFamily = 0;
  TXw12FontStyles FStyle = 0;
  TXw12Underline FUnderline = xulNone;
  TXw12SubSuperscript FSubSuperscript = xssNone;
  TXw12Color FColor;
  double FSize = 0;
  uint8_t FScheme = 0;
  std::unique_ptr<TXw12FontObject> FFontHandle;
  TXw12LogFont FLogFont;
};

class TXw12Fonts : public TXLSStyleObjectListOf<TXw12Font> {
 public:
  TXw12Fonts() { AddDefaultItems(); }
  void AddDefaultItems() override;
  // Takes the font over (its owner becomes this list) and appends it.
  int AddFont(std::unique_ptr<TXw12Font> font);
  // The first item equal to the given font, or nil.
  TXw12Font* Find(const TXw12Font& font) const;
  TXw12Font* DefaultFont() const { return GetItems(0); }
  // "Tahoma" 8 (bold when asked), found or appended, flagged as a default.
  TXw12Font* CommentFont(bool bold);
  void UpdateIndexedColors(const TXw12Palette& palette);
  // Measures font 0 (run when its size is set).
  void MeasureDefaultFont();

  int32_t MaxDigitWidth = 0;
  int32_t DefaultFontHeight = 0;
};

// --- fills -----------------------------------------------------------------

enum TXw12FillPattern : uint8_t {
  efpNone = 0, efpSolid, efpMediumGray, efpDarkGray, efpLightGray, efpDarkHorizontal, efpDarkVertical,
  efpDarkDown, efpDarkUp, efpDarkGrid, efpDarkTrellis, efpLightHorizontal, efpLightVertical, efpLightDown,
  efpLightUp, efpLightGrid, efpLightTrellis, efpGray125 = 17, efpGray0625 = 18
};

enum TXw12GradientFillCorners : uint8_t { gfcLeft, gfcRight, gfcTop, gfcBottom };

class TXw12GradientStop {
 public:
  TXw12Color Color;
  double Position = 0;
};

class TXw12GradientStopList {
 public:
  TXw12GradientStop* Add();
  TXw12GradientStop* AddStop(const TXw12Color& color, double position);
  TXw12GradientStop* GetItems(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  bool Equal(const TXw12GradientStopList& other) const;
  void Assign(const TXw12GradientStopList& source);

 private:
  std::vector<std::unique_ptr<TXw12GradientStop>> FItems;
};

class TXw12GradientFill : public TXLSStyleObject {
 public:
  explicit TXw12GradientFill(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  TXw12GradientStopList* GetStops() { return &FStops; }
  const TXw12GradientStopList& Stops() const { return FStops; }
  uint8_t GetGradientType() const { return FGradientType; }
  double GetDegree() const { return FDegree; }
  double GetLeft() const { return FCorners[gfcLeft]; }
  double GetRight() const { return FCorners[gfcRight]; }
  double GetTop() const { return FCorners[gfcTop]; }
  double GetBottom() const { return FCorners[gfcBottom]; }
  double Corners(TXw12GradientFillCorners c) const { return FCorners[c]; }
  bool CornerSet(TXw12GradientFillCorners c) const { return FSet[c]; }
  void SetGradientType(uint8_t value) { FGradientType = value; }
  void SetDegree(double value) { FDegree = value; }
  void SetLeft(double v) { SetCorner(gfcLeft, v); }
  void SetRight(double v) { SetCorner(gfcRight, v); }
  void SetTop(double v) { SetCorner(gfcTop, v); }
  void SetBottom(double v) { SetCorner(gfcBottom, v); }
  void Assign(const TXw12GradientFill& source);
  // The gradient's hash keeps its last value.
  void CalcHash() override {}
  bool Equal(const TXLSStyleObject* other) const override;

 private:
  void SetCorner(TXw12GradientFillCorners c, double v) {
    FCorners[c] = v;
    FSet[c] = true;
  }
  TXw12GradientStopList FStops;
  uint8_t FGradientType = 0;
  double FDegree = 0;
  std::array<double, 4> FCorners{};
  std::array<bool, 4> FSet{};
};

class TXw12Fill : public TXLSStyleObject {
 public:
  explicit TXw12Fill(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  TXw12GradientFill* GetGradientFill() const { return FGradient.get(); }
  bool IsGradient() const { return FGradient != nullptr; }
  void SetIsGradient(bool flag);
  TXw12FillPattern GetPatternType() const { return FPatternType; }
  void SetPatternType(TXw12FillPattern value) { FPatternType = value; }
  void GetFgColor(TXw12Color& color) const { color = FFgColor; }
  void SetFgColor(const TXw12Color& color) { FFgColor = color; }
  void GetBgColor(TXw12Color& color) const { color = FBgColor; }
  void SetBgColor(const TXw12Color& color) { FBgColor = color; }
  TXw12Color* FgColorRef() { return &FFgColor; }
  TXw12Color* BgColorRef() { return &FBgColor; }
  void Clear();
  void Assign(const TXw12Fill& source);
  void CalcHash() override;
  bool Equal(const TXLSStyleObject* other) const override;
  void DebugText(int indent, std::string& text) const override;

 private:
  std::unique_ptr<TXw12GradientFill> FGradient;
  TXw12FillPattern FPatternType = efpNone;
  TXw12Color FFgColor;
  TXw12Color FBgColor;
};

class TXw12Fills : public TXLSStyleObjectListOf<TXw12Fill> {
 public:
  TXw12Fills() { AddDefaultItems(); }
  void AddDefaultItems() override;
  TXw12Fill* DefaultFill() const { return GetItems(0); }
  void UpdateIndexedColors(const TXw12Palette& palette);
};

// --- borders ---------------------------------------------------------------

enum TXw12CellBorderStyle : uint8_t {
  cbsNone = 0, cbsThin, cbsMedium, cbsDashed, cbsDotted, cbsThick, cbsDouble, cbsHair, cbsMediumDashed,
  cbsDashDot, cbsMediumDashDot, cbsDashDotDot, cbsMediumDashDotDot, cbsSlantedDashDot
};

class TXw12BorderPr {
 public:
  TXw12Color Color;
  TXw12CellBorderStyle Style = cbsNone;
};

class TXw12Border : public TXLSStyleObject {
 public:
  explicit TXw12Border(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  uint8_t GetOptions() const { return Options; }
  void SetOptions(uint8_t value) { Options = value; }
  void Clear();
  void Assign(const TXw12Border& source);
  void CalcHash() override;
  bool Equal(const TXLSStyleObject* other) const override;
  void DebugText(int indent, std::string& text) const override;
  // The seven lines in field order.
  TXw12BorderPr* Line(int i) { return &FLines[static_cast<size_t>(i)]; }
  const TXw12BorderPr* Line(int i) const { return &FLines[static_cast<size_t>(i)]; }

  uint8_t Options = 0;  // diagonal down 1, diagonal up 2, outline 4

 private:
  std::array<TXw12BorderPr, 7> FLines{};

 public:
  TXw12BorderPr* const Left = &FLines[0];
  TXw12BorderPr* const Top = &FLines[1];
  TXw12BorderPr* const Right = &FLines[2];
  TXw12BorderPr* const Bottom = &FLines[3];
  TXw12BorderPr* const Diagonal = &FLines[4];
  TXw12BorderPr* const Horizontal = &FLines[5];
  TXw12BorderPr* const Vertical = &FLines[6];
};

class TXw12Borders : public TXLSStyleObjectListOf<TXw12Border> {
 public:
  TXw12Borders() { AddDefaultItems(); }
  void AddDefaultItems() override;
  TXw12Border* DefaultBorder() const { return GetItems(0); }
};

// --- cell alignment --------------------------------------------------------

class TXw12CellAlignment {
 public:
  void Assign(const TXw12CellAlignment& source);
  uint8_t GetOptions() const { return Options; }
  void SetHorizAlignment(uint8_t v) { HorizAlignment = v; HashValid = false; }
  void SetVertAlignment(uint8_t v) { VertAlignment = v; HashValid = false; }
  void SetRotation(int32_t v) { Rotation = v; HashValid = false; }
  void SetOptions(uint8_t v) { Options = v; HashValid = false; }
  void SetIndent(int32_t v) { Indent = v; HashValid = false; }
  void SetRelativeIndent(int32_t v) { RelativeIndent = v; HashValid = false; }
  void SetReadingOrder(uint8_t v) { ReadingOrder = v; HashValid = false; }
  void CalcHash();
  int32_t GetHash() {
    if (!HashValid) CalcHash();
    return Hash;
  }
  bool Equal(const TXw12CellAlignment& other) const;
  void DebugText(int /*indent*/, std::string& text) const { text.clear(); }

  uint8_t HorizAlignment = 0;
  uint8_t VertAlignment = 2;
  int32_t Rotation = 0;
  uint8_t Options = 0;  // wrap 1, shrink to fit 2, justify last line 4
  int32_t Indent = 0;
  int32_t RelativeIndent = 0;
  uint8_t ReadingOrder = 0;
  int32_t Hash = 0;
  bool HashValid = false;
};
