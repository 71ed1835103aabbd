#pragma once
// What the engine asks of the user interface. The engine never opens a window
// itself: the UI registers its services at start-up; until then (command-line
// runs, tests) the headless defaults below answer, logging what a window would
// have shown.
//
// Dialogs with their own state (logon form, "Save Session" dialog, batch-file
// dialog) are classes the UI registers by qualified name in TRttiUtil; the
// engine module that opens one defines the abstract interface it calls.
#include <memory>
#include <string>
#include <string_view>

class TUIServices {
 public:
  virtual ~TUIServices() = default;
  // The modal exception report; returns when the user closed it. Headless:
  // the text goes to the debug log of "Global" as an error line.
  virtual void ShowExceptionReport(std::string_view text);
  // A Yes/No confirmation box. Headless: logged, answers No.
  virtual bool Confirm(std::string_view text, std::string_view caption);
  // An information box with an OK button. Headless: logged.
  virtual void ShowMessage(std::string_view text);
  // Lets the windowing system handle pending messages (Stop button,
  // repainting) between records. Headless: nothing.
  virtual void ProcessMessages();
  // Starts the start-up update check on its own thread and returns at once.
  // Headless: nothing.
  virtual void NotifyUpdate();
};

// The registered services (the headless defaults when none was registered),
// or on a thread that set its own (TThreadUIServicesScope), those.
TUIServices& UIServices();

// While the scope lives, UIServices() on the calling thread answers
// `services` (a worker that runs engine code hands what it asks of the
// windows to the window thread).
class TThreadUIServicesScope {
 public:
  explicit TThreadUIServicesScope(TUIServices& services) noexcept;
  ~TThreadUIServicesScope();
  TThreadUIServicesScope(const TThreadUIServicesScope&) = delete;
  TThreadUIServicesScope& operator=(const TThreadUIServicesScope&) = delete;

 private:
  TUIServices* FPrevious;
};
// Registers the UI's services; nullptr restores the headless defaults.
void SetUIServices(std::unique_ptr<TUIServices> services);

// Shortcut for UIServices().ShowExceptionReport(text).
void ShowExceptionReport(std::string_view text);
