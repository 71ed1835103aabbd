#pragma once
// MONGODB-CR authentication and logout of an open link.
#include <string>
#include <string_view>

#include "mongo/mongoLink.h"

// "MongoLink: failed to authenticate as "user"".
class EMongoAuthenticationFailed : public EMongoException {
 public:
  explicit EMongoAuthenticationFailed(const std::string& user)
      : EMongoException("MongoLink: failed to authenticate as \"" + user + "\"") {}
  const char* ClassName() const noexcept override { return "EMongoAuthenticationFailed"; }
};

namespace mongoCred {
// Challenge and response with getnonce / authenticate on the link's database.
void Authenticate(TMongoLink& link, const std::string& user, const std::string& password);
// logout = 1; raises EMongoException "MongoLink: logout failed" unless ok 1.
void Logout(TMongoLink& link);
// The MD5 digest of the bytes as 32 lower-case hex characters.
std::string MD5Hex(std::string_view bytes);
}  // namespace mongoCred
