#pragma once
// The ZIP interface over libzip, the platform's own ZIP library: the second
// implementation of TXLSZipArchiveIntf, chosen by the package layer's
// platform-ZIP switch. The caller sees what TXLSZipArchiveIntfXLS shows:
// the same messages, names as byte strings compared without regard to the
// case of ASCII letters, entries that never deliver more than their declared
// size, the archive's inflate limit, CRC checks and no ZIP64.
//
// Entries written through it are spooled into one temporary file until
// Close, when libzip writes the archive into the stream, starting at its end
// (offsets in the archive count from there).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "XLSZipArchive.h"

struct zip;

class TXLSZipArchiveIntfLibZip : public TXLSZipArchiveIntf {
 public:
  TXLSZipArchiveIntfLibZip();
  ~TXLSZipArchiveIntfLibZip() override;

  int Count() override;
  // The directory is checked by TXLSZipArchive first: its messages for a
  // damaged or ZIP64 directory. Raises "File is not a valid ZIP file" for an
  // archive libzip cannot read. A stream without an end record (no ZIP
  // structure, or cut off) gives an empty archive.
  void OpenRead(TStream& stream) override;
  int IndexOf(std::string_view name) override;
  std::unique_ptr<TStream> OpenFile(std::string_view name) override;
  std::unique_ptr<TStream> CreateFile(std::string_view path) override;
  std::unique_ptr<TStream> CreateFileIn(std::string_view folder, std::string_view name) override;
  void CloseFile(std::unique_ptr<TStream> stream) override;
  void AddFile(std::string_view path, TStream& stream) override;
  void AddFileIn(std::string_view folder, std::string_view name, TStream& stream) override;
  void OpenWrite(TStream& stream) override;
  void Close() override;

  // The name of entry index as stored.
  const std::string& Name(int index) const { return FNames.at(static_cast<size_t>(index)); }
  void SetClock(TXLSZipClock clock) { FClock = std::move(clock); }
  void SetWriteLimits(const TXLSZipWriteLimits& limits) { FLimits = limits; }
  void SetInflateLimit(uint64_t limit) { FInflateLimit = limit; }

  struct TState;  // shared with the entry streams

 private:
  void CheckWritable() const;
  // The checked name of a new entry.
  std::string EntryNameFor(std::string_view name) const;
  std::unique_ptr<TStream> CreateEntry(std::string_view path);
  void AddEntry(std::string_view path, TStream& stream);
  // Adds the spooled bytes [start, start + size) under name.
  void AddSpooled(const std::string& name, int64_t start, int64_t size);

  std::shared_ptr<TState> FState;
  std::vector<std::string> FNames;
  TXLSZipClock FClock;
  TXLSZipWriteLimits FLimits;
  uint64_t FInflateLimit;
};
