/*
 * Carries the workbook's path, the sheet and the header flag between the options and the page, and
 * gives the page the options' reader. Loading and saving do nothing until both the page and the
 * options exist.
 */
#include "ui/source/UExcelSourceController.h"

#include "core/URttiUtil.h"

void TExcelSourceController::SetOptions(TDataConvertModel* model) {
  TSourcePageController::SetOptions(model);
  ShareReader();
}

void TExcelSourceController::InitUI() {
  TSourcePageController::InitUI();
  ShareReader();
}

// Called after both SetOptions and InitUI, so the reader reaches the page whichever of the two
// comes last.
void TExcelSourceController::ShareReader() {
  if (PageView()) PageView()->UseReader(PageOptions() ? &PageOptions()->ExcelReader() : nullptr);
}

void TExcelSourceController::SetSourceFile(const std::string& fileName) {
  if (PageView()) PageView()->SetFileName(fileName);
}

TSourceController::TFileLoad TExcelSourceController::LastFileLoad() const {
  // A stopped read also leaves LoadedFile empty, so it is tested first; otherwise it would count
  // as failed.
  const TExcelSourceView* view = PageView();
  if (!view) return TFileLoad::Failed;
  if (view->ReadStopped()) return TFileLoad::Stopped;
  return view->LoadedFile().empty() ? TFileLoad::Failed : TFileLoad::Read;
}

void TExcelSourceController::ReleaseFile() {
  // The page reads with the options' reader: one release serves both.
  if (TExcelSourceView* view = PageView()) view->ReleaseFile();
}

void TExcelSourceController::SaveViewToOptions() {
  TExcelSourceOptions* options = PageOptions();
  TExcelSourceView* view = PageView();
  if (!options || !view) return;
  options->SetSourceFile(view->FileName());
  options->SetSheet(view->SheetText());
  options->Header = view->HeaderChecked();
}

void TExcelSourceController::LoadValues() {
  TExcelSourceOptions* options = PageOptions();
  TExcelSourceView* view = PageView();
  if (!options || !view) return;
  const std::string file = options->SourceFile;
  const std::string sheet = options->Sheet;
  const bool header = options->Header;
  // This reads the workbook and picks a sheet and a guessed header flag; the saved ones must
  // follow to replace them, and SelectSheet needs the filled list.
  view->SetFileName(file);
  view->SelectSheet(sheet);
  view->SetHeader(header);
}

void RegisterExcelSourcePageClasses() {
  TRttiUtil::RegisterClass<TExcelSourceUIPackage>("UExcelSourceUIPackage.TExcelSourceUIPackage");
  TRttiUtil::RegisterClass<TExcelSourceController>("UExcelSourceController.TExcelSourceController");
}
