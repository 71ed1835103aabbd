/*
 * Makes the objects the workbook model needs for XLSX work through factories kept in one registry.
 * Each New function asks its registered factory first, and a factory that returns null is treated
 * like one that is not set. The holders of package state, document tree and pivot lists then fall
 * back to the empty classes defined here, while the reader and the ZIP unpacking have no
 * substitute and raise EXlsxNotAvailable.
 */
#include "excel/model/UXlsxServices.h"

namespace {

// The minimal holders of a build without the xlsx library: they hold nothing.
class TXbdEmptyDOM final : public TXbdSimpleDOM {
 public:
  void Clear() override {}
};

class TXw12EmptyFileData final : public TXw12FileData {
 public:
  void Clear() override { FDocProps.Clear(); }
  TXbdSimpleDOM* DocProps() override { return &FDocProps; }

 private:
  TXbdEmptyDOM FDocProps;
};

class TXLSEmptyPivotTables final : public TXLSPivotTables {};

class TXLSEmptyPivotCacheDefinitions final : public TXLSPivotCacheDefinitions {
 public:
  void Clear() override {}
};

[[noreturn]] void RaiseNotAvailable() { throw EXlsxNotAvailable(XlsxNotAvailableMessage); }

}  // namespace

TXlsxServices& XlsxServices() {
  // Built on the first call, so code that registers factories during static initialisation already
  // finds a registry.
  static TXlsxServices services;
  return services;
}

void ResetXlsxServices() { XlsxServices() = TXlsxServices(); }

std::unique_ptr<TXw12FileData> NewXw12FileData(TXw12Manager* manager) {
  if (const auto& f = XlsxServices().NewFileData)
    if (auto made = f(manager)) return made;
  return std::make_unique<TXw12EmptyFileData>();
}

std::unique_ptr<TXbdSimpleDOM> NewXbdSimpleDOM() {
  if (const auto& f = XlsxServices().NewSimpleDOM)
    if (auto made = f()) return made;
  return std::make_unique<TXbdEmptyDOM>();
}

std::unique_ptr<TXLSPivotTables> NewXLSPivotTables() {
  if (const auto& f = XlsxServices().NewPivotTables)
    if (auto made = f()) return made;
  return std::make_unique<TXLSEmptyPivotTables>();
}

std::unique_ptr<TXLSPivotCacheDefinitions> NewXLSPivotCacheDefinitions() {
  if (const auto& f = XlsxServices().NewPivotCacheDefinitions)
    if (auto made = f()) return made;
  return std::make_unique<TXLSEmptyPivotCacheDefinitions>();
}

std::unique_ptr<TXLSReadXLSXIntf> NewXLSReadXLSX(TXw12Manager* manager, TXLSFormulaHandler* formulaHandler) {
  if (const auto& f = XlsxServices().NewReadXLSX)
    if (auto made = f(manager, formulaHandler)) return made;
  // Reached with no factory and also with one that returned null, so a caller never gets a null
  // reader.
  RaiseNotAvailable();
}

std::unique_ptr<TXLSZipUnpacking> NewXLSZipArchive() {
  if (const auto& f = XlsxServices().NewZipArchive)
    if (auto made = f()) return made;
  RaiseNotAvailable();
}

// Looks only whether a factory is set and makes no reader, so NewXLSReadXLSX can still raise when
// that factory returns null.
bool XlsxReaderAvailable() { return static_cast<bool>(XlsxServices().NewReadXLSX); }
