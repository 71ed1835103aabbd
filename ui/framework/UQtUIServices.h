#pragma once
// The windowed services: the engine's boxes and message pump (TUIServices)
// with Qt, extended for the pages by the open / save / folder dialogs, the
// input box, the error box for failures of the user's input or surroundings,
// the desktop opener and modal runs. Tests register a scripted subclass.
#include <QDialog>
#include <QString>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/UUIServices.h"

class TQtUIServices : public TUIServices {
 public:
  // The shell's report window and update check, installed at start-up.
  // Without them a report is an error box and no check runs.
  static void SetExceptionReportWindow(std::function<void(std::string_view)> show);
  static void SetUpdateCheck(std::function<void()> start);

  // The report window (an error box without one). Before the windowed
  // application exists (a failure while the application object is built)
  // the windowing system is started for it when a display exists; without
  // one the text goes to stderr.
  void ShowExceptionReport(std::string_view text) override;
  bool Confirm(std::string_view text, std::string_view caption) override;
  void ShowMessage(std::string_view text) override;
  // Handles the pending window events; called per record, so it looks at
  // most every 20 milliseconds (and the first time it is called): each look
  // paints what changed, and a run of many small files changes the page
  // with every file.
  void ProcessMessages() override;
  // Starts the update check (it only starts a worker; the answer waits for
  // the windows).
  void NotifyUpdate() override;

  // The chosen file; empty when the user cancelled. Filters in the
  // "Text|*.txt|All|*.*" form.
  virtual std::string OpenFileDialog(const std::string& filter, const std::string& defaultExt,
                                     const std::string& initial);
  virtual std::string SaveFileDialog(const std::string& filter, const std::string& defaultExt,
                                     const std::string& initial);
  virtual std::string FolderDialog(const std::string& initial);
  // False when cancelled; value in and out.
  virtual bool InputBox(const std::string& caption, const std::string& prompt, std::string& value);
  // A file that cannot be read, a server that refuses, a failed download:
  // an error box with the text; the page keeps its state.
  virtual void ShowError(std::string_view text);
  // An error box titled "System Error" (a window that could not be built).
  virtual void ShowSystemError(std::string_view text);
  // A question with OK and Cancel; true for OK.
  virtual bool ConfirmOk(std::string_view text);
  // The desktop's open action, never waited for: the opener is started and
  // the call returns at once, answering 0, or the errno of an opener that
  // could not be started after an error box naming the program. When the
  // opener ends with a failure, OpenerFailed runs on the window thread.
  virtual int OpenDocument(const std::string& target, std::function<void(int status)> failed = {});
  // An opener of the target ended with a failed exit status: `failed` with
  // it, or without one the error box "Cannot open "target".".
  void OpenerFailed(const std::string& target, int status, const std::function<void(int)>& failed);
  // Runs the dialog modally, placed over its parent (PlaceOverParent); an
  // exception inside goes to the exception handler and the run answers
  // QDialog::Rejected.
  virtual int RunModal(QDialog& dialog);

 private:
  std::chrono::steady_clock::time_point FLastPump{};
  unsigned FCalls = 0;
};

// Page work that reads the user's file, asks the server or downloads: a
// failure shows the error box with `what` (the file, address or collection)
// and the underlying message, and answers false; the page keeps its state.
// Running out of memory on an input too large counts as its failure.
// Other exceptions (faults of the program) go on to the exception report.
bool GuardUserInput(const std::string& what, const std::function<void()>& work);

// Before a dialog first shows: over its parent's window, or, while that is
// not on the screen, over the nearest window up its chain that is (or the
// active one). A dialog without a parent, or one placed already, stays.
void PlaceOverParent(QWidget& dialog);

// The registered windowed services (a process default when the registered
// services are not windowed ones).
TQtUIServices& QtUIServices();

// "CSV file (*.csv)|*.csv|All files (*.*)|*.*" in Qt's form
// "CSV file (*.csv);;All files (*.*)".
QString QtFilterOf(const std::string& filter);

// The focused control's name (empty when none), for messages that put the
// focus on a control.
std::string FocusedControlName();
