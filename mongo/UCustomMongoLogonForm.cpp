#include "mongo/UCustomMongoLogonForm.h"

#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "core/UUIServices.h"
#include "mongo/UMongoDictionary.h"

void TCustomMongoLogonForm::SetConnection(TMongoConnection* connection) {
  FConnection = connection;
  FConnected = false;
  Controls.RecentDatabases.clear();
  Controls.RecentIndex = -1;
  if (FLogonOption) FLogonOption->LoadServerList(Controls.RecentDatabases);
  if (Controls.RecentDatabases.empty()) {
    Controls.Server = "localhost";
  } else {
    std::string last = FLogonOption->ReadLastServer(FSideName);
    int32_t index = last.empty() ? -1 : IndexOfString(Controls.RecentDatabases, last, false);
    Controls.RecentIndex = index >= 0 ? index : 0;
    LoadRecent(Controls.RecentDatabases[Controls.RecentIndex]);
  }
  UpdateControls();
}

void TCustomMongoLogonForm::SetMode(uint8_t mode) {
  FMode = mode;
  if (mode == 1) {
    Controls.Caption = "Logon - Brindlecast";
    Controls.StatusText = "Not Connected.";
    Controls.StatusColor = TLogonStatusColor::WindowText;
    Controls.ConnectCaption = "Connect";
  } else if (mode == 0) {
    Controls.ConnectExtraWidth = 16;
    Controls.StatusText.clear();
    Controls.ConnectCaption = "Test Connection";
  } else if (mode == 3) {
    Controls.ConnectVisible = false;
    Controls.HelpVisible = false;
    Controls.StatusVisible = false;
  }
  UpdateControls();
}

void TCustomMongoLogonForm::LoadRecent(const std::string& name) {
  if (!FLogonOption) return;
  try {
    FLogonOption->LoadFromRegistry(name);
  } catch (const Exception& e) {
    // A damaged saved password must not keep the dialog from opening: the
    // logon is shown without it.
    TLog::GetGlobalLogger().Debug("The saved password of " + name + " cannot be read: " + e.Message());
    FLogonOption->Password.clear();
  }
  Controls.Username = FLogonOption->Username;
  Controls.Password = FLogonOption->Password;
  Controls.SavePassword = FLogonOption->SavePassword;
  Controls.Server = FLogonOption->Host;
  Controls.Port = FLogonOption->Port;
  Controls.Database = FLogonOption->Database;
}

void TCustomMongoLogonForm::cbbRecentDatabasesChange() {
  int32_t i = Controls.RecentIndex;
  if (i < 0 || i >= static_cast<int32_t>(Controls.RecentDatabases.size())) return;
  LoadRecent(Controls.RecentDatabases[i]);
  UpdateControls();
}

void TCustomMongoLogonForm::ControlsToOption() {
  FLogonOption->Host = Controls.Server;
  FLogonOption->Port = Controls.Port;
  FLogonOption->Database = Controls.Database;
  FLogonOption->Username = Controls.Username;
  FLogonOption->Password = Controls.Password;
  FLogonOption->SavePassword = Controls.SavePassword;
}

void TCustomMongoLogonForm::SetStatus(const std::string& text, TLogonStatusColor color) {
  Controls.StatusText = text;
  Controls.StatusColor = color;
  UpdateControls();
}

bool TCustomMongoLogonForm::btnConnectClick() {
  if (Trim(Controls.Server).empty()) {
    ShowMessage("Please input Server.");
    FocusServer();
    return false;
  }
  SetStatus("Connecting ...", TLogonStatusColor::WindowText);
  FConnected = false;
  SetBusyCursor(true);
  ControlsToOption();
  FLogonOption->AssignToConnection(*FConnection);
  // Only a connection that answers counts as connected.
  bool connected = false;
  try {
    RunServerWork([this, &connected] {
      try {
        FConnection->Connect();
      } catch (const Exception& e) {
        if (Trim(e.Message()) != "The operation completed successfully") throw;
      }
      connected = FConnection->IsConnected();
    });
  } catch (const Exception& e) {
    SetStatus("Cannot Connect.", TLogonStatusColor::Red);
    SetBusyCursor(false);
    throw Exception(FConnection->FailureText(e));
  }
  if (ServerWorkCancelled()) {
    // Cancel came as the connect completed: the logon ends cancelled. The
    // link is dropped without a logout, which would wait on the server.
    FConnection->Wire.reset();
    SetStatus("Not Connected.", TLogonStatusColor::WindowText);
    SetBusyCursor(false);
    return false;
  }
  FConnected = connected;
  if (connected) {
    std::string recent = TMongoLogonOption::GetRecentName(*FConnection);
    try {
      FLogonOption->SaveToRegistry(recent);
      FLogonOption->WriteLastServer(recent, FSideName);
    } catch (...) {
      // Connected, but not remembered (a password the cipher refuses): the
      // form stays open with a true status and a usable cursor.
      SetStatus(FMode == 0 ? "Successful!" : "Connected.", TLogonStatusColor::Green);
      SetBusyCursor(false);
      throw;
    }
    SetStatus(FMode == 0 ? "Successful!" : "Connected.", TLogonStatusColor::Green);
  } else {
    SetStatus("Cannot Connect.", TLogonStatusColor::Red);
  }
  SetBusyCursor(false);
  if (FMode == 1 && connected) {
    CloseForm();
    return true;
  }
  return false;
}

void TCustomMongoLogonForm::cbbDatabaseDropDown() {
  if (FDatabaseListFilled && Controls.Database == FDatabaseListText) return;
  if (Trim(Controls.Server).empty()) {
    ShowMessage("Please input Server.");
    FocusServer();
    return;
  }
  ControlsToOption();
  FLogonOption->AssignToConnection(*FConnection);
  // The user logs on where Connect would: the typed database first, then
  // "admin"; a user kept in the typed database is refused in "admin".
  if (Trim(FConnection->Database).empty()) FConnection->Database = "admin";
  TStringList names;
  std::string unlisted;
  RunServerWork([this, &names, &unlisted] {
    try {
      FConnection->Connect();
    } catch (const Exception& e) {
      throw Exception(FConnection->FailureText(e));
    }
    TMongoDictionary dictionary;
    dictionary.SetConnection(FConnection);
    try {
      names = dictionary.GetDatabaseNames();
    } catch (const Exception& e) {
      // Logged on, but the names are not for this user to see (or the
      // server fails them): said in the list, the typed name kept.
      unlisted = e.Message();
    }
    FConnection->Disconnect();
  });
  if (ServerWorkCancelled()) return;  // the dialog has closed
  Controls.DatabaseList = names;
  Controls.DatabaseListNote = unlisted.empty() ? std::string() : "The server did not list its databases: " + unlisted;
  // The typed name stays in the box, listed or not (a database the import
  // is to create); the list is shown beside it.
  Controls.DatabaseIndex = IndexOfString(names, Controls.Database, false);
  if (Controls.DatabaseIndex >= 0) Controls.Database = names[size_t(Controls.DatabaseIndex)];
  FDatabaseListText = Controls.Database;
  FDatabaseListFilled = unlisted.empty();
  UpdateControls();
}

void TCustomMongoLogonForm::btnHelpClick() {
  OpenHelp(ExtractFilePath(GetAppExeFile()) + "Help.html");
}

void TCustomMongoLogonForm::ShowMessage(const std::string& text) { UIServices().ShowMessage(text); }

void TCustomMongoLogonForm::OpenHelp(const std::string& /*helpFile*/) {}
