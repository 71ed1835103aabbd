#pragma once
// The error report of the windowed application: the message, a screenshot of
// the window that was active and the debug log, which the user may send to
// the maker's web site ("Send Report"; nothing is sent otherwise). The
// server's answer, a known solution for example, opens in the HTML window.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <string_view>

#include "ui/shell/model/UExceptionReportModel.h"

struct TShellTicket;

class TExceptionReportDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TExceptionReportDlg(QWidget* parent = nullptr);
  ~TExceptionReportDlg() override;

  // Shows the report for the message (a screenshot of the active window
  // first), then the server's answer, maximised when a known problem was
  // recognised.
  static void ShowExceptionReport(std::string_view message);

  // Builds the form and posts it off the user-interface thread; the dialog
  // says so meanwhile and stays responsive. An answer closes it with the
  // reply kept; a failure shows an error box and the dialog stays.
  void SendReport();
  void OKBtnClick();
  void chkLogClick();
  void chkScreenshotClick();
  void imgScreenshotClick();
  bool Sending() const { return FTicket != nullptr; }

  std::string Message;
  TReportFields ReportFields;
  std::string Reply;
  std::string ScreenshotFile;

  QLabel* lblMessage;
  QLabel* lblNotify;
  QLabel* imgScreenshot;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QCheckBox* chkScreenshot;
  QCheckBox* chkLog;
  QPlainTextEdit* memLog;

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SendDone(bool ok, const std::string& answerOrError, bool logSent);
  std::shared_ptr<TShellTicket> FTicket;
};

// Copies that rectangle of the screen into a JPEG file (quality 70);
// false when the screen cannot be read there.
bool CaptureScreenArea(int left, int top, int right, int bottom, const std::string& fileName);
// The screenshot of the last report ("" when none was taken).
const std::string& ReportScreenshotFile();
