#pragma once
// A long read of a page's file on a thread of its own, while the window's
// thread keeps the window's events going: the page's inputs that would
// start another read wait, a label shows the progress, Next waits, and Back
// or Cancel stop the read and take effect once it has ended
// (TWizardDlg::BeginWork).
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/UReadWatch.h"

class TPageRead {
 public:
  // The text the progress label shows while a file is read.
  static QString ProgressText(int percent);

  // Runs `work` (which must not touch any control) on a thread of its own;
  // `control` is any control of the page. False when Back or Cancel (or
  // Stop) stopped it; raises what `work` raised.
  bool Run(QWidget* control, QLabel* progress, const std::vector<QWidget*>& inputs,
           const std::function<void(TReadWatch&)>& work);
  // A read is running (the window's events go on meanwhile).
  bool Reading() const { return FReading; }
  // Stops the running read (nothing when none runs).
  void Stop() {
    if (FWatch) FWatch->Stop();
  }

 private:
  bool FReading = false;
  std::shared_ptr<TReadWatch> FWatch;
};
