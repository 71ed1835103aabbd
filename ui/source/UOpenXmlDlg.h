#pragma once
// The XML source page: the data file, the element tree or the file text,
// the sub-level and the preview grid.
#include "ui/framework/UWizardDlg.h"

class TOpenXmlDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TOpenXmlDlg(QWidget* parent = nullptr);
};
