#pragma once
// Local smart sessions over whichever WebRTC library the test installed: a
// configuration each side builds, the lease a host grants for it, and a
// host and a player whose negotiation frames go straight from the player's
// pump into the host's exchangeFrame (or through a carrier the test gives).
// Test-thread code.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/json.hpp"
#include "smart-client/local/smart_local_session.hpp"
#include "smart-client/session/tests/session_harness.hpp"

namespace zyl::smart::test {

// localConfig(role) with a budget the lease's 30 s cover.
Json localSessionConfig(const std::string& role);
// The approved smart lease a host grants for `config`: video and audio, input
// when `input`.
Json leaseFor(const Json& config, bool input = false);

// Carries one request frame to the host.
using Carrier = std::function<Json(const Json& request)>;

struct LocalPairOptions {
  Json hostConfig = localSessionConfig("host");
  Json playerConfig = localSessionConfig("player");
  ZYLSmartOutputs hostOutputs{};
  ZYLSmartOutputs playerOutputs{};
  ZYLSmartSession::MakeEncoder makeEncoder{};  // the host backend's when empty
  // Empty: straight into the host's exchangeFrame with the player's key.
  Carrier carrier{};
  // Installed before the sessions start.
  std::function<void(const Json&)> hostHook{};
  std::function<void(const Json&)> playerHook{};
  // When given, the peers' handles are read from it.
  const SessionHarness* harness = nullptr;
};

struct LocalPair {
  using Options = LocalPairOptions;

  explicit LocalPair(Options options = Options());
  ~LocalPair();
  LocalPair(const LocalPair&) = delete;
  LocalPair& operator=(const LocalPair&) = delete;

  Recorder hostEvents;
  Recorder playerEvents;
  std::shared_ptr<ZYLSmartLocalSession> host;
  std::shared_ptr<ZYLSmartLocalSession> player;
  std::atomic<void*> hostPeer = nullptr;
  std::atomic<void*> playerPeer = nullptr;
};

// A host session on its own, delivering to `recorder`.
std::shared_ptr<ZYLSmartLocalSession> makeHost(Recorder& recorder, Json config = localSessionConfig("host"));
// A player session on its own, carrying its frames with `exchange`.
std::shared_ptr<ZYLSmartLocalSession> makePlayer(Recorder& recorder, ZYLSmartLocalSession::Exchange exchange,
                                                 Json config = localSessionConfig("player"));

}  // namespace zyl::smart::test
