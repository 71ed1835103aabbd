#pragma once
// The logon dialog's window: the controls show TMongoLogonControls and are
// copied back before each handler runs. A failed connect shows an error box
// with the server's or socket's message and the dialog stays open for
// another try.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <atomic>
#include <functional>
#include <string>

#include "mongo/UCustomMongoLogonForm.h"

// A combo box that says when its list is about to open.
class TDropDownComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  void showPopup() override;
};

class TMongoLogonForm : public QDialog, public TCustomMongoLogonForm {
  Q_OBJECT
 public:
  TMongoLogonForm();

  // Controls -> TMongoLogonControls.
  void ReadControls();

  void ShowModal() override;
  void UpdateControls() override;
  void FocusServer() override;
  void SetBusyCursor(bool busy) override;
  void CloseForm() override;
  void ShowMessage(const std::string& text) override;
  // Help.html beside the executable with the desktop opener; a missing
  // file gives an error box naming its path.
  void OpenHelp(const std::string& helpFile) override;

  // The handlers as the buttons run them: failures become error boxes.
  void ConnectClicked();
  void DatabaseDropDown();
  // On a worker thread while the dialog answers: the inputs wait, Cancel
  // (or Escape, or the close box) gives the wait up and closes the dialog.
  void RunServerWork(const std::function<void()>& work) override;
  bool ServerWorkCancelled() const override { return FCancelled; }
  // While waiting on the server, the wait is given up first.
  void reject() override;
  // Waiting on the server (RunServerWork).
  bool Waiting() const { return FWaiting; }

  QLabel* lbServer;
  QLineEdit* edServer;
  QLabel* lblPort;
  QSpinBox* edtPort;
  QLabel* lbDatabase;
  TDropDownComboBox* cbbDatabase;
  QLabel* lbUsername;
  QLineEdit* edUsername;
  QLabel* lbPassword;
  QLineEdit* edPassword;
  QCheckBox* chkSavePassword;
  QLabel* Label1;
  QComboBox* cbbRecentDatabases;
  QPushButton* btnConnect;
  QPushButton* btnHelp;
  QPushButton* btnCancel;
  QLabel* lblConnect;

 private:
  // The inputs that would start another exchange are off while one runs.
  void SetWaiting(bool waiting);
  bool FUpdating = false;
  bool FBusy = false;
  bool FWaiting = false;
  // Set by Cancel; the worker's waits on the server look at it.
  std::atomic<bool> FCancel{false};
  bool FCancelled = false;
};
