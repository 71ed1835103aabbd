#pragma once
// What the compound-file fuzz target does with its input: arbitrary bytes
// opened as an XLS compound file from memory, the workbook stream then read
// record by record as the BIFF reader does (BOF records unencrypted, FILEPASS
// tried with the default password, drawing records read on over their
// continuation records). Shared with the unit tests, which replay the
// target's findings.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "excel/xls/UCompoundFile.h"
#include "excel/xls/XLSStream5.h"

namespace compoundfilefuzz {

inline void ReadWorkbookStream(TXLSStream& s) {
  std::vector<uint8_t> buffer;
  TBIFFHeader h;
  s.Seek(0, 0);
  for (int records = 0; records < 200000 && s.ReadHeader(h) == 4; ++records) {
    const uint16_t id = h.RecID;
    if ((id & 0xFF) == 0x09) {
      buffer.resize(h.Length);
      s.ReadBOF(buffer.data(), h.Length);
    } else if (id == 0x00EB || id == 0x00EC) {
      // The record and the continuation that follows it, in one read.
      uint32_t size = h.Length;
      const uint16_t next = s.PeekRecId();
      if (h.Length == MAXRECSIZE_97 && (next == 0x003C || next == 0x00EB || next == 0x0866 || next == 0x1066))
        size += s.PeekRecSize();
      buffer.resize(size);
      s.BeginContinueRead();
      try {
        s.Read(buffer.data(), size);
      } catch (const Exception&) {
        s.EndContinueRead();
        throw;
      }
      s.EndContinueRead();
    } else {
      buffer.resize(h.Length);
      const int64_t start = s.Position();
      const uint32_t n = s.Read(buffer.data(), h.Length);
      if (id == 0x002F) s.SetPassword(buffer.data(), n, "VelvetSweatshop");
      if (id == 0x0204 && n >= 9) {
        // A BIFF8 LABEL: character count at 6, then flags and characters.
        std::string text;
        s.Seek(static_cast<int32_t>(start + 8), 0);
        s.ReadString(static_cast<uint32_t>(buffer[6] | buffer[7] << 8), text);
        s.Seek(static_cast<int32_t>(start + n), 0);
      }
    }
  }
}

}  // namespace compoundfilefuzz

// Reads the bytes as the fuzz target does; every failure must be an
// exception of the program's own family, caught here.
inline void ReadCompoundFileBytes(const std::string& bytes) {
  using namespace compoundfilefuzz;
  // The compound-file layer alone: every entry's stream.
  try {
    TCompoundFile file(bytes);
    for (size_t i = 0; i < file.Entries().size(); ++i) {
      if (file.Entries()[i].Type != TCompoundEntry::etStream) continue;
      try {
        file.StreamMap(static_cast<int>(i));
      } catch (const ECompoundFileError&) {
      }
    }
  } catch (const ECompoundFileError&) {
  }
  // The workbook stream through TXLSStream, from the caller's memory.
  std::istringstream source(bytes);
  TXLSStream s;
  s.SourceData = &source;
  try {
    s.OpenRead("fuzz.xls");
    ReadWorkbookStream(s);
  } catch (const Exception&) {
  }
}
