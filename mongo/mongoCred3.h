#pragma once
// SCRAM-SHA-1 authentication of an open link (saslStart / saslContinue on
// the link's database).
#include <cstddef>
#include <cstdint>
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

// The pieces of the conversation, over raw bytes.
std::string SHA1(std::string_view bytes);
std::string HmacSha1(std::string_view key, std::string_view message);
std::string Pbkdf2HmacSha1(std::string_view password, std::string_view salt, uint32_t iterations,
                           size_t length);
// Lower-case hex text of the bytes.
std::string BytesToHex(std::string_view bytes);
std::string Base64Encode(std::string_view bytes);
// A text of 3 characters or fewer decodes to nothing; a text that is no
// base64 raises ECryptoError.
std::string Base64Decode(std::string_view text);
}  // namespace mongoCred3
