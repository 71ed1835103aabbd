#pragma once
// The XML source page: data file, the node tree, the data level, the
// preview grid and the file's text.
#include "ui/framework/UWizardDlg.h"

class TOpenXmlDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TOpenXmlDlg(QWidget* parent = nullptr);
};
