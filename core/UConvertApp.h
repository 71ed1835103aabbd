#pragma once
// The application object of a conversion program: the session object
// factory, the database-side factories of the product, the batch-file
// creator and the session manager.
#include <memory>

#include "core/UApp.h"

class TConvertSessionObjectFactory;
class TSessionManager;
class TLogonBatchFileCreator;
class TLogonOption;

class TConvertApp : public TApp {
 public:
  // Refuses a second application object with a silent EAbort. The factories
  // are made by Init, which the product's Instance calls right after
  // construction (a constructor cannot reach the product's overrides).
  TConvertApp();
  ~TConvertApp() override;

  std::unique_ptr<TConvertSessionObjectFactory> SessionObjectFactory;
  std::unique_ptr<TSessionManager> SessionManager;
  std::unique_ptr<TLogonBatchFileCreator> BatchFileCreator;

  // "TConvertApp not create." when there is no application object.
  static TConvertApp& Instance();

  // CreateSessionObjectFactory, CreateFactories, publishing the factory, the
  // batch-file creator and the session manager. A failure opens the
  // exception report with its message and raises EAbort.
  void Init();

  virtual void CreateFactories() = 0;
  virtual void FreeFactories() = 0;
  virtual void CreateSessionObjectFactory() = 0;
  virtual TLogonOption* SourceLogonOption() = 0;
  virtual TLogonOption* TargetLogonOption() = 0;

 private:
  bool FFactoriesCreated = false;
};
