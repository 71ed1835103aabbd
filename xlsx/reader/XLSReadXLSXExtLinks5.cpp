// External-link parts: the cached sheets, names and cells of a linked
// workbook, a DDE link's items with their values, an OLE link's items.
#include <charconv>
#include <string>

#include "core/USysUtils.h"
#include "xbdParseExternalLink.h"
#include "XLSReadXLSX5.h"

namespace {

namespace xel = xbdParseExternalLink;

// One parsed external-link part.
class TXBDDocExternalLink : public TXBDDocBase {
 public:
  // FRoot is declared before FReader, so the root object already exists when the reader is given
  // its raw pointer. Swapping the two members would read FRoot before it is constructed.
  TXBDDocExternalLink()
      : FRoot(std::make_unique<xel::T__ROOT__>(this)), FReader(std::make_unique<TXBDReader>(&FErrors, FRoot.get())) {
    FReader->AddOwnNamespace(xel::kOwnNamespace);
  }
  // The reader goes first because it was given a raw pointer to the root.
  ~TXBDDocExternalLink() override {
    FReader.reset();
    FRoot.reset();
  }
  void LoadFromStream(TStream& stream) { FReader->Parse(stream); }
  xel::TCT_ExternalLink& Link() { return FRoot->externalLink; }

 private:
  std::unique_ptr<xel::T__ROOT__> FRoot;
  std::unique_ptr<TXBDReader> FReader;
};

// The binding's ordinals of a cell's t (b, n, d, e, s, str, inlineStr) and
// a DDE value's t (nil, b, n, e, str) as one letter each.
constexpr char kCellTypes[] = "bnde" "sSi";
// The position in the string is the ordinal, so the letters must keep the binding's order: a t of
// 4 (str) gives 'S', which ReadXLinkValue stores as text. The array also holds a terminating zero,
// which is why lookups test against sizeof minus 1.
constexpr char kDdeTypes[] = "0bneS";

// Accepts 1, true, t and 0, false, f in either case, with no trimming of blanks. Other text
// returns false and leaves value as it was.
bool ParseBool(std::string_view text, bool& value) {
  const std::string t = LowerCase(std::string(text));
  if (t == "1" || t == "true" || t == "t") {
    value = true;
    return true;
  }
  if (t == "0" || t == "false" || t == "f") {
    value = false;
    return true;
  }
  return false;
}

// The whole text must be a number once the blanks around it are trimmed: " 12 " gives 12, while
// "12abc" fails because parsing stops before the end. In that second case value has already been
// set to 12, so callers must go by the result and not by value.
bool ParseNumber(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  // from_chars accepts a leading minus but no plus, so "+5" would fail without this step.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // from_chars ignores the locale, so the decimal separator is a point on every system. A number
  // out of double's range, such as 1e999, comes back with an error code and counts as a failure.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

// Types: 'b' boolean, 'n' number, 'e' error, 's'/'S'/'i' text, '0' nil;
// other types ('d' date) store no value.
void TXLSReadXLSX::ReadXLinkValue(char type, std::string_view text, TXw12XLinkValue& value,
                                  std::string_view cellRef) {
  // A case that stores its value returns; one whose text can't be parsed breaks out to the skip
  // report below. Type is set only after a successful parse, so "abc" under 'n' leaves the type
  // the caller's value came with.
  switch (type) {
    case '0':
      value.Type = xlvNil;
      return;
    case 'b':
      if (ParseBool(text, value.Boolean)) {
        value.Type = xlvBoolean;
        return;
      }
      break;
    case 'n':
      if (ParseNumber(text, value.Number)) {
        value.Type = xlvNumber;
        return;
      }
      break;
    case 'e':
      value.Type = xlvError;
      value.Error = ErrorTextToCellError(text);
      return;
    case 's':
    case 'S':
    case 'i':
      value.Type = xlvString;
      value.Text = XLSXDecodeText(text);
      return;
    // The '?' that callers pass for an ordinal outside their table also ends here, without a skip
    // report.
    default:
      return;
  }
  Skips.Skip("external value", FPart, [&] { return "cached value \"" + std::string(text) + "\""; }, cellRef);
}

// Reads one link per call. The link joins the list before its part is opened, so a part that fails
// still keeps its place there, with its RId and whatever was read up to the failure.
void TXLSReadXLSX::ReadExternalLinks(std::string_view rId) {
  Manager->XLinks->Add()->RId = std::string(rId);
  // The link is found by position again: reading may add nothing else to
  // the list.
  TXw12DataXLink& link = *Manager->XLinks->GetItems(Manager->XLinks->Count() - 1);
  // FPart is shared by the reader's methods, and ReadXLinkValue reports skipped values under it.
  // It points at the link's part while that is read, and is put back at the end on both the normal
  // and the failure way.
  const std::string workbookPart = FPart;
  std::string path;
  try {
    std::unique_ptr<TStream> stream = Package->OpenExternalLink(rId, path);
    FPart = path;
    TXBDDocExternalLink doc;
    // The handler must be in place before loading, since the parse errors arise during
    // LoadFromStream.
    doc.Errors().SetOnError([this](TXbdPErrors& errors) { XmlError(errors); });
    doc.LoadFromStream(*stream);
    xel::TCT_ExternalLink& source = doc.Link();
    // The three kinds are tested one after another, not as alternatives. A link part normally
    // holds one of them; with several, the last one present would decide Kind.
    if (source.externalBook.Present()) {
      xel::TCT_ExternalBook& book = source.externalBook;
      link.Kind = xlkExternalBook;
      // The part itself holds only a relationship id; the linked file's address stands in the
      // part's own relationships.
      link.Target = Package->ExternalLinkTarget(rId, book.r_id);
      for (int i = 0; i < book.sheetNames.sheetName.Count(); ++i)
        link.SheetNames.push_back(book.sheetNames.sheetName.Items(i)->val);
      for (int i = 0; i < book.definedNames.definedName.Count(); ++i) {
        const xel::TCT_ExternalDefinedName& n = *book.definedNames.definedName.Items(i);
        link.Names.push_back({n.name, n.refersTo, n.sheetId});
      }
      for (int i = 0; i < book.sheetDataSet.sheetData.Count(); ++i) {
        xel::TCT_ExternalSheetData& sd = *book.sheetDataSet.sheetData.Items(i);
        TXw12XLinkSheetData& data = link.SheetData.emplace_back();
        data.SheetId = sd.sheetId;
        data.RefreshError = sd.refreshError != 0;
        for (int r = 0; r < sd.row.Count(); ++r) {
          xel::TCT_ExternalRow& row = *sd.row.Items(r);
          for (int c = 0; c < row.cell.Count(); ++c) {
            xel::TCT_ExternalCell& cell = *row.cell.Items(c);
            TXw12XLinkCell& target = data.Cells.emplace_back();
            // The row number counts from 1 and the model from 0, so r="3" gives Row 2. This value
            // stands only when the cell's own reference can't be parsed; otherwise the reference
            // sets both column and row.
            target.Row = row.r - 1;
            int col = -1, rowFromRef = -1;
            if (RefStrToColRow(cell.r, col, rowFromRef)) {
              target.Col = col;
              target.Row = rowFromRef;
            }
            target.Vm = cell.vm;
            // Seven letters are valid, ordinals 0 to 6: 1 gives 'n', while 7 or more gives '?'
            // instead of reading past the table.
            const char type = cell.t < sizeof kCellTypes - 1 ? kCellTypes[cell.t] : '?';
            ReadXLinkValue(type, cell.v, target.Value, cell.r);
          }
        }
      }
    }
    if (source.ddeLink.Present()) {
      link.Kind = xlkDde;
      link.DdeService = source.ddeLink.ddeService;
      link.DdeTopic = source.ddeLink.ddeTopic;
      for (int i = 0; i < source.ddeLink.ddeItems.ddeItem.Count(); ++i) {
        xel::TCT_DdeItem& it = *source.ddeLink.ddeItems.ddeItem.Items(i);
        TXw12DdeItem& item = link.DdeItems.emplace_back();
        item.Name = it.name;
        item.Ole = it.ole != 0;
        item.Advise = it.advise != 0;
        item.PreferPic = it.preferPic != 0;
        item.Rows = it.values.rows;
        item.Cols = it.values.cols;
        for (int v = 0; v < it.values.value.Count(); ++v) {
          const xel::TCT_DdeValue& val = *it.values.value.Items(v);
          // Ordinals 0 to 4 are valid here. The values go into one flat list in document order,
          // and they have no cell reference to report, hence the empty last argument.
          const char type = val.t < sizeof kDdeTypes - 1 ? kDdeTypes[val.t] : '?';
          ReadXLinkValue(type, val.val, item.Values.emplace_back(), {});
        }
      }
    }
    if (source.oleLink.Present()) {
      link.Kind = xlkOle;
      link.Target = Package->ExternalLinkTarget(rId, source.oleLink.r_id);
      link.ProgId = source.oleLink.progId;
      for (int i = 0; i < source.oleLink.oleItems.oleItem.Count(); ++i) {
        const xel::TCT_OleItem& it = *source.oleLink.oleItems.oleItem.Items(i);
        link.OleItems.push_back({it.name, it.icon != 0, it.advise != 0, it.preferPic != 0});
      }
    }
    Skips.EndPart(FPart);
  } catch (const Exception& e) {
    // An empty path means the id was not resolved to a part. There is then no part to end, and the
    // failure is reported under the workbook's part.
    if (!path.empty()) Skips.EndPart(path);
    const std::string message = e.Message();
    Skips.Skip("external link", path.empty() ? workbookPart : path,
               [&] { return "external link " + std::string(rId) + ": " + message; });
  }
  FPart = workbookPart;
}
