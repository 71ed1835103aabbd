#pragma once
// The command line of the MongoDB product: logs on from command-line values
// or from the session file, then runs the session.
//
//   brindlecast session=<file> logfile=<file> [Host=h Port=p Database=d
//               Username=u Password=w]
// The logon values are taken from the command line when any parameter name
// contains "database" or "server"; otherwise from the session's "TargetDB"
// section.
#include <string>

#include "core/UCmdLineProcessor.h"
#include "mongo/UMongoConvertObjectFactory.h"
#include "mongo/UMongoObjectFactory.h"

class TMongoConvertCmdLineProcessor : public TCmdLineProcessor {
 public:
  std::string SessionFile;

  void SetSourceFactory(TMongoObjectFactory* factory) { FSourceFactory = factory; }
  void SetTargetFactory(TMongoObjectFactory* factory) { FTargetFactory = factory; }
  void SetSourceConvertFactory(TMongoConvertObjectFactory* factory) { FSourceConvertFactory = factory; }
  void SetTargetConvertFactory(TMongoConvertObjectFactory* factory) { FTargetConvertFactory = factory; }

  bool Execute() override;
  bool Logon();
  bool HasCmdLogonParams() const;
  bool SessionHasSection(const std::string& name) const;
  // Answers whether the session ran and every item succeeded.
  bool RunSession();

  // The parameters handed to the logon: the command line's, with "Port"
  // 27017 added when neither "Port" nor "mongo_port" is given.
  TStringList CmdLogonParams() const;

  static const char* UsageText();

 private:
  bool LogonSide(TMongoObjectFactory& factory, const std::string& section, const std::string& failText);
  // A signal stopped the run before its session ran (while logging on):
  // said in the log as a stopped run, status 2.
  bool StoppedBeforeTheRun();

  TMongoObjectFactory* FSourceFactory = nullptr;
  TMongoObjectFactory* FTargetFactory = nullptr;
  TMongoConvertObjectFactory* FSourceConvertFactory = nullptr;
  TMongoConvertObjectFactory* FTargetConvertFactory = nullptr;
};
