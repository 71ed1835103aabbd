#pragma once
// The MongoDB collection page: collection, load type and the field map.
#include "ui/framework/UWizardDlg.h"

class TSetMongoCollectionDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TSetMongoCollectionDlg(QWidget* parent = nullptr);
};
