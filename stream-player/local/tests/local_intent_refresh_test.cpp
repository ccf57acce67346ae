// The pair refresh before a committed stream, against a scripted host on
// loopback that answers the one "requestPairing" line.
#include "stream-player/local/local_intent_refresh.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "smart-client/bridge/smart_error.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-player/peer/tests/support/scripted_host.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using platform::Json;
using test::ScriptedHost;

// Member order matters: `keys` and `identity` take their paths from `folder`, so it must be built
// first, and it is destroyed after them. `store` stays null until `pair` runs, and `refresh`
// dereferences it, so a test has to pair first.
class LocalIntentRefreshTest : public ::testing::Test {
 protected:
  // A fresh player store holding host "host-1" under `hostKey`.
  host::ZYLLocalRecord pair(const std::string& hostKey, const std::string& platform = "linux") {
    // The counter gives each call its own directory (Desktop1, Desktop2), so a second `pair` in
    // one test sees nothing of the first. It also replaces `store`, and later refreshes use the
    // new one.
    store = std::make_shared<host::ZYLLocalStore>("player-1", identity.fingerprint(), "player",
                                                  folder.path() / ("Desktop" + std::to_string(++stores)));
    const Json envelope{{"initiatorId", store->id()}};
    return store->remember(host::ZYLLocalRecord::parse(ScriptedHost::record(envelope, identity.fingerprint())),
                           "host-1", hostKey, "Studio", "10.0.0.2", platform, store->binding("host-1"));
  }
  host::ZYLLocalRecord refresh(const ScriptedHost& host, const host::ZYLLocalRecord& record, int inputs) {
    return refreshLocalIntentPeer(LocalIntentPeer{record, "127.0.0.1", host.port(), inputs, "Ruang kerja"}, *store,
                                  identity, core::ZYLTrustStore::create("com.zyl.test.player"));
  }

  test::TempFolder folder;
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  core::ZYLDeviceIdentity identity{"com.zyl.test.player", platform::Keychain(folder.path() / "player-keys")};
  int stores = 0;
  std::shared_ptr<host::ZYLLocalStore> store;
};

TEST_F(LocalIntentRefreshTest, AnAcceptedRefreshIsRememberedUnderTheAddressUsed) {
  ScriptedHost host([](const Json& envelope, std::size_t, const std::string& key) {
    Json reply = ScriptedHost::reply(envelope, "accepted", key);
    // The host grants 7 where the player asks for 3. The grant covers the request, so it is
    // accepted and stored whole.
    reply["record"] = ScriptedHost::record(envelope, key, 7);
    return ScriptedHost::line(reply);
  });
  const auto record = pair(host.hostKey());
  const auto refreshed = refresh(host, record, 3);
  EXPECT_EQ(refreshed.address, "127.0.0.1");
  EXPECT_EQ(refreshed.pairId, record.pairId);
  EXPECT_EQ(refreshed.inputDevices, 7);
  // Checks the store itself, not just the returned value: the refreshed record must be the current
  // one and allow the 3 inputs asked for.
  EXPECT_TRUE(store->current(refreshed, 3));

  // Exactly one line may reach the host. Being an assertion, it also stops the test before
  // `front()` is called on an empty list.
  ASSERT_EQ(host.lines().size(), 1u);
  const Json sent = host.lines().front();
  EXPECT_EQ(sent.at("command"), "requestPairing");
  EXPECT_EQ(sent.at("label"), "Ruang kerja");
  EXPECT_EQ(sent.at("platform"), "linux");
  EXPECT_EQ(sent.at("inputDevices"), host::ZYLLocalInputFlags::json(3));
  EXPECT_EQ(sent.at("initiatorId"), "player-1");
  EXPECT_EQ(sent.at("initiatorRole"), "player");
  EXPECT_EQ(sent.at("targetId"), "host-1");
  EXPECT_EQ(sent.at("targetKey"), host.hostKey());
}

// One refused answer and the error it must cause. `answer` omits the line index that the scripted
// host passes, since no row depends on it.
struct Refusal {
  const char* name;
  std::function<std::optional<std::string>(const Json&, const std::string&)> answer;
  const char* code;  // a ZYLSmartError's, or nullptr for staleAuthorization
};

TEST_F(LocalIntentRefreshTest, RefusedRefreshes) {
  // Makes an answer that says "accepted" but carries an altered record, so the refusal has to come
  // from checking the record and not the status. Both values are captured by copy because the
  // inner function outlives this call.
  const auto accepted = [](int inputs, std::string pairId) {
    return [inputs, pairId](const Json& envelope, const std::string& key) -> std::optional<std::string> {
      Json reply = ScriptedHost::reply(envelope, "accepted", key);
      reply["record"] = ScriptedHost::record(envelope, key, inputs);
      reply["record"]["pairId"] = pairId;
      return ScriptedHost::line(reply);
    };
  };
  const std::vector<Refusal> rows{
      {"pending", [](const Json& envelope, const std::string& key) -> std::optional<std::string> {
         return ScriptedHost::line(ScriptedHost::reply(envelope, "pending", key));
       }, "request_ended"},
      {"fewer inputs", accepted(1, std::string(32, '5')), "scope_denied"},
      {"another pairing", accepted(7, std::string(32, '9')), nullptr},
  };
  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.name);
    // Capturing `row` by reference works because the host lives only for this pass of the loop,
    // while `rows` outlasts it.
    ScriptedHost host([&row](const Json& envelope, std::size_t, const std::string& key) {
      return row.answer(envelope, key);
    });
    const auto record = pair(host.hostKey());
    try {
      refresh(host, record, 3);
      ADD_FAILURE() << "refreshed";
    } catch (const smart::ZYLSmartError& error) {
      EXPECT_NE(row.code, nullptr);
      // The expectation above does not stop the test, so this guard keeps a null `code` out of the
      // comparison.
      if (row.code) {
        EXPECT_EQ(error.code(), row.code);
      }
    } catch (const core::ZYLSecurityError& error) {
      EXPECT_EQ(row.code, nullptr);
      EXPECT_EQ(error.kind(), core::ZYLSecurityError::Case::staleAuthorization);
    }
    // Asking for 0 inputs tests only that the record from before the refresh is still current,
    // whichever way the refresh failed.
    EXPECT_TRUE(store->current(record, 0)) << "the old record stays";
  }
}

TEST_F(LocalIntentRefreshTest, AHostThatNoLongerMatchesItsRecordHearsNothing) {
  ScriptedHost host([](const Json&, std::size_t, const std::string&) { return std::nullopt; });
  // True only for a `staleAuthorization` error. A call that returns normally gives false, and an
  // exception of another type fails the test.
  const auto stale = [](const std::function<void()>& call) {
    try {
      call();
      return false;
    } catch (const core::ZYLSecurityError& error) {
      return error.kind() == core::ZYLSecurityError::Case::staleAuthorization;
    }
  };
  // The record holds a key other than the one this host presents, so the refresh must stop before
  // its request line goes out.
  const auto other = pair(std::string(64, 'e'));
  EXPECT_TRUE(stale([&] { refresh(host, other, 0); })) << "another key";
  const auto revoked = pair(host.hostKey());
  // `revoked` is a const copy taken before this change, so the refresh can learn of the revocation
  // only from the store.
  store->policy(revoked, false, 0, true);
  EXPECT_TRUE(stale([&] { refresh(host, revoked, 0); })) << "a revoked record";
  // One host serves both attempts, so an empty list covers the wrong key and the revoked record
  // together.
  EXPECT_TRUE(host.lines().empty());
}

TEST(LocalIntentPeerWords, PortAndLabel) {
  EXPECT_EQ(localControlPort("android"), 28001);
  // Only "android" has its own port; the other names tried, the empty one included, share a single
  // value.
  for (const char* platform : {"linux", "windows", "macos", "ios", ""}) EXPECT_EQ(localControlPort(platform), 48301);
  // An empty label gets the default name, while a given one passes through unchanged.
  EXPECT_EQ(localLabel(""), "ZYL Stream Player Linux");
  EXPECT_EQ(localLabel("Ruang kerja"), "Ruang kerja");
}

}  // namespace
}  // namespace zyl::player
