#include "smart-bridge/protocol/impl/operations.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::protocol::services {

Json rtc_identity(const Json& request) { return internet::webrtc::Identity::parse(request.at("rtc")).json(); }

// The identity of a session from the peer's "ready" event: on the host the
// local certificate is the host's, on the player the remote one is. The
// writer refuses digests its reader would refuse.
Json rtc_identity_from_ready(const Json& request) {
  const Json& event = request.at("event");
  auto local = event.at("local_dtls_sha256").get<std::string>();
  auto remote = event.at("remote_dtls_sha256").get<std::string>();
  const bool host = request.at("role").get<std::string>() == "host";
  internet::webrtc::Identity identity;
  identity.transport_epoch = 1;
  identity.host_dtls_sha256 = host ? std::move(local) : std::move(remote);
  identity.player_dtls_sha256 = host ? std::move(remote) : std::move(local);
  return identity.json();
}

}  // namespace zyl::protocol::services
