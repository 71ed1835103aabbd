/*
 * Checks both ways of authenticating, MONGODB-CR and SCRAM-SHA-1, against a scripted peer that
 * plays the server's side of the conversation. TScramServer recomputes the proof from its own user
 * and password, so client and server must reach the same bytes independently, and its switches
 * spoil one answer at a time. The client functions run on an open TMongoLink, and each failure is
 * compared by exception class and text through ErrorOf. Wire versions 0 and 17 are used where the
 * form of the commands matters. The last tests check the helper functions against fixed values.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/UCrypto.h"
#include "helpers/FakeMongoPeer.h"
#include "helpers/MongoTestUtil.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoCred.h"
#include "mongo/mongoCred3.h"

using fakepeer::TFakeMongoPeer;
using fakepeer::TWireMessage;
using mongotest::ErrorOf;
using mongotest::J;

namespace {

// A binary payload arrives as a byte array, other values as text; both are returned as a plain
// string of bytes.
std::string Bytes(const TVariant& v) { return v.IsArray() ? VarArrayBytes(v) : v.ToString(); }

// A SCRAM-SHA-1 server as MongoDB runs it, with switches for the faults.
struct TScramServer {
  TScramServer(std::string u, std::string p) : user(std::move(u)), password(std::move(p)) {}
  std::string user, password;
  // Raw bytes, Base64-encoded only when put into the first answer; the key derivation below uses
  // the raw form.
  std::string salt = "0123456789abcdef";
  int iterations = 4096;
  // This switch and the next two each change one answer. With all of them off, the server behaves
  // correctly and asks for one empty closing step.
  bool wrongNonce = false;
  bool wrongSignature = false;
  bool doneAtOnce = false;
  std::string receivedUserName;
  // Both texts are kept from saslStart to saslContinue because the signed message is built from
  // them. One object can therefore follow only one conversation at a time.
  std::string clientFirstBare, serverFirst;
  bool proofOk = false;
  // Counts each saslContinue, the one with the proof as well as the empty one.
  int finalSteps = 0;

  void Handle(TFakeMongoPeer& p, const TWireMessage& m) {
    std::string name = m.CommandName();
    if (name == "getnonce") {
      p.ReplyDoc(m, J("{ok: 0, errmsg: \"no such command: 'getnonce'\", code: 59}"));
    } else if (name == "authenticate") {
      p.ReplyDoc(m, J("{ok: 0, errmsg: \"auth failed\"}"));
    } else if (name == "saslStart") {
      std::string payload = Bytes(m.Query->Get_Item("payload"));
      // Cuts off the three characters "n,,", which are not part of the signed message. From
      // "n,,n=joe,r=abc" remains "n=joe,r=abc".
      clientFirstBare = payload.substr(3);
      // In "n=joe,r=abc" the mark ",r=" is at 5: the name is the 3 characters from position 2, the
      // nonce starts at 8. The search cannot stop inside the name, because a comma there is sent
      // as "=2C".
      size_t r = clientFirstBare.find(",r=");
      receivedUserName = clientFirstBare.substr(2, r - 2);
      std::string clientNonce = clientFirstBare.substr(r + 3);
      // The answer must begin with the client's nonce and add to it. With wrongNonce it becomes
      // "XYZsrvNONCE", which the client has to reject.
      std::string nonce = (wrongNonce ? std::string("XYZ") : clientNonce) + "srvNONCE";
      serverFirst = "r=" + nonce + ",s=" + Base64Encode(salt) + ",i=" + std::to_string(iterations);
      auto reply = NewBSONDocument();
      reply->Set_Item("conversationId", TVariant(int32_t(1)));
      reply->Set_Item("done", TVariant(false));
      reply->Set_Item("payload", VarArrayOfBytes(serverFirst));
      reply->Set_Item("ok", TVariant(1.0));
      p.ReplyDoc(m, reply);
    } else if (name == "saslContinue") {
      ++finalSteps;
      std::string payload = Bytes(m.Query->Get_Item("payload"));
      auto reply = NewBSONDocument();
      reply->Set_Item("conversationId", TVariant(int32_t(1)));
      // An empty payload is the client's closing step, sent because the answer to the proof said
      // done: false. It holds no proof, so it must be answered before the parsing below.
      if (payload.empty()) {
        reply->Set_Item("done", TVariant(true));
        reply->Set_Item("payload", VarArrayOfBytes(""));
        reply->Set_Item("ok", TVariant(1.0));
        p.ReplyDoc(m, reply);
        return;
      }
      // Everything before ",p=" is part of the signed message; the proof itself cannot be, as it
      // is computed from that message.
      size_t pp = payload.find(",p=");
      std::string withoutProof = payload.substr(0, pp);
      std::string proof = Base64Decode(payload.substr(pp + 3));
      // The password that goes into SCRAM-SHA-1 is the hex MD5 of "user:mongo:password", here with
      // the plain name and not the escaped one from the message. 20 is the length of a SHA-1
      // digest in bytes.
      std::string salted = PBKDF2SHA1(MD5Hex(user + ":mongo:" + password), salt, iterations, 20);
      std::string clientKey = HMACSHA1(salted, "Client Key");
      std::string authMessage = clientFirstBare + "," + serverFirst + "," + withoutProof;
      std::string signature = HMACSHA1(SHA1(clientKey), authMessage);
      std::string expected = clientKey;
      // The proof is the client key XORed with the signature. Both are 20 bytes long, so the index
      // fits both strings.
      for (size_t i = 0; i < expected.size(); ++i) expected[i] ^= signature[i];
      proofOk = proof == expected;
      if (!proofOk) {
        p.ReplyDoc(m, J("{ok: 0, errmsg: \"Authentication failed.\", code: 18}"));
        return;
      }
      std::string serverSig = HMACSHA1(HMACSHA1(salted, "Server Key"), authMessage);
      // Flips one bit after the proof has been accepted. Only a client that checks the server's
      // signature can notice it.
      if (wrongSignature) serverSig[0] ^= 1;
      reply->Set_Item("done", TVariant(doneAtOnce));
      reply->Set_Item("payload", VarArrayOfBytes("v=" + Base64Encode(serverSig)));
      reply->Set_Item("ok", TVariant(1.0));
      p.ReplyDoc(m, reply);
    } else if (name == "logout") {
      p.ReplyDoc(m, J("{ok: 1}"));
    }
  }
};

// The parameter is the wire version that the peer reports.
class Scram : public ::testing::TestWithParam<int> {};

TEST_P(Scram, LogsOnWithEscapedUserName) {
  TScramServer server{"a=b,c", "secret"};
  // The handler holds a reference to server, which is declared before the peer and so outlives it.
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) { server.Handle(p, m); }, GetParam());
  TMongoLink link("authdb");
  link.Open("127.0.0.1", peer.Port());
  // MONGODB-CR is refused by a server that no longer knows getnonce ...
  EXPECT_EQ(ErrorOf([&] { mongoCred::Authenticate(link, "a=b,c", "secret"); }),
            "EMongoAuthenticationFailed: MongoLink: failed to authenticate as \"a=b,c\"");
  // ... after which SCRAM-SHA-1 succeeds on the same wire.
  EXPECT_NO_THROW(mongoCred3::AuthenticateScramSha1(link, "a=b,c", "secret"));
  EXPECT_EQ(server.receivedUserName, "a=3Db=2Cc");
  EXPECT_TRUE(server.proofOk);
  EXPECT_EQ(server.finalSteps, 2);  // the server was not done: one empty step more
  // The refused MONGODB-CR attempt accounts for the first two commands, so saslStart stands at
  // index 2.
  auto start = peer.ReceivedCommands()[2];
  EXPECT_EQ(start.CommandName(), "saslStart");
  EXPECT_EQ(start.Query->Get_Item("mechanism"), TVariant("SCRAM-SHA-1"));
  // The payload has to travel as binary data, not as a string.
  EXPECT_EQ(start.Query->Get_Item("payload").VarType(), varArray | varByte);
  EXPECT_EQ(Bytes(start.Query->Get_Item("payload")).substr(0, 5), "n,,n=");
  // From wire version 6 on, a command names its database in the "$db" field. Below that it is a
  // query on the collection "authdb.$cmd".
  if (GetParam() >= 6) EXPECT_EQ(start.Query->Get_Item("$db"), TVariant("authdb"));
  else EXPECT_EQ(start.Collection, "authdb.$cmd");
  EXPECT_NO_THROW(mongoCred::Logout(link));
}

// One version from each side of the switch at 6.
INSTANTIATE_TEST_SUITE_P(Wire, Scram, ::testing::Values(0, 17));

// The faults are found at different points, some by the server and some by the client, yet the
// caller sees the same text for each.
TEST(ScramFaults, EveryRefusalEndsInTheAuthenticationText) {
  struct Case {
    const char* name;
    std::function<void(TScramServer&)> setup;
    std::string password;
  };
  // In all but the first case the password is right, so the refusal has to come from the client.
  // With an empty salt the server would even accept a matching proof, so a client that went on
  // would log on.
  const Case cases[] = {
      {"wrong password", [](TScramServer&) {}, "wrong"},
      {"nonce not extending the client's", [](TScramServer& s) { s.wrongNonce = true; }, "pw"},
      {"wrong server signature", [](TScramServer& s) { s.wrongSignature = true; }, "pw"},
      {"salt missing", [](TScramServer& s) { s.salt = ""; }, "pw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScramServer server{"joe", "pw"};
    c.setup(server);
    TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) { server.Handle(p, m); });
    TMongoLink link("db");
    link.Open("127.0.0.1", peer.Port());
    EXPECT_EQ(ErrorOf([&] { mongoCred3::AuthenticateScramSha1(link, "joe", c.password); }),
              "EMongoAuthenticationFailed: MongoLink: failed to authenticate as \"joe\"");
  }
  // Done at the first continue: no extra step.
  TScramServer server{"joe", "pw"};
  server.doneAtOnce = true;
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) { server.Handle(p, m); });
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  mongoCred3::AuthenticateScramSha1(link, "joe", "pw");
  EXPECT_EQ(server.finalSteps, 1);
}

// Plays the older challenge: the key is MD5(nonce + user + MD5("user:mongo:password")), so the
// password itself is not sent.
TEST(MongoCr, ChallengeAndResponse) {
  for (int wire : {0, 17}) {
    SCOPED_TRACE(wire);
    std::string keySeen;
    TFakeMongoPeer peer(
        [&](TFakeMongoPeer& p, const TWireMessage& m) {
          std::string name = m.CommandName();
          if (name == "getnonce") {
            p.ReplyDoc(m, J("{nonce: \"2375531c32080ae8\", ok: 1}"));
          } else if (name == "authenticate") {
            keySeen = m.Query->Get_Item("key").ToString();
            std::string user = m.Query->Get_Item("user").ToString();
            // The peer works with "pass" whatever the client uses, so an attempt with "nope"
            // yields another key and is refused.
            std::string expected = MD5Hex("2375531c32080ae8" + user + MD5Hex(user + ":mongo:pass"));
            bool ok = keySeen == expected && m.Query->Get_Item("nonce") == TVariant("2375531c32080ae8");
            p.ReplyDoc(m, ok ? J("{ok: 1}") : J("{ok: 0, errmsg: \"auth fails\"}"));
          } else if (name == "logout") {
            p.ReplyDoc(m, J("{ok: 0}"));
          }
        },
        wire);
    TMongoLink link("db");
    link.Open("127.0.0.1", peer.Port());
    EXPECT_NO_THROW(mongoCred::Authenticate(link, "bob", "pass"));
    // Has to stand before the second attempt, which overwrites keySeen.
    EXPECT_EQ(keySeen, MD5Hex("2375531c32080ae8bob" + MD5Hex("bob:mongo:pass")));
    EXPECT_EQ(ErrorOf([&] { mongoCred::Authenticate(link, "bob", "nope"); }),
              "EMongoAuthenticationFailed: MongoLink: failed to authenticate as \"bob\"");
    EXPECT_EQ(ErrorOf([&] { mongoCred::Logout(link); }), "EMongoException: MongoLink: logout failed");
    // Index 0 is getnonce, index 1 the authenticate of the first, successful attempt.
    auto auth = peer.ReceivedCommands()[1];
    // These 45 characters fix the order of the keys. MongoDB takes the first key of a document as
    // the command's name, so "authenticate" must lead.
    EXPECT_EQ(BsonToJson(auth.Query).substr(0, 45), "{\"authenticate\":1,\"nonce\":\"2375531c32080ae8\",");
  }
}

TEST(ScramHelpers, UserNameEscapingAndNonce) {
  // "=" has to be escaped before ",". The other way round, the "=2C" made from a comma would
  // itself be changed to "=3D2C".
  EXPECT_EQ(mongoCred3::ScramUserName("a=b,c"), "a=3Db=2Cc");
  EXPECT_EQ(mongoCred3::ScramUserName("plain"), "plain");
  // 24 bytes are eight groups of three, so Base64 gives 32 characters without padding.
  EXPECT_EQ(mongoCred3::NewClientNonce().size(), 24u);
  EXPECT_EQ(Base64Encode(mongoCred3::NewClientNonce()).size(), 32u);
  EXPECT_NE(mongoCred3::NewClientNonce(), mongoCred3::NewClientNonce());
  // The function in mongoCred must agree with the one from core/UCrypto.h, which the fake servers
  // above use for their expected values.
  EXPECT_EQ(mongoCred::MD5Hex("user:mongo:pencil"), MD5Hex("user:mongo:pencil"));
  EXPECT_EQ(mongoCred3::MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(ScramHelpers, DigestsOfTheConversation) {
  namespace mc3 = mongoCred3;
  // The expected digests are fixed here, whereas the conversations above compare one computation
  // with another.
  EXPECT_EQ(mc3::BytesToHex(mc3::SHA1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(mc3::BytesToHex(mc3::HmacSha1("Jefe", "what do ya want for nothing?")),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  // Keys longer than a block are hashed first.
  EXPECT_EQ(mc3::BytesToHex(mc3::HmacSha1(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
  EXPECT_EQ(mc3::BytesToHex(mc3::Pbkdf2HmacSha1("password", "salt", 4096, 20)), "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633");
  // 10 bytes are less than one 20-byte SHA-1 block, so the result is the block cut short: 20 hex
  // digits.
  EXPECT_EQ(mc3::BytesToHex(mc3::Pbkdf2HmacSha1("password", "salt", 2, 10)), "ea53bee9e6b0fb4fa720");
  struct Case {
    std::string text;
    std::string bytes;
  };
  // A group of fewer than four characters is dropped: "Zg" gives nothing, while the padded "Zg=="
  // gives "f".
  const Case cases[] = {{"", ""}, {"Zg", ""}, {"Zm8", ""}, {"Zg==", "f"}, {"Zm9vYg==", "foob"}, {"Zm9vYmFy", "foobar"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mc3::Base64Decode(c.text), c.bytes);
    // The incomplete texts cannot come back, as "Zg" decodes to an empty string and that encodes
    // to an empty one.
    if (c.text.size() > 3) {
      EXPECT_EQ(mc3::Base64Encode(c.bytes), c.text);
    }
  }
  // A character outside the alphabet raises an error and is not skipped.
  EXPECT_THROW(mc3::Base64Decode("Zm9v!!"), ECryptoError);
}

}  // namespace
