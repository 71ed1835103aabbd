#pragma once
// Shows the debug log.
#include <QDialog>
#include <QPlainTextEdit>

class TLogViewerForm : public QDialog {
  Q_OBJECT
 public:
  explicit TLogViewerForm(QWidget* parent = nullptr);
  // The memo := the debug log's text.
  void ShowDebugLog();
  QPlainTextEdit* memLog;

 protected:
  void showEvent(QShowEvent* event) override;
};
