#pragma once
// A local desktop session that streams from a desktop host to this device
// while bound to the receiver service. The service only holds it (compared
// by identity), asks it to answer its own host's requests, and closes its
// permission when the service stops. Implementations serialise their own
// calls; every call may come from any thread and may block.
#include <optional>
#include <string>
#include <string_view>

namespace zyl::core {

class ZYLBoundDesktopSession {
 public:
  virtual ~ZYLBoundDesktopSession() = default;

  // The JSON receiver info for the host presenting `key` from `address`,
  // or nothing when the session does not answer that host now.
  virtual std::optional<std::string> receiverInfo(std::string_view key, std::string_view address) = 0;
  // The JSON acknowledgement of a host's stream request body, or nothing
  // when the request is not this session's.
  virtual std::optional<std::string> acknowledge(std::string_view body, std::string_view key,
                                                 std::string_view address) = 0;
  // Ends the session's permission to stream and marks its incoming local
  // stream, if any, as no longer current.
  virtual void closePermission() = 0;
};

}  // namespace zyl::core
