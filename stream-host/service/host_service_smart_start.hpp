#pragma once
// What one smart desktop start shares with the session's callbacks: the
// lease, the activity it recorded and the control exchanges running.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "stream-host/desktop-broker/desktop_host_lease.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::host {

// A player opens data channels at will: no more control exchanges than this
// run at once per session.
inline constexpr int kMostSmartControls = 8;
inline constexpr std::size_t kSmartControlLine = 16'384;
// How long a stopped session stays open for the player to hear the stop.
inline constexpr std::chrono::seconds kSmartCloseDelay{8};

struct HostService::SmartStart {
  explicit SmartStart(DesktopHostLease lease) : lease(std::move(lease)) {}

  const DesktopHostLease lease;
  // Set once the activity is recorded; read by the failure path after the
  // start returned.
  std::optional<std::string> activity;
  std::atomic<int> controls = 0;
};

}  // namespace zyl::host
