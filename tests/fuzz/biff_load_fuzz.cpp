// Arbitrary bytes loaded as a whole XLS workbook: the compound file from the
// caller's memory, then every record of its workbook stream into a fresh
// model, as the workbook component loads a file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "excel/xls/BIFF5.h"
#include "excel/book/XLSBookClasses5.h"
#include "excel/model/Xw12Manager5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream source(std::string(reinterpret_cast<const char*>(data), size));
  TXLSErrorManager errors;
  TXLSClassFactoryImpl factory;
  TXw12Manager manager(&factory, &errors);
  manager.CreateModel();
  TBIFF5 biff(&manager);
  biff.SetFileName("fuzz.xls");
  try {
    biff.LoadFromStream(&source);
  } catch (const Exception&) {
  }
  return 0;
}
