/*
 * Owns the object factories and writer factories of both database sides and lends them to the rest
 * of the program through four global pointers. CreateFactories has to run before the logon
 * options, the version text or the command line can reach a side; a side the product lacks has no
 * object factory and is passed over. FreeFactories clears the globals before the objects, and the
 * destructor ends with it.
 */
#include "mongo/UMongoConvertApp.h"

#include "core/UConvertSessionObjectFactory.h"
#include "mongo/UMongoConvertCmdLineProcessor.h"

TMongoObjectFactory* SourceMongoObjectFactory = nullptr;
TMongoObjectFactory* TargetMongoObjectFactory = nullptr;
TMongoConvertObjectFactory* SourceMongoConvertObjectFactory = nullptr;
TMongoConvertObjectFactory* TargetMongoConvertObjectFactory = nullptr;

TMongoConvertApp::~TMongoConvertApp() {
  if (SessionObjectFactory) {
    // Another factory may have been registered since, so the global is cleared only when it still
    // points to this object's own. The leading :: reaches the global function, which the member of
    // the same name hides.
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

// HasSourceDB and HasTargetDB answer false unless a derived class overrides them. Both writer
// factories are made in either case; one whose side is absent keeps a null connection.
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

std::string TMongoConvertApp::SystemInfo() { return SystemInfo(nullptr); }

std::string TMongoConvertApp::SystemInfo(std::string* serverFailure) {
  std::string text = TApp::SystemInfo();
  auto version = [&](TMongoObjectFactory* factory, const char* label) {
    // GetBuildInfo would raise on a side that is not logged on, so such a side is skipped and does
    // not count as a failure.
    if (!factory || !factory->Connection().Wire) return;
    try {
      // The reply is fetched before anything is appended, so a failure leaves no label without a
      // version in the text.
      text += std::string("\r\n") + label + factory->Connection().GetBuildInfo();
    } catch (const Exception& e) {
      // A server that is gone or silent gives no line.
      if (serverFailure && serverFailure->empty()) *serverFailure = e.Message();
    }
  };
  version(SourceFactory.get(), "Source DB Version: ");
  version(TargetFactory.get(), "Dest DB Version: ");
  return text;
}

// The processor borrows the factories for this one call; a null object factory stands for a side
// the product lacks.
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
