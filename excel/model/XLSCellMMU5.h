#pragma once
// The cells of one worksheet. Cells are not objects: the store keeps them in
// blocks of 256 rows, one compact vector per row (see XLSMMU5.h). Numbers
// take the smallest encoding that gives back the same double, texts are
// shared-string indexes, and each cell may carry the index of its format.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/model/XLSMMU5.h"
#include "excel/model/XLSUtils5.h"
#include "excel/model/Xw12DataSST5.h"
#include "excel/model/Xw12DataStyleSheet5.h"
#include "excel/model/Xw12Utils5.h"

// A found cell: its code (bits 0..4 the kind, 0x40 with an XF index) and the
// address of its value. Valid until the store changes.
struct TXLSCellRef {
  uint8_t Code = 0;
  const uint8_t* Record = nullptr;  // start of the cell's bytes (XF index or options byte first)
  const uint8_t* Data = nullptr;    // the value
};

// Number encodings (cell codes without the XF flag).
enum : uint8_t {
  xcBlankCode = 1,
  xcInt8 = 2,
  xcInt16 = 3,
  xcInt32 = 4,
  xcHundredths = 5,
  xcTenThousandths = 6,
  xcSingle = 7,
  xcDouble = 8,
  xcSST16 = 9,
  xcSST32 = 10,
  xcBoolean = 11,
  xcError = 12,
  xcFormulaFloat = 20,
  xcFormulaString = 21,
  xcFormulaBoolean = 22,
  xcFormulaError = 23
};

// A number in its compact form: the code and the integer or the double.
struct TXLSXLate {
  uint8_t Code = xcDouble;
  int32_t Int = 0;
  double Float = 0;
};

// The formula cell being assembled before it is stored in one piece.
class TXLSFormulaHelper {
 public:
  TXLSFormulaHelper() { Clear(); }
  void Clear();
  // A1 area text, or empty to clear the target area.
  void SetRef(std::string_view areaText);
  void SetRefArea(int col1, int row1, int col2, int row2);
  // Uses the token buffer without owning it; the caller sets PtgsSize.
  void SetPtgs(const uint8_t* buffer);
  // Copies the tokens into a buffer of its own behind a leading byte 255.
  void SetPtgsCopy(const uint8_t* tokens, int count);
  // Copies the tokens behind a leading byte 254 and the 16-bit length of
  // extra data that follows them.
  void SetPtgsCopyExtra(const uint8_t* tokens, int count, const uint8_t* extra, int extraCount);
  // Copies the tokens as they are into a buffer of its own.
  void SetPtgsOwned(const uint8_t* tokens, int count);
  void SetR1(std::string_view cellText);
  void SetR2(std::string_view cellText);
  // "Invalid error value" for error 0.
  void SetError(TXw12CellError error);
  void SetText(std::string_view text);
  const uint8_t* Ptgs() const { return FPtgs; }

  int32_t Col = -1;
  int32_t Row = -1;
  uint16_t MasterCol = 0;
  int32_t MasterRow = 0;
  int32_t XF = 0;
  std::string FormulaText;
  bool Is8Bit = true;  // every character of the text is below U+0100
  int32_t PtgsSize = -1;  // -1: no tokens
  TXLSCellType ResultType = xctFloatFormula;
  TXLSCellFormulaType FormulaType = xcftNormal;
  uint16_t AreaCol1 = 0, AreaCol2 = 0;
  int32_t AreaRow1 = 0, AreaRow2 = 0;
  bool HasArea = false;
  double Number = 0;
  bool Boolean = false;
  TXw12CellError Error = errUnknown;
  std::string CachedString;
  uint16_t R1Col = 0, R2Col = 0;
  int32_t R1Row = 0, R2Row = 0;
  bool IsDataTable = false;
  uint8_t DataTableFlags = 0;

 private:
  const uint8_t* FPtgs = nullptr;
  std::vector<uint8_t> FOwned;
};

class TXLSCellMMU {
 public:
  TXLSCellMMU(int sheetIndex, TXw12DataStyleSheet* styleSheet, TXw12DataSST* sst);
  ~TXLSCellMMU();
  TXLSCellMMU(const TXLSCellMMU&) = delete;
  TXLSCellMMU& operator=(const TXLSCellMMU&) = delete;

  // Makes the block of the row current; True when the row has no vector yet.
  bool SelectRow(int row);
  TXLSMMUBlockManager* BlockManager() { return &FBlockManager; }

  // Store operations. Column 0..16383, row 0..1048575; the XF index must be
  // one of CellXFs ("List index out of bounds (N)").
  void StoreBlank(int col, int row, int xf);
  void StoreBoolean(int col, int row, bool value, int xf);
  void StoreError(int col, int row, TXw12CellError error, int xf);
  void StoreFloat(int col, int row, double value, int xf);
  void StoreString(int col, int row, std::string_view text, int xf);
  // The same taking the text's block over when the string table does not
  // hold the text yet (a long text is not copied).
  void StoreString(int col, int row, TTextBlock& text, int xf);
  // "Index out of range" for an index outside the shared strings.
  void StoreStringIndex(int col, int row, int32_t index, int xf);
  // Stores the helper's formula at its column and row.
  void StoreFormula();
  TXLSFormulaHelper* FormulaHelper() { return FFormula.get(); }

  bool FindCell(int col, int row, TXLSCellRef& ref);
  static TXLSCellType CellType(uint8_t code);
  static bool GetBoolean(const TXLSCellRef& ref);
  static uint8_t GetError(const TXLSCellRef& ref);
  static double GetFloat(const TXLSCellRef& ref);
  std::string_view GetString(const TXLSCellRef& ref) const;
  int32_t GetStringIndex(const TXLSCellRef& ref) const;
  static int GetXF(const TXLSCellRef& ref);
  static double GetFormulaFloat(const TXLSCellRef& ref);
  static std::string_view GetFormulaString(const TXLSCellRef& ref);
  static bool GetFormulaBoolean(const TXLSCellRef& ref);
  static uint8_t GetFormulaError(const TXLSCellRef& ref);
  // "Formula is compiled" for tokens, "Invalid formula" for another kind.
  static std::string GetFormulaText(const TXLSCellRef& ref);
  // "Formula is not compiled" for a text.
  static const uint8_t* GetFormulaPtgs(const TXLSCellRef& ref, int32_t& count);
  static bool IsFormulaCompiled(const TXLSCellRef& ref);
  // Reads a stored formula back into the helper ("Invalid stored formula").
  void LoadFormula(const TXLSCellRef& ref, int col, int row);

  // The number encoding: a compact code only when it decodes to the same
  // double, bit for bit; code 8 otherwise (and for 0 and (-1, 1e-8)).
  static TXLSXLate XLate(double value);

  // The declared dimension, kept as the file gives it.
  void SetDimension(const TXLSAreaRec& area) { FDimension = area; }
  const TXLSAreaRec& Dimension() const { return FDimension; }
  // First and last row and column of the stored cells; -1 without cells.
  const TXLSAreaRec& CellExtent() const { return FExtent; }
  // The area read from the sheet: the stored cells and the declared first
  // cell; a declared end beyond the cells is not read.
  TXLSAreaRec UsedArea() const;

  void SetCellStyle(int col, int row, int xf, TXLSCellRef& ref);
  void SetRowStyle(int row, int xf);

  // Iteration: BeginIterate moves to the first row from `row` on that has a
  // vector; NextRow to the next; NextCell to the next stored cell of the row.
  bool BeginIterate(int row);
  bool NextRow();
  bool NextCell();
  int IterRow() const { return FIterRow; }
  int IterCol() const { return FIterCol; }
  const TXLSCellRef& IterCell() const { return FIterCell; }
  // The current row's header (6 bytes), nil when none.
  const uint8_t* IterRowHeader() const;

  // Calls visit(row), rows ascending, for each row in which holds(cell) is
  // true for some stored cell, judging cells left to right up to the first
  // that holds. Runs of blank cells are passed over whole: rows and columns
  // that carry formats alone cost one look per run.
  template <class Holds, class Visit>
  void ForEachRowHolding(Holds&& holds, Visit&& visit) const;

  void Clear();

  // Memory: bytes of the encoded vectors, and bytes the store holds
  // (buffers with their spare capacity, and the block array).
  int64_t EncodedBytes() const;
  int64_t AllocatedBytes() const;

  int SheetIndex() const { return FSheetIndex; }
  TXw12DataSST* SST() const { return FSST; }
  TXw12DataStyleSheet* StyleSheet() const { return FStyleSheet; }
  static constexpr const uint8_t (&DefaultRowHeader)[xlsmmu::RowHeaderSize] = xlsmmu::DefaultRowHeader;
  // Lines kept for diagnostics; nothing fills them while loading.
  std::vector<std::string> DebugData;

 private:
  TXw12XF* CheckedXF(int xf) const;
  static void CheckCell(int col, int row);
  uint8_t* BeginStore(int col, int row, uint8_t code, TXw12XF* xf, int xfIndex);
  uint8_t* BeginStoreVariable(int col, int row, uint8_t code, uint32_t len, TXw12XF* xf, int xfIndex);
  void EndStore(int col, int row, TXw12XF* xf);
  static TXLSCellRef MakeRef(const uint8_t* record, uint8_t code);

  TXw12DataSST* FSST;
  TXw12DataStyleSheet* FStyleSheet;
  std::vector<TXLSMMUBlock> FBlocks;
  TXLSMMUBlockManager FBlockManager;
  TXLSMMUVectorManager FVectorManager{FBlockManager};
  int FCurrentBlock = -1;
  TXLSAreaRec FDimension;
  TXLSAreaRec FExtent;
  std::unique_ptr<TXLSFormulaHelper> FFormula;
  // FindCell's place: the row and run of the last search.
  int FFindRow = -1;
  TXLSMMURunPos FFindPos;
  // Iteration state.
  int FIterRow = -1;
  int FIterLastRow = -1;
  int FIterCol = -1;
  TXLSMMURunPos FIterPos;
  TXLSCellRef FIterCell;
  int FSheetIndex;
};

template <class Holds, class Visit>
void TXLSCellMMU::ForEachRowHolding(Holds&& holds, Visit&& visit) const {
  using namespace xlsmmu;
  for (size_t b = 0; b < FBlocks.size(); ++b) {
    const TXLSMMUBlock& block = FBlocks[b];
    if (!block.Buffer) continue;
    for (int r = 0; r < RowsPerBlock; ++r) {
      const int32_t off = block.Offsets[static_cast<size_t>(r)];
      if (off < 0) continue;
      // The rows are mostly out of the caches by now: the vectors a few rows
      // on are asked for while this one is looked at.
      constexpr int kAhead = 8;
      if (r + kAhead < RowsPerBlock && block.Offsets[static_cast<size_t>(r + kAhead)] >= 0)
        __builtin_prefetch(block.Buffer + block.Offsets[static_cast<size_t>(r + kAhead)]);
      const uint8_t* vec = block.Buffer + off;
      // Bounded by where the last run starts, which the vector's prefix
      // holds: the last run itself is not read unless it is reached.
      const int count = ColumnCount(vec);
      const int64_t last = LastRunOffset(vec);
      int col = 0;
      bool found = false;
      for (int64_t at = VectorPrefix; !found && col < count && at <= last;) {
        const uint8_t* p = vec + at;
        const uint8_t n = p[0];
        if (n == 0) break;  // never written by the store
        if (n & 0x80) {     // a gap
          col += n & 0x7F;
          at += 1;
          continue;
        }
        const uint8_t code = p[1];
        if (code & CodeVariable) {
          found = holds(MakeRef(p, code));
          col += 1;
        } else {
          if ((code & 0x1F) != xcBlankCode)
            for (int k = 0; k < n && !found; ++k) found = holds(MakeRef(p + 2 + k * RecordSizes[code], code));
          col += n;
        }
        at += RunLength(p);
      }
      if (found) visit(static_cast<int>(b) * RowsPerBlock + r);
    }
  }
}
