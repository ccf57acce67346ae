#pragma once
// The pieces of a desktop lease the tests and the lease-writing helper
// share: display 1 (2560 x 1440, 597 mm wide, so 109 dpi) on a fake display
// service, and a valid record for it.
#include <memory>
#include <string>

#include "platform/display/fake_display_service.hpp"
#include "stream-host/desktop/desktop_engine_authorization.hpp"

namespace zyl::host::lease_test {

inline constexpr std::uint32_t kDisplay = 1;

inline platform::DisplayDescription display(double refreshRate = 60) {
  auto description = platform::FakeDisplayService::active(kDisplay, 0, 0, 2560, 1440, refreshRate);
  description.widthMillimetres = 597;
  description.heightMillimetres = 336;
  return description;
}

inline std::shared_ptr<platform::FakeDisplayService> displays(double refreshRate = 60) {
  return std::make_shared<platform::FakeDisplayService>(std::vector{display(refreshRate)});
}

inline DesktopLeaseEnvironment environment(const std::filesystem::path& folder,
                                           std::shared_ptr<platform::DisplayService> service,
                                           std::string hostKey = std::string(64, 'a')) {
  return DesktopLeaseEnvironment{folder, std::move(service), [hostKey] { return hostKey; }};
}

// A record without pairing or media, for display 1 as `displays()` shows it.
inline DesktopEngineAuthorization record(bool audio = true) {
  DesktopEngineAuthorization record;
  record.hostID = "host-1";
  record.peerID = "player-1";
  record.fingerprint = std::string(64, 'b');
  record.address = "10.0.0.7";
  record.session = std::string(32, 'c');
  record.generation = std::string(32, 'd');
  record.token = 0xFEDC'BA98'7654'3210;
  record.geometry = DesktopDisplayGeometry{kDisplay, 0, 0, 2560, 1440, 109, 0};
  record.audio = audio;
  return record;
}

}  // namespace zyl::host::lease_test
