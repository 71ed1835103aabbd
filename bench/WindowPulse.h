#pragma once
// The window thread's pulse in the window benchmarks: a timer that ticks
// every 5 ms while the work runs; the longest gap between two ticks (or
// between the start or the end and a tick) is the longest stretch in which
// the window answered nothing.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace benchsupport {

class TWindowPulse {
 public:
  TWindowPulse() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FClock.start();
    FTimer.start();
  }
  // Stops the pulse; answers the longest gap in seconds.
  double Stop() {
    Tick();
    FTimer.stop();
    return FLongest;
  }

 private:
  void Tick() {
    const double now = FClock.nsecsElapsed() / 1e9;
    FLongest = std::max(FLongest, now - FLast);
    FLast = now;
  }
  QTimer FTimer;
  QElapsedTimer FClock;
  double FLast = 0;
  double FLongest = 0;
};

}  // namespace benchsupport
