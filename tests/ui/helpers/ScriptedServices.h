#pragma once
// Windowed services for tests: every call is recorded (its kind, its text and
// the name of the control that had the focus) and answered from a script;
// a call the script does not expect fails the test at once and answers the
// default, so no test waits on a modal box.
#include <deque>
#include <string>
#include <vector>

#include "ui/framework/UQtUIServices.h"

struct TServiceCall {
  std::string Kind;  // "Confirm", "ShowMessage", "ShowError", "ShowExceptionReport", "OpenFileDialog", ...
  std::string Text;
  std::string Focus;  // objectName of the focused control
};

class TScriptedUIServices : public TQtUIServices {
 public:
  // The next call must be of this kind; it answers `answer` ("Yes"/"No" for
  // Confirm, a name for the dialogs, the opener's exit status for
  // OpenDocument (a failure goes to OpenerFailed at once; "run" starts the
  // real opener),
  // "window" for ShowExceptionReport and ShowMessage to open the real
  // window).
  void Expect(const std::string& kind, const std::string& answer = std::string());
  const std::vector<TServiceCall>& Calls() const { return FCalls; }
  bool ScriptDone() const { return FScript.empty(); }
  void Clear();

  void ShowExceptionReport(std::string_view text) override;
  bool Confirm(std::string_view text, std::string_view caption) override;
  void ShowMessage(std::string_view text) override;
  void ShowError(std::string_view text) override;
  void ShowSystemError(std::string_view text) override;
  bool ConfirmOk(std::string_view text) override;
  std::string OpenFileDialog(const std::string& filter, const std::string& defaultExt,
                             const std::string& initial) override;
  std::string SaveFileDialog(const std::string& filter, const std::string& defaultExt,
                             const std::string& initial) override;
  std::string FolderDialog(const std::string& initial) override;
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override;
  int OpenDocument(const std::string& target, std::function<void(int status)> failed = {}) override;

 private:
  // Records the call; false (and a test failure) when it was not expected.
  bool Take(const std::string& kind, std::string_view text, std::string& answer);
  std::deque<std::pair<std::string, std::string>> FScript;
  std::vector<TServiceCall> FCalls;
};

// Installs scripted services for one test and restores the previous ones.
class TScriptedServicesScope {
 public:
  TScriptedServicesScope();
  ~TScriptedServicesScope();
  TScriptedUIServices& Services() { return *FServices; }

 private:
  TScriptedUIServices* FServices;
};
