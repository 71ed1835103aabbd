// The load sequence of one XLSX or XLSM package, the load warnings and the
// text decoding shared by the part readers.
#include "XLSReadXLSX5.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

#include "core/UCharsetUtil.h"
#include "core/ULog.h"
#include "xbdDocXLSX.h"

// --- load warnings ---------------------------------------------------------

void TXLSXSkipLog::Write(const std::string& text) {
  if (FErrors) FErrors->Warning(text, TXLSErrorManager::XLSXLoadWarning);
  TLog::GetGlobalLogger().Log(LOG_LEVEL_WARN, "XLSX: " + text);
}

bool TXLSXSkipLog::Admit(std::string_view kind, std::string_view part) {
  int& seen = FCounts[{std::string(part), std::string(kind)}];
  ++seen;
  return seen <= MaxPerKind;
}

void TXLSXSkipLog::Emit(std::string_view part, const std::string& what, std::string_view cellRef) {
  std::string text(what);
  text += " (";
  text += part;
  if (!cellRef.empty()) {
    text += ", cell ";
    text += cellRef;
  }
  text += ")";
  Write(text);
}

void TXLSXSkipLog::EndPart(std::string_view part) {
  for (auto it = FCounts.begin(); it != FCounts.end();) {
    if (it->first.first != part) {
      ++it;
      continue;
    }
    if (it->second > MaxPerKind) {
      Write(std::to_string(it->second - MaxPerKind) + " more warnings of kind \"" + it->first.second +
            "\" left out (" + it->first.first + ")");
    }
    it = FCounts.erase(it);
  }
}

// --- texts -----------------------------------------------------------------

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool XmlAllows(uint32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

// The code unit of "_xHHHH_" at text[i], or -1.
int32_t EscapeAt(std::string_view text, size_t i) {
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
  uint32_t value = 0;
  const auto r = std::from_chars(text.data() + i + 2, text.data() + i + 6, value, 16);
  if (r.ec != std::errc() || r.ptr != text.data() + i + 6) return -1;
  return static_cast<int32_t>(value);
}

// One UTF-8 sequence at text[i]: its code point and length; an invalid
// sequence gives U+FFFD and length 1 (the XML reader has repaired the text
// already, so this is for safety only).
uint32_t DecodeAt(std::string_view text, size_t i, size_t& length) {
  const auto b = static_cast<unsigned char>(text[i]);
  length = 1;
  if (b < 0x80) return b;
  const int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (n < 0 || i + static_cast<size_t>(n) >= text.size()) return kReplacement;
  uint32_t cp = b & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (c & 0x3F);
  }
  length = static_cast<size_t>(n) + 1;
  return cp;
}

}  // namespace

namespace {

// One step of decoding at text[i]: an escape (a pair of them for a character
// beyond U+FFFF) or one character. Puts what it stands for into u (at most
// four bytes), sets n to their number and returns the bytes read.
size_t DecodeStep(std::string_view text, size_t i, char* u, size_t& n) {
  const int32_t unit = EscapeAt(text, i);
  if (unit >= 0) {
    uint32_t cp = static_cast<uint32_t>(unit);
    size_t used = 7;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const int32_t low = EscapeAt(text, i + 7);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
        used = 14;
      }
    }
    n = EncodeCodePointUtf8(XmlAllows(cp) ? cp : kReplacement, u);
    return used;
  }
  size_t length = 1;
  const uint32_t cp = DecodeAt(text, i, length);
  if (XmlAllows(cp) && cp != kReplacement) {
    std::memcpy(u, text.data() + i, length);
    n = length;
  } else {
    n = EncodeCodePointUtf8(kReplacement, u);
  }
  return length;
}

// Bytes from i on that decode to themselves: ASCII other than "_" and
// control characters.
size_t PlainRun(std::string_view text, size_t i) {
  const size_t start = i;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '_' || b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n' && b != '\r')) break;
    ++i;
  }
  return i - start;
}

}  // namespace

std::string XLSXDecodeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  char u[4];
  while (i < text.size()) {
    const size_t run = PlainRun(text, i);
    if (run > 0) {
      out.append(text.data() + i, run);
      i += run;
      continue;
    }
    size_t n = 0;
    i += DecodeStep(text, i, u, n);
    out.append(u, n);
  }
  return out;
}

void XLSXDecodeTextInPlace(TTextBlock& text) {
  char* p = text.data();
  const std::string_view in(p, text.size());
  size_t i = 0, w = 0;
  char u[4];
  while (i < in.size()) {
    const size_t run = PlainRun(in, i);
    if (run > 0) {
      if (w != i) std::memmove(p + w, p + i, run);
      w += run;
      i += run;
      continue;
    }
    size_t n = 0;
    const size_t used = DecodeStep(in, i, u, n);
    if (w + n > i + used) {
      // This character grows (U+FFFD for a shorter one): the rest is decoded
      // into a copy and appended.
      const std::string rest = XLSXDecodeText(in.substr(i));
      text.Truncate(w);
      text.append(rest);
      return;
    }
    std::memcpy(p + w, u, n);
    w += n;
    i += used;
  }
  text.Truncate(w);
}

bool XLSXNeedsDecoding(std::string_view text) {
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '_' || (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0xED || b == 0xEF || b >= 0xF4)
      return true;
  }
  return false;
}

int32_t XLSXUtf16Length(std::string_view text) {
  int32_t units = 0;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

// --- the reader ------------------------------------------------------------

TXLSReadXLSX::TXLSReadXLSX(TXw12Manager* manager, TXLSFormulaHandler* formulaHandler,
                           std::unique_ptr<TXLSXPackageAccess> package)
    : Manager(manager),
      FormulaHandler(formulaHandler),
      Package(std::move(package)),
      SharedFormulas(std::make_unique<TXLSSharedFormulaList>()),
      FormulaAreas(std::make_unique<TCellAreas>()),
      Skips(manager->Errors),
      FAreaIndex(std::make_unique<TXLSXFormulaAreaIndex>(*FormulaAreas)) {}

TXLSReadXLSX::~TXLSReadXLSX() = default;

void TXLSReadXLSX::XmlError(TXbdPErrors& errors) {
  if (Manager->Errors) Manager->Errors->Warning(errors.Message(), TXLSErrorManager::XMLReadWarning);
}

// Open, styles, shared strings, workbook, the two sheet passes, close. A
// failure leaves at once; the package is closed also then, so the same model
// loads the next workbook.
void TXLSReadXLSX::LoadFromStream(TStream& stream) {
  if (!Package) throw EXlsxNotAvailable(XlsxNotAvailableMessage);
  bool opened = false;
  FPart.clear();
  try {
    Package->Open(stream);
    opened = true;
    std::string path;
    if (auto part = Package->OpenWorkbookPart("styles", path)) ReadStylesPart(*part, path);
    if (auto part = Package->OpenWorkbookPart("sharedStrings", path)) ReadSSTPart(*part, path);
    ReadConnections();
    auto workbook = Package->OpenWorkbook(path);
    if (workbook) ReadWorkbookPart(*workbook, path);
    workbook.reset();
    FPart = path;
    const std::string workbookPath = path;
    ReadSheets(
        [this](std::string_view rId, std::string& partPath) {
          Package->AddSheetRId(rId);
          return Package->SheetKind(rId, partPath);
        },
        [this](TXw12DataWorksheet& sheet, int kind) {
          if (kind == 2)
            ReadChartsheet(sheet.RId);
          else
            ReadWorksheet(sheet.RId);
        });
    Skips.EndPart(workbookPath);
    opened = false;
    Package->Close();
  } catch (...) {
    if (opened) {
      try {
        Package->Abandon();
      } catch (...) {
        // The load's own failure is the one reported.
      }
    }
    RaiseInPart(std::current_exception());
  }
}

// The failure of a load, naming the part being read where the message does
// not already: plain errors (the XML reader's, a refused declaration) and
// allocation failures. Errors of their own kind pass unchanged.
void TXLSReadXLSX::RaiseInPart(std::exception_ptr failure) {
  const std::string quoted = "\"" + FPart + "\"";
  try {
    std::rethrow_exception(failure);
  } catch (const EXLSXPartError&) {
    throw;
  } catch (const std::bad_alloc&) {
    if (FPart.empty()) throw EXLSXPartError("Out of memory");
    throw EXLSXPartError("Part " + quoted + ": out of memory");
  } catch (const Exception& e) {
    if (FPart.empty() || typeid(e) != typeid(Exception) || e.Message().find(quoted) != std::string::npos) throw;
    throw EXLSXPartError("Part " + quoted + ": " + e.Message());
  }
}

void RegisterXLSReadXLSX(std::function<std::unique_ptr<TXLSXPackageAccess>(TXw12Manager* manager)> newPackage) {
  XlsxServices().NewReadXLSX = [newPackage](TXw12Manager* manager, TXLSFormulaHandler* formulaHandler) {
    return std::unique_ptr<TXLSReadXLSXIntf>(
        std::make_unique<TXLSReadXLSX>(manager, formulaHandler, newPackage ? newPackage(manager) : nullptr));
  };
}
