#pragma once
// The JSON source page: the data file, the structure tree or the file text,
// the value node, the sub-level and the preview grid.
#include "ui/framework/UWizardDlg.h"

class TOpenJsonDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TOpenJsonDlg(QWidget* parent = nullptr);
};
