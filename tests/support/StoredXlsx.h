/*
 * Builds the sheet's XML in memory from a row callback, then packs it with four fixed parts into a
 * ZIP archive without compression. Write goes through the parts once: each local header and its
 * data go straight to the file, while the matching central directory record is collected in a
 * string. The directory and the end record follow last, since they need the offsets counted on the
 * way. Put16 and Put32 lay down the binary fields of all these records.
 */
#pragma once
// Writes a plain XLSX workbook of one sheet whose cells are inline strings
// or numbers, its parts stored in the package uncompressed: big workbooks
// for tests and benchmarks, made in a moment. Header only (zlib's crc32).
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace storedxlsx {

// ZIP fields are little-endian, so the low byte goes first whatever the host's byte order; bits
// above the lowest 16 are dropped.
inline void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
// Low half first: 0x04034b50 becomes the bytes 50 4b 03 04, which begin with "PK".
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// `row(i, cells)` fills the texts of row i (from 0) and answers false after
// the last row; a text that reads as a number is written as a number.
inline void Write(const std::string& path, const std::function<bool(int64_t, std::vector<std::string>&)>& row) {
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  std::vector<std::string> cells;
  for (int64_t i = 0;; ++i) {
    // Emptied before each call, so the callback can simply append its texts.
    cells.clear();
    if (!row(i, cells)) break;
    sheet += "<row r=\"" + std::to_string(i + 1) + "\">";
    for (const std::string& c : cells) {
      // Only digits and dots make a number: "1.5" goes into a v element, while an empty text or
      // one with a sign or a letter becomes an inline string.
      const bool number = !c.empty() && c.find_first_not_of("0123456789.") == std::string::npos;
      if (number) sheet += "<c><v>" + c + "</v></c>";
      else sheet += "<c t=\"inlineStr\"><is><t>" + c + "</t></is></c>";
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  // The parts refer to each other by name: .rels leads to the workbook, whose rId1 leads through
  // workbook.xml.rels to sheet1.xml. Renaming one means changing its relationship and its content
  // type too.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
       "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", std::move(sheet)},
  };
  std::ofstream out(path, std::ios::binary);
  std::string directory;
  // Sizes and offsets are 32-bit fields and no ZIP64 records are written, so the package must stay
  // below 4 GiB.
  uint32_t offset = 0;
  for (const auto& [name, data] : parts) {
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    std::string head;
    Put32(head, 0x04034b50);
    Put16(head, 10);
    Put16(head, 0);
    Put16(head, 0);  // stored
    // The DOS time and date fields as one fixed value, the same in the directory record, so the
    // clock never changes the output.
    Put32(head, 0x58210000);
    Put32(head, crc);
    // Compressed and uncompressed size, equal because the data is stored.
    Put32(head, uint32_t(data.size()));
    Put32(head, uint32_t(data.size()));
    Put16(head, uint32_t(name.size()));
    Put16(head, 0);
    head += name;
    out << head << data;
    Put32(directory, 0x02014b50);
    Put16(directory, 20);
    Put16(directory, 10);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0x58210000);
    Put32(directory, crc);
    Put32(directory, uint32_t(data.size()));
    Put32(directory, uint32_t(data.size()));
    Put16(directory, uint32_t(name.size()));
    // No extra field, no comment, disk 0 and no file attributes.
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    // Where this part's local header begins, so it must be written before the offset moves on.
    Put32(directory, offset);
    directory += name;
    // The head counts 30 fixed bytes plus the name: for "_rels/.rels" 30 + 11 = 41 bytes before
    // the data.
    offset += uint32_t(head.size() + data.size());
  }
  std::string end;
  Put32(end, 0x06054b50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, uint32_t(parts.size()));
  Put16(end, uint32_t(parts.size()));
  Put32(end, uint32_t(directory.size()));
  // After the last part, offset is where the central directory starts.
  Put32(end, offset);
  Put16(end, 0);
  out << directory << end;
}

}  // namespace storedxlsx
