/*
 * Routes workbook loading to a back end behind the TExcelObject interface. NativeCreator holds the
 * replaceable maker that NewNativeExcelObject calls while a reader is constructed without a given
 * back end; with no maker set, a stub is used whose OpenFile raises. LoadFile logs the outcome of
 * ChooseAdo, points FExcelObject at the built-in back end and lets its Open do the loading. A
 * maker set later does not change readers that already exist.
 */
#include "excel/source/UAdaptiveExcelReader.h"

#include "core/ULog.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"

namespace {

// The built-in back end of a build without the workbook reader.
class TUnavailableExcelObject : public TExcelObject {
 public:
  void OpenFile() override { Raise(); }
  bool IsSheetDropped(int32_t) override { return false; }
  void LoadSheetNames() override { Raise(); }
  int32_t GetSheetRowCount(int32_t) override { Raise(); }
  TStringList GetSheetHeaders(int32_t) override { Raise(); }
  void SelectSheet(int32_t index) override { FCurrentSheetIndex = index; }
  void OpenSheet() override {}
  void CloseSheet() override {}
  TVariant GetCellValue(int32_t, int32_t) override { Raise(); }
  std::string GetCellText(int32_t, int32_t) override { Raise(); }
  std::string GetCellFmtText(int32_t, int32_t) override { Raise(); }

 private:
  // Being noreturn lets the value-returning overrides above consist of this call alone.
  [[noreturn]] static void Raise() { throw Exception("Reading Excel workbooks is not available in this build"); }
};

TExcelObjectCreator& NativeCreator() {
  // A function-local static is built on first use, so a maker can be registered even during
  // another file's static initialisation.
  static TExcelObjectCreator creator;
  return creator;
}

}  // namespace

void SetNativeExcelObjectCreator(TExcelObjectCreator creator) { NativeCreator() = std::move(creator); }

std::unique_ptr<TExcelObject> NewNativeExcelObject() {
  if (NativeCreator()) return NativeCreator()();
  return std::make_unique<TUnavailableExcelObject>();
}

TAdaptiveExcelReader::TAdaptiveExcelReader() : TAdaptiveExcelReader(nullptr) {}

TAdaptiveExcelReader::TAdaptiveExcelReader(std::unique_ptr<TExcelObject> nativeExcelObject)
    : FAdoExcelObject(std::make_unique<TAdoExcelObject>()),
      FNativeExcelObject(nativeExcelObject ? std::move(nativeExcelObject) : NewNativeExcelObject()) {
  FExcelObject = FAdoExcelObject.get();
}

TAdaptiveExcelReader::~TAdaptiveExcelReader() {
  // FExcelObject only points at one of the two owned objects, so it is cleared before they are
  // freed.
  FExcelObject = nullptr;
  FAdoExcelObject.reset();
  FNativeExcelObject.reset();
}

bool TAdaptiveExcelReader::ChooseAdo() {
  const std::string osArch = GetOSArch();
  const std::string appArch = GetAppArch();
  const std::string excelArch = GetExcelArch();
  const std::string excelVersion = GetExcelVersion();
  TLog::GetGlobalLogger().Debug(Format("OSArch: %s, AppArch: %s, ExcelArch: %s, ExcelVersion: %s. ", osArch.c_str(),
                                       appArch.c_str(), excelArch.c_str(), excelVersion.c_str()));
  // With a 64-bit system, a 64-bit program and 32-bit Excel, the architectures differ and the
  // answer is false.
  return !excelVersion.empty() && (osArch == "x86" || appArch == excelArch);
}

void TAdaptiveExcelReader::LoadFile(const std::string& fileName) {
  // The answer only matters where the OLE DB providers exist; here every
  // workbook goes to the built-in back end.
  ChooseAdo();
  TLogger& log = TLog::GetGlobalLogger();
  FExcelObject = FNativeExcelObject.get();
  log.Debug("Use NativeExcelObject");
  try {
    FExcelObject->Open(fileName);
  } catch (const Exception& e) {
    log.Debug(e.Message());
    // A bare throw passes on the same exception object, so a derived type survives this catch by
    // base reference.
    throw;
  }
}
