/*
 * Puts the engine's messages, questions and event pumping, and the pages' dialogs, on the screen
 * with Qt. The boxes first ask NoWindows, which sends their text to stderr while no application
 * object exists. The file, folder and input dialogs go through RunModal, so they are placed over
 * their parent and an exception inside them ends like a cancel. The report window and the update
 * check are functions installed from outside and may be absent.
 */
#include "ui/framework/UQtUIServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/UException.h"
#include "core/UExceptionStat.h"
#include "core/USysUtils.h"
#include "platform/UShellOpen.h"
#include "ui/framework/UApplication.h"

namespace {
// The size is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
// Null while no window of the program is active; the box then has no parent.
QWidget* Parent() { return QApplication::activeWindow(); }

std::function<void(std::string_view)>& ReportWindow() {
  static std::function<void(std::string_view)> show;
  return show;
}

std::function<void()>& UpdateCheck() {
  static std::function<void()> start;
  return start;
}

// Before the windowed application exists (a failure while the application
// object is built) a box cannot be shown: the text goes to stderr.
bool NoWindows(std::string_view text) {
  if (QApplication::instance()) return false;
  std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
  return true;
}
}  // namespace

void TQtUIServices::SetExceptionReportWindow(std::function<void(std::string_view)> show) {
  ReportWindow() = std::move(show);
}

void TQtUIServices::SetUpdateCheck(std::function<void()> start) { UpdateCheck() = std::move(start); }

void TQtUIServices::ShowExceptionReport(std::string_view text) {
  if (!QApplication::instance() && ReportWindow() && DisplayAvailable()) {
    // QApplication keeps references to argc and argv, so these locals are declared before it and
    // outlive it. The application lasts only for this one report and is gone when the method
    // returns.
    std::string name = "brindlecast";
    int argc = 1;
    char* argv[] = {name.data(), nullptr};
    TBrindlecastApplication application(argc, argv);
    ReportWindow()(text);
    return;
  }
  if (NoWindows(text)) return;
  if (ReportWindow()) {
    ReportWindow()(text);
    return;
  }
  QMessageBox::critical(Parent(), "Exception", Q(text));
}

void TQtUIServices::NotifyUpdate() {
  if (UpdateCheck()) UpdateCheck()();
}

bool TQtUIServices::Confirm(std::string_view text, std::string_view caption) {
  // Nobody can be asked without a window, so the answer is no.
  if (NoWindows(text)) return false;
  return QMessageBox::question(Parent(), Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void TQtUIServices::ShowMessage(std::string_view text) {
  if (NoWindows(text)) return;
  QMessageBox::information(Parent(), QApplication::applicationName(), Q(text));
}

void TQtUIServices::ShowSystemError(std::string_view text) {
  if (NoWindows(text)) return;
  QMessageBox::critical(Parent(), "System Error", Q(text));
}

bool TQtUIServices::ConfirmOk(std::string_view text) {
  if (NoWindows(text)) return false;
  return QMessageBox::question(Parent(), QApplication::applicationName(), Q(text),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TQtUIServices::ProcessMessages() {
  // The clock is read every 32nd call only: the record loop calls this per
  // record, millions of times a second.
  if (FCalls++ % 32 != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - FLastPump < std::chrono::milliseconds(20)) return;
  // Noted before the events run: a handler that calls back in here within 20 milliseconds returns
  // at once instead of pumping again.
  FLastPump = now;
  QApplication::processEvents();
}

std::string TQtUIServices::OpenFileDialog(const std::string& filter, const std::string& defaultExt,
                                          const std::string& initial) {
  QFileDialog dialog(Parent(), QString(), Q(initial), QtFilterOf(filter));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(Q(defaultExt));
  // RunModal answers Rejected for an exception too, so callers see the same empty string as for a
  // cancel.
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return dialog.selectedFiles().first().toStdString();
}

std::string TQtUIServices::SaveFileDialog(const std::string& filter, const std::string& defaultExt,
                                          const std::string& initial) {
  QFileDialog dialog(Parent(), QString(), Q(initial), QtFilterOf(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(Q(defaultExt));
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return dialog.selectedFiles().first().toStdString();
}

std::string TQtUIServices::FolderDialog(const std::string& initial) {
  QFileDialog dialog(Parent(), QString(), Q(initial));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return dialog.selectedFiles().first().toStdString();
}

bool TQtUIServices::InputBox(const std::string& caption, const std::string& prompt, std::string& value) {
  QInputDialog dialog(Parent());
  dialog.setWindowTitle(Q(caption));
  dialog.setLabelText(Q(prompt));
  dialog.setTextValue(Q(value));
  // The caller's value is written only after OK; a cancel leaves it as it was.
  if (RunModal(dialog) != QDialog::Accepted) return false;
  value = dialog.textValue().toStdString();
  return true;
}

void TQtUIServices::ShowError(std::string_view text) {
  if (NoWindows(text)) return;
  QMessageBox::critical(Parent(), "Error", Q(text));
}

int TQtUIServices::OpenDocument(const std::string& target, std::function<void(int status)> failed) {
  const TShellOpenStart start = ShellOpenStart(target);
  if (start.Error != 0) {
    const std::string program = ShellOpenProgram;
    ShowError("Cannot open \"" + target + "\": " +
              (start.Error == ENOENT ? "the program \"" + program + "\" was not found."
                                     : "the program \"" + program + "\" could not be started (" +
                                           std::strerror(start.Error) + ")."));
    return start.Error;
  }
  // The opener's end is looked for from the event loop (it may wait for
  // the browser it starts); the timer goes with the application.
  auto* watch = new QTimer(QCoreApplication::instance());
  watch->setInterval(100);
  // The call has returned long before the timer fires, so the process id, the target and the
  // callback are captured by value. The timer is also the connection's context, which ends the
  // connection with it.
  QObject::connect(watch, &QTimer::timeout, watch, [watch, pid = start.Pid, target, failed = std::move(failed)] {
    int status = 0;
    if (!ShellOpenEnded(pid, status)) return;
    // Stopped before a failure is reported: an error box runs an event loop of its own, in which
    // further ticks would look for the same process again.
    watch->stop();
    // The timer owns this running lambda and its captures, which the next line still uses;
    // deleting it directly would destroy them too early.
    watch->deleteLater();
    if (status != 0) QtUIServices().OpenerFailed(target, status, failed);
  });
  watch->start();
  return 0;
}

void TQtUIServices::OpenerFailed(const std::string& target, int status, const std::function<void(int)>& failed) {
  if (failed) {
    failed(status);
    return;
  }
  ShowError("Cannot open \"" + target + "\".");
}

void PlaceOverParent(QWidget& dialog) {
  QWidget* parent = dialog.parentWidget();
  if (!parent || dialog.isVisible() || dialog.testAttribute(Qt::WA_Moved)) return;
  // A parent's window on the screen: Qt centres the dialog over it itself.
  if (parent->window()->isVisible()) return;
  // Else the nearest window up the chain that is on the screen (a list
  // window not shown yet opens its editor over what opened the list), or
  // the active window.
  QWidget* anchor = parent->window()->parentWidget();
  while (anchor && !anchor->window()->isVisible()) anchor = anchor->window()->parentWidget();
  if (!anchor) anchor = QApplication::activeWindow();
  if (!anchor || anchor->window() == &dialog) return;
  // Centring needs the final size, so a dialog without an explicit one is fitted to its contents
  // first.
  if (!dialog.testAttribute(Qt::WA_Resized)) dialog.adjustSize();
  const QRect over = anchor->window()->frameGeometry();
  // With the window's centre at (960, 540), a dialog of 400 by 300 goes to (760, 390).
  dialog.move(over.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

// Placing the dialog is inside the try as well, so a failure there is handled like one raised
// while the dialog runs.
int TQtUIServices::RunModal(QDialog& dialog) {
  try {
    PlaceOverParent(dialog);
    return dialog.exec();
  } catch (const std::exception& e) {
    HandleUIException(e);
  } catch (...) {
    HandleUIException("Unknown exception");
  }
  return QDialog::Rejected;
}

bool GuardUserInput(const std::string& what, const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const Exception& e) {
    // A plain throw passes on the original object with its derived type, which copying e would
    // lose. Exceptions of types not caught here leave the function by themselves.
    if (TExceptionStat::IsProgramFault(e)) throw;
    QtUIServices().ShowError(what + ": " + e.Message());
  } catch (const std::bad_alloc&) {
    // Input too large for the memory left: the input's failure, not the
    // program's.
    QtUIServices().ShowError(what + ": " + NotEnoughMemoryText);
  }
  return false;
}

TQtUIServices& QtUIServices() {
  // Looked up at each call, so services registered later, such as a test's subclass, take effect
  // at once. The fallback is built only when first needed and keeps its own pump state.
  if (auto* services = dynamic_cast<TQtUIServices*>(&UIServices())) return *services;
  static TQtUIServices fallback;
  return fallback;
}

// Splits at the bars and takes the parts in pairs. "Text|*.txt;*.csv|All (*.*)|*.*" gives "Text
// (*.txt *.csv);;All (*.*)": Qt wants spaces between patterns, and a description that already has
// a parenthesis is kept as it is. A last description without patterns stands alone, and an empty
// filter stays empty.
QString QtFilterOf(const std::string& filter) {
  QStringList parts = Q(filter).split('|');
  QStringList out;
  for (int i = 0; i < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString patterns = i + 1 < parts.size() ? QString(parts[i + 1]).replace(';', ' ').trimmed() : QString();
    if (patterns.isEmpty() || description.contains('(')) {
      out << description;
    } else {
      out << description + " (" + patterns + ")";
    }
  }
  return out.join(";;");
}

std::string FocusedControlName() {
  QWidget* w = QApplication::focusWidget();
  // The inner parts of a control report the control's name.
  while (w && w->objectName().isEmpty()) w = w->parentWidget();
  return w ? w->objectName().toStdString() : std::string();
}
