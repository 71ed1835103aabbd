// The application object with a logged-on destination.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "mongo/UMongoConvertApp.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"

namespace {

// The least application that Init can work with: it supplies the session factory, claims a target
// database and opens no window.
class TServerTestApp : public TMongoConvertApp {
 public:
  void CreateSessionObjectFactory() override {
    SessionObjectFactory = std::make_unique<TBrindlecastSessionObjectFactory>();
  }
  bool HasTargetDB() override { return true; }
  int RunGUI() override { return 0; }
};

}  // namespace

TEST(ApplicationServer, SystemInfoNamesTheConnectedDestinationsVersion) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  RegisterBrindlecastModelClasses();
  TServerTestApp app;
  app.Init();
  // Checked before the logon too, so that the line found later is known to come from the
  // connection.
  EXPECT_EQ(app.SystemInfo().find("Dest DB Version: "), std::string::npos);
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().LogonFromCmd(
      {"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + testsupport::UniqueName("info")}));
  const std::string info = app.SystemInfo();
  // The brace shows that the value is printed as a document; searching for "version" from this
  // position keeps earlier text from satisfying the check.
  const size_t at = info.find("\r\nDest DB Version: {");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_NE(info.find("version", at), std::string::npos) << info;
  EXPECT_EQ(info.find("Source DB Version: "), std::string::npos);
  TargetMongoObjectFactory->Logon().Logoff();
}
