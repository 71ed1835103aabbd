/*
 * Logs an open link in and out with commands sent through link.Get. Login fetches a nonce from the
 * server, hashes it with the user name and a password digest, and answers with nonce, user and
 * key.
 */
#include "mongo/mongoCred.h"

#include "core/UCrypto.h"

namespace mongoCred {

// The leading :: picks the global function; without it this one would call itself.
std::string MD5Hex(std::string_view bytes) { return ::MD5Hex(bytes); }

void Authenticate(TMongoLink& link, const std::string& user, const std::string& password) {
  IBSONDocumentPtr reply = link.Get("$cmd", BuildBSON({TVariant("getnonce"), TVariant(int32_t(1))}));
  const TVariant& nonceValue = reply->Get_Item("nonce");
  std::string nonce = nonceValue.IsText() ? nonceValue.RawText() : nonceValue.ToString();
  std::string digest = MD5Hex(user + ":mongo:" + password);
  // The nonce goes into the hash, so each new nonce gives another key.
  std::string key = MD5Hex(nonce + user + digest);
  IBSONDocumentPtr answer =
      link.Get("$cmd", BuildBSON({TVariant("authenticate"), TVariant(int32_t(1)), TVariant("nonce"),
                                  TVariant(nonce), TVariant("user"), TVariant(user), TVariant("key"),
                                  TVariant(key)}));
  if (!answer->Get_Item("ok").EqualsNumber(1)) throw EMongoAuthenticationFailed(user);
}

void Logout(TMongoLink& link) {
  IBSONDocumentPtr reply = link.Get("$cmd", BuildBSON({TVariant("logout"), TVariant(int32_t(1))}));
  if (!reply->Get_Item("ok").EqualsNumber(1)) throw EMongoException("MongoLink: logout failed");
}

}  // namespace mongoCred
