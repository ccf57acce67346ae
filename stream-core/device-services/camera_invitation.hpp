#pragma once
// A host's request to borrow this receiver's camera, as the receiver keeps
// it while its user decides. Identified by its token. A plain value; may
// cross threads.
#include <chrono>
#include <string>

#include "platform/clock.hpp"

namespace zyl::core {

struct ZYLCameraInvitation {
  // An invitation expires this long after the request that made it.
  static constexpr platform::Nanoseconds lifetime = std::chrono::seconds(60);

  std::string token;  // 32 lower-case hexadecimal digits
  std::string hostName;
  std::string hostAddress;  // as seen on the connection
  std::string fingerprint;  // the host's TLS key fingerprint
  // On the monotonic clock (platform::monotonicNow()), so a change of the
  // wall clock neither shortens nor stretches the answer window.
  platform::Nanoseconds expiresAt{};

  // At or after expiresAt.
  bool isExpired(platform::Nanoseconds at) const { return at >= expiresAt; }

  friend bool operator==(const ZYLCameraInvitation&, const ZYLCameraInvitation&) = default;
};

}  // namespace zyl::core
