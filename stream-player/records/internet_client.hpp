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

namespace zyl::player {

enum class InternetStatus { inactive, connecting, connected, authFailed, unavailable };

struct InternetDevice {
  struct NativeCapabilities {
    std::string nativeID;
    friend bool operator==(const NativeCapabilities&, const NativeCapabilities&) = default;
  };

  std::string id;
  std::string label;
  std::string platform;
  std::string fingerprint;
  std::optional<NativeCapabilities> nativeCapabilities;

  // The form sent whole to an attempt as "selected" and "paired".
  platform::Json json() const;
  friend bool operator==(const InternetDevice&, const InternetDevice&) = default;
};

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
