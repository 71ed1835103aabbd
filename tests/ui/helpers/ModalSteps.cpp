#include "ModalSteps.h"

#include <QApplication>
#include <QTimer>

void WhenModal(const std::function<bool(QWidget* modal)>& step) {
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
