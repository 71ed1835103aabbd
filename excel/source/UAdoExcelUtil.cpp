/*
 * Holds the OLE DB rules as free functions over plain values, so they work without a provider or
 * an open workbook. One builds a connection string from a table keyed by extension; the other two
 * decide which listed names and sheets go.
 */
#include "excel/source/UAdoExcelUtil.h"

#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "excel/source/UExcelObject.h"

namespace {

struct TProviderEntry {
  const char* Extension;
  const char* Provider;
  const char* Properties;
};

const char* const cAce = "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=";
const char* const cJet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";

// By extension; the last entry serves every other one.
const TProviderEntry cProviders[] = {
    {".xlsx", cAce, "Excel 12.0 Xml;HDR=NO;IMEX=1"},
    {".xlsb", cAce, "Excel 12.0;HDR=NO;IMEX=1"},
    {".xlsm", cAce, "Excel 12.0 Macro;HDR=NO;IMEX=1"},
    {"", cJet, "Excel 8.0;HDR=NO;IMEX=1"},
};

}  // namespace

std::string BuildConnectionString(const std::string& fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  // The fallback is preset and its empty extension is skipped in the loop, so it must remain the
  // last entry. "Book.XLSM" is lower-cased and takes the ".xlsm" entry.
  const TProviderEntry* entry = &cProviders[std::size(cProviders) - 1];
  for (const TProviderEntry& e : cProviders)
    if (*e.Extension && ext == e.Extension) {
      entry = &e;
      break;
    }
  // The properties contain semicolons themselves, so they are quoted to stay one value.
  return std::string(entry->Provider) + fileName + ";Extended Properties=\"" + entry->Properties + "\"";
}

void FilterSheetNames(TStringList& sheets) {
  // Going backwards keeps the unvisited indexes valid after an erase. It also matters for chains:
  // in "A", "A$", "A$_" the last goes while "A$" is still listed, then "A$" goes because of "A".
  for (size_t i = sheets.size(); i-- > 0;) {
    const std::string& name = sheets[i];
    const bool tableEnding = (name.size() >= 1 && name.back() == '$') ||
                             (name.size() >= 2 && name.compare(name.size() - 2, 2, "$_") == 0);
    if (!tableEnding) continue;
    if (IndexOfSheetName(sheets, name.substr(0, name.size() - 1)) >= 0)
      sheets.erase(sheets.begin() + std::ptrdiff_t(i));
  }
}

bool IsSheetDropped(int32_t index, int32_t rowCount, int32_t headerCount, int32_t firstHeaderCount) {
  if (index == 0) return rowCount <= 0;
  if (rowCount > 2) return false;
  // With two rows and a first sheet of 3 columns, a sheet of 3 columns is dropped and one of 4
  // stays.
  return firstHeaderCount >= headerCount;
}
