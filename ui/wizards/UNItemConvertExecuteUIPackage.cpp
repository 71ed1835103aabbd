/*
 * Finds the run page's controls by name and keeps pointers to them, binding the shared controls
 * first and then just one of the two batch parts.
 */
#include "ui/wizards/UNItemConvertExecuteUIPackage.h"

void TGridBatchOutputUIPackage::Bind(QWidget* page) { grdTables = FindControl<TGrid>(page, "grdTables"); }

void TProgressBatchOutputUIPackage::Bind(QWidget* page) {
  pbBatch = FindControl<QProgressBar>(page, "pbBatch");
  lblBatchMessage = FindControl<QLabel>(page, "lblBatchMessage");
  lblBatchNotify = FindControl<QLabel>(page, "lblBatchNotify");
  lblBatchPercent = FindControl<QLabel>(page, "lblBatchPercent");
}

TNItemConvertExecuteUIPackage::TNItemConvertExecuteUIPackage()
    : GridBatchOutputPackage(std::make_unique<TGridBatchOutputUIPackage>()),
      ProgressBatchOutputPackage(std::make_unique<TProgressBatchOutputUIPackage>()) {}

TNItemConvertExecuteUIPackage::~TNItemConvertExecuteUIPackage() = default;

void TNItemConvertExecuteUIPackage::Bind(QWidget* page) {
  TConvertExecuteUIPackage::Bind(page);
  // The presence of this one control decides the branch. The other part is not bound and its
  // pointers stay null after a first Bind, so HasGrid must be asked before using either.
  if (FindComponentOrNil(page, "grdTables")) {
    GridBatchOutputPackage->Bind(page);
    FHasGrid = true;
  } else {
    ProgressBatchOutputPackage->Bind(page);
    FHasGrid = false;
  }
}
