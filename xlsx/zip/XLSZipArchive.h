#pragma once
// The ZIP archive under an XLSX or XLSM package: finds the directory of
// entries in a seekable stream, looks entries up by name and hands out
// read-only streams of their uncompressed bytes (stored or deflated).
// No ZIP64. Reading is bounded: an entry never delivers more than its
// declared size, and all entries of one archive together never more than
// the archive's inflate limit.
//
// Writing: OpenWrite, then entries added whole (AddFromStream) or written
// through a deflating stream (BeginFile / EndFile), then Close, which writes
// the central directory. Anything that would need ZIP64 fails instead.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/UDateTimeUtil.h"
#include "core/UException.h"
#include "core/UStream.h"

// The default inflate limit of an archive: 4 GiB.
constexpr uint64_t kXLSZipInflateLimit = uint64_t(4) << 30;

struct TLocalFileHeader {
  uint32_t Signature = 0;
  uint16_t VersionNeeded = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint32_t DosDateTime = 0;  // time in the low word, date in the high word
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
};

// A local file header with its name and extra field, and where the entry's
// data begins.
struct TLocalFile {
  TLocalFileHeader Header;
  std::string FileName;
  std::string ExtraField;
  int64_t DataPos = 0;
};

struct TCentralDirectoryFileHeader {
  uint32_t Signature = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeeded = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint32_t DosDateTime = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalAttributes = 0;
  uint32_t ExternalAttributes = 0;
  uint32_t LocalHeaderOffset = 0;
};

struct TCentralDirectoryFile {
  TCentralDirectoryFileHeader Header;
  std::string FileName;
  std::string ExtraField;
  std::string Comment;
};

struct TEndOfCentralDir {
  uint32_t Signature = 0;
  uint16_t DiskNumber = 0;
  uint16_t CentralDirDisk = 0;
  uint16_t EntriesOnDisk = 0;
  uint16_t TotalEntries = 0;
  uint32_t CentralDirSize = 0;
  uint32_t CentralDirOffset = 0;
  uint16_t CommentLength = 0;
};

// A DOS date-time as a date-time value; 0 when it is not a calendar value.
TDateTime DosDateTimeToDateTime(uint32_t dosDateTime);
// A time as the local DOS date-time; times before 1980 give 1980-01-01 0:00,
// times after 2107 give 2107-12-31 23:59:58.
uint32_t UnixTimeToDosDateTime(std::time_t time);

// The message of everything that would need ZIP64.
inline constexpr std::string_view kXLSZip64Message = "ZIP64 archives are not supported";
// Raises kXLSZip64Message.
[[noreturn]] void RaiseZip64();

// What an archive without ZIP64 can hold. Tests lower them to reach them
// without gigabytes of data.
struct TXLSZipWriteLimits {
  uint32_t MaxEntries = 0xFFFF;
  uint64_t MaxEntrySize = 0xFFFFFFFF;  // compressed and uncompressed
  uint64_t MaxOffset = 0xFFFFFFFF;     // of local headers and the central directory
};

// The clock written entries are dated by.
using TXLSZipClock = std::function<std::time_t()>;

// The entry name a writer stores: backslashes become "/", a drive ("C:/")
// and a network server and share ("//server/share/") at the start of the
// name are dropped.
std::string NormalizeZipPath(std::string_view name);
// The folder part of a name: up to and including the last "/" when a "."
// follows it, else the whole name.
std::string ZipFolderOf(std::string_view name);
// Entry names are byte strings compared without regard to the case of
// ASCII letters; a backslash and "/" count as the same.
bool SameZipName(std::string_view a, std::string_view b);
// Whether a name is all ASCII (else it is stored flagged as UTF-8).
bool IsAsciiZipName(std::string_view name);
// The normalised name of a new entry; raises for an empty or too long name
// and for one that isTaken says is in the archive already.
std::string CheckedZipEntryName(std::string_view name, const std::function<bool(const std::string&)>& isTaken);

class TXLSZipArchive;
class TXLSZipFile;
class TCompressionStream;

// Reads one entry from its start: the data stream of an open entry. Reads
// at its own archive offsets, so several readers never disturb each other;
// holds one zlib window and one read buffer.
class TXLSZipEntryReader : public TStream {
 public:
  explicit TXLSZipEntryReader(TXLSZipFile& entry);
  ~TXLSZipEntryReader() override;
  TXLSZipEntryReader(const TXLSZipEntryReader&) = delete;
  TXLSZipEntryReader& operator=(const TXLSZipEntryReader&) = delete;
  // Uncompressed bytes; 0 at the end. Raises when the data is longer or
  // shorter than declared, damaged, or over the archive's inflate limit.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Any position within the entry (backwards by reading again from the start).
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;

 private:
  void Restart();
  bool FillInput();
  void Finish();
  [[noreturn]] void RaiseDamaged(const char* reason);
  [[noreturn]] void RaiseShorter();
  [[noreturn]] void RaiseLarger();

  TXLSZipFile& FEntry;
  TXLSZipArchive& FArchive;
  bool FDeflated;
  struct TInflate;
  std::unique_ptr<TInflate> FZ;
  std::unique_ptr<unsigned char[]> FInput;
  uint64_t FInPos = 0;  // compressed bytes taken from the archive
  uint64_t FOut = 0;    // uncompressed bytes delivered
  uint32_t FCrc = 0;
  bool FStreamEnd = false;
  bool FInputEnded = false;
  bool FFinished = false;
};

// One entry of the archive.
class TXLSZipFile : public TStream {
 public:
  explicit TXLSZipFile(TXLSZipArchive& owner) : FOwner(owner) {}
  ~TXLSZipFile() override;

  // Makes the data stream: stored and deflated entries; none for other
  // methods (the first Read then raises "ZIP file is not open"). Raises
  // "ZIP entry \"<name>\" is encrypted" for an encrypted entry.
  void Open();
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Raises "Not implemented, write".
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t GetSize() override { return UncompressedSize(); }
  void CloseData();
  // Copies the whole uncompressed entry into target.
  void SaveToStream(TStream& target);

  // The name as the archive knows it (its local header's), bytes as written.
  const std::string& Name() const { return FLocalFile.FileName; }
  TDateTime DateTime() const { return FDateTime; }
  bool Encrypted() const { return FEncrypted; }
  bool Directory() const { return FDirectory; }
  int CompressionOption() const { return FCompressionOption; }
  uint16_t Method() const { return FLocalFile.Header.Method; }
  int64_t UncompressedSize() const { return FLocalFile.Header.UncompressedSize; }
  int64_t CompressedSize() const { return FLocalFile.Header.CompressedSize; }
  uint32_t Crc32() const { return FLocalFile.Header.Crc32; }
  int64_t DataPos() const { return FLocalFile.DataPos; }
  const TCentralDirectoryFile& CentralDir() const { return FCentralDir; }
  const TLocalFile& LocalFile() const { return FLocalFile; }
  TXLSZipArchive& Owner() const { return FOwner; }

 private:
  friend class TXLSZipArchive;
  void SetFromDirectory(const TCentralDirectoryFile& record);

  TXLSZipArchive& FOwner;
  TDateTime FDateTime = 0;
  bool FEncrypted = false;
  bool FDirectory = false;
  int FCompressionOption = 5;
  TCentralDirectoryFile FCentralDir;
  TLocalFile FLocalFile;
  std::unique_ptr<TXLSZipEntryReader> FData;
};

class TXLSZipArchive {
 public:
  TXLSZipArchive();
  ~TXLSZipArchive();
  TXLSZipArchive(const TXLSZipArchive&) = delete;
  TXLSZipArchive& operator=(const TXLSZipArchive&) = delete;

  // Closes, then reads the directory of stream (kept, not owned, until Close).
  // Raises "File is not a valid ZIP file", "Unknown zip file", "ZIP64
  // archives are not supported". A stream with no ZIP structure at all gives
  // an empty archive.
  void LoadFromStream(TStream& stream);
  void Close();
  // The first entry whose name equals name, ASCII letters without case; -1.
  int IndexOf(std::string_view name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSZipFile& GetItems(int index) const;
  int Mode() const { return FMode; }
  const TEndOfCentralDir& EndOfCentralDir() const { return FEndOfCentralDir; }

  // Closes, then starts a new archive at the end of stream (kept, not owned,
  // until Close).
  void OpenWrite(TStream& stream);
  // Adds the rest of source as one entry: deflated, stored when nothing is
  // left. Raises "Duplicate file \"<name>\" in Zip", "There is an active
  // zip", kXLSZip64Message.
  void AddFromStream(std::string_view name, TStream& source);
  // Starts an entry whose bytes the caller writes into the returned stream;
  // EndFile finishes it. One entry at a time ("There is an active zip").
  std::unique_ptr<TCompressionStream> BeginFile(std::string_view name);
  void EndFile(TCompressionStream& stream);
  // Only the file-name part of added names is kept when off. On at creation.
  bool KeepPaths() const { return FKeepPaths; }
  void SetKeepPaths(bool on) { FKeepPaths = on; }
  bool CreateFolderEntries() const { return FCreateFolderEntries; }
  void SetCreateFolderEntries(bool on) { FCreateFolderEntries = on; }
  void SetClock(TXLSZipClock clock) { FClock = std::move(clock); }
  void SetWriteLimits(const TXLSZipWriteLimits& limits) { FLimits = limits; }
  // What new archives start with.
  static void SetDefaultClock(TXLSZipClock clock);
  static TXLSZipClock DefaultClock();
  static void SetDefaultWriteLimits(const TXLSZipWriteLimits& limits);
  static TXLSZipWriteLimits DefaultWriteLimits();
  int64_t EndOfCentralDirPos() const { return FEndOfCentralDirPos; }
  int LocalHeaderCount() const { return FLocalHeaderCount; }

  // The inflate limit: bytes all entries together may deliver.
  void SetInflateLimit(uint64_t limit) { FInflateLimit = limit; }
  uint64_t InflateLimit() const { return FInflateLimit; }
  uint64_t Inflated() const { return FInflated; }
  // The limit new archives start with (kXLSZipInflateLimit unless changed).
  static void SetDefaultInflateLimit(uint64_t limit);
  static uint64_t DefaultInflateLimit();

  // For the entries: reads at a position of the archive stream; the bytes
  // read (fewer only at its end).
  int64_t ReadAt(int64_t position, void* buffer, int64_t count);
  // For the entries: counts delivered bytes against the inflate limit.
  void Deliver(uint64_t count);

 private:
  void ReadDirectory();
  bool FindEndOfCentralDir();
  bool ReadCentralDir();
  void ReadLocalHeaders();
  bool ReadLocalHeader(int64_t offset, TLocalFile& local);
  void ScanLocalHeaders();
  bool SkipDeferredData(TLocalFile& local, int64_t& next);
  void AddEntry(TLocalFile local, int64_t offset, uint32_t externalAttributes);
  // The name an added entry gets, checked against the others.
  std::string EntryNameFor(std::string_view name) const;
  void AddFolders(const std::string& name);
  void CheckWritable() const;
  TLocalFile NewEntry(std::string_view name);
  void WriteAt(int64_t position, const void* buffer, int64_t count);
  void WriteLocalHeader(const TLocalFile& local, int64_t offset);
  void RegisterEntry(TLocalFile local, int64_t offset);
  void WriteCentralDir();
  friend class TCompressionStream;

  int FMode = 0;
  TStream* FStream = nullptr;
  int64_t FSize = 0;
  int64_t FEndOfCentralDirPos = -1;
  TEndOfCentralDir FEndOfCentralDir;
  int FLocalHeaderCount = 0;
  bool FCreateFolderEntries = true;
  bool FKeepPaths = true;
  uint64_t FInflateLimit;
  uint64_t FInflated = 0;
  std::vector<std::unique_ptr<TXLSZipFile>> FItems;
  // Writing: where the next entry goes, and the entry being written.
  int64_t FDataEnd = 0;
  TCompressionStream* FActive = nullptr;
  TXLSZipClock FClock;
  TXLSZipWriteLimits FLimits;
};

// The deflating stream of an entry being written (BeginFile): write-only,
// bytes go into the archive's stream behind the entry's local header.
class TCompressionStream : public TStream {
 public:
  ~TCompressionStream() override;
  // Raises "ZIP entry stream is closed" once the entry has ended or its
  // archive has closed.
  int64_t Write(const void* buffer, int64_t count) override;
  // Raises "Not implemented, read".
  int64_t Read(void* buffer, int64_t count) override;
  // Only tells the position (bytes written so far).
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(FIn); }
  const std::string& Name() const { return FLocal.FileName; }

 private:
  friend class TXLSZipArchive;
  TCompressionStream(TXLSZipArchive& archive, TLocalFile local, int64_t offset);
  void Deflate(int flush);
  // Finishes the data; the entry's final local header.
  TLocalFile Finish();

  TXLSZipArchive* FArchive;
  TLocalFile FLocal;
  int64_t FOffset;  // of the local header
  struct TDeflate;
  std::unique_ptr<TDeflate> FZ;
  uint64_t FIn = 0;
  uint64_t FOut = 0;
  uint32_t FCrc = 0;
};

// The stream OpenFile hands out: opens the entry for reading, closes it when
// destroyed. Each owner stream reads independently.
class TXLSOwnerStream : public TStream {
 public:
  TXLSOwnerStream(TXLSZipFile& entry, std::string_view name);
  // Without a data stream (a method other than stored or deflate) these
  // raise "ZIP file is not open".
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Write(const void* buffer, int64_t count) override { return FEntry.Write(buffer, count); }
  // The entry's declared uncompressed size.
  int64_t GetSize() override { return FEntry.UncompressedSize(); }
  TXLSZipFile& Entry() const { return FEntry; }
  const std::string& Name() const { return FName; }

 private:
  TXLSZipFile& FEntry;
  std::string FName;
  std::unique_ptr<TXLSZipEntryReader> FData;
};

// What the package layer sees of a ZIP archive.
class TXLSZipArchiveIntf {
 public:
  virtual ~TXLSZipArchiveIntf() = default;
  virtual int Count() = 0;
  virtual void OpenRead(TStream& stream) = 0;
  virtual int IndexOf(std::string_view name) = 0;
  // Raises "Can not find file <name> in ZIP". The caller owns the stream.
  virtual std::unique_ptr<TStream> OpenFile(std::string_view name) = 0;
  // A new deflated entry and the stream to write its bytes into; CloseFile
  // finishes it ("Stream is not TCompressionStream" for any other stream).
  virtual std::unique_ptr<TStream> CreateFile(std::string_view path) = 0;
  virtual std::unique_ptr<TStream> CreateFileIn(std::string_view folder, std::string_view name) = 0;
  virtual void CloseFile(std::unique_ptr<TStream> stream) = 0;
  // Adds the whole stream, from its start, as one entry.
  virtual void AddFile(std::string_view path, TStream& stream) = 0;
  virtual void AddFileIn(std::string_view folder, std::string_view name, TStream& stream) = 0;
  virtual void OpenWrite(TStream& stream) = 0;
  // Writing: writes the central directory.
  virtual void Close() = 0;
};

// The path rules of the writing operations: one trailing "/" of the folder
// and one leading "/" of the name are dropped, then the two are joined with
// "/" (the name alone without a folder).
std::string ZipEntryPathIn(std::string_view folder, std::string_view name);
// The path split at its last "/" (a "/" in front, or none, leaves the
// folder empty), then joined as above.
std::string ZipEntryPath(std::string_view path);

// The interface over TXLSZipArchive.
class TXLSZipArchiveIntfXLS : public TXLSZipArchiveIntf {
 public:
  int Count() override { return FArchive.Count(); }
  void OpenRead(TStream& stream) override { FArchive.LoadFromStream(stream); }
  int IndexOf(std::string_view name) override { return FArchive.IndexOf(name); }
  std::unique_ptr<TStream> OpenFile(std::string_view name) override;
  std::unique_ptr<TStream> CreateFile(std::string_view path) override;
  std::unique_ptr<TStream> CreateFileIn(std::string_view folder, std::string_view name) override;
  void CloseFile(std::unique_ptr<TStream> stream) override;
  void AddFile(std::string_view path, TStream& stream) override;
  void AddFileIn(std::string_view folder, std::string_view name, TStream& stream) override;
  void OpenWrite(TStream& stream) override;
  void Close() override { FArchive.Close(); }
  TXLSZipArchive& Archive() { return FArchive; }

 private:
  TXLSZipArchive FArchive;
};
