#pragma once
// The workbook component: it reads one workbook file into its model and
// offers the worksheets with their cell texts. The first bytes of the file
// decide the reader: a ZIP package goes to the XLSX reader the xlsx library
// registers, a compound file or a plain BIFF stream to the BIFF reader.
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "core/UStream.h"
#include "core/UStringList.h"
#include "excel/book/XLSSheetData5.h"
#include "excel/model/XLSUtils5.h"
#include "excel/model/Xw12Manager5.h"

class TBIFF5;
class TXLSClassFactoryImpl;
class TXLSFormulaHandler;

constexpr const char* XLSBNotSupportedMessage =
    "XLSB workbooks are not supported; save the workbook as XLSX or XLS";
constexpr const char* NotAnExcelWorkbookMessage = "The file is not an Excel workbook";

class TXLSBook5 : public TXLSWorkbook {
 public:
  using TCellReadWriteEvent = TXw12Manager::TCellReadWriteEvent;
  using TPasswordEvent = std::function<void(TObject* sender, std::string& password)>;
  using TFunctionEvent = std::function<void(TObject* sender, const std::string& name, double& result)>;
  using TXLSProgressEvent = TXw12Manager::TXLSProgressEvent;
  using TUserFunctionEvent = std::function<void(const std::string& name)>;

  // The model with one empty worksheet.
  explicit TXLSBook5(TObject* owner = nullptr);
  ~TXLSBook5() override;

  // Empties the model and adds n empty worksheets (n within 0 … 255).
  void Reset(int n);
  // ReadFile(Filename).
  void Read();
  // Reads the named file, whatever its extension, by its first bytes.
  void ReadFile(const std::string& name);
  // An XLSX package from the stream; with testZip, a stream without the
  // ZIP signature is read as BIFF instead.
  void ReadXLSXStream(TStream& stream, bool testZip);
  // A BIFF workbook held in a compound file.
  void ReadBIFFStream(std::istream& stream);
  // After every read: worksheets built, model finished, the BIFF sheets'
  // drawings and notes handed to the API holders, the area warnings.
  void AfterRead();
  void ClearSheets() override;
  // Adds the picture to the BIFF sheet's drawing; False without a BIFF read.
  bool AddPicture(int sheetIndex, const TXLSDrawingPicture& picture) override;

  // Properties.
  std::string GetComponentVersion() const { return "5.20.46"; }
  void SetComponentVersion(const std::string& /*value*/) {}
  TExcelVersion GetVersion() const;
  void SetVersion(TExcelVersion value);
  const std::string& GetFilename() const { return FManager->FileName; }
  void SetFilename(const std::string& value) { FManager->FileName = value; }
  bool GetDirectRead() const { return FManager->DirectRead; }
  void SetDirectRead(bool value) { FManager->DirectRead = value; }
  bool GetDirectWrite() const { return FManager->DirectWrite; }
  void SetDirectWrite(bool value) { FManager->DirectWrite = value; }
  TXLSErrorManager* GetErrors() const { return FErrors.get(); }
  TCellReadWriteEvent GetOnReadCell() const { return FManager->OnReadCell; }
  void SetOnReadCell(TCellReadWriteEvent value) { FManager->OnReadCell = std::move(value); }
  TCellReadWriteEvent GetOnWriteCell() const { return FManager->OnWriteCell; }
  void SetOnWriteCell(TCellReadWriteEvent value) { FManager->OnWriteCell = std::move(value); }
  TPasswordEvent GetOnPassword() const { return FOnPassword; }
  void SetOnPassword(TPasswordEvent value) { FOnPassword = std::move(value); }
  TFunctionEvent GetOnFunction() const { return {}; }
  void SetOnFunction(TFunctionEvent /*value*/) {}
  TXLSProgressEvent GetOnProgress() const { return FManager->OnProgress; }
  void SetOnProgress(TXLSProgressEvent value) { FManager->OnProgress = std::move(value); }
  TUserFunctionEvent GetOnUserFunction() const;
  void SetOnUserFunction(TUserFunctionEvent value);

  TXw12Manager* Manager() const { return FManager; }
  TBIFF5* BIFF() const { return FBIFF.get(); }
  // The warnings of the last read (W1006 and W2002 lines, in order).
  const TStringList& LoadWarnings() const { return FLoadWarnings; }

 private:
  void BeginBIFF();
  void CollectWarnings();

  std::unique_ptr<TXLSErrorManager> FErrors;
  std::unique_ptr<TXLSClassFactoryImpl> FClassFactory;
  std::unique_ptr<TXw12Manager> FOwnedManager;
  std::unique_ptr<TXLSFormulaHandler> FFormulaHandler;
  std::unique_ptr<TBIFF5> FBIFF;
  TPasswordEvent FOnPassword;
  // The two BIFF reading options handed to each BIFF read.
  bool FReadVBA = false;
  bool FRawDrawings = false;
  TStringList FLoadWarnings;
  // Messages of the error manager from this position on belong to the read.
  size_t FMessageMark = 0;
};
