#pragma once
// "Map Fields": the column-to-field map of one file of the many-into-many
// import, edited in a grid of its own (include, source field, destination
// field from the collection's fields only, date format, hidden null-if).
#include <QDialog>
#include <QPushButton>

#include "core/UObject.h"
#include "ui/framework/UGrid.h"

class TMapFieldsDlg : public QDialog, public TObject {
  Q_OBJECT
 public:
  explicit TMapFieldsDlg(QWidget* parent = nullptr);

  // Shows the dialog modally; true when it was closed with OK.
  bool Execute();
  void btnOKClick();
  void btnCancelClick();

  bool Result = false;
  TGrid* grdFields;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnSelectAll;
  QPushButton* btnSelectNone;
};
