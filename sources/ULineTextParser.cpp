/*
 * Cuts record text into fields with a four-state scan that can stop at the end of a piece and go
 * on with the next. BeginRecord or BeginRecordInPlace starts a record, AppendText feeds it and
 * FinishRecord closes the field still open; Split runs that sequence over the stored text. Fields
 * are kept as offset and length into the record text, which is either the parser's buffer or the
 * caller's memory. Scan writes unescaped values back into that text. Delimiter and quote have to
 * be set before text is fed, since feeding scans at once.
 */
#include "sources/ULineTextParser.h"

#include "core/UCharsetUtil.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Blanks: U+0001 to U+0008 and U+000A to U+0020.
struct TBlankTable {
  uint8_t Blank[256] = {};
  TBlankTable() {
    // If the tab were blank too, the scan would skip tab delimiters before a field and the empty
    // fields between them would vanish.
    for (int c = 1; c <= 0x20; ++c) Blank[c] = c != 0x09;
  }
};
const TBlankTable kBlanks;

inline bool IsBlank(char c) { return kBlanks.Blank[static_cast<unsigned char>(c)]; }

}  // namespace

std::string CodePointToUtf8(char32_t cp) {
  std::string out;
  if (cp != 0) AppendCodePointUtf8(out, cp);
  return out;
}

TLineTextParser::TLineTextParser() = default;

void TLineTextParser::SetDelimiter(char32_t delimiter) {
  FDelimiterChar = delimiter;
  FDelim = CodePointToUtf8(delimiter);
  // Scan takes a length of 0 as "no delimiter"; the lead byte of 0 set below does not tell it
  // that.
  FDelimLen = FDelim.size();
  FDelimLead = FDelim.empty() ? 0 : FDelim[0];
}

void TLineTextParser::SetQuoteChar(char32_t quote) {
  FQuoteCharValue = quote;
  FQuote = CodePointToUtf8(quote);
  FQuoteLen = FQuote.size();
  FQuoteLead = FQuote.empty() ? 0 : FQuote[0];
}

void TLineTextParser::Split() {
  BeginRecord();
  AppendText(FText);
  FinishRecord();
  FFields.clear();
  FFields.reserve(FSpans.size());
  for (size_t i = 0; i < FSpans.size(); ++i) FFields.emplace_back(Field(i));
}

void TLineTextParser::BeginRecord() {
  FBuf.clear();
  FExt = nullptr;
  FExtSize = 0;
  FSpans.clear();
  FScan = FWrite = FFieldStart = 0;
  FState = TState::SeekField;
  FPendingEmpty = false;
  FFinished = false;
}

void TLineTextParser::BeginRecordInPlace(char* text, size_t size) {
  BeginRecord();
  FExt = text;
  FExtSize = size;
  Scan(FExt, FExtSize);
}

void TLineTextParser::CopyInPlaceText() {
  if (!FExt) return;
  FBuf.assign(FExt, FExtSize);  // offsets stay the same
  FExt = nullptr;
  FExtSize = 0;
}

void TLineTextParser::AppendText(std::string_view text) {
  if (FFinished || text.empty()) return;
  CopyInPlaceText();
  FPendingEmpty = false;  // the delimiter is no longer the last character
  FBuf.append(text);
  Scan(FBuf.data(), FBuf.size());
}

TLineTextParser::TMark TLineTextParser::Mark() const {
  return {TextSize(), FSpans.size(), FScan, FWrite, FFieldStart, uint8_t(FState), FPendingEmpty};
}

// The mark must come from the current record. It stays good when text begun in place has since
// been copied to FBuf, because it holds offsets and no pointers.
void TLineTextParser::Restore(const TMark& mark) {
  if (FExt)
    FExtSize = mark.TextSize;
  else
    FBuf.resize(mark.TextSize);
  FSpans.resize(mark.Fields);
  FScan = mark.Scan;
  FWrite = mark.Write;
  FFieldStart = mark.FieldStart;
  FState = TState(mark.State);
  FPendingEmpty = mark.PendingEmpty;
  FFinished = false;
}

size_t TLineTextParser::PendingFieldCount() const {
  size_t n = FSpans.size();
  // At most one of the two additions applies, since a pending empty field goes with SeekField.
  // "a,b" has one closed field and an open one, "a," one closed and a pending one: both give 2.
  if (!FFinished && (FState == TState::InQuoted || FState == TState::InUnquoted)) ++n;
  if (!FFinished && FPendingEmpty) ++n;
  return n;
}

void TLineTextParser::FinishRecord() {
  if (FFinished) return;
  // An unquoted value reaches the end of the text, a quoted one only up to FWrite, because
  // unescaping leaves stale bytes after it.
  if (FState == TState::InUnquoted)
    FSpans.push_back({FFieldStart, TextSize() - FFieldStart});
  else if (FState == TState::InQuoted)
    FSpans.push_back({FFieldStart, FWrite - FFieldStart});
  if (FPendingEmpty) FSpans.push_back({0, 0});
  FState = TState::SeekField;
  FPendingEmpty = false;
  FFinished = true;
}

// Works on local copies of the state and stores them at done. Every way to done has i at n, so the
// next piece is entered at its first byte and nothing is scanned twice.
void TLineTextParser::Scan(char* const p, const size_t n) {
  size_t i = FScan;
  size_t fieldStart = FFieldStart;
  size_t write = FWrite;
  TState state = FState;
  const bool hasQuote = FQuoteLen != 0;
  const bool hasDelim = FDelimLen != 0;
  const char quoteLead = FQuoteLead;
  const char delimLead = FDelimLead;
  const size_t qlen = FQuoteLen;
  const size_t dlen = FDelimLen;
  const bool simpleDelim = dlen <= 1;
  const uint8_t* const blank = kBlanks.Blank;
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const uint64_t delimMask = kOnes * static_cast<unsigned char>(delimLead);
  const uint64_t quoteMask = kOnes * static_cast<unsigned char>(quoteLead);
  auto at = [&](size_t k) { return static_cast<unsigned char>(p[k]); };
  auto matches = [&](size_t k, const std::string& seq) {
    return std::string_view(p + k, n - k).substr(0, seq.size()) == seq;
  };

  switch (state) {
    case TState::SeekField: goto seekField;
    case TState::InUnquoted: goto inUnquoted;
    case TState::InQuoted: goto inQuoted;
    case TState::AfterField: goto afterField;
  }

seekField:
  while (i < n && blank[at(i)]) ++i;
  if (i == n) {
    state = TState::SeekField;
    goto done;
  }
  if (hasQuote && p[i] == quoteLead && (qlen == 1 || matches(i, FQuote))) {
    i += qlen;
    fieldStart = write = i;
    goto inQuoted;
  }
  // With "," as delimiter "a,,b" comes here at the second comma and gives an empty field. With a
  // space "a  b" gives just two fields, as the second space was skipped as a blank.
  fieldStart = i;

inUnquoted:
  if (!hasDelim) {
    i = n;  // no delimiter: the rest of the text is the field
  } else {
    for (;;) {
      // To the next byte that may end the field: the delimiter's (lead)
      // byte. Sixteen or eight bytes at a time.
#if defined(__SSE2__)
      {
        const __m128i delim16 = _mm_set1_epi8(delimLead);
        while (i + 16 <= n) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
          const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, delim16));
          if (m) {
            i += size_t(__builtin_ctz(unsigned(m)));
            goto candidate;
          }
          i += 16;
        }
      }
#endif
      while (i + 8 <= n) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        const uint64_t x = v ^ delimMask;
        const uint64_t hit = (x - kOnes) & ~x & kHighs;  // the lowest hit is exact
        if (hit) {
          // The first text byte is the lowest one of v on a little-endian machine. A match in the
          // third byte sets bit 23, and 23 / 8 moves i by 2.
          i += size_t(__builtin_ctzll(hit)) / 8;
          break;
        }
        i += 8;
      }
    candidate:
      while (i < n && p[i] != delimLead) ++i;
      if (i == n || simpleDelim || matches(i, FDelim)) break;
      ++i;  // a lead byte of the delimiter that is not the delimiter
    }
  }
  if (i == n) {
    state = TState::InUnquoted;
    goto done;
  }
  FSpans.push_back({fieldStart, i - fieldStart});
  if (p[i] == delimLead && simpleDelim && hasDelim) {
    // The usual end of a field: straight on to the next one.
    if (++i == n) {
      FPendingEmpty = true;
      state = TState::SeekField;
      goto done;
    }
    goto seekField;
  }
  goto afterField;

inQuoted:
  for (;;) {
    // Short values are the rule: eight bytes at a time, memchr for long ones.
    const void* hit = nullptr;
    {
      size_t k = i;
      size_t limit = std::min(n, i + 64);
      while (k + 8 <= limit) {
        uint64_t v;
        std::memcpy(&v, p + k, 8);
        const uint64_t x = v ^ quoteMask;
        const uint64_t m = (x - kOnes) & ~x & kHighs;
        if (m) {
          hit = p + k + size_t(__builtin_ctzll(m)) / 8;
          break;
        }
        k += 8;
      }
      if (!hit && k < n) hit = std::memchr(p + k, quoteLead, n - k);
    }
    if (!hit) {
      // Closes the gap that earlier doubled quotes left, so that the value is in one run up to
      // write; the next piece is then moved down behind it.
      if (write != i) std::memmove(p + write, p + i, n - i);
      write += n - i;
      i = n;
      state = TState::InQuoted;
      goto done;
    }
    size_t j = static_cast<const char*>(hit) - p;
    if (write != i) std::memmove(p + write, p + i, j - i);
    write += j - i;
    if (qlen > 1 && !matches(j, FQuote)) {
      p[write++] = p[j];
      i = j + 1;
      continue;
    }
    // For "a""b" the value starts at 1. The quote at 2 is followed by another, so one is kept at 2
    // and i goes to 4; the b moves to 3 and the field is 3 bytes from offset 1. A quote that ends
    // the text so far counts as closing, so a doubled quote has to come in one piece.
    if (j + qlen < n && p[j + qlen] == quoteLead && (qlen == 1 || matches(j + qlen, FQuote))) {
      // A doubled quote stands for one.
      if (qlen == 1)
        p[write] = quoteLead;
      else
        std::memmove(p + write, p + j, qlen);
      write += qlen;
      i = j + 2 * qlen;
      continue;
    }
    FSpans.push_back({fieldStart, write - fieldStart});
    i = j + qlen;
    break;
  }

afterField:
  while (i < n && blank[at(i)]) ++i;
  if (i == n) {
    state = TState::AfterField;
    goto done;
  }
  // The delimiter is optional here: "a"b,c gives a, b and c.
  if (hasDelim && p[i] == delimLead && (dlen == 1 || matches(i, FDelim))) {
    i += dlen;
    if (i == n) FPendingEmpty = true;
  }
  goto seekField;

done:
  FScan = i;
  FFieldStart = fieldStart;
  FWrite = write;
  FState = state;
}
