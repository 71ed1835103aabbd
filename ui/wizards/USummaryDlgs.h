#pragma once
// The summary pages: the session's description, the rows to convert, the
// errors to allow and the log file; the preview summary adds a preview grid.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "ui/framework/UGrid.h"
#include "ui/framework/UWizardDlg.h"

class TSimpleSummaryDlg : public TSummaryDlg {
  Q_OBJECT
 public:
  explicit TSimpleSummaryDlg(QWidget* parent = nullptr);
  // memSummary's lines := the session's description.
  void ShowSummary(TConvertSession& session) override;

 protected:
  TSimpleSummaryDlg(QWidget* parent, bool preview);
};

class TPreviewSummaryDlg : public TSimpleSummaryDlg {
  Q_OBJECT
 public:
  explicit TPreviewSummaryDlg(QWidget* parent = nullptr);
};
