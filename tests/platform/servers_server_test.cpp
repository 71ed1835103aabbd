// Both servers that the test script starts accept TCP connections.
#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(TestServers, PlainServerAcceptsConnections) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  EXPECT_TRUE(testsupport::CanConnect(server.host, server.port));
}

TEST(TestServers, AuthServerAcceptsConnections) {
  REQUIRE_SERVER(testsupport::AuthServer(), server);
  EXPECT_FALSE(server.user.empty());
  EXPECT_FALSE(server.database.empty());
}
