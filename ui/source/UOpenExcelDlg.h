#pragma once
// The Excel source page: workbook, sheet, header flag and the sheet's first
// rows.
#include "ui/framework/UWizardDlg.h"

class TOpenExcelDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TOpenExcelDlg(QWidget* parent = nullptr);
};
