// What the player's local WebRTC playback needs of an approved smart
// session: the engine configuration, the media profile and the relay of the
// negotiation to the host.
#include "stream-core/desktop-session/impl/dotted_ipv4.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

using platform::Json;
namespace wire = ZYLLocalWire;

namespace {

// Length in hex characters of the source's "generation", the same as start() demands for the
// session request.
constexpr std::size_t kGenerationLength = 32;

// Serializes to one line under the session's request limit of 16,384 bytes and copies it into the
// byte form the setup carries.
Bytes lineBytes(const Json& document) {
  const std::string line = wire::line(document, ZYLLocalDesktopSession::kRequestLimit);
  return Bytes(line.begin(), line.end());
}

}  // namespace

// Copies the shared fields under the mutex and builds the documents after releasing it. The caller
// must not hold mutex_, which is not recursive.
ZYLLocalSmartSetup ZYLLocalDesktopSession::smartSetup(const Json& profile, const ZYLLocalDesktopLease& lease,
                                                      const Json& source) {
  std::string route;
  std::string localRoute;
  bool signIn = false;
  {
    std::lock_guard lock(mutex_);
    route = state_.route;
    localRoute = state_.localRoute;
    signIn = state_.windowsSignIn;
  }
  // The remaining time goes into the configuration and must be at least 1 ms; the local address
  // becomes the only entry of "local_addresses".
  if (lease.expiresInMilliseconds < 1 || !impl::isDottedIPv4(localRoute)) throw ZYLControlError::invalidResponse();
  // The attempt id is the same clientID_ that start() sent as "clientRequestId", and "media" is
  // the profile sent as "smartMedia", so both ends describe one attempt with the same values.
  Json configuration{{"connection_kind", "local"},
                     {"role", "player"},
                     {"attempt_id", clientID_},
                     {"host_native_id", host_.id},
                     {"player_native_id", localID_},
                     {"host_fingerprint", permission_->peer().key},
                     {"player_fingerprint", localKey_},
                     {"native_session_id", lease.sessionID},
                     {"native_authorization_generation", lease.generation},
                     {"source_generation", wire::hex(wire::member(source, "generation"), kGenerationLength)},
                     {"local_addresses", Json::array({localRoute})},
                     {"peer_addresses", Json::array({route})},
                     {"ice_servers", Json::array()},
                     {"transport_epoch", 1},
                     {"remaining_ms", lease.expiresInMilliseconds},
                     {"media", profile}};
  // The key is left out of an ordinary session rather than set to false.
  if (signIn) configuration["windows_sign_in"] = true;

  ZYLLocalSmartSetup setup;
  setup.configuration = lineBytes(configuration);
  setup.profile = lineBytes(profile);
  // Held weakly: the playback's setup must not keep the session alive.
  setup.exchange = [weak = weak_from_this()](const Bytes& message) -> std::optional<Bytes> {
    // The locked pointer keeps the session alive until this exchange returns, even if its last
    // other owner lets go meanwhile.
    const auto session = weak.lock();
    if (!session) throw ZYLSecurityError::staleAuthorization();
    // The view borrows the message's bytes, which outlive this blocking call. The empty stop token
    // means that no stop request can reach the exchange through it.
    const auto answer = session->localRtcExchange(
        std::string_view(reinterpret_cast<const char*>(message.data()), message.size()), {});
    // Nothing means that the host is not ready yet, which is different from an error.
    if (!answer) return std::nullopt;
    return Bytes(answer->begin(), answer->end());
  };
  return setup;
}

}  // namespace zyl::core
