#pragma once
// The byte stream under the BIFF record reader: the workbook stream of an XLS
// file (a compound file's "Workbook" or "Book" stream, or a plain BIFF2-4
// file), record headers, continued reads over CONTINUE records, and the RC4
// decryption of BIFF8 workbooks. Writing goes to a memory stream.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"
#include "excel/xls/UCompoundFile.h"
#include "excel/xls/URC4.h"
#include "excel/model/XLSUtils5.h"

BRINDLECAST_DECLARE_EXCEPTION(EXLSStreamError, Exception);

// A record header: id and data size, both little-endian words.
struct TBIFFHeader {
  uint16_t RecID = 0;
  uint16_t Length = 0;
};

// Record ids the stream itself knows.
constexpr uint16_t BIFFRECID_CONTINUE = 0x003C;
constexpr uint16_t BIFFRECID_MSODRAWINGGROUP = 0x00EB;
constexpr uint16_t BIFFRECID_HFPICTURE = 0x0866;
constexpr uint16_t BIFFRECID_GELFRAME = 0x1066;
// Largest record data of BIFF8; continued reads count with it.
constexpr uint32_t MAXRECSIZE_97 = 8224;

class TXLSStream {
 public:
  // Create(VBA): the VBA reader is absent in this system, so nothing is
  // taken; the stream starts closed, decryption off.
  TXLSStream();
  ~TXLSStream();
  TXLSStream(const TXLSStream&) = delete;
  TXLSStream& operator=(const TXLSStream&) = delete;

  // Releases the open file or memory (also on destruction).
  void Close();

  // Opens the workbook: a compound file (when SourceData is set, or when the
  // file starts with the compound-file signature) or a plain BIFF2-4 file.
  TExcelVersion OpenRead(const std::string& FileName);

  // Reading; every read stops at the end of the stream.
  uint32_t Read(void* Buffer, uint32_t Count);
  uint32_t ReadUnencrypted(void* Buffer, uint32_t Count);
  uint32_t ReadBOF(void* Buffer, uint32_t Count);
  uint32_t ReadHeader(TBIFFHeader& Header);
  uint32_t ReadHeaderContinued(TBIFFHeader& Header);
  uint16_t PeekRecId();
  uint16_t PeekRecSize();
  // Origin 0 start, 1 current, 2 end; any other origin returns 0 and does
  // nothing. Positions below 0 are taken as 0.
  int64_t Seek(int32_t Offset, int Origin);
  int64_t Position() const { return static_cast<int64_t>(FPos); }
  // Reads a flags byte and CharCount characters (16-bit when the flags byte
  // is 1, else 8-bit of the same code) into Text as UTF-8; returns the bytes
  // consumed (2 * CharCount + 1 or CharCount + 1).
  uint32_t ReadString(uint32_t CharCount, std::string& Text);

  void BeginContinueRead();
  void EndContinueRead() { ContinuedMode = false; }

  // Checks Password against the data of a FILEPASS record (RC4); on success
  // decryption is on from the current position. False for a wrong password
  // or data too short to hold the RC4 header.
  bool SetPassword(const void* FilePass, size_t FilePassSize, std::string_view Password);
  bool Decrypting() const { return FDecrypting; }

  // Writing, into a memory stream. OpenWrite starts an empty one with version
  // xvExcel97; reads and seeks then work on what was written.
  TExcelVersion OpenWrite();
  void WriteHeader(uint16_t RecID, uint16_t Length);
  void Write(const void* Buffer, uint32_t Count);
  void WriteByte(uint8_t Value) { Write(&Value, 1); }
  void WriteWord(uint16_t Value);
  void WriteDWord(uint32_t Value);
  // The bytes of Text as they are (8-bit characters).
  void WriteByteString(std::string_view Text) { Write(Text.data(), static_cast<uint32_t>(Text.size())); }
  // A record whose data is split into CONTINUE records of at most 8224 bytes.
  void WriteRecord(uint16_t RecID, const void* Data, uint32_t Size);
  // With a record size above 0, writing inserts a CONTINUE record each time
  // the current record's data reaches that size; headers written meanwhile
  // get their sizes set to what was written. 0 turns it off.
  void SetRecordSize(uint32_t Size);
  // Sets the size of the last header when automatic CONTINUE insertion is on.
  void FlushRecord();
  // The bytes written so far.
  const std::string& WrittenData() const { return FWriteBuffer; }

  // The stream to read a compound file from instead of the file (from its
  // current position; left at position 0). A string stream's buffer is read
  // in place, so it must stay unchanged while the stream is open.
  std::istream* SourceData = nullptr;
  // Where a written compound document would go; this system never writes one.
  std::ostream* SaveTarget = nullptr;
  TExcelVersion OpenedVersion = xvNone;
  uint32_t StreamSize = 0;
  uint32_t ContinuedCount = 0;
  bool ContinuedMode = false;
  bool KeepVBA = false;
  bool DenyWrite = false;
  // The compound file, when one is open.
  const TCompoundFile* Storage() const { return FStorage.get(); }

 private:
  struct TMapping;
  class TKeyStreamAhead;
  void OpenCompound(std::string_view bytes);
  void OpenPlain(std::string_view bytes);
  size_t RawRead(void* buffer, size_t count);
  size_t RawReadSlow(void* buffer, size_t count);
  void SetWindow();
  void BuildRuns();
  uint32_t DoRead(void* buffer, uint32_t count, bool decrypt);
  void Decrypt(uint8_t* data, size_t count, uint64_t start);
  void SelectKeyStream(int64_t block);
  void ReleaseBehind();
  void SyncWriteView();
  void PutBytes(const void* data, size_t count);
  void PatchSize(int64_t headerPos, uint32_t size);

  std::unique_ptr<TMapping> FMapping;   // the file, mapped
  std::string FSourceBytes;             // a copy of SourceData (not a string stream)
  std::unique_ptr<TCompoundFile> FStorage;
  // The workbook stream: its bytes in FBase, through the sector map when it
  // has one, else contiguous.
  const char* FBase = nullptr;
  TCompoundStreamMap FMap;
  uint64_t FSize = 0;
  uint64_t FPos = 0;
  // FRunLast[k]: the last sector of the run of consecutive sectors that
  // holds sector k. The window [FWinStart, FWinEnd) of stream offsets lies
  // at FBase + offset + FWinDelta.
  std::vector<uint32_t> FRunLast;
  uint64_t FWinStart = 0, FWinEnd = 0;
  int64_t FWinDelta = 0;
  // Pages of the mapped file that hold stream bytes before FReleasedTo have
  // been handed back to the kernel; the window ends at FReleaseMark, where
  // the next ones go.
  uint64_t FReleasedTo = 0;
  uint64_t FReleaseMark = 0;
  bool FOpen = false;
  // Decryption: H1 of the verified password; the keystream of the 1024-byte
  // block FKeyBlock (-1: none) at FKeyData, made ahead by a worker on large
  // streams, else here: the keystreams of the two blocks from FPairBlock on.
  bool FDecrypting = false;
  uint8_t FPasswordHash[16] = {};
  int64_t FKeyBlock = -1;
  const uint8_t* FKeyData = nullptr;
  std::unique_ptr<TKeyStreamAhead> FAhead;
  int64_t FPairBlock = -1;
  uint8_t FKeyStream[2 * 1024] = {};
  // Writing.
  bool FWriting = false;
  std::string FWriteBuffer;
  uint32_t FRecBytes = 0;
  int64_t FLastContinuePos = -1;
  int64_t FHeaderPos = -1;
  uint32_t FRecordSize = 0;
};
