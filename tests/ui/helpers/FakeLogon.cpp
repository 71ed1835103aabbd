/*
 * Puts a fake form in place of the logon dialog by registering a creator under the form's class
 * name; server, database and outcome travel through static members because that creator takes no
 * arguments.
 */
#include "FakeLogon.h"

#include <memory>

#include "ProductTestApp.h"
#include "core/URttiUtil.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/UUIClassRegistration.h"

void TFakeLogonForm::ShowModal() {
  ++Shown;
  // A cancelled dialog still counts as shown but leaves the connection untouched.
  if (!Connect) return;
  FConnection->Host = Server.host;
  FConnection->Port = Server.port;
  FConnection->Database = Database;
  FConnection->Username.clear();
  FConnection->Password.clear();
  FConnection->Connect();
}

FakeLogon::FakeLogon(const testsupport::ServerInfo& server, const std::string& database, bool connect) {
  ProductTestApp();
  TargetMongoObjectFactory->Logon().Logoff();
  TFakeLogonForm::Server = server;
  TFakeLogonForm::Database = database;
  TFakeLogonForm::Connect = connect;
  TFakeLogonForm::Shown = 0;
  TRttiUtil::RegisterClass(TMongoLogon::LogonFormClassName,
                           [] { return std::unique_ptr<TObject>(std::make_unique<TFakeLogonForm>()); });
  // Drops a form built earlier, since registering a class does not replace an existing object.
  TargetMongoObjectFactory->Logon().FreeLogonForm();
}

FakeLogon::~FakeLogon() {
  TargetMongoObjectFactory->Logon().Logoff();
  TargetMongoObjectFactory->Logon().FreeLogonForm();
  RegisterBrindlecastUIClasses();
}
