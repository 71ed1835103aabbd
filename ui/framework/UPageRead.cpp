/*
 * Runs one read on a worker while the window's thread goes on handling events. The two share a
 * TReadWatch: the worker reports its percentage there, a timer copies it into the label, and Back,
 * Cancel or quitting call its Stop. Inputs, label and page are put back before a stop or failure
 * is reported.
 */
#include "ui/framework/UPageRead.h"

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <exception>

#include "ui/framework/UWindowThreadRelay.h"
#include "ui/framework/UWizardDlg.h"

QString TPageRead::ProgressText(int percent) { return QString("Reading %1 %").arg(percent); }

bool TPageRead::Run(QWidget* control, QLabel* progress, const std::vector<QWidget*>& inputs,
                    const std::function<void(TReadWatch&)>& work) {
  auto watch = std::make_shared<TReadWatch>();
  FWatch = watch;
  TWizardDlg* page = nullptr;
  for (QWidget* w = control; w && !page; w = w->parentWidget()) page = qobject_cast<TWizardDlg*>(w);
  // Events handled during the read may delete a control, hence QPointer; the flag keeps an input
  // that was already disabled from being enabled afterwards.
  std::vector<std::pair<QPointer<QWidget>, bool>> waiting;
  for (QWidget* w : inputs)
    if (w) {
      waiting.emplace_back(w, w->isEnabled());
      w->setEnabled(false);
    }
  FReading = true;
  if (page) page->BeginWork([watch] { watch->Stop(); });
  QPointer<QLabel> label = progress;
  if (label) label->setText(ProgressText(0));
  QTimer ticks;
  ticks.setInterval(100);
  QObject::connect(&ticks, &QTimer::timeout, [label, watch] {
    if (label) label->setText(ProgressText(watch->Percent()));
  });
  ticks.start();
  // The wait also ends when the program quits: the read stops then.
  std::atomic<bool> cancel{false};
  const std::exception_ptr failure = RunWhileWindowAnswers(
      [&work, watch] {
        watch->Step(0);
        work(*watch);
      },
      cancel, [watch] { watch->Stop(); });
  ticks.stop();
  FReading = false;
  FWatch.reset();
  for (auto& [w, enabled] : waiting)
    if (w) w->setEnabled(enabled);
  if (label) label->clear();
  const bool stopped = watch->Stopped();
  if (page) page->EndWork();
  // A stop wins over a failure: an exception from a stopped read is dropped.
  if (stopped) return false;
  if (failure) std::rethrow_exception(failure);
  return true;
}
