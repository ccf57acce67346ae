#pragma once
// A receiver's invitation to this device to host a stream, as the host
// invitation service hands it to its owner. A plain value; may cross threads.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "stream-core/protocol/local_trust_record.hpp"

namespace zyl::core {

struct ZYLHostInvitationRequest {
  std::string id;  // the receiver's request id (or the local stream intent)
  std::string receiverID;
  std::string receiverName;
  std::string receiverAddress;  // as seen on the connection
  std::uint16_t receiverPort = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t framesPerSecond = 0;
  std::chrono::system_clock::time_point expiresAt;
  std::optional<ZYLLocalTrustRecord> localPeer;  // only for a local invitation

  friend bool operator==(const ZYLHostInvitationRequest&, const ZYLHostInvitationRequest&) = default;
};

}  // namespace zyl::core
