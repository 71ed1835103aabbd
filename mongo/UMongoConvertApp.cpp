#include "mongo/UMongoConvertApp.h"

#include "core/UConvertSessionObjectFactory.h"
#include "mongo/UMongoConvertCmdLineProcessor.h"

TMongoObjectFactory* SourceMongoObjectFactory = nullptr;
TMongoObjectFactory* TargetMongoObjectFactory = nullptr;
TMongoConvertObjectFactory* SourceMongoConvertObjectFactory = nullptr;
TMongoConvertObjectFactory* TargetMongoConvertObjectFactory = nullptr;

TMongoConvertApp::~TMongoConvertApp() {
  if (SessionObjectFactory) {
    if (::SessionObjectFactory() == SessionObjectFactory.get()) SetSessionObjectFactory(nullptr);
    SessionObjectFactory.reset();
  }
  FreeFactories();
}

TMongoConvertApp& TMongoConvertApp::Instance() {
  TApp* app = TApp::InstanceOrNull();
  if (!app) throw EAppException("TMongoConvertApp not create.");
  auto* mongoApp = dynamic_cast<TMongoConvertApp*>(app);
  if (!mongoApp) throw EInvalidCast("Invalid class typecast");
  return *mongoApp;
}

void TMongoConvertApp::CreateFactories() {
  if (HasSourceDB()) SourceFactory = std::make_unique<TMongoObjectFactory>();
  if (HasTargetDB()) TargetFactory = std::make_unique<TMongoObjectFactory>();
  SourceConvertFactory = std::make_unique<TMongoConvertObjectFactory>();
  TargetConvertFactory = std::make_unique<TMongoConvertObjectFactory>();
  if (SourceFactory) SourceConvertFactory->SetConnection(&SourceFactory->Connection());
  if (TargetFactory) TargetConvertFactory->SetConnection(&TargetFactory->Connection());
  SourceMongoObjectFactory = SourceFactory.get();
  TargetMongoObjectFactory = TargetFactory.get();
  SourceMongoConvertObjectFactory = SourceConvertFactory.get();
  TargetMongoConvertObjectFactory = TargetConvertFactory.get();
}

void TMongoConvertApp::FreeFactories() {
  // Unlike the globals' first users, nothing may reach a freed factory here.
  SourceMongoObjectFactory = nullptr;
  TargetMongoObjectFactory = nullptr;
  SourceMongoConvertObjectFactory = nullptr;
  TargetMongoConvertObjectFactory = nullptr;
  SourceFactory.reset();
  TargetFactory.reset();
  SourceConvertFactory.reset();
  TargetConvertFactory.reset();
}

TLogonOption* TMongoConvertApp::SourceLogonOption() {
  return SourceFactory ? &SourceFactory->Logon().LogonOption() : nullptr;
}

TLogonOption* TMongoConvertApp::TargetLogonOption() {
  return TargetFactory ? &TargetFactory->Logon().LogonOption() : nullptr;
}

std::string TMongoConvertApp::SystemInfo() {
  std::string text = TApp::SystemInfo();
  if (SourceFactory && SourceFactory->Connection().IsConnected())
    text += "\r\nSource DB Version: " + SourceFactory->Connection().GetBuildInfo();
  if (TargetFactory && TargetFactory->Connection().IsConnected())
    text += "\r\nDest DB Version: " + TargetFactory->Connection().GetBuildInfo();
  return text;
}

int TMongoConvertApp::RunCommandLine() {
  TMongoConvertCmdLineProcessor processor;
  processor.SetSourceFactory(SourceFactory.get());
  processor.SetTargetFactory(TargetFactory.get());
  processor.SetSourceConvertFactory(SourceConvertFactory.get());
  processor.SetTargetConvertFactory(TargetConvertFactory.get());
  processor.SetSessionObjectFactory(SessionObjectFactory.get());
  processor.Run();
  return processor.ExitCode();
}
