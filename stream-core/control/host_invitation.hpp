#pragma once
// A receiver's side of inviting a host that announces the "invite" mode:
// the host's user accepts or refuses, the host may propose another stream
// size or rate for this device's user to decide on, and the dialogue ends
// in a ZYLStartCastResult or an error. Every request goes to the host's
// HTTP control API (control port plus one) on a connection of its own,
// pinned to the host's id, without an access code.
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

#include "stream-core/discovery/discovery_datagrams.hpp"
#include "stream-core/control/receiver_casts.hpp"

namespace zyl::core {

class ZYLDeviceIdentity;
class ZYLTrustStore;

// A host's proposal for the stream it is about to send.
struct ZYLHostInviteRecommendation {
  std::int64_t width = 0;            // 320..7680
  std::int64_t height = 0;           // 240..4320
  std::int64_t framesPerSecond = 0;  // 1..240

  friend bool operator==(const ZYLHostInviteRecommendation&, const ZYLHostInviteRecommendation&) = default;
};

namespace ZYLControlClient {

// Asks this device's user about a proposal; true accepts. Called on a
// thread of its own while a timer runs; it should return soon once its
// stop token is requested. An answer after the timer ended is discarded.
using RecommendationDecider = std::function<bool(const ZYLHostInviteRecommendation&, std::stop_token)>;

// Invites the host and follows the invitation until the host streams,
// refuses, ends it or runs out of time. Blocks the calling thread.
//
// Bad arguments (a host not in "invite" mode, control port 65535, an
// invalid receiver id or name, a size or rate out of range) are
// invalidRequest before anything is sent. A busy host is a result. The
// host gets 60 s on the boot-time clock from its acceptance; time running
// out is the result unavailable. Once the invitation was sent, every error
// (transport, HTTP, JSON, invalidResponse, rejected, CancellationError when
// `stop` is requested) is preceded by one cancel request to the host whose
// own failure is ignored.
ZYLStartCastResult requestHostInvitation(const ZYLDiscoveredHost& host, std::string_view receiverID,
                                         std::string_view receiverName, std::int64_t width, std::int64_t height,
                                         std::int64_t framesPerSecond, const ZYLDeviceIdentity& identity,
                                         std::shared_ptr<ZYLTrustStore> trustStore,
                                         const RecommendationDecider& decideRecommendation, std::stop_token stop = {});

}  // namespace ZYLControlClient
}  // namespace zyl::core
