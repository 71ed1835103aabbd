/*
 * Runs a window action while a proxy holds back the server's reply, and records what the window
 * showed and refused meanwhile. WhileReplyHeld does the holding: the step runs on the window
 * thread, a timer there acts once the wait is under way, and a guard thread frees a reply that
 * blocks the event loop. OpenWhileReplyHeld uses it for opening a session and fills the record
 * that ExpectOpeningWaitedAsAUserSeesIt checks.
 */
#include "HeldReplies.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "GuiChecks.h"
#include "ScriptedServices.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/framework/UWizardHost.h"
#include "ui/mongo/UMongoServerWait.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/USelectSourceFileTypeDlg.h"

namespace heldreplies {

// With givenUp no wizard may have opened and the page name must be empty; otherwise exactly one
// opened, on the given page. Either way the wait must be over and the connection still there.
void ExpectOpeningWaitedAsAUserSeesIt(const TOpeningSeen& seen, TMainForm& form, const std::string& serverText,
                                      bool givenUp, const std::string& page) {
  EXPECT_FALSE(seen.Wait.Stuck) << "the window waited on the server on its own thread";
  EXPECT_TRUE(seen.Wait.Waited);
  EXPECT_TRUE(seen.BoxShown);
  EXPECT_EQ(seen.BoxText, TMongoServerWait::WaitingText(serverText));
  EXPECT_TRUE(seen.OpenRefused);
  EXPECT_TRUE(seen.ImportRefused);
  EXPECT_TRUE(seen.LogoffRefused);
  EXPECT_EQ(seen.Wizards, givenUp ? 0 : 1);
  EXPECT_EQ(seen.WizardPage.toStdString(), givenUp ? std::string() : page);
  EXPECT_EQ(TMongoServerWait::WaitBox(), nullptr);
  EXPECT_FALSE(TMongoServerWait::Waiting());
  EXPECT_TRUE(form.actLogoff->isEnabled());
  EXPECT_TRUE(TargetMongoObjectFactory->Connection().Wire);
  EXPECT_TRUE(form.lblConnection->text().isEmpty()) << form.lblConnection->text().toStdString();
}

TWaitSeen WhileReplyHeld(testsupport::WireProxy& proxy, const std::function<void()>& step,
                         const std::function<void()>& whileWaiting) {
  TWaitSeen seen;
  bool posted = false, acted = false;
  QObject context;
  QTimer watch;
  watch.setInterval(20);
  std::atomic<int64_t> beats{0};
  std::atomic<bool> stepDone{false}, stuck{false};
  // Beats while the window thread handles its events; a held reply that
  // stops them for long is one the window thread itself waits for.
  std::thread guard([&] {
    using clock = std::chrono::steady_clock;
    int64_t last = -1;
    clock::time_point since = clock::now();
    while (!stepDone) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const int64_t now = beats;
      // The clock restarts on a new beat or when nothing is held, so only an unbroken silence
      // during a hold counts. Beats come every 20 ms and are sampled every 50, so a live event
      // loop shows a change at nearly every look.
      if (now != last || !proxy.Holding()) {
        last = now;
        since = clock::now();
      } else if (clock::now() - since > std::chrono::seconds(StuckSeconds)) {
        stuck = true;
        // Letting the reply go lets a blocked step return; otherwise the join below would never be
        // reached.
        proxy.Hold(false);
      }
    }
  });
  QObject::connect(&watch, &QTimer::timeout, &context, [&] {
    ++beats;
    if (acted || !TMongoServerWait::Waiting() || !proxy.Holding()) return;
    seen.Waited = true;
    if (TWizardDlg* page = TMongoServerWait::ShownPage(nullptr)) {
      if (auto* label = page->findChild<QLabel*>("lblServerWait")) seen.Label = label->text();
    } else if (QDialog* box = TMongoServerWait::WaitBox()) {
      if (auto* label = box->findChild<QLabel*>("lblServerWait")) seen.Label = label->text();
    }
    // The first tick that sees the wait only posts a queued call. Answered becomes true if that
    // call runs while the wait is still on, which shows that posted events are handled, and a
    // later tick then goes on to whileWaiting.
    if (!posted) {
      posted = true;
      QMetaObject::invokeMethod(
          &context, [&] { seen.Answered = TMongoServerWait::Waiting(); }, Qt::QueuedConnection);
      return;
    }
    if (!seen.Answered) return;
    // Set before the call, so whileWaiting runs at most once and later ticks only beat.
    acted = true;
    whileWaiting();
  });
  proxy.Hold(true);
  watch.start();
  // The step occupies this thread, so the timer ticks during it only if the step runs events
  // itself.
  step();
  watch.stop();
  // Must come before the join, as it is what ends the guard's loop.
  stepDone = true;
  guard.join();
  proxy.Hold(false);
  seen.Stuck = stuck;
  return seen;
}

TOpeningSeen OpenWhileReplyHeld(testsupport::WireProxy& proxy, TMainForm& form, TScriptedUIServices& services,
                                const std::function<void()>& open, bool giveUp,
                                const std::function<void()>& asClosing) {
  TOpeningSeen seen;
  // A wizard that opens is noted and closed by its Cancel.
  QTimer wizards;
  wizards.setInterval(50);
  QObject::connect(&wizards, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* host = qobject_cast<TWizardHost*>(top);
      // The "noted" property keeps a wizard that is still open at the next tick from being counted
      // twice.
      if (!host || !host->isVisible() || !host->CurrentPage() || host->property("noted").toBool()) continue;
      host->setProperty("noted", true);
      ++seen.Wizards;
      if (seen.WizardPage.isEmpty()) seen.WizardPage = host->CurrentPage()->objectName();
      if (asClosing) asClosing();
      if (auto* cancel = host->CurrentPage()->findChild<QPushButton*>("btnCancel")) cancel->click();
    }
  });
  wizards.start();
  seen.Wait = WhileReplyHeld(proxy, open, [&] {
    if (!WaitUntil([] { return TMongoServerWait::WaitBox() != nullptr; }, 5000, "the waiting box")) return;
    // A QPointer turns null if the box is deleted by one of the actions below, which is checked
    // before the box is used again.
    QPointer<QDialog> box = TMongoServerWait::WaitBox();
    (void)box->grab();  // painted as the screen shows it
    seen.BoxShown = box->isVisible();
    if (auto* label = box->findChild<QLabel*>("lblServerWait")) seen.BoxText = label->text();
    // A second Open Session: the scripted file dialog would note the call.
    const size_t calls = services.Calls().size();
    form.actOpenFolderToCollectionsSession->trigger();
    form.actOpenFileToCollectionSession->trigger();
    seen.OpenRefused = services.Calls().size() == calls;
    // A second Import: a source type dialog that opens is noted and closed.
    QObject context;
    bool sourceDialog = false;
    // The timer can fire only if the trigger below runs an event loop, as a modal dialog does. If
    // the trigger just returns, sourceDialog stays false.
    QTimer::singleShot(0, &context, [&] {
      if (auto* dlg = qobject_cast<TSelectSourceFileTypeDlg*>(QApplication::activeModalWidget())) {
        sourceDialog = true;
        dlg->reject();
      }
    });
    form.actImportFolderToCollections->trigger();
    seen.ImportRefused = !sourceDialog;
    form.actLogoff->trigger();
    // Refused means the trigger changed nothing: the action is still enabled and the connection
    // still has its Wire.
    seen.LogoffRefused = form.actLogoff->isEnabled() && TargetMongoObjectFactory->Connection().Wire;
    if (!box) return;
    if (giveUp) {
      box->activateWindow();
      // The reply is still held here, so the wait has to end by the key alone; WhileReplyHeld lets
      // go after the step returns.
      QTest::keyClick(box.data(), Qt::Key_Escape);
    } else {
      proxy.Hold(false);
    }
  });
  // The wizard let go shows; closed by the timer.
  if (!giveUp) (void)WaitUntil([&] { return seen.Wizards > 0; }, 10000, "the wizard");
  // Leaves the 50 ms timer a few more ticks, so a late or second wizard is still counted and
  // closed.
  QTest::qWait(200);
  wizards.stop();
  return seen;
}

TLostLinks::TLostLinks(TMongoConnection& connection) : FConnection(connection) {
  FConnection.OnLostLink = [this](const std::string& text, bool) { FTexts.push_back(text); };
}

// The handler captures this object, so it must be cleared before the object goes. It is set to
// null, not to an earlier handler.
TLostLinks::~TLostLinks() { FConnection.OnLostLink = nullptr; }

}  // namespace heldreplies
