/*
 * Looks up the run page's controls by name and keeps plain pointers to them, which are null until
 * Bind.
 */
#include "ui/wizards/UConvertExecuteUIPackage.h"

void TOutputUIPackage::Bind(QWidget* page) {
  pbConvert = FindControl<QProgressBar>(page, "pbConvert");
  lblMessage = FindControl<QLabel>(page, "lblMessage");
  lblNotify = FindControl<QLabel>(page, "lblNotify");
  lblPercent = FindControl<QLabel>(page, "lblPercent");
  memOutput = FindControl<QPlainTextEdit>(page, "memOutput");
}

void TConvertExecuteUIPackage::Bind(QWidget* page) {
  OutputPackage->Bind(page);
  btnView = FindControl<QPushButton>(page, "btnView");
  // FViewLast is not cleared here, so a later Bind to another page gives that button the same
  // caption.
  if (FViewLast) btnView->setText("View Last");
}

void TConvertExecuteUIPackage::SetViewLastCaption() {
  // The wizard may ask before the part is bound; the caption follows then.
  FViewLast = true;
  if (btnView) btnView->setText("View Last");
}
