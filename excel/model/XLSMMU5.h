#pragma once
// The memory layout of the cell store: blocks of 256 rows, each one byte
// buffer holding a compact vector per row, each vector a sequence of runs of
// typed cell records.
//
// Row vector: column count (16-bit: last stored column + 1), offset of the
// last run from the vector start (32-bit), the 6-byte row header, then runs
// in column order from column 0:
//   0x80 + k            gap of k empty columns (k = 1..127)
//   k, code             fixed run: k cells of one code, each with the
//                       code's fixed data size
//   1, code | 0x80, L   variable cell: 16-bit data length L, then L bytes;
//                       L = 0xFFFF is followed by the real 32-bit length
// Cell codes: bits 0..4 the kind, 0x40 a 16-bit XF index comes first in the
// data, 0x80 a variable record in a run header.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace xlsmmu {

constexpr int RowsPerBlock = 256;
constexpr int VectorPrefix = 12;  // column count, last-run offset, row header
constexpr int RowHeaderSize = 6;
// A new row: no flags, format 0, outline level 0, height 300 twips.
constexpr uint8_t DefaultRowHeader[RowHeaderSize] = {0, 0, 0, 0, 300 & 0xFF, 300 >> 8};
constexpr int MaxRunCells = 127;
constexpr uint8_t CodeHasXF = 0x40;
constexpr uint8_t CodeVariable = 0x80;

inline uint16_t Rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline int32_t Rd32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Wr16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Wr32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// Fixed data sizes by cell code (XF index included for codes with 0x40).
constexpr std::array<uint8_t, 256> MakeRecordSizes() {
  std::array<uint8_t, 256> t{};
  const uint8_t sizes[13] = {0, 0, 1, 2, 4, 4, 4, 4, 8, 2, 4, 1, 1};
  for (int c = 1; c <= 12; ++c) {
    t[c] = sizes[c];
    t[c + 64] = static_cast<uint8_t>(sizes[c] + 2);
  }
  t[84] = 10;
  t[85] = 4;
  t[86] = 3;
  t[87] = 3;
  return t;
}
inline constexpr std::array<uint8_t, 256> RecordSizes = MakeRecordSizes();

// Bytes of the gap runs for g empty columns.
inline int GapBytes(int g) { return g <= 0 ? 0 : g / MaxRunCells + (g % MaxRunCells ? 1 : 0); }
// Writes the gap runs for g empty columns; returns the bytes written.
inline int WriteGap(uint8_t* p, int g) {
  int n = 0;
  for (; g >= MaxRunCells; g -= MaxRunCells) p[n++] = 0xFF;
  if (g > 0) p[n++] = static_cast<uint8_t>(0x80 + g);
  return n;
}

// Header bytes of a variable cell with L data bytes.
inline int VariableHeader(uint32_t len) { return len >= 0xFFFF ? 8 : 4; }
inline uint32_t VariableLength(const uint8_t* run) {
  const uint16_t l = Rd16(run + 2);
  return l == 0xFFFF ? static_cast<uint32_t>(Rd32(run + 4)) : l;
}
inline int WriteVariableHeader(uint8_t* p, uint8_t code, uint32_t len) {
  p[0] = 1;
  p[1] = static_cast<uint8_t>(code | CodeVariable);
  if (len >= 0xFFFF) {
    Wr16(p + 2, 0xFFFF);
    Wr32(p + 4, static_cast<int32_t>(len));
    return 8;
  }
  Wr16(p + 2, static_cast<uint16_t>(len));
  return 4;
}

// Length in bytes of the run at p (a gap, a fixed run or a variable cell).
inline int64_t RunLength(const uint8_t* p) {
  if (p[0] & 0x80) return 1;
  if (p[1] & CodeVariable) {
    const uint32_t l = VariableLength(p);
    return VariableHeader(l) + static_cast<int64_t>(l);
  }
  return 2 + static_cast<int64_t>(p[0]) * RecordSizes[p[1]];
}

inline uint16_t ColumnCount(const uint8_t* vec) { return Rd16(vec); }
inline int32_t LastRunOffset(const uint8_t* vec) { return Rd32(vec + 2); }
// Size of a whole vector.
inline int64_t VectorSize(const uint8_t* vec) {
  if (ColumnCount(vec) == 0) return VectorPrefix;
  const int32_t last = LastRunOffset(vec);
  return last + RunLength(vec + last);
}

}  // namespace xlsmmu

// One block of 256 rows.
struct TXLSMMUBlock {
  int32_t Size = 0;      // bytes used
  int32_t Capacity = 0;  // bytes allocated
  uint8_t* Buffer = nullptr;
  std::array<int32_t, xlsmmu::RowsPerBlock> Offsets;  // vector offsets, -1: no vector
  TXLSMMUBlock() { Offsets.fill(-1); }
};

// Works on the buffer of the current block.
class TXLSMMUBlockManager {
 public:
  void SetBlock(TXLSMMUBlock* block) { Block = block; }
  // The row's header, nil when the row has no vector.
  uint8_t* FindRow(int rowInBlock) const;
  // The row's header; a missing row gets an empty vector (column count 0)
  // whose header the caller fills.
  uint8_t* GetOrAddRow(int rowInBlock);
  uint8_t* GetVector(int rowInBlock) const;
  // Inserts n bytes at offset `at` of the buffer inside or at the end of the
  // row's vector; later vectors move up. Returns the buffer.
  uint8_t* InsertBytes(int rowInBlock, int64_t at, int64_t n);
  // Resizes the row's vector from oldSize to newSize bytes (its tail moves).
  uint8_t* ResizeVector(int rowInBlock, int64_t oldSize, int64_t newSize);
  // Appends a new vector of `size` bytes for the row; returns its offset.
  int32_t AppendVector(int rowInBlock, int64_t size);
  // Gives back the unused capacity of the buffer.
  void Trim();
  // Frees the buffer of a block.
  static void FreeBlock(TXLSMMUBlock& block);

  TXLSMMUBlock* Block = nullptr;

 private:
  void Reserve(int64_t size);
};

// A position inside a vector: the run and the column it starts at.
struct TXLSMMURunPos {
  int32_t Offset = xlsmmu::VectorPrefix;
  int32_t Col = 0;
};

// Walks the runs of a vector.
class TXLSMMUVectorIterator {
 public:
  // Finds the cell of a column, starting at `pos` when the column is not
  // before it. Returns the address of the cell's record (for a variable cell
  // its run header), the code and, for the caller's next search, the run
  // position; nil inside a gap or beyond the column count.
  static const uint8_t* Find(const uint8_t* vec, int col, TXLSMMURunPos& pos, uint8_t& code);
  // The first stored cell at or after column col; nil when there is none.
  static const uint8_t* FindFrom(const uint8_t* vec, int col, TXLSMMURunPos& pos, uint8_t& code, int& foundCol);
};

// Adds cells to the vector of one row of the current block.
class TXLSMMUVectorManager {
 public:
  explicit TXLSMMUVectorManager(TXLSMMUBlockManager& blocks) : FBlocks(blocks) {}
  // Adds a fixed-size cell; returns the address of its data (the caller
  // writes the XF index first for codes with 0x40, then the value).
  uint8_t* AddFixed(int rowInBlock, int col, uint8_t code, const uint8_t* defaultHeader);
  // Adds a variable cell of len data bytes; returns the address of its data.
  uint8_t* AddVariable(int rowInBlock, int col, uint8_t code, uint32_t len, const uint8_t* defaultHeader);

 private:
  uint8_t* Add(int rowInBlock, int col, uint8_t code, bool variable, uint32_t len, const uint8_t* defaultHeader);
  TXLSMMUBlockManager& FBlocks;
};

// Re-encodes a vector when a cell lands before its end.
class TXLSMMURebuildVector {
 public:
  // Replaces (or fills in) the cell of column col, col < column count, and
  // re-encodes the row in canonical form. Returns the new cell's data.
  uint8_t* Rebuild(TXLSMMUBlockManager& blocks, int rowInBlock, int col, uint8_t code, bool variable,
                   uint32_t len);

 private:
  struct TEntry {
    uint8_t Code = 0;  // 0: no cell
    bool Variable = false;
    uint32_t Length = 0;  // data bytes
    int64_t Data = -1;    // offset in the scratch copy; -1 for the new cell
  };
  std::vector<uint8_t> FScratch;
  std::vector<TEntry> FEntries;
};
