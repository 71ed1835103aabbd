/*
 * Keeps the cells of 256 rows in one growing byte buffer and finds them by walking runs. An added
 * cell goes through the vector manager, which appends it when its column lies at or past the row's
 * end and otherwise has the row rebuilt; both take space from the block manager, which shifts the
 * vectors behind and corrects their offsets. Both work on the block manager's current block, which
 * must be set first. An insertion may move the buffer, so addresses obtained earlier are then
 * stale.
 */
#include "excel/model/XLSMMU5.h"

#include <cstdlib>
#include <new>

#include "excel/model/XLSUtils5.h"

using namespace xlsmmu;

// --- block manager ---------------------------------------------------------

void TXLSMMUBlockManager::Reserve(int64_t size) {
  // Sizes and offsets are 32-bit, so a larger request is refused before anything changes.
  // Otherwise capacity grows by half, at least to 256 bytes: with 256 allocated, a need for 300
  // gives 384.
  if (size > INT32_MAX) throw EXLSModelError("Row block too large");
  if (size <= Block->Capacity) return;
  int64_t cap = Block->Capacity + Block->Capacity / 2;
  if (cap < size) cap = size;
  if (cap < 256) cap = 256;
  if (cap > INT32_MAX) cap = INT32_MAX;
  auto* p = static_cast<uint8_t*>(std::realloc(Block->Buffer, static_cast<size_t>(cap)));
  if (!p) throw std::bad_alloc();
  Block->Buffer = p;
  Block->Capacity = static_cast<int32_t>(cap);
}

void TXLSMMUBlockManager::Trim() {
  if (!Block || Block->Capacity == Block->Size) return;
  if (Block->Size == 0) {
    FreeBlock(*Block);
    return;
  }
  // If shrinking fails, the old buffer is still valid and large enough, so nothing needs to be
  // done.
  if (auto* p = static_cast<uint8_t*>(std::realloc(Block->Buffer, static_cast<size_t>(Block->Size)))) {
    Block->Buffer = p;
    Block->Capacity = Block->Size;
  }
}

// Offsets keep their values, so they must be reset before the block's rows are looked up again.
void TXLSMMUBlockManager::FreeBlock(TXLSMMUBlock& block) {
  std::free(block.Buffer);
  block.Buffer = nullptr;
  block.Size = 0;
  block.Capacity = 0;
}

uint8_t* TXLSMMUBlockManager::GetVector(int rowInBlock) const {
  const int32_t off = Block->Offsets[static_cast<size_t>(rowInBlock)];
  return off < 0 ? nullptr : Block->Buffer + off;
}

uint8_t* TXLSMMUBlockManager::FindRow(int rowInBlock) const {
  uint8_t* vec = GetVector(rowInBlock);
  return vec ? vec + 6 : nullptr;
}

uint8_t* TXLSMMUBlockManager::GetOrAddRow(int rowInBlock) {
  if (uint8_t* h = FindRow(rowInBlock)) return h;
  const int32_t off = AppendVector(rowInBlock, VectorPrefix);
  uint8_t* vec = Block->Buffer + off;
  // A column count of 0 makes VectorSize return just the prefix and makes Add keep this header.
  std::memset(vec, 0, VectorPrefix);
  Wr32(vec + 2, VectorPrefix);
  std::memcpy(vec + 6, DefaultRowHeader, RowHeaderSize);
  return vec + 6;
}

// Vectors lie in the order they were added, not by row. The new bytes are uninitialised.
int32_t TXLSMMUBlockManager::AppendVector(int rowInBlock, int64_t size) {
  Reserve(Block->Size + size);
  const int32_t off = Block->Size;
  Block->Size = static_cast<int32_t>(Block->Size + size);
  Block->Offsets[static_cast<size_t>(rowInBlock)] = off;
  return off;
}

uint8_t* TXLSMMUBlockManager::InsertBytes(int rowInBlock, int64_t at, int64_t n) {
  const int32_t oldSize = Block->Size;
  Reserve(oldSize + n);
  uint8_t* buf = Block->Buffer;
  // An insertion at the very end of the buffer moves nothing. Otherwise, with vectors at 0, 40 and
  // 90, inserting 8 bytes into the one at 40 changes only 90, to 98; rows marked -1 lie below
  // every real offset and stay untouched.
  if (at < oldSize) {
    std::memmove(buf + at + n, buf + at, static_cast<size_t>(oldSize - at));
    // Every vector behind the row's vector moves up.
    const int32_t mine = Block->Offsets[static_cast<size_t>(rowInBlock)];
    for (int32_t& off : Block->Offsets)
      if (off > mine) off = static_cast<int32_t>(off + n);
  }
  Block->Size = static_cast<int32_t>(oldSize + n);
  return buf;
}

uint8_t* TXLSMMUBlockManager::ResizeVector(int rowInBlock, int64_t oldSize, int64_t newSize) {
  const int32_t mine = Block->Offsets[static_cast<size_t>(rowInBlock)];
  const int64_t end = mine + oldSize;
  if (newSize >= oldSize) return InsertBytes(rowInBlock, end, newSize - oldSize);
  // Shrinking drops the vector's last d bytes by pulling the following vectors over them; the
  // capacity stays until Trim.
  const int64_t d = oldSize - newSize;
  uint8_t* buf = Block->Buffer;
  std::memmove(buf + end - d, buf + end, static_cast<size_t>(Block->Size - end));
  for (int32_t& off : Block->Offsets)
    if (off > mine) off = static_cast<int32_t>(off - d);
  Block->Size = static_cast<int32_t>(Block->Size - d);
  return buf;
}

// --- iterator --------------------------------------------------------------

const uint8_t* TXLSMMUVectorIterator::Find(const uint8_t* vec, int col, TXLSMMURunPos& pos, uint8_t& code) {
  if (col < 0 || col >= ColumnCount(vec)) return nullptr;
  // A saved position serves only forward searches in the same, unchanged vector; an earlier column
  // restarts at the first run.
  if (col < pos.Col || pos.Offset < VectorPrefix) pos = TXLSMMURunPos{};
  // Runs start at or before the last run's offset (in the vector's prefix).
  const int64_t last = LastRunOffset(vec);
  while (pos.Offset <= last) {
    const uint8_t* p = vec + pos.Offset;
    const uint8_t b = p[0];
    if (b == 0) return nullptr;  // never written by the store
    if (b & 0x80) {
      const int k = b & 0x7F;
      // The position stays at the gap, so a later search for a column beyond it resumes here.
      if (col < pos.Col + k) return nullptr;  // inside a gap
      pos.Col += k;
      pos.Offset += 1;
      continue;
    }
    const uint8_t c = p[1];
    if (c & CodeVariable) {
      if (col == pos.Col) {
        code = c;
        return p;
      }
      pos.Col += 1;
    } else {
      // With a run of five 8-byte cells starting at column 3, column 5 is found at p + 2 + 2 * 8,
      // 18 bytes into the run.
      if (col < pos.Col + b) {
        code = c;
        return p + 2 + static_cast<int64_t>(col - pos.Col) * RecordSizes[c];
      }
      pos.Col += b;
    }
    pos.Offset = static_cast<int32_t>(pos.Offset + RunLength(p));
  }
  return nullptr;
}

const uint8_t* TXLSMMUVectorIterator::FindFrom(const uint8_t* vec, int col, TXLSMMURunPos& pos, uint8_t& code,
                                               int& foundCol) {
  if (col < 0) col = 0;
  if (col < pos.Col || pos.Offset < VectorPrefix) pos = TXLSMMURunPos{};
  const int count = ColumnCount(vec);
  const int64_t last = LastRunOffset(vec);
  while (col < count && pos.Offset <= last) {
    const uint8_t* p = vec + pos.Offset;
    const uint8_t b = p[0];
    if (b == 0) return nullptr;
    if (b & 0x80) {
      const int k = b & 0x7F;
      // Raising col to the first column after the gap makes the next cell run match: asking for
      // column 1 in a gap over columns 0 to 2 yields column 3.
      if (col < pos.Col + k) col = pos.Col + k;  // pass over the gap
      pos.Col += k;
      pos.Offset += 1;
      continue;
    }
    const uint8_t c = p[1];
    const int cells = (c & CodeVariable) ? 1 : b;
    if (col < pos.Col + cells) {
      code = c;
      foundCol = col;
      return (c & CodeVariable) ? p : p + 2 + static_cast<int64_t>(col - pos.Col) * RecordSizes[c];
    }
    pos.Col += cells;
    pos.Offset = static_cast<int32_t>(pos.Offset + RunLength(p));
  }
  return nullptr;
}

// --- vector manager --------------------------------------------------------

namespace {

uint8_t* WriteRun(uint8_t* p, uint8_t code, bool variable, uint32_t len) {
  if (variable) return p + WriteVariableHeader(p, code, len);
  p[0] = 1;
  p[1] = code;
  return p + 2;
}

}  // namespace

uint8_t* TXLSMMUVectorManager::AddFixed(int rowInBlock, int col, uint8_t code, const uint8_t* defaultHeader) {
  return Add(rowInBlock, col, code, false, 0, defaultHeader);
}

uint8_t* TXLSMMUVectorManager::AddVariable(int rowInBlock, int col, uint8_t code, uint32_t len,
                                           const uint8_t* defaultHeader) {
  return Add(rowInBlock, col, code, true, len, defaultHeader);
}

// Handles four cases: no vector, an empty vector, a column at or past the end, and a column
// inside. defaultHeader matters only in the first. The column count is 16 bits, so col must stay
// below 65535. Only the rebuild clears the returned data bytes; otherwise the caller has to write
// them all.
uint8_t* TXLSMMUVectorManager::Add(int rowInBlock, int col, uint8_t code, bool variable, uint32_t len,
                                   const uint8_t* defaultHeader) {
  TXLSMMUBlock& block = *FBlocks.Block;
  const int64_t cellBytes = variable ? VariableHeader(len) + static_cast<int64_t>(len) : 2 + RecordSizes[code];
  int32_t off = block.Offsets[static_cast<size_t>(rowInBlock)];
  if (off < 0) {
    // A new vector: prefix, the default row header, gaps, the cell.
    const int gap = GapBytes(col);
    // For column 300 the gap takes three bytes, FF FF AE, for 127 + 127 + 46 empty columns.
    off = FBlocks.AppendVector(rowInBlock, VectorPrefix + gap + cellBytes);
    uint8_t* vec = block.Buffer + off;
    Wr16(vec, static_cast<uint16_t>(col + 1));
    Wr32(vec + 2, VectorPrefix + gap);
    std::memcpy(vec + 6, defaultHeader, RowHeaderSize);
    uint8_t* p = vec + VectorPrefix;
    p += WriteGap(p, col);
    return WriteRun(p, code, variable, len);
  }
  uint8_t* vec = block.Buffer + off;
  const int count = ColumnCount(vec);
  if (count == 0) {
    // An empty vector (made by GetOrAddRow): its header is kept.
    const int gap = GapBytes(col);
    vec = FBlocks.InsertBytes(rowInBlock, off + VectorPrefix, gap + cellBytes) + off;
    Wr16(vec, static_cast<uint16_t>(col + 1));
    Wr32(vec + 2, VectorPrefix + gap);
    uint8_t* p = vec + VectorPrefix;
    p += WriteGap(p, col);
    return WriteRun(p, code, variable, len);
  }
  if (col >= count) {
    const int64_t size = VectorSize(vec);
    const int32_t last = LastRunOffset(vec);
    // Joining keeps the last-run offset, as only the run's cell count grows. A count of 128 would
    // set the gap bit, hence the limit, and a variable last run does not match because its stored
    // code carries 0x80.
    if (col == count && !variable && vec[last] < MaxRunCells && vec[last + 1] == code) {
      // The next column joins the last run.
      const int64_t s = RecordSizes[code];
      vec = FBlocks.InsertBytes(rowInBlock, off + size, s) + off;
      ++vec[last];
      Wr16(vec, static_cast<uint16_t>(col + 1));
      return vec + size;
    }
    const int skipped = col - count;
    const int gap = GapBytes(skipped);
    vec = FBlocks.InsertBytes(rowInBlock, off + size, gap + cellBytes) + off;
    uint8_t* p = vec + size;
    p += WriteGap(p, skipped);
    // Must point at the cell's run and not at the gap before it, because VectorSize adds that
    // run's length to find the end.
    Wr32(vec + 2, static_cast<int32_t>(p - vec));
    Wr16(vec, static_cast<uint16_t>(col + 1));
    return WriteRun(p, code, variable, len);
  }
  TXLSMMURebuildVector rebuild;
  return rebuild.Rebuild(FBlocks, rowInBlock, col, code, variable, len);
}

// --- rebuild ---------------------------------------------------------------

uint8_t* TXLSMMURebuildVector::Rebuild(TXLSMMUBlockManager& blocks, int rowInBlock, int col, uint8_t code,
                                       bool variable, uint32_t len) {
  TXLSMMUBlock& block = *blocks.Block;
  const int32_t off = block.Offsets[static_cast<size_t>(rowInBlock)];
  const uint8_t* old = block.Buffer + off;
  const int64_t oldSize = VectorSize(old);
  const int count = ColumnCount(old);
  // The old bytes are copied out because the resize and the writing below overwrite them. Five
  // 8-byte cells in columns 0 to 4 take 54 bytes with the prefix; a 1-byte cell put in column 2
  // splits the run into 2, 1 and 2 cells, and the vector shrinks to 51.
  FScratch.assign(old, old + oldSize);
  FEntries.assign(static_cast<size_t>(count), TEntry{});

  // Decode: one entry per column.
  int c = 0;
  int64_t p = VectorPrefix;
  while (p < oldSize) {
    const uint8_t* r = FScratch.data() + p;
    if (r[0] == 0) throw EXLSModelError("Rebuild ex mem error");
    if (r[0] & 0x80) {
      c += r[0] & 0x7F;
      p += 1;
      continue;
    }
    if (r[1] & CodeVariable) {
      const uint32_t l = VariableLength(r);
      if (c >= count) throw EXLSModelError("Rebuild ex mem error");
      FEntries[static_cast<size_t>(c)] = TEntry{static_cast<uint8_t>(r[1] & ~CodeVariable), true, l,
                                                p + VariableHeader(l)};
      ++c;
    } else {
      const uint8_t s = RecordSizes[r[1]];
      for (int i = 0; i < r[0]; ++i, ++c) {
        if (c >= count) throw EXLSModelError("Rebuild ex mem error");
        FEntries[static_cast<size_t>(c)] = TEntry{r[1], false, s, p + 2 + static_cast<int64_t>(i) * s};
      }
    }
    p += RunLength(r);
  }
  // Overwriting the entry drops the column's former cell; Data of -1 marks the one without old
  // bytes.
  FEntries[static_cast<size_t>(col)] =
      TEntry{code, variable, variable ? len : RecordSizes[code], -1};

  // The size of the canonical encoding.
  auto runOf = [&](size_t i) {
    // Entries hold codes without the variable flag, so equal codes alone do not prove a fixed
    // cell; the Variable test keeps such a cell out of the run.
    size_t k = 1;
    const TEntry& e = FEntries[i];
    while (k < MaxRunCells && i + k < FEntries.size() && FEntries[i + k].Code == e.Code &&
           !FEntries[i + k].Variable)
      ++k;
    return k;
  };
  // This pass has to walk the entries exactly as the writing pass does, or the final check throws.
  // The last column holds a cell, so no gap is left over at the end.
  int64_t newSize = VectorPrefix;
  int gap = 0;
  for (size_t i = 0; i < FEntries.size();) {
    const TEntry& e = FEntries[i];
    if (!e.Code) {
      ++gap;
      ++i;
      continue;
    }
    newSize += GapBytes(gap);
    gap = 0;
    if (e.Variable) {
      newSize += VariableHeader(e.Length) + static_cast<int64_t>(e.Length);
      ++i;
    } else {
      const size_t k = runOf(i);
      newSize += 2 + static_cast<int64_t>(k) * e.Length;
      i += k;
    }
  }

  uint8_t* vec = blocks.ResizeVector(rowInBlock, oldSize, newSize) + off;
  std::memcpy(vec, FScratch.data(), VectorPrefix);  // column count and row header stay
  uint8_t* out = vec + VectorPrefix;
  uint8_t* result = nullptr;
  int32_t lastRun = VectorPrefix;
  gap = 0;
  auto put = [&](const TEntry& e) {
    // The new cell is zeroed, and its address becomes the result even when its length is 0.
    if (e.Data < 0) {
      std::memset(out, 0, e.Length);
      result = out;
    } else if (e.Length) {
      std::memcpy(out, FScratch.data() + e.Data, e.Length);
    }
    out += e.Length;
  };
  for (size_t i = 0; i < FEntries.size();) {
    const TEntry& e = FEntries[i];
    if (!e.Code) {
      ++gap;
      ++i;
      continue;
    }
    out += WriteGap(out, gap);
    gap = 0;
    lastRun = static_cast<int32_t>(out - vec);
    if (e.Variable) {
      out += WriteVariableHeader(out, e.Code, e.Length);
      put(e);
      ++i;
    } else {
      const size_t k = runOf(i);
      out[0] = static_cast<uint8_t>(k);
      out[1] = e.Code;
      out += 2;
      for (size_t j = 0; j < k; ++j) put(FEntries[i + j]);
      i += k;
    }
  }
  Wr32(vec + 2, lastRun);
  if (out - vec != newSize || !result) throw EXLSModelError("Rebuild ex mem error");
  return result;
}
