#include "excel/xls/XLSStream5.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/UCharsetUtil.h"
#include "core/UCrypto.h"
#include "core/USysUtils.h"

// A file mapped read-only for the stream's lifetime (an empty file maps to
// nothing).
struct TXLSStream::TMapping {
  const char* Data = nullptr;
  size_t Size = 0;
  TMapping(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseFileOpenError(fileName, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int err = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
      ::close(fd);
      RaiseFileOpenError(fileName, err);
    }
    Size = static_cast<size_t>(st.st_size);
    if (Size > 0) {
      void* p = ::mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p == MAP_FAILED) {
        const int err = errno;
        ::close(fd);
        RaiseFileOpenError(fileName, err);
      }
      Data = static_cast<const char*>(p);
    }
    ::close(fd);
  }
  ~TMapping() {
    if (Data) ::munmap(const_cast<char*>(Data), Size);
  }
};

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool IsContinuation(uint16_t id) {
  return id == BIFFRECID_CONTINUE || id == BIFFRECID_MSODRAWINGGROUP || id == BIFFRECID_HFPICTURE ||
         id == BIFFRECID_GELFRAME;
}

// The 14 bytes that open an HFPICTURE continuation (its frt header) and are
// not part of the continued data.
constexpr uint32_t HFPictureHeaderSize = 14;

// Mapped pages are handed back each time the reading has moved on by
// ReleaseStep bytes; the last ReleaseSlack bytes read stay.
constexpr uint64_t ReleaseStep = uint64_t{1} << 20;
constexpr uint64_t ReleaseSlack = uint64_t{64} << 10;

// RC4 encryption keys each 1024-byte block of the stream afresh.
constexpr size_t RC4BlockSize = 1024;

// The RC4 key of a block: MD5 of H1 of the password (its first 5 bytes) and
// the block number.
void BlockKey(const uint8_t* passwordHash, uint64_t block, uint8_t (&key)[16]) {
  uint8_t input[9];
  std::memcpy(input, passwordHash, 5);
  for (int i = 0; i < 4; ++i) input[5 + i] = static_cast<uint8_t>(block >> (8 * i));
  TMD5 md5;
  md5.Update(input, sizeof input);
  const std::string digest = md5.Final();
  std::memcpy(key, digest.data(), sizeof key);
}

// The keystreams of blocks first and first + 1, one after the other in out.
void MakeKeyStreamPair(const uint8_t* passwordHash, uint64_t first, uint8_t* out) {
  uint8_t key1[16], key2[16];
  BlockKey(passwordHash, first, key1);
  BlockKey(passwordHash, first + 1, key2);
  TRC4::KeyStreamPair(key1, sizeof key1, key2, sizeof key2, out, out + RC4BlockSize, RC4BlockSize);
}

void XorBytes(uint8_t* data, const uint8_t* key, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, data + i, 8);
    std::memcpy(&b, key + i, 8);
    a ^= b;
    std::memcpy(data + i, &a, 8);
  }
  for (; i < count; ++i) data[i] ^= key[i];
}

}  // namespace

// Makes the keystreams of a large encrypted stream on a worker thread, ahead
// of the reading, a chunk of blocks at a time, into a ring of chunks each
// tagged with the chunk it holds. The reader takes a block from the ring
// when its chunk is there and makes it itself when not, so it never waits.
// Moving on to a later chunk frees the ring slots behind it; a worker that
// has fallen behind goes on from the reader's chunk, or from the next one
// when the reader is making its chunk itself. A worker with a full ring
// naps briefly instead of being woken by the reader: a thread woken by
// another tends to be queued on the waker's core when no core is idle, and
// would then take turns with the reader instead of running beside it.
class TXLSStream::TKeyStreamAhead {
 public:
  static constexpr int64_t ChunkBlocks = 32;  // even: blocks are made in pairs
  // Up to 1 MB ahead: the reader takes some milliseconds to use it up, many
  // naps of the worker.
  static constexpr int64_t MaxRingChunks = 32;
  static constexpr std::chrono::microseconds Nap{250};
  // Streams smaller than this (from the position on) are not worth a thread.
  static constexpr uint64_t MinBytes = 4 * ChunkBlocks * RC4BlockSize;

  TKeyStreamAhead(const uint8_t* passwordHash, int64_t firstBlock, int64_t blockCount)
      : FChunkCount((blockCount + ChunkBlocks - 1) / ChunkBlocks),
        FRingChunks(std::clamp<int64_t>(FChunkCount - firstBlock / ChunkBlocks, 1, MaxRingChunks)),
        FNext(firstBlock / ChunkBlocks),
        FTags(new std::atomic<int64_t>[static_cast<size_t>(FRingChunks)]),
        FRing(new uint8_t[static_cast<size_t>(FRingChunks * ChunkBlocks) * RC4BlockSize]) {
    std::memcpy(FPasswordHash, passwordHash, sizeof FPasswordHash);
    FReading.store(FNext);
    for (int64_t k = 0; k < FRingChunks; ++k) FTags[k].store(-1, std::memory_order_relaxed);
    FWorker = std::thread([this] { Run(); });
  }

  ~TKeyStreamAhead() {
    FStop.store(true);
    FWorker.join();
  }

  // The keystream of the block, or null when the reader makes it itself.
  // Valid until the next call. Only the reader calls it.
  const uint8_t* Block(int64_t block) {
    const int64_t chunk = block / ChunkBlocks;
    const int64_t reading = FReading.load(std::memory_order_relaxed);
    if (chunk < reading) return nullptr;
    // Done with the slots of earlier chunks: the worker may fill them now.
    if (chunk > reading) FReading.store(chunk, std::memory_order_release);
    const size_t slot = static_cast<size_t>(chunk % FRingChunks);
    if (FTags[slot].load(std::memory_order_acquire) != chunk) {
      FReaderMaking.store(chunk, std::memory_order_relaxed);
      return nullptr;
    }
    return FRing.get() + (slot * ChunkBlocks + static_cast<size_t>(block % ChunkBlocks)) * RC4BlockSize;
  }

 private:
  void Run() {
    try {
      Work();
    } catch (const std::exception&) {
      // Nothing more comes ahead: the reader makes what it needs itself.
    }
  }

  // The worker writes a chunk only while the reader is less than the ring's
  // length behind it, so the slot it writes is never the one being read.
  void Work() {
    while (!FStop.load(std::memory_order_relaxed)) {
      const int64_t reading = FReading.load(std::memory_order_acquire);
      int64_t chunk = std::max(FNext, reading);
      if (chunk == FReaderMaking.load(std::memory_order_relaxed)) ++chunk;
      if (chunk >= FChunkCount) return;
      if (chunk >= reading + FRingChunks) {
        std::this_thread::sleep_for(Nap);
        continue;
      }
      const size_t slot = static_cast<size_t>(chunk % FRingChunks);
      uint8_t* out = FRing.get() + slot * ChunkBlocks * RC4BlockSize;
      for (int64_t b = 0; b < ChunkBlocks; b += 2)
        MakeKeyStreamPair(FPasswordHash, static_cast<uint64_t>(chunk * ChunkBlocks + b), out + b * RC4BlockSize);
      FTags[slot].store(chunk, std::memory_order_release);
      FNext = chunk + 1;
    }
  }

  uint8_t FPasswordHash[5] = {};
  const int64_t FChunkCount;
  const int64_t FRingChunks;
  int64_t FNext;  // the worker's next chunk
  std::atomic<int64_t> FReading{0};  // the reader's chunk
  std::atomic<int64_t> FReaderMaking{-1};  // a chunk the reader makes itself
  std::unique_ptr<std::atomic<int64_t>[]> FTags;
  std::unique_ptr<uint8_t[]> FRing;
  std::atomic<bool> FStop{false};
  std::thread FWorker;
};

TXLSStream::TXLSStream() = default;

TXLSStream::~TXLSStream() { Close(); }

void TXLSStream::Close() {
  FStorage.reset();
  FMapping.reset();
  FSourceBytes.clear();
  FSourceBytes.shrink_to_fit();
  FMap = TCompoundStreamMap{};
  FRunLast.clear();
  FWinStart = FWinEnd = 0;
  FWinDelta = 0;
  FReleasedTo = 0;
  FReleaseMark = ReleaseStep;
  FBase = nullptr;
  FSize = FPos = 0;
  FOpen = false;
  FWriting = false;
  FWriteBuffer.clear();
  FRecBytes = 0;
  FLastContinuePos = -1;
  FHeaderPos = -1;
  FRecordSize = 0;
  FDecrypting = false;
  FAhead.reset();
  FKeyBlock = -1;
  FKeyData = nullptr;
  FPairBlock = -1;
  ContinuedMode = false;
  ContinuedCount = 0;
}

TExcelVersion TXLSStream::OpenRead(const std::string& FileName) {
  Close();
  if (SourceData) {
    // The caller's stream, from its position to its end, then back to 0. A
    // stream over memory is read where it lies, others through a copy.
    SourceData->clear();
    std::string_view bytes;
    if (const auto* memory = dynamic_cast<const std::stringbuf*>(SourceData->rdbuf())) {
      const std::streamoff at = SourceData->tellg();
      bytes = memory->view();
      bytes.remove_prefix(std::min<size_t>(bytes.size(), at > 0 ? static_cast<size_t>(at) : 0));
    } else {
      FSourceBytes.assign(std::istreambuf_iterator<char>(*SourceData), std::istreambuf_iterator<char>());
      bytes = FSourceBytes;
    }
    SourceData->clear();
    SourceData->seekg(0);
    OpenCompound(bytes);
    return OpenedVersion;
  }
  FMapping = std::make_unique<TMapping>(FileName);
  const std::string_view bytes(FMapping->Data ? FMapping->Data : "", FMapping->Size);
  if (TCompoundFile::IsCompoundFile(bytes))
    OpenCompound(bytes);
  else
    OpenPlain(bytes);
  return OpenedVersion;
}

void TXLSStream::OpenCompound(std::string_view bytes) {
  FStorage = std::make_unique<TCompoundFile>(bytes);
  TExcelVersion version = xvExcel97;
  int index = FStorage->FindStream("Workbook");
  if (index < 0) {
    index = FStorage->FindStream("Book");
    version = xvExcel50;
  }
  if (index < 0) {
    const bool encryptedPackage =
        FStorage->FindStream("EncryptionInfo") >= 0 && FStorage->FindStream("EncryptedPackage") >= 0;
    Close();
    if (encryptedPackage) throw EXLSStreamError("Password-protected XLSX workbooks are not supported");
    throw EXLSStreamError("The file is not an Excel workbook");
  }
  FMap = FStorage->StreamMap(index);
  FBase = bytes.data();
  FSize = FMap.Size;
  FPos = 0;
  BuildRuns();
  FOpen = true;
  OpenedVersion = version;
  TBIFFHeader header;
  ReadHeader(header);
  StreamSize = static_cast<uint32_t>(FSize);
}

void TXLSStream::OpenPlain(std::string_view bytes) {
  FBase = bytes.data();
  FSize = bytes.size();
  FPos = 0;
  FWinStart = FWinEnd = 0;
  FOpen = true;
  StreamSize = static_cast<uint32_t>(FSize);
  OpenedVersion = xvNone;
  uint8_t head[4];
  if (RawRead(head, 4) == 4 && head[0] == 0x09) {
    const uint16_t id = Word(head);
    if (id < 0x0100)
      OpenedVersion = xvExcel21;
    else if (id >= 0x0200 && id <= 0x02FF)
      OpenedVersion = xvExcel30;
    else if (id >= 0x0400 && id <= 0x04FF)
      OpenedVersion = xvExcel40;
  }
  FPos = 0;
}

// The window is the run of bytes around the position that lie one after the
// other in memory: the whole stream of a plain file, or consecutive sectors
// of a compound file. Reads inside it are one copy. In a mapped file it ends
// at the next release mark, so passing the mark takes the slow path once.
void TXLSStream::SetWindow() {
  FWinStart = FWinEnd = 0;
  FWinDelta = 0;
  if (FPos >= FSize) return;
  if (FMapping && FPos >= FReleaseMark) ReleaseBehind();
  if (FMap.SectorMap.empty()) {
    FWinEnd = FSize;
  } else {
    const uint32_t shift = FMap.SectorShift;
    const uint64_t k = FPos >> shift;
    FWinStart = k << shift;
    FWinEnd = std::min<uint64_t>(FSize, (static_cast<uint64_t>(FRunLast[k]) + 1) << shift);
    FWinDelta = static_cast<int64_t>(FMap.SectorMap[k]) - static_cast<int64_t>(FWinStart);
  }
  if (FMapping) FWinEnd = std::min(FWinEnd, FReleaseMark);
}

// A load reads the stream front to back, so the pages of the mapped file
// that hold what was read need not stay resident beside the model being
// built: they go back to the kernel. Reading them again (after a seek back)
// only maps them afresh from the page cache.
void TXLSStream::ReleaseBehind() {
  FReleaseMark = FPos + ReleaseStep;
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  auto release = [&](uint64_t fileStart, uint64_t fileEnd) {
    const uint64_t first = (fileStart + page - 1) / page * page, last = fileEnd / page * page;
    if (last > first && last <= FMapping->Size)
      ::madvise(const_cast<char*>(FMapping->Data) + first, last - first, MADV_DONTNEED);
  };
  uint64_t to = FPos > ReleaseSlack ? FPos - ReleaseSlack : 0;
  if (FMap.SectorMap.empty()) {
    if (to > FReleasedTo) release(FReleasedTo, to);
  } else {
    // Whole sectors, a run of consecutive ones at a time.
    const uint32_t shift = FMap.SectorShift;
    const uint64_t end = to >> shift;
    for (uint64_t k = FReleasedTo >> shift; k < end;) {
      const uint64_t runEnd = std::min<uint64_t>(static_cast<uint64_t>(FRunLast[k]) + 1, end);
      release(FMap.SectorMap[k], FMap.SectorMap[runEnd - 1] + (uint64_t{1} << shift));
      k = runEnd;
    }
    to = end << shift;
  }
  FReleasedTo = std::max(FReleasedTo, to);
}

void TXLSStream::BuildRuns() {
  const size_t n = FMap.SectorMap.size();
  FRunLast.assign(n, 0);
  const uint64_t sectorSize = uint64_t{1} << FMap.SectorShift;
  for (size_t k = n; k-- > 0;) {
    FRunLast[k] = (k + 1 < n && FMap.SectorMap[k + 1] == FMap.SectorMap[k] + sectorSize) ? FRunLast[k + 1]
                                                                                         : static_cast<uint32_t>(k);
  }
  FWinStart = FWinEnd = 0;
}

inline size_t TXLSStream::RawRead(void* buffer, size_t count) {
  if (FPos >= FWinStart && FPos + count <= FWinEnd && count > 0) {
    std::memcpy(buffer, FBase + (static_cast<int64_t>(FPos) + FWinDelta), count);
    FPos += count;
    return count;
  }
  return RawReadSlow(buffer, count);
}

size_t TXLSStream::RawReadSlow(void* buffer, size_t count) {
  // Nothing to copy (the buffer of an empty record may be null).
  if (count == 0 || FPos >= FSize) return 0;
  if (count > FSize - FPos) count = static_cast<size_t>(FSize - FPos);
  auto* out = static_cast<char*>(buffer);
  size_t left = count;
  while (left > 0) {
    if (FPos < FWinStart || FPos >= FWinEnd) SetWindow();
    const size_t take = static_cast<size_t>(std::min<uint64_t>(left, FWinEnd - FPos));
    std::memcpy(out, FBase + (static_cast<int64_t>(FPos) + FWinDelta), take);
    out += take;
    FPos += take;
    left -= take;
  }
  return count;
}

// Each byte takes the keystream of its own offset: block b = offset / 1024
// has its own key, and its keystream starts at the block's first byte. The
// keystream of the current block is kept, so headers passed over and seeks
// inside it cost nothing.
void TXLSStream::Decrypt(uint8_t* data, size_t count, uint64_t start) {
  while (count > 0) {
    const auto block = static_cast<int64_t>(start / RC4BlockSize);
    if (block != FKeyBlock) SelectKeyStream(block);
    const size_t at = static_cast<size_t>(start % RC4BlockSize);
    const size_t take = std::min<size_t>(count, RC4BlockSize - at);
    XorBytes(data, FKeyData + at, take);
    data += take;
    count -= take;
    start += take;
  }
}

void TXLSStream::SelectKeyStream(int64_t block) {
  FKeyBlock = block;
  if (FAhead) {
    FKeyData = FAhead->Block(block);
    if (FKeyData) return;
  }
  if (FPairBlock < 0 || block < FPairBlock || block > FPairBlock + 1) {
    MakeKeyStreamPair(FPasswordHash, static_cast<uint64_t>(block), FKeyStream);
    FPairBlock = block;
  }
  FKeyData = FKeyStream + static_cast<size_t>(block - FPairBlock) * RC4BlockSize;
}

uint32_t TXLSStream::DoRead(void* buffer, uint32_t count, bool decrypt) {
  decrypt = decrypt && FDecrypting;
  auto* out = static_cast<uint8_t*>(buffer);
  if (!ContinuedMode || ContinuedCount + static_cast<uint64_t>(count) <= MAXRECSIZE_97) {
    const uint64_t start = FPos;
    const uint32_t n = static_cast<uint32_t>(RawRead(out, count));
    if (ContinuedMode) ContinuedCount += n;
    if (decrypt) Decrypt(out, n, start);
    return n;
  }
  // The data runs on into continuation records: read the rest of the
  // current record, then each continuation's data, chunk by chunk.
  uint32_t total = 0;
  uint32_t want = count;
  uint32_t last = 0;
  while (want > 0) {
    const uint32_t room = ContinuedCount < MAXRECSIZE_97 ? MAXRECSIZE_97 - ContinuedCount : 0;
    const uint32_t chunk = std::min(room, want);
    const uint64_t start = FPos;
    const uint32_t n = static_cast<uint32_t>(RawRead(out + total, chunk));
    if (decrypt) Decrypt(out + total, n, start);
    total += n;
    want -= n;
    last = n;
    ContinuedCount = 0;
    if (chunk > 0 && n == 0) break;
    if (n < chunk) break;  // the stream ended
    if (want == 0) break;
    TBIFFHeader header;
    if (ReadHeader(header) < 4 || !IsContinuation(header.RecID)) {
      ContinuedCount = last;
      throw EXLSStreamError("CONTINUE record is missing");
    }
    if (header.RecID == BIFFRECID_HFPICTURE) FPos = std::min(FPos + HFPictureHeaderSize, FSize);
  }
  ContinuedCount = last;
  return total;
}

uint32_t TXLSStream::Read(void* Buffer, uint32_t Count) { return DoRead(Buffer, Count, true); }

uint32_t TXLSStream::ReadUnencrypted(void* Buffer, uint32_t Count) { return DoRead(Buffer, Count, false); }

uint32_t TXLSStream::ReadBOF(void* Buffer, uint32_t Count) {
  // The keystream is tied to offsets, so the bytes passed over need no
  // further step.
  return DoRead(Buffer, Count, false);
}

uint32_t TXLSStream::ReadHeader(TBIFFHeader& Header) {
  uint8_t raw[4];
  const uint32_t n = static_cast<uint32_t>(RawRead(raw, 4));
  if (n < 4) {
    Header = TBIFFHeader{};
    if (n >= 2) Header.RecID = Word(raw);
    return n;
  }
  Header.RecID = Word(raw);
  Header.Length = Word(raw + 2);
  return n;
}

uint32_t TXLSStream::ReadHeaderContinued(TBIFFHeader& Header) {
  if (!ContinuedMode) return ReadHeader(Header);
  uint8_t raw[4];
  const uint32_t n = DoRead(raw, 4, false);
  Header = TBIFFHeader{};
  if (n >= 2) Header.RecID = Word(raw);
  if (n >= 4) Header.Length = Word(raw + 2);
  return n;
}

uint16_t TXLSStream::PeekRecId() {
  if (FSize - std::min(FPos, FSize) < 4) return 0;
  uint8_t raw[4];
  const uint64_t at = FPos;
  RawRead(raw, 4);
  FPos = at;
  return Word(raw);
}

uint16_t TXLSStream::PeekRecSize() {
  if (FSize - std::min(FPos, FSize) < 4) return 0;
  uint8_t raw[4];
  const uint64_t at = FPos;
  RawRead(raw, 4);
  FPos = at;
  return Word(raw + 2);
}

int64_t TXLSStream::Seek(int32_t Offset, int Origin) {
  int64_t base;
  switch (Origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(FPos); break;
    case 2: base = static_cast<int64_t>(FSize); break;
    default: return 0;
  }
  const int64_t target = base + static_cast<int64_t>(Offset);
  FPos = target < 0 ? 0 : static_cast<uint64_t>(target);
  return static_cast<int64_t>(FPos);
}

uint32_t TXLSStream::ReadString(uint32_t CharCount, std::string& Text) {
  Text.clear();
  uint8_t flags = 0;
  Read(&flags, 1);
  if (flags == 1) {
    std::string raw(static_cast<size_t>(CharCount) * 2, '\0');
    const uint32_t n = Read(raw.data(), static_cast<uint32_t>(raw.size()));
    raw.resize(n & ~1u);
    std::u16string units(raw.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8);
    Text = Utf16ToUtf8(units);
    return 2 * CharCount + 1;
  }
  std::string raw(CharCount, '\0');
  const uint32_t n = Read(raw.data(), CharCount);
  for (uint32_t i = 0; i < n; ++i) AppendCodePointUtf8(Text, static_cast<uint8_t>(raw[i]));
  return CharCount + 1;
}

void TXLSStream::BeginContinueRead() {
  if (ContinuedMode) throw EXLSStreamError("CONTINUE read active");
  ContinuedMode = true;
  ContinuedCount = 0;
}

bool TXLSStream::SetPassword(const void* FilePass, size_t FilePassSize, std::string_view Password) {
  // FILEPASS data: type word, two version words, salt, encrypted verifier,
  // encrypted verifier hash (16 bytes each).
  if (FilePassSize < 54) return false;
  const auto* fp = static_cast<const uint8_t*>(FilePass);
  const uint8_t* salt = fp + 6;
  std::u16string units = Utf8ToUtf16(Password);
  if (units.size() > 31) units.resize(31);
  std::string utf16;
  for (char16_t u : units) {
    utf16.push_back(static_cast<char>(u & 0xFF));
    utf16.push_back(static_cast<char>(u >> 8));
  }
  const std::string h0 = MD5(utf16);
  std::string buffer;
  for (int i = 0; i < 16; ++i) {
    buffer.append(h0.data(), 5);
    buffer.append(reinterpret_cast<const char*>(salt), 16);
  }
  const std::string h1 = MD5(buffer);
  uint8_t saved[16];
  std::memcpy(saved, FPasswordHash, 16);
  FAhead.reset();
  FKeyBlock = FPairBlock = -1;
  std::memcpy(FPasswordHash, h1.data(), 16);
  uint8_t key[16];
  BlockKey(FPasswordHash, 0, key);
  TRC4 cipher(key, sizeof key);
  uint8_t verifier[16], hash[16];
  cipher.Apply(fp + 22, verifier, 16);
  cipher.Apply(fp + 38, hash, 16);
  const std::string check = MD5(std::string_view(reinterpret_cast<const char*>(verifier), 16));
  const bool ok = std::memcmp(check.data(), hash, 16) == 0;
  if (!ok) {
    std::memcpy(FPasswordHash, saved, 16);
    return false;
  }
  FDecrypting = true;
  if (FOpen && !FWriting && FSize > FPos && FSize - FPos >= TKeyStreamAhead::MinBytes) {
    try {
      FAhead = std::make_unique<TKeyStreamAhead>(FPasswordHash, static_cast<int64_t>(FPos / RC4BlockSize),
                                                 static_cast<int64_t>((FSize + RC4BlockSize - 1) / RC4BlockSize));
    } catch (const std::exception&) {
      // No thread or memory to be had: the keystreams are made while reading.
    }
  }
  return true;
}

// ---------------------------------------------------------------- writing

TExcelVersion TXLSStream::OpenWrite() {
  Close();
  FWriting = true;
  FOpen = true;
  OpenedVersion = xvExcel97;
  SyncWriteView();
  return OpenedVersion;
}

void TXLSStream::SyncWriteView() {
  FBase = FWriteBuffer.data();
  FSize = FWriteBuffer.size();
  FWinStart = FWinEnd = 0;
  StreamSize = static_cast<uint32_t>(FSize);
}

void TXLSStream::PutBytes(const void* data, size_t count) {
  if (!FWriting) throw EXLSStreamError("The stream is not open for writing");
  if (count == 0) return;
  if (FPos > FWriteBuffer.size()) FWriteBuffer.resize(FPos, '\0');
  const size_t overlap = std::min<size_t>(count, FWriteBuffer.size() - FPos);
  FWriteBuffer.replace(FPos, overlap, static_cast<const char*>(data), count);
  FPos += count;
  SyncWriteView();
}

void TXLSStream::PatchSize(int64_t headerPos, uint32_t size) {
  if (headerPos < 0 || static_cast<uint64_t>(headerPos) + 4 > FWriteBuffer.size()) return;
  FWriteBuffer[headerPos + 2] = static_cast<char>(size & 0xFF);
  FWriteBuffer[headerPos + 3] = static_cast<char>((size >> 8) & 0xFF);
}

void TXLSStream::FlushRecord() {
  if (FRecordSize > 0 && FHeaderPos >= 0) PatchSize(FHeaderPos, FRecBytes);
}

void TXLSStream::WriteHeader(uint16_t RecID, uint16_t Length) {
  FlushRecord();
  FHeaderPos = static_cast<int64_t>(FPos);
  const uint8_t raw[4] = {static_cast<uint8_t>(RecID), static_cast<uint8_t>(RecID >> 8),
                          static_cast<uint8_t>(Length), static_cast<uint8_t>(Length >> 8)};
  PutBytes(raw, 4);
  FRecBytes = 0;
}

void TXLSStream::Write(const void* Buffer, uint32_t Count) {
  const auto* in = static_cast<const uint8_t*>(Buffer);
  if (FRecordSize == 0) {
    PutBytes(in, Count);
    FRecBytes += Count;
    return;
  }
  while (Count > 0) {
    if (FRecBytes >= FRecordSize) {
      // The record is full: close it and go on in a CONTINUE record.
      WriteHeader(BIFFRECID_CONTINUE, 0);
      FLastContinuePos = FHeaderPos;
    }
    const uint32_t take = std::min(Count, FRecordSize - FRecBytes);
    PutBytes(in, take);
    in += take;
    Count -= take;
    FRecBytes += take;
  }
}

void TXLSStream::WriteWord(uint16_t Value) {
  const uint8_t raw[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
  Write(raw, 2);
}

void TXLSStream::WriteDWord(uint32_t Value) {
  const uint8_t raw[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                          static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
  Write(raw, 4);
}

void TXLSStream::WriteRecord(uint16_t RecID, const void* Data, uint32_t Size) {
  const uint32_t saved = FRecordSize;
  FlushRecord();
  FRecordSize = 0;
  const auto* in = static_cast<const uint8_t*>(Data);
  uint32_t chunk = std::min(Size, MAXRECSIZE_97);
  WriteHeader(RecID, static_cast<uint16_t>(chunk));
  PutBytes(in, chunk);
  uint32_t done = chunk;
  while (done < Size) {
    chunk = std::min(Size - done, MAXRECSIZE_97);
    WriteHeader(BIFFRECID_CONTINUE, static_cast<uint16_t>(chunk));
    FLastContinuePos = FHeaderPos;
    PutBytes(in + done, chunk);
    done += chunk;
  }
  FHeaderPos = -1;
  FRecBytes = 0;
  FRecordSize = saved;
}

void TXLSStream::SetRecordSize(uint32_t Size) {
  FlushRecord();
  FRecordSize = std::min(Size, MAXRECSIZE_97);
}
