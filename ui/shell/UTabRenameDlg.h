#pragma once
// Asks for a new name of a document tab.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TTabRenameDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TTabRenameDlg(QWidget* parent = nullptr);
  void OKBtnClick();
  void CancelBtnClick();

  bool Result = false;
  QLabel* lblCurrentName;
  QLineEdit* edtNewName;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};
