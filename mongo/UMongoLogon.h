#pragma once
// One side's logon: its option, its connection and its logon dialog, and
// the three ways to log on (dialog, session file, command line).
#include <memory>
#include <string>

#include "core/UObject.h"
#include "core/UStringList.h"
#include "mongo/UCustomMongoLogonForm.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoLogonOption.h"

class TMongoLogon : public TObject {
 public:
  // The class name under which the user interface registers its form.
  static constexpr const char* LogonFormClassName = "UMongoLogonForm.TMongoLogonForm";

  TMongoLogon();
  ~TMongoLogon() override;

  TMongoLogonOption& LogonOption() { return *FLogonOption; }
  TMongoConnection& Connection() { return *FConnection; }
  // "Source" or "Dest" (the default): the side whose last logon the dialog
  // remembers.
  void SetSideName(std::string side) { FSideName = std::move(side); }

  // Shows the logon dialog (mode 1) and answers whether its connect logged
  // on (the server answered it). Without a registered form (command-line
  // runs) nothing is shown: the attempt is logged and the answer is
  // IsConnected.
  bool LogonDialog();
  // Logs on with the section's values; a failed connect raises Exception
  // "Can not via ini login database <db>. <reason>".
  bool LogonFromIni(const std::string& sessionFile, const std::string& section);
  // Logs on with "name=value" parameters; a failed connect raises Exception
  // "Can not via cmd login database <db>. <reason>"; bad parameters raise
  // their own error.
  bool LogonFromCmd(const TStringList& params);
  void Logoff();
  bool IsConnected();

  // The form, created on first use from the registered class (null when
  // none is registered).
  TCustomMongoLogonForm* LogonForm();
  // Frees the form (the next dialog makes a new one): the windowed run lets
  // go of its window before the windowing system ends.
  void FreeLogonForm() { FLogonForm.reset(); }

 private:
  std::unique_ptr<TCustomMongoLogonForm> FLogonForm;
  std::unique_ptr<TMongoLogonOption> FLogonOption;
  std::unique_ptr<TMongoConnection> FConnection;
  std::string FSideName = "Dest";
};
