#pragma once
// The update check's answer: "Updates are available …" with the product
// page, "This is the latest version …" with the news page, or why the check
// could not be made. NotifyUpdate starts StartupCheck (at most once a day,
// silent unless a newer version exists) and CheckUpdate starts ManualCheck
// (Help > "Check Update", always answers); both ask the web site on a worker
// thread, while the dialog and the registry values are handled on the
// user-interface thread.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "ui/shell/UHyperLink.h"

class TNotifyUpdateDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TNotifyUpdateDlg(QWidget* parent = nullptr);

  // Start-up: StartupCheck decides on this thread whether a check is due,
  // then asks the site off this thread; returns at once. Nothing without a
  // web site.
  static void NotifyUpdate();
  // Help > "Check Update": ManualCheck.
  static void CheckUpdate();
  // The main window's start-up (the logon, the launcher) holds a start-up
  // notice back; released, a notice that came meanwhile opens over `over`
  // (none: it is dropped, the window is going).
  static void HoldStartupNotice();
  static void ReleaseStartupNotice(QWidget* over);

  void ShowUpdateAvailable(const std::string& remote);
  void ShowLatest();
  void ShowCheckFailed(const std::string& reason);
  void chkNotShowClick();
  void btnCloseClick();

  std::string LocalVersion;
  std::string RemoteVersion;
  QLabel* lblHeader;
  QLabel* lblNotify;
  THyperLink* lblLink;
  QPushButton* btnClose;
  QCheckBox* chkNotShow;
};
