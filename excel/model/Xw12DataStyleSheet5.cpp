/*
 * Holds the formatting of a workbook: number formats, cell formats, differential formats, cell and
 * table styles and colours, all in lists owned by the style sheet. A cell format (XF) only points
 * to its font, fill, border and number format, so those lists have to be refilled before XFs are
 * linked to their first items. Hashes are cached in each object and dropped when a setter changes
 * a value. The XF editor counts how often XFs and their parts are used, and removes unused fonts
 * when font runs are released.
 */
#include "excel/model/Xw12DataStyleSheet5.h"

#include <cmath>

#include "core/USysUtils.h"
#include "core/USystemUtil.h"

namespace {

struct TBuiltinFormat {
  // Also the position of the format in the list, since AddDefaultItems reaches the item by it.
  int Id;
  const char* Text;
};

// The built-in number formats with a string; the other ids up to 49 are
// General (empty).
constexpr TBuiltinFormat kBuiltinFormats[] = {
    {1, "0"},           {2, "0.00"},        {3, "#,##0"},        {4, "#,##0.00"},
    {9, "0%"},          {10, "0.00%"},      {11, "0.00E+00"},    {12, "# ?/?"},
    {13, "# ?\?/??"},   {14, "m/d/yy"},     {15, "d-mmm-y"},     {16, "d-mmm"},
    {17, "mmmm-yy"},    {18, "h:mm AM/PM"}, {19, "h:mm:ss AM/PM"}, {20, "h:mm"},
    {21, "h:mm:SS"},    {22, "m/d/yy h:mm"}, {37, "_(#,##0_);(#,##0)"}, {38, "_(#,##0_);[Red](#,##0)"},
    {39, "_(#,##0.00_);(#,##0.00)"}, {40, "_(#,##0.00_);[Red](#,##0.00)"}, {45, "mm:ss"},
    {46, "[h]:mm:ss"},  {47, "mm:ss.0"},    {48, "# #0.0E+0"},   {49, "@"},
};

// Covers ids 0 to 49. An id of 50 or more in the table above would lie beyond the items
// AddDefaultItems creates.
constexpr int kBuiltinCount = 50;

void DebugLine(std::string& out, int indent, std::string_view text) {
  out += DebugIndent(indent);
  out += text;
  out += '\r';
}

}  // namespace

const std::array<const char*, 34> Xw12BIFF4NumberFormats = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "#,##0\\ _$;\\-#,##0\\ _$",
    "#,##0\\ _$;[Red]\\-#,##0\\ _$",
    "#,##0.00\\ _$;\\-#,##0.00\\ _$",
    "#,##0.00\\ _$;[Red]\\-#,##0.00\\ _$",
    "#,##0\\ \"kr\";\\-#,##0\\ \"kr\"",
    "#,##0\\ \"kr\";[Red]\\-#,##0\\ \"kr\"",
    "#,##0.00\\ \"kr\";\\-#,##0.00\\ \"kr\"",
    "#,##0.00\\ \"kr\";[Red]\\-#,##0.00\\ \"kr\"",
    "0%",
    "0.00%",
    "0.00E+00",
    "#\" \"?/?",
    "#\" \"?\?/??",
    "yyyy/mm/dd",
    "dd/mmm/yy",
    "dd/mmm",
    "mmm/yy",
    "h:mm\\ AM/PM",
    "h:mm:ss\\ AM/PM",
    "hh:mm",
    "hh:mm:ss",
    "yyyy/mm/dd\\ hh:mm",
    "##0.0E+0",
    "mm:ss",
    "@",
    "_-* #,##0\\ \"$\"_-;\\-* #,##0\\ \"$\"_-;_-* \"-\"\\ \"$\"_-;_-@_-",
    "_-* #,##0\\ _$_-;\\-* #,##0\\ _$_-;_-* \"-\"\\ _$_-;_-@_-",
    "_-* #,##0.00\\ \"kr\"_-;\\-* #,##0.00\\ \"kr\"_-;_-* \"-\"??\\ \"kr\"_-;_-@_-",
    "_-* #,##0.00\\ _$_-;\\-* #,##0.00\\ _$_-;_-* \"-\"??\\ _$_-;_-@_-",
};

// --- number formats --------------------------------------------------------

void TXw12NumberFormat::Assign(const TXw12NumberFormat& source) {
  // A default format keeps its own string, so assigning to one has no effect.
  if (!IsDefault) SetFormatString(source.FormatString);
}

void TXw12NumberFormat::CalcHash() {
  // The hash depends on the string alone, as Equal does, so equal formats have equal hashes.
  Hash = static_cast<int32_t>(CRC32OfText(FormatString));
  HashValid = true;
}

bool TXw12NumberFormat::Equal(const TXLSStyleObject* other) const {
  const auto* f = dynamic_cast<const TXw12NumberFormat*>(other);
  // A null pointer or an object of another class fails the cast and counts as different.
  return f && FormatString == f->FormatString;
}

void TXw12NumberFormat::DebugText(int indent, std::string& text) const {
  text = DebugIndent(indent) + (FormatString.empty() ? std::string("@") : FormatString);
}

void TXw12NumberFormats::AddDefaultItems() {
  // All 50 items are made first so that position and id agree, which the next loop relies on; the
  // list has to be empty before. Id 5, for one, has no string in the table and stays empty.
  for (int id = 0; id < kBuiltinCount; ++id) Add()->IsDefault = true;
  for (const TBuiltinFormat& f : kBuiltinFormats) GetItems(f.Id)->FormatString = f.Text;
}

TXw12NumberFormat* TXw12NumberFormats::SetFormatAt(std::string_view formatString, int id) {
  // The id is used as a list position, so the upper limit also bounds how far a single call can
  // make the list grow.
  if (id < 0 || id > Xw12MaxNumFmtId) RaiseListIndexError(id);
  // Replacing a built-in format marks it as changed. Ids from 50 up take the path below and get no
  // mark.
  if (id < kBuiltinCount && id < Count()) {
    TXw12NumberFormat* f = GetItems(id);
    f->SetFormatString(formatString);
    f->IsChanged = true;
    return f;
  }
  while (Count() <= id) Add();
  // The gap up to the id has been filled with new items. In a list of 50, id 164 adds 115 of them
  // (50 to 164), and the string goes into the last.
  TXw12NumberFormat* f = GetItems(id);
  f->SetFormatString(formatString);
  return f;
}

TXw12NumberFormat* TXw12NumberFormats::FormatForId(int id) {
  // A valid id always gets an item: one that is not defined yet is created, and SetFormatAt can
  // give it its string later.
  if (id < 0 || id > Xw12MaxNumFmtId) RaiseListIndexError(id);
  while (Count() <= id) Add();
  return GetItems(id);
}

TXw12NumberFormat* TXw12NumberFormats::AddFormat(std::string_view formatString, bool isDefault) {
  // Goes to the end without a search for an equal string, so the id of the new format is the
  // former Count.
  TXw12NumberFormat* f = Add();
  f->FormatString = std::string(formatString);
  f->IsDefault = isDefault;
  return f;
}

// --- cell formats ----------------------------------------------------------

void TXw12XF::SetProtection(uint8_t v) {
  // The cached hash covers this value, so a real change drops it while setting the same value
  // keeps it. The next two setters work alike; code that writes these fields directly has to reset
  // HashValid itself.
  if (v != Protection) HashValid = false;
  Protection = v;
}

void TXw12XF::SetQuotePrefix(bool v) {
  if (v != QuotePrefix) HashValid = false;
  QuotePrefix = v;
}

void TXw12XF::SetPivotButton(bool v) {
  if (v != PivotButton) HashValid = false;
  PivotButton = v;
}

void TXw12XF::Assign(const TXw12XF& source) {
  Alignment.Assign(source.Alignment);
  Protection = source.Protection;
  // The pointers are copied, not the objects, so both XFs share one font, fill, border and number
  // format afterwards. Usage counts are not touched; that is left to UseXF and ReleaseXF.
  NumFmt = source.NumFmt;
  Font = source.Font;
  Border = source.Border;
  Fill = source.Fill;
  SetStyleXF(source.StyleXF);
  QuotePrefix = source.QuotePrefix;
  PivotButton = source.PivotButton;
  HashValid = false;
}

void TXw12XF::CalcHash() {
  uint32_t h = static_cast<uint32_t>(Alignment.GetHash());
  h ^= Protection;
  // A missing part adds nothing to the hash.
  if (NumFmt) h ^= static_cast<uint32_t>(NumFmt->GetHash());
  if (Font) h ^= static_cast<uint32_t>(Font->GetHash());
  if (Fill) h ^= static_cast<uint32_t>(Fill->GetHash());
  if (Border) h ^= static_cast<uint32_t>(Border->GetHash());
  if (StyleXF) h ^= static_cast<uint32_t>(StyleXF->GetHash());
  // Either flag alone adds 1, so XFs differing only in which flag is set share a hash, and Equal
  // has to tell them apart.
  h += (QuotePrefix ? 1u : 0u) + (PivotButton ? 1u : 0u);
  Hash = static_cast<int32_t>(h);
  HashValid = true;
}

bool TXw12XF::Equal(const TXLSStyleObject* other) const {
  const auto* x = dynamic_cast<const TXw12XF*>(other);
  if (!x) return false;
  auto same = [](const TXLSStyleObject* a, const TXLSStyleObject* b) {
    // A missing part equals only a missing part. Otherwise contents are compared, so XFs with
    // different but equal font objects can still be equal.
    if (!a || !b) return a == b;
    return a->Equal(b);
  };
  if (!Alignment.Equal(x->Alignment) || Protection != x->Protection || !same(NumFmt, x->NumFmt) ||
      !same(Font, x->Font) || !same(Fill, x->Fill) || !same(Border, x->Border) ||
      QuotePrefix != x->QuotePrefix || PivotButton != x->PivotButton)
    return false;
  // Parent formats are compared by their index, not by content, and only when both XFs have one.
  if (StyleXF && x->StyleXF && StyleXF->Index != x->StyleXF->Index) return false;
  return true;
}

void TXw12XF::DebugText(int indent, std::string& text) const {
  text.clear();
  std::string part;
  DebugLine(text, indent, "This XF: " + std::to_string(Index));
  DebugLine(text, indent, "NumberFormat: " + (NumFmt ? std::to_string(NumFmt->Index) : std::string()));
  if (NumFmt) {
    NumFmt->DebugText(indent + 1, part);
    // The number format writes its text without a line end, so one is added here; the texts of
    // font, fill and border are appended as they come.
    text += part + '\r';
  }
  DebugLine(text, indent, "Font: " + (Font ? std::to_string(Font->Index) : std::string()));
  if (Font) {
    Font->DebugText(indent + 1, part);
    text += part;
  }
  DebugLine(text, indent, "Fill: " + (Fill ? std::to_string(Fill->Index) : std::string()));
  if (Fill) {
    Fill->DebugText(indent + 1, part);
    text += part;
  }
  DebugLine(text, indent, "Border: " + (Border ? std::to_string(Border->Index) : std::string()));
  if (Border) {
    Border->DebugText(indent + 1, part);
    text += part;
  }
  // The text of the alignment is fetched first because it goes on the same line as its label.
  Alignment.DebugText(indent + 1, part);
  DebugLine(text, indent, "Alignment: " + part);
  if (StyleXF) DebugLine(text, indent, "XF: " + std::to_string(StyleXF->Index));
  if (Protection != 0) {
    DebugLine(text, indent, "Protection:");
    // The values are bits, so a Protection of 3 prints both lines.
    if (Protection & 1) DebugLine(text, indent + 1, "Locked");
    if (Protection & 2) DebugLine(text, indent + 1, "Hidden");
  }
  if (QuotePrefix) DebugLine(text, indent, "QuotePrfix: True");
  if (PivotButton) DebugLine(text, indent, "PivotButton: True");
}

void TXw12XFs::AddDefaultItems() {
  TXw12XF* xf = Add();
  xf->IsDefault = true;
  // The style sheet creates its CellXFs before the other lists, so these pointers can still be
  // null while it is being constructed. ClearAndLink links the item once they exist.
  if (StyleSheet && StyleSheet->NumFmts && StyleSheet->Fonts && StyleSheet->Fills && StyleSheet->Borders)
    StyleSheet->LinkDefaults(xf);
}

int TXw12XFs::AddXF(std::unique_ptr<TXw12XF> xf) {
  // The XF may have been made without an owner; from here on this list owns it.
  xf->Owner = this;
  return AddItem(std::move(xf));
}

void TXw12XFs::ClearAndLink(TXw12DataStyleSheet* styleSheet) {
  Clear();
  // Whatever Clear leaves in the list is pointed at the first font, fill, border and number format
  // of the style sheet. Those lists must already be refilled, or the XFs would be linked to items
  // about to be removed.
  for (int i = 0; i < Count(); ++i) styleSheet->LinkDefaults(GetItems(i));
}

// --- differential formats --------------------------------------------------

template <class T>
static T* AddPart(std::unique_ptr<T>& part, const char* name) {
  // Each part can be added once. Replacing it would destroy the object an earlier caller still
  // holds a pointer to.
  if (part) throw EXLSModelError(std::string("DXF->") + name + " is allready set");
  if constexpr (std::is_same_v<T, TXw12CellAlignment>)
    part = std::make_unique<T>();
  else
    part = std::make_unique<T>(nullptr);
  return part.get();
}

TXw12CellAlignment* TXw12DXF::AddAlignment() { return AddPart(Alignment, "Alignment"); }
TXw12Border* TXw12DXF::AddBorder() { return AddPart(Border, "Border"); }
TXw12Fill* TXw12DXF::AddFill() { return AddPart(Fill, "Fill"); }
TXw12Font* TXw12DXF::AddFont() { return AddPart(Font, "Font"); }
TXw12NumberFormat* TXw12DXF::AddNumFmt() { return AddPart(NumFmt, "NumFmt"); }

void TXw12DXF::CalcHash() {
  uint32_t h = 0;
  if (Font) h ^= static_cast<uint32_t>(Font->GetHash());
  if (NumFmt) h ^= static_cast<uint32_t>(NumFmt->GetHash());
  if (Fill) h ^= static_cast<uint32_t>(Fill->GetHash());
  if (Border) h ^= static_cast<uint32_t>(Border->GetHash());
  if (Alignment) h ^= static_cast<uint32_t>(Alignment->GetHash());
  // Only parts that are present take part, so a format without parts and with Protection 0 has the
  // hash 0.
  Hash = static_cast<int32_t>(h + Protection);
  HashValid = true;
}

bool TXw12DXF::Equal(const TXLSStyleObject*) const { throw EXLSModelError("TODO"); }

// --- cell styles -----------------------------------------------------------

void TXw12CellStyle::CalcHash() {
  uint32_t h = CRC32OfText(Name) + (CustomBuiltin ? 1u : 0u) + static_cast<uint32_t>(BuiltinId) +
               (Hidden ? 1u : 0u) + static_cast<uint32_t>(Level);
  if (XF) h ^= static_cast<uint32_t>(XF->Hash);
  Hash = static_cast<int32_t>(h);
  HashValid = true;
}

bool TXw12CellStyle::Equal(const TXLSStyleObject* other) const {
  const auto* s = dynamic_cast<const TXw12CellStyle*>(other);
  if (!s) return false;
  if (BuiltinId != s->BuiltinId || CustomBuiltin != s->CustomBuiltin || Hidden != s->Hidden || Level != s->Level ||
      Name != s->Name)
    return false;
  // When either style lacks an XF, they are equal only if both lack it; this also guards the call
  // below against null.
  if (!XF || !s->XF) return XF == s->XF;
  return XF->Equal(s->XF);
}

void TXw12CellStyles::AddDefaultItems() {
  // The first style of a list filled with defaults is "Normal".
  TXw12CellStyle* s = Add();
  s->Name = "Normal";
  s->IsDefault = true;
}

TXw12CellStyle* TXw12CellStyles::Find(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(GetItems(i)->Name, name)) return GetItems(i);
  return nullptr;
}

TXw12CellStyle* TXw12CellStyles::FindOrAdd(std::string_view name) {
  // An existing style is returned as it is. A new one gets only its name, and the caller fills in
  // the rest.
  if (TXw12CellStyle* s = Find(name)) return s;
  TXw12CellStyle* s = Add();
  s->Name = std::string(name);
  return s;
}

// --- table styles ----------------------------------------------------------

TXw12TableStyleElement* TXw12TableStyleElements::Add() {
  // The list owns the element. The returned pointer stays good when the vector grows, because only
  // the unique_ptrs move and not the elements.
  FItems.push_back(std::make_unique<TXw12TableStyleElement>());
  return FItems.back().get();
}

TXw12TableStyleElement* TXw12TableStyleElements::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

void TXw12TableStyle::Clear() {
  Elements.Clear();
  Name.clear();
  Pivot = true;
  Table = true;
}

void TXw12TableStyle::CalcHash() { throw EXLSModelError("TODO"); }
bool TXw12TableStyle::Equal(const TXLSStyleObject*) const { throw EXLSModelError("TODO"); }

void TXw12TableStyles::Clear() {
  // The two default names are kept beside the items, so they are cleared as well; otherwise they
  // could name styles that are gone.
  ClearItems();
  DefaultTableStyle.clear();
  DefaultPivotStyle.clear();
}

// --- colour lists ----------------------------------------------------------

bool TXw12ColorObj::Equal(const TXLSStyleObject* other) const {
  const auto* c = dynamic_cast<const TXw12ColorObj*>(other);
  return c && ColorsEqual(Color, c->Color);
}

TXw12ColorObj* TXw12ColorObjs::AddColor(const TXw12Color& color) {
  TXw12ColorObj* c = Add();
  c->Color = color;
  return c;
}

void TXw12ColorObjs::UpdateIndexedColors(const TXw12Palette& palette) {
  for (int i = 0; i < Count(); ++i) {
    TXw12Color& c = GetItems(i)->Color;
    // The top bit of ColorType is masked off, so an indexed colour is recognised with or without
    // it. ARGB is a copy of the palette entry and has to be refreshed after the palette changes.
    if ((c.ColorType & 0x7F) == ctIndexed) c.ARGB = palette.Get(c.Index);
  }
}

bool TXw12IndexColorObj::Equal(const TXLSStyleObject* other) const {
  const auto* c = dynamic_cast<const TXw12IndexColorObj*>(other);
  return c && RGB == c->RGB;
}

// --- XF editor -------------------------------------------------------------

TXw12XFEditor::TXw12XFEditor(TXw12DataStyleSheet* styleSheet)
    : StyleSheet(styleSheet),
      ScratchXF(std::make_unique<TXw12XF>(nullptr)),
      FScratchNumFmt(std::make_unique<TXw12NumberFormat>(nullptr)),
      FScratchFont(std::make_unique<TXw12Font>(nullptr)),
      FScratchFill(std::make_unique<TXw12Fill>(nullptr)),
      FScratchBorder(std::make_unique<TXw12Border>(nullptr)) {
  // The scratch XF points at parts owned by the editor, not at items of the style sheet's lists,
  // so changing them leaves the formats of the workbook alone.
  ScratchXF->NumFmt = FScratchNumFmt.get();
  ScratchXF->Font = FScratchFont.get();
  ScratchXF->Fill = FScratchFill.get();
  ScratchXF->Border = FScratchBorder.get();
}

void TXw12XFEditor::UseXF(TXw12XF* xf) {
  // One use of an XF counts as one use of each of its parts: two cells sharing an XF bring both
  // the XF and its font to 2. The parent format is not counted. Every UseXF needs a matching
  // ReleaseXF with the same parts still linked, or the counts drift.
  xf->IncUsage();
  if (xf->NumFmt) xf->NumFmt->IncUsage();
  if (xf->Font) xf->Font->IncUsage();
  if (xf->Fill) xf->Fill->IncUsage();
  if (xf->Border) xf->Border->IncUsage();
}

void TXw12XFEditor::UseXFByIndex(int index) { UseXF(StyleSheet->CellXFs->GetItems(index)); }

TXw12XF* TXw12XFEditor::UseDefaultXF() {
  // Item 0 is the default that AddDefaultItems puts in first.
  TXw12XF* xf = StyleSheet->CellXFs->GetItems(0);
  UseXF(xf);
  return xf;
}

void TXw12XFEditor::ReleaseXF(TXw12XF* xf) {
  // Mirrors UseXF. Nothing is taken out of the lists here, even when a count reaches zero.
  if (xf->NumFmt) xf->NumFmt->DecUsage();
  if (xf->Font) xf->Font->DecUsage();
  if (xf->Fill) xf->Fill->DecUsage();
  if (xf->Border) xf->Border->DecUsage();
  xf->DecUsage();
}

TXw12Font* TXw12XFEditor::UseFont(const TXw12Font& font) {
  // The font has to be in the list already, since none is added here. The caller gets the list's
  // own object, which is the one whose usage was raised, and not its argument.
  TXw12Font* found = StyleSheet->Fonts->Find(font);
  if (!found) throw EXLSModelError("Can not find font");
  found->IncUsage();
  return found;
}

void TXw12XFEditor::UseFontRuns(const TXw12DynFontRunArray& runs) {
  // Counted once for each run, so a font used by two runs goes up by 2, and releasing the same
  // runs brings it down by 2.
  for (const TXw12FontRun& r : runs)
    if (r.Font) r.Font->IncUsage();
}

void TXw12XFEditor::ReleaseFontRuns(const TXw12DynFontRunArray& runs) {
  ReleaseFontRunArray(runs.data(), static_cast<int>(runs.size()));
}

void TXw12XFEditor::ReleaseFontRunArray(const TXw12FontRun* runs, int count) {
  TXw12Fonts& fonts = *StyleSheet->Fonts;
  for (int i = 0; i < count; ++i) {
    // A font deleted by an earlier run (or by a cleared style sheet) is no
    // longer in the list and is not touched.
    const int at = runs[i].Font ? fonts.IndexOf(runs[i].Font) : -1;
    if (at < 0) continue;
    TXw12Font* f = fonts.GetItems(at);
    f->DecUsage();
    // With two runs of one font at usage 2, the first run lowers it to 1 and the second to 0,
    // which deletes it. Default fonts stay even at 0, because LinkDefaults relies on the first
    // font being there.
    if (f->Usage == 0 && !f->IsDefault) fonts.Delete(at);
  }
}

void TXw12XFEditor::FlagAsDefaults(TXLSStyleObjectList& list) {
  // The flag has effects elsewhere: a default number format ignores Assign, and a default font is
  // not deleted when its last run is released.
  for (int i = 0; i < list.Count(); ++i) list.GetStyleItem(i)->IsDefault = true;
}

void TXw12XFEditor::FlagAllAsDefaults() {
  FlagAsDefaults(*StyleSheet->NumFmts);
  FlagAsDefaults(*StyleSheet->Fonts);
  FlagAsDefaults(*StyleSheet->Fills);
  FlagAsDefaults(*StyleSheet->Borders);
}

// --- style sheet -----------------------------------------------------------

TXw12DataStyleSheet::TXw12DataStyleSheet() {
  CellXFs = std::make_unique<TXw12XFs>(this);
  DXFs = std::make_unique<TXw12DXFs>();
  StyleXFs = std::make_unique<TXw12XFs>(this);
  NumFmts = std::make_unique<TXw12NumberFormats>();
  Fonts = std::make_unique<TXw12Fonts>();
  Fills = std::make_unique<TXw12Fills>();
  Borders = std::make_unique<TXw12Borders>();
  CellStyles = std::make_unique<TXw12CellStyles>();
  TableStyles = std::make_unique<TXw12TableStyles>();
  MRUColors = std::make_unique<TXw12ColorObjs>();
  IndexedColors = std::make_unique<TXw12IndexColorObjs>();
  XFEditor = std::make_unique<TXw12XFEditor>(this);
  // Has to come last, because Clear uses all of the lists created above.
  Clear();
}

TXw12DataStyleSheet::~TXw12DataStyleSheet() = default;

void TXw12DataStyleSheet::Clear() {
  // These four lists come before the XF lists, because ClearAndLink takes the first item of each.
  // The other way round, the default XFs would point at items that are then removed.
  NumFmts->Clear();
  Fonts->Clear();
  Fills->Clear();
  Borders->Clear();
  CellStyles->Clear();
  TableStyles->Clear();
  MRUColors->Clear();
  IndexedColors->Clear();
  CellXFs->ClearAndLink(this);
  StyleXFs->ClearAndLink(this);
  DXFs->Clear();
  Palette = TXw12Palette();
}

void TXw12DataStyleSheet::AfterRead() {
  // Indexed colours can be resolved only once the palette has its final content, so this runs
  // after reading.
  Fills->UpdateIndexedColors(Palette);
  MRUColors->UpdateIndexedColors(Palette);
  Fonts->UpdateIndexedColors(Palette);
}

void TXw12DataStyleSheet::LinkDefaults(TXw12XF* xf) {
  // Each of the four lists must hold at least one item. Usage counts are not raised by linking.
  xf->Border = Borders->GetItems(0);
  xf->Fill = Fills->GetItems(0);
  xf->Font = Fonts->GetItems(0);
  xf->NumFmt = NumFmts->GetItems(0);
  xf->StyleXF = nullptr;
}

void TXw12DataStyleSheet::GetScreenDPI(int& horizontal, int& vertical) const {
  // A handler takes precedence and has to set both values, as nothing is filled in after it.
  if (OnGetScreenDPI) {
    OnGetScreenDPI(horizontal, vertical);
    return;
  }
  // 96 dpi is the base at scale 1, so a scale of 1.25 gives 120 and 1.5 gives 144, the same in
  // both directions.
  horizontal = vertical = static_cast<int>(std::lround(96 * GetScreenScale()));
}
