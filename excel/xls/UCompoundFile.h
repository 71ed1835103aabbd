#pragma once
// A read-only reader of OLE compound files (the container of XLS workbooks
// and other Office binary documents): the header, the FAT with its DIFAT
// sectors, the mini FAT and mini stream, and the directory tree.
//
// The reader works over bytes it does not own. Every sector id, chain and
// size is checked against those bytes before it is trusted; a broken file
// raises ECompoundFileError with "Damaged compound file: " and what was found,
// never reading outside the bytes and never looping.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"

BRINDLECAST_DECLARE_EXCEPTION(ECompoundFileError, Exception);

// Where the bytes of one stream lie: SectorMap[k] is the offset in the file
// bytes of the stream's k-th sector of (1 << SectorShift) bytes. Built once
// when the stream is opened, so reading at any position is one lookup.
struct TCompoundStreamMap {
  uint32_t SectorShift = 9;
  uint64_t Size = 0;
  std::vector<uint64_t> SectorMap;
};

// One entry of the directory.
struct TCompoundEntry {
  enum : uint8_t { etUnused = 0, etStorage = 1, etStream = 2, etRoot = 5 };
  std::string Name;        // UTF-8
  std::u16string Name16;   // as stored
  uint8_t Type = etUnused;
  uint32_t Left = 0, Right = 0, Child = 0;
  uint32_t StartSector = 0;
  uint64_t Size = 0;
  int32_t Parent = -1;     // the storage that holds it; -1 for the root
  bool Reached = false;    // reached by the walk from the root
};

class TCompoundFile {
 public:
  static constexpr uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

  // True when the bytes start with the compound-file signature.
  static bool IsCompoundFile(std::string_view bytes);

  // Reads the header, the FAT, the mini FAT and the directory of the bytes,
  // which must outlive the object.
  explicit TCompoundFile(std::string_view bytes);

  uint16_t MajorVersion() const { return FMajorVersion; }
  uint32_t SectorSize() const { return 1u << FSectorShift; }
  const std::vector<TCompoundEntry>& Entries() const { return FEntries; }

  // The stream of that name directly below the root storage, names compared
  // without regard to letter case (simple case folding over all of Unicode);
  // -1 when there is none.
  int FindStream(std::string_view name) const;
  // Any entry (stream or storage) of that name below the root storage.
  int FindEntry(std::string_view name) const;

  // The sector map of stream entry `index`, its size checked against its
  // chain and the file.
  TCompoundStreamMap StreamMap(int index) const;

  // Copies a whole stream (for tests and small streams).
  std::string ReadStream(int index) const;


 private:
  [[noreturn]] static void Damaged(const std::string& what);
  uint32_t Dword(uint64_t offset) const;
  uint64_t SectorOffset(uint32_t sector) const;
  // Follows a chain in `table` from `start`, at most `limit` sectors, each
  // below `sectorCount`; `what` names the chain in messages. With
  // `wantAll` false, stops after `limit` sectors without complaint.
  std::vector<uint32_t> Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t sectorCount,
                              uint64_t limit, bool wantAll, const char* what) const;
  void ReadHeader();
  void ReadFAT();
  void ReadDirectory();
  void ReadMiniFAT();

  std::string_view FBytes;
  uint16_t FMajorVersion = 0;
  uint32_t FSectorShift = 9;
  uint32_t FMiniSectorShift = 6;
  uint32_t FMiniCutoff = 4096;
  uint64_t FSectorCount = 0;  // sectors that start inside the file
  uint32_t FFATSectors = 0, FFirstDirSector = 0, FFirstMiniFATSector = 0, FMiniFATSectors = 0;
  uint32_t FFirstDIFATSector = 0, FDIFATSectors = 0, FDirSectors = 0;
  std::vector<uint32_t> FFAT;
  std::vector<uint32_t> FMiniFAT;
  std::vector<TCompoundEntry> FEntries;
  TCompoundStreamMap FMiniStream;  // the root's stream
};
