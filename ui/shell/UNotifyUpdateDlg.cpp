#include "ui/shell/UNotifyUpdateDlg.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <ctime>
#include <functional>
#include <optional>

#include "core/UException.h"
#include "core/USystemUtil.h"
#include "core/UVersionUtil.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/UShellWorker.h"
#include "ui/shell/model/UShellHttp.h"
#include "ui/app/model/UAppSettings.h"
#include "ui/shell/model/USiteSettings.h"
#include "ui/shell/model/UUpdateCheck.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// What one request to the version-check address brought.
struct TCheckResult {
  std::optional<std::string> Remote;  // a version number
  std::string Failure;                // why there is none
};

TCheckResult AskSite(const std::string& url, const std::atomic<bool>& abandon) {
  TCheckResult result;
  try {
    THttpReply reply = HttpGet(url, &abandon);
    if (reply.Status != 200) {
      result.Failure = "the server answered with status " + std::to_string(reply.Status);
    } else if (reply.Body.find_first_not_of(" \t\r\n") == std::string::npos) {
      result.Failure = "the server's answer is empty";
    } else {
      result.Remote = updatecheck::ReadVersionAnswer(reply.Body);
      if (!result.Remote) {
        std::string shown = reply.Body.substr(0, 60);
        result.Failure = "the server's answer \"" + shown + "\" is not a version number";
      }
    }
  } catch (const Exception& e) {
    result.Failure = e.Message();
  }
  return result;
}

// The start-up notice waits while the start-up's own dialogs are open; it
// is shown over the window that lets it go.
bool StartupHeld = false;
std::function<void(QWidget* over)> StartupWaiting;

void ShowAnswer(const char* caption, const std::string& local, const TCheckResult& result, QWidget* over) {
  const bool newer = result.Remote && updatecheck::IsNewVersion(*result.Remote, local);
  TNotifyUpdateDlg dialog(over);
  dialog.setWindowTitle(caption);
  dialog.LocalVersion = local;
  if (newer) {
    dialog.ShowUpdateAvailable(*result.Remote);
  } else if (result.Remote) {
    dialog.ShowLatest();
  } else {
    dialog.ShowCheckFailed(result.Failure);
  }
  if (over) {
    dialog.raise();
    dialog.activateWindow();
  }
  QtUIServices().RunModal(dialog);
  updatecheck::WriteCheckDate(std::time(nullptr));
}

// Asks the version-check address off the user-interface thread and hands
// the local version and the answer to `answered` on it.
void AskSiteThen(std::function<void(const std::string& local, const TCheckResult& result)> answered) {
  const std::string exe = GetAppExeFile();
  const std::string local = GetMajorMinorVersion(exe);
  const std::string url = updatecheck::VersionCheckUrl(GetFileVersion(exe));
  RunOffUIThread([answered, local, url](const std::atomic<bool>& abandon) -> std::function<void()> {
    TCheckResult result = AskSite(url, abandon);
    return [answered, local, result] { answered(local, result); };
  });
}

// The start-up check: nothing when the reminder is off or the last check is
// not a day old; otherwise the site is asked, the date stored, and
// "Upgrade Notify" shown only when a newer version exists.
void StartupCheck() {
  if (!updatecheck::StartupCheckIsDue(std::time(nullptr))) return;
  AskSiteThen([](const std::string& local, const TCheckResult& result) {
    const bool newer = result.Remote && updatecheck::IsNewVersion(*result.Remote, local);
    if (!newer) {
      updatecheck::WriteCheckDate(std::time(nullptr));
      return;
    }
    if (StartupHeld) {
      StartupWaiting = [local, result](QWidget* over) { ShowAnswer("Upgrade Notify", local, result, over); };
      return;
    }
    ShowAnswer("Upgrade Notify", local, result, nullptr);
  });
}

// Help > "Check Update": always answers ("Check Update"), whatever the
// reminder switch says; the date is stored when the answer is closed.
void ManualCheck() {
  AskSiteThen([](const std::string& local, const TCheckResult& result) {
    ShowAnswer("Check Update", local, result, nullptr);
  });
}

}  // namespace

TNotifyUpdateDlg::TNotifyUpdateDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("NotifyUpdateDlg");
  setWindowTitle("Check Update");
  setStyleSheet("QDialog#NotifyUpdateDlg { background-color: #FFFBF0; }");
  auto* layout = new QVBoxLayout(this);
  lblHeader = new QLabel(this);
  lblHeader->setObjectName("lblHeader");
  QFont bold = lblHeader->font();
  bold.setBold(true);
  lblHeader->setFont(bold);
  lblHeader->setWordWrap(true);
  lblHeader->setMinimumWidth(420);
  lblNotify = new QLabel(this);
  lblNotify->setObjectName("lblNotify");
  lblNotify->setWordWrap(true);
  lblLink = new THyperLink(this);
  lblLink->setObjectName("lblLink");
  // The texts carry what the web site answered: shown as they are, never
  // read as markup.
  for (QLabel* label : {lblHeader, lblNotify, static_cast<QLabel*>(lblLink)}) label->setTextFormat(Qt::PlainText);
  chkNotShow = new QCheckBox("Do not remind me again", this);
  chkNotShow->setObjectName("chkNotShow");
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  layout->addWidget(lblHeader);
  layout->addSpacing(8);
  layout->addWidget(lblNotify);
  layout->addWidget(lblLink);
  layout->addSpacing(12);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(chkNotShow);
  bottom->addStretch(1);
  bottom->addWidget(btnClose);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  const std::string remind = updatecheck::ReadNotNotifyUpdate();
  chkNotShow->setChecked(TAppSettings::ReadBoolText(remind));
  connect(chkNotShow, &QCheckBox::clicked, this, [this] { chkNotShowClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TNotifyUpdateDlg::NotifyUpdate() {
  if (updatecheck::VersionCheckUrl("").empty()) return;  // no web site: nothing is contacted
  StartupCheck();
}

void TNotifyUpdateDlg::HoldStartupNotice() { StartupHeld = true; }

void TNotifyUpdateDlg::ReleaseStartupNotice(QWidget* over) {
  StartupHeld = false;
  std::function<void(QWidget*)> waiting;
  waiting.swap(StartupWaiting);
  if (waiting && over) waiting(over);
}

void TNotifyUpdateDlg::CheckUpdate() {
  if (updatecheck::VersionCheckUrl("").empty()) {
    TNotifyUpdateDlg dialog;
    dialog.LocalVersion = GetMajorMinorVersion(GetAppExeFile());
    dialog.ShowCheckFailed("no web site is configured");
    QtUIServices().RunModal(dialog);
    return;
  }
  ManualCheck();
}

void TNotifyUpdateDlg::ShowUpdateAvailable(const std::string& remote) {
  RemoteVersion = remote;
  lblHeader->setText(Q("Updates are available for " + std::string(updatecheck::ProductName) + ", version " + remote));
  lblNotify->setText("Please download and install latest version from ");
  lblLink->URL = TSiteSettings::HomepageUrl();
  lblLink->setText(Q(lblLink->URL));
  lblLink->setVisible(true);
}

void TNotifyUpdateDlg::ShowLatest() {
  lblHeader->setText(
      Q("This is the latest version (" + LocalVersion + ") of " + std::string(updatecheck::ProductName)));
  lblNotify->setText("You can see update news on this page: ");
  lblLink->URL = updatecheck::UpdateNewsUrl();
  lblLink->setText(Q(lblLink->URL));
  lblLink->setVisible(true);
}

void TNotifyUpdateDlg::ShowCheckFailed(const std::string& reason) {
  lblHeader->setText(Q("Could not check for updates: " + reason));
  lblNotify->setText(QString());
  lblNotify->setVisible(false);
  lblLink->URL.clear();
  lblLink->setVisible(false);
}

void TNotifyUpdateDlg::chkNotShowClick() { updatecheck::WriteNotNotifyUpdate(chkNotShow->isChecked() ? "-1" : "0"); }

void TNotifyUpdateDlg::btnCloseClick() { accept(); }
