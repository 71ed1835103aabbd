// Arbitrary bytes loaded as an XLSX workbook by the workbook component: the
// package, its parts and everything the load sequence puts into the model.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/UException.h"
#include "core/UStream.h"
#include "excel/model/UXlsxServices.h"
#include "excel/book/XLSBook5.h"
#include "xlsx/reader/XLSReadXLSX5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterXlsxReader();
    RegisterXLSReadXLSX();
    return true;
  }();
  (void)registered;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TXLSBook5 book;
  try {
    book.ReadXLSXStream(stream, true);
  } catch (const Exception&) {
  }
  return 0;
}
