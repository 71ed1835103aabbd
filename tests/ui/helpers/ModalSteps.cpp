/*
 * Watches for modal windows by polling with timers, which keep firing inside a modal window's own
 * event loop while the code that opened it is blocked. WhenModal's timer lives until its step
 * answers true; WatchModals' timer belongs to the application object and goes on for as long as
 * that lives.
 */
#include "ModalSteps.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <memory>

void WhenModal(const std::function<bool(QWidget* modal)>& step) {
  // No parent owns this timer: it is freed only after the step answers true, and until then the
  // step sees every modal window that a tick finds.
  auto* timer = new QTimer();
  timer->setInterval(15);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // No second tick while the step runs (it may open windows of its own).
    timer->stop();
    if (step(modal)) {
      timer->deleteLater();
    } else {
      timer->start();
    }
  });
  timer->start();
}

std::string DescribeModal(QWidget* modal) {
  if (!modal) return "no window";
  std::string s = modal->metaObject()->className();
  s += " \"" + modal->windowTitle().toStdString() + "\"";
  QStringList texts;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    texts << box->text();
    if (!box->informativeText().isEmpty()) texts << box->informativeText();
  } else {
    for (QLabel* label : modal->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  }
  if (!texts.isEmpty()) s += ": " + texts.join(" | ").toStdString();
  return s;
}

void WatchModals(int limitMs, const std::function<void(const std::string& report)>& stuck) {
  auto* timer = new QTimer(QCoreApplication::instance());
  // Polls four times per limit within bounds: a limit of 400 ms gives 100 ms, 20 ms is raised to
  // 10, and 60000 ms is cut to 250.
  timer->setInterval(std::clamp(limitMs / 4, 10, 250));
  // Shared state, as a lambda's own copies would be const. The QPointer turns null when its window
  // is destroyed, so a new window at the same address is not taken for the old one.
  auto watched = std::make_shared<QPointer<QWidget>>();
  auto since = std::make_shared<QElapsedTimer>();
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != *watched) {
      *watched = modal;
      // Any change of the active window restarts the clock, so short-lived windows in a row do not
      // add up to the limit.
      since->start();
      return;
    }
    if (!modal || since->elapsed() < limitMs) return;
    // Reported before the closing, while the window's text can still be read. Forgetting the
    // window afterwards gives one that refuses to close a fresh limit before the next report.
    stuck("a modal window stayed open " + std::to_string(since->elapsed() / 1000) +
          " s with nothing to answer it: " + DescribeModal(modal));
    *watched = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
  });
  timer->start();
}
