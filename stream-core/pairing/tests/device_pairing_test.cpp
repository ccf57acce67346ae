/*
 * Runs the pairing dialogue over TLS connections, with both ends in this process or with the
 * target in a child process. Where both ends are local, one or both run on their own thread and
 * hand back a result or an exception through a future, while the test thread can play the opposite
 * end line by line. In the two-process tests the child prints a block of lines after each
 * connection, and the test reads that block before it opens the next one. Tests check the outcome
 * of an end and, in most cases, what its trust store holds afterwards.
 */
#include "stream-core/pairing/device_pairing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>

#include "platform/base64.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-core/pairing/pairing_exchange.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using Trusted = std::map<std::string, std::string>;

// The error a finished operation threw, caught as E.
template <typename E, typename T>
std::optional<E> errorOf(std::future<T>& outcome) {
  // Success and an exception of another type both give nothing, so a wrong error shows up as a
  // failed comparison and does not abort the test. get() uses the future up, so each outcome can
  // be examined only once.
  try {
    outcome.get();
  } catch (const E& error) {
    return error;
  } catch (...) {
  }
  return std::nullopt;
}

// Runs the call on the current thread and parks its exception in a promise, so that the overload
// above does the catching for both forms.
template <typename E, typename F>
std::optional<E> errorOf(F&& call) {
  std::promise<void> done;
  auto outcome = done.get_future();
  try {
    call();
    done.set_value();
  } catch (...) {
    done.set_exception(std::current_exception());
  }
  // For a future lvalue the overload above is the more specialised match, so this does not call
  // itself.
  return errorOf<E>(outcome);
}

// The line break is the frame: the other end collects bytes up to it, so the line itself must not
// contain one.
void sendLine(ZYLSecureConnection& connection, const std::string& line) {
  connection.send(platform::asBytes(line + "\n"));
}

Json readLine(ZYLSecureConnection& connection) {
  const auto line = connection.receiveLine(4096, 10s);
  return platform::parseJson(std::string(line.begin(), line.end()));
}

std::string dataOf(std::size_t characters) { return R"({"data":")" + std::string(characters, 'A') + R"("})"; }

// Both ends in this process: the TLS client requests, the server accepts.
class DevicePairing : public ::testing::Test {
 protected:
  // Runs on its own thread because the dialogue blocks on replies that the test thread or accept()
  // has to supply. The strings and the shared pointer are captured by value, so they outlive the
  // caller's arguments. A future from std::async waits in its destructor, so the thread cannot
  // outlive the fixture it uses through this. An empty expected id accepts whichever valid id the
  // target reports.
  std::future<ZYLPairingResult> request(const std::shared_ptr<ZYLSecureConnection>& connection, std::string code,
                                        std::string expected = "") {
    return std::async(std::launch::async, [this, connection, code, expected] {
      return ZYLDevicePairing::request(*connection, peers_.client, *peers_.clientStore, "Target label", expected,
                                       "requester-id", "Requester", code);
    });
  }
  // The right code is fixed to K7M9 here, so a test picks success or failure through the code it
  // gives request(). Without an initial message, accept() reads the first one from the connection.
  std::future<std::string> accept(const std::shared_ptr<ZYLSecureConnection>& connection, bool requiresCode,
                                  std::optional<Json> initial = std::nullopt) {
    return std::async(std::launch::async, [this, connection, requiresCode, initial] {
      return ZYLDevicePairing::accept(*connection, peers_.server, *peers_.serverStore, "Requester label", "target-id",
                                      "K7M9", requiresCode, limiter_, initial);
    });
  }

  test::TlsPeers peers_;
  // Shared by all accept() calls of one test. GoogleTest builds a new fixture for each test, so
  // attempts do not carry over.
  ZYLPairingAttemptLimiter limiter_;
};

// The clock moves 10 s after each wrong code, which puts the five attempts at 0, 10, 20, 30 and 40
// s and the refused sixth at 50 s.
TEST_F(DevicePairing, SixthCodeAttemptWithinAMinuteIsRefused) {
  platform::ScopedTestClock clock;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    auto pair = test::connectPair(peers_);
    auto target = accept(pair.server, true);
    auto requester = request(pair.client, "ABCD");
    EXPECT_EQ(errorOf<ZYLDevicePairingError>(requester), ZYLDevicePairingError::codeRejected()) << attempt;
    EXPECT_EQ(errorOf<ZYLDevicePairingError>(target), ZYLDevicePairingError::codeRejected()) << attempt;
    clock.advance(10s);
  }
  {
    // Even the right code is refused now, with 4b.
    auto pair = test::connectPair(peers_);
    auto target = accept(pair.server, true);
    auto requester = request(pair.client, "K7M9");
    EXPECT_EQ(errorOf<ZYLDevicePairingError>(requester), ZYLDevicePairingError::rateLimited());
    EXPECT_EQ(errorOf<ZYLDevicePairingError>(target), ZYLDevicePairingError::rateLimited());
  }
  // Neither the wrong codes nor the refused right one may leave an entry on either side.
  EXPECT_TRUE(peers_.serverStore->trustedDevices().empty());
  EXPECT_TRUE(peers_.clientStore->trustedDevices().empty());

  // The attempts at 10, 20, 30 and 40 s are still less than a minute old, so the next one is the
  // fifth. It would be the sixth if the refusal at 50 s counted as well, so this also checks that
  // a refusal does not prolong the wait.
  clock.advance(10s);  // 60 s after the first attempt
  auto pair = test::connectPair(peers_);
  auto target = accept(pair.server, true);
  auto requester = request(pair.client, "K7M9");
  EXPECT_EQ(requester.get().accessCode, "K7M9");
  EXPECT_EQ(target.get(), "requester-id");
}

// The test thread plays the target with scripted replies, so it can send what a real target would
// not.
TEST_F(DevicePairing, RequesterJudgesTheTargetsReplies) {
  const std::string longID(129, 't');
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // one per requester message, in order
    // Nothing means that the dialogue accepts the reply but the exchange rejects its content; the
    // row then expects a ZYLPairingError.
    std::optional<ZYLDevicePairingError> error;
  };
  // The kind of defect decides the error. A missing or unusable id counts as a changed target even
  // though no particular id was expected, an unknown or absent status means unavailable, and a
  // wrong shape, type or size is an invalid message. Rows with two replies first ask for the code,
  // so their second reply answers the requester's first round.
  const Case cases[] = {
      {"no deviceId", {R"({"status":"paired"})"}, ZYLDevicePairingError::targetChanged()},
      {"empty deviceId", {R"({"deviceId":"","status":"paired"})"}, ZYLDevicePairingError::targetChanged()},
      {"129-byte deviceId", {R"({"deviceId":")" + longID + R"(","status":"paired"})"},
       ZYLDevicePairingError::targetChanged()},
      {"numeric deviceId", {R"({"deviceId":7,"status":"paired"})"}, ZYLDevicePairingError::targetChanged()},
      {"other status", {R"({"deviceId":"t","status":"busy"})"}, ZYLDevicePairingError::unavailable()},
      {"no status", {R"({"deviceId":"t"})"}, ZYLDevicePairingError::unavailable()},
      {"array", {"[1]"}, ZYLDevicePairingError::invalidMessage()},
      {"nested 2,000 deep", {R"({"deviceId":"t","status":)" + std::string(2000, '[') + std::string(2000, ']') + "}"},
       ZYLDevicePairingError::invalidMessage()},
      {"numeric access code", {R"({"deviceId":"t","status":"paired","accessCode":5})"},
       ZYLDevicePairingError::invalidMessage()},
      {"rate limited", {R"({"deviceId":"t","status":"code_required"})", R"({"deviceId":"t","status":"rate_limited"})"},
       ZYLDevicePairingError::rateLimited()},
      {"data with a line break",
       {R"({"deviceId":"t","status":"code_required"})", R"({"data":"QUJD\nRA=="})"},
       ZYLDevicePairingError::invalidMessage()},
      {"data of 1369 characters", {R"({"deviceId":"t","status":"code_required"})", dataOf(1369)},
       ZYLDevicePairingError::invalidMessage()},
      {"empty data", {R"({"deviceId":"t","status":"code_required"})", R"({"data":""})"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pair = test::connectPair(peers_);
    auto requester = request(pair.client, "ABCD");
    for (std::size_t i = 0; i < c.replies.size(); ++i) {
      // Waiting for the requester's line keeps both ends in step: reply i goes out only after
      // message i has arrived.
      readLine(*pair.server);
      sendLine(*pair.server, c.replies[i]);
    }
    if (c.error) {
      EXPECT_EQ(errorOf<ZYLDevicePairingError>(requester), c.error);
    } else {
      EXPECT_EQ(errorOf<ZYLPairingError>(requester), ZYLPairingError::exchangeFailed());
    }
  }
  // The rows share one client store, so a single wrongly trusted target in any of them would show
  // here.
  EXPECT_TRUE(peers_.clientStore->trustedDevices().empty());
}

// A target may answer "paired" at once. The requester then records it without any exchange round,
// even though it holds no code.
TEST_F(DevicePairing, RequesterPairsWithATargetThatNeedsNoCode) {
  auto pair = test::connectPair(peers_);
  auto requester = request(pair.client, "");
  const auto first = readLine(*pair.server);
  // The whole object is compared, so an added field fails the test as surely as a missing one.
  EXPECT_EQ(first, (Json{{"product", "ZYL Stream Pairing"},
                         {"command", "pair"},
                         {"deviceId", "requester-id"},
                         {"deviceName", "Requester"}}));
  sendLine(*pair.server, R"({"deviceId":"t","status":"paired","accessCode":"WXYZ"})");
  // The fingerprint is not part of the reply; it has to come from the identity the server
  // presented in the TLS handshake.
  EXPECT_EQ(requester.get(), (ZYLPairingResult{"t", "WXYZ", peers_.server.fingerprint()}));
  EXPECT_EQ(peers_.clientStore->trustedDevices(), (Trusted{{peers_.server.fingerprint(), "Target label"}}));
}

TEST_F(DevicePairing, RequesterTrustsAPairedVerdictOnlyWithTheTargetsProof) {
  // A target that runs both rounds honestly with the right code, then answers
  // the requester's proof with "paired" and the proof the row chooses. Only
  // the genuine proof shows the target knows the code.
  using Proof = ZYLPairingExchange::Proof;
  const auto text = [](std::span<const std::uint8_t> bytes) { return platform::base64Encode(bytes); };
  struct Case {
    const char* name;
    // Returning nothing leaves the "data" field out of the verdict, while an empty string sends it
    // empty. The two differ in outcome: a missing field is an invalid message, an empty one a
    // rejected code.
    std::function<std::optional<std::string>(const Proof& requesterProof, const Proof& targetProof)> data;
    std::optional<ZYLDevicePairingError> error;  // nothing: paired
  };
  const Case cases[] = {
      {"proof missing", [](auto&, auto&) { return std::nullopt; }, ZYLDevicePairingError::invalidMessage()},
      {"proof empty", [](auto&, auto&) { return ""; }, ZYLDevicePairingError::codeRejected()},
      {"requester's own proof sent back", [&](auto& mine, auto&) { return text(mine); },
       ZYLDevicePairingError::codeRejected()},
      {"one bit off",
       [&](auto&, auto& theirs) {
         auto forged = theirs;
         // Changes only the lowest bit of the last of the 32 bytes, so the length stays right and
         // a comparison that stopped early would miss it.
         forged[31] ^= 1;
         return text(forged);
       },
       ZYLDevicePairingError::codeRejected()},
      {"first 31 bytes", [&](auto&, auto& theirs) { return text(std::span(theirs).first(31)); },
       ZYLDevicePairingError::codeRejected()},
      {"genuine proof", [&](auto&, auto& theirs) { return text(theirs); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pair = test::connectPair(peers_);
    auto requester = request(pair.client, "K7M9", "t");
    readLine(*pair.server);
    sendLine(*pair.server, R"({"deviceId":"t","status":"code_required"})");
    // The first argument selects the target's role. The code matches the requester's, so both
    // sides can derive the same proofs.
    ZYLPairingExchange target(false, "K7M9");
    for (int round = 0; round < 2; ++round) {
      const auto data = platform::base64Decode(readLine(*pair.server).at("data").get<std::string>());
      ASSERT_TRUE(data);
      // The requester speaks first in each round, but the target produces its own message before
      // it takes in the one it received.
      const auto own = target.writeRound();
      target.readRound(*data);
      sendLine(*pair.server, Json{{"data", text(own)}}.dump());
    }
    const auto requesterKey = peers_.client.fingerprint();
    const auto targetKey = peers_.server.fingerprint();
    // Both ends must pass the keys and ids in the same order, requester first, whichever proof
    // they compute. The first argument alone selects the requester's proof or the target's.
    const auto requesterProof = target.proof(true, requesterKey, targetKey, "requester-id", "t");
    // The rounds were genuine: the requester sent the right proof.
    const auto sent = platform::base64Decode(readLine(*pair.server).at("data").get<std::string>());
    ASSERT_TRUE(sent && ZYLPairingExchange::proofsEqual(*sent, requesterProof));
    Json verdict{{"deviceId", "t"}, {"status", "paired"}, {"accessCode", "K7M9"}};
    const auto data = c.data(requesterProof, target.proof(false, requesterKey, targetKey, "requester-id", "t"));
    if (data) verdict["data"] = *data;
    sendLine(*pair.server, verdict.dump());
    if (c.error) {
      EXPECT_EQ(errorOf<ZYLDevicePairingError>(requester), c.error);
      // All rows use the same store, so the row that pairs has to stay last: its entry would make
      // this check fail for any rejecting row placed after it.
      EXPECT_TRUE(peers_.clientStore->trustedDevices().empty());
    } else {
      EXPECT_EQ(requester.get(), (ZYLPairingResult{"t", "K7M9", targetKey}));
      EXPECT_EQ(peers_.clientStore->trustedDevices(), (Trusted{{targetKey, "Target label"}}));
    }
  }
}

// Text that does not parse surfaces as the parser's own error on both ends. Compare "[1]" in the
// test above, which parses but is no object and therefore becomes an invalid message.
TEST_F(DevicePairing, LinesThatAreNotJsonFailAsJson) {
  auto pair = test::connectPair(peers_);
  auto requester = request(pair.client, "");
  readLine(*pair.server);
  sendLine(*pair.server, "paired");
  EXPECT_TRUE(errorOf<platform::JsonError>(requester));

  auto other = test::connectPair(peers_);
  auto target = accept(other.server, false);
  sendLine(*other.client, "pair");
  EXPECT_TRUE(errorOf<platform::JsonError>(target));
}

// The test thread plays the requester. A row with two messages begins with a valid request, so its
// second message arrives where the target expects exchange data.
TEST_F(DevicePairing, TargetJudgesTheRequestersMessages) {
  const std::string longID(129, 'r');
  struct Case {
    const char* name;
    std::vector<std::string> messages;  // the requester's messages, each answered before the next
  };
  // The near misses are deliberate inputs: "ZYL Stream" is the beginning of the right product and
  // "unpair" contains the right command, so neither a prefix match nor a substring match would
  // pass these rows.
  const Case cases[] = {
      {"other product", {R"({"product":"ZYL Stream","command":"pair","deviceId":"r"})"}},
      {"other command", {R"({"product":"ZYL Stream Pairing","command":"unpair","deviceId":"r"})"}},
      {"no deviceId", {R"({"product":"ZYL Stream Pairing","command":"pair"})"}},
      {"129-byte deviceId", {R"({"product":"ZYL Stream Pairing","command":"pair","deviceId":")" + longID + R"("})"}},
      {"not an object", {R"(["pair"])"}},
      {"data of 1369 characters", {R"({"product":"ZYL Stream Pairing","command":"pair","deviceId":"r"})", dataOf(1369)}},
      {"data not base64", {R"({"product":"ZYL Stream Pairing","command":"pair","deviceId":"r"})", R"({"data":"A*=="})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pair = test::connectPair(peers_);
    auto target = accept(pair.server, true);
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      if (i > 0) {
        // Only a well-formed request from an untrusted key gets this answer, which proves that the
        // failure comes from the second message and not from the first.
        EXPECT_EQ(readLine(*pair.client), (Json{{"deviceId", "target-id"}, {"status", "code_required"}}));
      }
      sendLine(*pair.client, c.messages[i]);
    }
    EXPECT_EQ(errorOf<ZYLDevicePairingError>(target), ZYLDevicePairingError::invalidMessage());
  }
  EXPECT_TRUE(peers_.serverStore->trustedDevices().empty());
}

TEST_F(DevicePairing, TargetTakesAFirstMessageReadByItsCaller) {
  // No "deviceName": the requester is recorded under the caller's label.
  auto pair = test::connectPair(peers_);
  // The client sends nothing in this test. If accept() ignored the message it was given, it would
  // wait for a line that never comes.
  auto target = accept(pair.server, false,
                       Json{{"product", "ZYL Stream Pairing"}, {"command", "pair"}, {"deviceId", "r"}});
  EXPECT_EQ(readLine(*pair.client), (Json{{"deviceId", "target-id"}, {"status", "paired"}, {"accessCode", "K7M9"}}));
  EXPECT_EQ(target.get(), "r");
  EXPECT_EQ(peers_.serverStore->trustedDevices(), (Trusted{{peers_.client.fingerprint(), "Requester label"}}));
}

TEST_F(DevicePairing, InvalidDeviceIdsOfTheCallerSendNothing) {
  const std::string longID(129, 'x');
  auto pair = test::connectPair(peers_);
  // Takes the expected target id first and the caller's own id second; the calls below make one of
  // them empty or 129 bytes long in turn. An empty expected id is allowed, so in the first two
  // calls the own id is at fault.
  const auto prove = [&](const std::string& expected, const std::string& own) {
    return errorOf<ZYLDevicePairingError>([&] {
      ZYLDevicePairing::prove(*pair.client, peers_.client, *peers_.clientStore, "t", expected, own, "n", "");
    });
  };
  EXPECT_EQ(prove("", ""), ZYLDevicePairingError::invalidMessage());
  EXPECT_EQ(prove("", longID), ZYLDevicePairingError::invalidMessage());
  EXPECT_EQ(prove(longID, "r"), ZYLDevicePairingError::invalidMessage());
  // Called on the test thread with no request waiting, so the id has to be refused before accept()
  // tries to read.
  for (const std::string& own : {std::string(), longID}) {
    EXPECT_EQ(errorOf<ZYLDevicePairingError>([&] {
                ZYLDevicePairing::accept(*pair.server, peers_.server, *peers_.serverStore, "r", own, "K7M9", true,
                                         limiter_, std::nullopt);
              }),
              ZYLDevicePairingError::invalidMessage());
  }
  // A line sent by one of the calls above would still be delivered after the close, and
  // receiveLine() would return it. The transport error therefore shows that the client sent none.
  pair.client->close();
  EXPECT_TRUE(errorOf<ZYLSecureTransportError>([&] { pair.server->receiveLine(4096, 10s); }));
}

TEST_F(DevicePairing, RevokedRequesterNeedsTheCodeAgain) {
  test::trustDevice(*peers_.serverStore, peers_.client.fingerprint(), "requester-id");
  // Opens a new connection for each call and returns only the status of the target's first reply,
  // which tells whether it asked for the code.
  const auto firstReplyStatus = [&] {
    auto pair = test::connectPair(peers_);
    auto target = accept(pair.server, true);
    sendLine(*pair.client, R"({"product":"ZYL Stream Pairing","command":"pair","deviceId":"requester-id"})");
    const auto reply = readLine(*pair.client);
    pair.client->close();
    // When the code is required, closing the client makes accept() throw. That error is beside the
    // point here, but the call still has to finish before its connection goes away.
    try {
      target.get();
    } catch (...) {
    }
    return reply.at("status").get<std::string>();
  };
  EXPECT_EQ(firstReplyStatus(), "paired");
  // The id stays bound to the key, but the key is no longer trusted.
  peers_.serverStore->revoke(peers_.client.fingerprint());
  EXPECT_EQ(firstReplyStatus(), "code_required");
}

TEST_F(DevicePairing, OversizedFirstMessageIsNotSent) {
  // 120 user-perceived characters of 41 bytes each survive the cut.
  std::string heavy;
  // Each character is one byte for "a" plus 20 combining accents of two bytes, which makes 41. The
  // name thus reaches 120 × 41 = 4920 bytes, more than the 4096 these tests allow for a line,
  // although it is only 120 characters long.
  for (int i = 0; i < 120; ++i) {
    heavy += "a";
    for (int mark = 0; mark < 20; ++mark) heavy += "\u0301";
  }
  auto pair = test::connectPair(peers_);
  EXPECT_EQ(errorOf<ZYLDevicePairingError>([&] {
              ZYLDevicePairing::request(*pair.client, peers_.client, *peers_.clientStore, "t", "", "r", heavy, "");
            }),
            ZYLDevicePairingError::invalidMessage());
  pair.client->close();
  EXPECT_TRUE(errorOf<ZYLSecureTransportError>([&] { pair.server->receiveLine(4096, 10s); }));
}

// The target in a second process with a keychain and trust store of its own;
// the requester here, both on 127.0.0.1 under the pairing policy.
class DevicePairingTwoProcess : public ::testing::Test {
 protected:
  // What the child prints for one connection: how the dialogue ended and the complete content of
  // its trust store after it.
  struct Served {
    std::string outcome;  // "accepted ID" or "failed ERROR"
    Trusted trusted;
  };

  // The count must equal the number of connections the test opens, because the child exits with 0
  // only after serving that many. The assertions below leave just this function, so callers wrap
  // it in ASSERT_NO_FATAL_FAILURE.
  void startTarget(bool requiresCode, int count) {
    target_.emplace(ZYL_CODE_PAIRING_PEER,
                    std::vector<std::string>{"test.target", "target-id", "K7M9", requiresCode ? "1" : "0",
                                             "label-from-target", std::to_string(count)},
                    std::map<std::string, std::string>{{"ZYL_KEYCHAIN_DIR", (targetKeychain_.path() / "k").string()}});
    // The child prints these two lines after starting its listener, so the port can be connected
    // to as soon as it has been read.
    const auto fingerprint = target_->readLine(30s);
    ASSERT_TRUE(fingerprint && fingerprint->starts_with("fingerprint ")) << fingerprint.value_or("nothing");
    targetFingerprint_ = fingerprint->substr(12);
    const auto port = target_->readLine(30s);
    ASSERT_TRUE(port && port->starts_with("port ")) << port.value_or("nothing");
    port_ = static_cast<std::uint16_t>(std::stoi(port->substr(5)));
  }

  std::shared_ptr<ZYLSecureConnection> connect(const ZYLDeviceIdentity& identity, const std::string& policyID) {
    return ZYLSecureConnection::connect("127.0.0.1", port_, identity, store_, ZYLPeerTrustPolicy::pairing(policyID),
                                        10s);
  }

  // Runs request() and closes the connection as a caller does.
  ZYLPairingResult request(const ZYLDeviceIdentity& identity, const std::string& deviceID, const std::string& name,
                           const std::string& code, const std::string& expected = "target-id") {
    const auto connection = connect(identity, expected);
    // Closes the connection on a throw as well. The child serves one connection at a time, and a
    // target still waiting for a message moves on only when the connection ends. The closer is
    // declared after the connection, so it is destroyed while its reference is still valid.
    struct Closer {
      ZYLSecureConnection& connection;
      ~Closer() { connection.close(); }
    } closer{*connection};
    return ZYLDevicePairing::request(*connection, identity, *store_, "Target label", expected, deviceID, name, code);
  }

  // Consumes exactly one block, up to "end". Call it once per connection, in order: a skipped
  // block would be returned by the next call in place of its own. If the child stops printing, the
  // result holds whatever arrived until then.
  Served served() {
    Served result;
    for (;;) {
      const auto line = target_->readLine(30s);
      if (!line || *line == "end") break;
      if (line->starts_with("trusted ")) {
        // "trusted " takes 8 characters and the fingerprint 64, so the separating space is at
        // index 72 and the name starts at 73.
        result.trusted[line->substr(8, 64)] = line->substr(73);
      } else {
        result.outcome = *line;
      }
    }
    return result;
  }

  // Members are built in this order, so the temporary keychain exists before the identities and
  // the store are created, and is removed after them.
  test::TempKeychain requesterKeychain_;
  test::TempFolder targetKeychain_;
  ZYLDeviceIdentity requester_{"test.requester"};
  ZYLDeviceIdentity rekeyed_{"test.requester.rekeyed"};
  std::shared_ptr<ZYLTrustStore> store_ = ZYLTrustStore::create("test.requester");
  std::optional<test::ChildProcess> target_;
  std::string targetFingerprint_;
  std::uint16_t port_ = 0;
};

// The four connections are a first pairing, the same id with a new key, a request without a name
// and a refused request.
TEST_F(DevicePairingTwoProcess, WithoutCodeTheTargetRecordsEveryRequester) {
  ASSERT_NO_FATAL_FAILURE(startTarget(false, 4));

  EXPECT_EQ(request(requester_, "req-1", "Ruang Tamu", ""),
            (ZYLPairingResult{"target-id", "K7M9", targetFingerprint_}));
  auto target = served();
  EXPECT_EQ(target.outcome, "accepted req-1");
  EXPECT_EQ(target.trusted, (Trusted{{requester_.fingerprint(), "Ruang Tamu"}}));
  EXPECT_EQ(store_->trustedDevices(), (Trusted{{targetFingerprint_, "Target label"}}));

  // A re-keyed requester is accepted and its new key replaces the old one.
  const std::string longName = std::string(150, 'n') + std::string(50, 'm');
  EXPECT_EQ(request(rekeyed_, "req-1", longName, "").deviceID, "target-id");
  target = served();
  EXPECT_EQ(target.outcome, "accepted req-1");
  // Of the 200 characters sent, the first 120 are kept, so no "m" remains. Comparing the whole map
  // also shows that the old key's entry is gone.
  EXPECT_EQ(target.trusted, (Trusted{{rekeyed_.fingerprint(), std::string(120, 'n')}}));

  // A requester that sends no name is recorded under the target's label.
  const ZYLDeviceIdentity silent("test.requester.silent");
  auto connection = connect(silent, "target-id");
  sendLine(*connection, R"({"product":"ZYL Stream Pairing","command":"pair","deviceId":"req-3"})");
  EXPECT_EQ(readLine(*connection), (Json{{"accessCode", "K7M9"}, {"deviceId", "target-id"}, {"status", "paired"}}));
  connection->close();
  target = served();
  EXPECT_EQ(target.outcome, "accepted req-3");
  EXPECT_EQ(target.trusted.at(silent.fingerprint()), "label-from-target");

  // A message the target refuses leaves its store as it was.
  connection = connect(silent, "target-id");
  sendLine(*connection, R"({"product":"ZYL Stream Pairing","command":"pair","deviceId":""})");
  // The connection is left open on this side; the target ends the dialogue by itself once it has
  // refused the message.
  target = served();
  EXPECT_EQ(target.outcome, "failed invalid_message");
  // The entries are those of the re-keyed and the silent requester.
  EXPECT_EQ(target.trusted.size(), 2u);
  EXPECT_EQ(target_->wait(30s), 0);
}

// All five connections share the child's one limiter and one store, so later steps build on
// earlier ones: the fourth needs no code only because the third has paired.
TEST_F(DevicePairingTwoProcess, WithCodeOnlyTheRightCodeRecordsBothSides) {
  ASSERT_NO_FATAL_FAILURE(startTarget(true, 5));

  // No code: the requester stops after 2b and sends nothing more.
  EXPECT_EQ(errorOf<ZYLDevicePairingError>([&] { request(requester_, "req-1", "Ruang Tamu", ""); }),
            ZYLDevicePairingError::codeRequired());
  auto target = served();
  // The target had asked for the code and was waiting for the first round when the requester
  // closed the connection.
  EXPECT_EQ(target.outcome, "failed disconnected");
  EXPECT_TRUE(target.trusted.empty());

  EXPECT_EQ(errorOf<ZYLDevicePairingError>([&] { request(requester_, "req-1", "Ruang Tamu", "ABCD"); }),
            ZYLDevicePairingError::codeRejected());
  target = served();
  EXPECT_EQ(target.outcome, "failed code_rejected");
  EXPECT_TRUE(target.trusted.empty());
  EXPECT_TRUE(store_->trustedDevices().empty());

  // Spaces, the line break and lower case do not count: this has to work as K7M9.
  EXPECT_EQ(request(requester_, "req-1", "Ruang Tamu", " k7m9\n"),
            (ZYLPairingResult{"target-id", "K7M9", targetFingerprint_}));
  target = served();
  EXPECT_EQ(target.outcome, "accepted req-1");
  EXPECT_EQ(target.trusted, (Trusted{{requester_.fingerprint(), "Ruang Tamu"}}));
  EXPECT_EQ(store_->trustedDevices(), (Trusted{{targetFingerprint_, "Target label"}}));

  // Known and trusted with this very key: no code needed.
  EXPECT_EQ(request(requester_, "req-1", "Ruang Tamu", "").accessCode, "K7M9");
  EXPECT_EQ(served().outcome, "accepted req-1");

  // The same id with another key must pass through the code.
  EXPECT_EQ(errorOf<ZYLDevicePairingError>([&] { request(rekeyed_, "req-1", "Ruang Tamu", ""); }),
            ZYLDevicePairingError::codeRequired());
  target = served();
  EXPECT_EQ(target.outcome, "failed disconnected");
  // The entry still names the old key. A target that requires no code would have replaced it at
  // this point, as the previous test shows.
  EXPECT_EQ(target.trusted, (Trusted{{requester_.fingerprint(), "Ruang Tamu"}}));
  EXPECT_EQ(target_->wait(30s), 0);
}

// Covers both moments at which the requester can notice a different target: when the reply carries
// another id, and earlier, when its own store contradicts the key seen in the handshake.
TEST_F(DevicePairingTwoProcess, RequesterStopsAtAnotherTarget) {
  ASSERT_NO_FATAL_FAILURE(startTarget(true, 2));

  // The target answers with its own id, not the expected one: no round is sent.
  EXPECT_EQ(errorOf<ZYLDevicePairingError>([&] { request(requester_, "req-1", "Ruang Tamu", "K7M9", "someone-else"); }),
            ZYLDevicePairingError::targetChanged());
  EXPECT_EQ(served().outcome, "failed disconnected");

  // The store binds the expected id to another key: nothing at all is sent.
  // (The pairing policy would refuse this handshake; an open policy lets the
  // dialogue see it.)
  const std::string otherKey(64, 'c');
  test::trustDevice(*store_, otherKey, "target-id");
  auto connection = connect(requester_, "");
  // The conflict has its own error type, which carries the stored key and the presented one.
  const auto change = errorOf<ZYLIdentityChange>([&] {
    ZYLDevicePairing::request(*connection, requester_, *store_, "Target label", "target-id", "req-1", "n", "K7M9");
  });
  // The child is still waiting for a first message, so without this close served() would get no
  // block to read.
  connection->close();
  ASSERT_TRUE(change);
  EXPECT_EQ(change->previous, otherKey);
  EXPECT_EQ(change->presented, targetFingerprint_);
  EXPECT_EQ(served().outcome, "failed disconnected");
  // The attempt must not replace the stored binding, so the old key keeps its entry and the
  // target's key gets none.
  EXPECT_EQ(store_->trustedDevices(), (Trusted{{otherKey, "peer"}}));
  EXPECT_EQ(target_->wait(30s), 0);
}

}  // namespace
}  // namespace zyl::core
