#pragma once
// The Excel source page's controller: the workbook, the sheet and the header
// flag between the page and the Excel source options.
#include <string>

#include "excel/source/UExcelSourceOptions.h"
#include "ui/source/UExcelSourceUIPackage.h"
#include "ui/source/USourcePageShape.h"

class TExcelSourceController
    : public TSourcePageController<TExcelSourceOptions, TExcelSourceUIPackage, TExcelSourceView> {
 public:
  // The base behaviour; the page then lists and previews with the options'
  // reader, so that a chosen workbook is read once.
  void SetOptions(TDataConvertModel* model) override;
  void InitUI() override;
  // The file into the page as if the user had chosen it.
  void SetSourceFile(const std::string& fileName) override;
  bool ReadsFileOffThread() const override { return true; }
  TFileLoad LastFileLoad() const override;
  void ReleaseFile() override;
  // File, sheet text and header flag into the model.
  void SaveViewToOptions() override;
  TExcelSourceView* ExcelView() const { return PageView(); }
  TExcelSourceOptions* ExcelOptions() const { return PageOptions(); }

 protected:
  // The saved file, then the saved sheet, then the saved header flag; the
  // saved values are copied first, so nothing the page does meanwhile can
  // change them.
  void LoadValues() override;

 private:
  void ShareReader();
};

// Registers the Excel page's package and controller by qualified name.
void RegisterExcelSourcePageClasses();
