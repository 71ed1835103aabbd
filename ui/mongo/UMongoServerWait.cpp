#include "ui/mongo/UMongoServerWait.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "core/UExceptionStat.h"
#include "core/URunStop.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/UWindowThreadRelay.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/framework/UWizardHost.h"

namespace {

int WaitDepth = 0;  // window thread only

TWizardDlg* CurrentPageOf(QWidget* window) {
  auto* host = qobject_cast<TWizardHost*>(window);
  return host && host->isVisible() ? host->CurrentPage() : nullptr;
}

// Shows the wait on a page while it lives: the label beside the buttons,
// the work area without input, Back and Cancel giving the wait up.
class TPageWaitScope {
 public:
  TPageWaitScope(TWizardDlg* page, const QString& text, const std::shared_ptr<std::atomic<bool>>& cancel)
      : FPage(page) {
    if (!page || page->Working()) {
      FPage = nullptr;  // a wait inside another work: that one's Back holds
      return;
    }
    page->BeginWork([cancel] { *cancel = true; });
    FWork = page->WorkArea();
    FFocus = QApplication::focusWidget();
    if (FWork) {
      FWorkEnabled = FWork->isEnabled();
      FWork->setEnabled(false);
    }
    if (auto* buttons = page->ButtonPanel() ? qobject_cast<QBoxLayout*>(page->ButtonPanel()->layout()) : nullptr) {
      FLabel = new QLabel(text, page->ButtonPanel());
      FLabel->setObjectName("lblServerWait");
      buttons->insertWidget(0, FLabel);
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
  }
  ~TPageWaitScope() {
    if (!FPage) return;
    QApplication::restoreOverrideCursor();
    delete FLabel.data();
    if (FWork) FWork->setEnabled(FWorkEnabled);
    if (FFocus && FFocus->isEnabled() && FFocus->isVisible()) FFocus->setFocus();
    // Back or Cancel asked meanwhile take effect now.
    if (FPage) FPage->EndWork();
  }
  TPageWaitScope(const TPageWaitScope&) = delete;
  TPageWaitScope& operator=(const TPageWaitScope&) = delete;

 private:
  QPointer<TWizardDlg> FPage;
  QPointer<QWidget> FWork;
  QPointer<QWidget> FFocus;
  QPointer<QLabel> FLabel;
  bool FWorkEnabled = true;
};

}  // namespace

std::timed_mutex& LogonConnectionCallLock() {
  static std::timed_mutex lock;
  return lock;
}

void CallOnLogonConnection(const std::function<void()>& work, const std::atomic<bool>& cancel) {
  std::unique_lock<std::timed_mutex> lock(LogonConnectionCallLock(), std::defer_lock);
  while (!lock.try_lock_for(std::chrono::milliseconds(50)))
    if (cancel) throw Exception("Waiting for the server was cancelled");
  if (!cancel) work();
}

QString TMongoServerWait::WaitingText(const std::string& server) {
  return QString("Waiting for the server %1 \u2026").arg(QString::fromStdString(server));
}

bool TMongoServerWait::Waiting() { return WaitDepth > 0; }

TWizardDlg* TMongoServerWait::ShownPage(QWidget* control) {
  if (control)
    if (TWizardDlg* page = CurrentPageOf(control->window())) return page;
  // A page not shown yet is in no window: the wizard's window is the one
  // the user works in.
  if (TWizardDlg* page = CurrentPageOf(QApplication::activeModalWidget())) return page;
  if (TWizardDlg* page = CurrentPageOf(QApplication::activeWindow())) return page;
  TWizardDlg* found = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (TWizardDlg* page = CurrentPageOf(top)) found = page;
  if (found) return found;
  for (QWidget* w = control; w; w = w->parentWidget())
    if (auto* page = qobject_cast<TWizardDlg*>(w)) return page;
  return nullptr;
}

bool TMongoServerWait::Run(QWidget* control, const std::function<void()>& work) {
  if (!QCoreApplication::instance() || !TWindowThreadRelay::OnWindowThread()) {
    std::lock_guard<std::timed_mutex> lock(LogonConnectionCallLock());
    work();
    return true;
  }
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const std::string server =
      TargetMongoObjectFactory ? TargetMongoObjectFactory->Connection().ServerText() : std::string();
  ++WaitDepth;
  std::exception_ptr failure;
  {
    TPageWaitScope shown(ShownPage(control), WaitingText(server), cancel);
    failure = RunWhileWindowAnswers(
        [&work, cancel] { CallOnLogonConnection(work, *cancel); }, *cancel);
  }
  --WaitDepth;
  if (*cancel) return false;
  if (failure) std::rethrow_exception(failure);
  return true;
}

bool GuardServerWait(QWidget* control, const std::string& what, const std::function<void()>& work) {
  bool done = false;
  const bool ran = GuardUserInput(what, [&] { done = TMongoServerWait::Run(control, work); });
  return ran && done;
}
