#pragma once
// SCRAM-SHA-1 authentication of an open link (saslStart / saslContinue on
// the link's database).
#include <string>
#include <string_view>

#include "mongo/mongoCred.h"

namespace mongoCred3 {
void AuthenticateScramSha1(TMongoLink& link, const std::string& user, const std::string& password);

// "n=" user name escaping: "=" as "=3D", then "," as "=2C".
std::string ScramUserName(std::string_view user);
// 24 random bytes for the client nonce.
std::string NewClientNonce();
std::string MD5Hex(std::string_view bytes);
}  // namespace mongoCred3
