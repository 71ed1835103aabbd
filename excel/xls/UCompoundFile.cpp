/*
 * Reads a compound file (the OLE container around an XLS workbook) from bytes in memory and finds
 * where its streams lie. The constructor works in a fixed order: the header gives sizes and start
 * sectors, the FAT links sectors into chains, and the directory, the mini stream and the mini FAT
 * are found by following such chains. After that, FindEntry or FindStream gives an index,
 * StreamMap turns it into file offsets and ReadStream copies the bytes. Counts and links found in
 * the file are checked against its size, and a mismatch throws through Damaged.
 */
#include "excel/xls/UCompoundFile.h"

#include "core/UCharsetUtil.h"
#include "core/UUnicodeCase.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The special marks below lie above this number. As FSectorCount is capped at it, a test against
// the count turns the marks away too.
constexpr uint32_t MaxRegSect = 0xFFFFFFFA;
constexpr uint32_t DifSect = 0xFFFFFFFC;
constexpr uint32_t FatSect = 0xFFFFFFFD;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t NoStream = 0xFFFFFFFF;
constexpr size_t HeaderDIFATEntries = 109;
constexpr size_t DirEntrySize = 128;

std::string Num(uint64_t n) { return std::to_string(n); }

// Sectors of the given size that a stream of the given size fills. A
// version 4 file stores 64-bit sizes, so rounding up by adding first could
// wrap a size near 2^64 round to a count of none.
uint64_t SectorsFor(uint64_t size, uint64_t sectorSize) {
  // Example: 1025 bytes in sectors of 512 are 2 full sectors and a remainder, so 3.
  return size / sectorSize + (size % sectorSize != 0 ? 1 : 0);
}

}  // namespace

// Looks at the signature alone; a true answer does not mean that the rest of the file can be read.
bool TCompoundFile::IsCompoundFile(std::string_view bytes) {
  return bytes.size() >= sizeof(Signature) && std::memcmp(bytes.data(), Signature, sizeof(Signature)) == 0;
}

// Throws in every case, so the code after a call can rely on the condition just tested.
void TCompoundFile::Damaged(const std::string& what) { throw ECompoundFileError("Damaged compound file: " + what); }

// Builds the number byte by byte, so the result does not depend on the machine's byte order or on
// alignment.
uint32_t TCompoundFile::Dword(uint64_t offset) const {
  if (offset + 4 > FBytes.size()) Damaged("the file ends at offset " + Num(FBytes.size()));
  const auto* p = reinterpret_cast<const uint8_t*>(FBytes.data()) + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The header takes the place of one sector, so sector 0 starts one sector into the file: with
// shift 9, sector 2 is at 3 * 512 = 1536. The number is widened first, since the shift could
// overflow 32 bits.
uint64_t TCompoundFile::SectorOffset(uint32_t sector) const {
  return (static_cast<uint64_t>(sector) + 1) << FSectorShift;
}

TCompoundFile::TCompoundFile(std::string_view bytes) : FBytes(bytes) {
  ReadHeader();
  ReadFAT();
  ReadDirectory();
  ReadMiniFAT();
}

void TCompoundFile::ReadHeader() {
  if (FBytes.size() < 512) Damaged("the file is shorter than its header (" + Num(FBytes.size()) + " bytes)");
  if (!IsCompoundFile(FBytes)) Damaged("no compound-file signature");
  // Has no bounds check of its own; the offsets used with it lie within the 512 bytes tested
  // above.
  const auto word = [&](size_t o) {
    return static_cast<uint16_t>(static_cast<uint8_t>(FBytes[o]) | static_cast<uint8_t>(FBytes[o + 1]) << 8);
  };
  FMajorVersion = word(26);
  const uint16_t byteOrder = word(28);
  const uint16_t sectorShift = word(30);
  const uint16_t miniShift = word(32);
  if (FMajorVersion != 3 && FMajorVersion != 4) Damaged("major version " + Num(FMajorVersion));
  if (byteOrder != 0xFFFE) Damaged("byte order mark " + Num(byteOrder));
  if ((FMajorVersion == 3 && sectorShift != 9) || (FMajorVersion == 4 && sectorShift != 12))
    Damaged("sector shift " + Num(sectorShift) + " in version " + Num(FMajorVersion));
  if (miniShift != 6) Damaged("mini sector shift " + Num(miniShift));
  FSectorShift = sectorShift;
  FMiniSectorShift = miniShift;
  // A version 4 header fills a sector of 4096 bytes, more than the 512 tested so far. Without this
  // test the subtraction for FSectorCount could wrap.
  if (FBytes.size() < (uint64_t{1} << FSectorShift)) Damaged("the file is shorter than its header sector");
  FDirSectors = Dword(40);
  FFATSectors = Dword(44);
  FFirstDirSector = Dword(48);
  FMiniCutoff = Dword(56);
  FFirstMiniFATSector = Dword(60);
  FMiniFATSectors = Dword(64);
  FFirstDIFATSector = Dword(68);
  FDIFATSectors = Dword(72);
  if (FMiniCutoff != 4096) Damaged("mini stream cutoff " + Num(FMiniCutoff));
  const uint64_t sectorSize = uint64_t{1} << FSectorShift;
  // A last sector that is cut short still counts, as a stream may end inside it: 1000 bytes after
  // the header in sectors of 512 give (1000 + 511) / 512 = 2. Code that needs a whole sector
  // therefore tests for truncation itself.
  FSectorCount = (FBytes.size() - sectorSize + sectorSize - 1) / sectorSize;
  if (FSectorCount > MaxRegSect) FSectorCount = MaxRegSect;
  // Bounding the counts here keeps a damaged header from making ReadFAT reserve memory for far
  // more sectors than the file has.
  if (FFATSectors == 0 || FFATSectors > FSectorCount)
    Damaged(Num(FFATSectors) + " FAT sectors in a file of " + Num(FSectorCount) + " sectors");
  if (FDIFATSectors > FSectorCount)
    Damaged(Num(FDIFATSectors) + " DIFAT sectors in a file of " + Num(FSectorCount) + " sectors");
  if (FMiniFATSectors > FSectorCount)
    Damaged(Num(FMiniFATSectors) + " mini FAT sectors in a file of " + Num(FSectorCount) + " sectors");
  if (FMajorVersion == 4 && FDirSectors > FSectorCount)
    Damaged(Num(FDirSectors) + " directory sectors in a file of " + Num(FSectorCount) + " sectors");
}

void TCompoundFile::ReadFAT() {
  const uint64_t sectorSize = uint64_t{1} << FSectorShift;
  const uint32_t perSector = static_cast<uint32_t>(sectorSize / 4);
  // The FAT sectors: the first 109 listed in the header, the rest in the
  // DIFAT chain (the last entry of each DIFAT sector names the next one).
  std::vector<uint32_t> fatSectors;
  fatSectors.reserve(FFATSectors);
  for (size_t i = 0; i < HeaderDIFATEntries && fatSectors.size() < FFATSectors; ++i)
    fatSectors.push_back(Dword(76 + 4 * i));
  std::vector<bool> seen(FSectorCount, false);
  uint32_t difat = FFirstDIFATSector;
  uint32_t difatRead = 0;
  // Entered only when there are more than 109 FAT sectors; for smaller files the DIFAT start in
  // the header is not looked at.
  while (fatSectors.size() < FFATSectors) {
    if (difat == EndOfChain || difat == FreeSect)
      Damaged("the DIFAT lists " + Num(fatSectors.size()) + " of " + Num(FFATSectors) + " FAT sectors");
    if (difat >= FSectorCount) Damaged("DIFAT sector " + Num(difat) + " is beyond the end of the file");
    // Two guards: seen catches a sector met again, and difatRead holds the walk to the number of
    // DIFAT sectors the header states.
    if (seen[difat] || difatRead >= FDIFATSectors) Damaged("the DIFAT chain loops at sector " + Num(difat));
    seen[difat] = true;
    ++difatRead;
    const uint64_t base = SectorOffset(difat);
    if (base + sectorSize > FBytes.size()) Damaged("the file is truncated inside DIFAT sector " + Num(difat));
    // Stops one short of the end because the last entry is the link: a sector of 512 bytes lists
    // 127 FAT sectors.
    for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < FFATSectors; ++i)
      fatSectors.push_back(Dword(base + 4 * i));
    difat = Dword(base + 4 * (perSector - 1));
  }
  // The marks served the DIFAT walk; cleared, they now find FAT sectors listed twice.
  std::fill(seen.begin(), seen.end(), false);
  FFAT.resize(static_cast<size_t>(FFATSectors) * perSector);
  for (size_t k = 0; k < fatSectors.size(); ++k) {
    const uint32_t s = fatSectors[k];
    if (s >= FSectorCount) Damaged("FAT sector " + Num(s) + " is beyond the end of the file");
    if (seen[s]) Damaged("FAT sector " + Num(s) + " is listed twice");
    seen[s] = true;
    const uint64_t base = SectorOffset(s);
    if (base + sectorSize > FBytes.size()) Damaged("the file is truncated inside FAT sector " + Num(s));
    // The place in the list decides which sectors are described: with 128 entries a sector, the
    // link of sector 300 is entry 44 of the third FAT sector.
    std::memcpy(&FFAT[k * perSector], FBytes.data() + base, sectorSize);
  }
  // The bytes are little-endian; turn them round on a big-endian machine.
  if constexpr (std::endian::native == std::endian::big) {
    for (auto& v : FFAT) v = __builtin_bswap32(v);
  }
}

// Follows the links in table from start and returns the sectors in order. With wantAll it runs to
// the end mark and limit is not used; this suits the directory and the mini FAT. Otherwise it
// takes exactly limit sectors, worked out from a known size, and ignores what the chain holds
// beyond them. The table may be the FAT or the mini FAT, and sectorCount has to count sectors of
// the same kind.
std::vector<uint32_t> TCompoundFile::Chain(const std::vector<uint32_t>& table, uint32_t start,
                                           uint64_t sectorCount, uint64_t limit, bool wantAll,
                                           const char* what) const {
  std::vector<uint32_t> chain;
  if (limit > sectorCount && !wantAll) Damaged(std::string(what) + " needs more sectors than the file has");
  // Each step marks a new sector or throws, so a damaged table cannot keep the walk going for more
  // than sectorCount steps.
  std::vector<bool> seen(sectorCount, false);
  uint32_t cur = start;
  while (wantAll ? cur != EndOfChain : chain.size() < limit) {
    // With wantAll the loop condition has already dealt with the end mark, so any mark seen here
    // is out of place. Without it, the chain has ended before limit was reached.
    if (cur == EndOfChain || cur == FreeSect || cur == FatSect || cur == DifSect) {
      if (wantAll) Damaged(std::string(what) + " chain holds the mark " + Num(cur));
      Damaged(std::string(what) + " is larger than its chain of " + Num(chain.size()) + " sectors");
    }
    // Both bounds are needed: the table can describe more sectors than the file has, or fewer.
    if (cur >= sectorCount || cur >= table.size())
      Damaged(std::string(what) + " sector " + Num(cur) + " is beyond the end of the file");
    if (seen[cur]) Damaged(std::string(what) + " chain loops at sector " + Num(cur));
    seen[cur] = true;
    chain.push_back(cur);
    cur = table[cur];
  }
  return chain;
}

// Loads the entries in file order, so that an index into FEntries is the number the links use. A
// walk from the root then sets Reached and Parent, the two fields the searches by name rely on.
void TCompoundFile::ReadDirectory() {
  const uint64_t sectorSize = uint64_t{1} << FSectorShift;
  const std::vector<uint32_t> dirChain =
      Chain(FFAT, FFirstDirSector, FSectorCount, FSectorCount, true, "the directory");
  if (dirChain.empty()) Damaged("the directory is empty");
  const size_t perSector = sectorSize / DirEntrySize;
  FEntries.resize(dirChain.size() * perSector);
  for (size_t k = 0; k < dirChain.size(); ++k) {
    const uint64_t base = SectorOffset(dirChain[k]);
    if (base + sectorSize > FBytes.size())
      Damaged("the file is truncated inside directory sector " + Num(dirChain[k]));
    for (size_t e = 0; e < perSector; ++e) {
      const uint64_t o = base + e * DirEntrySize;
      const auto* p = reinterpret_cast<const uint8_t*>(FBytes.data()) + o;
      TCompoundEntry& entry = FEntries[k * perSector + e];
      entry.Type = p[66];
      const uint16_t nameBytes = static_cast<uint16_t>(p[64] | p[65] << 8);
      // An unused entry keeps its place, so that the numbers in links still fit, but its name is
      // not read.
      if (entry.Type != TCompoundEntry::etUnused) {
        if (nameBytes > 64 || (nameBytes & 1))
          Damaged("directory entry " + Num(k * perSector + e) + " has a name of " + Num(nameBytes) + " bytes");
        // The length includes the closing NUL: 10 bytes give 4 characters.
        const size_t units = nameBytes ? nameBytes / 2 - 1 : 0;
        for (size_t u = 0; u < units; ++u) entry.Name16.push_back(static_cast<char16_t>(p[2 * u] | p[2 * u + 1] << 8));
        entry.Name = Utf16ToUtf8(entry.Name16);
      }
      entry.Left = Dword(o + 68);
      entry.Right = Dword(o + 72);
      entry.Child = Dword(o + 76);
      entry.StartSector = Dword(o + 116);
      entry.Size = Dword(o + 120);
      // Version 3 files may leave garbage in the high half of the size.
      if (FMajorVersion == 4) entry.Size |= static_cast<uint64_t>(Dword(o + 124)) << 32;
    }
  }
  if (FEntries[0].Type != TCompoundEntry::etRoot) Damaged("the first directory entry is not the root");
  // Walk every storage's tree of children without recursion; an entry met
  // twice means the links loop.
  FEntries[0].Reached = true;
  std::vector<std::pair<uint32_t, int32_t>> pending;  // entry, parent storage
  if (FEntries[0].Child != NoStream) pending.emplace_back(FEntries[0].Child, 0);
  while (!pending.empty()) {
    const auto [id, parent] = pending.back();
    pending.pop_back();
    if (id >= FEntries.size()) Damaged("directory link to entry " + Num(id) + " beyond the directory");
    TCompoundEntry& entry = FEntries[id];
    if (entry.Reached) Damaged("the directory tree loops at entry " + Num(id));
    if (entry.Type != TCompoundEntry::etStorage && entry.Type != TCompoundEntry::etStream)
      Damaged("directory link to entry " + Num(id) + " of type " + Num(entry.Type));
    entry.Reached = true;
    entry.Parent = parent;
    // Left and Right lead to siblings, which share this entry's parent; Child leads one level
    // down, so there this entry becomes the parent.
    if (entry.Left != NoStream) pending.emplace_back(entry.Left, parent);
    if (entry.Right != NoStream) pending.emplace_back(entry.Right, parent);
    if (entry.Type == TCompoundEntry::etStorage && entry.Child != NoStream)
      pending.emplace_back(entry.Child, static_cast<int32_t>(id));
  }
}

// The root entry's size and start sector describe the mini stream, which holds the data of small
// streams. Its sectors are mapped to file offsets first, then the mini FAT is loaded. If there is
// no mini stream its size stays 0, and StreamMap rejects any small stream that is not empty.
void TCompoundFile::ReadMiniFAT() {
  const TCompoundEntry& root = FEntries[0];
  FMiniStream.SectorShift = FSectorShift;
  FMiniStream.Size = 0;
  if (root.Size == 0 || root.StartSector == EndOfChain) return;
  const uint64_t sectorSize = uint64_t{1} << FSectorShift;
  const uint64_t need = SectorsFor(root.Size, sectorSize);
  if (need > FSectorCount) Damaged("the mini stream size " + Num(root.Size) + " is beyond the end of the file");
  const std::vector<uint32_t> chain = Chain(FFAT, root.StartSector, FSectorCount, need, false, "the mini stream");
  FMiniStream.Size = root.Size;
  FMiniStream.SectorMap.reserve(chain.size());
  for (size_t k = 0; k < chain.size(); ++k) {
    const uint64_t off = SectorOffset(chain[k]);
    // The last sector need not be whole: for 700 bytes in sectors of 512 the second has to hold
    // only 188.
    const uint64_t bytes = std::min<uint64_t>(sectorSize, root.Size - k * sectorSize);
    if (off + bytes > FBytes.size()) Damaged("the file is truncated inside sector " + Num(chain[k]));
    FMiniStream.SectorMap.push_back(off);
  }
  // FMiniFAT stays empty then, and Chain throws for a small stream that needs it.
  if (FFirstMiniFATSector == EndOfChain || FFirstMiniFATSector == FreeSect) return;
  const std::vector<uint32_t> miniChain =
      Chain(FFAT, FFirstMiniFATSector, FSectorCount, FSectorCount, true, "the mini FAT");
  const uint32_t perSector = static_cast<uint32_t>(sectorSize / 4);
  FMiniFAT.resize(miniChain.size() * perSector);
  for (size_t k = 0; k < miniChain.size(); ++k) {
    const uint64_t base = SectorOffset(miniChain[k]);
    if (base + sectorSize > FBytes.size())
      Damaged("the file is truncated inside mini FAT sector " + Num(miniChain[k]));
    for (uint32_t i = 0; i < perSector; ++i) FMiniFAT[k * perSector + i] = Dword(base + 4 * i);
  }
}

// Searches the entries directly below the root, starting at 1 to pass over the root itself. The
// first match in file order wins and may be a storage; -1 means none.
int TCompoundFile::FindEntry(std::string_view name) const {
  for (size_t i = 1; i < FEntries.size(); ++i) {
    const TCompoundEntry& e = FEntries[i];
    if (e.Reached && e.Parent == 0 && SameTextFold(e.Name, name)) return static_cast<int>(i);
  }
  return -1;
}

// Unlike FindEntry it passes over a storage of the same name.
int TCompoundFile::FindStream(std::string_view name) const {
  for (size_t i = 1; i < FEntries.size(); ++i) {
    const TCompoundEntry& e = FEntries[i];
    if (e.Reached && e.Parent == 0 && e.Type == TCompoundEntry::etStream && SameTextFold(e.Name, name))
      return static_cast<int>(i);
  }
  return -1;
}

// Gives the file offset of each sector of a stream, in order, without copying data. The sectors
// may be mini or ordinary ones, so a caller has to take their size from the map's SectorShift. An
// index of -1 from a failed search throws here.
TCompoundStreamMap TCompoundFile::StreamMap(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= FEntries.size())
    throw ECompoundFileError("No directory entry " + Num(static_cast<uint64_t>(index)));
  const TCompoundEntry& e = FEntries[index];
  TCompoundStreamMap map;
  map.Size = e.Size;
  // The start sector of an empty stream is not looked at.
  if (e.Size == 0) {
    map.SectorShift = FSectorShift;
    return map;
  }
  // Entry 0 is left out because its data is the mini stream itself, which lies in ordinary sectors
  // however small it is.
  if (e.Size < FMiniCutoff && index != 0) {
    // A small stream lives in the mini stream: map its 64-byte sectors to
    // the file through the mini stream's own sectors.
    const uint64_t miniSize = uint64_t{1} << FMiniSectorShift;
    const uint64_t miniCount = SectorsFor(FMiniStream.Size, miniSize);
    const uint64_t need = SectorsFor(e.Size, miniSize);
    if (need > miniCount)
      Damaged("stream \"" + e.Name + "\" of " + Num(e.Size) + " bytes is larger than the mini stream");
    // The mini FAT numbers the 64-byte pieces of the mini stream, so the bound is miniCount and
    // not the file's sector count.
    const std::vector<uint32_t> chain =
        Chain(FMiniFAT, e.StartSector, miniCount, need, false, ("stream \"" + e.Name + "\"").c_str());
    map.SectorShift = FMiniSectorShift;
    map.SectorMap.reserve(chain.size());
    for (size_t k = 0; k < chain.size(); ++k) {
      const uint64_t at = static_cast<uint64_t>(chain[k]) << FMiniSectorShift;
      const uint64_t bytes = std::min<uint64_t>(miniSize, e.Size - k * miniSize);
      // miniCount includes a partly filled last piece, so a number within range can still reach
      // beyond the mini stream's end.
      if (at + bytes > FMiniStream.Size)
        Damaged("stream \"" + e.Name + "\" runs past the end of the mini stream");
      // Example: mini sector 10 starts at byte 640; in sectors of 512 that is 128 bytes into the
      // mini stream's second sector. A piece never crosses a sector border, since 64 divides both
      // sector sizes.
      map.SectorMap.push_back(FMiniStream.SectorMap[at >> FSectorShift] + (at & ((uint64_t{1} << FSectorShift) - 1)));
    }
    return map;
  }
  const uint64_t sectorSize = uint64_t{1} << FSectorShift;
  const uint64_t need = SectorsFor(e.Size, sectorSize);
  if (need > FSectorCount)
    Damaged("stream \"" + e.Name + "\" of " + Num(e.Size) + " bytes is larger than the file");
  const std::vector<uint32_t> chain =
      Chain(FFAT, e.StartSector, FSectorCount, need, false, ("stream \"" + e.Name + "\"").c_str());
  map.SectorShift = FSectorShift;
  map.SectorMap.reserve(chain.size());
  for (size_t k = 0; k < chain.size(); ++k) {
    const uint64_t off = SectorOffset(chain[k]);
    const uint64_t bytes = std::min<uint64_t>(sectorSize, e.Size - k * sectorSize);
    // ReadStream copies by these offsets without a test of its own, so the check has to stay here.
    if (off + bytes > FBytes.size())
      Damaged("the file is truncated inside sector " + Num(chain[k]) + " of stream \"" + e.Name + "\"");
    map.SectorMap.push_back(off);
  }
  return map;
}

std::string TCompoundFile::ReadStream(int index) const {
  const TCompoundStreamMap map = StreamMap(index);
  std::string out;
  // StreamMap has held the size to what the file's sectors can contain, so a false size in the
  // directory does not lead to a huge reservation.
  out.reserve(map.Size);
  const uint64_t sectorSize = uint64_t{1} << map.SectorShift;
  for (size_t k = 0; k < map.SectorMap.size(); ++k) {
    // Cuts the last piece to the stream's size: 1100 bytes in sectors of 512 are copied as 512,
    // 512 and 76.
    const uint64_t bytes = std::min<uint64_t>(sectorSize, map.Size - k * sectorSize);
    out.append(FBytes.data() + map.SectorMap[k], bytes);
  }
  return out;
}
