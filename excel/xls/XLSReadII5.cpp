/*
 * Reads the records of an Excel workbook stream into the workbook model. LoadFromStream finds the
 * version and starts RecordLoop, which puts a record into FBuf and lets HandleRecord pick its Rec
 * method; a plain BIFF4 file goes through the loop of ReadBIFF4 instead. Cell records end in the
 * Put methods, which check position and format and then store the cell or, in direct-read mode,
 * fire an event. Order counts: BOUNDSHEET makes the worksheets that later BOFs select, and fonts,
 * formats and XFs are looked up by index when a later record names them. Records read ahead go to
 * FBuf2, so the current one stays intact.
 */
#include "excel/xls/XLSReadII5.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "common/src/xml/UxdCodepages.h"
#include "core/UCharsetUtil.h"
#include "excel/xls/BIFF5.h"
#include "excel/xls/BIFF_Utils5.h"
#include "excel/model/XLSCellMMU5.h"
#include "excel/model/XLSMMU5.h"
#include "excel/model/Xw12DataWorkbook5.h"
#include "excel/model/Xw12DataWorksheet5.h"
#include "excel/model/Xw12Manager5.h"
#include "excel/model/Xw12Utils5.h"

namespace {

// Record ids.
enum : uint16_t {
  R_BLANK2 = 0x0001,
  R_INTEGER2 = 0x0002,
  R_NUMBER2 = 0x0003,
  R_LABEL2 = 0x0004,
  R_FORMULA = 0x0006,
  R_STRING2 = 0x0007,
  R_EOF = 0x000A,
  R_NAME = 0x0018,
  R_FILEPASS = 0x002F,
  R_FONT = 0x0031,
  R_CONTINUE = 0x003C,
  R_CODEPAGE = 0x0042,
  R_COLINFO = 0x007D,
  R_BOUNDSHEET = 0x0085,
  R_PALETTE = 0x0092,
  R_SHRFMLA = 0x00BC,
  R_MULRK = 0x00BD,
  R_MULBLANK = 0x00BE,
  R_RSTRING = 0x00D6,
  R_XF = 0x00E0,
  R_MERGEDCELLS = 0x00E5,
  R_MSODRAWINGGROUP = 0x00EB,
  R_MSODRAWING = 0x00EC,
  R_SST = 0x00FC,
  R_LABELSST = 0x00FD,
  R_USERSVIEWBEGIN = 0x01AA,
  R_USERSVIEWEND = 0x01AB,
  R_HLINK = 0x01B8,
  R_DIMENSIONS2 = 0x0000,
  R_DIMENSIONS = 0x0200,
  R_BLANK = 0x0201,
  R_NUMBER = 0x0203,
  R_LABEL = 0x0204,
  R_BOOLERR = 0x0205,
  R_STRING = 0x0207,
  R_ROW = 0x0208,
  R_ARRAY = 0x0221,
  R_FONT34 = 0x0231,
  R_XF3 = 0x0243,
  R_RK = 0x027E,
  R_RK2 = 0x007E,
  R_STYLE = 0x0293,
  R_FORMAT = 0x041E,
  R_SHRFMLA2 = 0x04BC,
  R_XF4 = 0x0443,
  R_HLINKTOOLTIP = 0x0800,
};

// Pairs a record id with the name shown in messages. RecordName searches the table from the start,
// so its order matters only if an id were listed twice.
struct TRecordName {
  uint16_t Id;
  const char* Name;
};
// Names for messages.
constexpr TRecordName kRecordNames[] = {
    {R_FORMULA, "FORMULA"},     {R_EOF, "EOF"},           {R_NAME, "NAME"},         {0x0218, "NAME"},
    {R_FILEPASS, "FILEPASS"},   {R_FONT, "FONT"},         {R_CODEPAGE, "CODEPAGE"}, {R_COLINFO, "COLINFO"},
    {R_BOUNDSHEET, "BOUNDSHEET"}, {R_PALETTE, "PALETTE"}, {R_SHRFMLA, "SHRFMLA"},   {R_MULRK, "MULRK"},
    {R_MULBLANK, "MULBLANK"},   {R_RSTRING, "RSTRING"},   {R_XF, "XF"},             {R_MERGEDCELLS, "MERGEDCELLS"},
    {R_SST, "SST"},             {R_LABELSST, "LABELSST"}, {R_HLINK, "HLINK"},       {R_DIMENSIONS, "DIMENSIONS"},
    {R_BLANK, "BLANK"},         {R_NUMBER, "NUMBER"},     {R_LABEL, "LABEL"},       {R_BOOLERR, "BOOLERR"},
    {R_STRING, "STRING"},       {R_ROW, "ROW"},           {R_ARRAY, "ARRAY"},       {R_RK, "RK"},
    {R_STYLE, "STYLE"},         {R_FORMAT, "FORMAT"},     {0x0809, "BOF"},          {0x0012, "PROTECT"},
    {0x000C, "CALCCOUNT"},      {0x000D, "CALCMODE"},     {0x000E, "PRECISION"},    {0x000F, "REFMODE"},
    {0x0010, "DELTA"},          {0x0011, "ITERATION"},    {0x005F, "SAVERECALC"},   {0x0022, "DATEMODE"},
    {0x0040, "BACKUP"},         {0x00DA, "BOOKBOOL"},     {0x01B7, "REFRESHALL"},   {0x0019, "WINDOWPROTECT"},
    {0x0013, "PASSWORD"},       {0x005C, "WRITEACCESS"},  {0x003D, "WINDOW1"},      {0x023E, "WINDOW2"},
    {0x0041, "PANE"},           {0x001D, "SELECTION"},    {0x0081, "WSBOOL"},       {0x0862, "SHEETEXT"},
    {0x0867, "FEATHEADR"},      {0x0055, "DEFCOLWIDTH"},  {0x0225, "DEFAULTROWHEIGHT"}, {0x0014, "HEADER"},
    {0x0015, "FOOTER"},         {0x00A1, "SETUP"},        {0x0026, "LEFTMARGIN"},   {0x0027, "RIGHTMARGIN"},
    {0x0028, "TOPMARGIN"},      {0x0029, "BOTTOMMARGIN"}, {0x002A, "PRINTHEADERS"}, {0x002B, "PRINTGRIDLINES"},
    {0x0083, "HCENTER"},        {0x0084, "VCENTER"},      {0x0082, "GRIDSET"},      {0x001B, "HORIZONTALPAGEBREAKS"},
    {0x001A, "VERTICALPAGEBREAKS"}, {0x001C, "NOTE"},
};

// Puts the low byte first whatever the byte order or alignment of the host: the bytes 09 04 give
// 0x0409.
inline uint16_t Rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Rd32(const uint8_t* p) {
  // The casts come before the shifts, because a top byte of 0x80 or more shifted as an int would
  // run into the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The mask keeps the output at four digits, so it fits the buffer with its terminator: 0x3C
// becomes "003C".
std::string Hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%.4X", v & 0xFFFFu);
  return b;
}

// Whether a record id is a BOF of any BIFF version.
inline bool IsBOF(uint16_t id) { return (id & 0xFF) == 0x09 && (id >> 8) <= 0x08; }

// The code pages that name Windows-1252 or its subset.
int NormalizeCodePage(int cp) {
  // The value comes from an unsigned 16-bit word, so 0x8000 and 0x8001 arrive here as 32768 and
  // 32769 and not as negative numbers.
  switch (cp) {
    case 367:     // US-ASCII
    case 0x8001:  // Windows-1252 as BIFF2-4 wrote it
      return 1252;
    case 0x8000:  // Apple Roman
      return 10000;
    default: return cp;
  }
}

// A reason a lenient record is dropped.
struct TDrop {
  // Completes the warning text. RecHLINK and RecNAME throw this type and catch it themselves, so a
  // bad link or name costs a warning, while an EXLSError ends the load.
  std::string Why;
};

}  // namespace

// ---------------------------------------------------------------------------

TXLSReadII::TXLSReadII(TBIFF5* workbook) : FManager(workbook->Manager), FXLS(workbook) {
  FStream.KeepVBA = workbook->SaveVBA;
}

TXLSReadII::~TXLSReadII() = default;

// Checks that the current record holds at least n bytes. A Rec method calls it before it uses
// Data() directly, since raw pointers do not get the range check that B makes.
void TXLSReadII::Need(uint32_t n) const {
  if (FSize < n) throw EXLSError("Record too short");
}
// Past the end of the record this gives 0 and not a byte left in FBuf by an earlier, longer
// record. W, D and F are built on it, so fields missing at a record's end read as zero.
uint8_t TXLSReadII::B(uint32_t off) const { return off < FSize ? FBuf[off] : 0; }
uint16_t TXLSReadII::W(uint32_t off) const {
  return static_cast<uint16_t>(B(off) | B(off + 1) << 8);
}
// Joins two words, the low one first: the bytes 78 56 34 12 give 0x12345678.
uint32_t TXLSReadII::D(uint32_t off) const { return static_cast<uint32_t>(W(off)) | static_cast<uint32_t>(W(off + 2)) << 16; }
// Collects the bytes through B, so a short record is filled up with zeros, and copies them into
// the double to avoid an unaligned load. The bytes keep their file order, which is that of a
// little-endian host.
double TXLSReadII::F(uint32_t off) const {
  uint8_t b[8];
  for (uint32_t i = 0; i < 8; ++i) b[i] = B(off + i);
  double v;
  std::memcpy(&v, b, 8);
  return v;
}

std::string TXLSReadII::RecordName() const {
  for (const TRecordName& r : kRecordNames)
    if (r.Id == FHeader.RecID) return std::string(r.Name) + " (" + Hex4(FHeader.RecID) + ")";
  return "record " + Hex4(FHeader.RecID);
}

// FCurrWS is null between sheets as well as in the globals, and both cases get the same
// description.
std::string TXLSReadII::SheetDesc() const {
  if (FCurrWS) return "sheet \"" + FCurrWS->Name + "\"";
  return "the workbook globals";
}

// Does nothing when the manager has no error list. The text names the record in FHeader, which
// remains the record being handled even after a follower was read with a header of its own.
void TXLSReadII::Warn(std::string_view text) {
  if (!FManager->Errors) return;
  FManager->Errors->Warning(RecordName() + " in " + SheetDesc() + ": " + std::string(text), TXLSErrorManager::XLSLoadWarning);
}

void TXLSReadII::Progress(int percent) {
  if (FXLS->OnProgress) FXLS->OnProgress(this, percent);
}

// Reads a follower record into the caller's buffer. False means that no full header was left; a
// body cut short throws. The buffer only grows, so its size says nothing about the record and
// callers must go by header.Length.
bool TXLSReadII::ReadNextRecord(TBIFFHeader& header, std::vector<uint8_t>& buf) {
  if (FStream.ReadHeader(header) != 4) return false;
  if (buf.size() < header.Length) buf.resize(header.Length);
  const uint32_t n = FStream.Read(buf.data(), header.Length);
  if (n < header.Length) throw EXLSError("Record too short");
  return true;
}

// Skips a substream to its EOF, counting the BOF/EOF pairs nested in it.
void TXLSReadII::SkipSubstream() {
  // The caller has already read the BOF of the substream, so the depth starts at 1. A nested BOF
  // raises it to 2, its EOF brings it back to 1, and the next EOF ends the loop; so does the end
  // of the stream.
  int depth = 1;
  TBIFFHeader h;
  while (depth > 0 && FStream.ReadHeader(h) == 4) {
    if (IsBOF(h.RecID)) ++depth;
    else if (h.RecID == R_EOF) --depth;
    // The data of BOF and EOF records is stepped over too, so the stream stands at a record header
    // when the loop ends.
    FStream.Seek(h.Length, 1);
  }
}

std::string TXLSReadII::Ansi(std::string_view bytes) {
  // Bytes are converted as soon as their record is handled, so a CODEPAGE record affects just the
  // texts that come after it.
  switch (FCodePage) {
    case 1252: return AnsiToUtf8(bytes);
    case 1200: return Utf16BytesToUtf8(bytes, false);
    default: return ::AnsiToUtf8(bytes, FCodePage);
  }
}

std::string TXLSReadII::Body8(uint32_t off, uint32_t count, uint32_t* consumed) {
  // The flags byte must be present before it is tested, because B would give 0 for a missing one
  // and the text would pass as 8-bit. Bit 0 doubles the width: 5 characters with the bit set take
  // 1 + 10 bytes.
  Need(off + 1);
  const uint32_t bytes = count * ((B(off) & 1) ? 2u : 1u);
  Need(off + 1 + bytes);
  if (consumed) *consumed = 1 + bytes;
  return StringBodyToText(std::string_view(reinterpret_cast<const char*>(Data() + off), 1 + bytes),
                          static_cast<int>(count));
}

// ---------------------------------------------------------------------------
// Loading.

void TXLSReadII::LoadFromStream(std::istream* stream) {
  // Both indexes start one below the first sheet because RecBOF raises them before use.
  FCurrSheet = -1;
  FSheetIndex = -1;
  FSheetNames.clear();
  FStream.SourceData = stream;
  // Runs on each way out, exceptions included. Swapping with an empty vector gives the memory
  // back, which clear() would not do.
  struct TCloser {
    TXLSReadII* R;
    ~TCloser() {
      R->FStream.Close();
      std::vector<uint8_t>().swap(R->FBuf);
      std::vector<uint8_t>().swap(R->FBuf2);
    }
  } closer{this};

  const TExcelVersion version = FStream.OpenRead(FXLS->FileName);
  if (version == xvExcel21 || version == xvExcel30)
    throw EXLSError("Excel 2.x and 3.0 workbooks (BIFF2, BIFF3) are not supported");
  // The two known but unsupported versions are refused above with their own message, so what is
  // left below xvExcel21 is no workbook at all.
  if (version < xvExcel21) throw EXLSError("The file is not an Excel workbook");
  FXLS->SetVersion(version);
  FManager->SetVersion(version);
  // At least 64 KiB, and no less than MaxRecSize: ReadBIFF4 reads records up to that size straight
  // into the buffer without growing it.
  FBuf.assign(std::max<size_t>(FXLS->MaxRecSize, 0x10000), 0);
  FMaxProgress = 0;
  Progress(0);

  uint8_t first[4];
  // A plain BIFF4 file is told by its very first record id, 0x0409. The look moves the stream, so
  // both paths seek back to the start before they read records.
  const uint32_t got = FStream.ReadUnencrypted(first, 4);
  if (got == 4 && Rd16(first) == 0x0409) {
    ReadBIFF4();
    return;
  }
  FStream.Seek(0, 0);
  RecordLoop();
  Progress(100);
}

// Runs until Stop is set, no full header can be read, or HandleRecord returns false. An exception
// from a record leaves as one EXLSError that says where reading stood.
void TXLSReadII::RecordLoop() {
  FRecordCount = 0;
  bool userView = false;
  for (;;) {
    if (FXLS->Stop) return;
    try {
      if (FStream.ReadHeader(FHeader) != 4) return;
      const uint16_t id = FHeader.RecID;
      if (id & 0x8000) throw EXLSError("Bad record in file");
      FSize = FHeader.Length;
      if (FBuf.size() < FSize + 8u) FBuf.resize(FSize + 8u);
      // RecBOF and RecSST read their own data from the stream, the latter because strings run on
      // into CONTINUE records. The loop must leave that data unread or they would start in the
      // wrong place.
      const bool ownRead = IsBOF(id) || id == R_SST;
      if (!ownRead) {
        const uint32_t n = FStream.Read(FBuf.data(), FHeader.Length);
        FSize = n;  // a record cut by the end of the stream holds what was read
      }
      if (FStream.StreamSize > 0) {
        const int pct = static_cast<int>(std::lround(static_cast<double>(FStream.Position()) * 100.0 /
                                                     static_cast<double>(FStream.StreamSize)));
        // Reports only when the rounded percentage rises: at byte 2540 of 10000 it is 25, and the
        // next report comes once the position reaches 2550, which rounds to 26.
        if (pct > FMaxProgress) {
          FMaxProgress = std::min(pct, 100);
          Progress(FMaxProgress);
        }
      }
      // Records between USERSVIEWBEGIN and USERSVIEWEND belong to a saved view and are not
      // handled, so they cannot overwrite the sheet's own settings. BOF and SST data has not been
      // read at this point and has to be skipped, or the next header would be taken from it.
      if (userView) {
        if (id == R_USERSVIEWEND) userView = false;
        else if (ownRead) SkipRecordData();
      } else if (id == R_USERSVIEWBEGIN) {
        userView = true;
      } else if (!HandleRecord()) {
        return;
      }
    } catch (const std::exception& e) {
      // The library's own exceptions carry their text in Message(), so they are told apart from
      // standard ones before what() is used.
      const char* what = e.what();
      std::string message;
      if (const auto* own = dynamic_cast<const Exception*>(&e)) message = own->Message();
      else if (dynamic_cast<const std::bad_alloc*>(&e)) message = "Out of memory";
      else message = what ? what : "";
      char head[96];
      // The offset is where the stream stood at the failure, usually behind the record's data and
      // not at its header.
      std::snprintf(head, sizeof head, "Error on reading record # %d, %.4X Offs: %.8X\r", FRecordCount,
                    static_cast<unsigned>(FHeader.RecID), static_cast<unsigned>(FStream.Position()));
      throw EXLSError(head + message);
    }
    // Counted after handling, so the number in an error message is zero-based. Records read ahead
    // by a Rec method are not counted.
    ++FRecordCount;
  }
}

// Returns false when reading should end, which only RecBOF and RecEOF can ask for. BOF is tested
// before the switch because it has several ids.
bool TXLSReadII::HandleRecord() {
  const uint16_t id = FHeader.RecID;
  if (IsBOF(id)) return RecBOF();
  switch (id) {
    case R_EOF: return RecEOF();
    case R_BOUNDSHEET: RecBOUNDSHEET(); break;
    case R_DIMENSIONS: RecDIMENSIONS(); break;
    case R_DIMENSIONS2:
      // Id 0 is the old DIMENSIONS record and is accepted for this one version; elsewhere it is
      // passed over.
      if (FXLS->Version == xvExcel97) RecDIMENSIONS();
      break;
    case R_CODEPAGE: RecCODEPAGE(); break;
    case R_BLANK: RecBLANK(); break;
    case R_MULBLANK: RecMULBLANK(); break;
    case R_NUMBER: RecNUMBER(); break;
    case R_RK:
    case R_RK2: RecRK(); break;
    case R_MULRK: RecMULRK(); break;
    case R_LABELSST: RecLABELSST(); break;
    case R_LABEL: RecLABEL(); break;
    case R_RSTRING: RecRSTRING(); break;
    case R_BOOLERR: RecBOOLERR(); break;
    case R_INTEGER2: RecINTEGER2(); break;
    case R_NUMBER2: RecNUMBER2(); break;
    case R_LABEL2: RecLABEL2(); break;
    case R_FORMULA: RecFORMULA(); break;
    case R_SHRFMLA:
    case R_SHRFMLA2: RecSHRFMLA(Data(), Size()); break;
    case R_ARRAY: RecARRAY(Data(), Size()); break;
    case R_SST: RecSST(); break;
    case R_FONT: RecFONT(); break;
    case R_FONT34: RecFONT34(); break;
    case R_FORMAT: RecFORMAT(); break;
    case R_XF: RecXF(); break;
    case R_XF3:
    case R_XF4: RecXF34(); break;
    case R_PALETTE: RecPALETTE(); break;
    case R_STYLE: RecSTYLE(); break;
    case R_ROW: RecROW(); break;
    case R_COLINFO: RecCOLINFO(); break;
    case R_MERGEDCELLS: RecMERGEDCELLS(); break;
    case R_HLINK: RecHLINK(); break;
    case R_NAME:
    case 0x0218: RecNAME(); break;
    case R_FILEPASS: RecFILEPASS(); break;
    // Takes the ids without a case of their own, among them a CONTINUE that no Rec method used up.
    default: RecSetting(); break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// BOF, EOF and the sequence of parts.

bool TXLSReadII::RecBOF() {
  // The loop did not read this record, so FSize still holds the header's length until ReadBOF
  // returns what it read; Need and W below depend on that.
  FSize = FStream.ReadBOF(FBuf.data(), FHeader.Length);
  FSharedFormulas.clear();
  if (FInSheet) {
    // A substream inside a sheet (a chart embedded in a worksheet): skipped
    // whole; it moves neither the sheet-list index nor the worksheet index.
    SkipSubstream();
    // FCurrWS and FInSheet stay as they are, so the cells after an embedded chart still go to the
    // same worksheet.
    return true;
  }
  Need(4);
  const uint16_t type = W(2);
  switch (type) {
    case 0x0005:
      if (FHeader.Length > 256) throw EXLSError("Invalid BOF size");
      FInGlobals = true;
      FSeenGlobals = true;
      break;
    // FSheetIndex counts the entries of FSheetNames, FCurrSheet the worksheets that were made.
    // With a worksheet, a chart sheet and another worksheet, the last BOF brings FSheetIndex to 2
    // but FCurrSheet to 1.
    case 0x0010: {
      ++FSheetIndex;
      ++FCurrSheet;
      if (FCurrSheet >= FManager->Worksheets->Count())
        throw EXLSError("Sheet " + std::to_string(FSheetIndex + 1) + " has no BOUNDSHEET record");
      FCurrWS = FManager->Worksheets->GetItems(FCurrSheet);
      if (FSheetIndex < static_cast<int>(FSheetNames.size())) {
        const TSheetName& n = FSheetNames[static_cast<size_t>(FSheetIndex)];
        FCurrWS->Name = n.Name;
        FCurrWS->State = static_cast<uint8_t>(std::min<int>(n.Visibility, 2));
      }
      FInSheet = true;
      FInGlobals = false;
      break;
    }
    // These substreams are not loaded, but they still raise FSheetIndex, or the names of the
    // sheets after them would shift by one.
    case 0x0020:  // chart sheet: read to its EOF by nobody
    case 0x0006:  // VB module
    case 0x0040:  // macro sheet
      ++FSheetIndex;
      if (type == 0x0040) ++FCurrSheet;  // its BOUNDSHEET made an (empty) worksheet
      FInGlobals = false;
      SkipSubstream();
      // Their EOF was used up by SkipSubstream and never reaches RecEOF, so the test for the last
      // listed sheet is made here as well.
      return FSheetNames.empty() ? false : FSheetIndex < static_cast<int>(FSheetNames.size()) - 1;
    case 0x0100: throw EXLSError("BIFF4 Workbook unhandled");
    default: break;
  }
  return true;
}

// Ends a substream and tells whether listed sheets remain. With three sheets the globals end at
// index -1 and reading goes on; the third sheet ends at index 2, which is not below 2, and the
// loop stops. Without a sheet list it stops at once.
bool TXLSReadII::RecEOF() {
  FSharedFormulas.clear();
  FInSheet = false;
  FInGlobals = false;
  FCurrWS = nullptr;
  if (FSheetNames.empty()) return false;
  return FSheetIndex < static_cast<int>(FSheetNames.size()) - 1;
}

void TXLSReadII::RecBOUNDSHEET() {
  Need(7);
  TSheetName entry;
  // The low two bits hold the visibility and can give 3, which is why the state is cut to 2 where
  // it is set.
  entry.Visibility = B(4) & 3;
  entry.SheetType = B(5);
  const uint32_t count = B(6);
  if (FXLS->Version >= xvExcel97) {
    Need(8);
    const uint32_t bytes = count * ((B(7) & 1) ? 2u : 1u);
    Need(8 + bytes);
    // The text starts at the flags byte at offset 7, not at the first character, so its length is
    // one more than the character bytes.
    entry.Name = ShortStringToText(std::string_view(reinterpret_cast<const char*>(Data() + 7), 1 + bytes),
                                   static_cast<int>(count));
  } else {
    Need(7 + count);
    entry.Name = Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 7), count));
  }
  // Types with bit 1 set, such as chart sheets (2), get no worksheet. Macro sheets (1) do get one,
  // which is why RecBOF raises FCurrSheet for them too.
  if (!(entry.SheetType & 2)) {
    FXLS->Sheets.Add();
    TXw12DataWorksheet* ws = FManager->Worksheets->Add(-1);
    ws->Name = entry.Name;
    ws->State = static_cast<uint8_t>(std::min<int>(entry.Visibility, 2));
  }
  // Sheets without a worksheet are listed too, because FSheetIndex counts them. The entry is moved
  // last, after its name has been used.
  FSheetNames.push_back(std::move(entry));
}

void TXLSReadII::RecDIMENSIONS() {
  if (FXLS->Version < xvExcel50 || !FCurrWS) return;
  uint32_t r1, r2, c1, c2;
  if (FXLS->Version >= xvExcel97) {
    Need(12);
    // BIFF8 holds the rows in 32 bits, the older layout in 16, so the columns start at offset 8
    // here and at 4 there.
    r1 = D(0), r2 = D(4), c1 = W(8), c2 = W(10);
  } else {
    Need(8);
    r1 = W(0), r2 = W(2), c1 = W(4), c2 = W(6);
  }
  TXLSAreaRec area;
  // The file gives the end row and column as one past the last used. They are capped at one past
  // the limit and then lowered by one, so an end row of 10 becomes Row2 = 9 and an end of 0
  // becomes -1.
  area.Row1 = static_cast<int32_t>(std::min<uint32_t>(r1, XLS_MAXROW));
  area.Col1 = static_cast<int32_t>(std::min<uint32_t>(c1, XLS_MAXCOL));
  area.Row2 = static_cast<int32_t>(std::min<uint32_t>(r2, XLS_MAXROW + 1u)) - 1;
  area.Col2 = static_cast<int32_t>(std::min<uint32_t>(c2, XLS_MAXCOL + 1u)) - 1;
  if (r2 == 0 && c2 == 0) area.Row2 = area.Col2 = -1;
  FCurrWS->SetDimension(area);
}

void TXLSReadII::RecCODEPAGE() {
  Need(2);
  const int cp = NormalizeCodePage(W(0));
  // Ansi converts 1252 and 1200 by itself; another page is accepted only if a converter name is
  // known for it. Otherwise a warning is given and loading goes on with 1252.
  if (cp == 1252 || cp == 1200 || IconvNameOfCodePage(cp)) {
    FCodePage = cp;
    return;
  }
  FCodePage = 1252;
  Warn("unknown code page " + std::to_string(W(0)) + ", texts read as Windows-1252");
}

// ---------------------------------------------------------------------------
// Cells.

bool TXLSReadII::CellTarget() {
  // A cell record can turn up before the first sheet or after its EOF. Callers test this first,
  // because the Put methods use FCurrWS without looking.
  if (FCurrWS) return true;
  Warn("a cell outside any worksheet, dropped");
  return false;
}

// The xf passed in is the file's index plus one, as slot 0 of CellXFs is the default format; the
// message takes the one off again. With 16 slots, file index 15 arrives as 16 and is refused as XF
// 15, beyond the 15 cell formats. The exception ends the load.
void TXLSReadII::CheckCell(int col, int row, int xf) {
  if (col < 0 || col > XLS_MAXCOL || row < 0 || row > XLS_MAXROW)
    throw EXLSError("Cell at column " + std::to_string(col + 1) + ", row " + std::to_string(row + 1) +
                    " lies outside the sheet");
  const int count = FManager->StyleSheet->CellXFs->Count();
  if (xf < 0 || xf >= count)
    throw EXLSError("Cell " + ColRowToRefStr(col, row) + " refers to format (XF) " + std::to_string(xf - 1) +
                    ", beyond the " + std::to_string(count - 1) + " cell formats");
}

void TXLSReadII::PutBlank(int col, int row, int xf) {
  CheckCell(col, row, xf);
  if (FManager->DirectRead) return;  // the event cell has no blank value
  FCurrWS->Cells->StoreBlank(col, row, xf);
}

// In direct-read mode the value goes to the one event cell, which is cleared first because it
// still holds the cell before; nothing is stored in the sheet and the format is not passed on. The
// other Put methods with a value work the same way.
void TXLSReadII::PutFloat(int col, int row, double value, int xf) {
  CheckCell(col, row, xf);
  if (FManager->DirectRead) {
    TXLSEventCell& c = *FManager->EventCell;
    c.Clear();
    c.SetCol(col), c.SetRow(row), c.SetFloat(value);
    FManager->FireReadCell();
    return;
  }
  FCurrWS->Cells->StoreFloat(col, row, value, xf);
}

void TXLSReadII::PutString(int col, int row, std::string_view text, int xf) {
  CheckCell(col, row, xf);
  if (FManager->DirectRead) {
    TXLSEventCell& c = *FManager->EventCell;
    c.Clear();
    c.SetCol(col), c.SetRow(row), c.SetString(text);
    FManager->FireReadCell();
    return;
  }
  FCurrWS->Cells->StoreString(col, row, text, xf);
}

// Checks the index against the strings really in the table, which may be fewer than the file
// announced, since RecSST can stop early. The event cell gets the text itself, the stored cell
// just the index.
void TXLSReadII::PutStringIndex(int col, int row, uint32_t index, int xf) {
  CheckCell(col, row, xf);
  const int32_t count = FManager->SST->Count();
  if (index >= static_cast<uint32_t>(count))
    throw EXLSError("Cell " + ColRowToRefStr(col, row) + " refers to shared string " + std::to_string(index) +
                    ", beyond the " + std::to_string(count) + " strings of the SST");
  if (FManager->DirectRead) {
    TXLSEventCell& c = *FManager->EventCell;
    c.Clear();
    c.SetCol(col), c.SetRow(row), c.SetString(FManager->SST->ItemText(static_cast<int32_t>(index)));
    FManager->FireReadCell();
    return;
  }
  FCurrWS->Cells->StoreStringIndex(col, row, static_cast<int32_t>(index), xf);
}

void TXLSReadII::PutBoolean(int col, int row, bool value, int xf) {
  CheckCell(col, row, xf);
  if (FManager->DirectRead) {
    TXLSEventCell& c = *FManager->EventCell;
    c.Clear();
    c.SetCol(col), c.SetRow(row), c.SetBoolean(value);
    FManager->FireReadCell();
    return;
  }
  FCurrWS->Cells->StoreBoolean(col, row, value, xf);
}

void TXLSReadII::PutError(int col, int row, uint8_t code, int xf) {
  CheckCell(col, row, xf);
  // The file's code is translated before the paths divide, so the event and the stored cell carry
  // the same error value.
  const TXw12CellError err = ErrorCodeToCellError(code);
  if (FManager->DirectRead) {
    TXLSEventCell& c = *FManager->EventCell;
    c.Clear();
    c.SetCol(col), c.SetRow(row), c.SetError(err);
    FManager->FireReadCell();
    return;
  }
  FCurrWS->Cells->StoreError(col, row, err, xf);
}

// Cell records start alike: row at 0, column at 2, XF at 4. The Put methods take the column first,
// and one is added to the XF to step over the default format in slot 0.
void TXLSReadII::RecBLANK() {
  Need(6);
  if (CellTarget()) PutBlank(W(2), W(0), W(4) + 1);
}

void TXLSReadII::RecMULBLANK() {
  Need(6);
  if (!CellTarget()) return;
  const int row = W(0), first = W(2);
  // The record is row, first column, one XF word per cell and the last column. The count comes
  // from the size: 12 bytes are 6 words, less 3, so 3 cells. The last column is not consulted.
  const int count = static_cast<int>(Size() / 2) - 3;
  for (int i = 0; i < count; ++i) PutBlank(first + i, row, W(4 + 2 * static_cast<uint32_t>(i)) + 1);
}

void TXLSReadII::RecNUMBER() {
  Need(14);
  if (CellTarget()) PutFloat(W(2), W(0), F(6), W(4) + 1);
}

void TXLSReadII::RecRK() {
  Need(10);
  if (CellTarget()) PutFloat(W(2), W(0), DecodeRK(D(6)), W(4) + 1);
}

void TXLSReadII::RecMULRK() {
  Need(6);
  if (!CellTarget()) return;
  const int row = W(0), first = W(2);
  // Each cell takes 6 bytes, an XF word and a packed number, between a 4-byte head and the 2-byte
  // last column. A record of 24 bytes holds 3 cells, at offsets 4, 10 and 16.
  const int count = static_cast<int>((Size() - 6) / 6);
  for (int i = 0; i < count; ++i) {
    const uint32_t at = 4 + 6 * static_cast<uint32_t>(i);
    PutFloat(first + i, row, DecodeRK(D(at + 2)), W(at) + 1);
  }
}

void TXLSReadII::RecLABELSST() {
  Need(10);
  if (CellTarget()) PutStringIndex(W(2), W(0), D(6), W(4) + 1);
}

void TXLSReadII::RecLABEL() {
  Need(8);
  if (!CellTarget()) return;
  const uint32_t count = W(6);
  std::string text;
  if (FXLS->Version >= xvExcel97) {
    text = Body8(8, count);
  } else {
    // Before BIFF8 the text normally starts right at offset 8, but a flags byte may stand there.
    // It is taken for one only if it is 0 or 1 and the record has room for the text after it: 3
    // characters with flag 1 need 15 bytes, while a plain label of 3 has 11.
    const uint8_t flag = B(8);
    if (Size() > 8 && (flag == 0 || flag == 1) && Size() >= 9 + count * (flag + 1u)) {
      if (flag == 1) text = Utf16BytesToUtf8(std::string_view(reinterpret_cast<const char*>(Data() + 9), 2 * count), false);
      else text = Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 9), count));
    } else {
      Need(8 + count);
      text = Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 8), count));
    }
  }
  PutString(W(2), W(0), text, W(4) + 1);
}

// A rich-text label of BIFF5 (and of some BIFF8 writers): the text as a
// LABEL holds it; the formatting runs after it are not needed for the value.
void TXLSReadII::RecRSTRING() {
  Need(8);
  if (!CellTarget()) return;
  const uint32_t count = W(6);
  std::string text;
  if (FXLS->Version >= xvExcel97) {
    text = Body8(8, count);
  } else {
    Need(8 + count);
    text = Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 8), count));
  }
  PutString(W(2), W(0), text, W(4) + 1);
}

void TXLSReadII::RecBOOLERR() {
  Need(8);
  if (!CellTarget()) return;
  // Byte 7 tells what byte 6 is: 0 for a boolean, anything else for an error code.
  if (B(7) == 0) PutBoolean(W(2), W(0), B(6) != 0, W(4) + 1);
  else PutError(W(2), W(0), B(6), W(4) + 1);
}

// The old cell records have three attribute bytes at 4 to 6, which are not read, so the value
// starts at 7. They name no XF that is used here, and the cell gets the default format in slot 0.
void TXLSReadII::RecINTEGER2() {
  Need(9);
  if (CellTarget()) PutFloat(W(2), W(0), W(7), 0);
}

void TXLSReadII::RecNUMBER2() {
  Need(15);
  if (CellTarget()) PutFloat(W(2), W(0), F(7), 0);
}

void TXLSReadII::RecLABEL2() {
  Need(8);
  if (!CellTarget()) return;
  const uint32_t count = B(7);
  Need(8 + count);
  PutString(W(2), W(0), Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 8), count)), 0);
}

// ---------------------------------------------------------------------------
// Formulas.

void TXLSReadII::RecSHRFMLA(const uint8_t* p, uint32_t n) {
  // Takes a pointer and a length because the record may lie in FBuf, when the loop met it, or in
  // FBuf2, when RecFORMULA read it ahead. B and Need look at FBuf only, so the bounds are checked
  // here.
  if (n < 10) throw EXLSError("Record too short");
  const uint32_t count = Rd16(p + 8);
  if (n < 10 + count) throw EXLSError("Record too short");
  TSharedFormula f;
  f.Row1 = Rd16(p), f.Row2 = Rd16(p + 2), f.Col1 = p[4], f.Col2 = p[5];
  f.Tokens.assign(p + 10, p + 10 + count);
  // The tokens are copied, as the buffer is reused by the next record. Areas pile up until the
  // next BOF or EOF clears the list.
  FSharedFormulas.push_back(std::move(f));
}

void TXLSReadII::RecARRAY(const uint8_t* p, uint32_t n) {
  if (n < 14) throw EXLSError("Record too short");
  const uint32_t count = Rd16(p + 12);
  if (n < 14 + count) throw EXLSError("Record too short");
  FArray.Present = true;
  FArray.Row1 = Rd16(p), FArray.Row2 = Rd16(p + 2), FArray.Col1 = p[4], FArray.Col2 = p[5];
  // The whole record is kept, since RecFORMULA also needs the bytes behind the tokens. One array
  // is remembered at a time, and a new one replaces it.
  FArray.Data.assign(p, p + n);
}

// Fills the sheet's formula helper from the record: cell head, 8-byte cached result at 6, options
// at 14, token length at 20, tokens at 22 and whatever extra data the tokens need behind them. A
// cell that is part of a shared or array formula holds just a pointer, which is resolved here with
// records read ahead.
void TXLSReadII::RecFORMULA() {
  Need(22);
  if (!CellTarget()) return;
  const int row = W(0), col = W(2), xf = W(4) + 1;
  CheckCell(col, row, xf);
  const uint16_t options = W(14);
  const uint32_t count = W(20);
  Need(22 + count);
  const uint8_t* tokens = Data() + 22;
  const uint32_t extra = Size() - 22 - count;
  uint8_t result[8];
  std::memcpy(result, Data() + 6, 8);

  TXLSFormulaHelper& h = *FCurrWS->Cells->FormulaHelper();
  // The helper serves one formula after another, so leftovers such as the master cell of an array
  // must go first.
  h.Clear();
  h.Col = col;
  h.Row = row;
  h.XF = xf;
  if (extra > 0) h.SetPtgsCopyExtra(tokens, static_cast<int>(count), tokens + count, static_cast<int>(extra));
  else h.SetPtgsCopy(tokens, static_cast<int>(count));

  // A first token of 0x01 says that the formula is kept elsewhere and names a cell of its area.
  // Option bit 0x08 marks it as shared; without the bit it is treated as part of an array.
  const bool exp = count > 0 && tokens[0] == 0x01;
  if (exp && (options & 0x08)) {
    // Shared formula: its SHRFMLA follows the first cell of its area.
    const uint16_t next = FStream.PeekRecId();
    // The record has to be in the list before the search below. Later cells of the area have no
    // such record behind them and find the one stored here.
    if (next == R_SHRFMLA || next == R_SHRFMLA2) {
      TBIFFHeader h2;
      if (ReadNextRecord(h2, FBuf2)) RecSHRFMLA(FBuf2.data(), h2.Length);
    }
    // The pointer is the token byte at 22, a row at 23 and a column at 25, 27 bytes in all. The
    // search goes by the cell it names and not by the formula's own position.
    Need(27);
    const int expRow = W(23), expCol = W(25);
    const TSharedFormula* found = nullptr;
    for (const TSharedFormula& s : FSharedFormulas)
      if (expRow >= s.Row1 && expRow <= s.Row2 && expCol >= s.Col1 && expCol <= s.Col2) {
        found = &s;
        break;
      }
    if (!found) {
      char msg[128];
      std::snprintf(msg, sizeof msg, "Fixup error in shared formula at C=%d,R=%d (%s)", col, row,
                    ColRowToRefStr(col, row).c_str());
      // Without an area there are no tokens to give the cell, so the load ends.
      throw EXLSError(msg);
    }
    // The tokens are kept as the area stores them; nothing here evaluates them.
    h.SetPtgsCopy(found->Tokens.data(), static_cast<int>(found->Tokens.size()));
  } else if (exp) {
    const uint16_t next = FStream.PeekRecId();
    if (next == R_ARRAY) {
      TBIFFHeader h2;
      if (!ReadNextRecord(h2, FBuf2)) throw EXLSError("Record too short");
      RecARRAY(FBuf2.data(), h2.Length);
      const uint8_t* a = FArray.Data.data();
      const uint32_t n = Rd16(a + 12);
      // Cannot go below zero, as RecARRAY has already refused a record shorter than 14 + n.
      const uint32_t aextra = static_cast<uint32_t>(FArray.Data.size()) - 14 - n;
      h.SetRefArea(FArray.Col1, FArray.Row1, FArray.Col2, FArray.Row2);
      if (aextra > 0) h.SetPtgsCopyExtra(a + 14, static_cast<int>(n), a + 14 + n, static_cast<int>(aextra));
      else h.SetPtgsCopy(a + 14, static_cast<int>(n));
      // This is the first cell of the array: it gets the real tokens in place of the pointer, and
      // the area they fill.
      h.FormulaType = xcftArray;
    } else if (FArray.Present && row >= FArray.Row1 && row <= FArray.Row2 && col >= FArray.Col1 &&
               col <= FArray.Col2) {
      // A further cell of the remembered array gets no tokens of its own but points to the top
      // left cell of the area.
      h.MasterCol = static_cast<uint16_t>(FArray.Col1);
      h.MasterRow = FArray.Row1;
      h.FormulaType = xcftArrayChild;
    } else {
      // A pointer outside the remembered area means that the array is done with, so it is
      // forgotten and no later cell is tied to it.
      FArray = TArrayRecord();
    }
  }
  // Must come last: a text result sits in a STRING record, which follows the SHRFMLA or ARRAY
  // record read above.
  StoreFormulaResult(result);
}

void TXLSReadII::StoreFormulaResult(const uint8_t* r) {
  TXLSFormulaHelper& h = *FCurrWS->Cells->FormulaHelper();
  // Two last bytes of FF mark a result that is not a number; as a double they would make a NaN.
  // Byte 0 then gives the kind and byte 2 the value: 01 00 01 00 00 00 FF FF is the boolean TRUE.
  // Kinds of 4 and above are left to the number branch.
  if (r[6] == 0xFF && r[7] == 0xFF && r[0] < 4) {
    switch (r[0]) {
      case 0: {  // text, in the STRING record that follows
        const uint16_t next = FStream.PeekRecId();
        if (next == R_SHRFMLA || next == R_SHRFMLA2) throw EXLSError("Unxepected SHRFMLA");
        if (next != R_STRING && next != R_STRING2) return;
        TBIFFHeader h2;
        if (!ReadNextRecord(h2, FBuf2)) return;
        const uint8_t* p = FBuf2.data();
        const uint32_t n = h2.Length;
        std::string text;
        // Three layouts: a one-byte count for the old record id, a two-byte count with a flags
        // byte in BIFF8, and a two-byte count alone before it. The id is tested before the version
        // because it settles the layout by itself.
        if (h2.RecID == R_STRING2) {
          if (n < 1) throw EXLSError("Record too short");
          const uint32_t count = p[0];
          if (n < 1 + count) throw EXLSError("Record too short");
          text = Ansi(std::string_view(reinterpret_cast<const char*>(p + 1), count));
        } else if (FXLS->Version >= xvExcel97) {
          if (n < 3) throw EXLSError("Record too short");
          const uint32_t count = Rd16(p);
          const uint32_t bytes = count * ((p[2] & 1) ? 2u : 1u);
          if (n < 3 + bytes) throw EXLSError("Record too short");
          text = StringBodyToText(std::string_view(reinterpret_cast<const char*>(p + 2), 1 + bytes),
                                  static_cast<int>(count));
        } else {
          if (n < 2) throw EXLSError("Record too short");
          const uint32_t count = Rd16(p);
          if (n < 2 + count) throw EXLSError("Record too short");
          text = Ansi(std::string_view(reinterpret_cast<const char*>(p + 2), count));
        }
        h.ResultType = xctStringFormula;
        h.CachedString = text;
        break;
      }
      case 1:
        h.ResultType = xctBooleanFormula;
        h.Boolean = r[2] != 0;
        break;
      case 2: {
        const TXw12CellError e = ErrorCodeToCellError(r[2]);
        h.ResultType = xctErrorFormula;
        h.Error = e;
        break;
      }
      default:
        // Kind 3 is an empty text. It has no STRING record, so the stream is not touched.
        h.ResultType = xctStringFormula;
        h.CachedString.clear();
        break;
    }
  } else {
    double v;
    std::memcpy(&v, r, 8);
    h.ResultType = xctFloatFormula;
    h.Number = v;
  }
  if (FManager->DirectRead) {
    // The formula engine turns tokens into text; without it the formula
    // reaches the event with an empty text and the formula flag on.
    TXLSEventCell& c = *FManager->EventCell;
    c.Clear();
    c.SetCol(h.Col), c.SetRow(h.Row);
    c.SetFormula("");
    switch (h.ResultType) {
      case xctStringFormula: c.SetString(h.CachedString); break;
      case xctBooleanFormula: c.SetBoolean(h.Boolean); break;
      case xctErrorFormula: c.SetError(h.Error); break;
      default: c.SetFloat(h.Number); break;
    }
    FManager->FireReadCell();
    return;
  }
  // Takes no arguments: cell, tokens and result are all in the helper by now.
  FCurrWS->Cells->StoreFormula();
}

// ---------------------------------------------------------------------------
// Shared strings, read straight from the stream across CONTINUE records.

void TXLSReadII::RecSST() {
  if (FHeader.Length < 8) {
    FSize = FStream.Read(FBuf.data(), FHeader.Length);
    throw EXLSError("Record too short");
  }
  uint8_t head[8];
  if (FStream.Read(head, 8) != 8) throw EXLSError("Record too short");
  // The first of the two counts in the head, that of the uses, is ignored; the second gives the
  // number of distinct strings.
  const uint32_t unique = Rd32(head + 4);
  // Bytes not yet read of the current record, be it the SST or a CONTINUE. Each read below must
  // lower it by what was taken, or the next header would be looked for in the wrong place.
  uint32_t left = FHeader.Length - 8u;
  TXw12DataSST* sst = FManager->SST.get();
  TXw12Fonts* fonts = FManager->StyleSheet->Fonts.get();

  auto nextContinue = [&]() {
    TBIFFHeader h;
    if (FStream.PeekRecId() != R_CONTINUE || FStream.ReadHeader(h) != 4)
      throw EXLSError("CONTINUE record is missing in SST");
    left = h.Length;
  };
  // Reads n bytes of string data (header fields, runs), crossing CONTINUE
  // records that carry no flags byte.
  auto readRaw = [&](uint8_t* dst, uint32_t n) {
    // With 2 bytes left and 3 wanted, it takes 2, moves to the next CONTINUE and takes 1. A null
    // target steps over the bytes instead of copying them.
    while (n > 0) {
      if (left == 0) nextContinue();
      const uint32_t take = std::min(n, left);
      if (dst) {
        if (FStream.Read(dst, take) != take) throw EXLSError("Record too short");
        dst += take;
      } else {
        FStream.Seek(static_cast<int32_t>(take), 1);
      }
      left -= take;
      n -= take;
    }
  };

  std::u16string wide;
  std::vector<uint8_t> narrow;
  std::vector<uint8_t> chunk;
  TXw12DynFontRunArray runs;
  for (uint32_t i = 0; i < unique; ++i) {
    // The unique count is a hint: where the strings end before it, at a
    // string's start with no CONTINUE record to go on, the table holds what
    // was read (a cell beyond it fails naming the cell).
    if (left == 0 && FStream.PeekRecId() != R_CONTINUE) break;
    // One or two bytes too few for a string's header, with no CONTINUE to
    // go on: stray bytes some writers leave at the record's end.
    if (left < 3 && FStream.PeekRecId() != R_CONTINUE) {
      Warn(std::to_string(left) + (left == 1 ? " stray byte" : " stray bytes") + " where string " +
           std::to_string(i + 1) + " of " + std::to_string(unique) + " should start, ignored");
      break;
    }
    uint8_t sh[3];
    readRaw(sh, 3);
    const uint32_t count = Rd16(sh);
    uint8_t flags = sh[2];
    // Bit 0 stands for 16-bit characters, 4 for phonetic data and 8 for formatting runs; the cases
    // are their eight combinations. Another bit would mean a layout that is not known here, and
    // the strings after it would be misread.
    switch (flags) {
      case 0: case 1: case 4: case 5: case 8: case 9: case 12: case 13: break;
      default: {
        char msg[64];
        std::snprintf(msg, sizeof msg, "STT: Unhandled string type in Read (%.2X)", flags);
        throw EXLSError(msg);
      }
    }
    uint32_t runCount = 0, phonetic = 0;
    // The run count comes before the phonetic size, so the two tests must stay in this order.
    if (flags & 8) {
      uint8_t b[2];
      readRaw(b, 2);
      runCount = Rd16(b);
    }
    if (flags & 4) {
      uint8_t b[4];
      readRaw(b, 4);
      phonetic = Rd32(b);
    }
    // The characters; each CONTINUE they run into starts with a flags byte
    // giving the width of the characters there.
    bool anyWide = false;
    bool isWide = flags & 1;
    wide.clear();
    narrow.clear();
    uint32_t remaining = count;
    bool first = true;
    while (remaining > 0) {
      // Moves on when the record is used up or, after the first piece, when too few bytes for one
      // character are left. The flags byte can change the width inside a string: 4 characters may
      // end the SST as bytes and the other 6 follow as 12 bytes.
      if (left == 0 || (!first && left < (isWide ? 2u : 1u))) {
        if (left > 0) FStream.Seek(static_cast<int32_t>(left), 1), left = 0;
        nextContinue();
        uint8_t f;
        // An empty CONTINUE has no flags byte, so the loop goes round again and takes the next
        // one.
        if (left == 0) continue;
        if (FStream.Read(&f, 1) != 1) throw EXLSError("Record too short");
        --left;
        isWide = f & 1;
      }
      first = false;
      const uint32_t width = isWide ? 2u : 1u;
      // Counts whole characters only: 7 bytes left hold 3 wide ones, and the odd byte is dropped
      // on the next round.
      const uint32_t take = std::min(remaining, left / width);
      if (take == 0) {
        // A lone byte where a 16-bit character should start: the next
        // record carries on.
        FStream.Seek(static_cast<int32_t>(left), 1);
        left = 0;
        continue;
      }
      chunk.resize(take * width);
      if (FStream.Read(chunk.data(), take * width) != take * width) throw EXLSError("Record too short");
      left -= take * width;
      remaining -= take;
      // Text is gathered as bytes until the first wide piece. What was gathered is then widened,
      // each byte becoming the code unit of the same value, so the order of the characters is
      // kept.
      if (isWide && !anyWide) {
        anyWide = true;
        for (uint8_t c : narrow) wide.push_back(c);
        narrow.clear();
      }
      if (anyWide) {
        for (uint32_t k = 0; k < take; ++k)
          wide.push_back(isWide ? static_cast<char16_t>(Rd16(chunk.data() + 2 * k)) : chunk[k]);
      } else {
        narrow.insert(narrow.end(), chunk.begin(), chunk.end());
      }
    }
    runs.clear();
    for (uint32_t k = 0; k < runCount; ++k) {
      uint8_t b[4];
      readRaw(b, 4);
      // Fonts sit one slot above their file index, and an index beyond the table falls back to the
      // font in slot 0.
      const int fontIndex = Rd16(b + 2) + 1;
      TXw12FontRun run;
      run.Index = Rd16(b);
      run.Font = fontIndex < fonts->Count() ? fonts->GetItems(fontIndex) : fonts->GetItems(0);
      runs.push_back(run);
    }
    // The phonetic data follows the runs. It is not kept but must be stepped over to reach the
    // next string.
    readRaw(nullptr, phonetic);
    // A string with runs is added as UTF-8 text together with them; the others go in at the width
    // they were gathered in.
    if (runCount > 0) {
      std::string text;
      if (anyWide) text = Utf16ToUtf8(wide);
      else for (uint8_t c : narrow) AppendCodePointUtf8(text, c);
      sst->AddFormattedString(text, runs);
    } else if (anyWide) {
      sst->AddString16(static_cast<int>(wide.size()), wide.data());
    } else {
      sst->AddString8(static_cast<int>(narrow.size()), narrow.data());
    }
  }
  // Whatever follows the last counted string, in the SST and in its
  // CONTINUE records, is skipped, so the next record is read at its header.
  FStream.Seek(static_cast<int32_t>(left), 1);
  TBIFFHeader h;
  while (FStream.PeekRecId() == R_CONTINUE && FStream.ReadHeader(h) == 4) FStream.Seek(h.Length, 1);
}

// ---------------------------------------------------------------------------
// Style records.

void TXLSReadII::RecFONT() {
  // The head is 15 bytes with the length of the name at 14. BIFF8 puts a flags byte before the
  // name, which Body8 handles.
  Need(15);
  TXw12DataStyleSheet* ss = FManager->StyleSheet.get();
  const uint32_t count = B(14);
  std::string name;
  if (FXLS->Version >= xvExcel97) name = Body8(15, count);
  else {
    Need(15 + count);
    name = Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 15), count));
  }
  TXw12Font* f = ss->Fonts->Add();
  f->SetName(name);
  f->SetCharset(B(12));
  f->SetFamily(B(11));
  const uint16_t options = W(2);
  TXw12FontStyles style = 0;
  // The file stores a weight, not a bold flag: 400 is normal and 700 bold, so lighter weights are
  // read as normal.
  if (W(6) >= 700) style |= xfsBold;
  if (options & 0x02) style |= xfsItalic;
  if (options & 0x08) style |= xfsStrikeOut;
  f->SetStyle(style);
  switch (B(10)) {
    case 0x01: f->SetUnderline(xulSingle); break;
    case 0x02: f->SetUnderline(xulDouble); break;
    case 0x21: f->SetUnderline(xulSingleAccount); break;
    case 0x22: f->SetUnderline(xulDoubleAccount); break;
    default: f->SetUnderline(xulNone); break;
  }
  switch (W(8) & 0xFF) {
    case 1: f->SetSubSuperscript(xssSuperscript); break;
    case 2: f->SetSubSuperscript(xssSubscript); break;
    default: f->SetSubSuperscript(xssNone); break;
  }
  TXw12Color color;
  const int ci = W(4);
  // Indexes from 256 up, such as 0x7FFF for the automatic colour, are outside the table and
  // replaced with 0.
  SetIndexColor(ci < 256 ? ci : 0, color, ss->Palette);
  f->SetColor(color);
  // Heights are in twentieths of a point: 220 gives 11.
  f->SetSize(W(0) / 20.0);
  f->SetScheme(0);
  // BIFF font index 4 does not exist: a placeholder keeps index + 1.
  if (ss->Fonts->Count() == 5) ss->Fonts->Add();
}

// The older font record has its styles as bits of one byte, underline among them, and no weight.
// The length of the name is at 6 and the name at 7.
void TXLSReadII::RecFONT34() {
  Need(7);
  TXw12DataStyleSheet* ss = FManager->StyleSheet.get();
  const uint32_t count = B(6);
  Need(7 + count);
  TXw12Font* f = ss->Fonts->Add();
  f->SetName(Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 7), count)));
  const uint8_t o = B(2);
  TXw12FontStyles style = 0;
  if (o & 0x01) style |= xfsBold;
  if (o & 0x02) style |= xfsItalic;
  if (o & 0x08) style |= xfsStrikeOut;
  if (o & 0x10) style |= xfsOutline;
  if (o & 0x20) style |= xfsShadow;
  if (o & 0x40) style |= xfsCondense;
  if (o & 0x80) style |= static_cast<TXw12FontStyles>(64);  // extend
  f->SetStyle(style);
  f->SetUnderline((o & 0x04) ? xulSingle : xulNone);
  TXw12Color color;
  const int ci = W(4);
  SetIndexColor(ci < 256 ? ci : 0, color, ss->Palette);
  f->SetColor(color);
  f->SetSize(W(0) / 20.0);
  // Same placeholder as in RecFONT, so that font index + 1 finds the right slot here too.
  if (ss->Fonts->Count() == 5) ss->Fonts->Add();
}

void TXLSReadII::RecFORMAT() {
  TXw12NumberFormats* formats = FManager->StyleSheet->NumFmts.get();
  if (FXLS->Version >= xvExcel97) {
    Need(5);
    // Stored under the id given in the record, by which RecXF asks for it later. BIFF8 has a
    // two-byte length and a flags byte, the older layout just a one-byte length.
    formats->SetFormatAt(Body8(4, W(2)), W(0));
  } else {
    Need(3);
    const uint32_t count = B(2);
    Need(3 + count);
    formats->SetFormatAt(Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 3), count)), W(0));
  }
}

void TXLSReadII::RecXF() {
  TXw12DataStyleSheet* ss = FManager->StyleSheet.get();
  if (FXLS->Version < xvExcel97) {
    // BIFF5 cell formats are not read: each is a copy of the default one.
    Need(16);
    // One entry is added per record even though its content is not used, since cells refer to
    // formats by position.
    TXw12XF* xf = ss->CellXFs->Add();
    ss->LinkDefaults(xf);
    ss->XFEditor->UseXF(xf);
    ++FXFCount;
    return;
  }
  Need(20);
  TXw12XF* xf = ss->CellXFs->Add();
  const uint16_t type = W(4);
  xf->BiffParentWord = static_cast<int16_t>(type);
  // The low two bits of the type word are the locked and hidden flags. The whole word is kept
  // beside them in BiffParentWord.
  xf->SetProtection(static_cast<uint8_t>(type & 3));
  const int font = W(0) + 1;
  xf->SetFont(font < ss->Fonts->Count() ? ss->Fonts->GetItems(font) : ss->Fonts->GetItems(0));
  xf->SetNumFmt(ss->NumFmts->FormatForId(W(2)));
  const uint16_t align = W(6);
  TXw12CellAlignment& a = xf->Alignment;
  a.SetHorizAlignment(static_cast<uint8_t>(align & 7));
  a.SetVertAlignment(static_cast<uint8_t>((align >> 4) & 7));
  // The rotation is the high byte of the alignment word at 6.
  a.SetRotation(B(7));
  a.SetIndent(W(8) & 0x0F);
  // Bit 0x08 of the alignment word (wrap) becomes 1, and bit 0x10 of the word at 8 (shrink to fit)
  // becomes 2.
  a.SetOptions(static_cast<uint8_t>(((align & 0x08) ? 1 : 0) | ((W(8) & 0x10) ? 2 : 0)));

  // The low 16 bits of the first value hold four line styles of 4 bits, followed by 7-bit colours
  // for left and right. 0x20401111 thus gives style 1 on all four sides and colour 64 on the left
  // and right. The second value has the top and bottom colours in its low 14 bits and the fill
  // pattern in its top 6.
  const uint32_t lines = D(10), colours = D(14);
  const uint16_t fillColours = W(18);
  TXw12Fill* fill = ss->Fills->Add();
  TXw12Color c;
  SetIndexColor(fillColours & 0x7F, c, ss->Palette);
  fill->SetFgColor(c);
  // The background index is capped, so a stored 65 is looked up as 64.
  SetIndexColor(std::min((fillColours >> 7) & 0x7F, 64), c, ss->Palette);
  fill->SetBgColor(c);
  const uint32_t pattern = colours >> 26;
  fill->SetPatternType(static_cast<TXw12FillPattern>(pattern <= 18 ? pattern : 0));
  xf->SetFill(fill);

  TXw12Border* border = ss->Borders->Add();
  auto side = [&](TXw12BorderPr* line, uint32_t style, uint32_t colour) {
    line->Style = static_cast<TXw12CellBorderStyle>(style <= 13 ? style : 0);
    SetIndexColor(static_cast<int>(colour), line->Color, ss->Palette);
  };
  side(border->Left, lines & 0xF, (lines >> 16) & 0x7F);
  side(border->Right, (lines >> 4) & 0xF, (lines >> 23) & 0x7F);
  side(border->Top, (lines >> 8) & 0xF, colours & 0x7F);
  side(border->Bottom, (lines >> 12) & 0xF, (colours >> 7) & 0x7F);
  border->SetOptions(static_cast<uint8_t>((lines >> 30) & 3));
  xf->SetBorder(border);
  // FXFCount is raised after this test, so the first 21 XF records, counted 0 to 20, are marked.
  if (FXFCount < 21) xf->IsDefault = true;
  ++FXFCount;
  ss->XFEditor->UseXF(xf);
}

void TXLSReadII::RecXF34() {
  Need(12);
  TXw12DataStyleSheet* ss = FManager->StyleSheet.get();
  int base = 0;
  if (FBIFF4Path) {
    // The format table is added once, at the first XF record, behind the formats the model already
    // has. FORMAT records of the file must have been read by then. The format byte of an XF counts
    // from that base, so 3 means the slot at base + 3.
    if (!FBIFF4FormatsAdded) {
      FBIFF4FormatsAdded = true;
      for (size_t i = 0; i < FBIFF4Formats.size(); ++i)
        ss->NumFmts->SetFormatAt(FBIFF4Formats[i], FBIFF4FormatBase + static_cast<int>(i));
    }
    base = FBIFF4FormatBase;
  }
  TXw12XF* xf = ss->CellXFs->Add();
  ss->LinkDefaults(xf);
  const int font = B(0) + 1;
  xf->SetFont(font < ss->Fonts->Count() ? ss->Fonts->GetItems(font) : ss->Fonts->GetItems(0));
  const int fmt = B(1) + base;
  xf->SetNumFmt(fmt < ss->NumFmts->Count() ? ss->NumFmts->GetItems(fmt) : ss->NumFmts->GetItems(0));
  const uint16_t fillWord = W(6);
  // The word packs 6 bits of pattern and two 5-bit colours: 0xCA81 is pattern 1, foreground 10 and
  // background 25. A colour above 23 is not set, so here the background is left alone; with both
  // above 23 the XF gets no fill.
  const int fore = (fillWord >> 6) & 0x1F, back = (fillWord >> 11) & 0x1F, pattern = fillWord & 0x3F;
  if (!(fore > 23 && back > 23)) {
    TXw12Fill* fill = ss->Fills->Add();
    TXw12Color c;
    if (fore <= 23) {
      SetIndexColor(fore, c, ss->Palette);
      fill->SetFgColor(c);
    }
    if (back <= 23) {
      SetIndexColor(back, c, ss->Palette);
      fill->SetBgColor(c);
    }
    if (pattern < 19) fill->SetPatternType(static_cast<TXw12FillPattern>(pattern));
    xf->SetFill(fill);
  }
  if (B(8) || B(9) || B(10) || B(11)) {
    TXw12Border* border = ss->Borders->Add();
    // One byte per side, style in the low 3 bits and colour in the upper 5: 0x41 is style 1 with
    // colour 8. A zero byte leaves the side as it was.
    auto side = [&](TXw12BorderPr* line, uint8_t v) {
      if (!v) return;
      line->Style = static_cast<TXw12CellBorderStyle>(v & 7);
      SetIndexColor(v >> 3, line->Color, ss->Palette);
    };
    side(border->Top, B(8));
    side(border->Left, B(9));
    side(border->Bottom, B(10));
    side(border->Right, B(11));
    xf->SetBorder(border);
  }
  const uint8_t al = B(4);
  xf->Alignment.SetHorizAlignment(al & 7);
  xf->Alignment.SetOptions((al & 8) ? 1 : 0);
  xf->Alignment.SetVertAlignment((al >> 4) & 3);
  // The top two bits are an orientation code and not an angle: 2 becomes 90, 3 becomes 180, and
  // the rest no rotation.
  const int rot = (al >> 6) & 3;
  xf->Alignment.SetRotation(rot == 2 ? 90 : rot == 3 ? 180 : 0);
  ss->XFEditor->UseXF(xf);
}

void TXLSReadII::RecPALETTE() {
  TXw12DataStyleSheet* ss = FManager->StyleSheet.get();
  const uint32_t available = Size() >= 2 ? (Size() - 2) / 4 : 0;
  // Takes the smallest of the announced count, the entries present and 58. Entries go to slots
  // from 8 on, as the first eight are not part of the record: 226 bytes hold 56 colours for slots
  // 8 to 63.
  const uint32_t count = std::min<uint32_t>({W(0), available, 58});
  while (ss->IndexedColors->Count() < static_cast<int>(count) + 8) ss->IndexedColors->Add();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t rgb = D(2 + 4 * i);
    ss->IndexedColors->GetItems(static_cast<int>(8 + i))->SetRGB(rgb);
    // The colour is kept both in the list of the style sheet and in the palette that SetIndexColor
    // reads, and the two must agree.
    ss->Palette.Set(static_cast<int>(8 + i), rgb);
  }
}

void TXLSReadII::RecSTYLE() { FXLS->Styles.Add(Data(), Size()); }

// ---------------------------------------------------------------------------
// Sheet layout.

void TXLSReadII::RecROW() {
  if (!FCurrWS) return Warn("a row outside any worksheet, dropped");
  const int row = W(0);
  const uint16_t options = W(12);
  TXw12DataStyleSheet* ss = FManager->StyleSheet.get();
  // Bit 0x80 says that the row has a format of its own, in the low 12 bits of the word at 14.
  // Without it xf is 0, which stands for none.
  int xf = (options & 0x80) ? (W(14) & 0x0FFF) + 1 : 0;
  // A row format beyond the table is ignored, where a cell with such a format ends the load.
  if (xf >= ss->CellXFs->Count()) xf = 0;
  TXLSCellMMU* cells = FCurrWS->Cells.get();
  if (FManager->DirectRead) return;
  cells->SelectRow(row);
  // SelectRow is given the row of the sheet, but the block manager is asked by the row's place
  // within its block.
  const int r = row % xlsmmu::RowsPerBlock;
  uint8_t* header = cells->BlockManager()->FindRow(r);
  if (header) {
    // The row may have a header already, from an earlier record. Its old format is released before
    // the new one is written over it, so that the uses counted stay in balance.
    const int old = header[1] | header[2] << 8;
    if (old > 0 && old < ss->CellXFs->Count()) ss->XFEditor->ReleaseXF(ss->CellXFs->GetItems(old));
  } else {
    header = cells->BlockManager()->GetOrAddRow(r);
  }
  uint8_t flags = 0;
  // The collapsed, hidden and own-height bits of the file move to other places in the header byte:
  // 0x10 becomes 4, 0x20 becomes 1 and 0x40 becomes 2.
  if (options & 0x10) flags |= 4;
  if (options & 0x20) flags |= 1;
  if (options & 0x40) flags |= 2;
  header[0] = flags;
  header[1] = static_cast<uint8_t>(xf);
  header[2] = static_cast<uint8_t>(xf >> 8);
  header[3] = static_cast<uint8_t>(options & 7);
  const uint16_t height = W(6);
  header[4] = static_cast<uint8_t>(height);
  header[5] = static_cast<uint8_t>(height >> 8);
  if (xf > 0) ss->XFEditor->UseXFByIndex(xf);
}

void TXLSReadII::RecCOLINFO() {
  if (!FCurrWS) return Warn("column formats outside any worksheet, dropped");
  const int c1 = W(0), c2 = W(2);
  // A range that starts beyond the last column is dropped, while one that merely ends beyond it is
  // kept and cut back below.
  if (c1 > c2 || c1 > XLS_MAXCOL) return Warn("column range " + std::to_string(c1) + ".." + std::to_string(c2) + " makes no sense, dropped");
  TXw12DataStyleSheet* ss = FManager->StyleSheet.get();
  int xf = W(6) + 1;
  if (xf >= ss->CellXFs->Count()) xf = 0;
  TXw12Column* col = FCurrWS->Columns->Add(ss->CellXFs->GetItems(xf));
  ss->XFEditor->UseXF(col->XF);
  col->Min = c1;
  col->Max = std::min(c2, XLS_MAXCOL);
  col->Width = W(4) / 255.0;
  const uint16_t options = W(8);
  col->OutlineLevel = (options >> 8) & 7;
  // Bits are moved to the places the model uses: hidden 0x0001 to 1, user-set width 0x0002 to 4,
  // collapsed 0x1000 to 16.
  uint8_t o = 0;
  if (options & 0x0001) o |= 1;
  if (options & 0x0002) o |= 4;
  if (options & 0x1000) o |= 16;
  col->Options = o;
}

void TXLSReadII::RecMERGEDCELLS() {
  if (!FCurrWS) return Warn("merged cells outside any worksheet, dropped");
  const uint32_t available = Size() >= 2 ? (Size() - 2) / 8 : 0;
  // The count is held to the 8-byte areas really there: 5 announced in a record of 26 bytes gives
  // 3.
  const uint32_t count = std::min<uint32_t>(W(0), available);
  TXw12MergedCells* merged = FCurrWS->MergedCells.get();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = 2 + 8 * i;
    TXLSAreaRec a;
    a.Row1 = W(at), a.Row2 = W(at + 2), a.Col1 = W(at + 4), a.Col2 = W(at + 6);
    if (a.Row1 > a.Row2 || a.Col1 > a.Col2 || a.Col2 > XLS_MAXCOL) {
      Warn("merged area " + AreaToRefStr(a.Col1, a.Row1, a.Col2, a.Row2) + " makes no sense, dropped");
      continue;
    }
    // Compares with the areas kept so far, those of earlier records included, so an area that is
    // repeated exactly is stored once.
    bool present = false;
    for (int k = 0; k < merged->Count() && !present; ++k) {
      const TXw12MergedCell* m = merged->GetItems(k);
      present = m->Row1 == a.Row1 && m->Row2 == a.Row2 && m->Col1 == a.Col1 && m->Col2 == a.Col2;
    }
    if (!present) merged->Add(a);
  }
}

void TXLSReadII::RecHLINK() {
  if (FXLS->Version < xvExcel97) return;
  // A reader over the record that fails (and drops the link) past its end.
  uint32_t pos = 0;
  auto need = [&](uint32_t n) {
    if (pos + n > Size()) throw TDrop{"its data ends early"};
  };
  auto u16at = [&]() { need(2); const uint16_t v = W(pos); pos += 2; return v; };
  auto u32at = [&]() { need(4); const uint32_t v = D(pos); pos += 4; return v; };
  auto guid = [&](std::string& out) { need(16); out.assign(reinterpret_cast<const char*>(Data() + pos), 16); pos += 16; };
  auto utf16chars = [&](uint32_t chars) {
    // Tested before the doubling: 0x80000000 characters would become 0 bytes in 32 bits and pass
    // the check in need.
    if (chars > Size()) throw TDrop{"a text is longer than the record"};
    need(2 * chars);
    std::string t = Utf16FieldToText(std::string_view(reinterpret_cast<const char*>(Data() + pos), 2 * chars), static_cast<int>(2 * chars));
    pos += 2 * chars;
    return t;
  };
  auto utf16bytes = [&](uint32_t bytes) {
    if (bytes > Size()) throw TDrop{"a text is longer than the record"};
    need(bytes);
    std::string t = Utf16FieldToText(std::string_view(reinterpret_cast<const char*>(Data() + pos), bytes), static_cast<int>(bytes));
    pos += bytes;
    return t;
  };
  static const uint8_t kURLMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                          0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
  static const uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  auto isGuid = [](const std::string& g, const uint8_t* k) { return g.size() == 16 && std::memcmp(g.data(), k, 16) == 0; };

  std::string tooltip;
  bool hasTooltip = false;
  // The tooltip record is taken before a check can drop the link, so it does not come up in the
  // loop as a record by itself. Its text starts at offset 10.
  if (FStream.PeekRecId() == R_HLINKTOOLTIP) {
    TBIFFHeader h2;
    if (ReadNextRecord(h2, FBuf2) && h2.Length > 10) {
      tooltip = Utf16FieldToText(std::string_view(reinterpret_cast<const char*>(FBuf2.data() + 10), h2.Length - 10u),
                                 static_cast<int>(h2.Length - 10u));
      hasTooltip = true;
    }
  }
  if (!FCurrWS) return Warn("a hyperlink outside any worksheet, dropped");
  try {
    TXLSAreaRec area;
    // The comma operators fix the order of the reads, each of which moves pos.
    area.Row1 = u16at(), area.Row2 = u16at(), area.Col1 = u16at(), area.Col2 = u16at();
    if (area.Row1 > area.Row2 || area.Col1 > area.Col2 || area.Col2 > XLS_MAXCOL) throw TDrop{"its area makes no sense"};
    std::string cls;
    guid(cls);
    u32at();  // stream version
    uint32_t options = u32at();
    const uint16_t low = static_cast<uint16_t>(options);
    int kind = 0;
    const bool b0 = low & 1, b1 = low & 2, b3 = low & 8, b5 = low & 0x20, b6 = low & 0x40, b8 = low & 0x100;
    // The option bits choose the form of the address: 0x03 gives kind 1 (URL), 0x01 kind 2 (file),
    // 0x103 kind 3 (address as plain text) and 0x08 alone kind 4 (a place in the workbook). Other
    // combinations leave 0, and the link then keeps just its area and tooltip.
    if (!b5 && !b6 && !b8 && b0 && b1) kind = 1;
    else if (!b5 && !b6 && !b8 && b0) kind = 2;
    else if (!b5 && !b6 && b0 && b1 && b8) kind = 3;
    else if (b3) kind = 4;
    std::string display, frame, address, location;
    if (kind != 0) {
      // If the moniker's id already stands here, the record has no display or frame text whatever
      // its options say. Those bits (0x94) are cleared, or the id would be read as the length of a
      // text.
      if (pos + 16 <= Size()) {
        std::string peek(reinterpret_cast<const char*>(Data() + pos), 16);
        if (isGuid(peek, kURLMoniker) || isGuid(peek, kFileMoniker)) options &= ~static_cast<uint32_t>(0x94);
      }
      if ((options & 0x14) == 0x14) display = utf16chars(u32at());
      // The frame name is not stored, but reading it moves pos to what follows.
      if (options & 0x80) frame = utf16chars(u32at());
      if (kind == 1 || kind == 2) {
        std::string moniker;
        // The id in the record outweighs the kind guessed from the options, as it decides how the
        // bytes after it are laid out.
        if (pos + 16 <= Size()) {
          std::string peek(reinterpret_cast<const char*>(Data() + pos), 16);
          if (isGuid(peek, kURLMoniker)) kind = 1;
          else if (isGuid(peek, kFileMoniker)) kind = 2;
        }
        guid(moniker);
        if (kind == 1) {
          // The length counts bytes here, whereas for kind 3 below it counts characters.
          address = utf16bytes(u32at());
        } else {
          const uint16_t up = u16at();
          const uint32_t n = u32at();
          if (n > Size()) throw TDrop{"a path is longer than the record"};
          need(n);
          std::string path8 = Ansi(std::string_view(reinterpret_cast<const char*>(Data() + pos), n));
          while (!path8.empty() && path8.back() == '\0') path8.pop_back();
          pos += n;
          if (!path8.empty()) {
            need(24);
            pos += 24;
            const uint32_t rest = u32at();
            // Measured from behind the length field. After the wide path is read, pos jumps to
            // this end, so further data in the block is stepped over.
            const uint32_t restEnd = pos + rest;
            if (rest != 0) {
              const uint32_t bytes = u32at();
              u16at();
              // The wide path replaces the 8-bit one, which may have lost characters in its code
              // page.
              path8 = utf16bytes(bytes);
              if (restEnd > Size()) throw TDrop{"its path block ends after the record"};
              pos = restEnd;
            }
            std::string prefix;
            // One step up for each level in the record: 2 levels and "a.xls" give "..\..\a.xls".
            for (uint16_t k = 0; k < up; ++k) prefix += "..\\";
            address = prefix + path8;
          }
        }
      } else if (kind == 3) {
        address = utf16chars(u32at());
      }
      if (b3) {
        // A '#' after the first character splits the display text: "book.xls#Sheet2!A1" gives the
        // location "Sheet2!A1", and the record's own location is then not read.
        const size_t hash = display.size() > 1 ? display.find('#', 1) : std::string::npos;
        if (hash != std::string::npos) location = display.substr(hash + 1);
        else location = utf16chars(u32at());
        if (kind == 4) address = location;
      }
    }
    // Added only once the record has been read to the end, so a dropped link leaves nothing half
    // filled in the sheet.
    TXw12Hyperlink* link = FCurrWS->Hyperlinks->Add();
    link->Ref = area;
    link->HyperlinkType = static_cast<uint8_t>(kind);
    link->Display = display;
    link->Location = location;
    link->SetAddress(address);
    if (hasTooltip) link->Tooltip = tooltip;
  } catch (const TDrop& d) {
    Warn("hyperlink dropped, " + d.Why);
  }
}

void TXLSReadII::RecNAME() {
  if (FXLS->Version < xvExcel97) return;
  const uint16_t options = W(0);
  const uint32_t nameLen = B(3);
  const uint32_t tokenCount = W(4);
  // The file counts sheets from 1 and uses 0 for the whole workbook, so 3 becomes 2 and 0 becomes
  // -1.
  const int sheet = static_cast<int>(W(8)) - 1;
  TXw12DefinedNames* names = FManager->Workbook->DefinedNames.get();
  try {
    uint32_t pos = 14;
    auto shortString = [&](uint32_t count) {
      if (pos >= Size()) throw TDrop{"its data ends early"};
      const uint32_t bytes = count * ((B(pos) & 1) ? 2u : 1u);
      if (pos + 1 + bytes > Size()) throw TDrop{"its data ends early"};
      std::string t = ShortStringToText(std::string_view(reinterpret_cast<const char*>(Data() + pos), 1 + bytes),
                                        static_cast<int>(count));
      pos += 1 + bytes;
      return t;
    };
    TXw12DefinedName* name = nullptr;
    if (options & 0x20) {
      if (pos + 2 > Size()) throw TDrop{"its data ends early"};
      const uint8_t flags = B(pos);
      const uint8_t code = B(pos + 1);
      // The name of a built-in is a code stored as text. The step covers the flags byte and
      // nameLen characters, 2 bytes for one narrow character and 3 for a wide one.
      pos += (flags & 1) ? 1 + 2 * nameLen : 1 + nameLen;
      static const struct { uint8_t Code, Kind; } kKinds[] = {{0, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 5}, {12, 6}, {13, 7}};
      int kind = -1;
      for (const auto& k : kKinds)
        if (k.Code == code) kind = k.Kind;
      if (kind < 0) {
        if (code >= bnNone) throw TDrop{"built-in name code " + std::to_string(code) + " is unknown"};
        kind = code;
      }
      name = names->AddBuiltIn(static_cast<uint8_t>(kind), sheet);
    } else {
      const std::string text = shortString(nameLen);
      name = names->Add(text, sheet);
    }
    name->Hidden = options & 1;
    name->Function = options & 2;
    name->VbProcedure = options & 4;
    // A token length beyond the record is cut, not refused: 20 announced with 12 bytes left gives
    // 12.
    const uint32_t tokens = std::min<uint32_t>(tokenCount, pos < Size() ? Size() - pos : 0);
    // One byte of 0xFF goes in front, so the file's tokens start at index 1 of Ptgs.
    name->Ptgs.assign(1, 0xFF);
    name->Ptgs.insert(name->Ptgs.end(), Data() + std::min(pos, Size()), Data() + std::min(pos, Size()) + tokens);
    pos += tokens;
    std::string* texts[] = {&name->CustomMenu, &name->Description, &name->Help, &name->StatusBar};
    for (int i = 0; i < 4; ++i) {
      // The four lengths at 10 to 13 are in the same order as the texts. A length of 0 means that
      // not even a flags byte is stored, so pos must stay put.
      const uint32_t len = B(10 + static_cast<uint32_t>(i));
      if (len == 0 || pos >= Size()) continue;
      *texts[i] = shortString(len);
    }
  } catch (const TDrop& d) {
    Warn("defined name dropped, " + d.Why);
  }
}

void TXLSReadII::RecFILEPASS() {
  TXLSErrorManager* errors = FManager->Errors;
  // Enters the error in the list, if there is one, and throws. It does not come back, so the
  // checks below need no else branches.
  auto fail = [&](int number) {
    if (errors) errors->Error("", number);
    throw EXLSError("E" + XLSNumberedText(number, ""));
  };
  // Before BIFF8 the only protection is XOR obfuscation, whose record has
  // no kind field; it is not decrypted, so the workbook is not read.
  if (FXLS->Version < xvExcel97) fail(1002);
  Need(2);
  if (W(0) != 1) fail(1002);
  Need(6);
  // Only the RC4 header of version 1.1 is checked with a password; the
  // CryptoAPI headers (2.2, 3.2, 4.2) are another kind of encryption.
  if (W(2) != 1 || W(4) != 1) fail(1002);
  // Two version words and the kind make 6 bytes, and the salt, verifier and verifier hash are 16
  // each: 54.
  Need(54);
  // With a handler, an empty answer gives error 1003 and a wrong password 1004. The password is
  // kept in the workbook only after the stream has accepted it.
  if (FXLS->OnPassword) {
    std::string password;
    FXLS->OnPassword(FXLS, password);
    if (password.empty()) fail(1003);
    if (!FStream.SetPassword(Data(), Size(), password)) fail(1004);
    FXLS->Password = password;
    return;
  }
  // With no handler to ask, the default password is tried, as a file may be encrypted with it
  // without its user having set one.
  if (!FStream.SetPassword(Data(), Size(), XLSDefaultPassword)) fail(1003);
  FXLS->Password = XLSDefaultPassword;
}

// ---------------------------------------------------------------------------
// The single-sheet BIFF4 path: a plain BIFF4 file holds one worksheet.

void TXLSReadII::ReadBIFF4() {
  FBIFF4Path = true;
  // The built-in formats fill the table first. FORMAT records of the file then overwrite it from
  // the start, and those not reached stay valid.
  FBIFF4Formats.assign(Xw12BIFF4NumberFormats.begin(), Xw12BIFF4NumberFormats.end());
  FBIFF4FormatBase = FManager->StyleSheet->NumFmts->Count();
  FBIFF4FormatCount = 0;
  FBIFF4FormatsAdded = false;
  FStream.Seek(0, 0);
  // Such a file has no BOUNDSHEET record, so the worksheet is made here. FCurrWS must be set
  // before the loop or the cells would be dropped.
  FCurrWS = FManager->Worksheets->Add(1);
  FCurrWS->Name = "Sheet1";
  FXLS->Sheets.Add();
  // Makes the version tests in the shared Rec methods take their branches for files before BIFF8.
  FXLS->SetVersion(xvExcel50);
  for (;;) {
    if (FStream.ReadHeader(FHeader) != 4) break;
    // FBuf was sized for MaxRecSize, so a longer record would not fit. Reading ends there and
    // keeps what was loaded.
    if (FHeader.Length > FXLS->MaxRecSize) break;
    FSize = FStream.Read(FBuf.data(), FHeader.Length);
    switch (FHeader.RecID) {
      case R_EOF: return;
      case R_FILEPASS: RecFILEPASS(); break;
      case R_CODEPAGE: RecCODEPAGE(); break;
      case R_COLINFO: RecCOLINFO(); break;
      case R_PALETTE: RecPALETTE(); break;
      case R_MULRK: RecMULRK(); break;
      case R_MULBLANK: RecMULBLANK(); break;
      case R_BLANK: RecBLANK(); break;
      case R_NUMBER: RecNUMBER(); break;
      case R_BOOLERR: RecBOOLERR(); break;
      case R_ROW: RecROW(); break;
      case R_FONT34: RecFONT34(); break;
      case R_RK: RecRK(); break;
      case R_XF4: RecXF34(); break;
      // The text is taken as plain bytes from offset 8, without the test for a flags byte that
      // RecLABEL makes.
      case R_LABEL: {
        Need(8);
        const uint32_t count = W(6);
        Need(8 + count);
        PutString(W(2), W(0), Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 8), count)), W(4) + 1);
        break;
      }
      case R_FORMAT: {
        Need(3);
        const uint32_t count = B(2);
        Need(3 + count);
        const std::string text = Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 3), count));
        // The place of a format is the order of its record, as no id is read from it: the third
        // FORMAT goes to slot 2. The table grows when the file has more formats than the built-in
        // list.
        if (FBIFF4FormatCount >= static_cast<int>(FBIFF4Formats.size())) FBIFF4Formats.resize(FBIFF4FormatCount + 1u);
        FBIFF4Formats[static_cast<size_t>(FBIFF4FormatCount)] = text;
        ++FBIFF4FormatCount;
        break;
      }
      default: break;
    }
  }
}
