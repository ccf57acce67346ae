// Pairing with receivers by code: the shared core's receiver side of the
// dialogue, and a scripted receiver that runs the target's exchange through
// libzylpairing, both behind loopback TLS.
#include <dlfcn.h>

#include <openssl/ssl.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base64.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-host/secure-control/pairing_exchange.hpp"
#include "stream-host/secure-control/pairing_protocol.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/secure-control/tests/local_test_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"

namespace zyl::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;

// Typed on the host and expected by the receiver unless a test says otherwise. The case matters: a
// row below types "k7px" and the library refuses it.
constexpr const char* kCode = "K7PX";

// One message is one line: the newline ends it, and readJson on the other end reads up to it.
void sendJson(ZYLTLSConnection& connection, const Json& message) {
  connection.send(test::bytesOf(platform::writeJsonSorted(message) + "\n"), 5s);
}

// A message may take up to 4,096 bytes, which leaves room for the largest one the script sends:
// 1,025 bytes of data become 1,368 characters of base64.
Json readJson(ZYLTLSConnection& connection) {
  return platform::parseJson(test::textOf(connection.readLine(4096, 10s)));
}

// Both at() and value() throw when there is nothing to return, so a message without usable data
// stops the script instead of going on as empty bytes.
platform::Bytes dataOf(const Json& message) { return platform::base64Decode(message.at("data").get<std::string>()).value(); }

Json dataMessage(platform::ByteView bytes) { return Json{{"data", platform::base64Encode(bytes)}}; }

// Waits until the host closes the connection.
void untilClosed(ZYLTLSConnection& connection) { connection.readLine(1, 30s); }

// Each test gets its own keychain in a temporary folder, so it starts without pins and can compare
// the whole pin table, not just the entries it expects.
class PairingProtocol : public testing::Test {
 protected:
  // The host's trust store: the pins of the item, by member name.
  Json pins() const {
    platform::Bytes data;
    // A nonzero result is read as "no item yet" and becomes an empty object, the value that tests
    // expect when nothing was pinned.
    if (keychain.copyPassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount, data) != 0) return Json::object();
    return platform::parseJson(test::textOf(data));
  }

  const ZYLDeviceIdentity& host = test::loadedHostIdentity();
  // Set for the whole life of the fixture, because both the host's exchange and the scripted
  // receiver's look the library up through this variable.
  const test::ScopedEnvironment library{std::string(ZYLPairingExchange::kLibraryVariable), ZYL_PAIRING_LIBRARY};
  // The order of these members matters: the keychain is built from the folder's path and the trust
  // store from the keychain.
  const test::TempFolder folder;
  const platform::Keychain keychain{folder.path() / "keychain"};
  ZYLTrustStore trustStore{keychain};
};

// The receiver side of the shared core, with `accessCode` as its code.
class CoreReceiver {
 public:
  // The counter gives each receiver its own trust store name, so receivers in one process share no
  // pins.
  explicit CoreReceiver(std::string accessCode) {
    static int count = 0;
    store_ = core::ZYLTrustStore::create("test.receiver." + std::to_string(++count));
    // Port 0 lets the system choose a free port; port() tells which one it was.
    listener_ = core::ZYLSecureListener::create(
        0, identity_, store_, core::ZYLPeerTrustPolicy::pairing(""), 10s,
        [this, accessCode](core::ZYLSecureListener::Result result) {
          auto* connection = std::get_if<std::shared_ptr<core::ZYLSecureConnection>>(&result);
          // Failing to get a connection also fulfils the promise, otherwise outcome() would wait
          // forever. The promise takes a single value, so a receiver serves one connection and
          // outcome() may be called once.
          if (!connection) return outcome_.set_value("no connection");
          try {
            outcome_.set_value("accepted " + core::ZYLDevicePairing::accept(**connection, identity_, *store_, "Host",
                                                                              "tv-1", accessCode, true, limiter_));
          } catch (const std::exception& error) {
            outcome_.set_value(error.what());
          }
          (*connection)->close();
        },
        "127.0.0.1");
    listener_->start();
  }
  // The callback holds `this`, so the listener is cancelled while the members that the callback
  // uses still exist.
  ~CoreReceiver() { listener_->cancel(); }

  std::uint16_t port() const { return *listener_->port(); }
  const std::string& fingerprint() const { return identity_.fingerprint(); }
  // "accepted <requester id>" or the word of the dialogue's failure.
  std::string outcome() { return outcome_.get_future().get(); }

 private:
  // Declared before identity_, whose keychain lies in this folder. listener_ comes last for the
  // opposite reason: it is destroyed first.
  const test::TempFolder keychain_;
  const core::ZYLDeviceIdentity identity_{"test.receiver", platform::Keychain(keychain_.path())};
  std::shared_ptr<core::ZYLTrustStore> store_;
  core::ZYLPairingAttemptLimiter limiter_;
  std::promise<std::string> outcome_;
  std::shared_ptr<core::ZYLSecureListener> listener_;
};

TEST_F(PairingProtocol, TheRightCodePinsTheReceiverByDeviceAndAddress) {
  CoreReceiver receiver(kCode);
  EXPECT_EQ(ZYLPairingProtocol::pair("127.0.0.1", receiver.port(), "host-1", "Studio", kCode, trustStore), kCode);
  // outcome() blocks until the receiver's side of the dialogue has ended. The identifier in it is
  // the one the host passed to pair().
  EXPECT_EQ(receiver.outcome(), "accepted host-1");
  // One key is stored twice: under the identifier the receiver gave for itself and under the
  // address that was dialled.
  EXPECT_EQ(pins(), (Json{{"device:tv-1", receiver.fingerprint()}, {"peer:127.0.0.1", receiver.fingerprint()}}));
}

TEST_F(PairingProtocol, AWrongCodeIsRejectedAndPinsNothing) {
  CoreReceiver receiver(kCode);
  // Each side reports the mismatch in its own word: the host pairing_rejected, the receiver
  // code_rejected.
  EXPECT_EQ(test::failureOf([&] { ZYLPairingProtocol::pair("127.0.0.1", receiver.port(), "host-1", "Studio", "ZZZZ", trustStore); }),
            "pairing_rejected");
  EXPECT_EQ(receiver.outcome(), "code_rejected");
  EXPECT_EQ(pins(), Json::object());
}

TEST_F(PairingProtocol, AReceiverPinnedToAnotherKeyIsRefusedAfterTheExchange) {
  trustStore.authorize("tv-1", test::key64('d'), "10.0.0.9", std::nullopt);
  CoreReceiver receiver(kCode);
  EXPECT_EQ(test::failureOf([&] { ZYLPairingProtocol::pair("127.0.0.1", receiver.port(), "host-1", "Studio", kCode, trustStore); }),
            "identity_changed");
  EXPECT_EQ(receiver.outcome(), "accepted host-1");
  EXPECT_EQ(pins(), (Json{{"device:tv-1", test::key64('d')}, {"peer:10.0.0.9", test::key64('d')}}));
}

// What the scripted receiver does, step by step.
struct Script {
  Json answer;                  // its first answer
  // Rounds count from 1, so 0 means that no round is refused.
  int rateLimitedRound = 0;     // answers this round with "rate_limited"
  std::size_t roundBytes = 0;   // answers round 1 with this many bytes instead of its message
  // A row replaces this object as a whole: one that gives only a status thereby also drops the
  // access code.
  Json result = Json{{"status", "paired"}, {"accessCode", "Q2W3"}};  // beside its proof
  bool forgedProof = false;     // sends its own proof with one bit changed
};

// A receiver that follows `script`, running the target's exchange through
// libzylpairing with kCode.
test::OneConnectionServer::Serve scripted(const test::HostIdentity& identity, Script script) {
  // The identity is held by reference and must outlive the server; the script is copied.
  return [&identity, script](ZYLTLSConnection& connection) {
    const Json request = readJson(connection);
    EXPECT_EQ(request, (Json{{"product", "ZYL Stream Pairing"}, {"command", "pair"}, {"deviceId", "host-1"},
                             {"deviceName", "Studio"}}));
    sendJson(connection, script.answer);
    // Any other status ends the script here. It then waits for the host to close, so that the
    // answer isn't cut off by the receiver hanging up first.
    if (script.answer.value("status", "") != "code_required") return untilClosed(connection);
    // `false` selects the target's role; the host's exchange is made with `true`.
    ZYLPairingExchange target(false, kCode);
    for (int round = 1; round <= 2; ++round) {
      const auto message = dataOf(readJson(connection));
      if (round == script.rateLimitedRound) {
        sendJson(connection, Json{{"deviceId", "tv-1"}, {"status", "rate_limited"}});
        return untilClosed(connection);
      }
      if (round == 1 && script.roundBytes > 0) {
        // Valid base64 in a well-formed message, so the size of the decoded data is the only thing
        // wrong with it.
        sendJson(connection, dataMessage(platform::Bytes(script.roundBytes, 0x04)));
        return untilClosed(connection);
      }
      // The order in both rounds is write, read, send: the target's message is taken before the
      // host's is fed in, and goes out only once the host's was accepted.
      const auto own = target.write();
      target.read(message);
      sendJson(connection, dataMessage(own));
    }
    const auto hostKey = test::loadedHostIdentity().publicKeyHash();
    const auto proof = dataOf(readJson(connection));
    // The proof covers both certificate fingerprints and both identifiers, so a change to any of
    // the four gives another proof. The first argument picks whose proof it is: `true` the host's,
    // `false` the target's.
    const auto expected = target.proof(true, hostKey, identity.fingerprint(), "host-1", "tv-1");
    // With four iterators std::equal also compares the lengths, so a shortened proof doesn't
    // match.
    EXPECT_TRUE(std::equal(proof.begin(), proof.end(), expected.begin(), expected.end()));
    Json result = script.result;
    auto own = target.proof(false, hostKey, identity.fingerprint(), "host-1", "tv-1");
    // Flips the lowest bit of byte 31 and leaves the length as it was, so a check of the length or
    // of the leading bytes alone would not notice.
    if (script.forgedProof) own[31] ^= 1;
    // Added last, so the script's result needs no "data" of its own and can't replace the proof.
    result["data"] = platform::base64Encode(own);
    sendJson(connection, result);
    untilClosed(connection);
  };
}

TEST_F(PairingProtocol, FollowsTheReceiversAnswers) {
  const auto answer = [](const std::string& deviceID, const std::string& status) {
    return Json{{"deviceId", deviceID}, {"status", status}};
  };
  const Json pairedWithCode = {{"deviceId", "tv-1"}, {"status", "paired"}, {"accessCode", "Q2W3"}};
  // One character past the longest identifier accepted: 128 passes and 129 is an invalid response.
  const std::string tooLong(129, 'r');
  const std::string longest(128, 'r');
  // Rows leave out trailing members that keep their defaults. A rate limit in the first answer
  // counts as a plain pairing_rejected, while in a round it is "unavailable" with a text of its
  // own. When the receiver sends no access code, the typed code is returned.
  const struct {
    const char* name;
    Script script;
    std::string typed = kCode;
    std::string accessCode = "";   // returned; empty when the call fails
    const char* failure = "";
    std::string description = "";
  } cases[] = {
      {"paired at once with an access code", {pairedWithCode}, kCode, "Q2W3"},
      {"paired at once without one", {answer("tv-1", "paired")}, kCode, kCode},
      {"a device identifier of 128 characters", {answer(longest, "paired")}, kCode, kCode},
      {"the right code", {answer("tv-1", "code_required")}, kCode, "Q2W3"},
      {"the right code, no access code", {answer("tv-1", "code_required"), 0, 0, Json{{"status", "paired"}}}, kCode, kCode},
      {"paired with a proof that does not match", {answer("tv-1", "code_required"), 0, 0, pairedWithCode, true}, kCode, "", "pairing_rejected"},
      {"refused with another status", {answer("tv-1", "code_required"), 0, 0, Json{{"status", "code_incorrect"}}}, kCode, "", "pairing_rejected"},
      {"rate limited in the first answer", {answer("tv-1", "rate_limited")}, kCode, "", "pairing_rejected"},
      {"rate limited in round 1", {answer("tv-1", "code_required"), 1}, kCode, "", "unavailable", "Terlalu banyak percobaan pairing"},
      {"rate limited in round 2", {answer("tv-1", "code_required"), 2}, kCode, "", "unavailable", "Terlalu banyak percobaan pairing"},
      {"a device identifier of 129 characters", {answer(tooLong, "code_required")}, kCode, "", "invalid_response"},
      {"no device identifier", {Json{{"status", "paired"}}}, kCode, "", "invalid_response"},
      {"a round of 1,025 bytes", {answer("tv-1", "code_required"), 0, 1025}, kCode, "", "invalid_response"},
      {"a code the library refuses", {answer("tv-1", "code_required")}, "k7px", "", "pairing_rejected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new identity for each row, so a pin left from an earlier row could not match this
    // receiver's fingerprint.
    const test::HostIdentity receiver;
    test::OneConnectionServer server(receiver, scripted(receiver, c.script));
    std::string accessCode;
    // Both kinds of surprise are caught: a row that should succeed but throws fails the comparison
    // with an empty `failure`, and a row that should fail but succeeds returns a code where an
    // empty one is expected.
    try {
      accessCode = ZYLPairingProtocol::pair("127.0.0.1", server.port(), "host-1", "Studio", c.typed, trustStore);
    } catch (const ZYLSecureControlError& error) {
      EXPECT_STREQ(error.what(), c.failure);
      if (!c.description.empty()) {
        EXPECT_EQ(error.description(), c.description);
      }
    }
    EXPECT_EQ(accessCode, c.accessCode);
    server.finish();
    // An empty access code marks a failing row, for which nothing may be pinned. Otherwise the
    // device key follows the script's own identifier, so the row with 128 characters expects
    // "device:" and all 128 of them.
    const Json expected = c.accessCode.empty()
                              ? Json::object()
                              : Json{{"device:" + c.script.answer["deviceId"].get<std::string>(), receiver.fingerprint()},
                                     {"peer:127.0.0.1", receiver.fingerprint()}};
    EXPECT_EQ(pins(), expected);
    // The rows share one keychain, and most name their receiver tv-1. Without this, the next row's
    // new key would clash with the pin and end in identity_changed.
    keychain.deletePassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount);
  }
}

TEST_F(PairingProtocol, AReceiverPairedAtThisAddressMustPresentItsPinnedKey) {
  // Here the pin is for the dialled address itself, so the wrong key is refused in the TLS
  // handshake, as a std::system_error, before any pairing message. The script would pair at once
  // without checking a code, so only the pin stands in its way.
  trustStore.authorize("tv-0", test::key64('d'), "127.0.0.1", std::nullopt);
  const test::HostIdentity receiver;
  test::OneConnectionServer server(receiver, scripted(receiver, {Json{{"deviceId", "tv-1"}, {"status", "paired"}}}));
  EXPECT_THROW(ZYLPairingProtocol::pair("127.0.0.1", server.port(), "host-1", "Studio", kCode, trustStore),
               std::system_error);
  EXPECT_EQ(trustStore.fingerprint("127.0.0.1"), test::key64('d'));
}

// The variable counts only when it holds an absolute path, and then comes first. Unset, empty and
// relative values add nothing, so the working directory never decides which library is loaded. The
// private folder is the last candidate in each row.
TEST(PairingLibrary, IsLookedForAtAnAbsoluteVariableThenInThePrivateFolder) {
  const struct {
    std::optional<std::string> variable;
    std::vector<fs::path> leading;  // before the private folder's library
  } cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"/opt/zyl/libzylpairing.so", {"/opt/zyl/libzylpairing.so"}},
      {"libzylpairing.so", {}},
      {"lib/libzylpairing.so", {}},
  };
  // Two steps up from the executable: /opt/zyl/bin/peer leads to
  // /opt/zyl/lib/zyl-stream/libzylpairing.so.
  const auto privateLibrary =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "zyl-stream" / "libzylpairing.so";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable.value_or("(unset)"));
    const test::ScopedEnvironment variable(std::string(ZYLPairingExchange::kLibraryVariable), c.variable);
    auto expected = c.leading;
    expected.push_back(privateLibrary);
    EXPECT_EQ(ZYLPairingExchange::libraryCandidates(), expected);
  }
}

TEST(PairingLibrary, ALibraryWithoutTheFunctionsIsRefused) {
  Dl_info info{};
  // dladdr names the shared object that contains SSL_new: a real library that loads but has none
  // of the pairing functions. It returns 0 when it finds no object.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&SSL_new), &info), 0);
  const test::ScopedEnvironment variable(std::string(ZYLPairingExchange::kLibraryVariable), info.dli_fname);
  try {
    ZYLPairingExchange exchange(true, kCode);
    ADD_FAILURE() << "no failure";
  } catch (const ZYLSecureControlError& error) {
    // The text speaks of symbols, not of the library, which shows that the file was loaded and the
    // lookup in it failed.
    EXPECT_EQ(error, ZYLSecureControlError::unavailable("Symbol secure pairing tidak tersedia"));
  }
}

TEST(PairingLibrary, AMissingFileLeadsToThePrivateFolder) {
  // An install-like tree: <prefix>/bin/peer and, for some rows,
  // <prefix>/lib/zyl-stream/libzylpairing.so.
  const struct {
    const char* name;
    bool installed;
    std::string printed;
  } cases[] = {
      {"installed", true, "created"},
      {"not installed", false, "Library secure pairing tidak tersedia"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempFolder prefix;
    fs::create_directories(prefix.path() / "bin");
    // The program is copied, not linked: the private folder is derived from /proc/self/exe, which
    // would resolve a symbolic link back to the build folder.
    fs::copy_file(ZYL_PAIRING_LIBRARY_PEER, prefix.path() / "bin" / "peer");
    if (c.installed) {
      fs::create_directories(prefix.path() / "lib" / "zyl-stream");
      fs::copy_file(ZYL_PAIRING_LIBRARY, prefix.path() / "lib" / "zyl-stream" / "libzylpairing.so");
    }
    // The variable holds an absolute path where no file exists, so it leads the candidates and
    // fails to load. What happens next depends on the private folder alone.
    test::ChildProcess peer((prefix.path() / "bin" / "peer").string(), {},
                            {{std::string(ZYLPairingExchange::kLibraryVariable), (prefix.path() / "missing.so").string()}});
    EXPECT_EQ(peer.readLine(30s), c.printed);
    // The peer exits with 0 in both rows: it prints a failure to load as text instead of dying
    // from it.
    EXPECT_EQ(peer.wait(30s), 0);
  }
}

}  // namespace
}  // namespace zyl::host
