// The styles part into the model's style sheet: number formats, fonts,
// fills, borders, both XF lists, cell styles, differential formats, table
// styles and colours. The style sheet starts with its default items; the
// file's first items overwrite them in place and the rest are appended, so
// item i of each list is the file's item i.
#include <string>

#include "xbdDocXLSX.h"
#include "XLSReadXLSX5.h"

namespace {

// The binding's underline ordinals (single, double, singleAccounting,
// doubleAccounting, none) as the model's (none, single, double, ...).
TXw12Underline UnderlineOf(uint8_t ordinal) {
  // The table is indexed by the raw ordinal, so its order must stay that of the binding: ordinal 2
  // gives xulSingleAccount. The bound check sends 5 and above to xulNone instead of reading past
  // the table.
  constexpr TXw12Underline kMap[5] = {xulSingle, xulDouble, xulSingleAccount, xulDoubleAccount, xulNone};
  return ordinal < 5 ? kMap[ordinal] : xulNone;
}

// The ARGB of a file (0xAARRGGBB) in the palette's Windows order (0x00BBGGRR).
uint32_t WindowsOrder(uint32_t argb) {
  // Red and blue change places, green stays and the alpha byte is dropped: 0xFF112233 becomes
  // 0x00332211.
  return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
}

// Builds the tail of a skip message, for example "fontId 12" from "fontId" and 12.
std::string IndexText(const char* attribute, int32_t value) {
  return std::string(attribute) + " " + std::to_string(value);
}

}  // namespace

// FPart is set first because the skip reports made while reading name the part through it. The
// error handler goes in before the load so that it is there for errors raised during parsing. The
// parsed tree belongs to the local doc and ends with this call, so ReadStyles has to finish with
// it here.
void TXLSReadXLSX::ReadStylesPart(TStream& stream, std::string_view partPath) {
  FPart = std::string(partPath);
  TXBDDocXLSX doc;
  doc.Errors().SetOnError([this](TXbdPErrors& errors) { XmlError(errors); });
  doc.LoadFromStream(stream);
  ReadStyles(doc.Stylesheet());
  Skips.EndPart(FPart);
}

// The order matters because later lists turn file indexes into pointers to earlier items. Fonts,
// fills, borders and number formats come before the XFs, cellStyleXfs before cellXfs and the cell
// styles, whose xfId points into it, and the differential formats before the table styles that
// name them by dxfId.
void TXLSReadXLSX::ReadStyles(TCT_Stylesheet& sheet) {
  ReadNumFmts(sheet);
  ReadFonts(sheet);
  ReadFills(sheet);
  ReadBorders(sheet);
  ReadXfs(sheet.cellStyleXfs.xf, *Manager->StyleSheet->StyleXFs, "cellStyleXfs");
  ReadXfs(sheet.cellXfs.xf, *Manager->StyleSheet->CellXFs, "cellXfs");
  ReadCellStyles(sheet);
  ReadDxfs(sheet);
  ReadTableStyles(sheet);
  ReadColors(sheet);
}

void TXLSReadXLSX::ReadNumFmts(TCT_Stylesheet& sheet) {
  TXw12NumberFormats& formats = *Manager->StyleSheet->NumFmts;
  for (int i = 0; i < sheet.numFmts.numFmt.Count(); ++i) {
    TCT_NumFmt* f = sheet.numFmts.numFmt.Items(i);
    // Ids from 0 to Xw12MaxNumFmtId are accepted, both ends included. ReadXfs applies the same
    // range to the ids it looks up, so the two checks should change together.
    if (f->numFmtId < 0 || f->numFmtId > Xw12MaxNumFmtId) {
      Skips.Skip("numFmt", FPart, [&] { return "number format with " + IndexText("numFmtId", f->numFmtId); });
      continue;
    }
    // The format goes under its own id, not its place in the file, since the XFs ask for it by
    // that id. The ids may therefore have gaps or come in any order.
    formats.SetFormatAt(f->formatCode, f->numFmtId);
  }
}

// Fonts, fills and borders: the default items are cleared and overwritten by
// the file's first items; a file with fewer items keeps the remaining
// defaults.
void TXLSReadXLSX::ReadFonts(TCT_Stylesheet& sheet) {
  TXw12Fonts& fonts = *Manager->StyleSheet->Fonts;
  // Fixed before the loop, so fonts added below cannot move the boundary. With 2 defaults and 5
  // fonts in the file, fonts 0 and 1 reuse the defaults and 2 to 4 are added.
  const int defaults = CountDefaultItems(fonts);
  for (int i = 0; i < sheet.fonts.font.Count(); ++i) {
    TXw12Font* font;
    if (i < defaults) {
      font = fonts.GetItems(i);
      // Needed because ReadFont leaves family, scheme and vertical alignment alone when the file
      // omits them; without the clear, the default font's values would show through.
      font->Clear();
    } else {
      font = fonts.Add();
    }
    ReadFont(*sheet.fonts.font.Items(i), *font);
  }
}

void TXLSReadXLSX::ReadFills(TCT_Stylesheet& sheet) {
  TXw12Fills& fills = *Manager->StyleSheet->Fills;
  const int defaults = CountDefaultItems(fills);
  for (int i = 0; i < sheet.fills.fill.Count(); ++i) {
    TXw12Fill* fill;
    if (i < defaults) {
      fill = fills.GetItems(i);
      // ReadFill writes nothing for a fill with neither a pattern nor a gradient, so only this
      // clear removes the default's content in that case.
      fill->Clear();
    } else {
      fill = fills.Add();
    }
    ReadFill(*sheet.fills.fill.Items(i), *fill);
  }
}

void TXLSReadXLSX::ReadBorders(TCT_Stylesheet& sheet) {
  TXw12Borders& borders = *Manager->StyleSheet->Borders;
  const int defaults = CountDefaultItems(borders);
  for (int i = 0; i < sheet.borders.border.Count(); ++i) {
    TXw12Border* border;
    if (i < defaults) {
      border = borders.GetItems(i);
      border->Clear();
    } else {
      border = borders.Add();
    }
    ReadBorder(*sheet.borders.border.Items(i), *border);
  }
}

// Serves both XF lists. The file's indexes become pointers to the style sheet's own items, so the
// lists they point into must be filled first; listName only goes into the skip reports. When
// target is StyleXFs itself, xfId is resolved against the list as far as it has grown, including
// the xf being filled.
void TXLSReadXLSX::ReadXfs(TCT_XfXbdList& xfs, TXw12XFs& target, const char* listName) {
  TXw12DataStyleSheet& styles = *Manager->StyleSheet;
  const int defaults = CountDefaultItems(target);
  // An index that names no item gives item 0 of its list.
  auto pick = [&](auto& list, int32_t index, const char* attribute, int xfIndex) {
    // With 5 fonts, fontId 4 gives the last one, while 5 or -1 is reported and gives font 0. The
    // fallback needs at least one item in the list.
    if (index >= 0 && index < list.Count()) return list.GetItems(index);
    Skips.Skip(std::string(listName) + " " + attribute, FPart, [&] {
      return std::string(listName) + " xf " + std::to_string(xfIndex) + " " + IndexText(attribute, index);
    });
    return list.GetItems(0);
  };
  for (int i = 0; i < xfs.Count(); ++i) {
    TCT_Xf& source = *xfs.Items(i);
    // Add comes before the picks below, so StyleXFs holds at least this xf when its own xfId is
    // looked up.
    TXw12XF* xf = i < defaults ? target.GetItems(i) : target.Add();
    xf->SetApply(ReadApplyFlags(source));
    xf->SetFill(pick(*styles.Fills, source.fillId, "fillId", i));
    xf->SetBorder(pick(*styles.Borders, source.borderId, "borderId", i));
    xf->SetFont(pick(*styles.Fonts, source.fontId, "fontId", i));
    // Unlike the other references, numFmtId is an id and not a list position, so it goes through
    // FormatForId after a range check instead of through pick.
    if (source.numFmtId >= 0 && source.numFmtId <= Xw12MaxNumFmtId) {
      xf->SetNumFmt(styles.NumFmts->FormatForId(source.numFmtId));
    } else {
      Skips.Skip(std::string(listName) + " numFmtId", FPart, [&] {
        return std::string(listName) + " xf " + std::to_string(i) + " " + IndexText("numFmtId", source.numFmtId);
      });
      xf->SetNumFmt(styles.NumFmts->GetItems(0));
    }
    xf->SetStyleXF(pick(*styles.StyleXFs, source.xfId, "xfId", i));
    // Both child elements are optional; without them the xf keeps the alignment and protection it
    // already has.
    if (source.alignment.Present()) ReadAlignment(source.alignment, *xf->GetAlignment());
    if (source.protection.Present()) xf->SetProtection(ReadProtection(source.protection));
    xf->SetQuotePrefix(source.quotePrefix != 0);
    xf->SetPivotButton(source.pivotButton != 0);
  }
}

void TXLSReadXLSX::ReadCellStyles(TCT_Stylesheet& sheet) {
  TXw12DataStyleSheet& styles = *Manager->StyleSheet;
  for (int i = 0; i < sheet.cellStyles.cellStyle.Count(); ++i) {
    TCT_CellStyle& source = *sheet.cellStyles.cellStyle.Items(i);
    // Styles are matched by name, so a file style whose name is already in the list fills that
    // entry instead of adding a second one.
    TXw12CellStyle* style = styles.CellStyles->FindOrAdd(source.name);
    style->SetBuiltinId(source.builtinId);
    style->SetCustomBuiltin(source.customBuiltin != 0);
    style->SetHidden(source.hidden != 0);
    style->SetLevel(source.iLevel);
    TXw12XF* xf;
    // xfId is a position in the cellStyleXfs list, not in cellXfs. One outside the list is
    // reported and the style falls back to the first style XF.
    if (source.xfId >= 0 && source.xfId < styles.StyleXFs->Count()) {
      xf = styles.StyleXFs->GetItems(source.xfId);
    } else {
      Skips.Skip("cellStyle xfId", FPart,
                 [&] { return "cell style \"" + source.name + "\" " + IndexText("xfId", source.xfId); });
      xf = styles.StyleXFs->GetItems(0);
    }
    style->SetXF(xf);
    // A cell style counts as one use of its XF and of each part the XF points to, so two styles
    // sharing an XF add two uses to all of them. The parts are tested for null before they are
    // counted.
    xf->IncUsage();
    if (xf->GetNumFmt()) xf->GetNumFmt()->IncUsage();
    if (xf->GetFont()) xf->GetFont()->IncUsage();
    if (xf->GetFill()) xf->GetFill()->IncUsage();
    if (xf->GetBorder()) xf->GetBorder()->IncUsage();
  }
}

// Differential formats do not overwrite defaults as fonts do; they are all appended.
// ReadTableStyles takes dxfId as a position in this list, so the numbers agree only if the list is
// empty before the loop.
void TXLSReadXLSX::ReadDxfs(TCT_Stylesheet& sheet) {
  TXw12DXFs& dxfs = *Manager->StyleSheet->DXFs;
  for (int i = 0; i < sheet.dxfs.dxf.Count(); ++i) {
    TCT_Dxf& source = *sheet.dxfs.dxf.Items(i);
    TXw12DXF* dxf = dxfs.Add();
    // A part is added only when the file has its element, so the format states just what it
    // changes and an absent part stays distinct from one with default values.
    if (source.font.Present()) ReadFont(source.font, *dxf->AddFont());
    if (source.numFmt.Present()) dxf->AddNumFmt()->SetFormatString(source.numFmt.formatCode);
    if (source.fill.Present()) ReadFill(source.fill, *dxf->AddFill());
    if (source.alignment.Present()) ReadAlignment(source.alignment, *dxf->AddAlignment());
    if (source.border.Present()) ReadBorder(source.border, *dxf->AddBorder());
    if (source.protection.Present()) dxf->Protection = ReadProtection(source.protection);
  }
}

void TXLSReadXLSX::ReadTableStyles(TCT_Stylesheet& sheet) {
  TXw12DataStyleSheet& styles = *Manager->StyleSheet;
  TXw12TableStyles& tableStyles = *styles.TableStyles;
  // The two default style names are replaced only when the element is there; otherwise the model
  // keeps its own.
  if (sheet.tableStyles.Present()) {
    tableStyles.DefaultTableStyle = sheet.tableStyles.defaultTableStyle;
    tableStyles.DefaultPivotStyle = sheet.tableStyles.defaultPivotStyle;
  }
  for (int i = 0; i < sheet.tableStyles.tableStyle.Count(); ++i) {
    TCT_TableStyle& source = *sheet.tableStyles.tableStyle.Items(i);
    TXw12TableStyle* style = tableStyles.Add();
    style->SetName(source.name);
    style->SetPivot(source.pivot != 0);
    style->SetTable(source.table != 0);
    for (int j = 0; j < source.tableStyleElement.Count(); ++j) {
      TCT_TableStyleElement& e = *source.tableStyleElement.Items(j);
      TXw12TableStyleElement* element = style->GetElements()->Add();
      element->SetElementType(e.type);
      element->SetSize(e.size);
      // The element gets a pointer to the differential format. A dxfId of -1 means that none was
      // given and passes without a report; other values outside the list are reported. In both
      // cases no format is set here.
      if (e.dxfId >= 0 && e.dxfId < styles.DXFs->Count()) {
        element->SetDXF(styles.DXFs->GetItems(e.dxfId));
      } else if (e.dxfId != -1) {
        Skips.Skip("tableStyleElement dxfId", FPart, [&] {
          return "table style \"" + source.name + "\" element " + IndexText("dxfId", e.dxfId);
        });
      }
    }
  }
}

// indexedColors: every entry into the style sheet's colour list, the first
// 66 also into the model's palette from index 0.
void TXLSReadXLSX::ReadColors(TCT_Stylesheet& sheet) {
  TXw12DataStyleSheet& styles = *Manager->StyleSheet;
  TCT_RgbColorXbdList& indexed = sheet.colors.indexedColors.rgbColor;
  for (int i = 0; i < indexed.Count(); ++i) {
    const uint32_t rgb = WindowsOrder(static_cast<uint32_t>(indexed.Items(i)->rgb));
    styles.IndexedColors->Add()->SetRGB(rgb);
    // Entries 0 to 65 go to the palette under their own index. With 70 entries, the colour list
    // gets all 70, the palette 66, and the report below speaks of 4.
    if (i < TXw12Palette::Size) styles.Palette.Set(i, rgb);
  }
  if (indexed.Count() > TXw12Palette::Size) {
    Skips.Skip("indexedColors", FPart, [&] {
      return std::to_string(indexed.Count() - TXw12Palette::Size) +
             " indexedColors entries past the palette's 66 (kept in the colour list only)";
    });
  }
  TCT_ColorXbdList& mru = sheet.colors.mruColors.color;
  for (int i = 0; i < mru.Count(); ++i) {
    TXw12Color color;
    ReadColor(*mru.Items(i), color);
    styles.MRUColors->AddColor(color);
  }
}

// Shared by the font list and the differential formats. Colour, underline and style bits are
// written in any case, with automatic, none and 0 for missing elements, while family, scheme and
// vertical alignment are touched only when present.
void TXLSReadXLSX::ReadFont(TCT_Font& source, TXw12Font& font) {
  font.SetCharset(source.charset.val);
  TXw12Color color;
  if (source.color.Present()) {
    ReadColor(source.color, color);
  } else {
    SetAutoColor(0, color);
  }
  font.SetColor(color);
  if (source.family.Present()) font.SetFamily(source.family.val);
  font.SetName(source.name.val);
  if (source.scheme.Present()) font.SetScheme(DefaultIfUnset(source.scheme.val, 0));
  font.SetUnderline(source.u.Present() ? UnderlineOf(source.u.val) : xulNone);
  if (source.vertAlign.Present()) {
    font.SetSubSuperscript(static_cast<TXw12SubSuperscript>(DefaultIfUnset(source.vertAlign.val, 0)));
  }
  font.SetSize(source.sz.val);
  TXw12FontStyles style = 0;
  // An element that is present but has the value 0 leaves its bit clear, so presence alone does
  // not switch a style on. Bold and strike with non-zero values give xfsBold | xfsStrikeOut.
  auto flag = [&style](const TCT_BooleanProperty& p, TXw12FontStyle bit) {
    if (p.Present() && p.val != 0) style |= bit;
  };
  flag(source.b, xfsBold);
  flag(source.i, xfsItalic);
  flag(source.strike, xfsStrikeOut);
  flag(source.outline, xfsOutline);
  flag(source.shadow, xfsShadow);
  flag(source.condense, xfsCondense);
  flag(source.extend, xfsExtend);
  font.SetStyle(style);
}

// A pattern takes precedence over a gradient when both are present. The one color variable can
// serve foreground and background because ReadColor resets it on entry.
void TXLSReadXLSX::ReadFill(TCT_Fill& source, TXw12Fill& fill) {
  if (source.patternFill.Present()) {
    fill.SetPatternType(static_cast<TXw12FillPattern>(DefaultIfUnset(source.patternFill.patternType, efpNone)));
    TXw12Color color;
    ReadColor(source.patternFill.fgColor, color);
    fill.SetFgColor(color);
    ReadColor(source.patternFill.bgColor, color);
    fill.SetBgColor(color);
  } else if (source.gradientFill.Present()) {
    TCT_GradientFill& g = source.gradientFill;
    fill.SetIsGradient(true);
    TXw12GradientFill* gradient = fill.GetGradientFill();
    for (int i = 0; i < g.stop.Count(); ++i) {
      // Stops are added in file order, each with its own colour and position.
      TXw12Color color;
      ReadColor(g.stop.Items(i)->color, color);
      gradient->GetStops()->AddStop(color, g.stop.Items(i)->position);
    }
    gradient->SetGradientType(g.type);
    gradient->SetDegree(g.degree);
    gradient->SetLeft(g.left);
    gradient->SetRight(g.right);
    gradient->SetTop(g.top);
    gradient->SetBottom(g.bottom);
  }
}

void TXLSReadXLSX::ReadBorder(TCT_Border& source, TXw12Border& border) {
  // The bits are 1 for diagonal down, 2 for diagonal up and 4 for outline, so down with outline
  // gives 5.
  uint8_t options = 0;
  if (source.diagonalDown) options |= 1;
  if (source.diagonalUp) options |= 2;
  if (source.outline) options |= 4;
  border.SetOptions(options);
  ReadBorderLine(source.left, *border.Left);
  ReadBorderLine(source.right, *border.Right);
  ReadBorderLine(source.top, *border.Top);
  ReadBorderLine(source.bottom, *border.Bottom);
  ReadBorderLine(source.diagonal, *border.Diagonal);
  ReadBorderLine(source.vertical, *border.Vertical);
  ReadBorderLine(source.horizontal, *border.Horizontal);
}

void TXLSReadXLSX::ReadBorderLine(TCT_BorderPr& source, TXw12BorderPr& line) {
  ReadColor(source.color, line.Color);
  // cbsSlantedDashDot is the highest style accepted; a larger value becomes cbsNone so that the
  // cast cannot yield a style outside that range.
  line.Style = source.style <= cbsSlantedDashDot ? static_cast<TXw12CellBorderStyle>(source.style) : cbsNone;
}

// Automatic, else theme, else RGB (also for a colour without attributes),
// else indexed. An index outside its table gives an automatic colour.
void TXLSReadXLSX::ReadColor(const TCT_Color& source, TXw12Color& color) {
  const TXw12Palette& palette = Manager->StyleSheet->Palette;
  // Callers reuse their variable, so a type, index or tint from the previous colour must not
  // survive.
  color = TXw12Color{};
  if (source.auto_) {
    SetAutoColor(0, color);
  } else if (source.theme >= 0) {
    // The index is checked against the theme table before use; the comparison is made as size_t,
    // which is sound since the branch above has ruled out negatives.
    if (static_cast<size_t>(source.theme) < Xw12ThemeColors.size()) {
      SetThemeColor(source.theme, source.tint, color);
    } else {
      Skips.Skip("color theme", FPart, [&] { return "colour " + IndexText("theme", source.theme); });
      SetAutoColor(0, color);
    }
  } else if (source.indexed < 0) {
    // A negative indexed value stands for a missing attribute, which is why this test comes before
    // the upper bound below.
    SetRGBColor(static_cast<uint32_t>(source.rgb), color);
  } else if (source.indexed < TXw12Palette::Size) {
    color.ColorType = ctIndexed;
    color.Index = static_cast<uint8_t>(source.indexed);
  } else {
    Skips.Skip("color indexed", FPart, [&] { return "colour " + IndexText("indexed", source.indexed); });
    SetAutoColor(0, color);
  }
  if (color.ColorType != ctAuto) color.Tint = source.tint;
  // Done last because the ARGB is worked out from the finished colour. An indexed colour stores
  // only its index here, so the palette has to be passed along.
  color.ARGB = Xw12ColorToRGB(color, palette);
}

void TXLSReadXLSX::ReadAlignment(const TCT_CellAlignment& source, TXw12CellAlignment& alignment) {
  alignment.SetHorizAlignment(DefaultIfUnset(source.horizontal, 0));
  // An unset vertical alignment is stored as 2, whereas an unset horizontal one is stored as 0.
  alignment.SetVertAlignment(DefaultIfUnset(source.vertical, 2));
  alignment.SetRotation(source.textRotation);
  uint8_t options = 0;
  if (source.wrapText) options |= 1;
  if (source.shrinkToFit) options |= 2;
  if (source.justifyLastLine) options |= 4;
  alignment.SetOptions(options);
  alignment.SetIndent(source.indent);
  alignment.SetRelativeIndent(source.relativeIndent);
  alignment.SetReadingOrder(static_cast<uint8_t>(source.readingOrder));
}

// Locked is bit 1 and hidden bit 2, so 3 means both. XFs and differential formats share this
// coding.
uint8_t TXLSReadXLSX::ReadProtection(const TCT_CellProtection& source) {
  uint8_t bits = 0;
  if (source.locked) bits |= 1;
  if (source.hidden) bits |= 2;
  return bits;
}

// One bit for each apply attribute, from 1 for the number format up to 32 for protection. Number
// format and border together give 1 + 8 = 9.
uint8_t TXLSReadXLSX::ReadApplyFlags(const TCT_Xf& source) {
  uint8_t bits = 0;
  if (source.applyNumberFormat) bits |= 1;
  if (source.applyFont) bits |= 2;
  if (source.applyFill) bits |= 4;
  if (source.applyBorder) bits |= 8;
  if (source.applyAlignment) bits |= 16;
  if (source.applyProtection) bits |= 32;
  return bits;
}
