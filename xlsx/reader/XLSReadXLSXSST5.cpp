// The shared-strings part into the model's string table, one entry per si in
// document order, streamed: one reused si object serves the whole part.
#include <string>

#include "xbdDocXLSX.h"
#include "XLSReadXLSX5.h"

void TXLSReadXLSX::ReadSSTPart(TStream& stream, std::string_view partPath) {
  FPart = std::string(partPath);
  FSSTIndex = 0;
  TXBDDocXLSX doc;
  doc.Errors().SetOnError([this](TXbdPErrors& errors) { XmlError(errors); });
  doc.Root().sst.OnStringItem = [this](TCT_Rst& item) { ReadSSTItem(item); };
  doc.LoadFromStream(stream);
  Skips.EndPart(FPart);
}

void TXLSReadXLSX::ReadSSTItem(TCT_Rst& item) {
  if (item.r.Count() == 0) {
    // The text's block becomes the string table's item: a long text is held
    // once, decoded where it stands.
    if (XLSXNeedsDecoding(item.t)) XLSXDecodeTextInPlace(item.t);
    Manager->SST->AdoptString(item.t);
  } else {
    std::string text;
    TXw12DynFontRunArray runs;
    ReadRichText(item, text, runs);
    Manager->SST->AddFormattedString(text, runs);
  }
  ++FSSTIndex;
  item.Clear();
}

// A plain text before the runs starts the string, and every run becomes a
// font run; without it, when the first run has no properties its text starts
// the string and only the following runs become font runs. Positions count
// UTF-16 code units. Phonetic runs are not kept.
void TXLSReadXLSX::ReadRichText(TCT_Rst& item, std::string& text, TXw12DynFontRunArray& runs) {
  text = XLSXDecodeText(item.t);
  runs.clear();
  int32_t length = XLSXUtf16Length(text);
  const bool leading = !text.empty();
  for (int i = 0; i < item.r.Count(); ++i) {
    TCT_RElt& run = *item.r.Items(i);
    const std::string part = XLSXDecodeText(run.t);
    if (i > 0 || leading || run.rPr.Present()) {
      TXw12FontRun fontRun;
      fontRun.Index = length;
      fontRun.Font = run.rPr.Present() ? ReadRunFont(run.rPr) : nullptr;
      runs.push_back(fontRun);
    }
    text += part;
    length += XLSXUtf16Length(part);
  }
}

TXw12Font* TXLSReadXLSX::ReadRunFont(TCT_RPrElt& source) {
  TXw12Font font(nullptr);
  font.SetCharset(source.charset.val);
  TXw12Color color;
  if (source.color.Present()) {
    ReadColor(source.color, color);
  } else {
    SetAutoColor(0, color);
  }
  font.SetColor(color);
  if (source.family.Present()) font.SetFamily(source.family.val);
  font.SetName(source.rFont.val);
  if (source.scheme.Present()) font.SetScheme(DefaultIfUnset(source.scheme.val, 0));
  constexpr TXw12Underline kUnderline[5] = {xulSingle, xulDouble, xulSingleAccount, xulDoubleAccount, xulNone};
  font.SetUnderline(source.u.Present() && source.u.val < 5 ? kUnderline[source.u.val] : xulNone);
  if (source.vertAlign.Present()) {
    font.SetSubSuperscript(static_cast<TXw12SubSuperscript>(DefaultIfUnset(source.vertAlign.val, 0)));
  }
  font.SetSize(source.sz.val);
  // Every boolean property, b and i included, honours its val.
  TXw12FontStyles style = 0;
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
  // A run's font need not be one of the styles part's (writers put there
  // only the fonts cells use): the run then keeps its text without a font.
  TXw12Font* found = Manager->StyleSheet->Fonts->Find(font);
  if (!found) return nullptr;
  found->IncUsage();
  return found;
}
