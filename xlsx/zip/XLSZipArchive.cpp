/*
 * Reads and writes ZIP packages on a caller's stream. Loading finds the central directory, or
 * rebuilds one by walking the local headers, and makes one entry object per record; entry readers
 * then inflate on demand, check size and CRC, and report the bytes they produce to an archive-wide
 * limit. Writing handles one entry at a time: a provisional header, deflated data, then the final
 * header over the first, and the directory follows when the archive is closed. Readers share the
 * archive's stream, so each access seeks first. Packages that need ZIP64 are refused in both
 * directions.
 */
#include "XLSZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace {

// ZIP numbers are little-endian, so this value stands in the stream as the bytes "P", "K", 3, 4.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
// Sizes of the fixed parts only; names, extra fields and comments of variable length follow them.
constexpr int64_t kLocalHeaderSize = 30;
constexpr int64_t kCentralHeaderSize = 46;
constexpr int64_t kEndSize = 22;
// The piece size for compressed input and for the deflater's output, not a limit on entries.
constexpr size_t kInputSize = 32768;

const std::string kZip64Message(kXLSZip64Message);
const char* const kNotValidMessage = "File is not a valid ZIP file";

// Process-wide defaults that the archive's constructor takes over; changing them later does not
// reach archives that already exist.
uint64_t gDefaultInflateLimit = kXLSZipInflateLimit;
TXLSZipClock gDefaultClock;  // empty: the system clock
TXLSZipWriteLimits gDefaultWriteLimits;

// Bit 11 declares the entry name to be UTF-8. NewEntry sets it just for names with bytes of 0x80
// and above.
constexpr uint16_t kUtf8NameFlag = 1 << 11;

// Writes byte by byte, so neither the machine's byte order nor the alignment of p matters: 0x1234
// becomes 34 12.
void Put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  // The casts come before the shifts: a byte of 0x80 or more moved up by 24 as a signed int would
  // run into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Needs 30 readable bytes at p and does not judge the signature; the caller compares it.
TLocalFileHeader DecodeLocalHeader(const unsigned char* p) {
  TLocalFileHeader h;
  h.Signature = Get32(p);
  h.VersionNeeded = Get16(p + 4);
  h.Flags = Get16(p + 6);
  h.Method = Get16(p + 8);
  // Two 16-bit fields read as one number: the time lands in the low half and the date in the high
  // half, as the DOS date functions below expect.
  h.DosDateTime = Get32(p + 10);
  h.Crc32 = Get32(p + 14);
  h.CompressedSize = Get32(p + 18);
  h.UncompressedSize = Get32(p + 22);
  h.NameLength = Get16(p + 26);
  h.ExtraLength = Get16(p + 28);
  return h;
}

// Needs 46 readable bytes at p; as with the local header, the signature is left to the caller.
TCentralDirectoryFileHeader DecodeCentralHeader(const unsigned char* p) {
  TCentralDirectoryFileHeader h;
  h.Signature = Get32(p);
  h.VersionMadeBy = Get16(p + 4);
  h.VersionNeeded = Get16(p + 6);
  h.Flags = Get16(p + 8);
  h.Method = Get16(p + 10);
  h.DosDateTime = Get32(p + 12);
  h.Crc32 = Get32(p + 16);
  h.CompressedSize = Get32(p + 20);
  h.UncompressedSize = Get32(p + 24);
  h.NameLength = Get16(p + 28);
  h.ExtraLength = Get16(p + 30);
  h.CommentLength = Get16(p + 32);
  h.DiskNumberStart = Get16(p + 34);
  h.InternalAttributes = Get16(p + 36);
  h.ExternalAttributes = Get32(p + 38);
  h.LocalHeaderOffset = Get32(p + 42);
  return h;
}

TEndOfCentralDir DecodeEnd(const unsigned char* p) {
  TEndOfCentralDir e;
  e.Signature = Get32(p);
  e.DiskNumber = Get16(p + 4);
  e.CentralDirDisk = Get16(p + 6);
  e.EntriesOnDisk = Get16(p + 8);
  e.TotalEntries = Get16(p + 10);
  e.CentralDirSize = Get32(p + 12);
  e.CentralDirOffset = Get32(p + 16);
  e.CommentLength = Get16(p + 20);
  return e;
}

// The extra field is a chain of blocks: a 2-byte id, a 2-byte length, then the data. A block with
// 5 data bytes at 0 puts the next one at 9. A rest shorter than 4 bytes, or a length that leads
// past the end, ends the search with false.
bool HasZip64Extra(std::string_view extra) {
  size_t i = 0;
  while (i + 4 <= extra.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data() + i);
    const uint16_t id = Get16(p);
    const uint16_t len = Get16(p + 2);
    if (id == 0x0001) return true;
    i += 4 + len;
  }
  return false;
}

// Names compare without regard to ASCII case, and a backslash (written by
// some Windows tools) stands for "/".
char FoldAscii(char c) {
  if (c == '\\') return '/';
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// For methods 8 and 9 the result is bits 1 and 2 of the flags: 0x0006 gives 3, and 0x0808 gives 0
// because the other bits are masked off. Other methods give 5, which the two bits can not produce.
int CompressionOptionOf(uint16_t method, uint16_t flags) {
  if (method != 8 && method != 9) return 5;
  return (flags >> 1) & 3;
}

[[noreturn]] void RaiseNotImplementedWrite() { throw Exception("Not implemented, write"); }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

void RaiseZip64() { throw Exception(std::string(kXLSZip64Message)); }

// "XL\Workbook.xml" equals "xl/workbook.xml". Folding maps one byte to one byte, so names of
// different length can be ruled out first; bytes outside ASCII must match exactly.
bool SameZipName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool IsAsciiZipName(std::string_view name) {
  for (unsigned char c : name)
    if (c >= 0x80) return false;
  return true;
}

// Normalises first, so that the checks see the name as it will be stored. A name can become empty
// on the way, for instance a bare "//server/share". The bound of 0xFFFF is what the header's
// 16-bit name length can hold, and isTaken is asked last, with a name that is otherwise valid.
std::string CheckedZipEntryName(std::string_view name, const std::function<bool(const std::string&)>& isTaken) {
  std::string normalized = NormalizeZipPath(name);
  if (normalized.empty()) throw Exception("Invalid file name \"" + std::string(name) + "\" in Zip");
  if (normalized.size() > 0xFFFF) throw Exception("File name too long in Zip: \"" + normalized.substr(0, 64) + "...\"");
  if (isTaken(normalized)) throw Exception("Duplicate file \"" + normalized + "\" in Zip");
  return normalized;
}

// Packs local time into DOS fields, the date in the high half. 2024-03-15 10:30:44 gives the date
// 44<<9 | 3<<5 | 15 = 0x586F and the time 10<<11 | 30<<5 | 22 = 0x53D6, together 0x586F53D6.
// Seconds are kept in steps of two, so 10:30:45 gives the same value.
uint32_t UnixTimeToDosDateTime(std::time_t time) {
  std::tm t{};
  if (!localtime_r(&time, &t) || t.tm_year < 80) return (1 << 21) | (1 << 16);  // 1980-01-01 0:00
  // The year field has 7 bits, so 1980 + 127 is the last year it can express; later times are
  // pinned to the end of the range.
  if (t.tm_year > 80 + 127) return 0xFF9FBF7D;                                    // 2107-12-31 23:59:58
  const uint32_t date = static_cast<uint32_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  const uint32_t clock = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  return (date << 16) | clock;
}

// Makes a relative name with "/" from a file path: "C:\docs\a.xml" becomes "docs/a.xml", and
// "\\server\share\x\a.xml" becomes "x/a.xml". The backslashes are replaced first, because the
// drive and share tests look for "/" alone. A single leading "/" is kept.
std::string NormalizeZipPath(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  // Only at the start of the name: "//" or ":/" further in are its own.
  const bool drive = s.size() >= 3 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':' && s[2] == '/';
  if (drive) s.erase(0, 3);
  if (s.compare(0, 2, "//") == 0) {
    // The server and the share after the "//".
    size_t at = 2;
    // Each round steps over one component. For "//server/share/x" the position goes from 2 to 9 to
    // 15; when a slash is missing, nothing is left of the name.
    for (int component = 0; component < 2 && at != std::string::npos; ++component) {
      const size_t slash = s.find('/', at);
      at = slash == std::string::npos ? std::string::npos : slash + 1;
    }
    s.erase(0, at == std::string::npos ? s.size() : at);
  }
  return s;
}

// A dot behind the last slash marks a file name: "xl/media/a.png" gives "xl/media/". Without one,
// or without a slash, the name comes back whole.
std::string ZipFolderOf(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (slash != std::string_view::npos && dot != std::string_view::npos && dot > slash)
    return std::string(name.substr(0, slash + 1));
  return std::string(name);
}

// Takes at most one slash from each side of the joint, so "xl/" and "/a.xml" give "xl/a.xml". An
// empty folder gives the name without a separator in front.
std::string ZipEntryPathIn(std::string_view folder, std::string_view name) {
  if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (folder.empty()) return std::string(name);
  return std::string(folder) + "/" + std::string(name);
}

std::string ZipEntryPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  // With the only slash at the start there is no folder part: "/a.xml" becomes "a.xml".
  if (slash == std::string_view::npos || slash == 0) return ZipEntryPathIn("", path);
  return ZipEntryPathIn(path.substr(0, slash), path.substr(slash + 1));
}

// The reverse of the packing above: the time 0x53D6 gives 10:30 and 22 * 2 = 44 seconds. Fields
// that form no valid date or time give 0 instead of an exception, so an all-zero stamp (month 0,
// day 0) does not stop a package from loading.
TDateTime DosDateTimeToDateTime(uint32_t dosDateTime) {
  const uint16_t time = static_cast<uint16_t>(dosDateTime & 0xFFFF);
  const uint16_t date = static_cast<uint16_t>(dosDateTime >> 16);
  const int year = (date >> 9) + 1980, month = (date >> 5) & 15, day = date & 31;
  const int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
  TDateTime d = 0, t = 0;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, 0, t)) return 0;
  return d + t;
}

// ---------------------------------------------------------------------------
// TXLSZipEntryReader

struct TXLSZipEntryReader::TInflate {
  // Zeroed, because inflateInit2 reads the allocator and input fields; null allocators select
  // zlib's own.
  z_stream Z{};
};

TXLSZipEntryReader::TXLSZipEntryReader(TXLSZipFile& entry)
    : FEntry(entry), FArchive(entry.Owner()), FDeflated(entry.Method() == 8) {
  if (FDeflated) {
    FZ = std::make_unique<TInflate>();
    // The negative window size selects raw deflate data: ZIP entries carry no zlib header or
    // trailer, and the CRC is checked by this class instead.
    if (inflateInit2(&FZ->Z, -MAX_WBITS) != Z_OK) {
      FZ.reset();
      throw Exception("ZIP entry " + Quoted(FEntry.Name()) + ": out of memory for inflating");
    }
    FInput.reset(new unsigned char[kInputSize]);
  }
}

TXLSZipEntryReader::~TXLSZipEntryReader() {
  if (FZ) inflateEnd(&FZ->Z);
}

void TXLSZipEntryReader::RaiseDamaged(const char* reason) {
  throw Exception("ZIP entry " + Quoted(FEntry.Name()) + " is damaged (" + reason + ")");
}

void TXLSZipEntryReader::RaiseShorter() {
  throw Exception("ZIP entry " + Quoted(FEntry.Name()) + " is shorter than its declared size");
}

void TXLSZipEntryReader::RaiseLarger() {
  throw Exception("ZIP entry " + Quoted(FEntry.Name()) + " is larger than its declared size");
}

// Goes back to the start of the entry for a backward seek. The archive's count of inflated bytes
// is not taken back, so data read a second time counts against the limit again.
void TXLSZipEntryReader::Restart() {
  FInPos = 0;
  FOut = 0;
  FCrc = 0;
  FStreamEnd = false;
  FInputEnded = false;
  FFinished = false;
  if (FZ) {
    inflateReset(&FZ->Z);
    // inflateReset leaves the input fields alone; bytes still waiting there belong to the old
    // position and would be inflated as the start of the data.
    FZ->Z.avail_in = 0;
    FZ->Z.next_in = nullptr;
  }
}

// Takes the next piece of compressed data; false when there is none.
bool TXLSZipEntryReader::FillInput() {
  const uint64_t compressed = static_cast<uint64_t>(FEntry.CompressedSize());
  if (FInputEnded || FInPos >= compressed) return false;
  // Bounded by the entry's compressed size, so the inflater is not fed the next header. An entry
  // of 40000 bytes comes in pieces of 32768 and 7232.
  const int64_t want = static_cast<int64_t>(std::min<uint64_t>(kInputSize, compressed - FInPos));
  const int64_t got = FArchive.ReadAt(FEntry.DataPos() + static_cast<int64_t>(FInPos), FInput.get(), want);
  if (got <= 0) {
    FInputEnded = true;  // the archive ends inside the entry
    return false;
  }
  FInPos += static_cast<uint64_t>(got);
  FZ->Z.next_in = FInput.get();
  FZ->Z.avail_in = static_cast<uInt>(got);
  return true;
}

// At the declared end: no further data may follow, and the CRC must match.
void TXLSZipEntryReader::Finish() {
  // Read comes here on each call at the end; once the checks have been gone through they are not
  // repeated.
  if (FFinished) return;
  const uint64_t size = static_cast<uint64_t>(FEntry.UncompressedSize());
  if (FDeflated) {
    unsigned char extra;
    // All declared bytes are out, but zlib may not have reached its end marker yet. It is run on
    // with room for a single byte: if that byte is filled, the data holds more than the entry
    // declares.
    while (!FStreamEnd) {
      FZ->Z.next_out = &extra;
      FZ->Z.avail_out = 1;
      if (FZ->Z.avail_in == 0) FillInput();
      const int ret = inflate(&FZ->Z, Z_NO_FLUSH);
      if (FZ->Z.avail_out == 0) RaiseLarger();
      if (ret == Z_STREAM_END) FStreamEnd = true;
      else if (ret == Z_BUF_ERROR) break;  // the data stops here: nothing more to deliver
      else if (ret != Z_OK) RaiseDamaged(FZ->Z.msg ? FZ->Z.msg : "inflate error");
    }
  } else if (static_cast<uint64_t>(FEntry.CompressedSize()) > size) {
    RaiseLarger();
  }
  FFinished = true;
  if (FCrc != FEntry.Crc32()) RaiseDamaged("CRC error");
}

// Returns at most the rest of the declared size and possibly fewer bytes than asked for, so
// callers loop. Zero means the end, or a count of zero or less; data that stops early raises
// instead of looking like an end.
int64_t TXLSZipEntryReader::Read(void* buffer, int64_t count) {
  const uint64_t size = static_cast<uint64_t>(FEntry.UncompressedSize());
  if (FOut >= size) {
    // An entry with a declared size of 0 comes straight here on its first read, so its CRC and any
    // surplus data are checked too.
    Finish();
    return 0;
  }
  if (count <= 0) return 0;
  const uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(count), size - FOut);
  uint64_t produced = 0;
  if (!FDeflated) {
    // Stored bytes are limited by both sizes. With 100 declared and 60 present, reads deliver up
    // to 60; the next one has n = 0, produces nothing and raises.
    const uint64_t available = std::min<uint64_t>(size, static_cast<uint64_t>(FEntry.CompressedSize()));
    const uint64_t n = std::min(want, available > FOut ? available - FOut : 0);
    if (n > 0) {
      const int64_t got =
          FArchive.ReadAt(FEntry.DataPos() + static_cast<int64_t>(FOut), buffer, static_cast<int64_t>(n));
      produced = got > 0 ? static_cast<uint64_t>(got) : 0;
    }
  } else {
    z_stream& z = FZ->Z;
    // zlib counts in 32-bit units.
    const uInt room = static_cast<uInt>(std::min<uint64_t>(want, std::numeric_limits<uInt>::max()));
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = room;
    while (z.avail_out > 0 && !FStreamEnd) {
      // With the input used up zlib may still hold output of its own: it is
      // asked once more, and only a call that gives nothing ends the read.
      if (z.avail_in == 0) FillInput();
      const uInt outBefore = z.avail_out;
      const int ret = inflate(&z, Z_NO_FLUSH);
      if (ret == Z_STREAM_END) {
        FStreamEnd = true;
      } else if (ret == Z_BUF_ERROR) {
        // There is room in the output here, so a call that can not go on with input at hand means
        // broken data, not missing data.
        if (z.avail_in > 0) RaiseDamaged("inflate error");
        if (z.avail_out == outBefore) break;  // nothing more to give: the data stops here
      } else if (ret != Z_OK) {
        RaiseDamaged(z.msg ? z.msg : "inflate error");
      }
    }
    produced = room - z.avail_out;
  }
  // A read that makes no progress before the declared end: the data is short.
  if (produced == 0) RaiseShorter();
  // Counted before the CRC and the position move on, using the bytes really produced and not the
  // size the header claims.
  FArchive.Deliver(produced);
  FCrc = static_cast<uint32_t>(crc32(FCrc, static_cast<const Bytef*>(buffer), static_cast<uInt>(produced)));
  FOut += produced;
  // Checked together with the last bytes, so a caller who reads just the declared size and never
  // asks for the end still gets the CRC error.
  if (FOut >= size) Finish();
  return static_cast<int64_t>(produced);
}

int64_t TXLSZipEntryReader::Write(const void*, int64_t) { RaiseNotImplementedWrite(); }

int64_t TXLSZipEntryReader::GetSize() { return FEntry.UncompressedSize(); }

// Deflated data has no random access, so a forward seek reads and drops bytes and a backward seek
// starts over: from 60 to 20 means a restart and 20 bytes read again. Targets outside 0 .. size
// are clamped. Skipped bytes go through Read, so they enter the CRC and the limit, and a seek to
// the end can raise a CRC error.
int64_t TXLSZipEntryReader::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t size = FEntry.UncompressedSize();
  int64_t target = origin == TSeekOrigin::soBeginning ? offset
                   : origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(FOut) + offset
                                                      : size + offset;
  target = std::clamp<int64_t>(target, 0, size);
  if (target == static_cast<int64_t>(FOut)) return target;
  if (target < static_cast<int64_t>(FOut)) Restart();
  unsigned char skip[8192];
  while (static_cast<int64_t>(FOut) < target) {
    const int64_t n = std::min<int64_t>(sizeof skip, target - static_cast<int64_t>(FOut));
    // Read gives at least one byte here or raises, so the loop moves forward on each round.
    Read(skip, n);
  }
  return target;
}

// ---------------------------------------------------------------------------
// TXLSZipFile

TXLSZipFile::~TXLSZipFile() = default;

// Takes over a directory record and derives the entry's properties from it: flag bit 0 means
// encrypted, and 0x10 in the external attributes is the DOS directory bit. The local header is set
// separately.
void TXLSZipFile::SetFromDirectory(const TCentralDirectoryFile& record) {
  FCentralDir = record;
  FDateTime = DosDateTimeToDateTime(record.Header.DosDateTime);
  FEncrypted = (record.Header.Flags & 1) != 0;
  FDirectory = (record.Header.ExternalAttributes & 0x10) != 0;
  FCompressionOption = CompressionOptionOf(record.Header.Method, record.Header.Flags);
}

void TXLSZipFile::Open() {
  // Drops an earlier reader, so that opening twice starts again at the first byte.
  CloseData();
  if ((FLocalFile.Header.Flags & 1) != 0 || FEncrypted)
    throw Exception("ZIP entry " + Quoted(Name()) + " is encrypted");
  // Other methods get no reader and no exception here; the next Read or Seek then raises "ZIP file
  // is not open".
  if (Method() == 0 || Method() == 8) FData = std::make_unique<TXLSZipEntryReader>(*this);
}

int64_t TXLSZipFile::Read(void* buffer, int64_t count) {
  if (!FData) throw Exception("ZIP file is not open");
  return FData->Read(buffer, count);
}

int64_t TXLSZipFile::Seek(int64_t offset, TSeekOrigin origin) {
  if (!FData) throw Exception("ZIP file is not open");
  return FData->Seek(offset, origin);
}

int64_t TXLSZipFile::Write(const void*, int64_t) { RaiseNotImplementedWrite(); }

void TXLSZipFile::CloseData() { FData.reset(); }

void TXLSZipFile::SaveToStream(TStream& target) {
  Open();
  // Closes the entry's reader on the way out even when a read or the target's write raises.
  struct TCloser {
    TXLSZipFile& F;
    ~TCloser() { F.CloseData(); }
  } closer{*this};
  std::unique_ptr<char[]> buffer(new char[65536]);
  // Read stops at the declared size and raises when the data is short, so
  // this loop always ends.
  for (;;) {
    const int64_t n = Read(buffer.get(), 65536);
    if (n <= 0) break;
    target.WriteBuffer(buffer.get(), n);
  }
}

// ---------------------------------------------------------------------------
// TXLSZipArchive

TXLSZipArchive::TXLSZipArchive()
    : FInflateLimit(gDefaultInflateLimit), FClock(gDefaultClock), FLimits(gDefaultWriteLimits) {}

// In write mode Close still has to write the directory, so the target stream must be alive here. A
// destructor may not let an exception out; callers who need to know about a failure call Close
// themselves beforehand.
TXLSZipArchive::~TXLSZipArchive() {
  try {
    Close();
  } catch (...) {
    // A directory that can no longer be written: the archive is left as it is.
  }
}

void TXLSZipArchive::SetDefaultInflateLimit(uint64_t limit) { gDefaultInflateLimit = limit; }
uint64_t TXLSZipArchive::DefaultInflateLimit() { return gDefaultInflateLimit; }
void TXLSZipArchive::SetDefaultClock(TXLSZipClock clock) { gDefaultClock = std::move(clock); }
TXLSZipClock TXLSZipArchive::DefaultClock() { return gDefaultClock; }
void TXLSZipArchive::SetDefaultWriteLimits(const TXLSZipWriteLimits& limits) { gDefaultWriteLimits = limits; }
TXLSZipWriteLimits TXLSZipArchive::DefaultWriteLimits() { return gDefaultWriteLimits; }

// Ends either mode and returns to the empty state; calling it on a closed archive changes nothing.
// In write mode this is the step that makes the package complete, since it writes the directory.
// Entry objects are destroyed here, so readers and owner streams made from them must not be used
// afterwards.
void TXLSZipArchive::Close() {
  if (FActive) {
    // An entry that was never ended is not part of the archive.
    FActive->FArchive = nullptr;
    // With both links cut, a later Write on that stream raises "closed", and its destructor leaves
    // the archive alone.
    FActive = nullptr;
  }
  if (FMode == 2) {
    // Whatever happens, the archive is closed afterwards.
    struct TReset {
      TXLSZipArchive& A;
      ~TReset() {
        // The mode goes to 0 before the inner Close, which then takes the plain reset below
        // instead of writing the directory again. An exception from WriteCentralDir still reaches
        // the caller.
        A.FMode = 0;
        A.Close();
      }
    } reset{*this};
    WriteCentralDir();
    return;
  }
  FItems.clear();
  FStream = nullptr;
  FMode = 0;
  FSize = 0;
  FEndOfCentralDirPos = -1;
  FEndOfCentralDir = TEndOfCentralDir{};
  FLocalHeaderCount = 0;
  FInflated = 0;
  FDataEnd = 0;
}

// Keeps a pointer to the stream, which has to outlive the reading of entries. A failure while the
// directory is read closes the archive before the exception goes on, so no half-filled item list
// remains.
void TXLSZipArchive::LoadFromStream(TStream& stream) {
  Close();
  FMode = 1;
  FStream = &stream;
  FSize = stream.GetSize();
  try {
    ReadDirectory();
  } catch (...) {
    Close();
    throw;
  }
}

// A linear search that gives the first match, so with duplicate names the earlier entry is found.
int TXLSZipArchive::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameZipName(FItems[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TXLSZipFile& TXLSZipArchive::GetItems(int index) const {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return *FItems[static_cast<size_t>(index)];
}

// The common way to the source stream. It seeks on each call, so several open readers can take
// turns without disturbing each other. The count is cut at the end of the stream, and callers
// compare the result with what they need: 30 bytes asked for 10 before the end gives 10.
int64_t TXLSZipArchive::ReadAt(int64_t position, void* buffer, int64_t count) {
  if (!FStream || position < 0 || position >= FSize || count <= 0) return 0;
  count = std::min(count, FSize - position);
  FStream->Seek(position, TSeekOrigin::soBeginning);
  int64_t done = 0;
  char* out = static_cast<char*>(buffer);
  // A stream may give fewer bytes than asked for; the loop goes on until the count is reached or
  // the stream gives nothing.
  while (done < count) {
    const int64_t n = FStream->Read(out + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// One total for the whole archive, not one per entry: with a limit of 1000, an entry of 600 bytes
// passes and a second of 500 raises at 1100. The sum is kept after a raise, so further reads raise
// as well.
void TXLSZipArchive::Deliver(uint64_t count) {
  FInflated += count;
  if (FInflated > FInflateLimit)
    throw Exception("ZIP package exceeds the inflate limit of " + std::to_string(FInflateLimit) + " bytes");
}

void TXLSZipArchive::ReadDirectory() {
  // The header scan is used just when no end record is found. An end record with a broken
  // directory behind it raises and does not fall back to the scan.
  if (FindEndOfCentralDir()) {
    if (!ReadCentralDir()) throw Exception(kNotValidMessage);
    ReadLocalHeaders();
  } else {
    ScanLocalHeaders();
  }
}

// Searches backwards from the last possible place of the end record over
// the positions a comment of up to 64 KiB leaves, never before the start.
bool TXLSZipArchive::FindEndOfCentralDir() {
  if (FSize < kEndSize) return false;
  // For a stream of 1,000,000 bytes the window is 66838 long and starts at 933162; a smaller
  // stream is searched whole.
  const int64_t span = std::min<int64_t>(FSize, kEndSize + 256 + 1024 + 65536);
  const int64_t base = FSize - span;
  std::vector<unsigned char> tail(static_cast<size_t>(span));
  if (ReadAt(base, tail.data(), span) != span) return false;
  int64_t candidate = FSize - kEndSize;
  while (candidate >= base) {
    const unsigned char* p = tail.data() + (candidate - base);
    if (p[0] != 'P') {
      candidate -= 1;
      continue;
    }
    if (Get32(p) == kEndSignature) {
      FEndOfCentralDirPos = candidate;
      FEndOfCentralDir = DecodeEnd(p);
      break;
    }
    // None of the three positions before a "P" can start the signature.
    candidate -= 4;
  }
  if (FEndOfCentralDirPos < 0) return false;

  // A ZIP64 end locator right before the end record, or ZIP64 markers in it.
  // The locator's signature alone may be bytes of an entry name: it counts
  // only when the ZIP64 end record it points to stands where it says.
  if (FEndOfCentralDirPos >= 20) {
    unsigned char locator[20];
    if (ReadAt(FEndOfCentralDirPos - 20, locator, 20) == 20 && Get32(locator) == kZip64LocatorSignature) {
      // The locator holds the 64-bit position of the ZIP64 end record in its bytes 8 to 15. That
      // record has 56 bytes at least and must fit in front of the locator.
      const uint64_t at = uint64_t(Get32(locator + 8)) | (uint64_t(Get32(locator + 12)) << 32);
      unsigned char sig[4];
      if (at + 56 <= uint64_t(FEndOfCentralDirPos - 20) &&
          ReadAt(static_cast<int64_t>(at), sig, 4) == 4 && Get32(sig) == kZip64EndSignature)
        throw Exception(kZip64Message);
    }
  }
  const TEndOfCentralDir& e = FEndOfCentralDir;
  // All ones in a field is the format's mark for a value moved to the ZIP64 record, so these can
  // not be taken as counts or offsets.
  if (e.EntriesOnDisk == 0xFFFF || e.TotalEntries == 0xFFFF || e.CentralDirSize == 0xFFFFFFFF ||
      e.CentralDirOffset == 0xFFFFFFFF)
    throw Exception(kZip64Message);
  return true;
}

// Walks the records from the directory offset, each one beginning where the comment of the one
// before ends. False means that the records do not fit the end record or the stream, which the
// caller turns into the "not a valid ZIP file" error.
bool TXLSZipArchive::ReadCentralDir() {
  int64_t pos = FEndOfCentralDir.CentralDirOffset;
  FItems.clear();
  unsigned char raw[kCentralHeaderSize];
  for (int i = 0; i < FEndOfCentralDir.EntriesOnDisk; ++i) {
    if (ReadAt(pos, raw, kCentralHeaderSize) != kCentralHeaderSize) return false;
    TCentralDirectoryFile record;
    record.Header = DecodeCentralHeader(raw);
    if (record.Header.Signature != kCentralSignature) return false;
    pos += kCentralHeaderSize;
    const int64_t variable =
        int64_t(record.Header.NameLength) + record.Header.ExtraLength + record.Header.CommentLength;
    // Checked before the strings are sized and read, which is why the results of the three reads
    // below need no test of their own.
    if (pos + variable > FSize) return false;
    record.FileName.resize(record.Header.NameLength);
    record.ExtraField.resize(record.Header.ExtraLength);
    record.Comment.resize(record.Header.CommentLength);
    ReadAt(pos, record.FileName.data(), record.Header.NameLength);
    pos += record.Header.NameLength;
    ReadAt(pos, record.ExtraField.data(), record.Header.ExtraLength);
    pos += record.Header.ExtraLength;
    ReadAt(pos, record.Comment.data(), record.Header.CommentLength);
    pos += record.Header.CommentLength;
    const TCentralDirectoryFileHeader& h = record.Header;
    // A 32-bit field of all ones alone could be a plain value; together with a ZIP64 block in the
    // extra field it says that the real number is kept there.
    if ((h.CompressedSize == 0xFFFFFFFF || h.UncompressedSize == 0xFFFFFFFF || h.LocalHeaderOffset == 0xFFFFFFFF) &&
        HasZip64Extra(record.ExtraField))
      throw Exception(kZip64Message);
    auto entry = std::make_unique<TXLSZipFile>(*this);
    entry->SetFromDirectory(record);
    FItems.push_back(std::move(entry));
  }
  return Count() == FEndOfCentralDir.TotalEntries;
}

// The local header at offset; false when there is none or the stream ends
// inside it.
bool TXLSZipArchive::ReadLocalHeader(int64_t offset, TLocalFile& local) {
  unsigned char raw[kLocalHeaderSize];
  if (ReadAt(offset, raw, kLocalHeaderSize) != kLocalHeaderSize) return false;
  local.Header = DecodeLocalHeader(raw);
  if (local.Header.Signature != kLocalSignature) return false;
  const int64_t namePos = offset + kLocalHeaderSize;
  // The same check as in the directory: name and extra field must lie inside the stream before
  // they are read.
  if (namePos + local.Header.NameLength + local.Header.ExtraLength > FSize) return false;
  local.FileName.resize(local.Header.NameLength);
  local.ExtraField.resize(local.Header.ExtraLength);
  ReadAt(namePos, local.FileName.data(), local.Header.NameLength);
  ReadAt(namePos + local.Header.NameLength, local.ExtraField.data(), local.Header.ExtraLength);
  // The first byte of the entry's data. A header at 1000 with a name of 15 bytes and no extra
  // field gives 1045.
  local.DataPos = namePos + local.Header.NameLength + local.Header.ExtraLength;
  const TLocalFileHeader& h = local.Header;
  if ((h.CompressedSize == 0xFFFFFFFF || h.UncompressedSize == 0xFFFFFFFF) && HasZip64Extra(local.ExtraField))
    throw Exception(kZip64Message);
  return true;
}

// Gives each directory entry its local header. This can not be skipped, because the data position
// follows from the local name and extra lengths, and the local extra field may differ from the one
// in the directory.
void TXLSZipArchive::ReadLocalHeaders() {
  for (auto& entry : FItems) {
    const int64_t offset = entry->FCentralDir.Header.LocalHeaderOffset;
    TLocalFile local;
    if (!ReadLocalHeader(offset, local)) throw Exception("Unknown zip file");
    // Bit 3 says that CRC and sizes were not known when the header was written.
    if (local.Header.Flags & 8) {
      // Sizes deferred to a data descriptor: the directory knows them.
      local.Header.Crc32 = entry->FCentralDir.Header.Crc32;
      local.Header.CompressedSize = entry->FCentralDir.Header.CompressedSize;
      local.Header.UncompressedSize = entry->FCentralDir.Header.UncompressedSize;
    }
    entry->FLocalFile = std::move(local);
  }
}

// An entry whose directory record is made from its local header at offset.
void TXLSZipArchive::AddEntry(TLocalFile local, int64_t offset, uint32_t externalAttributes) {
  TCentralDirectoryFile record;
  TCentralDirectoryFileHeader& h = record.Header;
  h.Signature = kCentralSignature;
  // The high byte is 0, for DOS, so that the external attributes are understood as DOS file
  // attributes.
  h.VersionMadeBy = 20;
  h.VersionNeeded = local.Header.VersionNeeded;
  h.Flags = local.Header.Flags;
  h.Method = local.Header.Method;
  h.DosDateTime = local.Header.DosDateTime;
  h.Crc32 = local.Header.Crc32;
  h.CompressedSize = local.Header.CompressedSize;
  h.UncompressedSize = local.Header.UncompressedSize;
  h.NameLength = local.Header.NameLength;
  h.ExtraLength = local.Header.ExtraLength;
  h.ExternalAttributes = externalAttributes;
  h.LocalHeaderOffset = static_cast<uint32_t>(offset);
  // Name and extra field are copied, as the local header itself is moved into the entry further
  // down.
  record.FileName = local.FileName;
  record.ExtraField = local.ExtraField;
  auto entry = std::make_unique<TXLSZipFile>(*this);
  entry->SetFromDirectory(record);
  entry->FLocalFile = std::move(local);
  FItems.push_back(std::move(entry));
}

// An entry whose sizes follow its data (bit 3) found by the header scan: a
// deflated one is inflated to find where its data ends and the data
// descriptor behind it is stepped over. False when the scan cannot go on.
bool TXLSZipArchive::SkipDeferredData(TLocalFile& local, int64_t& next) {
  // Stored data has no end marker, so without a size its end can not be found.
  if (local.Header.Method != 8) return false;
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  struct TEnd {
    z_stream& Z;
    ~TEnd() { inflateEnd(&Z); }
  } end{z};
  std::unique_ptr<unsigned char[]> in(new unsigned char[kInputSize]);
  std::unique_ptr<unsigned char[]> out(new unsigned char[kInputSize]);
  int64_t pos = local.DataPos;
  uint64_t produced = 0;
  uint32_t crc = 0;
  for (;;) {
    if (z.avail_in == 0) {
      const int64_t got = ReadAt(pos, in.get(), kInputSize);
      if (got <= 0) return false;  // cut off inside the data
      pos += got;
      z.next_in = in.get();
      z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = out.get();
    z.avail_out = kInputSize;
    const int ret = inflate(&z, Z_NO_FLUSH);
    const uInt n = static_cast<uInt>(kInputSize) - z.avail_out;
    crc = static_cast<uint32_t>(crc32(crc, out.get(), n));
    produced += n;
    // The inflate limit holds during the scan too: data that swells beyond it raises here. The
    // output itself is dropped, and only its length and CRC are kept.
    Deliver(n);
    if (ret == Z_STREAM_END) break;
    // Z_BUF_ERROR just asks for more input, which the top of the loop fetches.
    if (ret != Z_OK && ret != Z_BUF_ERROR) return false;
  }
  // zlib stops at its end marker in the middle of a piece, so the unread rest is taken off: with
  // pos at 5000 and 200 bytes left the data ends at 4800.
  const int64_t dataEnd = pos - z.avail_in;
  const uint64_t compressed = static_cast<uint64_t>(dataEnd - local.DataPos);
  // The header fields have 32 bits; larger results can not be stored in them.
  if (compressed > 0xFFFFFFFFu || produced > 0xFFFFFFFFu) return false;
  local.Header.CompressedSize = static_cast<uint32_t>(compressed);
  local.Header.UncompressedSize = static_cast<uint32_t>(produced);
  local.Header.Crc32 = crc;
  unsigned char descriptor[16];
  const int64_t got = ReadAt(dataEnd, descriptor, 16);
  // The descriptor's signature is optional: CRC and two sizes make 12 bytes, and the signature
  // adds 4.
  if (got >= 4 && Get32(descriptor) == kDescriptorSignature)
    next = dataEnd + 16;
  else
    next = dataEnd + 12;
  return true;
}

// Rebuilds the item list by going from one local header to the next, starting at 0. It ends at the
// first place without a header, which in a whole package is the directory, or at an entry it can
// not get past; the entries found until then stay. A stream without a header at its start gives an
// archive with no items and no exception.
void TXLSZipArchive::ScanLocalHeaders() {
  FItems.clear();
  FLocalHeaderCount = 0;
  int64_t pos = 0;
  uint32_t dirSize = 0;
  for (;;) {
    TLocalFile local;
    if (!ReadLocalHeader(pos, local)) break;
    ++FLocalHeaderCount;
    // Holds when the header knows its compressed size; for deferred sizes SkipDeferredData works
    // out another position.
    int64_t next = local.DataPos + local.Header.CompressedSize;
    if (local.Header.Flags & 8) {
      if (!SkipDeferredData(local, next)) break;
    }
    // Adds up what the directory would take: an entry with a name of 15 bytes and no extra field
    // counts 46 + 15 = 61.
    dirSize += static_cast<uint32_t>(kCentralHeaderSize + local.Header.NameLength + local.Header.ExtraLength);
    // The local header has no attributes, so a trailing "/" decides between the DOS directory bit
    // and the archive bit.
    const uint32_t attributes = (!local.FileName.empty() && local.FileName.back() == '/') ? 0x10 : 0x20;
    AddEntry(std::move(local), pos, attributes);
    if (next <= pos) break;
    pos = next;
  }
  // Stands in for the end record that was not found, so the archive's state looks as it does after
  // a normal load.
  FEndOfCentralDir = TEndOfCentralDir{};
  FEndOfCentralDir.Signature = kEndSignature;
  FEndOfCentralDir.EntriesOnDisk = static_cast<uint16_t>(std::min<size_t>(FItems.size(), 0xFFFF));
  FEndOfCentralDir.TotalEntries = FEndOfCentralDir.EntriesOnDisk;
  FEndOfCentralDir.CentralDirSize = dirSize;
  FEndOfCentralDir.CentralDirOffset = static_cast<uint32_t>(std::min<int64_t>(pos, 0xFFFFFFFF));
  // The bytes inflated to find entry ends are not held against reading them.
  FInflated = 0;
}

// ---------------------------------------------------------------------------
// Writing

void TXLSZipArchive::OpenWrite(TStream& stream) {
  Close();
  FMode = 2;
  FStream = &stream;
  FDataEnd = stream.GetSize();
  FEndOfCentralDir = TEndOfCentralDir{};
  FEndOfCentralDir.Signature = kEndSignature;
}

// One open entry at a time: the end of the data moves only when an entry is ended, so a second one
// begun earlier would be written over the first.
void TXLSZipArchive::CheckWritable() const {
  if (FMode != 2) throw Exception("ZIP archive is not open for writing");
  if (FActive) throw Exception("There is an active zip");
}

// Without FKeepPaths just the part behind the last separator is used: "C:\docs\a.xml" becomes
// "a.xml". Two files of the same name from different folders then collide and raise as duplicates,
// and so do names that differ in case alone.
std::string TXLSZipArchive::EntryNameFor(std::string_view name) const {
  if (!FKeepPaths) {
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  }
  return CheckedZipEntryName(name, [this](const std::string& taken) { return IndexOf(taken) >= 0; });
}

// Folder entries would be made for the "\"-separated levels of the name's
// folder; a normalised name holds no "\", so there are none to add.
void TXLSZipArchive::AddFolders(const std::string& name) { static_cast<void>(ZipFolderOf(name)); }

void TXLSZipArchive::WriteAt(int64_t position, const void* buffer, int64_t count) {
  FStream->Seek(position, TSeekOrigin::soBeginning);
  FStream->WriteBuffer(buffer, count);
}

// Runs twice for an entry written through a stream: first to take up the space, then with CRC and
// sizes filled in. Name and extra field do not change in between, so the second header covers the
// first exactly and leaves the data behind it untouched. The target therefore has to be seekable.
void TXLSZipArchive::WriteLocalHeader(const TLocalFile& local, int64_t offset) {
  const TLocalFileHeader& h = local.Header;
  std::string raw(kLocalHeaderSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(raw.data());
  Put32(p, kLocalSignature);
  Put16(p + 4, h.VersionNeeded);
  Put16(p + 6, h.Flags);
  Put16(p + 8, h.Method);
  Put32(p + 10, h.DosDateTime);
  Put32(p + 14, h.Crc32);
  Put32(p + 18, h.CompressedSize);
  Put32(p + 22, h.UncompressedSize);
  Put16(p + 26, h.NameLength);
  Put16(p + 28, h.ExtraLength);
  raw += local.FileName;
  raw += local.ExtraField;
  WriteAt(offset, raw.data(), static_cast<int64_t>(raw.size()));
}

// A fresh local header for a new entry: version 20, deflated, dated now.
TLocalFile TXLSZipArchive::NewEntry(std::string_view name) {
  const std::string entryName = EntryNameFor(name);
  if (FCreateFolderEntries) AddFolders(entryName);
  if (static_cast<uint64_t>(Count()) + 1 > FLimits.MaxEntries) RaiseZip64();
  if (static_cast<uint64_t>(FDataEnd) > FLimits.MaxOffset) RaiseZip64();
  TLocalFile local;
  local.Header.Signature = kLocalSignature;
  local.Header.VersionNeeded = 20;
  local.Header.Flags = IsAsciiZipName(entryName) ? 0 : kUtf8NameFlag;
  local.Header.Method = 8;
  // An empty clock means the system time; a clock that has been set makes the stamps, and so the
  // output, repeatable.
  local.Header.DosDateTime = UnixTimeToDosDateTime(FClock ? FClock() : std::time(nullptr));
  local.Header.NameLength = static_cast<uint16_t>(entryName.size());
  local.FileName = entryName;
  return local;
}

void TXLSZipArchive::RegisterEntry(TLocalFile local, int64_t offset) {
  // The extra field is left out of the sum because new entries have none.
  local.DataPos = offset + kLocalHeaderSize + local.Header.NameLength;
  AddEntry(std::move(local), offset, 0x20);
}

// The caller owns the returned stream, and the archive just remembers it as the active one. It
// becomes an entry through EndFile; if it is destroyed before that, the data end has not moved and
// the next entry is written over its bytes.
std::unique_ptr<TCompressionStream> TXLSZipArchive::BeginFile(std::string_view name) {
  CheckWritable();
  TLocalFile local = NewEntry(name);
  WriteLocalHeader(local, FDataEnd);
  std::unique_ptr<TCompressionStream> stream(new TCompressionStream(*this, std::move(local), FDataEnd));
  FActive = stream.get();
  return stream;
}

// Completes the active entry: the rest of the deflated data, the final header, the new data end,
// and then the entry in the list. A stream already ended, or one of another archive, raises.
void TXLSZipArchive::EndFile(TCompressionStream& stream) {
  if (&stream != FActive || stream.FArchive != this) throw Exception("ZIP entry stream is closed");
  // Cleared before the work starts, so that after a failure a new entry can still be begun.
  FActive = nullptr;
  struct TDetach {
    TCompressionStream& S;
    // Cut at the end of the scope and not earlier, since Finish still writes through the archive.
    ~TDetach() { S.FArchive = nullptr; }
  } detach{stream};
  TLocalFile local = stream.Finish();
  const int64_t offset = stream.FOffset;
  WriteLocalHeader(local, offset);
  // Offset 1000, a name of 15 bytes and 200 compressed bytes put the next entry at 1245.
  FDataEnd = offset + kLocalHeaderSize + local.Header.NameLength + local.Header.CompressedSize;
  RegisterEntry(std::move(local), offset);
}

void TXLSZipArchive::AddFromStream(std::string_view name, TStream& source) {
  CheckWritable();
  // Counts from the source's present position, not from its start.
  const int64_t left = source.GetSize() - source.GetPosition();
  // An early refusal, before a header is written. The stream checks again while writing, because
  // the source may deliver more than its size promised.
  if (left > 0 && static_cast<uint64_t>(left) > FLimits.MaxEntrySize) RaiseZip64();
  if (left > 0) {
    std::unique_ptr<TCompressionStream> stream = BeginFile(name);
    std::unique_ptr<char[]> buffer(new char[65536]);
    for (int64_t n; (n = source.Read(buffer.get(), 65536)) > 0;) stream->WriteBuffer(buffer.get(), n);
    EndFile(*stream);
    return;
  }
  // Nothing to compress: a stored entry.
  TLocalFile local = NewEntry(name);
  local.Header.Method = 0;
  local.Header.Crc32 = 0;
  WriteLocalHeader(local, FDataEnd);
  const int64_t offset = FDataEnd;
  FDataEnd = offset + kLocalHeaderSize + local.Header.NameLength;
  RegisterEntry(std::move(local), offset);
}

// At the end of the stream: an entry that failed half-way leaves its bytes
// behind the last entry, where they are dead space, never after the end
// record, where they would hide it.
void TXLSZipArchive::WriteCentralDir() {
  // Both values count: the stream may be longer than the data end after an abandoned entry.
  const int64_t dirOffset = std::max(FDataEnd, FStream->GetSize());
  if (static_cast<uint64_t>(Count()) > FLimits.MaxEntries || Count() > 0xFFFF) RaiseZip64();
  if (static_cast<uint64_t>(dirOffset) > FLimits.MaxOffset) RaiseZip64();
  std::string dir;
  for (const auto& entry : FItems) {
    const TCentralDirectoryFile& r = entry->FCentralDir;
    const TCentralDirectoryFileHeader& h = r.Header;
    unsigned char raw[kCentralHeaderSize];
    Put32(raw, kCentralSignature);
    Put16(raw + 4, h.VersionMadeBy);
    Put16(raw + 6, h.VersionNeeded);
    Put16(raw + 8, h.Flags);
    Put16(raw + 10, h.Method);
    Put32(raw + 12, h.DosDateTime);
    Put32(raw + 16, h.Crc32);
    Put32(raw + 20, h.CompressedSize);
    Put32(raw + 24, h.UncompressedSize);
    // The lengths are taken from the strings that follow and not from the stored header, so record
    // and contents can not disagree.
    Put16(raw + 28, static_cast<uint16_t>(r.FileName.size()));
    Put16(raw + 30, static_cast<uint16_t>(r.ExtraField.size()));
    Put16(raw + 32, static_cast<uint16_t>(r.Comment.size()));
    Put16(raw + 34, h.DiskNumberStart);
    Put16(raw + 36, h.InternalAttributes);
    Put32(raw + 38, h.ExternalAttributes);
    Put32(raw + 42, h.LocalHeaderOffset);
    dir.append(reinterpret_cast<const char*>(raw), kCentralHeaderSize);
    dir += r.FileName;
    dir += r.ExtraField;
    dir += r.Comment;
  }
  // The directory has to end within the offset limit as well, which is known only now that it has
  // been put together.
  if (dir.size() > 0xFFFFFFFFu || static_cast<uint64_t>(dirOffset) + dir.size() > FLimits.MaxOffset) RaiseZip64();
  TEndOfCentralDir& e = FEndOfCentralDir;
  e.Signature = kEndSignature;
  e.EntriesOnDisk = e.TotalEntries = static_cast<uint16_t>(Count());
  e.CentralDirSize = static_cast<uint32_t>(dir.size());
  e.CentralDirOffset = static_cast<uint32_t>(dirOffset);
  unsigned char end[kEndSize];
  Put32(end, e.Signature);
  Put16(end + 4, e.DiskNumber);
  Put16(end + 6, e.CentralDirDisk);
  Put16(end + 8, e.EntriesOnDisk);
  Put16(end + 10, e.TotalEntries);
  Put32(end + 12, e.CentralDirSize);
  Put32(end + 16, e.CentralDirOffset);
  // No archive comment, so the end record is the last thing written and the backward search meets
  // it at once.
  Put16(end + 20, 0);
  dir.append(reinterpret_cast<const char*>(end), kEndSize);
  // Directory and end record go out in a single write, after the checks have passed.
  WriteAt(dirOffset, dir.data(), static_cast<int64_t>(dir.size()));
}

// ---------------------------------------------------------------------------
// TCompressionStream

struct TCompressionStream::TDeflate {
  // Zeroed for the same reason as in the reader: deflateInit2 looks at the allocator fields.
  z_stream Z{};
  unsigned char Out[kInputSize];
};

TCompressionStream::TCompressionStream(TXLSZipArchive& archive, TLocalFile local, int64_t offset)
    : FArchive(&archive), FLocal(std::move(local)), FOffset(offset), FZ(std::make_unique<TDeflate>()) {
  // Raw deflate again, to match what the entry reader expects.
  if (deflateInit2(&FZ->Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    FZ.reset();
    throw Exception("ZIP entry " + Quoted(FLocal.FileName) + ": out of memory for deflating");
  }
}

// A stream destroyed without EndFile releases the archive for the next entry. After EndFile or
// Close the archive pointer is null and just the deflater is freed.
TCompressionStream::~TCompressionStream() {
  if (FArchive && FArchive->FActive == this) FArchive->FActive = nullptr;
  if (FZ) deflateEnd(&FZ->Z);
}

// Runs the deflater over its input and writes what comes out.
void TCompressionStream::Deflate(int flush) {
  z_stream& z = FZ->Z;
  const int64_t dataPos = FOffset + kLocalHeaderSize + FLocal.Header.NameLength;
  for (;;) {
    z.next_out = FZ->Out;
    z.avail_out = sizeof FZ->Out;
    const int ret = deflate(&z, flush);
    if (ret == Z_STREAM_ERROR) throw Exception("ZIP entry " + Quoted(FLocal.FileName) + ": deflate error");
    const uInt n = static_cast<uInt>(sizeof FZ->Out - z.avail_out);
    if (n > 0) {
      // Tested before the write, so no byte goes beyond the limits; the total of compressed bytes
      // and the position in the stream are limited separately.
      if (FOut + n > FArchive->FLimits.MaxEntrySize ||
          static_cast<uint64_t>(dataPos) + FOut + n > FArchive->FLimits.MaxOffset)
        RaiseZip64();
      FArchive->WriteAt(dataPos + static_cast<int64_t>(FOut), FZ->Out, n);
      FOut += n;
    }
    // A completely filled output buffer may mean that more is waiting, so without a flush the loop
    // ends only when the input is used up and room is left. With Z_FINISH it goes on until zlib
    // reports the end of the stream.
    if (flush == Z_FINISH ? ret == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
  }
}

int64_t TCompressionStream::Write(const void* buffer, int64_t count) {
  if (!FArchive) throw Exception("ZIP entry stream is closed");
  if (count <= 0) return 0;
  // The uncompressed size is refused before any of this block is deflated or counted.
  if (FIn + static_cast<uint64_t>(count) > FArchive->FLimits.MaxEntrySize) RaiseZip64();
  const auto* p = static_cast<const Bytef*>(buffer);
  int64_t left = count;
  while (left > 0) {
    // zlib counts in 32 bits, so large blocks are cut: 3 GiB take three rounds.
    const uInt n = static_cast<uInt>(std::min<int64_t>(left, 1 << 30));
    FCrc = static_cast<uint32_t>(crc32(FCrc, p, n));
    FZ->Z.next_in = const_cast<Bytef*>(p);
    FZ->Z.avail_in = n;
    Deflate(Z_NO_FLUSH);
    p += n;
    left -= n;
  }
  FIn += static_cast<uint64_t>(count);
  return count;
}

int64_t TCompressionStream::Read(void*, int64_t) { throw Exception("Not implemented, read"); }

// Supports just the two questions for position and size, as an offset of 0 from the current place
// or the end; both are the number of bytes written so far.
int64_t TCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin != TSeekOrigin::soBeginning) return static_cast<int64_t>(FIn);
  throw Exception("ZIP entry stream can not seek");
}

// Flushes the deflater and gives the header with its final values. The casts lose nothing as long
// as the entry size limit fits into 32 bits. FLocal is left as it was; the result is a copy.
TLocalFile TCompressionStream::Finish() {
  TLocalFile local = FLocal;
  if (FIn == 0)
    local.Header.Method = 0;  // nothing was written: a stored empty entry
  else
    Deflate(Z_FINISH);
  local.Header.Crc32 = FCrc;
  local.Header.CompressedSize = static_cast<uint32_t>(FOut);
  local.Header.UncompressedSize = static_cast<uint32_t>(FIn);
  return local;
}

// ---------------------------------------------------------------------------
// TXLSOwnerStream and the interface

TXLSOwnerStream::TXLSOwnerStream(TXLSZipFile& entry, std::string_view name) : FEntry(entry), FName(name) {
  // The entry's own checks (encryption), then a reader of this stream's own.
  entry.Open();
  // The entry's shared reader is given up again. With a reader of its own, each owner stream keeps
  // its own position, even when two are opened on the same entry.
  entry.CloseData();
  if (entry.Method() == 0 || entry.Method() == 8)
    FData = std::make_unique<TXLSZipEntryReader>(entry);
}

int64_t TXLSOwnerStream::Read(void* buffer, int64_t count) {
  if (!FData) throw Exception("ZIP file is not open");
  return FData->Read(buffer, count);
}

int64_t TXLSOwnerStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (!FData) throw Exception("ZIP file is not open");
  return FData->Seek(offset, origin);
}

// The name is compared as it is given, without regard to case or the kind of slash. The stream
// refers to the archive's entry, so it must be gone before the archive is closed or loaded anew.
std::unique_ptr<TStream> TXLSZipArchiveIntfXLS::OpenFile(std::string_view name) {
  const int index = FArchive.IndexOf(name);
  if (index < 0) throw Exception("Can not find file " + std::string(name) + " in ZIP");
  return std::make_unique<TXLSOwnerStream>(FArchive.GetItems(index), name);
}

// The stream has to come back through CloseFile; destroying it instead drops the entry. No other
// file can be created or added in the meantime.
std::unique_ptr<TStream> TXLSZipArchiveIntfXLS::CreateFile(std::string_view path) {
  return FArchive.BeginFile(ZipEntryPath(path));
}

std::unique_ptr<TStream> TXLSZipArchiveIntfXLS::CreateFileIn(std::string_view folder, std::string_view name) {
  return FArchive.BeginFile(ZipEntryPathIn(folder, name));
}

// Takes over the stream and destroys it on return, also when the type check or EndFile raises.
void TXLSZipArchiveIntfXLS::CloseFile(std::unique_ptr<TStream> stream) {
  auto* entry = dynamic_cast<TCompressionStream*>(stream.get());
  if (!entry) throw Exception("Stream is not TCompressionStream");
  FArchive.EndFile(*entry);
}

void TXLSZipArchiveIntfXLS::AddFile(std::string_view path, TStream& stream) {
  // The whole stream is added, wherever its position was; AddFromStream alone would take just the
  // rest.
  stream.SetPosition(0);
  FArchive.AddFromStream(ZipEntryPath(path), stream);
}

void TXLSZipArchiveIntfXLS::AddFileIn(std::string_view folder, std::string_view name, TStream& stream) {
  stream.SetPosition(0);
  FArchive.AddFromStream(ZipEntryPathIn(folder, name), stream);
}

void TXLSZipArchiveIntfXLS::OpenWrite(TStream& stream) { FArchive.OpenWrite(stream); }
