#pragma once
// What one smart desktop start shares with the session's callbacks: the
// lease, the activity it recorded and the control exchanges running.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "smart-client/streams/smart_byte_stream.hpp"

#include "stream-host/desktop-broker/desktop_host_lease.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::host {

// A player opens data channels at will: no more control exchanges than this
// run at once per session.
inline constexpr std::size_t kMostSmartControls = 8;
inline constexpr std::size_t kSmartControlLine = 16'384;
// How long a stopped session stays open for the player to hear the stop.
inline constexpr std::chrono::seconds kSmartCloseDelay{8};

struct HostService::SmartStart {
  explicit SmartStart(DesktopHostLease lease) : lease(std::move(lease)) {}

  // Takes a slot for a control exchange over `stream`; false when
  // kMostSmartControls streams are still open. A stream's slot is free the
  // moment it closes, whichever end closed it, not when its exchange's
  // thread notices.
  bool admitControl(const std::shared_ptr<smart::ZYLSmartByteStream>& stream) {
    std::lock_guard guard(controlsLock);
    std::erase_if(controls, [](const std::weak_ptr<smart::ZYLSmartByteStream>& held) {
      const auto open = held.lock();
      return !open || !open->current();
    });
    if (controls.size() >= kMostSmartControls) return false;
    controls.push_back(stream);
    return true;
  }

  const DesktopHostLease lease;
  // Set once the activity is recorded; read by the failure path after the
  // start returned.
  std::optional<std::string> activity;

 private:
  std::mutex controlsLock;
  std::vector<std::weak_ptr<smart::ZYLSmartByteStream>> controls;  // under controlsLock
};

}  // namespace zyl::host
