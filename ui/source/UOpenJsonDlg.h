#pragma once
// The JSON source page: data file, the value node, the node tree, the data level, the
// preview grid and the file's text.
#include "ui/framework/UWizardDlg.h"

class TOpenJsonDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TOpenJsonDlg(QWidget* parent = nullptr);
};
