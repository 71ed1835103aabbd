#include "HeldReplies.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>

#include "mongo/UMongoConnection.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/mongo/UMongoServerWait.h"

namespace heldreplies {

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
      if (now != last || !proxy.Holding()) {
        last = now;
        since = clock::now();
      } else if (clock::now() - since > std::chrono::seconds(StuckSeconds)) {
        stuck = true;
        proxy.Hold(false);
      }
    }
  });
  QObject::connect(&watch, &QTimer::timeout, &context, [&] {
    ++beats;
    if (acted || !TMongoServerWait::Waiting() || !proxy.Holding()) return;
    seen.Waited = true;
    if (TWizardDlg* page = TMongoServerWait::ShownPage(nullptr))
      if (auto* label = page->findChild<QLabel*>("lblServerWait")) seen.Label = label->text();
    if (!posted) {
      posted = true;
      QMetaObject::invokeMethod(
          &context, [&] { seen.Answered = TMongoServerWait::Waiting(); }, Qt::QueuedConnection);
      return;
    }
    if (!seen.Answered) return;
    acted = true;
    whileWaiting();
  });
  proxy.Hold(true);
  watch.start();
  step();
  watch.stop();
  stepDone = true;
  guard.join();
  proxy.Hold(false);
  seen.Stuck = stuck;
  return seen;
}

TLostLinks::TLostLinks(TMongoConnection& connection) : FConnection(connection) {
  FConnection.OnLostLink = [this](const std::string& text, bool) { FTexts.push_back(text); };
}

TLostLinks::~TLostLinks() { FConnection.OnLostLink = nullptr; }

}  // namespace heldreplies
