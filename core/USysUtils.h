#pragma once
// The basic errors and the text/number helpers that every module relies on. Numbers are read and written locale-free ("." as the
// decimal separator, no grouping), whatever the process locale.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UException.h"

// A text that is not a number or date ("'abc' is not a valid integer value").
BRINDLECAST_DECLARE_EXCEPTION(EConvertError, Exception);
// A file could not be read, written or closed.
BRINDLECAST_DECLARE_EXCEPTION(EInOutError, Exception);
// A file could not be opened ("Cannot open file "x". No such file or directory").
BRINDLECAST_DECLARE_EXCEPTION(EFOpenError, EInOutError);
// A file could not be created.
BRINDLECAST_DECLARE_EXCEPTION(EFCreateError, EInOutError);
// An index outside a list ("List index out of bounds (5)").
BRINDLECAST_DECLARE_EXCEPTION(EListError, Exception);
// A failed type check of an object created by class name.
BRINDLECAST_DECLARE_EXCEPTION(EInvalidCast, Exception);

// "List index out of bounds (i)".
[[noreturn]] void RaiseListIndexError(int64_t index);
// EInOutError / EFOpenError / EFCreateError naming the file and the system's reason.
[[noreturn]] void RaiseFileOpenError(std::string_view fileName, int err);
[[noreturn]] void RaiseFileCreateError(std::string_view fileName, int err);
[[noreturn]] void RaiseInOutError(std::string_view fileName, int err);
// The message of the EFCreateError, for callers that report rather than raise.
std::string FileCreateErrorMessage(std::string_view fileName, int err);

// Blanks and control characters (every byte up to ' ') removed.
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// ASCII letter case only; other bytes (UTF-8 sequences) are kept.
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
bool ContainsText(std::string_view text, std::string_view part);  // case-insensitive
bool StartsText(std::string_view prefix, std::string_view text);  // case-insensitive
bool EndsText(std::string_view suffix, std::string_view text);    // case-insensitive
// 1-based byte position of part in text, 0 when absent.
size_t Pos(std::string_view part, std::string_view text);
// Every occurrence replaced; ignoreCase compares ASCII letters without case.
std::string StringReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                             bool ignoreCase = false);

// Byte positions of a character, 1-based; -1 when it does not occur (also in
// an empty text).
int CharPos(char ch, std::string_view text);
int LastCharPos(char ch, std::string_view text);
// Cuts text at the first ch: head gets what comes before it and text keeps
// what follows. Without ch, head gets the whole text and text becomes empty.
void SplitAtChar(char ch, std::string& text, std::string& head);
// The same, returning the head.
std::string SplitAtChar(char ch, std::string& text);

std::string IntToStr(int64_t value);
// Decimal integer with an optional sign and surrounding blanks; after the
// sign, "$", "0x" or "0X" reads the digits as hexadecimal. Raises EConvertError
// "'text' is not a valid integer value".
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t def);
bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
// "." decimal separator, shortest text that reads back the same value.
std::string FloatToStr(double value);
// Raises EConvertError "'text' is not a valid floating point value".
double StrToFloat(std::string_view text);
bool TryStrToFloat(std::string_view text, double& value);
// printf-style formatting, always in the "C" locale.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The system's message text for an errno value.
std::string SysErrorMessage(int err);

// UTF-8 helpers: code points, never a split sequence.
size_t Utf8Length(std::string_view s);
// Byte offset of the code point with 0-based index n (s.size() past the end).
size_t Utf8Offset(std::string_view s, size_t n);
// The last n code points.
std::string_view Utf8Right(std::string_view s, size_t n);
// The longest head of s of at most maxBytes bytes that ends between two
// UTF-8 sequences.
std::string_view Utf8Head(std::string_view s, size_t maxBytes);
// A value, row or message as it is quoted in a log line or an Output line:
// unchanged up to maxBytes; a longer text becomes its head, the
// mark " ...[cut: N bytes in all]... " and its tail, maxBytes in all (three
// quarters of the room head, one tail), each cut between whole UTF-8
// characters. (The mark alone when maxBytes leaves it no room.)
constexpr size_t QuotedTextBytes = 4096;
// A row of such values (every column's), and any one line of a log.
constexpr size_t QuotedRowBytes = 16384;
constexpr size_t LogLineBytes = 65536;
std::string CutLongText(std::string_view text, size_t maxBytes = QuotedTextBytes);
