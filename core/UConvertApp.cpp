/*
 * Sets up and tears down the single application object of a conversion program. The constructor
 * registers it, Init then builds the factories, the batch-file creator and the session manager in
 * that order, and the destructor releases what is left and withdraws the global pointers.
 */
#include "core/UConvertApp.h"

#include "core/UConvertSessionExecutor.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/ULogonBatchFileCreator.h"
#include "core/USessionManager.h"
#include "core/UUIServices.h"

TConvertApp::TConvertApp() {
  if (TApp::InstanceOrNull()) throw EAbort("");
  SetInstance(this);
  TConvertSessionExecutor::SetGUIModeQuery([] { return TApp::IsGUI(); });
}

TConvertApp::~TConvertApp() {
  // The product's destructor has already freed the session object factory
  // and its own factories (overrides cannot run from here).
  if (SessionObjectFactory) {
    // Withdraw the global pointer only if it is still ours, and before the object it points at is
    // freed.
    if (::SessionObjectFactory() == SessionObjectFactory.get()) SetSessionObjectFactory(nullptr);
    SessionObjectFactory.reset();
  }
  // The manager was given a raw pointer to the batch-file creator, so it goes first.
  SessionManager.reset();
  BatchFileCreator.reset();
  if (TApp::InstanceOrNull() == this) SetInstance(nullptr);
}

TConvertApp& TConvertApp::Instance() {
  auto* app = dynamic_cast<TConvertApp*>(TApp::InstanceOrNull());
  if (!app) throw EAppException("TConvertApp not create.");
  return *app;
}

void TConvertApp::Init() {
  try {
    CreateSessionObjectFactory();
    CreateFactories();
    FFactoriesCreated = true;
    SetSessionObjectFactory(SessionObjectFactory.get());
    BatchFileCreator = std::make_unique<TLogonBatchFileCreator>(SourceLogonOption(), TargetLogonOption());
    SessionManager = std::make_unique<TSessionManager>(BatchFileCreator.get());
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    ShowExceptionReport(e.Message());
    throw EAbort(e.Message());
  }
}
