#pragma once
// The "Save Session" dialog: the session file's name (a bare name goes into
// the Brindlecast folder under My Documents), and the batch-file button.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "core/USessionManager.h"
#include "ui/framework/UFilenameComboEdit.h"

class TSessionSaveDlg : public QDialog, public ISessionSaveDlg {
  Q_OBJECT
 public:
  explicit TSessionSaveDlg(QWidget* parent = nullptr);

  void SetFileName(const std::string& fileName) override;
  std::string FileName() const override;
  void SetFilter(const std::string& filter) override;
  void SetDefaultExt(const std::string& ext) override;
  void SetDescription(const std::string& text) override;
  // Shows the dialog modally; answers Saved.
  bool Execute() override;
  bool MakeBatch() const override { return FMakeBatch; }
  bool Saved() const { return FSaved; }

  // Completes the name (folder, blanks, extension) into the edit and makes
  // sure the file can be written; shows the reason and focuses the edit when
  // not.
  bool CheckSessionFile();

  void btnSaveClick();
  void btnBatchClick();
  void btnCancelClick();

  TFilenameComboEdit* edtSessionFile;
  QLabel* lblSessionDesc;
  QPushButton* btnSave;
  QPushButton* btnCancel;
  QPushButton* btnBatch;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitHeightToWidth(int width);
  bool FSaved = false;
  bool FMakeBatch = false;
};

// Registers the dialog under "USessionSaveDlg.TSessionSaveDlg".
void RegisterSessionSaveDlg();
