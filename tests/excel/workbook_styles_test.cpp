// Style objects, the style sheet and the shared-string table of the
// workbook model.
#include <gtest/gtest.h>

#include <thread>

#include "core/USysUtils.h"
#include "excel/model/Xw12Common5.h"
#include "excel/model/Xw12DataSST5.h"
#include "excel/model/Xw12DataStyleSheet5.h"

namespace {

// Names compare without regard to case, so "Arial" matches "ARIAL", while sizes are compared as
// doubles with no rounding: 10 and 10.0000001 already count as different fonts.
TEST(StyleObjects, FontEquality) {
  TXw12Font a(nullptr), b(nullptr);
  for (TXw12Font* f : {&a, &b}) {
    f->SetSize(10);
    f->SetFamily(2);
  }
  a.SetName("Arial");
  b.SetName("ARIAL");
  EXPECT_TRUE(a.Equal(&b));
  b.SetSize(10.0000001);
  EXPECT_FALSE(a.Equal(&b));
  b.Assign(a);
  EXPECT_TRUE(a.Equal(&b));
  TXw12Color red;
  SetRGBColor(0xFFFF0000, red);
  b.SetColor(red);
  EXPECT_FALSE(a.Equal(&b));
  TXw12Fill fill(nullptr);
  // An object of another style class must compare as unequal instead of being read as a font.
  EXPECT_FALSE(a.Equal(&fill));
  // The hash sums the name's characters and the fields.
  a.CalcHash();
  // The letters add up to 65 + 114 + 105 + 97 + 108 = 489, and the fixed part brings the hash to
  // 1492. A change to how the fields are weighted breaks this sum.
  EXPECT_EQ(a.Hash, 'A' + 'r' + 'i' + 'a' + 'l' + 2 + 1 + 1000);
}

// Fills come in two kinds, and a pattern fill differs from a gradient fill whichever side the
// comparison starts from. The gradient object is reachable through GetGradientFill while the fill
// is marked as a gradient.
TEST(StyleObjects, FillsAndGradients) {
  TXw12Fill pattern(nullptr), g1(nullptr), g2(nullptr);
  g1.SetIsGradient(true);
  g2.SetIsGradient(true);
  EXPECT_FALSE(pattern.Equal(&g1));
  EXPECT_FALSE(g1.Equal(&pattern));
  g1.GetGradientFill()->SetLeft(0.25);
  // Unlike font sizes, gradient corners are compared with a tolerance: a difference of 0.0000005
  // passes as equal, while the 0.001 set further down does not.
  g2.GetGradientFill()->SetLeft(0.2500005);
  EXPECT_TRUE(g1.Equal(&g2));
  g2.GetGradientFill()->SetLeft(0.251);
  EXPECT_FALSE(g1.Equal(&g2));
  // A corner is remembered as set once its setter has run, so an untouched corner can be told
  // apart from one that was given a value.
  EXPECT_TRUE(g2.GetGradientFill()->CornerSet(gfcLeft));
  EXPECT_FALSE(g2.GetGradientFill()->CornerSet(gfcTop));
  TXw12Color c;
  SetThemeColor(4, 0, c);
  g1.GetGradientFill()->GetStops()->AddStop(c, 0);
  EXPECT_FALSE(g1.GetGradientFill()->Equal(g2.GetGradientFill()));
  // Assigning across kinds turns the pattern fill into a gradient fill and carries the colour stop
  // over with it.
  pattern.Assign(g1);
  EXPECT_TRUE(pattern.IsGradient());
  EXPECT_EQ(pattern.GetGradientFill()->Stops().Count(), 1);
  // Switching back to a pattern drops the gradient, so a pointer taken from GetGradientFill must
  // not be kept across this call.
  pattern.SetIsGradient(false);
  EXPECT_EQ(pattern.GetGradientFill(), nullptr);
  pattern.SetPatternType(efpSolid);
  pattern.CalcHash();
  EXPECT_EQ(pattern.Hash, 1 + 1 + efpSolid);
}

// Borders compare by the style of their sides. The second half covers the list behaviour that
// other tests rely on: the count of default items, the renumbering after a delete and the checked
// index.
TEST(StyleObjects, BordersAlignmentAndLists) {
  TXw12Border a(nullptr), b(nullptr);
  a.Left->Style = cbsThin;
  EXPECT_FALSE(a.Equal(&b));
  b.Assign(a);
  EXPECT_TRUE(a.Equal(&b));
  b.Clear();
  EXPECT_EQ(b.Left->Style, cbsNone);

  TXw12CellAlignment al;
  EXPECT_EQ(al.VertAlignment, 2);
  EXPECT_EQ(al.HorizAlignment + al.Rotation + al.Options + al.Indent + al.RelativeIndent + al.ReadingOrder, 0);
  // With the other alignment fields at 0, the hash of a fresh alignment is just the vertical value
  // 2.
  EXPECT_EQ(al.GetHash(), 2);

  TXw12Fonts fonts;
  EXPECT_EQ(CountDefaultItems(fonts), 1);
  TXw12Font* f1 = fonts.Add();
  TXw12Font* f2 = fonts.Add();
  // CountDefaultItems counts the unbroken run of defaults at the front of the list. The item at
  // index 1 is not a default, so flagging index 2 leaves the count at 1, and unflagging item 0
  // below drops it to 0 although this flag is still set.
  f2->IsDefault = true;
  EXPECT_EQ(CountDefaultItems(fonts), 1);
  fonts.GetItems(0)->IsDefault = false;
  EXPECT_EQ(CountDefaultItems(fonts), 0);
  EXPECT_EQ(f2->Index, 2);
  // Deleting moves the later items down and updates their stored Index, so f2 goes from 2 to 1.
  // Code that keeps an index instead of a pointer has to fetch it again after a delete.
  fonts.Delete(1);
  EXPECT_EQ(f2->Index, 1);
  (void)f1;
  // Two items remain, so index 2 is the first one past the end.
  EXPECT_THROW(fonts.GetItems(2), EListError);
  try {
    fonts.GetItems(7);
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (7)");
  }
}

TEST(StyleObjects, LogicalFontsAndHandles) {
  TXw12Font f(nullptr);
  f.SetName("Calibri");
  f.SetSize(11);
  f.SetStyle(xfsBold);
  f.SetUnderline(xulSingle);
  f.SetCharset(1);
  TXw12LogFont lf;
  // Starts at a value other than the expected 0, so the check below proves that GetLogFont wrote
  // the colour.
  uint32_t color = 1;
  f.GetLogFont(lf, color);
  // Without a screen resolution the height is positive and counted in twentieths of a point: 11 *
  // 20 = 220.
  EXPECT_EQ(lf.Height, 220);
  EXPECT_EQ(lf.Weight, 700);
  EXPECT_EQ(lf.Underline, 1);
  EXPECT_EQ(lf.Italic, 0);
  EXPECT_EQ(lf.CharSet, 1);
  EXPECT_EQ(lf.FaceNameText(), "Calibri");
  EXPECT_EQ(color, 0u);
  // The logical font has a plain on/off underline, and a double underline leaves it off.
  f.SetUnderline(xulDouble);
  f.GetLogFont(lf, color);
  EXPECT_EQ(lf.Underline, 0);

  // The face name holds 32 characters including the closing zero, so a name of 40 is cut to 31 and
  // slot 31 stays 0.
  const std::string longName(40, 'N');
  f.SetName(longName);
  f.GetLogFont(lf, color);
  EXPECT_EQ(lf.FaceNameText(), std::string(31, 'N'));
  EXPECT_EQ(lf.FaceName[31], 0);

  // Heights are negative pixels, size * ppi / 72 rounded to the nearest: 11 * 96 / 72 = 14.67
  // gives -15, 11 * 120 / 72 = 18.33 gives -18, and 10 * 96 / 72 = 13.33 gives -13. A ppi of 0
  // falls back to the positive height of size * 20, here 220.
  struct Case {
    double size;
    int ppi;
    int height;
  } cases[] = {{11, 96, -15}, {11, 120, -18}, {10, 96, -13}, {8, 72, -8}, {11, 0, 220}};
  for (const Case& c : cases) {
    TXw12Font g(nullptr);
    g.SetName("Calibri");
    g.SetSize(c.size);
    TXw12FontHandle h = g.GetHandle(c.ppi);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->LogFont().Height, c.height) << c.size << " at " << c.ppi;
    EXPECT_EQ(h->LogFont().OutPrecision, 7);
    // The cache does not depend on the resolution: asking for 300 ppi returns the handle made for
    // c.ppi. A caller that changes resolution gets the old height until a field of the font
    // changes.
    EXPECT_EQ(g.GetHandle(300), h);  // cached until a field changes
    // Setting the size drops the cached handle, so the next GetHandle computes a new height, for
    // example -16 instead of -15 for 12 points at 96 ppi.
    g.SetSize(c.size + 1);
    EXPECT_NE(g.GetHandle(c.ppi)->LogFont().Height, c.height);
  }
  // The default font is measured when its size is set.
  TXw12Fonts fonts;
  EXPECT_EQ(fonts.MaxDigitWidth, 7);
  // The same value as the row for 11 points at 96 ppi in the table above.
  EXPECT_EQ(fonts.DefaultFontHeight, -15);
}

// Debug texts end each line with a carriage return and indent by two spaces per level. The
// expected strings are compared whole, so a changed label or a changed order of fields shows up
// here.
TEST(StyleObjects, DebugTexts) {
  struct ColorCase {
    TXw12Color color;
    const char* text;
  };
  TXw12Color autoC, indexed, rgb, theme, unassigned;
  TXw12Palette palette;
  // The ARGB value is looked up in the palette at once, and palette entries carry 00 in the top
  // byte, whereas the explicit RGB colour keeps its FF.
  SetIndexColor(10, indexed, palette);
  SetRGBColor(0xFF00FF00, rgb);
  SetThemeColor(4, -0.25, theme);
  unassigned.ColorType = ctUnassigned;
  ColorCase colors[] = {
      {autoC, "ARGB: 00000000\rTint: 0.00\rColor type:\r  Auto\r"},
      {indexed, "ARGB: 000000FF\rTint: 0.00\rColor type:\r  Indexed: 10\r"},
      {rgb, "ARGB: FF00FF00\rTint: 0.00\rColor type:\r  RGB: FF00FF00\r"},
      {theme, "ARGB: 00000000\rTint: -0.25\rColor type:\r  Theme: 4\r"},
      {unassigned, "ARGB: 00000000\rTint: 0.00\rColor type:\r  !UNASSIGNED!\r"},
  };
  for (const ColorCase& c : colors) EXPECT_EQ(ColorDebugText(c.color, 0), c.text);
  EXPECT_EQ(ColorDebugText(autoC, 1), "  ARGB: 00000000\r  Tint: 0.00\r  Color type:\r    Auto\r");

  std::string text;
  TXw12Fill fill(nullptr);
  fill.SetPatternType(efpGray125);
  fill.SetFgColor(indexed);
  fill.DebugText(0, text);
  EXPECT_EQ(text,
            "Pattern:\r  Gray125\rForeground color:\r  ARGB: 000000FF\r  Tint: 0.00\r  Color type:\r"
            "    Indexed: 10\rBackground color:\r  ARGB: 00000000\r  Tint: 0.00\r  Color type:\r    Auto\r");
  fill.SetIsGradient(true);
  // The string still holds the text of the pattern fill. The exact match below shows that
  // DebugText replaces the contents instead of appending to them.
  fill.DebugText(1, text);
  EXPECT_EQ(text, "  [Gradient - not shown]\r");

  TXw12Font font(nullptr);
  font.SetName("Arial");
  font.SetSize(10.5);
  font.SetCharset(238);
  font.SetFamily(2);
  font.SetStyle(xfsBold | xfsItalic | xfsStrikeOut | xfsOutline | xfsShadow | xfsCondense | xfsExtend);
  font.SetUnderline(xulDoubleAccount);
  font.SetSubSuperscript(xssSubscript);
  font.SetScheme(1);
  font.DebugText(0, text);
  EXPECT_EQ(text,
            "Name   : Arial\rSize   : 10.5\rCharSet: 238\rFamily : 2\rStyle  :\r  Bold\r  Italic\r  StrikeOut\r"
            "  Outline\r  Shadow\r  Condense\r  Extend\rUnderline: DoubleAccount\rSubSuperscript: Subscript\r"
            "Scheme : Major\rColor  :\r  ARGB: 00000000\r  Tint: 0.00\r  Color type:\r    Auto\r");

  TXw12Border border(nullptr);
  // The two bits print as DiagonalDown and Outline. Sides without a line style are left out of the
  // text, which is why just Top and Diagonal follow.
  border.SetOptions(1 | 4);
  border.Top->Style = cbsThin;
  border.Diagonal->Style = cbsSlantedDashDot;
  border.Diagonal->Color = rgb;
  border.DebugText(0, text);
  EXPECT_EQ(text,
            "Options: \r  DiagonalDown\r  Outline\rTop: \r  Style: Thin\r  Color: \r    ARGB: 00000000\r"
            "    Tint: 0.00\r    Color type:\r      Auto\rDiagonal: \r  Style: SlantedDashDot\r  Color: \r"
            "    ARGB: FF00FF00\r    Tint: 0.00\r    Color type:\r      RGB: FF00FF00\r");
}

TEST(StyleSheet, DefaultItems) {
  TXw12DataStyleSheet sheet;
  // The first pass checks what the constructor builds. It then fills and clears the sheet, so the
  // second pass proves that Clear brings back the same default items and not merely empty lists.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(sheet.NumFmts->Count(), 50);
    EXPECT_EQ(sheet.Fonts->Count(), 1);
    EXPECT_EQ(sheet.Fills->Count(), 2);
    EXPECT_EQ(sheet.Borders->Count(), 1);
    EXPECT_EQ(sheet.CellXFs->Count(), 1);
    EXPECT_EQ(sheet.StyleXFs->Count(), 1);
    EXPECT_EQ(sheet.CellStyles->Count(), 1);
    EXPECT_EQ(sheet.DXFs->Count() + sheet.TableStyles->Count() + sheet.MRUColors->Count() +
                  sheet.IndexedColors->Count(),
              0);
    EXPECT_EQ(sheet.CellStyles->GetItems(0)->Name, "Normal");
    EXPECT_EQ(sheet.CellStyles->GetItems(0)->XF, nullptr);
    const TXw12Font* font = sheet.Fonts->DefaultFont();
    EXPECT_EQ(font->Name(), "Calibri");
    EXPECT_EQ(font->GetSize(), 11);
    EXPECT_EQ(font->Color().ColorType, ctTheme);
    EXPECT_EQ(font->Color().Index, 1);
    EXPECT_EQ(font->GetFamily(), 2);
    EXPECT_EQ(font->GetScheme(), 2);
    EXPECT_EQ(sheet.Fills->GetItems(1)->GetPatternType(), efpGray125);
    const TXw12XF* xf = sheet.CellXFs->DefaultXF();
    EXPECT_EQ(xf->NumFmt, sheet.NumFmts->GetItems(0));
    // The default cell format refers to the sheet's own items, so these checks compare pointers
    // and not contents.
    EXPECT_EQ(xf->Font, font);
    EXPECT_EQ(xf->Fill, sheet.Fills->GetItems(0));
    EXPECT_EQ(xf->Border, sheet.Borders->GetItems(0));
    EXPECT_EQ(xf->Protection, 1);
    EXPECT_EQ(CountDefaultItems(*sheet.Fills), 2);
    EXPECT_EQ(CountDefaultItems(*sheet.CellXFs), 1);
    // Fill the sheet, then clear it.
    sheet.NumFmts->SetFormatAt("0.0", 170);
    sheet.Fonts->Add();
    sheet.CellXFs->Add();
    sheet.DXFs->Add();
    sheet.TableStyles->Add();
    sheet.TableStyles->DefaultTableStyle = "TableStyleMedium2";
    sheet.Palette.Set(10, 1);
    sheet.Clear();
    EXPECT_EQ(sheet.TableStyles->DefaultTableStyle, "");
    // Compared with a freshly built palette, so the entry changed above must have gone back to its
    // default.
    EXPECT_EQ(sheet.Palette.Get(10), TXw12Palette().Get(10));
  }
}

TEST(StyleSheet, NumberFormats) {
  TXw12DataStyleSheet sheet;
  TXw12NumberFormats& f = *sheet.NumFmts;
  // Ids without a built-in text, such as 30, hold an empty string, as id 0 does. The backslash in
  // the text for id 13 keeps the compiler from reading two question marks and a slash as a
  // trigraph.
  struct Case {
    int id;
    const char* text;
  } builtins[] = {{0, ""}, {1, "0"}, {13, "# ?\?/??"}, {14, "m/d/yy"}, {22, "m/d/yy h:mm"}, {30, ""},
                  {37, "_(#,##0_);(#,##0)"}, {48, "# #0.0E+0"}, {49, "@"}};
  for (const Case& c : builtins) EXPECT_EQ(f.GetItems(c.id)->FormatString, c.text) << c.id;

  TXw12NumberFormat* custom = f.SetFormatAt("0.000", 164);
  // Setting id 164 stretches the list from 50 to 165 items so that the index equals the id. The
  // 114 ids in between, 50 to 163, are filled with empty formats.
  EXPECT_EQ(f.Count(), 165);
  EXPECT_EQ(custom, f.GetItems(164));
  EXPECT_EQ(custom->FormatString, "0.000");
  EXPECT_FALSE(custom->IsChanged);
  for (int id = 50; id < 164; ++id) EXPECT_EQ(f.GetItems(id)->FormatString, "");
  TXw12NumberFormat* date = f.SetFormatAt("yyyy", 14);
  EXPECT_EQ(date->FormatString, "yyyy");
  // IsChanged marks a built-in format whose text was replaced. The custom format above was written
  // to a new slot and stays unmarked.
  EXPECT_TRUE(date->IsChanged);
  EXPECT_EQ(f.Count(), 165);
  EXPECT_THROW(f.SetFormatAt("0", -1), EListError);
  EXPECT_THROW(f.SetFormatAt("0", 70000), EListError);

  // An undeclared id gets a General format there; every other index is checked.
  TXw12NumberFormat* undeclared = f.FormatForId(180);
  EXPECT_EQ(undeclared->FormatString, "");
  // The list grows up to the requested id here as well, so the new item sits at index 180.
  EXPECT_EQ(undeclared->Index, 180);
  EXPECT_EQ(f.FormatForId(14), date);
  EXPECT_THROW(sheet.Fonts->GetItems(1), EListError);
  EXPECT_THROW(sheet.CellXFs->GetItems(1), EListError);
  EXPECT_THROW(sheet.XFEditor->UseXFByIndex(5), EListError);

  EXPECT_EQ(Xw12BIFF4NumberFormats[0], std::string("General"));
  EXPECT_EQ(Xw12BIFF4NumberFormats[9], std::string("#,##0\\ \"kr\";\\-#,##0\\ \"kr\""));
  EXPECT_EQ(Xw12BIFF4NumberFormats[16], std::string("#\" \"?/?"));
  EXPECT_EQ(Xw12BIFF4NumberFormats[33], std::string("_-* #,##0.00\\ _$_-;\\-* #,##0.00\\ _$_-;_-* \"-\"??\\ _$_-;_-@_-"));
  // The hash of a format is the CRC register over its UTF-16 bytes.
  TXw12NumberFormat general(nullptr);
  general.CalcHash();
  // An empty text feeds no bytes into the CRC, so the register keeps its starting value, and no
  // final inversion is applied. The cast is there because the hash is compared as an unsigned
  // value.
  EXPECT_EQ(static_cast<uint32_t>(general.Hash), 0xFFFFFFFFu);
  std::string text;
  general.DebugText(1, text);
  // An empty format string is shown as "@" in debug texts.
  EXPECT_EQ(text, "  @");
}

// A cell format refers to items of the other lists, and XFEditor keeps the usage counts for the
// format and for what it refers to. Linking and SetFont leave the counts alone; the Use and
// Release calls change them.
TEST(StyleSheet, CellFormatsAndEditor) {
  TXw12DataStyleSheet sheet;
  TXw12XF* xf = sheet.CellXFs->Add();
  sheet.LinkDefaults(xf);
  TXw12Font* bold = sheet.Fonts->Add();
  bold->SetName("Calibri");
  bold->SetStyle(xfsBold);
  xf->SetFont(bold);
  // A format cannot be its own parent: the call is ignored and StyleXF stays null, which avoids a
  // reference loop.
  xf->SetStyleXF(xf);
  EXPECT_EQ(xf->StyleXF, nullptr);
  xf->SetStyleXF(sheet.StyleXFs->GetItems(0));
  EXPECT_FALSE(xf->Equal(sheet.CellXFs->GetItems(0)));
  TXw12XF copy(nullptr);
  copy.Assign(*xf);
  EXPECT_TRUE(copy.Equal(xf));

  sheet.XFEditor->UseXFByIndex(1);
  // Each use counts once on the format, its font and its number format. All of them started at 0,
  // so two calls give 2, and one ReleaseXF brings the format and the font back to 1.
  sheet.XFEditor->UseXFByIndex(1);
  EXPECT_EQ(xf->Usage, 2);
  EXPECT_EQ(bold->Usage, 2);
  EXPECT_EQ(sheet.NumFmts->GetItems(0)->Usage, 2);
  sheet.XFEditor->ReleaseXF(xf);
  EXPECT_EQ(xf->Usage, 1);
  EXPECT_EQ(bold->Usage, 1);

  TXw12Font probe(nullptr);
  probe.Assign(*bold);
  probe.SetName("CALIBRI");
  // The search goes by value, with the name's case ignored, and returns the sheet's own font, not
  // the probe.
  EXPECT_EQ(sheet.XFEditor->UseFont(probe), bold);
  probe.SetSize(99);
  try {
    // UseFont does not add a missing font. It throws, so the font has to be in the list
    // beforehand.
    sheet.XFEditor->UseFont(probe);
    FAIL();
  } catch (const EXLSModelError& e) {
    EXPECT_EQ(e.Message(), "Can not find font");
  }

  std::string text;
  xf->SetProtection(3);
  xf->SetQuotePrefix(true);
  xf->DebugText(0, text);
  // The first two lines are 11 and 16 characters long with their carriage returns, 27 together.
  EXPECT_EQ(text.substr(0, 27), "This XF: 1\rNumberFormat: 0\r");
  EXPECT_NE(text.find("\r  @\rFont: 1\r  Name   : Calibri\r"), std::string::npos) << text;
  EXPECT_NE(text.find("Alignment: \rXF: 0\rProtection:\r  Locked\r  Hidden\rQuotePrfix: True\r"),
            std::string::npos)
      << text;
}

TEST(StyleSheet, DifferentialFormatsStylesAndColours) {
  TXw12DataStyleSheet sheet;
  TXw12DXF* dxf = sheet.DXFs->Add();
  dxf->AddFont();
  struct Case {
    const char* name;
    void (*add)(TXw12DXF*);
  } cases[] = {{"DXF->Font is allready set", [](TXw12DXF* d) { d->AddFont(); }},
               {"DXF->Fill is allready set", [](TXw12DXF* d) { d->AddFill(); }},
               {"DXF->Border is allready set", [](TXw12DXF* d) { d->AddBorder(); }},
               {"DXF->NumFmt is allready set", [](TXw12DXF* d) { d->AddNumFmt(); }},
               {"DXF->Alignment is allready set", [](TXw12DXF* d) { d->AddAlignment(); }}};
  for (const Case& c : cases) {
    // The font was already added before the loop, so its case must throw on the first call. The
    // other parts are added once here, so that the call inside the try is the second one.
    if (std::string(c.name) != "DXF->Font is allready set") c.add(dxf);
    try {
      c.add(dxf);
      ADD_FAILURE() << c.name;
    } catch (const EXLSModelError& e) {
      EXPECT_EQ(e.Message(), c.name);
    }
  }
  // Differential formats do not support comparison: even comparing one with itself throws.
  EXPECT_THROW(dxf->Equal(dxf), EXLSModelError);

  TXw12CellStyle* good = sheet.CellStyles->FindOrAdd("Good");
  // Style names are matched without regard to case, so no second item appears and the count stays
  // at 2 with "Normal".
  EXPECT_EQ(sheet.CellStyles->FindOrAdd("GOOD"), good);
  EXPECT_EQ(sheet.CellStyles->Find("normal"), sheet.CellStyles->GetItems(0));
  EXPECT_EQ(sheet.CellStyles->Count(), 2);

  TXw12TableStyle* ts = sheet.TableStyles->Add();
  TXw12TableStyleElement* el = ts->GetElements()->Add();
  EXPECT_EQ(el->ElementType, 255);
  EXPECT_EQ(el->Size, 1);
  el->SetDXF(dxf);
  ts->SetPivot(false);
  // Clear restores the defaults of the table style, with Pivot true again, and empties its element
  // list.
  ts->Clear();
  EXPECT_TRUE(ts->Pivot);
  EXPECT_EQ(ts->GetElements()->Count(), 0);

  // Indexed colours take the model's palette after a load.
  TXw12Color c;
  SetIndexColor(12, c, sheet.Palette);
  sheet.Fonts->Add()->SetColor(c);
  sheet.Fills->Add()->SetFgColor(c);
  sheet.MRUColors->AddColor(c);
  sheet.IndexedColors->Add()->SetRGB(0xFF123456);
  // The colours above were resolved with the old palette and still hold its value. AfterRead has
  // to run after the palette is complete, since it looks up each index again.
  sheet.Palette.Set(12, 0x00ABCDEF);
  sheet.AfterRead();
  EXPECT_EQ(sheet.Fonts->GetItems(1)->Color().ARGB, 0x00ABCDEFu);
  TXw12Color fg;
  sheet.Fills->GetItems(2)->GetFgColor(fg);
  EXPECT_EQ(fg.ARGB, 0x00ABCDEFu);
  EXPECT_EQ(sheet.MRUColors->GetItems(0)->Color.ARGB, 0x00ABCDEFu);
  // These entries hold explicit RGB values, so AfterRead leaves them as they were.
  EXPECT_EQ(sheet.IndexedColors->GetItems(0)->GetRGB(), 0xFF123456u);

  // Two style sheets keep their own palettes.
  TXw12DataStyleSheet other;
  EXPECT_EQ(other.Palette.Get(12), 0xFF0000u);
  TXw12Color same;
  SetIndexColor(12, same, other.Palette);
  // The index is resolved through the palette passed in, not through the ARGB value stored in the
  // colour: this colour was made with the other sheet's palette and still yields 0x00ABCDEF here.
  EXPECT_EQ(Xw12ColorToRGB(same, sheet.Palette), 0x00ABCDEFu);
  EXPECT_EQ(Xw12ColorToRGB(same, other.Palette), 0xFF0000u);

  int h = 0, v = 0;
  sheet.GetScreenDPI(h, v);
  EXPECT_EQ(h, 96);
  // Without this callback the resolution is 96. Once set, it supplies both values.
  sheet.OnGetScreenDPI = [](int& x, int& y) { x = 120, y = 144; };
  sheet.GetScreenDPI(h, v);
  EXPECT_EQ(v, 144);
}

TEST(StyleSheet, TwoModelsLoadTheirColoursAtOnce) {
  // Two threads fill the palettes of two models and read their fonts' colours.
  auto load = [](uint32_t base, bool& ok) {
    TXw12DataStyleSheet sheet;
    for (int round = 0; round < 300; ++round) {
      sheet.Clear();
      sheet.Palette.Reset();
      // Covers the 56 indices from 8 to 63, each with its own colour and one font.
      for (int i = 8; i < 64; ++i) {
        sheet.Palette.Set(i, base + static_cast<uint32_t>(i));
        TXw12Color c;
        SetIndexColor(i, c, sheet.Palette);
        sheet.Fonts->Add()->SetColor(c);
      }
      sheet.AfterRead();
      // The default font takes index 0, so the colour for palette index i belongs to font i - 7: 8
      // maps to font 1 and 63 to font 56.
      for (int i = 8; i < 64; ++i)
        if (sheet.Fonts->GetItems(i - 7)->Color().ARGB != base + static_cast<uint32_t>(i)) ok = false;
    }
  };
  bool ok1 = true, ok2 = true;
  // The bases lie far enough apart that a value from the other model is recognised, 0x100008
  // against 0x200008 for index 8. Each thread writes its own flag, and both flags are read after
  // the joins, so they need no lock.
  std::thread t1(load, 0x100000u, std::ref(ok1)), t2(load, 0x200000u, std::ref(ok2));
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

TEST(StyleSheet, ReleasingTheLastRunFontRemovesIt) {
  TXw12DataStyleSheet sheet;
  TXw12Font* a = sheet.Fonts->Add();
  TXw12Font* b = sheet.Fonts->Add();
  TXw12Font* c = sheet.Fonts->Add();
  a->SetName("A");
  b->SetName("B");
  c->SetName("C");
  TXw12DynFontRunArray runs = {{0, b}, {3, a}, {5, b}};
  // Usage is counted per run and not per distinct font: b appears in two runs and gets 2, a gets
  // 1.
  sheet.XFEditor->UseFontRuns(runs);
  EXPECT_EQ(b->Usage, 2);
  TXw12DataSST sst(&sheet);
  sst.AddFormattedString("rich text", runs);
  sst.Clear();  // hands the runs back
  // Both a and b dropped to 0 and were removed, leaving the default font and c. Having a usage of
  // 0 does not remove c, because removal happens on release, and c was in no run.
  EXPECT_EQ(sheet.Fonts->Count(), 2);
  EXPECT_EQ(sheet.Fonts->GetItems(1), c);
  EXPECT_EQ(c->Index, 1);
  // A font used once but named by two runs is deleted by the first and not
  // touched again by the second.
  TXw12Font* d = sheet.Fonts->Add();
  d->SetName("D");
  d->IncUsage();
  // With a usage of 1, d is gone after the first run, so the second entry points to a deleted font
  // and must be skipped without being read. The run after it still has to be released, taking c
  // from 2 to 1.
  TXw12DynFontRunArray twice = {{0, d}, {4, d}, {6, c}};
  c->IncUsage();
  c->IncUsage();
  sheet.XFEditor->ReleaseFontRuns(twice);
  EXPECT_EQ(sheet.Fonts->Count(), 2);
  EXPECT_EQ(c->Usage, 1);
  // A default font stays.
  TXw12DynFontRunArray onDefault = {{0, sheet.Fonts->GetItems(0)}};
  sheet.XFEditor->UseFontRuns(onDefault);
  sheet.XFEditor->ReleaseFontRuns(onDefault);
  // Its usage went back to 0 like that of the fonts above, yet the item flagged as default is
  // kept.
  EXPECT_EQ(sheet.Fonts->Count(), 2);
}

TEST(SharedStrings, TextsReadBackUnchanged) {
  TXw12DataStyleSheet sheet;
  TXw12DataSST sst(&sheet);
  const std::string texts[] = {"abc", "\u00e9t\u00e9", "\u20ac 5", "", std::string(70000, 'x'), "a\0b"};
  std::vector<int> ids;
  for (const std::string& t : texts) ids.push_back(sst.AddString(t));
  for (size_t i = 0; i < std::size(texts); ++i) {
    // Filled beforehand so that the empty text also proves GetItemText overwrites its output.
    std::string got = "junk";
    sst.GetItemText(ids[i], got);
    EXPECT_EQ(got, texts[i]) << i;
  }
  EXPECT_EQ(sst.Item(ids[0])->Options, 0);
  EXPECT_EQ(sst.Item(ids[1])->Options, 0);  // é is below U+0100
  // The euro sign is U+20AC, above the one-byte range, so the item is stored wide and marked with
  // 1.
  EXPECT_EQ(sst.Item(ids[2])->Options, 1);
  EXPECT_EQ(sst.Item(ids[3])->Options, 0);
  EXPECT_EQ(sst.Item(ids[3])->Length, 0u);
  // The empty string is an item like any other.
  EXPECT_EQ(sst.AddRef(ids[3])->RefCount, 1);

  // The bytes are read as Latin-1 and the words as UTF-16, and both come back as UTF-8, with 0xE9
  // becoming the two bytes of é.
  const uint8_t latin[] = {'c', 0xE9};
  const char16_t wide[] = {u'\u20ac', u'x'};
  EXPECT_EQ(sst.ItemText(sst.AddString8(2, latin)), "c\u00e9");
  EXPECT_EQ(sst.ItemText(sst.AddString16(2, wide)), "\u20acx");

  // The two nearest invalid indices, one below the first item and one past the last.
  for (int32_t bad : {-1, sst.Count()}) {
    try {
      std::string t;
      sst.GetItemText(bad, t);
      ADD_FAILURE() << bad;
    } catch (const EXLSModelError& e) {
      EXPECT_EQ(e.Message(), "Index out of range");
    }
    EXPECT_THROW(sst.AddRef(bad), EXLSModelError);
  }
  sst.Clear();
  EXPECT_EQ(sst.Count(), 0);
  EXPECT_THROW(sst.ItemText(0), EXLSModelError);
}

TEST(SharedStrings, AdoptedTextsBecomeTheItemsWithoutACopy) {
  TXw12DataStyleSheet sheet;
  // The explicit length keeps the zero byte inside the last text. Built from the literal alone,
  // the string would end before it.
  const std::string texts[] = {"abc", "\u00e9t\u00e9", "\u20ac 5", "", std::string(300000, 'x'), std::string("a\0b", 3)};
  for (bool lookup : {false, true}) {
    TXw12DataSST sst(&sheet);
    for (size_t i = 0; i < std::size(texts); ++i) {
      SCOPED_TRACE(std::to_string(i) + (lookup ? " found or adopted" : " adopted"));
      TTextBlock block;
      if (i != 3) block.assign(texts[i]);  // the empty text without any block
      // Taken before the call, because adopting empties the block. It is null for the text without
      // a block, and the address check below is skipped for that one.
      const char* at = block.data();
      const int id = lookup ? sst.FindOrAdopt(block) : sst.AdoptString(block);
      EXPECT_EQ(sst.ItemText(id), texts[i]);
      if (at) EXPECT_EQ(sst.ItemText(id).data(), at);  // the block is the item
      EXPECT_TRUE(block.empty());
      EXPECT_EQ(sst.Item(id)->Options, i == 2 ? 1 : 0);
      EXPECT_EQ(sst.AddRef(id)->RefCount, 1);
      if (lookup) {
        // Found again: the block is left as it is.
        TTextBlock again;
        again.assign(texts[i]);
        // On a match nothing is adopted, so the caller still owns the block and its text.
        EXPECT_EQ(sst.FindOrAdopt(again), id);
        EXPECT_EQ(again.View(), texts[i]);
        EXPECT_EQ(sst.FindOrAdd(texts[i]), id);
      }
    }
    // In the lookup pass each text was requested three times, and the table still holds six items.
    EXPECT_EQ(sst.Count(), static_cast<int32_t>(std::size(texts)));
    sst.Clear();
    EXPECT_EQ(sst.Count(), 0);
  }
}

TEST(SharedStrings, FindOrAddKeepsTextsAsGiven) {
  TXw12DataStyleSheet sheet;
  TXw12DataSST sst(&sheet);
  const int first = sst.AddString("plain");
  TXw12DynFontRunArray runs = {{0, sheet.Fonts->GetItems(0)}};
  const int rich = sst.AddFormattedString("rich", runs);
  sst.AfterRead();
  EXPECT_EQ(sst.FindOrAdd("plain"), first);
  // Formatted strings are not candidates for a plain lookup, since sharing the item would give the
  // plain cell the fonts of the runs. A new item is added, and the next call finds it.
  const int added = sst.FindOrAdd("rich");  // exists only as rich text
  EXPECT_NE(added, rich);
  EXPECT_EQ(sst.FindOrAdd("rich"), added);
  EXPECT_EQ(sst.FindOrAdd(""), sst.FindOrAdd(""));
  // Texts with "_xHHHH_" are stored as given, in either kind of workbook.
  for (bool noEscape : {false, true}) {
    sst.NoEscape = noEscape;
    const int i = sst.FindOrAdd("a_x0041_b");
    EXPECT_EQ(sst.ItemText(i), "a_x0041_b");
  }
  // Of two equal plain texts the later one is found after a rebuild.
  const int again = sst.AddString("plain");
  // AddString appends without searching, so "plain" is now stored twice until the rebuild decides
  // which one the lookup returns.
  sst.BuildLookup();
  EXPECT_EQ(sst.FindOrAdd("plain"), again);

  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {{"a_x0041_b", "a_x005F_x0041_b"},
               {"_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
               {"x_x00e9_y_x20AC_", "x_x005F_x00e9_y_x005F_x20AC_"},
               {"_x12_", "_x12_"},
               {"no escapes", "no escapes"},
               {"_x\u00e9\u00e9\u00e9\u00e9_", "_x005F_x\u00e9\u00e9\u00e9\u00e9_"}};
  // An underscore that starts a "_xHHHH_" sequence is replaced by "_x005F_", the escape for the
  // underscore itself, so "a_x0041_b" becomes "a_x005F_x0041_b". There must be exactly four
  // characters between the x and the closing underscore, so "_x12_" stays as it is, but they need
  // not be hex digits, as the row with é shows.
  for (const Case& c : cases) EXPECT_EQ(TXw12DataSST::EscapeText(c.text), c.escaped) << c.text;
}

}  // namespace
