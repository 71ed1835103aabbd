/*
 * Builds a small dialog that shows a tab's current name above an edit for the new one. It leaves
 * lblCurrentName and edtNewName blank and renames nothing itself. Result starts false and is set
 * only by the two buttons, so a new dialog closed with Escape also reads as cancelled.
 */
#include "ui/shell/UTabRenameDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>

TTabRenameDlg::TTabRenameDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TabRenameDlg");
  setWindowTitle("Rename Tab Name");
  auto* grid = new QGridLayout(this);
  auto* current = new QLabel("Current Tab name: ", this);
  current->setObjectName("lblCurrent");
  lblCurrentName = new QLabel(this);
  lblCurrentName->setObjectName("lblCurrentName");
  auto* newName = new QLabel("New Tab name: ", this);
  newName->setObjectName("lblNewName");
  edtNewName = new QLineEdit(this);
  edtNewName->setObjectName("edtNewName");
  edtNewName->setMinimumWidth(240);
  grid->addWidget(current, 0, 0);
  grid->addWidget(lblCurrentName, 0, 1);
  grid->addWidget(newName, 1, 0);
  grid->addWidget(edtNewName, 1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  grid->addLayout(buttons, 2, 0, 1, 2);
  // The dialog stays at the size its layout asks for and follows it, so a long current name widens
  // the window instead of being cut off.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

// Result is set before accept() ends the dialog. The text of edtNewName is not examined here, so
// an empty or unchanged name also ends with OK.
void TTabRenameDlg::OKBtnClick() {
  Result = true;
  accept();
}

void TTabRenameDlg::CancelBtnClick() {
  Result = false;
  reject();
}
