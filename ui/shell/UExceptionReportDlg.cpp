/*
 * Reports an error to the user and, on request, to the web site. ShowExceptionReport takes the
 * screenshot, fills a local dialog, runs it modally and shows the server's answer once it has
 * closed. Sending goes from SendReport to a worker, which posts the form, and back through
 * SendDone. FTicket is set exactly while a send is pending: it blocks a second one and carries the
 * flag that abandons the first.
 */
#include "ui/shell/UExceptionReportDlg.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "core/UApp.h"
#include "core/UDebugHelper.h"
#include "core/UException.h"
#include "core/USystemUtil.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/UShellWorker.h"
#include "ui/shell/UWebBrowserForm.h"
#include "ui/shell/model/UJpegFile.h"
#include "ui/shell/model/UShellHttp.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
constexpr const char* NotifyText = "Report error and search the solution";
constexpr const char* SendingText = "Sending the report …";
// Kept outside the dialog, so the name can still be asked for after the report has closed.
std::string ScreenshotName;

bool WriteJpeg(const QPixmap& pixmap, const std::string& fileName) {
  if (pixmap.isNull()) return false;
  // RGB888 gives three bytes a pixel, but QImage pads each row to a multiple of four: 10 pixels
  // take 30 bytes in a row of 32. That is why bytesPerLine goes to the writer along with the
  // width.
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB888);
  if (image.isNull() || image.width() == 0 || image.height() == 0) return false;
  try {
    WriteJpegFile(fileName, image.constBits(), image.width(), image.height(), int(image.bytesPerLine()), 70);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

// The active window's picture: the screen's pixels where the platform has a
// readable screen, else the window drawn into a picture of its own.
bool CaptureActiveWindow(QWidget* window, const std::string& fileName) {
  const QRect frame = window->frameGeometry();
  // QRect's right and bottom are the last pixels inside, while CaptureScreenArea takes edges just
  // past the area. A frame with left 100 and width 200 has right 299, so 300 is passed.
  if (CaptureScreenArea(frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1, fileName)) return true;
  return WriteJpeg(window->grab(), fileName);
}

// Called while an error is already being reported, so an Exception here becomes the text itself
// and does not stop the report. Without an application object the text is empty.
std::string SystemInfoText() {
  TApp* app = TApp::InstanceOrNull();
  if (!app) return std::string();
  try {
    return app->SystemInfo();
  } catch (const Exception& e) {
    return e.Message();
  }
}

}  // namespace

const std::string& ReportScreenshotFile() { return ScreenshotName; }

bool CaptureScreenArea(int left, int top, int right, int bottom, const std::string& fileName) {
  // Picks the screen under the top left corner. A window pushed partly off the desktop may have
  // that corner on no screen, and then the primary one is used.
  QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen || right <= left || bottom <= top) return false;
  // The area comes in desktop coordinates, but grabWindow counts from the screen's own corner. On
  // a second screen starting at x 1920, a left edge of 2000 becomes 80.
  const QPoint origin = screen->geometry().topLeft();
  const QPixmap shot = screen->grabWindow(0, left - origin.x(), top - origin.y(), right - left, bottom - top);
  return WriteJpeg(shot, fileName);
}

TExceptionReportDlg::TExceptionReportDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("ExceptionReportDlg");
  setWindowTitle("Error Message");
  auto* layout = new QGridLayout(this);
  lblMessage = new QLabel(this);
  lblMessage->setObjectName("lblMessage");
  lblMessage->setWordWrap(true);
  lblMessage->setMinimumWidth(380);
  QFont bold = lblMessage->font();
  bold.setBold(true);
  lblMessage->setFont(bold);
  lblNotify = new QLabel(NotifyText, this);
  lblNotify->setObjectName("lblNotify");
  lblNotify->setWordWrap(true);
  // The tool tip doubles as the store of the label's resting text: SendDone copies it back after
  // "Sending the report …". Whoever changes one must change the other.
  lblNotify->setToolTip(NotifyText);
  imgScreenshot = new QLabel(this);
  imgScreenshot->setObjectName("imgScreenshot");
  imgScreenshot->setFixedSize(160, 120);
  imgScreenshot->setAlignment(Qt::AlignCenter);
  imgScreenshot->setFrameShape(QFrame::StyledPanel);
  imgScreenshot->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so the picture's mouse releases are caught in eventFilter.
  imgScreenshot->installEventFilter(this);
  chkScreenshot = new QCheckBox("Include Screenshot", this);
  chkScreenshot->setObjectName("chkScreenshot");
  chkScreenshot->setChecked(true);
  chkLog = new QCheckBox("Include Log", this);
  chkLog->setObjectName("chkLog");
  chkLog->setChecked(true);
  memLog = new QPlainTextEdit(this);
  memLog->setObjectName("memLog");
  memLog->setReadOnly(true);
  memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memLog->setMinimumHeight(140);
  OKBtn = new QPushButton("Send Report", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Close", this);
  CancelBtn->setObjectName("CancelBtn");
  // Keeps Close from taking over as the default button when it gets the focus; Enter stays with
  // Send Report.
  CancelBtn->setAutoDefault(false);

  auto* texts = new QVBoxLayout();
  texts->addWidget(lblMessage);
  texts->addWidget(lblNotify);
  texts->addStretch(1);
  layout->addLayout(texts, 0, 0);
  layout->addWidget(imgScreenshot, 0, 1, Qt::AlignTop);
  auto* checks = new QHBoxLayout();
  checks->addWidget(chkScreenshot);
  checks->addWidget(chkLog);
  checks->addStretch(1);
  layout->addLayout(checks, 1, 0, 1, 2);
  layout->addWidget(memLog, 2, 0, 1, 2);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons, 3, 0, 1, 2);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  memLog->setPlainText(Q(TDebugHelper::GetLogText()));
  connect(chkLog, &QCheckBox::clicked, this, [this] { chkLogClick(); });
  connect(chkScreenshot, &QCheckBox::clicked, this, [this] { chkScreenshotClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

// The ticket is shared with the running send, which may outlast the dialog; the flag tells it that
// its result is no longer wanted.
TExceptionReportDlg::~TExceptionReportDlg() {
  if (FTicket) FTicket->Abandon = true;
}

bool TExceptionReportDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgScreenshot && event->type() == QEvent::MouseButtonRelease) imgScreenshotClick();
  return QDialog::eventFilter(watched, event);
}

void TExceptionReportDlg::chkLogClick() { memLog->setVisible(chkLog->isChecked()); }

void TExceptionReportDlg::chkScreenshotClick() { imgScreenshot->setVisible(chkScreenshot->isChecked()); }

void TExceptionReportDlg::imgScreenshotClick() {
  if (!ScreenshotFile.empty()) QtUIServices().OpenDocument(ScreenshotFile);
}

void TExceptionReportDlg::OKBtnClick() { SendReport(); }

// Escape and the window's close button come through here too, so each of these ways out abandons a
// pending send.
void TExceptionReportDlg::reject() {
  // Close while sending abandons the send.
  if (FTicket) {
    FTicket->Abandon = true;
    FTicket.reset();
  }
  QDialog::reject();
}

void TExceptionReportDlg::SendReport() {
  // A send is already on its way; a second one would replace its ticket, and the first could no
  // longer be abandoned.
  if (FTicket) return;
  const std::string url = ReportUrl();
  if (url.empty()) {
    QtUIServices().ShowMessage("The report cannot be sent: no web site is configured.");
    return;
  }
  // Both fields are set anew at each try, so a box cleared after a failed send also empties what
  // the earlier try had put in.
  ReportFields.Set("screenshot", chkScreenshot->isChecked() ? ScreenshotFile : std::string());
  const bool withLog = chkLog->isChecked();
  ReportFields.Set("log", withLog ? TDebugHelper::GetLogText() : std::string());
  std::vector<THttpFormPart> form;
  // The form is built before the button and the label change, so a failure here leaves the dialog
  // ready for another try.
  try {
    form = ReportForm(ReportFields);
  } catch (const Exception& e) {
    QtUIServices().ShowError(e.Message());
    return;
  }
  OKBtn->setEnabled(false);
  lblNotify->setText(SendingText);
  // The dialog can be gone before the post ends. The guarded pointer then turns null, and the
  // closing step below does nothing.
  QPointer<TExceptionReportDlg> self(this);
  // The worker gets copies of the address, the form and the log choice and touches no widget. What
  // it returns is a closure that hands the result to SendDone.
  FTicket = RunOffUIThread([url, form = std::move(form), self, withLog](const std::atomic<bool>& abandon) {
    bool ok = false;
    std::string text;
    try {
      THttpReply reply = HttpPostForm(url, form, &abandon);
      // A status of 400 or more counts as a failure, even with a body: 404 gives the error text,
      // while 200 keeps the body as the reply.
      if (reply.Status >= 400) {
        text = "The report could not be sent: the server answered with status " + std::to_string(reply.Status);
      } else {
        ok = true;
        text = std::move(reply.Body);
      }
    } catch (const Exception& e) {
      text = "The report could not be sent: " + e.Message();
    }
    return std::function<void()>([self, ok, text, withLog] {
      if (self) self->SendDone(ok, text, withLog);
    });
  });
}

void TExceptionReportDlg::SendDone(bool ok, const std::string& answerOrError, bool logSent) {
  // Dropped first, so the dialog no longer counts as sending: a failed report can be sent again,
  // and accept closes it with nothing pending.
  FTicket.reset();
  OKBtn->setEnabled(true);
  lblNotify->setText(lblNotify->toolTip());
  if (!ok) {
    QtUIServices().ShowError(answerOrError);
    return;
  }
  // The log that went with the report is not sent again.
  if (logSent) TDebugHelper::ClearLog();
  Reply = answerOrError;
  accept();
}

void TExceptionReportDlg::ShowExceptionReport(std::string_view message) {
  // Clears the previous report's name, so a failed capture cannot attach an old picture to this
  // report.
  ScreenshotName.clear();
  // The picture is taken before the dialog exists; later the dialog itself could be the active
  // window.
  if (QWidget* window = QApplication::activeWindow()) {
    try {
      const std::string file = GetAppDataDir("Brindlecast") + "screenshot.jpg";
      if (CaptureActiveWindow(window, file)) ScreenshotName = file;
    } catch (const Exception&) {
      // No data folder: the report goes without a screenshot.
    }
  }
  QThread::msleep(300);
  TExceptionReportDlg dialog;
  dialog.Message = std::string(message);
  dialog.ScreenshotFile = ScreenshotName;
  if (!ScreenshotName.empty()) {
    QPixmap picture(Q(ScreenshotName));
    // Fits the picture into the 160 by 120 label without distortion: a 1920 by 1080 window becomes
    // 160 by 90.
    dialog.imgScreenshot->setPixmap(
        picture.scaled(dialog.imgScreenshot->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    dialog.chkScreenshot->setChecked(true);
  } else {
    // setChecked does not emit clicked, so chkScreenshotClick does not run and the picture has to
    // be hidden by hand.
    dialog.chkScreenshot->setChecked(false);
    dialog.imgScreenshot->setVisible(false);
  }
  const std::string caption = ReportMessageCaption(message);
  dialog.lblMessage->setText(Q(caption));
  dialog.lblMessage->setToolTip(Q(caption));
  dialog.ReportFields = NewReportFields(dialog.Message, SystemInfoText());
  TOfficeVersionSolution solution;
  // The message is tried first; the log is searched only when the message matches nothing. A match
  // replaces the label's text and its tool tip together, so the solution is back in place after a
  // failed send.
  if (solution.Find(message) || solution.Find(TDebugHelper::GetLogText())) {
    dialog.lblNotify->setText(Q(solution.SolutionText));
    dialog.lblNotify->setToolTip(Q(solution.SolutionText));
    dialog.ReportFields.Set("keyword", solution.Keyword);
  }
  QtUIServices().RunModal(dialog);
  const std::string keyword = dialog.ReportFields.Value("keyword");
  const std::string reply = dialog.Reply;
  // The reply stays empty when the user closes the dialog without a completed send, and no window
  // opens then. A keyword means a known problem was found.
  if (!reply.empty()) ShowHtml(reply, !keyword.empty());
}
