#pragma once
// Small shared pieces of the workbook reader: the enumerations of the
// workbook model, the numbered error manager, integer and index-object lists,
// text helpers, the zip-signature test and the CRC-32 used as a hash of
// format and style texts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/UException.h"

// ---------------------------------------------------------------------------
// Enumerations of the workbook model (values as stored and compared).

enum TExcelVersion : uint8_t {
  xvNone = 0,
  xvExcelUnknown = 1,
  xvExcel21 = 2,
  xvExcel30 = 3,
  xvExcel40 = 4,
  xvExcel50 = 5,
  xvExcel97 = 6,
  xvExcel2007 = 7
};

enum TXLSCellType : uint8_t {
  xctNone = 0,
  xctBlank = 1,
  xctBoolean = 2,
  xctError = 3,
  xctString = 4,
  xctFloat = 5,
  xctFloatFormula = 6,
  xctStringFormula = 7,
  xctBooleanFormula = 8,
  xctErrorFormula = 9
};

enum TXw12CellError : uint8_t {
  errUnknown = 0,
  errNull = 1,
  errDiv0 = 2,
  errValue = 3,
  errRef = 4,
  errName = 5,
  errNum = 6,
  errNA = 7,
  errGettingData = 8
};

enum TXLSErrorLevel : uint8_t {
  xelMessage = 0,
  xelHint = 1,
  xelWarning = 2,
  xelError = 3,
  xelFatal = 4,
  xelDebug = 5
};

// A set of error levels, one bit per level.
class TXLSErrorLevels {
 public:
  constexpr TXLSErrorLevels() = default;
  constexpr TXLSErrorLevels(std::initializer_list<TXLSErrorLevel> levels) {
    for (TXLSErrorLevel l : levels) FBits |= static_cast<uint8_t>(1u << l);
  }
  constexpr bool Contains(TXLSErrorLevel l) const { return (FBits >> l) & 1u; }
  constexpr void Include(TXLSErrorLevel l) { FBits |= static_cast<uint8_t>(1u << l); }
  constexpr void Exclude(TXLSErrorLevel l) { FBits &= static_cast<uint8_t>(~(1u << l)); }
  constexpr bool operator==(const TXLSErrorLevels&) const = default;

 private:
  uint8_t FBits = 0;
};

enum TXLSProgressType : uint8_t {
  xptReadFile,
  xptWriteFile,
  xptCompileFormulas,
  xptCalculateFormulas,
  xptExport,
  xptSortCells
};

enum TXLSProgressState : uint8_t { xpsBegin, xpsWork, xpsEnd };

enum TXw12IndexColor : uint8_t {
  xc0 = 0, xc1, xc2, xc3, xc4, xc5, xc6, xc7,
  xcBlack = 8, xcWhite, xcRed, xcBrightGreen, xcBlue, xcYellow, xcPink, xcTurquoise,
  xcDarkRed, xcGreen, xcDarkBlue, xcBrownGreen, xcViolet, xcBlueGreen, xcGray25, xcGray50,
  xc24 = 24, xc25, xc26, xc27, xc28, xc29, xc30, xc31,
  xc32, xc33, xc34, xc35, xc36, xc37, xc38, xc39,
  xcSky = 40, xcPaleTurquois, xcPaleGreen, xcLightYellow, xcPaleSky, xcRose, xcLilac, xcLightBrown,
  xcDarkSky, xcDarkTurquois, xcGrass, xcGold, xcLightOrange, xcOrange, xcDarkBlueGray, xcGray40,
  xcDarkGreenGray, xcEmerald, xcDarkGreen, xcOlive, xcBrown, xcCherry, xcIndigo, xcGray80,
  xcAutomatic = 64
};

enum TXw12ClrSchemeColor : uint8_t {
  cscLt1 = 0,
  cscDk1,
  cscLt2,
  cscDk2,
  cscAccent1,
  cscAccent2,
  cscAccent3,
  cscAccent4,
  cscAccent5,
  cscAccent6,
  cscHLink,
  cscFolHLink,
  cscExtList
};

enum TXw12ColorType : uint8_t {
  ctAuto = 0,
  ctIndexed = 1,
  ctRGB = 2,
  ctTheme = 3,
  ctUnassigned = 4
};

enum TXLSCellFormulaType : uint8_t {
  xcftNormal = 0,
  xcftArray = 1,
  xcftDataTable = 2,
  xcftArrayChild = 3,
  xcftArrayChild97 = 4,
  xcftDataTableChild = 5
};

// ---------------------------------------------------------------------------
// Errors of the workbook reader.

// The exception the error manager raises with its composed message
// ("E1002: Unknown type of encryption").
BRINDLECAST_DECLARE_EXCEPTION(EXLSError, Exception);
// Other faults of the workbook model ("Index out of range", "Invalid XLate", ...).
BRINDLECAST_DECLARE_EXCEPTION(EXLSModelError, Exception);

// The numbered message: "1004: File is encrypted, password is wrong.",
// "%s" replaced by Arg; an unknown number gives "N: " alone.
std::string XLSNumberedText(int number, std::string_view arg);

// Collects the numbered errors and warnings of one workbook component.
class TXLSErrorManager {
 public:
  // Warning 2001 (XML read error), dropped while SkipXMLReadWarnings is set.
  static constexpr int XMLReadWarning = 2001;
  // Load warnings of our own, carried to the run log: "XLSX: %s", "XLS: %s".
  static constexpr int XLSXLoadWarning = 2002;
  static constexpr int XLSLoadWarning = 1006;

  using TErrorEvent = std::function<void(TXLSErrorManager* sender, TXLSErrorLevel level, const std::string& message)>;

  TXLSErrorManager() { Filter.Include(xelDebug); }

  // Records error Number; raises EXLSError with "E" + the numbered text
  // unless muted, saved to the list, or taken by an unfiltered OnError.
  void Error(std::string_view arg, int number);
  // Records warning Number ("W" + the numbered text); never raises.
  void Warning(std::string_view arg, int number);
  // Counts a hint (no message is composed beyond the list entry).
  void Hint(std::string_view arg, int number);

  int LastError() const { return FLastError; }
  int FatalCount() const { return FFatals; }
  int ErrorCount() const { return FErrors + FFatals; }
  int WarningCount() const { return FWarnings + FErrors + FFatals; }
  int HintCount() const { return FHints + FWarnings + FErrors + FFatals; }

  // The kept messages with their numbers (SaveToList).
  const std::vector<std::pair<std::string, int>>& Messages() const { return FList; }
  void ClearMessages() { FList.clear(); }

  TErrorEvent OnError;
  TXLSErrorLevels Filter;
  bool SaveToList = false;
  bool Mute = false;
  bool SkipXMLReadWarnings = true;

 private:
  std::vector<std::pair<std::string, int>> FList;
  int FLastError = 0;
  int FHints = 0;
  int FWarnings = 0;
  int FErrors = 0;
  int FFatals = 0;
};

// ---------------------------------------------------------------------------
// Lists.

// A list of 32-bit integers.
class TIntegerList {
 public:
  int Add(int32_t value) {
    FItems.push_back(value);
    return static_cast<int>(FItems.size()) - 1;
  }
  // "List index out of bounds (i)" outside the list.
  int32_t GetItems(int index) const;
  int32_t operator[](int index) const { return GetItems(index); }
  // The last item, removed from the list.
  int32_t Pop();
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<int32_t> FItems;
};

// An object that knows its position in its list.
class TIndexObject {
 public:
  virtual ~TIndexObject() = default;
  // The sub-object of the requested class; none here, descendants answer for
  // their parts.
  virtual TIndexObject* RequestObject(const std::type_info& /*classRef*/) { return nullptr; }
  int Index = 0;
};

// An owning list that keeps each item's Index equal to its position.
class TIndexObjectList {
 public:
  virtual ~TIndexObjectList() = default;
  TIndexObjectList() = default;
  TIndexObjectList(const TIndexObjectList&) = delete;
  TIndexObjectList& operator=(const TIndexObjectList&) = delete;

  // Appends and takes ownership; returns the position.
  int AddObject(std::unique_ptr<TIndexObject> item);
  // "List index out of bounds (i)" outside the list.
  TIndexObject* GetObject(int index) const;
  // Frees the item and renumbers the rest.
  void Delete(int index);
  // Removes the item without freeing it and renumbers the rest.
  std::unique_ptr<TIndexObject> Extract(int index);
  // Frees every item.
  virtual void ClearItems();
  int Count() const { return static_cast<int>(FItems.size()); }
  // Index := position for every item from From on.
  void ReIndex(int from);
  int IndexOf(const TIndexObject* item) const;

 protected:
  // Called after every change of the list.
  virtual void Changed() {}
  std::vector<std::unique_ptr<TIndexObject>> FItems;
};

// Reads and writes a memory block it does not own.
class TPointerMemoryStream {
 public:
  void SetPointer(void* memory, size_t size) {
    FMemory = static_cast<uint8_t*>(memory);
    FSize = size;
    FPosition = 0;
  }
  // Bytes read, at most count (fewer at the end of the block).
  size_t Read(void* buffer, size_t count);
  // Bytes written, at most count: the block never grows.
  size_t Write(const void* buffer, size_t count);
  size_t Seek(int64_t offset, int origin);  // origin 0 begin, 1 current, 2 end
  size_t Position() const { return FPosition; }
  size_t Size() const { return FSize; }
  const uint8_t* Memory() const { return FMemory; }

 private:
  uint8_t* FMemory = nullptr;
  size_t FSize = 0;
  size_t FPosition = 0;
};

// ---------------------------------------------------------------------------
// Text and number helpers.

// Whether every character (code point of the UTF-8 text) is at most U+00FF.
bool IsNarrowText(std::string_view text);
int Clamp(int value, int min, int max);
// 2 x Level blanks.
std::string DebugIndent(int level);
// Whether the stream starts with the ZIP local-file signature "PK" 3 4;
// reads four bytes and seeks back.
bool IsZipFile(std::istream& stream);
bool IsZipFile(std::string_view bytes);
double EMUToCm(int64_t value);
int64_t CmToEMU(double value);

// ---------------------------------------------------------------------------
// CRC-32 as the hash of format and style texts: the reflected table of
// polynomial 0xEDB88320, register started at 0xFFFFFFFF and returned without
// the final inversion (no bytes give 0xFFFFFFFF). Not a ZIP checksum.

uint32_t CRC32(const void* data, size_t count);
// CRC32 over the UTF-16 (little-endian) bytes of a UTF-8 text.
uint32_t CRC32OfText(std::string_view text);
// The table entry i.
uint32_t CRC32TableEntry(uint8_t i);
