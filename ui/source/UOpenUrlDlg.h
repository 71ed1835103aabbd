#pragma once
// The URL page of the one-file import: the address, the file it is saved
// to, and the download's progress.
#include "ui/framework/UWizardDlg.h"

class TOpenUrlDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TOpenUrlDlg(QWidget* parent = nullptr);
};
