#pragma once
// The Excel reader that the Excel source creates. It owns two workbook back
// ends, the OLE DB one and the built-in one, and picks one per workbook. The
// OLE DB back end cannot open workbooks on this platform, so every workbook
// is read by the built-in one; the choice is still worked out and logged.
#include <functional>
#include <memory>
#include <string>

#include "excel/source/UAdoExcelObject.h"
#include "excel/source/UExcelReader.h"

// Makes the built-in back end of new adaptive readers.
using TExcelObjectCreator = std::function<std::unique_ptr<TExcelObject>()>;
// Sets the maker of the built-in back end (an empty one restores the
// default). Until the workbook reader is registered, the default back end
// raises "Reading Excel workbooks is not available in this build".
void SetNativeExcelObjectCreator(TExcelObjectCreator creator);
std::unique_ptr<TExcelObject> NewNativeExcelObject();

class TAdaptiveExcelReader : public TExcelReader {
 public:
  // The OLE DB back end, then the built-in one from NewNativeExcelObject;
  // the OLE DB one is current.
  TAdaptiveExcelReader();
  // The same with the given built-in back end.
  explicit TAdaptiveExcelReader(std::unique_ptr<TExcelObject> nativeExcelObject);
  // Frees the OLE DB back end, then the built-in one.
  ~TAdaptiveExcelReader() override;

  TAdoExcelObject* AdoExcelObject() const { return FAdoExcelObject.get(); }
  TExcelObject* NativeExcelObject() const { return FNativeExcelObject.get(); }

  // ChooseAdo, then the built-in back end becomes current ("Use
  // NativeExcelObject" on the debug log) and opens the workbook. Its failure
  // reaches the caller unchanged, its message also logged at debug level.
  void LoadFile(const std::string& fileName) override;
  // Logs "OSArch: %s, AppArch: %s, ExcelArch: %s, ExcelVersion: %s. " at
  // debug level and answers True when an Excel version is known and either
  // the system is 32-bit or the program and Excel have one architecture.
  bool ChooseAdo();

 private:
  std::unique_ptr<TAdoExcelObject> FAdoExcelObject;
  std::unique_ptr<TExcelObject> FNativeExcelObject;
};
