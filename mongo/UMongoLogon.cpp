/*
 * Logs one side on to its server and off again. Each way of logging on fills the one FLogonOption
 * or lets the form work with it. The ini and command-line ways then copy the option into
 * FConnection and connect, while the dialog gets the connection itself and does its own
 * connecting.
 */
#include "mongo/UMongoLogon.h"

#include "core/ULog.h"
#include "core/URttiUtil.h"

TMongoLogon::TMongoLogon()
    : FLogonOption(std::make_unique<TMongoLogonOption>()), FConnection(std::make_unique<TMongoConnection>()) {}

TMongoLogon::~TMongoLogon() = default;

TCustomMongoLogonForm* TMongoLogon::LogonForm() {
  // A null form is not remembered, so a form class registered later is still found by the next
  // call.
  if (!FLogonForm && TRttiUtil::IsRegistered(LogonFormClassName)) {
    FLogonForm = TRttiUtil::CreateAs<TCustomMongoLogonForm>(LogonFormClassName);
    FLogonForm->SetLogonOption(FLogonOption.get());
  }
  return FLogonForm.get();
}

bool TMongoLogon::LogonDialog() {
  TCustomMongoLogonForm* form = LogonForm();
  if (!form) {
    TLog::GetGlobalLogger().Debug("TMongoLogon.LogonDialog: no logon window in this run");
    return IsConnected();
  }
  // Set before every showing, because the same form is kept from one dialog to the next.
  form->SetSideName(FSideName);
  form->SetConnection(FConnection.get());
  form->SetMode(1);
  form->ShowModal();
  // The dialog's connect asked the server as it connected (off the window's
  // thread); asking again here, after the dialog closed, would wait on the
  // server on the window's thread for nothing.
  return form->Connected() && FConnection->Wire;
}

bool TMongoLogon::LogonFromIni(const std::string& sessionFile, const std::string& section) {
  FLogonOption->LoadFromIni(sessionFile, section);
  FLogonOption->AssignToConnection(*FConnection);
  try {
    FConnection->Connect();
  } catch (const Exception& e) {
    throw Exception("Can not via ini login database " + FConnection->Database + ". " + e.Message());
  }
  return IsConnected();
}

bool TMongoLogon::LogonFromCmd(const TStringList& params) {
  // Read outside the try, so a bad parameter is not reported as a failed login.
  FLogonOption->LoadFromParams(params);
  FLogonOption->AssignToConnection(*FConnection);
  try {
    FConnection->Connect();
  } catch (const Exception& e) {
    throw Exception("Can not via cmd login database " + FConnection->Database + ". " + e.Message());
  }
  return IsConnected();
}

void TMongoLogon::Logoff() { FConnection->Disconnect(); }

bool TMongoLogon::IsConnected() { return FConnection->IsConnected(); }
