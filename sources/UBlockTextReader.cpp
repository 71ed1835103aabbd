#include "sources/UBlockTextReader.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/UCharsetUtil.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "platform/UDebugOutput.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BRINDLECAST_AVX2_COUNT 1
#endif

// ---------------------------------------------------------------------------
// Decoders: raw bytes of one encoding to UTF-8.

class TTextDecoder {
 public:
  virtual ~TTextDecoder() = default;
  // Appends the UTF-8 of data to out and returns how many bytes it used; an
  // incomplete sequence at the end is left unused unless final is set.
  virtual size_t Decode(const char* data, size_t size, bool final, std::string& out) = 0;
  virtual void ResetState() {}
  // Where in the data of the last Decode the first invalid sequence was, -1
  // when there was none.
  int64_t FirstInvalid = -1;

 protected:
  void NoteInvalid(size_t at) {
    if (FirstInvalid < 0) FirstInvalid = int64_t(at);
  }
};

namespace {

// The bytes at the head of a file without byte-order mark that decide
// whether "Auto Detect" reads it as UTF-8 or as Windows-1252.
constexpr int64_t kAutoDetectSample = 65536;

const char kReplacement[] = "\xEF\xBF\xBD";


// Length of the valid UTF-8 sequence at p (0 when invalid, -1 when it may be
// valid but is cut off by the end).
int Utf8SequenceLength(const unsigned char* p, size_t avail) {
  unsigned char c = p[0];
  int len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (int k = 1; k < len; ++k) {
    if (size_t(k) >= avail) return -1;
    unsigned char b = p[k];
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return 0;
  }
  return len;
}

}  // namespace

// A spot of invalid input: where its replacement stands in the output, and
// where the input bytes were in the data decoded.
struct TInvalidSpot {
  size_t TextOffset;
  size_t DataOffset;
};

class TUtf8Decoder : public TTextDecoder {
 public:
  // For "Auto Detect" over a head of ASCII alone: until the first multi-byte
  // character, an invalid sequence stops decoding there (Stopped), so that
  // the caller reads the file in another encoding from that byte on. And
  // each replacement of invalid input is noted in InvalidSpots.
  void DecideLate(bool sawMultiByte) {
    FStopWhileAscii = !sawMultiByte;
    SawMultiByte = sawMultiByte;
    FNoteSpots = true;
  }
  bool SawMultiByte = false;
  bool Stopped = false;
  std::vector<TInvalidSpot> InvalidSpots;

  size_t Decode(const char* data, size_t size, bool final, std::string& out) override {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    out.reserve(out.size() + size);
    size_t i = 0;
    bool sawMultiByte = SawMultiByte;  // kept in a register on the hot path
    while (i < size) {
      // Valid input is copied as it stands, run by run.
      size_t run = i;
      for (;;) {
#if defined(__SSE2__)
        while (run + 16 <= size &&
               _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run))) == 0)
          run += 16;
#endif
        while (run + 8 <= size) {
          uint64_t v;
          std::memcpy(&v, p + run, 8);
          if (v & 0x8080808080808080ULL) break;
          run += 8;
        }
        if (run >= size) break;
        if (p[run] < 0x80) {
          ++run;
          continue;
        }
        int len = Utf8SequenceLength(p + run, size - run);
        if (len <= 0) break;
        run += size_t(len);
        sawMultiByte = true;
      }
      if (run > size) run = size;
      out.append(data + i, run - i);
      i = run;
      if (i >= size) break;
      int len = Utf8SequenceLength(p + i, size - i);
      if (len < 0 && !final) break;  // finish with the next block
      if (FStopWhileAscii && !sawMultiByte) {
        Stopped = true;
        return i;
      }
      NoteInvalid(i);
      if (FNoteSpots) InvalidSpots.push_back({out.size(), i});
      out += kReplacement;
      ++i;
    }
    SawMultiByte = sawMultiByte;
    return i;
  }

 private:
  bool FStopWhileAscii = false;
  bool FNoteSpots = false;
};

namespace {

class TUtf16Decoder : public TTextDecoder {
 public:
  explicit TUtf16Decoder(bool bigEndian) : FBigEndian(bigEndian) {}
  size_t Decode(const char* data, size_t size, bool final, std::string& out) override {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    out.reserve(out.size() + size);
    auto unit = [&](size_t k) -> uint32_t {
      return FBigEndian ? (uint32_t(p[k]) << 8 | p[k + 1]) : (uint32_t(p[k + 1]) << 8 | p[k]);
    };
    while (i + 2 <= size) {
      uint32_t u = unit(i);
      if (u < 0x80) {
        out += char(u);
        i += 2;
      } else if (u >= 0xD800 && u <= 0xDBFF) {
        if (i + 4 > size) {
          if (!final) return i;  // the pair goes on in the next block
          NoteInvalid(i);
          out += kReplacement;
          i += 2;
          continue;
        }
        uint32_t low = unit(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          AppendCodePointUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
          i += 4;
        } else {
          NoteInvalid(i);
          out += kReplacement;
          i += 2;
        }
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        NoteInvalid(i);
        out += kReplacement;
        i += 2;
      } else {
        AppendCodePointUtf8(out, u);
        i += 2;
      }
    }
    if (i < size && final) {
      NoteInvalid(i);
      out += kReplacement;  // an odd last byte
      i = size;
    }
    return i;
  }

 private:
  bool FBigEndian;
};

// Single-byte code pages: one UTF-8 text per byte.
class TTableDecoder : public TTextDecoder {
 public:
  explicit TTableDecoder(std::vector<std::string> table) : FTable(std::move(table)) {}
  size_t Decode(const char* data, size_t size, bool, std::string& out) override {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    out.reserve(out.size() + size + size / 8);
    while (i < size) {
      size_t run = i;
      while (run < size && p[run] < 0x80) ++run;
      out.append(data + i, run - i);
      i = run;
      while (i < size && p[i] >= 0x80) out += FTable[p[i++]];
    }
    return size;
  }

 private:
  std::vector<std::string> FTable;
};

// Multi-byte code pages through iconv.
class TIconvDecoder : public TTextDecoder {
 public:
  explicit TIconvDecoder(iconv_t cd) : FCd(cd) {}
  ~TIconvDecoder() override { iconv_close(FCd); }
  void ResetState() override { iconv(FCd, nullptr, nullptr, nullptr, nullptr); }
  size_t Decode(const char* data, size_t size, bool final, std::string& out) override {
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    while (inLeft > 0) {
      size_t start = out.size();
      out.resize(start + inLeft * 4 + 16);
      char* o = out.data() + start;
      size_t oLeft = out.size() - start;
      size_t r = iconv(FCd, &in, &inLeft, &o, &oLeft);
      out.resize(o - out.data());
      if (r != size_t(-1)) break;
      if (errno == E2BIG) continue;
      if (errno == EINVAL && !final) break;  // cut sequence: next block
      // Invalid or cut at the end of the file: one replacement per byte.
      NoteInvalid(size_t(in - data));
      out += kReplacement;
      ++in;
      --inLeft;
      ResetState();
    }
    return size - inLeft;
  }

 private:
  iconv_t FCd;
};

// The byte's UTF-8 in a code page, or empty when iconv rejects the single
// byte (a lead byte of a multi-byte code page, or an undefined one: reported
// separately through `undefined`).
std::string ConvertByte(iconv_t cd, unsigned char b, bool& incomplete) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char inBuf[1] = {char(b)};
  char outBuf[16];
  char* in = inBuf;
  char* o = outBuf;
  size_t inLeft = 1, oLeft = sizeof outBuf;
  incomplete = false;
  if (iconv(cd, &in, &inLeft, &o, &oLeft) == size_t(-1)) {
    incomplete = errno == EINVAL;
    return std::string();
  }
  return std::string(outBuf, o - outBuf);
}

std::unique_ptr<TTextDecoder> MakeCodePageDecoder(const std::string& codePage, bool ansiFallback) {
  iconv_t cd = iconv_open("UTF-8", codePage.c_str());
  if (cd == iconv_t(-1)) return nullptr;
  std::vector<std::string> table(256);
  bool singleByte = true;
  for (int b = 0; b < 256 && singleByte; ++b) {
    bool incomplete = false;
    table[b] = ConvertByte(cd, static_cast<unsigned char>(b), incomplete);
    if (incomplete) singleByte = false;
    if (table[b].empty() && !incomplete) {
      // Undefined in the code page: Windows maps these to the C1 control of
      // the same value; elsewhere they become U+FFFD.
      if (ansiFallback && b >= 0x80 && b < 0xA0) {
        AppendCodePointUtf8(table[b], uint32_t(b));
      } else {
        table[b] = kReplacement;
      }
    }
  }
  if (singleByte) {
    iconv_close(cd);
    return std::make_unique<TTableDecoder>(std::move(table));
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return std::make_unique<TIconvDecoder>(cd);
}

std::unique_ptr<TTextDecoder> MakeAnsiDecoder() {
  static const std::vector<std::string> table = [] {
    std::vector<std::string> t(256);
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    for (int b = 0; b < 256; ++b) {
      bool incomplete = false;
      if (cd != iconv_t(-1)) t[b] = ConvertByte(cd, static_cast<unsigned char>(b), incomplete);
      if (t[b].empty()) {
        // The five undefined bytes (and everything, should iconv lack the
        // code page) keep their value as a code point.
        AppendCodePointUtf8(t[b], uint32_t(b));
      }
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
    return t;
  }();
  return std::make_unique<TTableDecoder>(table);
}

enum class TEncodingKind { Ansi, Utf8, Utf16LE, Utf16BE, CodePage };

TEncodingKind KindOfName(const std::string& name) {
  if (SameText(name, "UTF-8")) return TEncodingKind::Utf8;
  if (SameText(name, "Unicode")) return TEncodingKind::Utf16LE;
  if (SameText(name, "Unicode Big Endian")) return TEncodingKind::Utf16BE;
  if (SameText(name, "Ansi")) return TEncodingKind::Ansi;
  return TEncodingKind::CodePage;
}

bool IsUtf16Name(const std::string& name) {
  TEncodingKind k = KindOfName(name);
  return k == TEncodingKind::Utf16LE || k == TEncodingKind::Utf16BE;
}

// The byte-order mark that belongs to an encoding, empty for none.
std::string_view BomOfName(const std::string& name) {
  switch (KindOfName(name)) {
    case TEncodingKind::Utf8: return "\xEF\xBB\xBF";
    case TEncodingKind::Utf16LE: return "\xFF\xFE";
    case TEncodingKind::Utf16BE: return "\xFE\xFF";
    default: return "";
  }
}

int OpenForRead(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileOpenError(fileName, errno);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    RaiseFileOpenError(fileName, EISDIR);
  }
  return fd;
}

// Reads up to size bytes at offset; raises on a read error.
size_t ReadAt(int fd, const std::string& fileName, char* buf, size_t size, int64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t r = ::pread(fd, buf + done, size - done, offset + int64_t(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      RaiseInOutError(fileName, errno);
    }
    if (r == 0) break;
    done += size_t(r);
  }
  return done;
}

bool LooksLikeUtf8(std::string_view bytes, size_t& skipFront);

// What "Auto Detect" makes of a file: the byte-order mark's encoding; else
// UTF-16 when its first bytes hold the zero bytes of UTF-16 text; else
// by the first byte beyond ASCII in its head: Windows-1252 ("Ansi") when
// that byte is not valid UTF-8, else UTF-8.
struct TAutoDetected {
  std::string Charset;
  // Taken for UTF-8 from a head of ASCII alone, while the file goes on: its
  // first byte beyond ASCII decides (TBlockTextReader).
  bool Open = false;
  // Read as Windows-1252 by a byte of the head: the byte, its offset and its
  // 1-based line.
  int64_t DecidingOffset = -1;
  int64_t DecidingLine = 0;
  unsigned char DecidingByte = 0;
};

// 1-based line of the byte at `offset`, from the breaks before it (CR, LF and
// CR LF each end a line).
int64_t LineOfOffset(std::string_view text, size_t offset) {
  int64_t line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n' ? i == 0 || text[i - 1] != '\r' : text[i] == '\r') ++line;
  return line;
}

// What the log and the text page say of a file Auto Detect reads as
// Windows-1252: the byte that decided, by its line and offset.
std::string AnsiNotice(const std::string& fileName, unsigned char byte, int64_t line, int64_t offset,
                       bool inHead) {
  const std::string where = Format("the byte 0x%02X", byte) + (line > 0 ? " on line " + std::to_string(line) : "") +
                            " at offset " + std::to_string(offset);
  return "The file \"" + fileName + "\" is not UTF-8 (" + where +
         (inHead ? ", its first byte beyond ASCII, is not valid UTF-8): it is read as Windows-1252 (\"Ansi\")."
                 : " is not valid UTF-8, and the text before it is ASCII): it is read as Windows-1252 "
                   "(\"Ansi\") from its start.");
}
TAutoDetected AutoDetectOf(int fd, const std::string& fileName, int64_t size, const std::string& bom);
std::string AutoDetectCharsetOf(int fd, const std::string& fileName, int64_t size, const std::string& bom);

std::string ReadBomOf(int fd, const std::string& fileName, int64_t size) {
  if (size < 2) return std::string();
  char b[3] = {0, 0, 0};
  size_t n = ReadAt(fd, fileName, b, size >= 3 ? 3 : 2, 0);
  if (n == 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0) return std::string(b, 3);
  if (n >= 2 && ((b[0] == '\xFE' && b[1] == '\xFF') || (b[0] == '\xFF' && b[1] == '\xFE')))
    return std::string(b, 2);
  return std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// TBlockTextReader

TBlockTextReader::TBlockTextReader(const std::string& fileName) : FFileName(fileName) {
  FFile = OpenForRead(fileName);
  struct stat st;
  if (fstat(FFile, &st) != 0) {
    int err = errno;
    ::close(FFile);
    RaiseFileOpenError(fileName, err);
  }
  FFileSize = st.st_size;
  try {
    FBomBytes = ReadBomOf(FFile, fileName, FFileSize);
    SetEncodingName("Auto Detect");
  } catch (...) {
    ::close(FFile);
    throw;
  }
  Reset();
}

TBlockTextReader::~TBlockTextReader() {
  if (FFile >= 0) ::close(FFile);
}

void TBlockTextReader::SetEncodingName(std::string_view name) {
  bool autoUtf8 = false;
  FNotices.clear();
  if (name.empty() || name == "Auto Detect") {
    const TAutoDetected detected = AutoDetectOf(FFile, FFileName, FFileSize, FBomBytes);
    FEncodingName = detected.Charset;
    if (detected.DecidingOffset >= 0) {
      const std::string notice =
          AnsiNotice(FFileName, detected.DecidingByte, detected.DecidingLine, detected.DecidingOffset, true);
      TLog::GetGlobalLogger().Debug(notice);
      FNotices.push_back(notice);
    }
    autoUtf8 = FBomBytes.empty() && KindOfName(FEncodingName) == TEncodingKind::Utf8;
    FUtf8Settled = !detected.Open;
  } else {
    FEncodingName = std::string(name);
  }
  TLog::GetGlobalLogger().Debug("BlockTextReader EncodingName " + FEncodingName);
  FAutoDecoder = nullptr;
  switch (KindOfName(FEncodingName)) {
    case TEncodingKind::Utf8: {
      auto decoder = std::make_unique<TUtf8Decoder>();
      if (autoUtf8) FAutoDecoder = decoder.get();
      FDecoder = std::move(decoder);
      break;
    }
    case TEncodingKind::Utf16LE: FDecoder = std::make_unique<TUtf16Decoder>(false); break;
    case TEncodingKind::Utf16BE: FDecoder = std::make_unique<TUtf16Decoder>(true); break;
    case TEncodingKind::Ansi: FDecoder = MakeAnsiDecoder(); break;
    case TEncodingKind::CodePage:
      FDecoder = MakeCodePageDecoder(FEncodingName, false);
      if (!FDecoder) FDecoder = MakeAnsiDecoder();
      break;
  }
  Reset();
}

void TBlockTextReader::SetStartPosition(int64_t offset) {
  FStartPosition = std::clamp<int64_t>(offset, 0, FFileSize);
  Reset();
}

void TBlockTextReader::SetReadLimit(int64_t bytes) {
  FReadLimit = std::max<int64_t>(bytes, 0);
  FLimitEndFrom = -1;
  Reset();
}

void TBlockTextReader::SetFirstLineLimit(int64_t bytes) {
  FFirstLineLimit = std::max<int64_t>(bytes, 0);
  FLimitEndFrom = -1;
  Reset();
}

void TBlockTextReader::Reset() {
  FRawPos = FStartPosition;
  // Only a byte-order mark at the very start of the file is skipped.
  if (FRawPos == 0) {
    std::string_view bom = BomOfName(FEncodingName);
    if (!bom.empty() && FBomBytes == bom) FRawPos = int64_t(bom.size());
  }
  if (FReadLimit <= 0) {
    FReadEnd = FFileSize;
  } else if (FFirstLineLimit <= FReadLimit) {
    FReadEnd = std::min(FFileSize, FStartPosition + FReadLimit);
  } else {
    // The first line's end is looked for once; a Reset reads the same text.
    if (FLimitEndFrom != FRawPos) {
      const int64_t capEnd = std::min(FFileSize, FRawPos + FFirstLineLimit);
      const int64_t lineEnd = OffsetAfterBreaks(FRawPos, 1, capEnd);
      FLimitEnd = lineEnd < 0 ? capEnd : std::min(FFileSize, std::max(lineEnd + FReadLimit, FStartPosition + FReadLimit));
      FLimitEndFrom = FRawPos;
    }
    FReadEnd = FLimitEnd;
  }
  FRawLen = 0;
  FText.clear();
  FSpare.clear();
  FPos = 0;
  FNextLF = FNextCR = 0;
  FScanned = 0;
  FSkipLF = false;
  FCurrentLine = std::string_view();
  FCurrentBreak = std::string_view();
  FLinesRead = 0;
  FInvalidSpots.clear();
  FSpotIndex = 0;
  FCurrentInvalidAt = -1;
  FUndecidedBreaks = 0;
  FUndecidedAfterCR = false;
  if (FDecoder) FDecoder->ResetState();
  if (FAutoDecoder) {
    FAutoDecoder->DecideLate(FUtf8Settled);
    FAutoDecoder->Stopped = false;
    FAutoDecoder->InvalidSpots.clear();
  }
}

void TBlockTextReader::TurnToAnsi(int64_t offset, unsigned char byte) {
  FDecoder = MakeAnsiDecoder();
  FAutoDecoder = nullptr;
  FEncodingName = "Ansi";
  // Lines are counted from the file's start only.
  const std::string notice =
      AnsiNotice(FFileName, byte, FStartPosition == 0 ? FUndecidedBreaks + 1 : 0, offset, false);
  TLog::GetGlobalLogger().Debug(notice);
  FNotices.push_back(notice);
}

void TBlockTextReader::CountUndecidedBreaks(const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      if (!FUndecidedAfterCR) ++FUndecidedBreaks;
      FUndecidedAfterCR = false;
    } else {
      FUndecidedAfterCR = c == '\r';
      FUndecidedBreaks += FUndecidedAfterCR;
    }
  }
}

TStringList TBlockTextReader::TakeNotices() {
  TStringList notices;
  notices.swap(FNotices);
  return notices;
}

void TBlockTextReader::TakeInvalidSpots(size_t lineEnd) {
  for (; FSpotIndex < FInvalidSpots.size() && FInvalidSpots[FSpotIndex].first < lineEnd; ++FSpotIndex)
    if (FCurrentInvalidAt < 0) FCurrentInvalidAt = FInvalidSpots[FSpotIndex].second;
}

bool TBlockTextReader::LoadMore() {
  if (FRawPos >= FReadEnd && FRawLen == 0) return false;
  if (FPos > 0) {
    // The unreturned rest goes on in the other buffer; the current line
    // stays where it is until the next ReadLine.
    FSpare.assign(FText, FPos, std::string::npos);
    FText.swap(FSpare);
    FNextLF = FNextLF >= FPos ? FNextLF - FPos : 0;
    FNextCR = FNextCR >= FPos ? FNextCR - FPos : 0;
    FScanned = FScanned >= FPos ? FScanned - FPos : 0;
    if (!FInvalidSpots.empty()) {
      FInvalidSpots.erase(FInvalidSpots.begin(), FInvalidSpots.begin() + ptrdiff_t(FSpotIndex));
      FSpotIndex = 0;
      for (auto& spot : FInvalidSpots) spot.first = spot.first >= FPos ? spot.first - FPos : 0;
    }
    FPos = 0;
  }
  if (!FRawBuf) FRawBuf.reset(new char[BlockSize + 16]);
  size_t before = FText.size();
  // A cut UTF-16 pair or multi-byte sequence waits in the raw buffer for the
  // next block.
  while (FText.size() == before) {
    size_t want = BlockSize;
    if (int64_t(want) > FReadEnd - FRawPos) want = size_t(FReadEnd - FRawPos);
    size_t got = want ? ReadAt(FFile, FFileName, FRawBuf.get() + FRawLen, want, FRawPos) : 0;
    FRawPos += int64_t(got);
    const bool shrank = got < want;
    // At a read limit a character cut by it is left out, not decoded as
    // invalid.
    const bool atLimit = !shrank && FRawPos >= FReadEnd && FReadEnd < FFileSize;
    bool final = (FRawPos >= FReadEnd || shrank) && !atLimit;
    if (shrank) FRawPos = FReadEnd = FFileSize;  // the file shrank under us
    size_t total = FRawLen + got;
    const int64_t dataOffset = FRawPos - int64_t(total);
    FDecoder->FirstInvalid = -1;
    size_t used = FDecoder->Decode(FRawBuf.get(), total, final, FText);
    if (FAutoDecoder && !FUtf8Settled) CountUndecidedBreaks(FRawBuf.get(), used);
    if (FAutoDecoder) {
      if (FAutoDecoder->SawMultiByte) FUtf8Settled = true;
      for (const TInvalidSpot& spot : FAutoDecoder->InvalidSpots)
        FInvalidSpots.emplace_back(spot.TextOffset, dataOffset + int64_t(spot.DataOffset));
      FAutoDecoder->InvalidSpots.clear();
      if (FAutoDecoder->Stopped) {
        // ASCII up to here, which reads the same in both: the rest is read
        // as Windows-1252, and so the whole file is.
        TurnToAnsi(dataOffset + int64_t(used), static_cast<unsigned char>(FRawBuf[used]));
        used += FDecoder->Decode(FRawBuf.get() + used, total - used, final, FText);
      }
    }
    if (FDecoder->FirstInvalid >= 0 && !FReportedInvalid) {
      FReportedInvalid = true;
      TLog::GetGlobalLogger().DataError("Bytes that are not valid " + FEncodingName + " at offset " +
                                    std::to_string(dataOffset + FDecoder->FirstInvalid) + " of " + FFileName +
                                    " are read as U+FFFD");
    }
    FRawLen = total - used;
    if (FRawLen > 0) std::memmove(FRawBuf.get(), FRawBuf.get() + used, FRawLen);
    if (final || atLimit) {
      FRawLen = 0;
      break;
    }
  }
  return FText.size() > before;
}

size_t TBlockTextReader::FindBreak(char c, size_t& cache) {
  if (cache < FPos) cache = FPos;
  size_t size = FText.size();
  if (cache < size && FText[cache] == c) return cache;
  if (cache < size) {
    const void* hit = std::memchr(FText.data() + cache, c, size - cache);
    cache = hit ? size_t(static_cast<const char*>(hit) - FText.data()) : size;
  }
  return cache;
}

size_t TBlockTextReader::FindLineBreak() {
  // Lines of ordinary length: eight bytes at a time from the line's start.
  const char* p = FText.data();
  const size_t size = FText.size();
  size_t k = std::max(FPos, FScanned);
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const size_t limit = std::min(size, k + 256);
#if defined(__SSE2__)
  const __m128i lf16 = _mm_set1_epi8('\n'), cr16 = _mm_set1_epi8('\r');
  while (k + 16 <= limit) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf16), _mm_cmpeq_epi8(v, cr16)));
    if (m) {
      FScanned = 0;
      return k + size_t(__builtin_ctz(unsigned(m)));
    }
    k += 16;
  }
#endif
  while (k + 8 <= limit) {
    uint64_t v;
    std::memcpy(&v, p + k, 8);
    const uint64_t lf = v ^ (kOnes * '\n');
    const uint64_t cr = v ^ (kOnes * '\r');
    const uint64_t m = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs;
    if (m) {
      k += size_t(__builtin_ctzll(m)) / 8;
      FScanned = 0;
      return k;
    }
    k += 8;
  }
  while (k < limit) {
    if (p[k] == '\n' || p[k] == '\r') {
      FScanned = 0;
      return k;
    }
    ++k;
  }
  if (k >= size) {
    FScanned = size;  // nothing up to here; go on from here after a load
    return size;
  }
  // A long line: memchr for each break character.
  FScanned = 0;
  size_t lf = FindBreak('\n', FNextLF);
  size_t cr = FindBreak('\r', FNextCR);
  size_t brk = std::min(lf, cr);
  if (brk >= size) FScanned = size;
  return brk;
}

bool TBlockTextReader::HasMoreLines() {
  for (;;) {
    if (FSkipLF && FPos < FText.size()) {
      if (FText[FPos] == '\n') ++FPos;
      FSkipLF = false;
    }
    if (FPos < FText.size()) return true;
    if (!LoadMore()) return false;
  }
}

void TBlockTextReader::ReadLine() {
  ++FLinesRead;
  if (!HasMoreLines()) {
    FCurrentInvalidAt = -1;
    FCurrentLine = std::string_view();
    FCurrentBreak = std::string_view();
    return;
  }
  for (;;) {
    size_t size = FText.size();
    size_t brk = FindLineBreak();
    if (brk < size) {
      size_t len = 1;
      if (FText[brk] == '\r') {
        if (brk + 1 < size) {
          if (FText[brk + 1] == '\n') len = 2;
        } else {
          FSkipLF = true;  // a LF opening the next block belongs to this break
        }
      }
      FCurrentInvalidAt = -1;
      if (FSpotIndex < FInvalidSpots.size()) [[unlikely]] TakeInvalidSpots(brk);
      FCurrentLine = std::string_view(FText.data() + FPos, brk - FPos);
      FCurrentBreak = std::string_view(FText.data() + brk, len);
      FPos = brk + len;
      if (FSkipLF && len == 2) FSkipLF = false;
      return;
    }
    if (!LoadMore()) {
      FCurrentInvalidAt = -1;
      if (FSpotIndex < FInvalidSpots.size()) TakeInvalidSpots(size);
      FCurrentLine = std::string_view(FText.data() + FPos, size - FPos);
      FCurrentBreak = std::string_view();
      FPos = size;
      return;
    }
  }
}

int64_t TBlockTextReader::LineStartOffset(int64_t line) {
  int64_t offset = 0;
  std::string_view bom = BomOfName(FEncodingName);
  if (!bom.empty() && FBomBytes == bom) offset = int64_t(bom.size());
  if (line <= 1) return line <= 0 ? 0 : offset;
  const int64_t at = OffsetAfterBreaks(offset, line - 1, FFileSize);
  return at < 0 ? FFileSize : at;
}

int64_t TBlockTextReader::FirstLineEnd(int64_t maxBytes) {
  int64_t from = FStartPosition;
  if (from == 0) {
    std::string_view bom = BomOfName(FEncodingName);
    if (!bom.empty() && FBomBytes == bom) from = int64_t(bom.size());
  }
  const int64_t end = std::min(FFileSize, from + std::max<int64_t>(maxBytes, 0));
  const int64_t at = OffsetAfterBreaks(from, 1, end);
  // A last line without a break ends with the file.
  if (at < 0 && end == FFileSize) return FFileSize;
  return at;
}

int64_t TBlockTextReader::OffsetAfterBreaks(int64_t pos, int64_t lines, int64_t end) {
  if (lines <= 0) return pos;
  const bool wide = IsUtf16Name(FEncodingName);
  const bool big = KindOfName(FEncodingName) == TEncodingKind::Utf16BE;
  const size_t unitSize = wide ? 2 : 1;
  int64_t toSkip = lines;
  std::string buf(size_t(std::min<int64_t>(BlockSize, std::max<int64_t>(end - pos, 0))) + unitSize, '\0');
  bool pendingCR = false;  // a CR ended the last piece: a LF next is its partner
  while (pos < end) {
    size_t want = size_t(std::min<int64_t>(int64_t(buf.size() - unitSize), end - pos));
    want -= want % unitSize;
    if (want == 0) break;
    size_t got = ReadAt(FFile, FFileName, buf.data(), want, pos);
    got -= got % unitSize;
    if (got == 0) break;
    for (size_t i = 0; i < got; i += unitSize) {
      uint32_t u = wide ? (big ? (uint32_t(uint8_t(buf[i])) << 8 | uint8_t(buf[i + 1]))
                               : (uint32_t(uint8_t(buf[i + 1])) << 8 | uint8_t(buf[i])))
                        : uint8_t(buf[i]);
      if (pendingCR) {
        pendingCR = false;
        if (u == '\n') {
          if (toSkip == 0) return pos + int64_t(i + unitSize);
          continue;
        }
        if (toSkip == 0) return pos + int64_t(i);
      }
      if (u == '\n') {
        if (--toSkip == 0) return pos + int64_t(i + unitSize);
      } else if (u == '\r') {
        --toSkip;
        pendingCR = true;
      }
    }
    pos += int64_t(got);
  }
  // A CR last: the line ended there.
  return pendingCR && toSkip == 0 ? pos : -1;
}

// ---------------------------------------------------------------------------
// Line counting

namespace {

#if defined(BRINDLECAST_AVX2_COUNT)
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The vector part of the two counts below, 32 bytes at a time where the
// processor has AVX2: adds the breaks of p[0, done) to count, returns done.
__attribute__((target("avx2"))) size_t CountByteBreaksAvx2(const char* p, size_t n, size_t& count) {
  size_t i = 0;
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  while (i + 32 * 255 + 1 <= n) {
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < 255; ++k, i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
      const __m256i lone = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(v, cr));
      acc = _mm256_sub_epi8(acc, _mm256_or_si256(_mm256_cmpeq_epi8(v, lf), lone));
    }
    const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
    count += size_t(_mm256_extract_epi64(sums, 0)) + size_t(_mm256_extract_epi64(sums, 1)) +
             size_t(_mm256_extract_epi64(sums, 2)) + size_t(_mm256_extract_epi64(sums, 3));
  }
  return i;
}

__attribute__((target("avx2"))) size_t CountWideBreaksAvx2(const char* p, size_t n, bool bigEndian,
                                                           size_t& count) {
  size_t i = 0;
  const __m256i lf = _mm256_set1_epi16(bigEndian ? 0x0A00 : 0x000A);
  const __m256i cr = _mm256_set1_epi16(bigEndian ? 0x0D00 : 0x000D);
  while (i + 32 * 255 + 2 <= n) {
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < 255; ++k, i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 2));
      const __m256i lone = _mm256_andnot_si256(_mm256_cmpeq_epi16(next, lf), _mm256_cmpeq_epi16(v, cr));
      acc = _mm256_sub_epi8(acc, _mm256_or_si256(_mm256_cmpeq_epi16(v, lf), lone));
    }
    const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
    count += (size_t(_mm256_extract_epi64(sums, 0)) + size_t(_mm256_extract_epi64(sums, 1)) +
              size_t(_mm256_extract_epi64(sums, 2)) + size_t(_mm256_extract_epi64(sums, 3))) / 2;
  }
  return i;
}
#endif

// Line breaks in p[0, n): every LF, and every CR that a byte other than LF
// follows. A CR in the last byte is not counted: the byte after it, in the
// next piece or none at the end of the file, decides (`endsWithCR`).
size_t CountByteBreaks(const char* p, size_t n, bool& endsWithCR) {
  size_t count = 0;
  size_t i = 0;
#if defined(BRINDLECAST_AVX2_COUNT)
  if (HasAvx2()) i = CountByteBreaksAvx2(p, n, count);
#endif
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  // The byte after each one is loaded too: 16 * 255 + 1 bytes per round.
  while (i + 16 * 255 + 1 <= n) {
    __m128i acc = _mm_setzero_si128();
    for (int k = 0; k < 255; ++k, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      // LF, or CR not followed by LF: each a break of its own.
      const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr));
      acc = _mm_sub_epi8(acc, _mm_or_si128(_mm_cmpeq_epi8(v, lf), lone));
    }
    const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; i + 1 < n; ++i) count += p[i] == '\n' || (p[i] == '\r' && p[i + 1] != '\n');
  endsWithCR = false;
  if (i < n) {
    if (p[i] == '\n') ++count;
    endsWithCR = p[i] == '\r';
  }
  return count;
}

// The same for two-byte units at even offsets in the byte order.
size_t CountWideBreaks(const char* p, size_t n, bool bigEndian, bool& endsWithCR) {
  size_t count = 0;
  size_t i = 0;
  n -= n % 2;
#if defined(BRINDLECAST_AVX2_COUNT)
  if (HasAvx2()) i = CountWideBreaksAvx2(p, n, bigEndian, count);
#endif
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi16(bigEndian ? 0x0A00 : 0x000A);
  const __m128i cr = _mm_set1_epi16(bigEndian ? 0x0D00 : 0x000D);
  while (i + 16 * 255 + 2 <= n) {
    __m128i acc = _mm_setzero_si128();
    for (int k = 0; k < 255; ++k, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 2));
      const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi16(next, lf), _mm_cmpeq_epi16(v, cr));
      // Matching units give 0xFFFF: both bytes count, so halve below.
      acc = _mm_sub_epi8(acc, _mm_or_si128(_mm_cmpeq_epi16(v, lf), lone));
    }
    const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    count += (size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4))) / 2;
  }
#endif
  auto unit = [&](size_t k) -> uint32_t {
    return bigEndian ? (uint32_t(uint8_t(p[k])) << 8 | uint8_t(p[k + 1]))
                     : (uint32_t(uint8_t(p[k + 1])) << 8 | uint8_t(p[k]));
  };
  for (; i + 2 < n; i += 2) {
    const uint32_t u = unit(i);
    count += u == '\n' || (u == '\r' && unit(i + 2) != '\n');
  }
  endsWithCR = false;
  if (i + 1 < n) {
    const uint32_t u = unit(i);
    if (u == '\n') ++count;
    endsWithCR = u == '\r';
  }
  return count;
}

// Pieces of 4 MiB: as fast as larger ones, and light on memory.
constexpr size_t kCountPiece = 4194304;

}  // namespace

bool TTxtFileLineCounter::TryCountLines(const std::string& fileName, int64_t& count) {
  count = 0;
  std::string charset;
  try {
    charset = DetectFileCharset(fileName);
  } catch (const Exception&) {
    return false;
  }
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const bool wide = charset == "Unicode" || charset == "Unicode Big Endian";
  const bool big = charset == "Unicode Big Endian";
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<char[]> buf(new char[kCountPiece]);
  int64_t total = 0;
  char last[2] = {0, 0};
  int64_t size = 0;
  bool pendingCR = false;  // the last piece ended with a CR
  for (;;) {
    size_t got = 0;
    while (got < kCountPiece) {
      ssize_t r = ::read(fd, buf.get() + got, kCountPiece - got);
      if (r < 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        return false;
      }
      if (r == 0) break;
      got += size_t(r);
    }
    if (got == 0) break;
    if (pendingCR) {
      // A CR LF cut between two pieces is one break, which the LF counts.
      const bool lf = wide ? got >= 2 && (big ? buf[0] == 0 && buf[1] == '\n' : buf[0] == '\n' && buf[1] == 0)
                           : buf[0] == '\n';
      if (!lf) ++total;
    }
    total += int64_t(wide ? CountWideBreaks(buf.get(), got, big, pendingCR)
                          : CountByteBreaks(buf.get(), got, pendingCR));
    if (got >= 2) {
      last[0] = buf[got - 2];
      last[1] = buf[got - 1];
    } else {
      last[0] = last[1];
      last[1] = buf[0];
    }
    size += int64_t(got);
    if (got < kCountPiece) break;
  }
  ::close(fd);
  if (pendingCR) ++total;  // a CR that ends the file
  // A last line without a break counts; a final break adds no line.
  const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
  if (size > 0) {
    if (wide) {
      const char unitByte = big ? last[1] : last[0];
      const char zeroByte = big ? last[0] : last[1];
      if (!(zeroByte == 0 && isBreak(unitByte))) ++total;
    } else {
      const bool endsWithBreak = isBreak(last[1]) || (last[1] == 0 && (size == 1 || isBreak(last[0])));
      if (!endsWithBreak) ++total;
    }
  }
  count = total;
  return true;
}

int64_t TTxtFileLineCounter::CountLines(const std::string& fileName) {
  TTxtFileLineCounter counter(fileName);
  return counter.Execute();
}

int64_t TTxtFileLineCounter::Execute() {
  int64_t count = 0;
  return TryCountLines(FFileName, count) ? count : 0;
}

bool TryCountFileLine(const std::string& fileName, int64_t& count) {
  OutputDebugString("CountFileLine Start " + fileName);
  bool ok = TTxtFileLineCounter::TryCountLines(fileName, count);
  OutputDebugString("CountFileLine  Done " + fileName);
  return ok;
}

int64_t CountFileLine(const std::string& fileName) {
  int64_t count = 0;
  return TryCountFileLine(fileName, count) ? count : 0;
}

// ---------------------------------------------------------------------------
// Text-file helpers

namespace {

std::string_view TrimRightView(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(0, e);
}

// Bytes of a text that may start and end inside UTF-8 sequences: true when
// the whole is valid UTF-8 once cut sequences at both ends are ignored.
bool LooksLikeUtf8(std::string_view bytes, size_t& skipFront) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n && i < 3 && (p[i] & 0xC0) == 0x80) ++i;
  skipFront = i;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    int len = Utf8SequenceLength(p + i, n - i);
    if (len < 0) return true;  // cut at the end
    if (len == 0) return false;
    i += size_t(len);
  }
  return true;
}

TAutoDetected AutoDetectOf(int fd, const std::string& fileName, int64_t size, const std::string& bom) {
  if (!bom.empty()) return {BomToCharsetName(bom), false};
  std::string head(size_t(std::min<int64_t>(size, kAutoDetectSample)), '\0');
  head.resize(ReadAt(fd, fileName, head.data(), head.size(), 0));
  // UTF-16 without a byte-order mark shows by the zero bytes of its ASCII.
  if (std::string wide = GuessUnicodeCharsetOfHead(head); IsUtf16Name(wide)) return {wide, false};
  // The first byte beyond ASCII decides, in the head as after it: valid
  // UTF-8 there makes the file UTF-8, and a later byte that is not is no
  // character of it (its line is refused); a byte that is not valid UTF-8
  // there makes the file Windows-1252.
  const auto beyond = std::find_if(head.begin(), head.end(), [](char c) { return (c & 0x80) != 0; });
  if (beyond == head.end()) return {"UTF-8", int64_t(head.size()) < size};
  const size_t at = size_t(beyond - head.begin());
  const int len = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(head.data()) + at, head.size() - at);
  if (len == 0)
    return {"Ansi", false, int64_t(at), LineOfOffset(head, at), static_cast<unsigned char>(head[at])};
  // A character cut by the end of the head is decided where it is read whole.
  return {"UTF-8", len < 0};
}

std::string AutoDetectCharsetOf(int fd, const std::string& fileName, int64_t size, const std::string& bom) {
  return AutoDetectOf(fd, fileName, size, bom).Charset;
}

}  // namespace

std::string DetectTextFileCharset(const std::string& fileName) {
  int fd = OpenForRead(fileName);
  std::string charset;
  try {
    struct stat st;
    if (fstat(fd, &st) != 0) RaiseFileOpenError(fileName, errno);
    charset = AutoDetectCharsetOf(fd, fileName, st.st_size, ReadBomOf(fd, fileName, st.st_size));
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return charset;
}

std::string AutoDetectAnsiNotice(const std::string& fileName, int64_t byteLimit) {
  TBlockTextReader reader(fileName);
  reader.SetReadLimit(byteLimit);
  while (!reader.EncodingDecided() && reader.HasMoreLines()) reader.ReadLine();
  const TStringList notices = reader.TakeNotices();
  return notices.empty() || reader.EncodingName() != "Ansi" ? std::string() : notices.front();
}

bool ReadFileFirstLines(const std::string& fileName, int64_t n, TStringList& lines,
                        std::string_view encodingName, int64_t byteLimit) {
  return ReadFileLinesFrom(fileName, 1, n, lines, encodingName, byteLimit, 0);
}

bool ReadFileLinesFrom(const std::string& fileName, int64_t firstLine, int64_t n, TStringList& lines,
                       std::string_view encodingName, int64_t byteLimit, int64_t firstLineLimit) {
  TBlockTextReader reader(fileName);
  reader.SetEncodingName(encodingName);
  reader.SetStartPosition(firstLine > 1 ? reader.LineStartOffset(firstLine) : 0);
  reader.SetReadLimit(byteLimit);
  reader.SetFirstLineLimit(firstLineLimit);
  lines.clear();
  bool cut = false;
  while (int64_t(lines.size()) < n && reader.HasMoreLines()) {
    reader.ReadLine();
    lines.emplace_back(TrimRightView(reader.CurrentLine()));
    cut = reader.CurrentLineBreak().empty() && reader.ReadLimitReached();
  }
  return cut;
}

std::string ReadFileFirstLine(const std::string& fileName) {
  TStringList lines;
  ReadFileFirstLines(fileName, 1, lines, "Auto Detect");
  return lines.empty() ? std::string() : lines.front();
}

// The file's charset for previews: what "Auto Detect" reads, except that a
// file without byte-order mark that looks like UTF-16 (an XML file, say) is
// previewed as UTF-16.
std::string PreviewCharset(const std::string& fileName) {
  std::string charset = DetectFileCharset(fileName);
  if (charset != "UTF-8") return charset;
  return DetectTextFileCharset(fileName);
}

std::string ShownLine(std::string_view line, size_t maxBytes, bool cut) {
  std::string shown(Utf8Head(line, maxBytes));
  if (cut || shown.size() < line.size()) shown += kCutLineMark;
  return shown;
}

std::string ReadFileFirstLinesText(const std::string& fileName, int64_t n, size_t lineBytes) {
  TStringList lines;
  const bool cut = ReadFileFirstLines(fileName, n, lines, PreviewCharset(fileName), lineBytes ? kPreviewReadBytes : 0);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lineBytes) text += ShownLine(lines[i], lineBytes, cut && i + 1 == lines.size());
    else text += lines[i];
    text += "\r\n";
  }
  return text;
}

std::string ReadFileTail(const std::string& fileName, int64_t n) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::string();
  }
  int64_t size = st.st_size;
  int64_t take = std::max<int64_t>(0, std::min(n, size));
  std::string bytes(size_t(take), '\0');
  size_t got = 0;
  try {
    got = ReadAt(fd, fileName, bytes.data(), bytes.size(), size - take);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  bytes.resize(got);
  std::string charset = DetectFileCharset(fileName);
  std::string out;
  if (charset == "Unicode" || charset == "Unicode Big Endian") {
    // Align to the file's code units (the tail ends at the file's end).
    size_t skip = bytes.size() % 2;
    TUtf16Decoder decoder(charset == "Unicode Big Endian");
    std::string_view units(bytes.data() + skip, bytes.size() - skip);
    // A low surrogate cut from its pair at the front is dropped.
    if (units.size() >= 2) {
      uint32_t u = charset == "Unicode Big Endian" ? (uint32_t(uint8_t(units[0])) << 8 | uint8_t(units[1]))
                                                  : (uint32_t(uint8_t(units[1])) << 8 | uint8_t(units[0]));
      if (u >= 0xDC00 && u <= 0xDFFF) units.remove_prefix(2);
    }
    decoder.Decode(units.data(), units.size(), true, out);
    // A byte-order mark read with the tail of a short file is not text.
    if (out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3);
    return out;
  }
  size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  size_t skipFront = 0;
  const bool tailIsUtf8 = LooksLikeUtf8(bytes, skipFront);
  TAutoDetected detected;
  if (charset == "UTF-8") {
    const int headFd = OpenForRead(fileName);
    try {
      detected = AutoDetectOf(headFd, fileName, size, ReadBomOf(headFd, fileName, size));
    } catch (...) {
      ::close(headFd);
      throw;
    }
    ::close(headFd);
  }
  // A head of ASCII alone leaves the choice to the bytes after it.
  if (charset == "UTF-8" && detected.Charset == "UTF-8" && (tailIsUtf8 || !detected.Open)) {
    TUtf8Decoder decoder;
    decoder.Decode(bytes.data() + skipFront, bytes.size() - skipFront, true, out);
    if (out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3);
  } else {
    MakeAnsiDecoder()->Decode(bytes.data(), bytes.size(), true, out);
  }
  return out;
}

std::string LastLinesOfText(std::string_view text, int64_t n) {
  if (n == 0) return std::string(text);
  // Lines as a string list splits them: at CR, LF or CR LF; a break at the
  // end adds no line.
  std::vector<std::string_view> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  if (int64_t(lines.size()) <= n) return std::string(text);
  std::string out;
  for (size_t k = lines.size() - size_t(n); k < lines.size(); ++k) {
    out += lines[k];
    out += "\r\n";
  }
  return out;
}

std::string ReadFileLastLinesText(const std::string& fileName, int64_t n, size_t lineBytes) {
  std::string text = LastLinesOfText(ReadFileTail(fileName, 1048576), n);
  if (!lineBytes || text.size() <= lineBytes) return text;
  // Each line of the tail as shown.
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t brk = text.find_first_of("\r\n", start);
    const bool last = brk == std::string::npos;
    out += ShownLine(std::string_view(text).substr(start, last ? std::string::npos : brk - start), lineBytes);
    if (last) break;
    const size_t next = text.compare(brk, 2, "\r\n") == 0 ? brk + 2 : brk + 1;
    out.append(text, brk, next - brk);
    start = next;
  }
  return out;
}

std::string ReadFileFirstChars(const std::string& fileName, int64_t n) {
  if (n <= 0) return std::string();
  // Only the head that can hold n characters is read: a file of one huge
  // line (a minified JSON or XML file) is never loaded whole.
  int fd = OpenForRead(fileName);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    RaiseFileOpenError(fileName, err);
  }
  const int64_t size = st.st_size;
  std::string head;
  try {
    std::string bom = ReadBomOf(fd, fileName, size);
    // Without a byte-order mark: what "Auto Detect" reads.
    const std::string charset = AutoDetectCharsetOf(fd, fileName, size, bom);
    // Every character takes at most four bytes in each encoding.
    const int64_t want = std::min<int64_t>(size - int64_t(bom.size()), n * 4 + 4);
    head.resize(size_t(std::max<int64_t>(want, 0)));
    head.resize(ReadAt(fd, fileName, head.data(), head.size(), int64_t(bom.size())));
    ::close(fd);
    fd = -1;
    const bool final = int64_t(bom.size() + head.size()) >= size;
    std::unique_ptr<TTextDecoder> decoder;
    switch (KindOfName(charset)) {
      case TEncodingKind::Utf8: decoder = std::make_unique<TUtf8Decoder>(); break;
      case TEncodingKind::Utf16LE: decoder = std::make_unique<TUtf16Decoder>(false); break;
      case TEncodingKind::Utf16BE: decoder = std::make_unique<TUtf16Decoder>(true); break;
      default: decoder = MakeAnsiDecoder(); break;
    }
    std::string text;
    decoder->Decode(head.data(), head.size(), final, text);
    head.swap(text);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    throw;
  }
  // The lines of the text, each followed by CR LF, up to n characters.
  std::string out;
  size_t chars = 0;
  const size_t limit = size_t(n);
  std::string_view text = head;
  size_t pos = 0;
  while (chars < limit && pos < text.size()) {
    size_t brk = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, brk == std::string_view::npos ? std::string_view::npos : brk - pos);
    size_t room = limit - chars;
    size_t lineChars = Utf8Length(line);
    if (lineChars >= room) {
      out.append(line.substr(0, Utf8Offset(line, room)));
      return out;
    }
    out.append(line);
    chars += lineChars;
    size_t crlf = std::min<size_t>(2, limit - chars);
    out.append("\r\n", crlf);
    chars += crlf;
    if (brk == std::string_view::npos) break;
    pos = brk + 1;
    if (text[brk] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return out;
}

std::string GetFilePreviewText(const std::string& fileName, int64_t lineCount) {
  const std::string marker = "\r\n\r\n...\r\n\r\n\r\n";
  int64_t size = GetFileSize(fileName);
  if (lineCount < 3 && size > 100000) {
    // A line the head ends inside is shown cut, with its mark.
    std::string head = ReadFileFirstChars(fileName, 100000);
    if (!head.empty() && head.back() != '\n' && head.back() != '\r') head += kCutLineMark;
    return head + marker;
  }
  if (lineCount > 100)
    return ReadFileFirstLinesText(fileName, 80, kPreviewLineBytes) + marker +
           ReadFileLastLinesText(fileName, 20, kPreviewLineBytes);
  return ReadFileFirstLinesText(fileName, 100, kPreviewLineBytes);
}

std::string CheckFileCreatable(const std::string& fileName) {
  if (fileName.empty()) return std::string();
  int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    return FileCreateErrorMessage(fileName, errno);
  }
  ::close(fd);
  return std::string();
}
