/*
 * Derives host leases from session configurations and builds the sessions that the local tests run
 * on. A lease copies its identifiers from the configuration that create() also receives, so the
 * two agree until a test bends one. LocalPair makes the host before the player, because the
 * default carrier refers to the host and the player's pump may call it at once.
 */
#include "smart-client/local/tests/local_fixture.hpp"

#include <utility>

#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/smart/smart_video_backend.hpp"

namespace zyl::smart::test {

Json localSessionConfig(const std::string& role) { return localConfig(role, 30'000); }

// The identifiers are read with at(), so a configuration without one throws here, while missing
// media becomes an empty smartMedia. The lifetime equals the configuration's budget of 30'000 ms,
// which leaves no slack.
Json leaseFor(const Json& config, bool input) {
  return Json{{"product", "ZYL Stream Host"},
              {"protocolVersion", 3},
              {"desktopVersion", 3},
              {"status", "approved"},
              {"localEngine", "smart"},
              {"smartMedia", config.value("media", Json::object())},
              {"hostId", config.at("host_native_id")},
              {"clientRequestId", config.at("attempt_id")},
              {"requestId", std::string(32, '9')},
              {"sessionId", config.at("native_session_id")},
              {"authorizationGeneration", config.at("native_authorization_generation")},
              {"transportToken", "42"},
              {"enginePort", 48300},
              {"expiresInMs", 30'000},
              {"grantedScopes", {{"video", true}, {"audio", true}, {"input", input}}},
              {"source",
               {{"id", "default"},
                {"generation", config.at("source_generation")},
                {"name", "Layar 1"},
                {"x", 0},
                {"y", 0},
                {"width", 2560},
                {"height", 1440},
                {"dpi", 109},
                {"rotation", 0}}}};
}

std::shared_ptr<ZYLSmartLocalSession> makeHost(Recorder& recorder, Json config) {
  // The lease is built in its own statement, since the next one moves the configuration away.
  const Json grant = leaseFor(config);
  return ZYLSmartLocalSession::create(std::move(config), grant, ZYLSmartFence::make(), {}, [] {}, {},
                                      host::ZYLSmartVideoBackend::factory(), recorder.eventHandler(),
                                      recorder.streamHandler());
}

std::shared_ptr<ZYLSmartLocalSession> makePlayer(Recorder& recorder, ZYLSmartLocalSession::Exchange exchange,
                                                 Json config) {
  const Json grant = leaseFor(config);
  return ZYLSmartLocalSession::create(std::move(config), grant, ZYLSmartFence::make(), {}, [] {}, std::move(exchange),
                                      {}, recorder.eventHandler(), recorder.streamHandler());
}

LocalPair::LocalPair(Options options) {
  // The hooks go in first, because a session may deliver events before create() returns.
  hostEvents.hook = std::move(options.hostHook);
  playerEvents.hook = std::move(options.playerHook);
  const Json hostGrant = leaseFor(options.hostConfig);
  const Json playerGrant = leaseFor(options.playerConfig);
  auto makeEncoder = options.makeEncoder ? std::move(options.makeEncoder) : host::ZYLSmartVideoBackend::factory();
  host = ZYLSmartLocalSession::create(options.hostConfig, hostGrant, ZYLSmartFence::make(),
                                      std::move(options.hostOutputs), [] {}, {}, std::move(makeEncoder),
                                      hostEvents.eventHandler(), hostEvents.streamHandler());
  // Has to be read before the player exists, as lastPeer() names the newest peer.
  if (options.harness != nullptr) hostPeer = options.harness->lastPeer();
  Carrier carrier = std::move(options.carrier);
  if (!carrier) {
    // The carrier holds the host weakly, so the player's pump does not keep it alive; a frame that
    // comes after the host is gone throws.
    carrier = [weak = std::weak_ptr<ZYLSmartLocalSession>(host),
               key = options.playerConfig.at("player_fingerprint").get<std::string>()](const Json& request) {
      const auto session = weak.lock();
      if (session == nullptr) throw ZYLSmartError("local_rtc_exchange", false, 0);
      return session->exchangeFrame(request, key);
    };
  }
  player = ZYLSmartLocalSession::create(options.playerConfig, playerGrant, ZYLSmartFence::make(),
                                        std::move(options.playerOutputs), [] {}, std::move(carrier), {},
                                        playerEvents.eventHandler(), playerEvents.streamHandler());
  if (options.harness != nullptr) playerPeer = options.harness->lastPeer();
}

LocalPair::~LocalPair() {
  // The player goes first, so its pump is cancelled before the host that its frames reach is
  // closed.
  if (player) player->close();
  if (host) host->close();
}

}  // namespace zyl::smart::test
