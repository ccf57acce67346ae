#pragma once
// One desktop request as the host's user interface and the engine hooks
// see it: a snapshot taken under the desktop service's lock, a plain value
// afterwards (any thread).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "smart-client/desktop/desktop_media_profile.hpp"
#include "stream-host/desktop-broker/stream_engine.hpp"
#include "stream-host/desktop/desktop_display_geometry.hpp"
#include "stream-host/desktop/desktop_engine_authorization.hpp"
#include "stream-host/desktop/desktop_host_peer.hpp"

namespace zyl::host {

// Where a request stands. pending and approved are live; the rest are ends.
enum class DesktopLeaseState { pending, approved, denied, cancelled, expired, revoked, failed, stopped };

// The state's word in replies: "pending", "approved", …
std::string_view word(DesktopLeaseState state);
// pending or approved.
bool live(DesktopLeaseState state);

struct DesktopHostLease {
  DesktopHostPeer peer;
  std::string requestID;  // 32 lower-case hex digits
  std::string clientID;   // the player's "clientRequestId"
  std::string name;       // the player's "receiverName"
  DesktopLeaseState state = DesktopLeaseState::pending;
  DesktopDisplayGeometry geometry;  // the source as it was when the request arrived
  bool audio = false;
  std::optional<smart::DesktopMediaProfile> media;
  std::optional<DesktopEngineAuthorization> authorization;  // from approval on
  bool stopping = false;
  // Milliseconds left to decide (pending) or to negotiate (approved on the
  // smart engine); 0 otherwise.
  std::int64_t remaining = 0;
  ZYLStreamEngine engine = ZYLStreamEngine::native;
  std::optional<platform::Json> smartMedia;  // the player's smart-engine media document
  int requestedInputs = 0;                   // input device mask asked for
  int grantedInputs = 0;                     // input device mask granted

  friend bool operator==(const DesktopHostLease&, const DesktopHostLease&) = default;
};

}  // namespace zyl::host
