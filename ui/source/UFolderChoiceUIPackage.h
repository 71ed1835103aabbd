#pragma once
// The folder choice page of the many-file imports: the data folder, the
// file filter, whether sub-folders count, a preview of the files found, and
// moving the files that imported cleanly into another folder afterwards.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "ui/framework/UBalloonHint.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/source/model/UFolderScanner.h"

class TFolderChoiceUIPackage : public TPartUIPackage {
 public:
  // Every control strictly but lblFirstFile, which may be missing.
  void Bind(QWidget* page) override;
  TDirectoryComboEdit* edtDataFolder = nullptr;
  QComboBox* cbbFilter = nullptr;
  QCheckBox* chkRecursive = nullptr;
  QLabel* lblFileCount = nullptr;
  QPushButton* btnPreview = nullptr;
  TBalloonHint* hintPreview = nullptr;
  QCheckBox* chkMoveFiles = nullptr;
  TDirectoryComboEdit* edtMoveToFolder = nullptr;
  QLabel* lblMoveToFolder = nullptr;
  QLabel* lblFirstFile = nullptr;
};

class TFolderChoiceView : public TDataConvertView {
 public:
  explicit TFolderChoiceView(TFolderChoiceUIPackage& package);
  TFolderChoiceUIPackage& Package;

  // The reminder shown after a change of folder, filter or recursion.
  static constexpr const char* PreviewHint = "Click \"Preview\" button to see the chanage";
  static constexpr int PreviewHintMilliseconds = 5000;

  std::string DataFolder() const;
  std::string Filter() const;
  std::string MoveToFolder() const;

  // Scans the folder shown with the filter and recursion shown; the labels
  // show what was found; files found fire the view's change, none give
  // "No " + filter + " file in this folder.".
  void Preview();
  // Next: a data folder; with moving ticked, a move-to folder that exists
  // and is not the data folder; files found (the folder is scanned when no
  // scan was made yet, without firing the view's change).
  bool Validate() override;
  // Shows the counts of a scan made elsewhere (a loaded session).
  void ShowScan(int32_t count, const std::string& firstFile);
  void FocusDataFolder();
  // The view's own scanner (Preview's).
  const TFolderScanner& Scanner() const { return FScanner; }
  TFolderScanner& Scanner() { return FScanner; }

  // Whether two folder texts name one folder: trimmed, "." and ".." and
  // trailing separators resolved, symbolic links followed.
  static bool SameFolder(const std::string& a, const std::string& b);

 private:
  void SelectionChanged(QObject* sender);
  // Preview's scan and labels, without the change.
  void Scan();
  void MoveFilesClicked();
  void FocusMoveToFolder();
  TFolderScanner FScanner;
};
