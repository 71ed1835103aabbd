#pragma once
// "Database Information": the application's system information text (the
// system and the connected servers' build information), with Copy.
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

class TMongoInfoDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TMongoInfoDlg(QWidget* parent = nullptr);
  // Fills the memo: the information text, then one empty line. The memo
  // shows WaitingText while the servers are asked (off the window's thread).
  void FormShow();
  static constexpr const char* WaitingText = "Waiting for the server...";
  bool Waiting() const { return FWaiting; }
  // Puts the memo's whole text on the clipboard.
  void btnCopyClick();
  void btnCloseClick() { close(); }

  QTabWidget* pgcInfo;
  QPlainTextEdit* memInfo;
  QPlainTextEdit* memHide;
  QPushButton* btnClose;
  QPushButton* btnCopy;

 protected:
  void showEvent(QShowEvent* event) override;
  // Closed while it waits: the wait is given up, and nothing is said of it.
  void hideEvent(QHideEvent* event) override;

 private:
  bool FWaiting = false;
  bool FGivenUp = false;
};
