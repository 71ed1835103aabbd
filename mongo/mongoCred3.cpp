/*
 * Logs a link in by SCRAM-SHA-1. AuthenticateScramSha1 runs the whole exchange: it sends a client
 * nonce, reads nonce, salt and iteration count from the server, proves knowledge of the password,
 * and then checks the server's own signature. The small functions above it wrap the global crypto
 * routines or prepare user name and nonce.
 */
#include "mongo/mongoCred3.h"

#include <random>

#include "core/UCrypto.h"

namespace mongoCred3 {

std::string MD5Hex(std::string_view bytes) { return ::MD5Hex(bytes); }

std::string SHA1(std::string_view bytes) { return ::SHA1(bytes); }

std::string HmacSha1(std::string_view key, std::string_view message) { return ::HMACSHA1(key, message); }

std::string Pbkdf2HmacSha1(std::string_view password, std::string_view salt, uint32_t iterations,
                           size_t length) {
  return ::PBKDF2SHA1(password, salt, iterations, length);
}

std::string BytesToHex(std::string_view bytes) { return ::HexLower(bytes); }

std::string Base64Encode(std::string_view bytes) { return ::Base64Encode(bytes); }

std::string Base64Decode(std::string_view text) {
  if (text.size() <= 3) return std::string();
  return ::Base64Decode(text);
}

std::string ScramUserName(std::string_view user) {
  // Two passes, "=" first: done the other way round, the "=" of a fresh "=2C" would be escaped
  // again. "a=b,c" becomes "a=3Db,c" and then "a=3Db=2Cc".
  std::string step;
  for (char c : user) {
    if (c == '=') step += "=3D";
    else step += c;
  }
  std::string out;
  for (char c : step) {
    if (c == ',') out += "=2C";
    else out += c;
  }
  return out;
}

std::string NewClientNonce() {
  std::random_device rd;
  std::string bytes(24, '\0');
  for (auto& b : bytes) b = static_cast<char>(rd() & 0xff);
  return bytes;
}

namespace {

std::string PayloadText(const TVariant& v) {
  // The payload may arrive as bytes or as text. Other values give an empty text, which fails the
  // checks that follow.
  if (v.IsArray()) return VarArrayBytes(v);
  if (v.IsText()) return v.RawText();
  return std::string();
}

}  // namespace

void AuthenticateScramSha1(TMongoLink& link, const std::string& user, const std::string& password) {
  const std::string clientNonce = Base64Encode(NewClientNonce());
  const std::string firstBare = "n=" + ScramUserName(user) + ",r=" + clientNonce;

  IBSONDocumentPtr reply = link.Get(
      "$cmd", BuildBSON({TVariant("saslStart"), TVariant(int32_t(1)), TVariant("mechanism"),
                         TVariant("SCRAM-SHA-1"), TVariant("payload"), VarArrayOfBytes("n,," + firstBare)}));
  // A copy, because reply is reassigned below while the later requests still send this id.
  TVariant conversationId = reply->Get_Item("conversationId");
  if (conversationId.IsNull()) throw EMongoAuthenticationFailed(user);
  const std::string serverFirst = PayloadText(reply->Get_Item("payload"));

  std::string serverNonce, salt64;
  uint64_t iterations = 0;
  size_t p = 0;
  while (p < serverFirst.size()) {
    size_t comma = serverFirst.find(',', p);
    std::string_view seg(serverFirst.data() + p, (comma == std::string::npos ? serverFirst.size() : comma) - p);
    if (seg.size() < 2 || seg[1] != '=') break;
    std::string_view value = seg.substr(2);
    if (seg[0] == 'r') serverNonce = std::string(value);
    else if (seg[0] == 's') salt64 = std::string(value);
    else if (seg[0] == 'i') {
      iterations = 0;
      for (char c : value) {
        // The limit is tested before multiplying, so the count ends at 1000000009 at most and fits
        // the 32-bit parameter below. A refused count becomes 0, which fails the login.
        if (c < '0' || c > '9' || iterations > 100000000) {
          iterations = 0;
          break;
        }
        iterations = iterations * 10 + static_cast<uint64_t>(c - '0');
      }
    }
    if (comma == std::string::npos) break;
    p = comma + 1;
  }
  // The server must extend the client's nonce, which ties its answer to this login.
  if (serverNonce.empty() || salt64.empty() || iterations == 0 ||
      serverNonce.compare(0, clientNonce.size(), clientNonce) != 0 || serverNonce.size() < clientNonce.size())
    throw EMongoAuthenticationFailed(user);

  std::string salt;
  try {
    salt = Base64Decode(salt64);
  } catch (const ECryptoError&) {
    throw EMongoAuthenticationFailed(user);
  }
  const std::string finalWithoutProof = "c=biws,r=" + serverNonce;
  const std::string salted =
      Pbkdf2HmacSha1(MD5Hex(user + ":mongo:" + password), salt, static_cast<uint32_t>(iterations), 20);
  const std::string clientKey = HmacSha1(salted, "Client Key");
  const std::string storedKey = SHA1(clientKey);
  // Both sides sign this text, so serverFirst goes in exactly as received and firstBare without
  // the "n,," sent in front of it.
  const std::string authMessage = firstBare + "," + serverFirst + "," + finalWithoutProof;
  const std::string signature = HmacSha1(storedKey, authMessage);
  std::string proof = clientKey;
  // Both strings are 20-byte SHA-1 results. The server undoes the XOR with its own signature to
  // recover the client key.
  for (size_t i = 0; i < proof.size(); ++i) proof[i] = static_cast<char>(proof[i] ^ signature[i]);
  const std::string clientFinal = finalWithoutProof + ",p=" + Base64Encode(proof);

  reply = link.Get("$cmd", BuildBSON({TVariant("saslContinue"), TVariant(int32_t(1)), TVariant("payload"),
                                      VarArrayOfBytes(clientFinal), TVariant("conversationId"),
                                      conversationId}));
  if (reply->Get_Item("conversationId").IsNull()) throw EMongoAuthenticationFailed(user);
  const std::string serverKey = HmacSha1(salted, "Server Key");
  const std::string serverSignature = HmacSha1(serverKey, authMessage);
  // The server proves here that it knows the user's credentials too; a mismatch fails the login.
  if (PayloadText(reply->Get_Item("payload")) != "v=" + Base64Encode(serverSignature))
    throw EMongoAuthenticationFailed(user);
  const TVariant& done = reply->Get_Item("done");
  bool isDone = done.VarType() == varBoolean ? done.RawBool() : done.IsNumeric() && done.ToDouble() != 0;
  // A server that has not reported done yet gets one more, empty message.
  if (!isDone) {
    link.Get("$cmd", BuildBSON({TVariant("saslContinue"), TVariant(int32_t(1)), TVariant("payload"),
                                VarArrayOfBytes(""), TVariant("conversationId"), conversationId}));
  }
}

}  // namespace mongoCred3
