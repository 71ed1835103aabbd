#include "HeldReplies.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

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
  QObject::connect(&watch, &QTimer::timeout, &context, [&] {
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
  proxy.Hold(false);
  return seen;
}

TLostLinks::TLostLinks(TMongoConnection& connection) : FConnection(connection) {
  FConnection.OnLostLink = [this](const std::string& text, bool) { FTexts.push_back(text); };
}

TLostLinks::~TLostLinks() { FConnection.OnLostLink = nullptr; }

}  // namespace heldreplies
