#pragma once
// What the logon dialog does, without its window. The windowed form
// (TMongoLogonForm, registered by the user interface as
// "UMongoLogonForm.TMongoLogonForm") derives from this class, shows the
// control values kept here, copies the user's input back before each event
// handler, and implements the window hooks.
#include <cstdint>
#include <functional>
#include <string>

#include "core/UObject.h"
#include "core/UStringList.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoLogonOption.h"

enum class TLogonStatusColor { WindowText, Red, Green };

// The content of the dialog's controls.
struct TMongoLogonControls {
  std::string Caption;
  std::string Server = "localhost";      // edServer
  int32_t Port = 27017;                   // edtPort
  std::string Database = "test";          // cbbDatabase text
  TStringList DatabaseList;               // cbbDatabase drop-down
  int32_t DatabaseIndex = -1;             // the typed name's place in it, -1: not listed
  // Said in the drop-down, below the names, when the server did not list
  // the databases; empty when it did.
  std::string DatabaseListNote;
  std::string Username;                   // edUsername
  std::string Password;                   // edPassword
  bool SavePassword = false;              // chkSavePassword
  TStringList RecentDatabases;            // cbbRecentDatabases
  int32_t RecentIndex = -1;
  std::string ConnectCaption = "Connect"; // btnConnect
  int32_t ConnectExtraWidth = 0;          // pixels added to btnConnect's width
  bool ConnectVisible = true;
  bool HelpVisible = true;
  std::string StatusText = "Not Connected";  // lblConnect
  TLogonStatusColor StatusColor = TLogonStatusColor::WindowText;
  bool StatusVisible = true;
};

class TCustomMongoLogonForm : public TObject {
 public:
  TMongoLogonControls Controls;

  // The option and connection it works on (owned by the TMongoLogon).
  void SetLogonOption(TMongoLogonOption* option) { FLogonOption = option; }
  // Keeps the connection and fills the recent logons; the entry last used
  // on this side (else the first) is loaded into the controls.
  void SetConnection(TMongoConnection* connection);
  // "Source" or "Dest": whose last logon the dialog preselects and records.
  void SetSideName(std::string side) { FSideName = std::move(side); }
  // 1: logon (the system's mode); 0: connection test; 3: no connect button.
  void SetMode(uint8_t mode);
  uint8_t Mode() const { return FMode; }

  // Event handlers; the form copies its controls into Controls first.
  void cbbRecentDatabasesChange();
  // Answers whether the form is to close. Failures of the connect raise
  // Exception with the connection's FailureText after the status shows
  // "Cannot Connect.".
  bool btnConnectClick();
  void cbbDatabaseDropDown();
  void btnHelpClick();

  // Window hooks. ShowModal shows the form until it closes.
  virtual void ShowModal() = 0;
  // Controls changed: show them.
  virtual void UpdateControls() {}
  virtual void FocusServer() {}
  virtual void SetBusyCursor(bool /*busy*/) {}
  virtual void CloseForm() {}
  virtual void ShowMessage(const std::string& text);
  virtual void OpenHelp(const std::string& helpFile);
  // Runs the exchange with the server (connecting, listing the databases);
  // its failure is raised here. The windowed form runs it on a worker
  // thread and answers meanwhile (Cancel gives the wait up); by default it
  // runs here.
  virtual void RunServerWork(const std::function<void()>& work) { work(); }
  // The user gave the last exchange up (Cancel) while it ran, even when it
  // completed: what it did is undone and the dialog stays closed.
  virtual bool ServerWorkCancelled() const { return false; }
  // The last connect since SetConnection answered (the server was asked
  // right then) and was not given up.
  bool Connected() const { return FConnected; }

 protected:
  void LoadRecent(const std::string& name);
  void ControlsToOption();
  void SetStatus(const std::string& text, TLogonStatusColor color);

  TMongoLogonOption* FLogonOption = nullptr;
  TMongoConnection* FConnection = nullptr;
  uint8_t FMode = 1;
  std::string FSideName = "Dest";
  std::string FDatabaseListText;
  bool FDatabaseListFilled = false;
  bool FConnected = false;
};
