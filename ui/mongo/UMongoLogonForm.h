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
  QLabel* lblConnect;

 private:
  bool FUpdating = false;
  bool FBusy = false;
};
