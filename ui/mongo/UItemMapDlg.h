#pragma once
// The file-to-collection page of the many-into-many import: per file its
// collection, fields, last result and rows.
#include "ui/framework/UWizardDlg.h"

class TItemMapDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TItemMapDlg(QWidget* parent = nullptr);
};
