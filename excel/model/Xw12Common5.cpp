/*
 * Implements the content side of the style objects: changing, copying, comparing, hashing and
 * describing fonts, fills, borders and cell alignments, plus the default items that the font, fill
 * and border lists start with. The font setters and the Assign methods of fonts, fills, borders
 * and alignments mark the stored hash stale, and GetHash later refills it through CalcHash. The
 * hashes are plain sums or XORs in which different contents can collide, so Equal is what decides
 * sameness. Setting the size of font 0 makes its list build a font object and keep the
 * measurements taken from it. For indexed colours the ARGB value is a stored palette lookup, which
 * UpdateIndexedColors refreshes in fonts and fills.
 */
#include "excel/model/Xw12Common5.h"

#include <cmath>

#include "core/UCharsetUtil.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"

namespace {

// Indexed by TXw12FillPattern, so the order must follow the enumeration: 19 names for the values 0
// to 18.
const char* const kPatternNames[] = {"None",          "Solid",         "MediumGray",      "DarkGray",
                                     "LightGray",     "DarkHorizontal", "DarkVertical",   "DarkDown",
                                     "DarkUp",        "DarkGrid",      "DarkTrellis",     "LightHorizontal",
                                     "LightVertical", "LightDown",     "LightUp",         "LightGrid",
                                     "LightTrellis",  "Gray125",       "Gray0625"};

// Indexed by TXw12CellBorderStyle, 14 names for the values 0 to 13; a new style needs its name at
// the same position.
const char* const kBorderStyleNames[] = {"None",      "Thin",          "Medium",     "Dashed",
                                         "Dotted",    "Thick",         "Double",     "Hair",
                                         "MediumDashed", "DashDot",    "MediumDashDot", "DashDotDot",
                                         "MediumDashDotDot", "SlantedDashDot"};

// In the order of the border's line array, the same order that its Left to Vertical pointers
// follow.
const char* const kBorderLineNames[] = {"Left: ", "Top: ", "Right: ", "Bottom: ", "Diagonal: ", "Horizontal: ",
                                        "Vertical: "};

// One line of a description.
void DebugLine(std::string& out, int indent, std::string_view text) {
  out += DebugIndent(indent);
  out += text;
  out += '\r';
}

// Adds up the UTF-16 units of the text, unsigned so that overflow wraps. The order of the
// characters does not count: "AB" and "BA" both give 65 + 66 = 131.
int32_t Utf16Sum(std::string_view text) {
  uint32_t sum = 0;
  for (char16_t c : Utf8ToUtf16(text)) sum += c;
  return static_cast<int32_t>(sum);
}

// a * b / c in 64 bits, rounded half away from zero.
int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  // The divisor c must be positive. Rounding works on the absolute value and the sign is put back
  // at the end: 11 * 96 / 72 has p = 1056, (2112 + 72) / 144 = 15, while -1 * 1 / 2 gives (2 + 2)
  // / 4 = 1 and so -1.
  const int64_t p = a * b;
  const int64_t q = (std::llabs(p) * 2 + c) / (2 * c);
  return static_cast<int32_t>(p < 0 ? -q : q);
}

}  // namespace

int Xw12Common5::CountDefaultItems(const TXLSStyleObjectList& list) {
  // The index is checked before the item is fetched, so an empty list gives 0. Flags of the form
  // yes, yes, no, yes give 2: a default item behind an ordinary one is not counted.
  int n = 0;
  while (n < list.Count() && list.GetStyleItem(n)->IsDefault) ++n;
  return n;
}

std::string ColorDebugText(const TXw12Color& color, int indent) {
  std::string out;
  DebugLine(out, indent, Format("ARGB: %.8X", color.ARGB));
  DebugLine(out, indent, Format("Tint: %.2f", color.Tint));
  DebugLine(out, indent, "Color type:");
  // The top bit is masked off, so a type value matches its case whether or not that bit is set.
  // Index is shown for indexed and theme colours alike; only the type tells which table it refers
  // to.
  switch (color.ColorType & 0x7F) {
    case ctAuto: DebugLine(out, indent + 1, "Auto"); break;
    case ctIndexed: DebugLine(out, indent + 1, "Indexed: " + std::to_string(color.Index)); break;
    case ctRGB: DebugLine(out, indent + 1, Format("RGB: %.8X", color.RGB)); break;
    case ctTheme: DebugLine(out, indent + 1, "Theme: " + std::to_string(color.Index)); break;
    default: DebugLine(out, indent + 1, "!UNASSIGNED!"); break;
  }
  return out;
}

// --- fonts -----------------------------------------------------------------

std::string TXw12LogFont::FaceNameText() const {
  std::u16string w;
  // The name ends at the first zero unit; an array filled to the last place is still read within
  // its bounds.
  for (char16_t c : FaceName) {
    if (!c) break;
    w += c;
  }
  return Utf16ToUtf8(w);
}

int TXw12FontObject::PixelHeight() const {
  // A negative height is the character height in pixels; a positive one
  // (twentieths of a point at 72 pixels per inch) is taken as points x 20.
  return FLogFont.Height < 0 ? -FLogFont.Height : (FLogFont.Height + 10) / 20;
}

int TXw12FontObject::MaxDigitWidth() const {
  // Without a display the digits are taken as half the character height
  // wide, the proportion of the usual sans-serif body fonts (Calibri 11 at
  // 96 pixels per inch: 15 pixels high, 7 wide).
  const int h = PixelHeight();
  // Integer form of the half-height estimate: a height of 15 gives (150 + 10) / 21 = 7. The lower
  // limit of 1 keeps a tiny font from measuring as zero (height 1 gives 20 / 21 = 0), so 0 is
  // returned only for a font without height.
  return h > 0 ? std::max(1, (h * 10 + 10) / 21) : 0;
}

void TXw12Font::SetCharset(int32_t value) {
  FCharset = value;
  HashValid = false;
}

// The colour is not part of the logical-font record, so a cached font object stays usable and only
// the hash goes stale.
void TXw12Font::SetColor(const TXw12Color& color) {
  FColor = color;
  HashValid = false;
}

void TXw12Font::SetUnderline(TXw12Underline value) {
  FUnderline = value;
  HashValid = false;
}

// Returns the font itself so that calls can be chained. The scheme does not enter the logical-font
// record, so the handle is kept.
TXw12Font* TXw12Font::SetScheme(uint8_t value) {
  FScheme = value;
  HashValid = false;
  return this;
}

void TXw12Font::SetName(std::string_view name) {
  // The face name is built into the cached font object, so that object must go. A handle obtained
  // earlier from GetHandle is dangling from here on.
  FreeHandle();
  FName = std::string(name);
  HashValid = false;
}

void TXw12Font::SetFamily(int32_t value) {
  FreeHandle();
  FFamily = value;
  HashValid = false;
}

void TXw12Font::SetStyle(TXw12FontStyles value) {
  FreeHandle();
  FStyle = value;
  HashValid = false;
}

void TXw12Font::SetSubSuperscript(TXw12SubSuperscript value) {
  FreeHandle();
  FSubSuperscript = value;
  HashValid = false;
}

void TXw12Font::SetSize(double points) {
  FreeHandle();
  FSize = points;
  HashValid = false;
  // Index is also 0 for a font that is in no list, hence the test of Owner. The handle was freed
  // and the new size stored above, so the measurement builds a fresh font object from the new
  // size.
  if (Owner && Index == 0 && points > 0)
    if (auto* fonts = dynamic_cast<TXw12Fonts*>(Owner)) fonts->MeasureDefaultFont();
}

void TXw12Font::Clear() {
  FreeHandle();
  FName.clear();
  FCharset = 0;
  FFamily = 0;
  FStyle = 0;
  FUnderline = xulNone;
  FSubSuperscript = xssNone;
  FColor = TXw12Color{};
  FSize = 0;
  FScheme = 0;
  HashValid = false;
}

// Copies the content only: Owner, Index, Usage and IsDefault describe this font's place in its own
// list and stay as they are. The handle is dropped rather than shared, since each font owns its
// font object.
void TXw12Font::Assign(const TXw12Font& source) {
  FreeHandle();
  FName = source.FName;
  FCharset = source.FCharset;
  FFamily = source.FFamily;
  FStyle = source.FStyle;
  FUnderline = source.FUnderline;
  FSubSuperscript = source.FSubSuperscript;
  FColor = source.FColor;
  FSize = source.FSize;
  FScheme = source.FScheme;
  HashValid = false;
}

void TXw12Font::CalcHash() {
  // The sum is unsigned so that overflow wraps instead of being undefined.
  uint32_t h = static_cast<uint32_t>(Utf16Sum(FName));
  h += static_cast<uint32_t>(FCharset) + static_cast<uint32_t>(FFamily) + FStyle + FUnderline + FSubSuperscript;
  h += static_cast<uint32_t>(ColorHash(FColor));
  // The size enters in hundredths of a point, 10.5 as 1050; sizes that differ by less can share a
  // hash, while Equal compares them exactly.
  h += static_cast<uint32_t>(std::llround(FSize * 100));
  h += FScheme;
  Hash = static_cast<int32_t>(h);
  HashValid = true;
}

bool TXw12Font::Equal(const TXLSStyleObject* other) const {
  // The cast gives null for a null pointer as well as for another class, so both compare as
  // unequal.
  const auto* f = dynamic_cast<const TXw12Font*>(other);
  if (!f) return false;
  return SameText(FName, f->FName) && FCharset == f->FCharset && FFamily == f->FFamily && FStyle == f->FStyle &&
         FUnderline == f->FUnderline && FSubSuperscript == f->FSubSuperscript && ColorsEqual(FColor, f->FColor) &&
         FSize == f->FSize && FScheme == f->FScheme;
}

void TXw12Font::DebugText(int indent, std::string& text) const {
  text.clear();
  DebugLine(text, indent, "Name   : " + FName);
  DebugLine(text, indent, "Size   : " + FloatToStr(FSize));
  if (FCharset != 0) DebugLine(text, indent, "CharSet: " + std::to_string(FCharset));
  if (FFamily != 0) DebugLine(text, indent, "Family : " + std::to_string(FFamily));
  if (FStyle != 0) {
    DebugLine(text, indent, "Style  :");
    static const char* const names[] = {"Bold", "Italic", "StrikeOut", "Outline", "Shadow", "Condense", "Extend"};
    // Position i in the names stands for bit 1 << i of the style set, for example StrikeOut at
    // position 2 for the value 4.
    for (int i = 0; i < 7; ++i)
      if (FStyle & (1 << i)) DebugLine(text, indent + 1, names[i]);
  }
  static const char* const underlines[] = {"", "Underline: Single", "Underline: Double", "Underline: SingleAccount",
                                           "Underline: DoubleAccount"};
  // The upper check keeps a value outside the enumeration from reading past the end of the table.
  if (FUnderline != xulNone && FUnderline <= xulDoubleAccount) DebugLine(text, indent, underlines[FUnderline]);
  if (FSubSuperscript == xssSuperscript) DebugLine(text, indent, "SubSuperscript: Superscript");
  if (FSubSuperscript == xssSubscript) DebugLine(text, indent, "SubSuperscript: Subscript");
  if (FScheme == 1) DebugLine(text, indent, "Scheme : Major");
  if (FScheme == 2) DebugLine(text, indent, "Scheme : Minor");
  DebugLine(text, indent, "Color  :");
  // The colour text already ends its lines itself, so it is appended directly and not through
  // DebugLine.
  text += ColorDebugText(FColor, indent + 1);
}

void TXw12Font::GetLogFont(TXw12LogFont& record, uint32_t& colorValue) const {
  record = TXw12LogFont{};
  record.CharSet = static_cast<uint8_t>(FCharset);
  const std::u16string face = Utf8ToUtf16(FName);
  // Counts UTF-16 units and stops at 31. The record was zeroed above, so the last unit stays zero
  // and the name is terminated.
  for (size_t i = 0; i < face.size() && i < 31; ++i) record.FaceName[i] = face[i];
  // Positive height in twentieths of a point, 11 points giving 220; GetHandle turns it into a
  // negative pixel height.
  record.Height = static_cast<int32_t>(std::llround(FSize * 20));
  record.Italic = (FStyle & xfsItalic) ? 1 : 0;
  record.Underline = FUnderline == xulSingle ? 1 : 0;
  record.Weight = (FStyle & xfsBold) ? 700 : 400;
  record.StrikeOut = (FStyle & xfsStrikeOut) ? 1 : 0;
  colorValue = FColor.ARGB;
}

// The font object belongs to this font and lives until the next FreeHandle, which changes of name,
// family, style, sub/superscript or size, as well as Clear and Assign, bring about. While one is
// cached, pixelsPerInch has no effect.
TXw12FontHandle TXw12Font::GetHandle(int pixelsPerInch) {
  if (!FFontHandle) {
    uint32_t colorValue = 0;
    GetLogFont(FLogFont, colorValue);
    // For 11 points at 96 pixels per inch, 220 / 20 = 11 and 11 * 96 / 72 rounds to 15, stored as
    // -15. The minus sign tells PixelHeight that the value is in pixels; with no positive
    // resolution the height stays in twentieths of a point, which PixelHeight handles separately.
    if (pixelsPerInch > 0) FLogFont.Height = -MulDiv(FLogFont.Height / 20, pixelsPerInch, 72);
    FLogFont.OutPrecision = 7;  // TrueType fonts only
    FFontHandle = std::make_unique<TXw12FontObject>(FLogFont);
  }
  return FFontHandle.get();
}

void TXw12Fonts::AddDefaultItems() {
  TXw12Font* f = Add();
  f->SetName("Calibri");
  TXw12Color c;
  SetThemeColor(1, 0, c);
  f->SetColor(c);
  f->SetFamily(2);
  f->SetScheme(2);
  f->IsDefault = true;
  // The size is set last because on font 0 it triggers the measurement, which caches a font object
  // built from the fields set so far. At a screen scale of 1 this leaves a digit width of 7 and a
  // default height of -15.
  f->SetSize(11);
}

int TXw12Fonts::AddFont(std::unique_ptr<TXw12Font> font) {
  // Owner must name this list, because SetSize reaches the list through it when font 0 has to be
  // measured again. The font must not be null.
  font->Owner = this;
  return AddItem(std::move(font));
}

TXw12Font* TXw12Fonts::Find(const TXw12Font& font) const {
  // A linear search by content; the hashes are neither used nor computed.
  for (int i = 0; i < Count(); ++i)
    if (GetItems(i)->Equal(&font)) return GetItems(i);
  return nullptr;
}

TXw12Font* TXw12Fonts::CommentFont(bool bold) {
  // Built without an owner, so that SetSize does not measure anything for what may turn out to be
  // a throwaway copy. If an equal font is already listed, this one is freed on return.
  auto font = std::make_unique<TXw12Font>(nullptr);
  font->SetName("Tahoma");
  font->SetSize(8);
  TXw12Color c;
  SetAutoColor(0, c);
  font->SetColor(c);
  font->SetFamily(2);
  if (bold) font->SetStyle(xfsBold);
  TXw12Font* found = Find(*font);
  if (!found) {
    // The pointer is taken before the move and stays valid afterwards, since only ownership of the
    // font passes to the list.
    found = font.get();
    AddFont(std::move(font));
  }
  found->IsDefault = true;
  return found;
}

void TXw12Fonts::UpdateIndexedColors(const TXw12Palette& palette) {
  for (int i = 0; i < Count(); ++i) {
    TXw12Color* c = GetItems(i)->GetColorRef();
    // Only indexed colours depend on the palette. The looked-up value is stored in the colour, so
    // this has to run again after the palette changes.
    if ((c->ColorType & 0x7F) == ctIndexed) c->ARGB = palette.Get(c->Index);
  }
}

void TXw12Fonts::MeasureDefaultFont() {
  // Reset first, so an empty list reports 0 instead of the width of a font that is gone.
  MaxDigitWidth = 0;
  if (Count() == 0) return;
  TXw12Font* f = GetItems(0);
  const int dpi = static_cast<int>(std::lround(96 * GetScreenScale()));
  TXw12FontHandle h = f->GetHandle(dpi);
  MaxDigitWidth = h->MaxDigitWidth();
  // Taken from the record as it stands, so it is a negative number of pixels, not a point size.
  DefaultFontHeight = h->LogFont().Height;
}

// --- fills -----------------------------------------------------------------

TXw12GradientStop* TXw12GradientStopList::Add() {
  // Each stop is allocated on its own, so pointers handed out earlier survive the growth of the
  // vector; Clear ends them.
  FItems.push_back(std::make_unique<TXw12GradientStop>());
  return FItems.back().get();
}

TXw12GradientStop* TXw12GradientStopList::AddStop(const TXw12Color& color, double position) {
  TXw12GradientStop* s = Add();
  s->Color = color;
  s->Position = position;
  return s;
}

TXw12GradientStop* TXw12GradientStopList::GetItems(int index) const {
  // The check comes before the cast below, which would turn a negative index into a huge position.
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

bool TXw12GradientStopList::Equal(const TXw12GradientStopList& other) const {
  if (Count() != other.Count()) return false;
  // Stops are compared pairwise in list order, so the same stops in another order are not equal.
  // Positions may differ by up to 0.000001, colours are left to ColorsEqual.
  for (int i = 0; i < Count(); ++i) {
    const TXw12GradientStop* a = GetItems(i);
    const TXw12GradientStop* b = other.GetItems(i);
    if (!ColorsEqual(a->Color, b->Color) || std::fabs(a->Position - b->Position) > 0.000001) return false;
  }
  return true;
}

void TXw12GradientStopList::Assign(const TXw12GradientStopList& source) {
  Clear();
  // Builds new stops from the values, so the two lists share none and can be changed
  // independently.
  for (int i = 0; i < source.Count(); ++i) AddStop(source.GetItems(i)->Color, source.GetItems(i)->Position);
}

void TXw12GradientFill::Assign(const TXw12GradientFill& source) {
  FStops.Assign(source.FStops);
  FDegree = source.FDegree;
  SetLeft(source.GetLeft());
  SetRight(source.GetRight());
  SetTop(source.GetTop());
  SetBottom(source.GetBottom());
}

bool TXw12GradientFill::Equal(const TXLSStyleObject* other) const {
  const auto* g = dynamic_cast<const TXw12GradientFill*>(other);
  if (!g) return false;
  // Allows for rounding in the degree and the corner values. Whether a corner was ever set is not
  // compared, so an unset corner equals one set to 0.
  auto near = [](double a, double b) { return std::fabs(a - b) <= 0.000001; };
  return FStops.Equal(g->FStops) && FGradientType == g->FGradientType && near(FDegree, g->FDegree) &&
         near(GetLeft(), g->GetLeft()) && near(GetRight(), g->GetRight()) && near(GetTop(), g->GetTop()) &&
         near(GetBottom(), g->GetBottom());
}

void TXw12Fill::SetIsGradient(bool flag) {
  // An existing gradient is kept with its stops when the flag is set again; clearing the flag
  // frees it, and pointers from GetGradientFill with it. The gradient has no list as owner because
  // the fill itself holds it.
  if (flag && !FGradient) FGradient = std::make_unique<TXw12GradientFill>(nullptr);
  if (!flag) FGradient.reset();
  HashValid = false;
}

void TXw12Fill::Clear() {
  FGradient.reset();
  FPatternType = efpNone;
  FFgColor = TXw12Color{};
  FBgColor = TXw12Color{};
  HashValid = false;
}

void TXw12Fill::Assign(const TXw12Fill& source) {
  if (source.FGradient) {
    SetIsGradient(true);
    FGradient->Assign(*source.FGradient);
  } else {
    FPatternType = source.FPatternType;
    FFgColor = source.FFgColor;
    FBgColor = source.FBgColor;
  }
  HashValid = false;
}

void TXw12Fill::CalcHash() {
  if (FGradient) {
    FGradient->CalcHash();
    Hash = FGradient->Hash;
  } else {
    // A sum does not see which colour is which, so swapping foreground and background gives the
    // same hash; Equal compares the two separately.
    Hash = static_cast<int32_t>(static_cast<uint32_t>(ColorHash(FFgColor)) +
                                static_cast<uint32_t>(ColorHash(FBgColor)) + FPatternType);
  }
  HashValid = true;
}

bool TXw12Fill::Equal(const TXLSStyleObject* other) const {
  const auto* f = dynamic_cast<const TXw12Fill*>(other);
  if (!f) return false;
  // Both fills must be of the same kind before going on; this is what makes the gradient of the
  // other fill certain to exist below. Two gradient fills are compared by gradient alone, without
  // pattern and colours.
  if (IsGradient() != f->IsGradient()) return false;
  if (IsGradient()) return FGradient->Equal(f->FGradient.get());
  return FPatternType == f->FPatternType && ColorsEqual(FFgColor, f->FFgColor) && ColorsEqual(FBgColor, f->FBgColor);
}

void TXw12Fill::DebugText(int indent, std::string& text) const {
  text.clear();
  if (FGradient) {
    DebugLine(text, indent, "[Gradient - not shown]");
    return;
  }
  DebugLine(text, indent, "Pattern:");
  // A pattern value beyond the last name gives an empty line instead of a read past the table.
  DebugLine(text, indent + 1, FPatternType <= efpGray0625 ? kPatternNames[FPatternType] : "");
  DebugLine(text, indent, "Foreground color:");
  text += ColorDebugText(FFgColor, indent + 1);
  DebugLine(text, indent, "Background color:");
  text += ColorDebugText(FBgColor, indent + 1);
}

void TXw12Fills::AddDefaultItems() {
  // The order fixes the positions: the plain fill without pattern becomes item 0, which
  // DefaultFill returns, and Gray125 becomes item 1.
  Add()->IsDefault = true;
  TXw12Fill* gray = Add();
  gray->SetPatternType(efpGray125);
  gray->IsDefault = true;
}

void TXw12Fills::UpdateIndexedColors(const TXw12Palette& palette) {
  auto update = [&](TXw12Color& c) {
    if ((c.ColorType & 0x7F) == ctIndexed) c.ARGB = palette.Get(c.Index);
  };
  for (int i = 0; i < Count(); ++i) {
    TXw12Fill* f = GetItems(i);
    update(*f->FgColorRef());
    update(*f->BgColorRef());
    // The two pattern colours are refreshed in every fill, gradient or not; a gradient adds the
    // colour of each of its stops.
    if (TXw12GradientFill* g = f->GetGradientFill())
      for (int k = 0; k < g->GetStops()->Count(); ++k) update(g->GetStops()->GetItems(k)->Color);
  }
}

// --- borders ---------------------------------------------------------------

void TXw12Border::Clear() {
  Options = 0;
  // The lines are reset in place, so Left, Top and the other pointers into the array remain valid.
  for (TXw12BorderPr& l : FLines) {
    l.Color = TXw12Color{};
    l.Style = cbsNone;
  }
  HashValid = false;
}

void TXw12Border::Assign(const TXw12Border& source) {
  Options = source.Options;
  // Copies the line values into this border's own array. The named pointers are constant and keep
  // pointing at these lines, not at those of the source.
  FLines = source.FLines;
  HashValid = false;
}

void TXw12Border::CalcHash() {
  uint32_t h = Options;
  // XOR ignores the position of a line, so a border with only a thin left line hashes like one
  // with the same line on the right. Equal goes line by line and tells them apart.
  for (const TXw12BorderPr& l : FLines) h ^= static_cast<uint32_t>(ColorHash(l.Color)) + l.Style;
  Hash = static_cast<int32_t>(h);
  HashValid = true;
}

bool TXw12Border::Equal(const TXLSStyleObject* other) const {
  const auto* b = dynamic_cast<const TXw12Border*>(other);
  // The null test must come first, as it guards the access to Options behind it.
  if (!b || Options != b->Options) return false;
  for (size_t i = 0; i < FLines.size(); ++i)
    if (!ColorsEqual(FLines[i].Color, b->FLines[i].Color) || FLines[i].Style != b->FLines[i].Style) return false;
  return true;
}

void TXw12Border::DebugText(int indent, std::string& text) const {
  text.clear();
  if (Options != 0) {
    DebugLine(text, indent, "Options: ");
    if (Options & 1) DebugLine(text, indent + 1, "DiagonalDown");
    if (Options & 2) DebugLine(text, indent + 1, "DiagonalUp");
    if (Options & 4) DebugLine(text, indent + 1, "Outline");
  }
  for (size_t i = 0; i < FLines.size(); ++i) {
    const TXw12BorderPr& l = FLines[i];
    // A line without style is left out together with its colour, so a border with no lines and no
    // options gives an empty text.
    if (l.Style == cbsNone) continue;
    DebugLine(text, indent, kBorderLineNames[i]);
    DebugLine(text, indent + 1, std::string("Style: ") + (l.Style <= cbsSlantedDashDot ? kBorderStyleNames[l.Style] : ""));
    DebugLine(text, indent + 1, "Color: ");
    text += ColorDebugText(l.Color, indent + 2);
  }
}

void TXw12Borders::AddDefaultItems() { Add()->IsDefault = true; }

// --- cell alignment --------------------------------------------------------

void TXw12CellAlignment::Assign(const TXw12CellAlignment& source) {
  HorizAlignment = source.HorizAlignment;
  VertAlignment = source.VertAlignment;
  Rotation = source.Rotation;
  Options = source.Options;
  Indent = source.Indent;
  RelativeIndent = source.RelativeIndent;
  ReadingOrder = source.ReadingOrder;
  // The stored hash is not copied but marked stale, and GetHash computes it anew from the copied
  // fields.
  HashValid = false;
}

void TXw12CellAlignment::CalcHash() {
  // A plain sum: the initial values give 2, from VertAlignment alone, and an Indent of 1 or a
  // RelativeIndent of 1 both give 3.
  Hash = static_cast<int32_t>(static_cast<uint32_t>(HorizAlignment) + VertAlignment +
                              static_cast<uint32_t>(Rotation) + Options + static_cast<uint32_t>(Indent) +
                              static_cast<uint32_t>(RelativeIndent) + ReadingOrder);
  HashValid = true;
}

bool TXw12CellAlignment::Equal(const TXw12CellAlignment& o) const {
  // Compares the seven content fields only; Hash and HashValid are left out, so it does not matter
  // whether either side has been hashed yet.
  return HorizAlignment == o.HorizAlignment && VertAlignment == o.VertAlignment && Rotation == o.Rotation &&
         Options == o.Options && Indent == o.Indent && RelativeIndent == o.RelativeIndent &&
         ReadingOrder == o.ReadingOrder;
}
