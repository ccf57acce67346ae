// A real host in another process asks the player to stream, both inside a
// network namespace of the test's own: the host pairs and requests a
// stream on the player's listener, the test decides as the player's user,
// the host commits, and the player refreshes the pair on the host's control
// port and asks it for a session bound to the committed intent.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/main_queue.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "tests/support/host_peer/host_peer_test.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;

platform::MainTask<> passes() { co_return; }

class PlayerLocalStreamHostInNetns : public test::HostPeerTest {
 protected:
  // Runs the main queue, answers the player's pending local requests and
  // reads the host's events until `done`; false after 60 s.
  bool pump(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      queue->runPending();
      if (sessions && sessions->localAccess()) {
        for (const auto& entry : sessions->localAccess()->pending())
          sessions->localAccess()->decide(entry.requestId(), true, entry.inputs);
      }
      while (const auto line = host->readLine(2ms)) {
        const Json event = Json::parse(*line, nullptr, false);
        if (event.is_object() && event.contains("event")) events.push_back(event);
      }
    }
    queue->runPending();
    return true;
  }
  bool heard(const std::string& name) const {
    return std::any_of(events.begin(), events.end(), [&](const Json& event) { return event.at("event") == name; });
  }
  Json event(const std::string& name) const {
    for (const auto& candidate : events)
      if (candidate.at("event") == name) return candidate;
    return Json::object();
  }

  test::TempFolder folder;
  test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  std::shared_ptr<DesktopSessions> sessions;
  std::vector<std::pair<std::string, std::string>> changes;
};

TEST_F(PlayerLocalStreamHostInNetns, ACommittedStreamBecomesASessionBoundToItsIntent) {
  withHostPeer({"--local-consent", "ask", "--control-port", "48301"}, [&] {
    const std::string hostID = event("ready").at("hostId");
    const Json source = event("ready").at("source");

    auto identity = std::make_shared<core::ZYLDeviceIdentity>("com.zyl.test.player",
                                                              platform::Keychain(folder.path() / "player"));
    auto store = std::make_shared<host::ZYLLocalStore>("player-1", identity->fingerprint(), "player",
                                                       folder.path() / "Desktop");
    sessions = DesktopSessions::create(28001);
    sessions->listenAddress = "127.0.0.1";
    // Media preparation as the host's snapshot would answer it: its source,
    // and input offered.
    sessions->steps.prepareMedia = [source](DesktopSessions::Record record, auto, auto) {
      record->source = source;
      record->availableExtras = smart::DesktopWire::kInputScope;
      return passes();
    };
    sessions->changed = [this](const std::string& id, const std::string& text) { changes.emplace_back(id, text); };
    sessions->ended = [this](const std::string& id, const std::string& text) { changes.emplace_back(id, text); };
    auto started = sessions->startLocal(identity, store, core::ZYLTrustStore::create("com.zyl.test.player"));
    ASSERT_TRUE(pump([&] { return started.done(); }));

    host->write("stream 127.0.0.1 28001 3\n");
    const std::string id = "local-" + hostID;
    ASSERT_TRUE(pump([&] { return sessions->context(id) != nullptr; }))
        << (changes.empty() ? "" : changes.back().second);
    const auto record = sessions->context(id);
    ASSERT_TRUE(record) << (changes.empty() ? "" : changes.back().second);
    EXPECT_FALSE(record->localIntent.empty());
    EXPECT_EQ(record->target.computer.controlPort, 48301);
    EXPECT_EQ(record->target.localRecord->address, "127.0.0.1");
    EXPECT_TRUE(pump([&] { return heard("streamRequested"); }));
    EXPECT_TRUE(event("streamRequested").value("ok", false)) << event("streamRequested").dump();

    // The host takes the session request bound to the committed intent and
    // puts it before its user.
    const auto waiting = [&] {
      return std::find(changes.begin(), changes.end(), std::pair{id, std::string("Menunggu persetujuan Host")}) !=
             changes.end();
    };
    std::string told;
    ASSERT_TRUE(pump([&] { return waiting() || sessions->context(id) != record; }));
    for (const auto& [key, text] : changes) told += key + ": " + text + "; ";
    EXPECT_TRUE(waiting()) << told;
    EXPECT_TRUE(record->requestSubmitted);

  }, [&] {
    if (!sessions) return;
    for (const auto& id : sessions->ids()) {
      if (auto record = sessions->context(id)) sessions->dispose(*record);
    }
    if (sessions->localDiscovery()) sessions->localDiscovery()->stop();
    if (sessions->localListener()) sessions->localListener()->cancel();
    sessions.reset();
    pump([] { return true; });
  });
}

}  // namespace
}  // namespace zyl::player
