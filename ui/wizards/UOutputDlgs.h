#pragma once
// The run pages: progress bar, percent, notice and message lines and the
// output memo; the N-file page adds a bar that counts files. Back, Stop,
// Close, Save Session and View.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "ui/framework/UWizardDlg.h"

class TOutputDlg : public TConvertDlg {
  Q_OBJECT
 public:
  explicit TOutputDlg(QWidget* parent = nullptr);
  // Back, Close, Save Session and View off; Stop on.
  void BeginConvert() override;
  // The reverse.
  void EndConvert() override;

  void btnStopClick();
  void btnSaveConfigClick();
  void btnViewClick();
  void btnCloseClick();

 protected:
  TOutputDlg(QWidget* parent, bool batch);
};

class TOutputAllDlg : public TOutputDlg {
  Q_OBJECT
 public:
  explicit TOutputAllDlg(QWidget* parent = nullptr);
};
