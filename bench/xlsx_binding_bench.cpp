// Throughput of the SpreadsheetML binding on a generated worksheet part read
// from memory, with empty row and cell callbacks: MB/s and cells/s. Beside it,
// in the same run: the bare XML reader on the same bytes (what the binding
// adds to it), the binding with a complaint handler that drops every complaint
// (as the workbook reader listens), and Python's ElementTree iterparse over
// the same file (what a user scripting the import would reach for).
//
//   xlsx_binding_bench [MB]      (default: 50)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "core/UStream.h"
#include "xbdDocXLSX.h"
#include "xbdReadXML.h"

namespace {

// Builds the worksheet text in memory and sets cells to the number of "<c>" elements written. Rows
// are added whole while the text is shorter than targetBytes, so the result ends a little above
// the target, and a target of zero or less gives a sheet without rows.
std::string Generate(int64_t targetBytes, int64_t& cells) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\" "
      "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\"><dimension ref=\"A1:H9\"/>"
      "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>"
      "<cols><col min=\"1\" max=\"8\" width=\"12.7109375\" customWidth=\"1\"/></cols><sheetData>";
  xml.reserve(static_cast<size_t>(targetBytes) + 4096);
  static const char* const cols[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
  char buf[256];
  cells = 0;
  for (int64_t row = 1; static_cast<int64_t>(xml.size()) < targetBytes; ++row) {
    int n = std::snprintf(buf, sizeof buf, "<row r=\"%lld\" spans=\"1:8\" x14ac:dyDescent=\"0.25\">",
                          static_cast<long long>(row));
    xml.append(buf, static_cast<size_t>(n));
    for (int c = 0; c < 8; ++c) {
      // The column picks the kind of cell: A and E hold shared string indexes, D and H formulas
      // with a cached value, the others plain numbers. In row 1 that gives A1 = 8 (1 * 8 + 0), B1
      // = 18.1 (17 + 1, then the column number) and D1 = B1*C1 with the value 3.25.
      if (c % 4 == 0)
        n = std::snprintf(buf, sizeof buf, "<c r=\"%s%lld\" t=\"s\"><v>%lld</v></c>", cols[c],
                          static_cast<long long>(row), static_cast<long long>((row * 8 + c) % 5000));
      else if (c % 4 == 3)
        n = std::snprintf(buf, sizeof buf, "<c r=\"%s%lld\" s=\"2\"><f>B%lld*C%lld</f><v>%lld.25</v></c>", cols[c],
                          static_cast<long long>(row), static_cast<long long>(row), static_cast<long long>(row),
                          static_cast<long long>(row * 3));
      else
        n = std::snprintf(buf, sizeof buf, "<c r=\"%s%lld\" s=\"1\"><v>%lld.%d</v></c>", cols[c],
                          static_cast<long long>(row), static_cast<long long>(row * 17 + c), c);
      xml.append(buf, static_cast<size_t>(n));
      ++cells;
    }
    xml += "</row>";
  }
  xml += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
         "footer=\"0.3\"/></worksheet>";
  return xml;
}

// Counts start tags and takes nothing else from the reader, so the run shows the cost of
// delivering events alone.
struct TCountingReader : TXbdReadXML {
  int64_t Elements = 0;
  void BeginElement() override { ++Elements; }
};

double Seconds(const std::function<void()>& work) {
  const double start = benchsupport::Now();
  work();
  return benchsupport::Now() - start;
}

// Keeps the shortest time of several runs, which filters out delays caused by other load. With
// runs at 0 it would answer the starting value 1e30.
double Best(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(work));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // A megabyte is 1,000,000 bytes here, for the generated size as well as for the rates. An
  // argument that is not a number reads as 0 and gives a sheet without rows.
  const int64_t mb = argc > 1 ? std::atoll(argv[1]) : 50;
  int64_t cells = 0;
  const std::string xml = Generate(mb * 1000 * 1000, cells);
  const double size = static_cast<double>(xml.size()) / 1e6;
  std::printf("worksheet part: %.1f MB, %lld cells\n\n", size, static_cast<long long>(cells));
  std::printf("%-42s %9s %9s %12s\n", "run", "best s", "MB/s", "cells/s");
  // Both rates divide the totals of the whole document by the time s, so the runs compare only
  // because they all read the same bytes.
  auto line = [&](const char* name, double s) {
    std::printf("%-42s %9.3f %9.1f %12.0f\n", name, s, size / s, static_cast<double>(cells) / s);
  };

  line("XML reader alone (events only)", Best(3, [&] {
         TCountingReader reader;
         // The namespace has to be registered before Parse runs. Reader and stream are built anew
         // inside the timed work, so their setup counts in each run.
         reader.AddOwnNamespace(kXbdNsSpreadsheetML);
         TMemoryViewStream stream(xml);
         reader.Parse(stream);
       }));

  int64_t seen = 0;
  line("binding, empty row and cell callbacks", Best(3, [&] {
         TXBDDocXLSX doc;
         // Reset in each run, so after the three runs seen holds the count of the last one and can
         // be compared with cells.
         seen = 0;
         doc.Worksheet().sheetData.OnRow = [](TCT_Row&) {};
         doc.Worksheet().sheetData.row.OnCell = [&seen](TCT_Cell&) { ++seen; };
         TMemoryViewStream stream(xml);
         doc.LoadFromStream(stream);
       }));
  // Checks that the binding delivered each generated cell; a fast time would mean nothing if cells
  // had been skipped.
  if (seen != cells) std::printf("  cell callbacks: %lld, expected %lld\n", static_cast<long long>(seen),
                                 static_cast<long long>(cells));

  line("binding, complaint handler dropping all", Best(3, [&] {
         TXBDDocXLSX doc;
         doc.Errors().SetOnError([](TXbdPErrors&) {});
         doc.Worksheet().sheetData.OnRow = [](TCT_Row&) {};
         doc.Worksheet().sheetData.row.OnCell = [](TCT_Cell&) {};
         TMemoryViewStream stream(xml);
         doc.LoadFromStream(stream);
       }));

  // Reference: Python's ElementTree iterparse over the same bytes.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("xlsx_binding_bench_" + std::to_string(getpid()) + ".xml");
  // The stream is a temporary that is closed at the end of this statement, so the file is
  // completely written before Python opens it.
  std::ofstream(file, std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
  // The script takes its own time around the loop, which leaves interpreter start and imports out.
  // Clearing each finished row keeps the element tree from holding the cells of the whole sheet.
  const std::string cmd =
      "python3 -c \"import sys,time,xml.etree.ElementTree as ET\n"
      "t=time.monotonic(); n=0\n"
      "for ev,el in ET.iterparse(sys.argv[1]):\n"
      "    if el.tag.endswith('}c'): n+=1\n"
      "    if el.tag.endswith('}row'): el.clear()\n"
      "print(time.monotonic()-t)\" " + file.string();
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char out[64] = {0};
    const bool ok = std::fgets(out, sizeof out, p) != nullptr;
    pclose(p);
    // This figure comes from a single run, not from the best of three. When python3 prints
    // nothing, the line is left out.
    if (ok) line("reference: Python ElementTree iterparse", std::atof(out));
  }
  std::filesystem::remove(file);
  return 0;
}
