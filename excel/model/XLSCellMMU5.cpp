/*
 * Keeps the cells of one sheet as packed byte records in blocks of rows and reads them back. A
 * Store method checks the cell and its XF, picks a code for the value, has BeginStore or
 * BeginStoreVariable make the record and fills it in; EndStore then widens the used extent and
 * counts the XF. Formulas pass through one shared helper, filled by the caller before StoreFormula
 * or by LoadFormula from a record. FindCell and the walk of BeginIterate, NextRow and NextCell
 * give TXLSCellRef values that point into the block buffers, so a ref must be fetched again after
 * a store.
 */
#include "excel/model/XLSCellMMU5.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/UCharsetUtil.h"
#include "core/USysUtils.h"

using namespace xlsmmu;

namespace {

// MakeRef strips the CodeVariable flag from a ref, so the code number has to tell: the formula
// codes 20 to 23 are the ones with a variable record.
bool IsVariableCode(uint8_t code) { return (code & 0x1F) >= 20; }

// Compares bytes, not values, so 0.0 and -0.0 differ and XLate packs a fraction only when reading
// gives back exactly the same double.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double ReadDouble(const uint8_t* p) {
  double d;
  // Values lie at any byte offset in a record, so they are copied out rather than read through a
  // double pointer.
  std::memcpy(&d, p, 8);
  return d;
}

void WriteDouble(uint8_t* p, double d) { std::memcpy(p, &d, 8); }

// Bytes of the cached result of a formula cell.
int64_t CachedBytes(const uint8_t* p, uint8_t code) {
  // The formula body starts right after the cached result, so these lengths must match what
  // StoreFormula writes: a cached text "abc" takes 4 + 3 = 7 bytes.
  switch (code & 0x1F) {
    case xcFormulaFloat: return 8;
    case xcFormulaString: return 4 + static_cast<int64_t>(static_cast<uint32_t>(Rd32(p)));
    default: return 1;
  }
}

[[noreturn]] void RaiseCell(int col, int row) {
  throw EXLSModelError(Format("Cell column %d, row %d lies outside the sheet", col, row));
}

}  // namespace

// --- formula helper --------------------------------------------------------

void TXLSFormulaHelper::Clear() {
  Col = Row = -1;
  MasterCol = 0;
  MasterRow = 0;
  XF = 0;
  FormulaText.clear();
  Is8Bit = true;
  // With no size and no tokens, StoreFormula writes FormulaText instead of a compiled body.
  PtgsSize = -1;
  FPtgs = nullptr;
  FOwned.clear();
  ResultType = xctFloatFormula;
  FormulaType = xcftNormal;
  AreaCol1 = AreaCol2 = 0;
  AreaRow1 = AreaRow2 = 0;
  HasArea = false;
  Number = 0;
  Boolean = false;
  Error = errUnknown;
  CachedString.clear();
  R1Col = R2Col = 0;
  R1Row = R2Row = 0;
  IsDataTable = false;
  DataTableFlags = 0;
}

void TXLSFormulaHelper::SetRef(std::string_view areaText) {
  if (areaText.empty()) {
    // Only the flag is dropped; the old coordinates stay but are not stored while HasArea is
    // false.
    HasArea = false;
    return;
  }
  TXLSAreaRec a;
  RefStrToArea(areaText, a);
  SetRefArea(a.Col1, a.Row1, a.Col2, a.Row2);
}

void TXLSFormulaHelper::SetRefArea(int col1, int row1, int col2, int row2) {
  // Columns are cut to 16 bits because the stored area tail gives them two bytes each and rows
  // four.
  AreaCol1 = static_cast<uint16_t>(col1);
  AreaRow1 = row1;
  AreaCol2 = static_cast<uint16_t>(col2);
  AreaRow2 = row2;
  HasArea = true;
}

void TXLSFormulaHelper::SetPtgs(const uint8_t* buffer) {
  // The helper only borrows buffer, which must live until StoreFormula has run. PtgsSize is not
  // touched, so the caller sets it as well; left at -1, the tokens would be ignored.
  FOwned.clear();
  FPtgs = buffer;
}

void TXLSFormulaHelper::SetPtgsCopy(const uint8_t* tokens, int count) {
  // A leading byte 255 is put before the tokens and counted, so 3 token bytes give PtgsSize 4. The
  // tokens must not lie in the helper's own buffer, which is overwritten first.
  FOwned.assign(1, 255);
  if (count > 0) FOwned.insert(FOwned.end(), tokens, tokens + count);
  FPtgs = FOwned.data();
  PtgsSize = static_cast<int32_t>(FOwned.size());
}

void TXLSFormulaHelper::SetPtgsCopyExtra(const uint8_t* tokens, int count, const uint8_t* extra, int extraCount) {
  if (count < 0) count = 0;
  if (extraCount < 0) extraCount = 0;
  // The extra length goes in low byte first, ahead of tokens and extra data: 5 token bytes with
  // 300 extra bytes start 254, 44, 1 and give PtgsSize 3 + 5 + 300 = 308.
  FOwned.assign({254, static_cast<uint8_t>(extraCount & 0xFF), static_cast<uint8_t>((extraCount >> 8) & 0xFF)});
  FOwned.insert(FOwned.end(), tokens, tokens + count);
  FOwned.insert(FOwned.end(), extra, extra + extraCount);
  FPtgs = FOwned.data();
  PtgsSize = static_cast<int32_t>(FOwned.size());
}

void TXLSFormulaHelper::SetPtgsOwned(const uint8_t* tokens, int count) {
  // Copies the bytes as they are, with no leading byte added. LoadFormula depends on this: stored
  // tokens already carry theirs, and a second one would change the formula on the next store.
  FOwned.assign(tokens, tokens + (count > 0 ? count : 0));
  FPtgs = FOwned.data();
  PtgsSize = static_cast<int32_t>(FOwned.size());
}

void TXLSFormulaHelper::SetR1(std::string_view cellText) {
  int c = 0, r = 0;
  RefStrToColRow(cellText, c, r);
  R1Col = static_cast<uint16_t>(c);
  R1Row = r;
  // Makes StoreFormula append the 13-byte data-table tail; SetR2 does not set this flag.
  IsDataTable = true;
}

void TXLSFormulaHelper::SetR2(std::string_view cellText) {
  int c = 0, r = 0;
  RefStrToColRow(cellText, c, r);
  R2Col = static_cast<uint16_t>(c);
  R2Row = r;
}

void TXLSFormulaHelper::SetError(TXw12CellError error) {
  if (error == errUnknown) throw EXLSModelError("Invalid error value");
  Error = error;
}

void TXLSFormulaHelper::SetText(std::string_view text) {
  FormulaText = std::string(text);
  Is8Bit = IsNarrowText(text);
}

// --- store -----------------------------------------------------------------

TXLSCellMMU::TXLSCellMMU(int sheetIndex, TXw12DataStyleSheet* styleSheet, TXw12DataSST* sst)
    : FSST(sst), FStyleSheet(styleSheet), FFormula(std::make_unique<TXLSFormulaHelper>()), FSheetIndex(sheetIndex) {
  // Block 0 is created at once, so the block manager has a block to point at from the start.
  SelectRow(0);
}

TXLSCellMMU::~TXLSCellMMU() {
  for (TXLSMMUBlock& b : FBlocks) TXLSMMUBlockManager::FreeBlock(b);
}

// Points the block manager at the row's block, creating blocks up to it, and returns true when the
// row holds nothing yet. It must run before any call that takes a row number relative to the
// block.
bool TXLSCellMMU::SelectRow(int row) {
  if (row < 0 || row > XLS_MAXROW) RaiseCell(0, row);
  const int block = row / RowsPerBlock;
  if (block != FCurrentBlock) {
    // Done while the manager still points at the block being left, before the resize below can
    // move the block entries.
    if (FCurrentBlock >= 0 && FCurrentBlock < static_cast<int>(FBlocks.size())) FBlockManager.Trim();
    if (block >= static_cast<int>(FBlocks.size())) FBlocks.resize(static_cast<size_t>(block) + 1);
    FCurrentBlock = block;
  }
  // Set on every call, since growing FBlocks can move its elements and leave the manager's pointer
  // stale.
  FBlockManager.SetBlock(&FBlocks[static_cast<size_t>(block)]);
  return FBlockManager.Block->Offsets[static_cast<size_t>(row % RowsPerBlock)] < 0;
}

void TXLSCellMMU::CheckCell(int col, int row) {
  if (col < 0 || col > XLS_MAXCOL || row < 0 || row > XLS_MAXROW) RaiseCell(col, row);
}

TXw12XF* TXLSCellMMU::CheckedXF(int xf) const {
  // Without a style sheet no XF object exists and the use counting is skipped; the index itself is
  // still stored.
  if (!FStyleSheet) return nullptr;
  // Records hold the XF index in two bytes, so 65535 is the largest that fits.
  if (xf > 0xFFFF) RaiseListIndexError(xf);
  return FStyleSheet->CellXFs->GetItems(xf);
}

uint8_t* TXLSCellMMU::BeginStore(int col, int row, uint8_t code, TXw12XF* /*xf*/, int xfIndex) {
  // The first cell of a row also brings its row header into being, which takes a use of XF 0.
  // SetRowStyle later releases whichever XF the header holds.
  if (SelectRow(row) && FStyleSheet) FStyleSheet->XFEditor->UseXF(FStyleSheet->CellXFs->GetItems(0));
  // The new record can shift bytes in the row, so the run position remembered by FindCell is
  // dropped.
  FFindRow = -1;
  uint8_t* p = FVectorManager.AddFixed(row % RowsPerBlock, col, code, DefaultRowHeader);
  if (code & CodeHasXF) {
    Wr16(p, static_cast<uint16_t>(xfIndex));
    p += 2;
  }
  return p;
}

uint8_t* TXLSCellMMU::BeginStoreVariable(int col, int row, uint8_t code, uint32_t len, TXw12XF* /*xf*/,
                                         int /*xfIndex*/) {
  if (SelectRow(row) && FStyleSheet) FStyleSheet->XFEditor->UseXF(FStyleSheet->CellXFs->GetItems(0));
  FFindRow = -1;
  return FVectorManager.AddVariable(row % RowsPerBlock, col, code, len, DefaultRowHeader);
}

void TXLSCellMMU::EndStore(int col, int row, TXw12XF* xf) {
  // A negative Row1 means no cell has been stored yet, so the first one sets all four bounds.
  if (FExtent.Row1 < 0) {
    FExtent = TXLSAreaRec{row, row, col, col};
  } else {
    if (row < FExtent.Row1) FExtent.Row1 = row;
    if (row > FExtent.Row2) FExtent.Row2 = row;
    if (col < FExtent.Col1) FExtent.Col1 = col;
    if (col > FExtent.Col2) FExtent.Col2 = col;
  }
  // XF 0 is counted as well, although most records leave it out; SetCellStyle releases it in the
  // same way.
  if (xf) FStyleSheet->XFEditor->UseXF(xf);
}

void TXLSCellMMU::StoreBlank(int col, int row, int xf) {
  CheckCell(col, row);
  TXw12XF* x = CheckedXF(xf);
  // A blank writes its XF index even when it is 0, unlike the other kinds of cell.
  BeginStore(col, row, xcBlankCode | CodeHasXF, x, xf);
  EndStore(col, row, x);
}

void TXLSCellMMU::StoreBoolean(int col, int row, bool value, int xf) {
  CheckCell(col, row);
  TXw12XF* x = CheckedXF(xf);
  // XF 0 is left out to save two bytes; GetXF returns 0 when the flag is missing.
  uint8_t* p = BeginStore(col, row, static_cast<uint8_t>(xcBoolean | (xf ? CodeHasXF : 0)), x, xf);
  *p = value ? 1 : 0;
  EndStore(col, row, x);
}

void TXLSCellMMU::StoreError(int col, int row, TXw12CellError error, int xf) {
  CheckCell(col, row);
  TXw12XF* x = CheckedXF(xf);
  uint8_t* p = BeginStore(col, row, static_cast<uint8_t>(xcError | (xf ? CodeHasXF : 0)), x, xf);
  *p = error;
  EndStore(col, row, x);
}

TXLSXLate TXLSCellMMU::XLate(double x) {
  TXLSXLate r;
  r.Float = x;
  r.Code = xcDouble;
  // Infinities and NaN have no packed form, and the range tests and integer casts below need a
  // finite number.
  if (!std::isfinite(x)) return r;
  // 0 and every value in (-1, 1e-8) stay doubles.
  if (std::trunc(x) == 0 && x - std::trunc(x) < 1e-8) return r;
  // Whole numbers take the narrowest integer that fits: 127 needs one byte, 128 two and 40000
  // four. Beyond the 32-bit range they stay doubles, without trying the scaled forms.
  if (x == std::trunc(x)) {
    if (x >= -128 && x <= 127) {
      r.Code = xcInt8;
    } else if (x >= -32768 && x <= 32767) {
      r.Code = xcInt16;
    } else if (x >= -2147483646.0 && x <= 2147483647.0) {
      r.Code = xcInt32;
    } else {
      return r;
    }
    r.Int = static_cast<int32_t>(x);
    return r;
  }
  // Hundredths or ten-thousandths that give back the same double.
  const double h = std::nearbyint(x * 100);
  // 12.5 gives h = 1250, and 1250 / 100 is the same double, so four bytes replace eight. GetFloat
  // repeats this very division, which is why the test here guarantees an exact result.
  if (h >= -2147483647.0 && h <= 2147483647.0 && SameBits(h / 100, x)) {
    r.Code = xcHundredths;
    r.Int = static_cast<int32_t>(h);
    return r;
  }
  // 2.1234 fails above, as 212 / 100 is 2.12, but passes here with t = 21234. A value such as 1.0
  // / 3 + 1 fails both tests and stays a double.
  const double t = std::nearbyint(x * 10000);
  if (t >= -2147483647.0 && t <= 2147483647.0 && SameBits(t / 10000, x)) {
    r.Code = xcTenThousandths;
    r.Int = static_cast<int32_t>(t);
  }
  return r;
}

void TXLSCellMMU::StoreFloat(int col, int row, double value, int xf) {
  CheckCell(col, row);
  TXw12XF* x = CheckedXF(xf);
  const TXLSXLate e = XLate(value);
  uint8_t* p = BeginStore(col, row, static_cast<uint8_t>(e.Code | (xf ? CodeHasXF : 0)), x, xf);
  switch (e.Code) {
    case xcInt8: *p = static_cast<uint8_t>(static_cast<int8_t>(e.Int)); break;
    case xcInt16: Wr16(p, static_cast<uint16_t>(static_cast<int16_t>(e.Int))); break;
    case xcInt32:
    case xcHundredths:
    case xcTenThousandths: Wr32(p, e.Int); break;
    case xcDouble: WriteDouble(p, e.Float); break;
    default: throw EXLSModelError("Invalid XLate");
  }
  EndStore(col, row, x);
}

void TXLSCellMMU::StoreString(int col, int row, std::string_view text, int xf) {
  CheckCell(col, row);
  // Checked before the text goes into the shared table, so a bad XF does not leave an unused entry
  // there.
  CheckedXF(xf);
  StoreStringIndex(col, row, FSST->FindOrAdd(text), xf);
}

void TXLSCellMMU::StoreString(int col, int row, TTextBlock& text, int xf) {
  CheckCell(col, row);
  CheckedXF(xf);
  StoreStringIndex(col, row, FSST->FindOrAdopt(text), xf);
}

void TXLSCellMMU::StoreStringIndex(int col, int row, int32_t index, int xf) {
  CheckCell(col, row);
  TXw12XF* x = CheckedXF(xf);
  // Cell, XF and index are all checked before the reference is counted and the record made, so a
  // bad argument leaves both untouched.
  FSST->CheckIndex(index);
  // Indexes up to 65535 take two bytes, larger ones four; GetStringIndex picks the width from the
  // code.
  const uint8_t code = static_cast<uint8_t>((index <= 0xFFFF ? xcSST16 : xcSST32) | (xf ? CodeHasXF : 0));
  FSST->AddRef(index);
  uint8_t* p = BeginStore(col, row, code, x, xf);
  if (index <= 0xFFFF)
    Wr16(p, static_cast<uint16_t>(index));
  else
    Wr32(p, index);
  EndStore(col, row, x);
}

void TXLSCellMMU::StoreFormula() {
  // The helper is stored as it stands and not cleared afterwards, so fields left from an earlier
  // formula would be stored again unless Clear is called before filling it.
  TXLSFormulaHelper& f = *FFormula;
  uint8_t code;
  switch (f.ResultType) {
    case xctFloatFormula: code = xcFormulaFloat; break;
    case xctStringFormula: code = xcFormulaString; break;
    case xctBooleanFormula: code = xcFormulaBoolean; break;
    case xctErrorFormula: code = xcFormulaError; break;
    default: throw EXLSModelError("Invalid formula cell type");
  }
  CheckCell(f.Col, f.Row);
  TXw12XF* x = CheckedXF(f.XF);
  if (f.XF != 0) code |= CodeHasXF;

  // The body.
  std::string body;
  // The record is laid out as an options byte, the XF if not 0, the cached result, then this body:
  // a 4-byte count, a kind byte, the data and the optional tails. LoadFormula reads the same
  // offsets, so both must change together.
  auto put8 = [&](uint8_t v) { body += static_cast<char>(v); };
  auto put16 = [&](uint16_t v) { body.append(reinterpret_cast<const char*>(&v), 2); };
  auto put32 = [&](int32_t v) { body.append(reinterpret_cast<const char*>(&v), 4); };
  switch (f.FormulaType) {
    case xcftDataTable:
      // 14 counts the bytes after the kind byte: the marker, the flags and two cells of 2 + 4
      // bytes each.
      put32(14), put8(255), put8(0xBA), put8(f.DataTableFlags);
      put16(f.R1Col), put32(f.R1Row), put16(f.R2Col), put32(f.R2Row);
      break;
    case xcftArrayChild:
    case xcftArrayChild97:
    case xcftDataTableChild:
      // A child stores only where its master cell is: one marker byte, a 2-byte column and a
      // 4-byte row make 7.
      put32(7), put8(255);
      put8(f.FormulaType == xcftArrayChild ? 0xB8 : f.FormulaType == xcftArrayChild97 ? 0xB9 : 0xBB);
      put16(f.MasterCol), put32(f.MasterRow);
      break;
    default:
      // Compiled tokens win over text. They are copied before the record is made, so borrowed
      // tokens may even lie in this store's own buffers.
      if (f.PtgsSize > 0 && f.Ptgs()) {
        put32(f.PtgsSize), put8(255);
        body.append(reinterpret_cast<const char*>(f.Ptgs()), static_cast<size_t>(f.PtgsSize));
      } else if (IsNarrowText(f.FormulaText)) {
        // Narrow text is kept at one byte per character with kind 1, and BodyText turns each byte
        // back into a code point.
        std::string latin;
        const std::u16string w = Utf8ToUtf16(f.FormulaText);
        for (char16_t c : w) latin += static_cast<char>(c);
        put32(static_cast<int32_t>(latin.size())), put8(1);
        body += latin;
      } else {
        const std::u16string w = Utf8ToUtf16(f.FormulaText);
        // Kind 0 counts UTF-16 units, not bytes; the data is twice as long.
        put32(static_cast<int32_t>(w.size())), put8(0);
        body.append(reinterpret_cast<const char*>(w.data()), w.size() * 2);
      }
  }
  if (f.HasArea) put16(f.AreaCol1), put32(f.AreaRow1), put16(f.AreaCol2), put32(f.AreaRow2);
  if (f.IsDataTable) put8(f.DataTableFlags), put16(f.R1Col), put32(f.R1Row), put16(f.R2Col), put32(f.R2Row);

  int64_t cached = 1;
  if (code == xcFormulaFloat || code == (xcFormulaFloat | CodeHasXF)) cached = 8;
  if ((code & 0x1F) == xcFormulaString) cached = 4 + static_cast<int64_t>(f.CachedString.size());
  // A text formula "SUM(A1)" with a number as result has a body of 4 + 1 + 7 = 12 bytes, so len is
  // 1 + 8 + 12 = 21, or 23 with an XF. The sum is 64-bit so it can be tested before it is
  // narrowed.
  const int64_t len = 1 + ((code & CodeHasXF) ? 2 : 0) + cached + static_cast<int64_t>(body.size());
  if (len > INT32_MAX) throw EXLSModelError("Invalid formula cell type");

  uint8_t* p = BeginStoreVariable(f.Col, f.Row, code, static_cast<uint32_t>(len), x, f.XF);
  *p++ = static_cast<uint8_t>(f.FormulaType | (f.HasArea ? 0x40 : 0) | (f.IsDataTable ? 0x80 : 0));
  if (code & CodeHasXF) {
    Wr16(p, static_cast<uint16_t>(f.XF));
    p += 2;
  }
  switch (code & 0x1F) {
    case xcFormulaFloat: WriteDouble(p, f.Number); p += 8; break;
    case xcFormulaString:
      Wr32(p, static_cast<int32_t>(f.CachedString.size()));
      std::memcpy(p + 4, f.CachedString.data(), f.CachedString.size());
      p += 4 + f.CachedString.size();
      break;
    case xcFormulaBoolean: *p++ = f.Boolean ? 1 : 0; break;
    default: *p++ = f.Error; break;
  }
  std::memcpy(p, body.data(), body.size());
  EndStore(f.Col, f.Row, x);
}

// --- reading ---------------------------------------------------------------

TXLSCellRef TXLSCellMMU::MakeRef(const uint8_t* record, uint8_t code) {
  TXLSCellRef ref;
  // A variable record starts with its length, so Record is set past that to the options byte, and
  // Data past the options and any XF. A fixed record has no such lead: Record is at the XF, or at
  // the value when there is none.
  if (code & CodeVariable) {
    ref.Code = static_cast<uint8_t>(code & ~CodeVariable);
    ref.Record = record + VariableHeader(VariableLength(record));
    ref.Data = ref.Record + 1 + ((code & CodeHasXF) ? 2 : 0);
  } else {
    ref.Code = code;
    ref.Record = record;
    ref.Data = record + ((code & CodeHasXF) ? 2 : 0);
  }
  return ref;
}

// False for a negative position, a row beyond the stored blocks, an empty row or a missing cell;
// ref is then left unchanged.
bool TXLSCellMMU::FindCell(int col, int row, TXLSCellRef& ref) {
  if (row < 0 || col < 0) return false;
  const size_t block = static_cast<size_t>(row) / RowsPerBlock;
  if (block >= FBlocks.size()) return false;
  const TXLSMMUBlock& b = FBlocks[block];
  const int32_t off = b.Offsets[static_cast<size_t>(row % RowsPerBlock)];
  if (off < 0) return false;
  // Lookups in the same row go on from the remembered run position. Another row has its own runs,
  // so the position starts afresh.
  if (row != FFindRow) {
    FFindRow = row;
    FFindPos = TXLSMMURunPos{};
  }
  uint8_t code = 0;
  const uint8_t* rec = TXLSMMUVectorIterator::Find(b.Buffer + off, col, FFindPos, code);
  if (!rec) return false;
  ref = MakeRef(rec, code);
  return true;
}

TXLSCellType TXLSCellMMU::CellType(uint8_t code) {
  // Only the low five bits count, so the XF flag does not matter. Every packed number form reads
  // as xctFloat.
  switch (code & 0x1F) {
    case 1: return xctBlank;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: return xctFloat;
    case 9: case 10: return xctString;
    case 11: return xctBoolean;
    case 12: return xctError;
    case 20: return xctFloatFormula;
    case 21: return xctStringFormula;
    case 22: return xctBooleanFormula;
    case 23: return xctErrorFormula;
    default: throw EXLSModelError("Invalid XLate code");
  }
}

// A cell of another kind gives false, not an error, so CellType has to be asked first to tell the
// two apart. The other typed getters likewise return 0 or an empty text.
bool TXLSCellMMU::GetBoolean(const TXLSCellRef& ref) { return (ref.Code & 0x1F) == xcBoolean && ref.Data[0] == 1; }

uint8_t TXLSCellMMU::GetError(const TXLSCellRef& ref) { return (ref.Code & 0x1F) == xcError ? ref.Data[0] : 0; }

double TXLSCellMMU::GetFloat(const TXLSCellRef& ref) {
  const uint8_t* p = ref.Data;
  switch (ref.Code & 0x1F) {
    case xcInt8: return static_cast<int8_t>(p[0]);
    case xcInt16: return static_cast<int16_t>(Rd16(p));
    case xcInt32: return Rd32(p);
    // Must stay a division by the same number as in XLate; multiplying by 0.01 could give a
    // neighbouring double.
    case xcHundredths: return Rd32(p) / 100.0;
    case xcTenThousandths: return Rd32(p) / 10000.0;
    case xcSingle: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case xcDouble:
    case xcFormulaFloat: return ReadDouble(p);
    default: return 0;
  }
}

int32_t TXLSCellMMU::GetStringIndex(const TXLSCellRef& ref) const {
  switch (ref.Code & 0x1F) {
    case xcSST16: return Rd16(ref.Data);
    case xcSST32: return Rd32(ref.Data);
    default: return -1;
  }
}

std::string_view TXLSCellMMU::GetString(const TXLSCellRef& ref) const {
  const int32_t i = GetStringIndex(ref);
  return i < 0 ? std::string_view() : FSST->ItemText(i);
}

// In a formula record the XF follows the options byte; in a fixed record it comes first.
int TXLSCellMMU::GetXF(const TXLSCellRef& ref) {
  if (!(ref.Code & CodeHasXF)) return 0;
  return Rd16(IsVariableCode(ref.Code) ? ref.Record + 1 : ref.Record);
}

double TXLSCellMMU::GetFormulaFloat(const TXLSCellRef& ref) {
  return (ref.Code & 0x1F) == xcFormulaFloat ? ReadDouble(ref.Data) : 0;
}

std::string_view TXLSCellMMU::GetFormulaString(const TXLSCellRef& ref) {
  if ((ref.Code & 0x1F) != xcFormulaString) return {};
  // The view points into the cell record, so it must be copied if it is to outlive the next store
  // or Clear.
  return std::string_view(reinterpret_cast<const char*>(ref.Data + 4), static_cast<uint32_t>(Rd32(ref.Data)));
}

bool TXLSCellMMU::GetFormulaBoolean(const TXLSCellRef& ref) {
  return (ref.Code & 0x1F) == xcFormulaBoolean && ref.Data[0] == 1;
}

uint8_t TXLSCellMMU::GetFormulaError(const TXLSCellRef& ref) {
  return (ref.Code & 0x1F) == xcFormulaError ? ref.Data[0] : 0;
}

namespace {

// The body of a formula record: count, kind, then the data.
const uint8_t* FormulaBody(const TXLSCellRef& ref) { return ref.Data + CachedBytes(ref.Data, ref.Code); }

std::string BodyText(const uint8_t* body) {
  const uint32_t n = static_cast<uint32_t>(Rd32(body));
  const uint8_t kind = body[4];
  const uint8_t* d = body + 5;
  if (kind == 1) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) AppendCodePointUtf8(s, d[i]);
    return s;
  }
  std::u16string w(n, u'\0');
  // The data may start at an odd address, so it is copied into the string rather than read as
  // char16_t in place.
  std::memcpy(w.data(), d, static_cast<size_t>(n) * 2);
  return Utf16ToUtf8(w);
}

}  // namespace

std::string TXLSCellMMU::GetFormulaText(const TXLSCellRef& ref) {
  // The cell must be a formula: FormulaBody does not check the code and would work out a wrong
  // offset for another kind.
  const uint8_t* body = FormulaBody(ref);
  switch (body[4]) {
    case 255: throw EXLSModelError("Formula is compiled");
    case 0:
    case 1: return BodyText(body);
    default: throw EXLSModelError("Invalid formula");
  }
}

const uint8_t* TXLSCellMMU::GetFormulaPtgs(const TXLSCellRef& ref, int32_t& count) {
  const uint8_t* body = FormulaBody(ref);
  if (body[4] != 255) throw EXLSModelError("Formula is not compiled");
  count = Rd32(body);
  // Points into the record and, like a ref, does not survive a change to the store.
  return body + 5;
}

// Kind 255 also marks array children and data tables, so true does not mean the bytes are formula
// tokens.
bool TXLSCellMMU::IsFormulaCompiled(const TXLSCellRef& ref) { return FormulaBody(ref)[4] == 255; }

void TXLSCellMMU::LoadFormula(const TXLSCellRef& ref, int col, int row) {
  TXLSFormulaHelper& f = *FFormula;
  // Everything is copied out of the record, so SetCellStyle can store the formula again over the
  // record it came from.
  f.Clear();
  f.Col = col;
  f.Row = row;
  const uint8_t options = ref.Record[0];
  // The low five bits hold the type; 0x40 and 0x80 tell which tails follow the body.
  f.FormulaType = static_cast<TXLSCellFormulaType>(options & 0x1F);
  f.XF = GetXF(ref);
  switch (ref.Code & 0x1F) {
    case xcFormulaFloat: f.ResultType = xctFloatFormula, f.Number = GetFormulaFloat(ref); break;
    case xcFormulaString: f.ResultType = xctStringFormula, f.CachedString = GetFormulaString(ref); break;
    case xcFormulaBoolean: f.ResultType = xctBooleanFormula, f.Boolean = GetFormulaBoolean(ref); break;
    default: f.ResultType = xctErrorFormula, f.Error = static_cast<TXw12CellError>(GetFormulaError(ref)); break;
  }
  const uint8_t* body = FormulaBody(ref);
  const uint32_t n = static_cast<uint32_t>(Rd32(body));
  const uint8_t kind = body[4];
  const uint8_t* d = body + 5;
  const uint8_t* tail;
  if (kind == 255) {
    // d[0] is the marker byte, so the fields start at d[1].
    if (f.FormulaType == xcftDataTable) {
      f.DataTableFlags = d[1];
      f.R1Col = Rd16(d + 2), f.R1Row = Rd32(d + 4), f.R2Col = Rd16(d + 8), f.R2Row = Rd32(d + 10);
    } else if (f.FormulaType >= xcftArrayChild) {
      f.MasterCol = Rd16(d + 1);
      f.MasterRow = Rd32(d + 3);
    } else {
      f.SetPtgsOwned(d, static_cast<int>(n));
    }
    tail = d + n;
  } else if (kind == 0 || kind == 1) {
    f.SetText(BodyText(body));
    // The tails begin where the text ends, and wide text takes two bytes for each unit counted.
    tail = d + (kind == 1 ? n : static_cast<size_t>(n) * 2);
  } else {
    throw EXLSModelError("Invalid stored formula");
  }
  // The area tail is 12 bytes, 2 + 4 for each corner, and comes before the data-table tail, so
  // tail must move past it first.
  if (options & 0x40) {
    f.SetRefArea(Rd16(tail), Rd32(tail + 2), Rd16(tail + 6), Rd32(tail + 8));
    tail += 12;
  }
  if (options & 0x80) {
    f.IsDataTable = true;
    f.DataTableFlags = tail[0];
    f.R1Col = Rd16(tail + 1), f.R1Row = Rd32(tail + 3), f.R2Col = Rd16(tail + 7), f.R2Row = Rd32(tail + 9);
  }
}

// --- used area, styles, iteration ------------------------------------------

TXLSAreaRec TXLSCellMMU::UsedArea() const {
  // A declared dimension adds only its first cell. If it starts at row 2, column 1 and the stored
  // cells span rows 5 to 9 and columns 3 to 4, the result is rows 2 to 9 and columns 1 to 4.
  const bool declared = FDimension.Row1 >= 0 && FDimension.Col1 >= 0;
  if (!declared) return FExtent;
  if (FExtent.Row1 < 0) return TXLSAreaRec{FDimension.Row1, FDimension.Row1, FDimension.Col1, FDimension.Col1};
  return TXLSAreaRec{std::min(FDimension.Row1, FExtent.Row1), std::max(FDimension.Row1, FExtent.Row2),
                     std::min(FDimension.Col1, FExtent.Col1), std::max(FDimension.Col1, FExtent.Col2)};
}

void TXLSCellMMU::SetCellStyle(int col, int row, int xf, TXLSCellRef& ref) {
  TXw12XF* x = CheckedXF(xf);
  const int old = GetXF(ref);
  TXw12XF* oldXF = CheckedXF(old);
  // Adding or dropping the XF field changes the record length, so only a change between two
  // non-zero XFs can be made in place.
  if (old != 0 && xf != 0) {
    // Same record length: the index is overwritten in place.
    uint8_t* at = const_cast<uint8_t*>(IsVariableCode(ref.Code) ? ref.Record + 1 : ref.Record);
    Wr16(at, static_cast<uint16_t>(xf));
    // The Store calls in the other branch count the new XF themselves through EndStore; here it
    // must be done by hand.
    if (x) FStyleSheet->XFEditor->UseXF(x);
  } else {
    switch (ref.Code & 0x1F) {
      case xcBlankCode: StoreBlank(col, row, xf); break;
      case xcBoolean: StoreBoolean(col, row, GetBoolean(ref), xf); break;
      case xcError: StoreError(col, row, static_cast<TXw12CellError>(GetError(ref)), xf); break;
      case xcSST16:
      case xcSST32: StoreStringIndex(col, row, GetStringIndex(ref), xf); break;
      case xcFormulaFloat:
      case xcFormulaString:
      case xcFormulaBoolean:
      case xcFormulaError:
        // A formula is rebuilt through the shared helper, so whatever the caller had put into
        // FFormula is lost.
        LoadFormula(ref, col, row);
        FFormula->XF = xf;
        StoreFormula();
        break;
      default: StoreFloat(col, row, GetFloat(ref), xf); break;
    }
    // The record was written anew, so the caller's ref is pointed at its current place.
    FindCell(col, row, ref);
  }
  // Released last, after the new XF is counted, so giving a cell the XF it already has does not
  // drop its count to nothing in between.
  if (oldXF) FStyleSheet->XFEditor->ReleaseXF(oldXF);
}

void TXLSCellMMU::SetRowStyle(int row, int xf) {
  TXw12XF* x = CheckedXF(xf);
  // Also rejects a row outside the sheet, and selects the block that FindRow and GetOrAddRow work
  // on.
  SelectRow(row);
  const int r = row % RowsPerBlock;
  uint8_t* header = FBlockManager.FindRow(r);
  if (header) {
    if (TXw12XF* old = CheckedXF(Rd16(header + 1))) FStyleSheet->XFEditor->ReleaseXF(old);
  } else {
    header = FBlockManager.GetOrAddRow(r);
  }
  // The whole header returns to its defaults before the XF is set, so other settings it held are
  // lost.
  std::memcpy(header, DefaultRowHeader, RowHeaderSize);
  Wr16(header + 1, static_cast<uint16_t>(xf));
  FFindRow = -1;
  if (x) FStyleSheet->XFEditor->UseXF(x);
}

bool TXLSCellMMU::BeginIterate(int row) {
  // Row must be 0 or more. Starting one before it lets NextRow test the row itself first.
  FIterRow = row - 1;
  FIterLastRow = -1;
  // Searches backwards for the last row in use. It is fixed here, so rows added beyond it later
  // are not visited.
  for (int b = static_cast<int>(FBlocks.size()) - 1; b >= 0 && FIterLastRow < 0; --b) {
    const TXLSMMUBlock& block = FBlocks[static_cast<size_t>(b)];
    for (int r = RowsPerBlock - 1; r >= 0; --r)
      if (block.Offsets[static_cast<size_t>(r)] >= 0) {
        FIterLastRow = b * RowsPerBlock + r;
        break;
      }
  }
  return NextRow();
}

// Moves to the next row that has an entry and resets the column walk. A row can be there for its
// header alone, in which case NextCell returns false at once.
bool TXLSCellMMU::NextRow() {
  for (int r = FIterRow + 1; r <= FIterLastRow;) {
    const TXLSMMUBlock& block = FBlocks[static_cast<size_t>(r / RowsPerBlock)];
    if (!block.Buffer) {
      r = (r / RowsPerBlock + 1) * RowsPerBlock;  // pass over an empty block
      continue;
    }
    if (block.Offsets[static_cast<size_t>(r % RowsPerBlock)] >= 0) {
      FIterRow = r;
      FIterCol = -1;
      FIterPos = TXLSMMURunPos{};
      return true;
    }
    ++r;
  }
  // One past the last row, so IterRowHeader and NextCell also report the end.
  FIterRow = FIterLastRow + 1;
  return false;
}

const uint8_t* TXLSCellMMU::IterRowHeader() const {
  if (FIterRow < 0 || FIterRow > FIterLastRow) return nullptr;
  const TXLSMMUBlock& block = FBlocks[static_cast<size_t>(FIterRow / RowsPerBlock)];
  const int32_t off = block.Offsets[static_cast<size_t>(FIterRow % RowsPerBlock)];
  // The header lies six bytes into the row's data.
  return off < 0 ? nullptr : block.Buffer + off + 6;
}

bool TXLSCellMMU::NextCell() {
  if (FIterRow < 0 || FIterRow > FIterLastRow) return false;
  const TXLSMMUBlock& block = FBlocks[static_cast<size_t>(FIterRow / RowsPerBlock)];
  const int32_t off = block.Offsets[static_cast<size_t>(FIterRow % RowsPerBlock)];
  if (off < 0) return false;
  uint8_t code = 0;
  int found = 0;
  // Goes on from the column after the last one found, using the kept run position. The Store
  // methods do not reset that position, so the row must not gain or lose records between calls.
  const uint8_t* rec = TXLSMMUVectorIterator::FindFrom(block.Buffer + off, FIterCol + 1, FIterPos, code, found);
  if (!rec) return false;
  FIterCol = found;
  FIterCell = MakeRef(rec, code);
  return true;
}

void TXLSCellMMU::Clear() {
  for (TXLSMMUBlock& b : FBlocks) TXLSMMUBlockManager::FreeBlock(b);
  FBlocks.clear();
  // Set before SelectRow, which would otherwise trim a block whose buffer has just been freed.
  // SelectRow then creates block 0 again, as in the constructor.
  FCurrentBlock = -1;
  FDimension = TXLSAreaRec{};
  FExtent = TXLSAreaRec{};
  FFindRow = -1;
  FIterRow = FIterLastRow = FIterCol = -1;
  SelectRow(0);
}

int64_t TXLSCellMMU::EncodedBytes() const {
  int64_t n = 0;
  // Adds the bytes in use, while AllocatedBytes takes buffer capacities and the block table
  // itself.
  for (const TXLSMMUBlock& b : FBlocks) n += b.Size;
  return n;
}

int64_t TXLSCellMMU::AllocatedBytes() const {
  int64_t n = static_cast<int64_t>(FBlocks.capacity() * sizeof(TXLSMMUBlock));
  for (const TXLSMMUBlock& b : FBlocks) n += b.Capacity;
  return n;
}
