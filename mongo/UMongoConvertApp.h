#pragma once
// The MongoDB flavour of the application object: one TMongoObjectFactory per
// database side the product has, the writer factories, and the command line
// through TMongoConvertCmdLineProcessor.
#include <memory>
#include <string>

#include "core/UConvertApp.h"
#include "mongo/UMongoConvertObjectFactory.h"
#include "mongo/UMongoObjectFactory.h"

// Each side's factories, published by CreateFactories (nullptr when the side
// has none). The user interface and the option models reach the
// destination's logon, connection, dictionary and writer factory here.
extern TMongoObjectFactory* SourceMongoObjectFactory;
extern TMongoObjectFactory* TargetMongoObjectFactory;
extern TMongoConvertObjectFactory* SourceMongoConvertObjectFactory;
extern TMongoConvertObjectFactory* TargetMongoConvertObjectFactory;

class TMongoConvertApp : public TConvertApp {
 public:
  TMongoConvertApp() = default;
  // Frees the session object factory, then FreeFactories.
  ~TMongoConvertApp() override;

  std::unique_ptr<TMongoObjectFactory> SourceFactory;
  std::unique_ptr<TMongoObjectFactory> TargetFactory;
  std::unique_ptr<TMongoConvertObjectFactory> SourceConvertFactory;
  std::unique_ptr<TMongoConvertObjectFactory> TargetConvertFactory;

  // "TMongoConvertApp not create." when there is no application object;
  // EInvalidCast when it is of another class.
  static TMongoConvertApp& Instance();

  int RunCommandLine() override;
  // The program's part, then the version of each logged-on server.
  std::string SystemInfo() override;
  // The same; the message of the first server that could not tell its
  // version (gone, silent) goes to serverFailure.
  std::string SystemInfo(std::string* serverFailure);
  void CreateFactories() override;
  void FreeFactories() override;
  TLogonOption* SourceLogonOption() override;
  TLogonOption* TargetLogonOption() override;
  virtual bool HasSourceDB() { return false; }
  virtual bool HasTargetDB() { return false; }
};
