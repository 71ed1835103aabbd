#include "ui/source/UOpenUrlDlg.h"

#include <QLineEdit>
#include <QProgressBar>

#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UPageLayout.h"

TOpenUrlDlg::TOpenUrlDlg(QWidget* parent) : TWizardDlg(parent) {
  NameForm("TOpenUrlDlg");
  AddStandardButtons();
  QWidget* w = WorkArea();
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblUrl", "URL", w), 0, 0);
  g->addWidget(NewControl<QLineEdit>("edtUrl", w), 0, 1, 1, 2);
  g->addWidget(NewLabel("lblSaveToFile", "Save To File", w), 1, 0);
  g->addWidget(NewControl<QLineEdit>("edtSaveToFileName", w), 1, 1);
  g->addWidget(NewControl<QPushButton>("btnSaveFile", w, "..."), 1, 2);
  auto* progress = NewControl<QWidget>("pgSaveFile", w);
  QGridLayout* p = new QGridLayout(progress);
  p->setContentsMargins(0, 8, 0, 0);
  p->addWidget(NewControl<QLabel>("lblNotify", progress), 0, 0, 1, 2);
  auto* bar = NewControl<QProgressBar>("pbSaveFile", progress);
  bar->setTextVisible(false);
  p->addWidget(bar, 1, 0);
  p->addWidget(NewControl<QLabel>("lblPercent", progress), 1, 1);
  p->addWidget(NewControl<QLabel>("lblMessage", progress), 2, 0, 1, 2);
  p->addWidget(NewControl<QPushButton>("btnStopSave", progress, "Stop"), 3, 0, Qt::AlignLeft);
  p->setColumnStretch(0, 1);
  g->addWidget(progress, 2, 0, 1, 3);
  g->setRowStretch(3, 1);
  g->setColumnStretch(1, 1);
}
