#include "ui/mongo/UMongoServerWait.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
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
TServerWaitStep* CurrentStep = nullptr;  // window thread only
QPointer<QDialog> ShownBox;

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

// Shows a wait that no page shows (a wizard being made, a session being
// opened) in a small box of its own, once it has lasted a moment: the box
// says what it waits for, takes the input meanwhile, and its Cancel (or
// Escape, or closing it) gives the wait up. A busy cursor from the start.
class TBoxWaitScope {
 public:
  TBoxWaitScope(const QString& text, const std::shared_ptr<std::atomic<bool>>& cancel) {
    auto* box = new QDialog(QApplication::activeWindow());
    box->setObjectName("ServerWaitDlg");
    box->setWindowTitle("Brindlecast");
    box->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(box);
    auto* label = new QLabel(text, box);
    label->setObjectName("lblServerWait");
    layout->addWidget(label);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* btnCancel = new QPushButton("Cancel", box);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    QObject::connect(btnCancel, &QPushButton::clicked, box, &QDialog::reject);
    QObject::connect(box, &QDialog::rejected, box, [cancel] { *cancel = true; });
    FBox = box;
    QTimer::singleShot(ShowAfterMs, box, [box] {
      box->show();
      box->raise();
      box->activateWindow();
      ShownBox = box;
    });
    QApplication::setOverrideCursor(Qt::BusyCursor);
  }
  ~TBoxWaitScope() {
    QApplication::restoreOverrideCursor();
    delete FBox.data();
  }
  TBoxWaitScope(const TBoxWaitScope&) = delete;
  TBoxWaitScope& operator=(const TBoxWaitScope&) = delete;

  static constexpr int ShowAfterMs = 300;

 private:
  QPointer<QDialog> FBox;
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

TServerWaitStep::TServerWaitStep() : FOuter(CurrentStep) { CurrentStep = this; }

TServerWaitStep::~TServerWaitStep() {
  if (FGivenUp && FOuter) FOuter->FGivenUp = true;
  CurrentStep = FOuter;
}

QDialog* TMongoServerWait::WaitBox() { return ShownBox && ShownBox->isVisible() ? ShownBox.data() : nullptr; }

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
  // A page the user does not see (its wizard not shown yet) shows no wait.
  for (QWidget* w = control; w; w = w->parentWidget())
    if (auto* page = qobject_cast<TWizardDlg*>(w)) return page->isVisible() ? page : nullptr;
  return nullptr;
}

bool TMongoServerWait::Run(QWidget* control, const std::function<void()>& work) {
  if (!QCoreApplication::instance() || !TWindowThreadRelay::OnWindowThread()) {
    std::lock_guard<std::timed_mutex> lock(LogonConnectionCallLock());
    work();
    return true;
  }
  if (CurrentStep && CurrentStep->FGivenUp) return false;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const std::string server =
      TargetMongoObjectFactory ? TargetMongoObjectFactory->Connection().ServerText() : std::string();
  ++WaitDepth;
  std::exception_ptr failure;
  {
    TWizardDlg* page = ShownPage(control);
    std::optional<TPageWaitScope> onPage;
    std::optional<TBoxWaitScope> inBox;
    if (page)
      onPage.emplace(page, WaitingText(server), cancel);
    else
      inBox.emplace(WaitingText(server), cancel);
    failure = RunWhileWindowAnswers(
        [&work, cancel] { CallOnLogonConnection(work, *cancel); }, *cancel);
  }
  --WaitDepth;
  if (*cancel) {
    if (CurrentStep) CurrentStep->FGivenUp = true;
    return false;
  }
  if (failure) std::rethrow_exception(failure);
  return true;
}

bool GuardServerWait(QWidget* control, const std::string& what, const std::function<void()>& work) {
  bool done = false;
  const bool ran = GuardUserInput(what, [&] { done = TMongoServerWait::Run(control, work); });
  return ran && done;
}
