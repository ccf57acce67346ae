#pragma once
// What the dashboard shows, refilled once a second. The dashboard's own
// captions are English in both interface languages.
#include <string>
#include <vector>

namespace zyl::host {

struct HostDashboardSnapshot {
  std::vector<std::string> metrics = std::vector<std::string>(6, "—");
  std::vector<std::string> capabilities = std::vector<std::string>(5, "Unknown");
  std::string engine = "Unknown";
  std::string encoder = "Unknown";
  std::string profile = "No active session";
  std::string receiver = "No active session";
  int connected = 0;
  std::string peer = "No active sessions";
  std::string incomingDetail = "Local sessions connect after identity verification.";
  bool streaming = false;
  bool stopAvailable = false;
  friend bool operator==(const HostDashboardSnapshot&, const HostDashboardSnapshot&) = default;
};

}  // namespace zyl::host
