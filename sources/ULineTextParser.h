#pragma once
// Splits record texts into fields by a delimiter and an optional quote
// character.
//
// Rules: blanks (every control character and the space, never the tab) are
// skipped before a field and after a quoted one. A field that starts with
// the quote character runs to the next quote that is not doubled; a doubled
// quote stands for one, and a missing closing quote takes the rest of the
// text. Any other field runs to the delimiter; every other character in it
// is its own (control characters and U+0000 included), and its trailing
// blanks are kept. A delimiter that is the last character of the text adds
// an empty last field. Text after a closing quote starts the next field.
// Only the delimiter and the quote structure the text: it ends at its end.
//
// A record may be fed in pieces (AppendText): the split goes on where it
// stopped, so a record of many lines is split once, in linear time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/UObject.h"
#include "core/UStringList.h"

class TLineTextParser : public TObject {
 public:
  TLineTextParser();

  // Whole-text interface.
  void SetText(std::string_view text) { FText.assign(text); }
  // A code point; 0 means none (the whole text is one field / no quoting).
  void SetDelimiter(char32_t delimiter);
  void SetQuoteChar(char32_t quote);
  char32_t Delimiter() const { return FDelimiterChar; }
  char32_t QuoteChar() const { return FQuoteCharValue; }
  // Fills Fields from the text.
  void Split();
  const TStringList& Fields() const { return FFields; }
  void CopyFieldsTo(TStringList& list) const { list = FFields; }

  // Piecewise interface; Field views stay valid until BeginRecord.
  void BeginRecord();
  // Starts a record on text the caller owns and keeps unchanged until the
  // record is done (or the next AppendText copies it): quoted values are
  // unescaped in that memory.
  void BeginRecordInPlace(char* text, size_t size);
  // Where the split stands, to go back to it (the record then ends there).
  struct TMark {
    size_t TextSize, Fields, Scan, Write, FieldStart;
    uint8_t State;
    bool PendingEmpty;
  };
  TMark Mark() const;
  void Restore(const TMark& mark);
  // Copies text begun in place into the parser's own buffer.
  void DetachText() { CopyInPlaceText(); }
  void AppendText(std::string_view text);
  // A quoted field is open at the end of the text so far.
  bool InQuotedField() const { return FState == TState::InQuoted; }
  // The fields the text so far holds, the open last one included.
  size_t PendingFieldCount() const;
  // Closes the open field (if any) and the trailing empty field.
  void FinishRecord();
  size_t FieldCount() const { return FSpans.size(); }
  // Bytes of record text fed so far.
  size_t TextSize() const { return FExt ? FExtSize : FBuf.size(); }
  std::string_view Field(size_t index) const {
    const TSpan& s = FSpans[index];
    return std::string_view((FExt ? FExt : FBuf.data()) + s.Offset, s.Length);
  }

 private:
  enum class TState : uint8_t { SeekField, InQuoted, InUnquoted, AfterField };
  struct TSpan {
    size_t Offset;
    size_t Length;
  };
  void Scan(char* p, size_t n);
  void CopyInPlaceText();

  std::string FText;
  TStringList FFields;
  char32_t FDelimiterChar = 0;
  char32_t FQuoteCharValue = 0;
  std::string FDelim;  // UTF-8 of the delimiter, empty for none
  std::string FQuote;  // UTF-8 of the quote, empty for none
  size_t FDelimLen = 0, FQuoteLen = 0;
  char FDelimLead = 0, FQuoteLead = 0;

  std::string FBuf;  // the record text; quoted values are unescaped in place
  char* FExt = nullptr;  // the record text when it is the caller's
  size_t FExtSize = 0;
  std::vector<TSpan> FSpans;
  size_t FScan = 0;
  size_t FWrite = 0;
  size_t FFieldStart = 0;
  TState FState = TState::SeekField;
  bool FPendingEmpty = false;
  bool FFinished = false;
};

// The UTF-8 text of a code point (empty for 0).
std::string CodePointToUtf8(char32_t c);
