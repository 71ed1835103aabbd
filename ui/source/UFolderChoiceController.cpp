/*
 * Carries the folder choices between the page's view and the many-file options. SetOptions and
 * InitUI supply the two ends, and both transfer methods do nothing until each is there. Loading
 * writes the controls with the view's events quiet, then shows the count and first file of the
 * options' own scanner.
 */
#include "ui/source/UFolderChoiceController.h"

#include "core/URttiUtil.h"
#include "core/USysUtils.h"
#include "ui/framework/UQtUIServices.h"

void TFolderChoiceController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  // A null model clears the typed pointer too, which turns saving and loading into no-ops.
  FFolderOptions = model ? &CheckedCast<TFolderChoiceOptions>(*model) : nullptr;
}

void TFolderChoiceController::InitUI() {
  auto& part = CheckedCast<TFolderChoiceUIPackage>(*UIPart());
  auto view = std::make_unique<TFolderChoiceView>(part);
  // The raw pointer is taken before the move hands the view over; FFolderView does not own it.
  FFolderView = view.get();
  SetView(std::move(view));
}

void TFolderChoiceController::SaveViewToOptions() {
  if (!FFolderOptions || !FFolderView) return;
  TFolderChoiceUIPackage& p = FFolderView->Package;
  FFolderOptions->DataFolder = FFolderView->DataFolder();
  FFolderOptions->Filter = FFolderView->Filter();
  FFolderOptions->Recursive = p.chkRecursive->isChecked();
  FFolderOptions->MoveFiles = p.chkMoveFiles->isChecked();
  FFolderOptions->MoveToFolder = FFolderView->MoveToFolder();
}

void TFolderChoiceController::LoadOptionsToView() {
  if (!FFolderOptions || !FFolderView) return;
  TFolderChoiceView& v = *FFolderView;
  TFolderChoiceUIPackage& p = v.Package;
  // Without this, filling the folder, filter and recursion controls would run SelectionChanged,
  // which wipes the labels and pops up the preview hint.
  TDataConvertView::TQuiet quiet(&v);
  if (Trim(FFolderOptions->DataFolder).empty()) {
    QtUIServices().ShowMessage("Please select a data folder.");
    v.FocusDataFolder();
  } else {
    p.edtDataFolder->SetDirectory(FFolderOptions->DataFolder);
  }
  p.cbbFilter->setEditText(QString::fromStdString(FFolderOptions->Filter));
  p.chkRecursive->setChecked(FFolderOptions->Recursive);
  p.chkMoveFiles->setChecked(FFolderOptions->MoveFiles);
  // Set directly from the option, so the box matches the tick without MoveFilesClicked having to
  // run.
  p.edtMoveToFolder->setEnabled(FFolderOptions->MoveFiles);
  p.edtMoveToFolder->SetDirectory(FFolderOptions->MoveToFolder);
  // The options' own scan (a folder that went away counts no files here;
  // Next scans again and says so).
  v.ShowScan(FFolderOptions->Scanner().Count(), FFolderOptions->GetFirstFile());
  v.Scanner().Reset();
}

void RegisterFolderChoicePageClasses() {
  TRttiUtil::RegisterClass<TFolderChoiceUIPackage>("UFolderChoiceUIPackage.TFolderChoiceUIPackage");
  TRttiUtil::RegisterClass<TFolderChoiceController>("UFolderChoiceController.TFolderChoiceController");
}
