#pragma once
// The collections page of the many-into-many import: the database's
// collections and the import type.
#include "ui/framework/UWizardDlg.h"

class TDestMongoCollectionListDlg : public TWizardDlg {
  Q_OBJECT
 public:
  explicit TDestMongoCollectionListDlg(QWidget* parent = nullptr);
};
