#pragma once
// The BIFF record reader: reads the workbook stream of an XLS file record by
// record into the workbook model (style sheet, shared strings, workbook data,
// worksheets and their cell stores). One reader serves one load of a TBIFF5.
//
// Record data is read through checked accessors: records that carry cells,
// strings or the structure the import relies on fail with "Record too short"
// when a field lies beyond their data; the records of settings, layout and
// links read a missing trailing field as zero and are dropped with a warning
// (W1006) when they make no sense.
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"
#include "excel/xls/XLSStream5.h"
#include "excel/model/XLSUtils5.h"

class TBIFF5;
class TXw12Manager;
class TXw12DataWorksheet;

class TXLSReadII {
 public:
  explicit TXLSReadII(TBIFF5* workbook);
  ~TXLSReadII();
  TXLSReadII(const TXLSReadII&) = delete;
  TXLSReadII& operator=(const TXLSReadII&) = delete;

  // Reads one whole workbook: from Stream (a compound file) when given, else
  // from the workbook object's file. Failures are exceptions; the model keeps
  // what was stored before.
  void LoadFromStream(std::istream* stream);
  // Kept for the drawing records; this reader drops them either way.
  bool RawDrawings = false;

 private:
  struct TSheetName {
    std::string Name;
    uint8_t Visibility = 0;
    uint8_t SheetType = 0;
  };
  struct TSharedFormula {
    int Row1, Row2, Col1, Col2;
    std::vector<uint8_t> Tokens;
  };
  struct TArrayRecord {
    bool Present = false;
    int Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;
    std::vector<uint8_t> Data;
  };

  // --- record data ---------------------------------------------------------
  const uint8_t* Data() const { return FBuf.data(); }
  uint32_t Size() const { return FSize; }
  // Fails with "Record too short" when the record holds fewer than n bytes.
  void Need(uint32_t n) const;
  // Fields that read as 0 beyond the record's data.
  uint8_t B(uint32_t off) const;
  uint16_t W(uint32_t off) const;
  uint32_t D(uint32_t off) const;
  double F(uint32_t off) const;
  // Reads the next record (header and data) into Buf; false at the end.
  bool ReadNextRecord(TBIFFHeader& header, std::vector<uint8_t>& buf);
  void SkipSubstream();
  void SkipRecordData() { FStream.Seek(FHeader.Length, 1); }

  // --- the loop -------------------------------------------------------------
  void RecordLoop();
  // False when the record ends the loop.
  bool HandleRecord();
  void Progress(int percent);
  void Warn(std::string_view text);
  std::string RecordName() const;
  std::string SheetDesc() const;

  // --- handlers -------------------------------------------------------------
  bool RecBOF();
  bool RecEOF();
  void RecBOUNDSHEET();
  void RecDIMENSIONS();
  void RecCODEPAGE();
  void RecBLANK();
  void RecMULBLANK();
  void RecNUMBER();
  void RecRK();
  void RecMULRK();
  void RecLABELSST();
  void RecLABEL();
  void RecRSTRING();
  void RecBOOLERR();
  void RecINTEGER2();
  void RecNUMBER2();
  void RecLABEL2();
  void RecFORMULA();
  void RecSHRFMLA(const uint8_t* p, uint32_t n);
  void RecARRAY(const uint8_t* p, uint32_t n);
  void RecSST();
  void RecFONT();
  void RecFONT34();
  void RecFORMAT();
  void RecXF();
  void RecXF34();
  void RecPALETTE();
  void RecSTYLE();
  void RecROW();
  void RecCOLINFO();
  void RecMERGEDCELLS();
  void RecHLINK();
  void RecNAME();
  void RecFILEPASS();
  // Workbook and sheet settings.
  bool RecSetting();

  // --- cells ----------------------------------------------------------------
  bool CellTarget();
  void CheckCell(int col, int row, int xf);
  void PutBlank(int col, int row, int xf);
  void PutFloat(int col, int row, double value, int xf);
  void PutString(int col, int row, std::string_view text, int xf);
  void PutStringIndex(int col, int row, uint32_t index, int xf);
  void PutBoolean(int col, int row, bool value, int xf);
  void PutError(int col, int row, uint8_t code, int xf);
  // Decodes the cached result of the FORMULA in Buf, reading a following
  // STRING when the result is text, and stores the formula; nothing when
  // a text result has no STRING record.
  void StoreFormulaResult(const uint8_t* result);

  // --- texts ----------------------------------------------------------------
  // 8-bit text of BIFF2-5 in the workbook's code page.
  std::string Ansi(std::string_view bytes);
  // BIFF8 string body at off with Count characters; "Record too short" when it
  // runs past the data.
  std::string Body8(uint32_t off, uint32_t count, uint32_t* consumed = nullptr);

  // --- the single-sheet BIFF4 path -------------------------------------------
  void ReadBIFF4();

  TXw12Manager* FManager;
  TBIFF5* FXLS;
  TXLSStream FStream;
  std::vector<uint8_t> FBuf;
  std::vector<uint8_t> FBuf2;
  TBIFFHeader FHeader;
  uint32_t FSize = 0;
  int FCurrSheet = -1;
  int FSheetIndex = -1;
  std::vector<TSheetName> FSheetNames;
  TXw12DataWorksheet* FCurrWS = nullptr;
  bool FInSheet = false;
  bool FInGlobals = false;
  bool FSeenGlobals = false;
  std::vector<TSharedFormula> FSharedFormulas;
  TArrayRecord FArray;
  int FCodePage = 1252;
  int FRecordCount = 0;
  int FMaxProgress = 0;
  int FXFCount = 0;  // BIFF XF records read
  // The single-sheet BIFF4 path.
  std::vector<std::string> FBIFF4Formats;
  int FBIFF4FormatBase = 0;
  int FBIFF4FormatCount = 0;
  bool FBIFF4FormatsAdded = false;
  bool FBIFF4Path = false;
};
