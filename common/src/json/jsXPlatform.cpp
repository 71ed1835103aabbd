/*
 * Loads a file as UTF-8 text and converts between bytes and code points. LoadTextFromFile reads
 * the bytes, looks for a byte-order mark and hands the rest to SanitizeUtf8 or Utf16ToUtf8, which
 * use AppendUtf8 for what they replace or convert. ValidSequence is the one place that decides
 * what valid UTF-8 is; decoding, checking and repair all rest on it, so they agree on where a
 * sequence ends.
 */
#include "jsXPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/UException.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Length of the valid sequence at p, or 0 when it is invalid; `bad` then
// holds how many bytes form its maximal invalid part.
inline size_t ValidSequence(const unsigned char* p, const unsigned char* end, size_t& bad) noexcept {
  // The first continuation byte has a narrower range after some lead bytes: E0 and F0 need at
  // least A0 and 90, which shuts out overlong forms, ED at most 9F, which shuts out surrogates,
  // and F4 at most 8F, which ends at U+10FFFF. p must be before end.
  const unsigned char c = p[0];
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    else if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    else if (c == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    if (p + i >= end) break;
    const unsigned char b = p[i];
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
  }
  if (i > need) return need + 1;
  // i counts the bytes accepted so far, lead byte included: for E2 82 41 the loop stops at i = 2,
  // so two bytes are bad and 41 is read afresh. A sequence cut off by end is treated alike.
  bad = i;
  return 0;
}

// Needs 8 readable bytes at p. memcpy allows an unaligned p, and the mask picks the high bit of
// each byte, which ASCII never has.
inline bool AllAscii8(const unsigned char* p) noexcept {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & 0x8080808080808080ull) == 0;
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // A surrogate is no character of its own and is replaced; U+FFFD lies in this same range, so
    // the three-byte form below fits it.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    AppendUtf8(out, kReplacement);
  }
}

uint32_t DecodeUtf8(const char*& ptr, const char* end) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(ptr);
  size_t bad = 0;
  const size_t n = ValidSequence(p, reinterpret_cast<const unsigned char*>(end), bad);
  if (n == 0) {
    ptr += bad;
    return kReplacement;
  }
  ptr += n;
  switch (n) {
    case 1: return p[0];
    case 2: return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    case 3: return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    default:
      return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
  }
}

// Kept private: the engine's own IsValidUtf8 lives in core, which this
// library does not link.
static bool IsValidUtf8(std::string_view text) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  while (p < end) {
    // The shortcut passes plain ASCII eight bytes at a time; fewer than eight bytes before end go
    // one sequence at a time.
    if (end - p >= 8 && AllAscii8(p)) {
      p += 8;
      continue;
    }
    size_t bad = 0;
    const size_t n = ValidSequence(p, end, bad);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::string SanitizeUtf8(std::string bytes) {
  if (IsValidUtf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size() + 16);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  while (p < end) {
    size_t bad = 0;
    const size_t n = ValidSequence(p, end, bad);
    if (n == 0) {
      AppendUtf8(out, kReplacement);
      // bad is at least 1 here, so the loop always moves on.
      p += bad;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() / 2 + bytes.size() / 8);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t units = bytes.size() / 2;
  auto unitAt = [&](size_t i) -> uint32_t {
    return bigEndian ? (uint32_t(p[2 * i]) << 8) | p[2 * i + 1] : (uint32_t(p[2 * i + 1]) << 8) | p[2 * i];
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unitAt(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const uint32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries 10 bits: D83D DE00 gives 10000 + F400 + 200 = 1F600, all hexadecimal.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, u);  // lone surrogates come out as U+FFFD
  }
  // An odd last byte is half a unit and leaves a visible mark.
  if (bytes.size() % 2) AppendUtf8(out, kReplacement);
  return out;
}

std::string LoadTextFromFile(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    throw Exception("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  }
  std::string bytes;
  auto fail = [&](const char* what) {
    // errno is saved before close, which may change it.
    const int err = errno;
    ::close(fd);
    throw Exception(std::string(what) + " \"" + fileName + "\". " + std::strerror(err));
  };
  struct stat st {};
  size_t expected = 0;
  // Pipes and other files without a usable size leave expected at 0 and are read by the second
  // loop alone.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) expected = static_cast<size_t>(st.st_size);
  // Read straight into the text; a file that grows meanwhile is read on in
  // pieces of 16 KiB.
  bytes.resize(expected);
  size_t got = 0;
  while (got < expected) {
    const ssize_t n = ::read(fd, bytes.data() + got, expected - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read file");
    }
    got += static_cast<size_t>(n);
  }
  // A file that shrank ends the first loop early, so the unread rest is cut off before more is
  // appended.
  bytes.resize(got);
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read file");
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    bytes.erase(0, 3);
    return SanitizeUtf8(std::move(bytes));
  }
  if (bytes.size() >= 2) {
    const unsigned char b0 = bytes[0], b1 = bytes[1];
    if (b0 == 0xFF && b1 == 0xFE) return Utf16ToUtf8(std::string_view(bytes).substr(2), false);
    if (b0 == 0xFE && b1 == 0xFF) return Utf16ToUtf8(std::string_view(bytes).substr(2), true);
  }
  return SanitizeUtf8(std::move(bytes));
}
