/*
 * Gathers helpers for the workbook code: numbered messages and their reporting, integer and owning
 * object lists, a stream over fixed memory, and small text, zip, unit and checksum functions. A
 * reported problem is turned into text by XLSNumberedText, then listed, passed to the event or,
 * for errors only, thrown, depending on the error manager's settings. The owning list renumbers
 * its items and calls Changed when one is removed. The checksum functions share one table built at
 * compile time.
 */
#include "excel/model/XLSUtils5.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/UCharsetUtil.h"
#include "core/USysUtils.h"

namespace {

struct TNumberedText {
  int Number;
  const char* Text;
};

// The numbered messages of the workbook reader; "%s" stands for the argument.
constexpr TNumberedText kNumberedTexts[] = {
    {1002, "Unknown type of encryption"},
    {1003, "File is encrypted, password missing. If you think the file is unencrypted, try \"VelvetSweatshop\""},
    {1004, "File is encrypted, password is wrong."},
    {1005, "Direct write: Cell columna and row can not be the same as previous"},
    {1006, "XLS: %s"},
    {2001, "XML read error: \"%s\""},
    {2002, "XLSX: %s"},
    {3001, "Can not find Defined Name \"%s\""},
    {3002, "Circular formula \"%s\""},
    {3003, "There is allready a sheet with name \"%s\""},
    {3004, "Invalid cell reference \"%s\""},
    {3005, "Invalid cell value"},
    {3006, "Unknown image type \"%s\""},
    {3007, "Unsupported image type \"%s\" Use JPEG or PNG images"},
    {3008, "Image error"},
    {3009, "Can not change part of a merged cell"},
    {3101, "Can not edit this shape as Text box"},
    {3102, "Can not edit this shape"},
    {4001, "Unknown error constant \"%s\""},
    {4002, "Invalid exponent value"},
    {4003, "Invalid fractional number"},
    {4004, "Missing end quote character"},
    {4005, "Invalid array constant"},
    {4006, "Error in formula"},
    {4007, "Missing right paranthesis"},
    {4008, "Invalid use of \"%s\""},
    {4009, "Missing expression after \"%s\""},
    {4010, "Invalid cell reference"},
    {4011, "Invalid sheet name"},
    {4012, "Invalid workbook name"},
    {4013, "Missing \"%s\""},
    {4014, "Invalid R1C1 reference"},
    {4015, "Missing operand"},
    {4016, "Uknown sheet name \"%s\""},
    {4017, "Uknown external sheet \"%s\""},
    {4018, "Invalid use of operator"},
    {4019, "Uknown name \"%s\""},
    {4020, "Missing argument for function \"%s\""},
    {4021, "To many arguments for function \"%s\""},
    {4022, "Array constant columns not the same on each row"},
    {4023, "Error in table \"%s\""},
    {4024, "Unknown table \"%s\""},
    {4025, "Unknown table columns \"%s\""},
    {4026, "Unknown table special \"%s\""},
    {4027, "Table \"%s\" is missing end bracket\""},
    {4028, "Invalid use of operator in table"},
    {4029, "Invalid combination if table specials"},
    {4030, "Table specials must be first in expression"},
    {4031, "Name text is empty"},
    {4032, "Name \"%s\" is allready defined"},
    {4033, "Invalid reference \"%s\" in hyperlink"},
    {5001, "Unknown built in name \"%s\""},
    {5002, "Can not find built in name \"%s\""},
    {6001, "Filename is missing in %s"},
    {6002, "No XLSBook defined"},
    {6003, "Workbook not empty. Data will be discarded when changing filetype."},
    {6004, "%s can not be performed on multiple selected areas"},
    {6005, "Invalid simple tag \"%s\""},
    {7001, "Formula result in cell \"%s\" do not match."},
};

constexpr std::array<uint32_t, 256> MakeCRCTable() {
  std::array<uint32_t, 256> table{};
  // Each entry is the remainder of one byte after eight shifts, low bit first, with 0xEDB88320,
  // the bit-reversed CRC-32 polynomial.
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCRCTable = MakeCRCTable();

}  // namespace

// Only the first %s is replaced, and arg is dropped when the text has none: 2002 with "abc" gives
// "2002: XLSX: abc". An unknown number yields just the number and the colon.
std::string XLSNumberedText(int number, std::string_view arg) {
  std::string out = std::to_string(number) + ": ";
  for (const TNumberedText& t : kNumberedTexts) {
    if (t.Number != number) continue;
    std::string_view text = t.Text;
    const size_t p = text.find("%s");
    if (p == std::string_view::npos) {
      out += text;
    } else {
      out += text.substr(0, p);
      out += arg;
      out += text.substr(p + 2);
    }
    break;
  }
  return out;
}

// When muted, only the last error number is kept. Otherwise the error reaches the list, the event
// or both; if the list is off and the event is unset or filtered, it is thrown, so callers must be
// ready for both a return and an exception.
void TXLSErrorManager::Error(std::string_view arg, int number) {
  FLastError = number;
  if (Mute) return;
  ++FErrors;
  const std::string message = "E" + XLSNumberedText(number, arg);
  if (SaveToList) FList.emplace_back(message, number);
  if (OnError && !Filter.Contains(xelError)) {
    OnError(this, xelError, message);
  } else if (!SaveToList) {
    throw EXLSError(message);
  }
}

// Warnings are not thrown and leave the last error number alone; Mute is not consulted. A skipped
// XML read warning is not even counted.
void TXLSErrorManager::Warning(std::string_view arg, int number) {
  if (number == XMLReadWarning && SkipXMLReadWarnings) return;
  ++FWarnings;
  const std::string message = "W" + XLSNumberedText(number, arg);
  if (SaveToList) FList.emplace_back(message, number);
  if (OnError && !Filter.Contains(xelWarning)) OnError(this, xelWarning, message);
}

void TXLSErrorManager::Hint(std::string_view arg, int number) {
  ++FHints;
  const std::string message = "H" + XLSNumberedText(number, arg);
  if (SaveToList) FList.emplace_back(message, number);
  if (OnError && !Filter.Contains(xelHint)) OnError(this, xelHint, message);
}

int32_t TIntegerList::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)];
}

int32_t TIntegerList::Pop() {
  if (FItems.empty()) RaiseListIndexError(-1);
  const int32_t v = FItems.back();
  FItems.pop_back();
  return v;
}

// Takes ownership; item must not be null, since its Index is set at once. The return value is the
// new position.
int TIndexObjectList::AddObject(std::unique_ptr<TIndexObject> item) {
  item->Index = Count();
  FItems.push_back(std::move(item));
  Changed();
  return Count() - 1;
}

TIndexObject* TIndexObjectList::GetObject(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

// Changed runs inside Extract, so the item is still alive at that moment and is freed only
// afterwards.
void TIndexObjectList::Delete(int index) {
  Extract(index);  // the returned owner frees the item
}

std::unique_ptr<TIndexObject> TIndexObjectList::Extract(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  // The item leaves the list before the renumbering, so it keeps its old Index, while those behind
  // it each move down by one.
  std::unique_ptr<TIndexObject> item = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  ReIndex(0);
  Changed();
  return item;
}

void TIndexObjectList::ClearItems() {
  FItems.clear();
  Changed();
}

void TIndexObjectList::ReIndex(int from) {
  for (int i = from < 0 ? 0 : from; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)]) FItems[static_cast<size_t>(i)]->Index = i;
}

int TIndexObjectList::IndexOf(const TIndexObject* item) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)].get() == item) return i;
  return -1;
}

size_t TPointerMemoryStream::Read(void* buffer, size_t count) {
  // A position at or past the end reads nothing; in a 10-byte stream at position 6, asking for 8
  // gives 4.
  const size_t n = FPosition < FSize ? std::min(count, FSize - FPosition) : 0;
  if (n) std::memcpy(buffer, FMemory + FPosition, n);
  FPosition += n;
  return n;
}

// The memory never grows: bytes that do not fit are dropped, and only the returned count tells the
// caller.
size_t TPointerMemoryStream::Write(const void* buffer, size_t count) {
  const size_t n = FPosition < FSize ? std::min(count, FSize - FPosition) : 0;
  if (n) std::memcpy(FMemory + FPosition, buffer, n);
  FPosition += n;
  return n;
}

// Origin 1 counts from the current position, 2 from the end and any other value from the start. A
// result below 0 becomes 0, but one past the end is kept, which makes Read and Write return 0.
size_t TPointerMemoryStream::Seek(int64_t offset, int origin) {
  int64_t base = origin == 1 ? static_cast<int64_t>(FPosition) : origin == 2 ? static_cast<int64_t>(FSize) : 0;
  int64_t p = base + offset;
  if (p < 0) p = 0;
  FPosition = static_cast<size_t>(p);
  return FPosition;
}

bool IsNarrowText(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) continue;
    // U+0080..U+00FF are the two-byte sequences C2 xx and C3 xx.
    if (b != 0xC2 && b != 0xC3) return false;
    // Skips the second byte unchecked, so the text has to be valid UTF-8. "é" (C3 A9) passes; the
    // euro sign, starting with E2, does not.
    ++i;
  }
  return true;
}

int Clamp(int value, int min, int max) { return value < min ? min : value > max ? max : value; }

std::string DebugIndent(int level) { return std::string(level > 0 ? static_cast<size_t>(2 * level) : 0, ' '); }

// These four bytes open a local file header, so an archive without entries, which starts with its
// end record, is not recognised.
bool IsZipFile(std::string_view bytes) {
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

bool IsZipFile(std::istream& stream) {
  char sig[4] = {};
  const std::streampos start = stream.tellg();
  stream.read(sig, 4);
  const std::streamsize got = stream.gcount();
  // A short read sets the fail flag, and seekg would then not move; clearing first lets the
  // caller's position be restored.
  stream.clear();
  stream.seekg(start);
  return got == 4 && IsZipFile(std::string_view(sig, 4));
}

double EMUToCm(int64_t value) { return static_cast<double>(value) / 360000.0; }

// Rounds to the nearest unit instead of cutting off: 2.54 cm gives 914400.
int64_t CmToEMU(double value) { return static_cast<int64_t>(std::llround(value * 360000.0)); }

// Returns the register without the final inversion of the usual CRC-32, so the value differs from
// the one zip tools show; empty input gives 0xFFFFFFFF.
uint32_t CRC32(const void* data, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; ++i) crc = kCRCTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

// Feeds each UTF-16 unit low byte first, so "A" adds the bytes 41 00 and the result does not
// depend on the machine's byte order.
uint32_t CRC32OfText(std::string_view text) {
  const std::u16string wide = Utf8ToUtf16(text);
  uint32_t crc = 0xFFFFFFFFu;
  for (char16_t c : wide) {
    const uint8_t lo = static_cast<uint8_t>(c & 0xFF), hi = static_cast<uint8_t>(c >> 8);
    crc = kCRCTable[(crc ^ lo) & 0xFFu] ^ (crc >> 8);
    crc = kCRCTable[(crc ^ hi) & 0xFFu] ^ (crc >> 8);
  }
  return crc;
}

uint32_t CRC32TableEntry(uint8_t i) { return kCRCTable[i]; }
