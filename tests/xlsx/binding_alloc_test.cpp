// Streaming a worksheet through the binding allocates nothing per row or cell
// once the reused objects have grown: a sheet ten times as long costs no more
// allocations. Counted by replacing the global operator new in this program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "core/UStream.h"
#include "xbdDocXLSX.h"

namespace {
// Counts heap allocations while a generated worksheet is parsed and requires that 10,000 rows cost
// no more than 1,000. The replaced global operators add to the counter only while the flag is set,
// so building the sheet text and the document stays out of the figure.
bool gCounting = false;
long gAllocations = 0;
}  // namespace

// The default array form calls this operator too, so arrays are counted as well.
void* operator new(std::size_t size) {
  if (gCounting) ++gAllocations;
  // A request for zero bytes must still give a non-null pointer, hence the one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from malloc has to go back through free, so both delete forms are replaced along with
// new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::string Sheet(int rows) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"A1:D9\"/>"
      "<cols><col min=\"1\" max=\"4\" width=\"12.5\"/></cols><sheetData>";
  for (int i = 1; i <= rows; ++i) {
    const std::string n = std::to_string(i);
    xml += "<row r=\"" + n + "\" spans=\"1:4\" ht=\"15.75\" customHeight=\"1\" x14ac:dyDescent=\"0.25\">";
    xml += "<c r=\"A" + n + "\" s=\"1\" t=\"s\"><v>" + n + "</v></c>";
    xml += "<c r=\"B" + n + "\"><f>A" + n + "*2+SUM(A1:A" + n + ")</f><v>" + n + ".5</v></c>";
    xml += "<c r=\"C" + n + "\" t=\"inlineStr\"><is><t>some inline text of row " + n + "</t></is></c>";
    xml += "<c r=\"D" + n + "\" t=\"str\"><f t=\"shared\" ref=\"D1:D9\" si=\"0\"/><v>x&amp;y " + n + "</v></c>";
    xml += "</row>";
  }
  xml += "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells></worksheet>";
  return xml;
}

long AllocationsToParse(const std::string& xml, long& cells) {
  TXBDDocXLSX doc;
  cells = 0;
  // Counting cells proves that the parser really delivered every row: 1,000 rows of four cells
  // give 4,000.
  doc.Worksheet().sheetData.row.OnCell = [&cells](TCT_Cell&) { ++cells; };
  doc.Worksheet().sheetData.OnRow = [](TCT_Row&) {};
  doc.OnCol = [](TCT_Col&) {};
  TMemoryViewStream stream(xml);
  // Reset right before counting starts, after the callbacks and stream are set up.
  gAllocations = 0;
  gCounting = true;
  doc.LoadFromStream(stream);
  gCounting = false;
  return gAllocations;
}

TEST(BindingAllocation, LongerSheetsCostNoMoreAllocations) {
  const std::string small = Sheet(1000), large = Sheet(10000);
  long smallCells = 0, largeCells = 0;
  const long smallCount = AllocationsToParse(small, smallCells);
  const long largeCount = AllocationsToParse(large, largeCells);
  EXPECT_EQ(smallCells, 4000);
  EXPECT_EQ(largeCells, 40000);
  EXPECT_LE(largeCount, smallCount) << "1,000 rows: " << smallCount << ", 10,000 rows: " << largeCount;
}

}  // namespace
