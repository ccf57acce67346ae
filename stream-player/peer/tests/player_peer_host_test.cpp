// The player against the real host service in another process, both inside
// a network namespace of the test's own: the host's user decides through
// the helper's standard input.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "platform/user_defaults.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-player/peer/player_peer_connection.hpp"
#include "stream-player/peer/tests/host_peer_pairing.hpp"
#include "tests/support/host_peer/host_peer_test.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Phase = PlayerPeerConnection::Phase;

// A draft that is settled at once with the input flags to ask for.
platform::MainTask<std::optional<int>> answerWith(std::optional<int> answer) { co_return answer; }

// Adds the player's side to the helper process: its own folder, keys and defaults, and the
// connection under test. The connection is a member and not a local of the test body, because a
// failed assertion leaves the body early and the attempt must still be stopped afterwards.
class PlayerPeerHostInNetns : public test::HostPeerTest {
 protected:
  // Runs `body` with the helper started; the player's connections come from
  // threads the body's thread starts, so they stay inside the namespace too.
  void inNamespace(const std::function<void()>& body) {
    withHostPeer(
        std::vector<std::string>{},
        [&] {
          // The helper announces its id, key, port and store when it is ready, so these are copied
          // before the body runs; `make` and `hostRecords` depend on them.
          hostID = ready.at("hostId");
          hostKey = ready.at("hostKey");
          hostPort = ready.at("controlPort");
          hostStore = std::string(ready.at("store"));
          body();
        },
        [&] {
          // Stays null when the body ended before `make`.
          if (!peer) return;
          // Cancelling does not end the attempt on the spot, so the queue is pumped until it has
          // stopped. Then the connection is released, while the vectors its callbacks write to
          // still exist.
          peer->cancel();
          pump([&] { return !peer->running(); });
          peer.reset();
        });
  }

  // Call it inside `inNamespace`: until the helper is ready, `hostPort` is 0.
  void make() {
    peer = PlayerPeerConnection::create(
        test::hostPeerComputer(hostPort), defaults, std::string(PlayerPeerConnection::kPlayerNamespace),
        folder.path() / "Desktop", [this](const std::string& text) { statuses.push_back(text); },
        [this](const std::string& id) { pairedWith.push_back(id); });
  }
  // An empty draft asks for a plain pairing; a draft with flags asks for a first stream.
  void connect(PlayerPeerConnection::FirstDraft draft) {
    peer->connect(std::move(draft), [this](const DesktopTarget& target) { completed.push_back(target); });
  }

  // Opens the host's store anew on each call, with the host's own id and key, so it reads what the
  // other process has written to disk by then.
  std::vector<host::ZYLLocalRecord> hostRecords() const {
    return host::ZYLLocalStore(hostID, hostKey, "host", hostStore).records();
  }
  // Opened with the same id, key and folder as the connection, so it shows the records the pairing
  // stored.
  std::shared_ptr<host::ZYLLocalStore> playerStore() {
    const core::ZYLDeviceIdentity identity(PlayerPeerConnection::kPlayerNamespace);
    return std::make_shared<host::ZYLLocalStore>(PlayerPeerConnection::localDeviceID(defaults), identity.fingerprint(),
                                                 "player", folder.path() / "Desktop");
  }

  // Comes before `keys` and `defaults`, whose paths are built from it.
  test::TempFolder folder;
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string()};
  platform::UserDefaults defaults{"com.zyl.test.player", folder.path() / "defaults"};
  std::string hostID;
  std::string hostKey;
  std::uint16_t hostPort = 0;
  std::filesystem::path hostStore;
  std::shared_ptr<PlayerPeerConnection> peer;
  std::vector<std::string> statuses;
  std::vector<std::string> pairedWith;
  std::vector<DesktopTarget> completed;
};

TEST_F(PlayerPeerHostInNetns, PairingAcceptedByTheHostsUserStoresMatchingRecords) {
  inNamespace([&] {
    make();
    connect({});
    const Json request = awaitEvent("request");
    ASSERT_EQ(request.value("command", ""), "requestPairing");
    // The player keeps polling while the host's user has not decided.
    ASSERT_TRUE(pump([&] { return *peer->detail().current() == "Waiting for Host"; }));
    // Sent after "Waiting for Host" was seen, so at least one pending answer came before the
    // decision. That is why at least three statuses are expected below.
    host->write("decide accept\n");
    ASSERT_TRUE(pump([&] { return !peer->running(); }));

    ASSERT_EQ(*peer->phase().current(), Phase::complete) << *peer->detail().current();
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.front(), "Waiting");
    EXPECT_EQ(statuses.back(), "");
    // The number of polls depends on timing, so every status between the first and the last must
    // be the waiting text. With three statuses this checks index 1 alone. Writing `index + 1 <
    // size` avoids subtracting from an unsigned size.
    for (std::size_t index = 1; index + 1 < statuses.size(); ++index) EXPECT_EQ(statuses[index], "Waiting for Host");
    EXPECT_EQ(pairedWith, std::vector<std::string>{hostID});
    ASSERT_EQ(completed.size(), 1u);
    const DesktopTarget& target = completed[0];
    EXPECT_EQ(target.hostID, hostID);
    EXPECT_EQ(target.fingerprint, hostKey);
    EXPECT_FALSE(target.firstConsent);
    EXPECT_NO_THROW(target.check());

    // Both sides hold the same pair: ids, keys and the shared revision.
    const auto mine = playerStore()->records();
    // Read after the attempt has completed, so the host's record must be on disk by the time the
    // player reports success.
    const auto theirs = hostRecords();
    ASSERT_EQ(mine.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(mine[0].id, hostID);
    EXPECT_EQ(mine[0].key, hostKey);
    // Crosswise check: the host's record must name the player's local id and the fingerprint of
    // the identity the target will use.
    EXPECT_EQ(theirs[0].id, target.localID);
    EXPECT_EQ(theirs[0].key, target.identity->fingerprint());
    EXPECT_EQ(mine[0].pairId, theirs[0].pairId);
    // `localRole` is the role of the side that holds the record, so the two differ for one pair.
    EXPECT_EQ(mine[0].localRole, "player");
    EXPECT_EQ(theirs[0].localRole, "host");
  });
}

TEST_F(PlayerPeerHostInNetns, FirstStreamGrantsWhatTheHostsUserAllowed) {
  inNamespace([&] {
    make();
    connect([](const std::string&) { return answerWith(3); });
    const Json request = awaitEvent("request");
    ASSERT_EQ(request.value("command", ""), "requestFirstStream");
    // The default of -1 keeps a missing field from passing as a real set of flags.
    EXPECT_EQ(request.value("inputs", -1), 3);
    // The host's user allows 1 of the 3 asked for, and the consent below must hold that smaller
    // grant.
    host->write("decide accept 1\n");
    ASSERT_TRUE(pump([&] { return !peer->running(); }));

    ASSERT_EQ(*peer->phase().current(), Phase::complete) << *peer->detail().current();
    ASSERT_EQ(completed.size(), 1u);
    ASSERT_TRUE(completed[0].firstConsent);
    // Compared with the event from the host's process, which shows that both sides mean the same
    // request.
    EXPECT_EQ(completed[0].firstConsent->id, request.at("requestId"));
    EXPECT_EQ(completed[0].firstConsent->nonce, request.at("nonce"));
    EXPECT_EQ(completed[0].firstConsent->inputs, 1);
    EXPECT_NO_THROW(completed[0].check());
    EXPECT_EQ(pairedWith, std::vector<std::string>{hostID});
  });
}

}  // namespace
}  // namespace zyl::player
