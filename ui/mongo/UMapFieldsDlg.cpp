/*
 * Lays out the modal field-map dialog and tells the caller how it was closed. Execute clears
 * Result, runs the dialog and returns Result, which only the OK handler sets to true. The grid
 * starts without rows; a mapper fills it through the public controls before Execute runs.
 */
#include "ui/mongo/UMapFieldsDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>

#include "ui/framework/UPageLayout.h"
#include "ui/framework/UQtUIServices.h"

TMapFieldsDlg::TMapFieldsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("MapFieldsDlg");
  setWindowTitle("Map Fields");
  auto* grid = new QGridLayout(this);
  grdFields = NewControl<TGrid>("grdFields", this);
  grdFields->SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 60},
                         {"clmSourceField", "Source Field", TGridColumnKind::Text, 180},
                         {"clmDestField", "Destination Field", TGridColumnKind::List, 180},
                         {"clmDateFormat", "Date Format", TGridColumnKind::PickList, 120},
                         {"clmNullIf", "NULLIF", TGridColumnKind::Text, 80, false}});
  // The date format is typed into a combo box that offers nothing.
  grdFields->SetPickList(3, QStringList());
  grdFields->horizontalHeader()->setStretchLastSection(true);
  grdFields->setMinimumSize(580, 300);
  grid->addWidget(grdFields, 0, 0, 1, 5);
  btnSelectAll = NewControl<QPushButton>("btnSelectAll", this, "Select All");
  btnSelectNone = NewControl<QPushButton>("btnSelectNone", this, "Select None");
  btnOK = NewControl<QPushButton>("btnOK", this, "OK");
  btnOK->setDefault(true);
  btnCancel = NewControl<QPushButton>("btnCancel", this, "Cancel");
  grid->addWidget(btnSelectAll, 1, 0);
  grid->addWidget(btnSelectNone, 1, 1);
  // Column 2 holds no button and takes the spare width, which keeps the two selection buttons on
  // the left and OK and Cancel on the right.
  grid->setColumnStretch(2, 1);
  grid->addWidget(btnOK, 1, 3);
  grid->addWidget(btnCancel, 1, 4);
  grid->setRowStretch(0, 1);
  resize(640, 420);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

bool TMapFieldsDlg::Execute() {
  // One dialog object can be run many times. Escape calls reject without btnCancelClick, so an OK
  // from an earlier run has to be cleared here.
  Result = false;
  QtUIServices().RunModal(*this);
  return Result;
}

void TMapFieldsDlg::btnOKClick() {
  Result = true;
  accept();
}

void TMapFieldsDlg::btnCancelClick() {
  Result = false;
  reject();
}
