/*
 * Lets the user choose a folder, filter and recursion, and keeps the scan result that belongs to
 * them in FScanner. A change to one of these three resets the scanner and labels, so a count above
 * zero means the files were found with the choices now shown. Preview and Validate share Scan, but
 * only Preview fires the view's change. Validate checks the folders first and scans last, and only
 * when the scanner holds no files.
 */
#include "ui/source/UFolderChoiceUIPackage.h"

#include <QLineEdit>
#include <filesystem>
#include <system_error>

#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "ui/framework/UBusyCursor.h"
#include "ui/framework/UControlEvents.h"
#include "ui/framework/UQtUIServices.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void TFolderChoiceUIPackage::Bind(QWidget* page) {
  edtDataFolder = FindControl<TDirectoryComboEdit>(page, "edtDataFolder");
  cbbFilter = FindControl<QComboBox>(page, "cbbFilter");
  chkRecursive = FindControl<QCheckBox>(page, "chkRecursive");
  lblFileCount = FindControl<QLabel>(page, "lblFileCount");
  btnPreview = FindControl<QPushButton>(page, "btnPreview");
  hintPreview = FindControl<TBalloonHint>(page, "hintPreview");
  chkMoveFiles = FindControl<QCheckBox>(page, "chkMoveFiles");
  edtMoveToFolder = FindControl<TDirectoryComboEdit>(page, "edtMoveToFolder");
  lblMoveToFolder = FindControl<QLabel>(page, "lblMoveToFolder");
  // May come back null, so each use of this label tests it first.
  lblFirstFile = FindControlOrNil<QLabel>(page, "lblFirstFile");
}

TFolderChoiceView::TFolderChoiceView(TFolderChoiceUIPackage& package) : Package(package) {
  SetControlEvent(Package.edtDataFolder, "OnEditChange", [this](QObject* s) { SelectionChanged(s); });
  SetControlEvent(Package.cbbFilter, "OnChange", [this](QObject* s) { SelectionChanged(s); });
  SetControlEvent(Package.chkRecursive, "OnClick", [this](QObject* s) { SelectionChanged(s); });
  // Only the three controls that invalidate a scan are registered as change events; the preview
  // button and the move tick are wired without it.
  RegisterEvent(Package.edtDataFolder, "OnEditChange");
  RegisterEvent(Package.cbbFilter, "OnChange");
  RegisterEvent(Package.chkRecursive, "OnClick");
  SetControlEvent(Package.btnPreview, "OnClick", [this](QObject*) { Preview(); });
  SetControlEvent(Package.chkMoveFiles, "OnClick", [this](QObject*) { MoveFilesClicked(); });
}

std::string TFolderChoiceView::DataFolder() const { return Package.edtDataFolder->Directory(); }
std::string TFolderChoiceView::Filter() const { return Package.cbbFilter->currentText().toStdString(); }
std::string TFolderChoiceView::MoveToFolder() const { return Package.edtMoveToFolder->Directory(); }

void TFolderChoiceView::SelectionChanged(QObject*) {
  // Dropping the old result makes the next Validate scan again instead of accepting files found
  // with the earlier choices.
  FScanner.Reset();
  Package.lblFileCount->setText("Files :");
  if (Package.lblFirstFile) Package.lblFirstFile->setText("First File :");
  Package.hintPreview->ShowHint(Package.btnPreview, PreviewHint, PreviewHintMilliseconds);
}

void TFolderChoiceView::MoveFilesClicked() {
  Package.edtMoveToFolder->setEnabled(Package.chkMoveFiles->isChecked());
}

void TFolderChoiceView::ShowScan(int32_t count, const std::string& firstFile) {
  Package.lblFileCount->setText(Q("Files : " + std::to_string(count)));
  if (Package.lblFirstFile) Package.lblFirstFile->setText(Q("First File : " + firstFile));
}

void TFolderChoiceView::Scan() {
  Package.hintPreview->CancelHint();
  {
    // The inner block ends the busy cursor before the message for an empty result can open.
    TBusyCursor busy;
    FScanner.SetFolder(DataFolder());
    FScanner.SetFilter(Filter());
    FScanner.SetRecursive(Package.chkRecursive->isChecked());
    FScanner.Scan();
  }
  ShowScan(FScanner.Count(), FScanner.FirstFile());
  if (FScanner.Count() == 0) QtUIServices().ShowMessage("No " + Filter() + " file in this folder.");
}

void TFolderChoiceView::Preview() {
  Scan();
  // An empty result fires no change; Scan has already told the user.
  if (FScanner.Count() > 0) DoChange(Package.btnPreview);
}

void TFolderChoiceView::FocusDataFolder() {
  if (QLineEdit* edit = Package.edtDataFolder->LineEdit()) edit->setFocus();
  else Package.edtDataFolder->setFocus();
}

void TFolderChoiceView::FocusMoveToFolder() {
  if (QLineEdit* edit = Package.edtMoveToFolder->LineEdit()) edit->setFocus();
  else Package.edtMoveToFolder->setFocus();
}

// Compares the two texts after bringing both to one form. For example, " /data/in/../in/ " is
// trimmed, normalised to "/data/in/" and stripped to "/data/in", so it equals "/data/in".
bool TFolderChoiceView::SameFolder(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  auto canonical = [](const std::string& text) {
    std::error_code ec;
    fs::path p = fs::path(Trim(text)).lexically_normal();
    // Also resolves a path whose last parts do not exist; on an error the lexically normalised
    // text is compared instead.
    fs::path resolved = fs::weakly_canonical(p, ec);
    if (!ec) p = resolved;
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  return canonical(a) == canonical(b);
}

bool TFolderChoiceView::Validate() {
  const std::string folder = DataFolder();
  if (Trim(folder).empty()) {
    QtUIServices().ShowMessage("Please select data folder.");
    FocusDataFolder();
    return false;
  }
  if (Package.chkMoveFiles->isChecked()) {
    const std::string moveTo = MoveToFolder();
    std::string refusal;
    // The tests run from cheap to specific and the first failure gives the message, so SameFolder
    // is asked only about a move-to folder that exists.
    if (Trim(moveTo).empty()) refusal = "Please select Move To Folder.";
    else if (!DirectoryExists(Trim(moveTo))) refusal = "The Move To Folder \"" + moveTo + "\" not exists.";
    else if (SameFolder(moveTo, folder)) refusal = "The Move To Folder can not same to Data Folder.";
    if (!refusal.empty()) {
      QtUIServices().ShowMessage(refusal);
      FocusMoveToFolder();
      return false;
    }
  }
  // Saving the session needs no file in the folder: the run just made may
  // have moved them all.
  if (CheckingToSave()) return true;
  // Only a check: Next reports the change when the page is committed, and
  // a check alone (Save Session over a loaded session) changes nothing the
  // later pages hold.
  if (FScanner.Count() == 0) Scan();
  // A count of zero stands for "not scanned" as well as "nothing found", so an empty folder is
  // scanned again at each attempt. Scan has shown the message by now, which leaves only the focus
  // to set.
  if (FScanner.Count() > 0) return true;
  FocusDataFolder();
  return false;
}
