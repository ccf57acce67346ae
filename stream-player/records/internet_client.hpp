#pragma once
// The player's internet account as desktop sessions see it: its status, the
// uptime of its last healthy refresh and its devices. The account client
// itself fills these; readers take snapshots from any thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/published.hpp"
#include "stream-player/records/internet_device.hpp"

namespace zyl::player {

enum class InternetStatus { inactive, connecting, connected, authFailed, unavailable };

class InternetClient {
 public:
  InternetClient() = default;
  InternetClient(const InternetClient&) = delete;
  InternetClient& operator=(const InternetClient&) = delete;

  platform::Published<InternetStatus> status{std::make_shared<const InternetStatus>(InternetStatus::inactive)};
  // Uptime in seconds of the last refresh that found the account healthy;
  // none after an unhealthy one. Main queue only.
  std::optional<double> checked;
  platform::Published<std::vector<InternetDevice>> devices{std::make_shared<const std::vector<InternetDevice>>()};
};

}  // namespace zyl::player
