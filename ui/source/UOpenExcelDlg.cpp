#include "ui/source/UOpenExcelDlg.h"

#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UPageLayout.h"

TOpenExcelDlg::TOpenExcelDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TOpenExcelDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblDataFile", "Data File", w), 0, 0);
  g->addWidget(NewControl<TFilenameComboEdit>("edtDataFile", w), 0, 1, 1, 3);
  g->addWidget(NewLabel("lblSheet", "Sheet", w), 1, 0);
  g->addWidget(NewControl<QComboBox>("cbbSheet", w), 1, 1);
  g->addWidget(NewControl<QCheckBox>("chkHeader", w, "First row is header"), 1, 2);
  g->addWidget(NewControl<TGrid>("grdSheet", w), 2, 0, 1, 4);
  g->addWidget(NewControl<QLabel>("lblRows", w), 3, 0, 1, 4);
  g->setRowStretch(2, 1);
  g->setColumnStretch(1, 1);
}
