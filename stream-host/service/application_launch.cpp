#include "stream-host/service/application_launch.hpp"

#include <algorithm>

#include "platform/launcher/application_workspace.hpp"
#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

constexpr std::string_view kSteamGamePrefix = "steam_game:";
constexpr std::uint64_t kMaxSteamGameId = 4294967295u;

bool validGameId(std::string_view id) {
  if (id.empty() || id.size() > 10 || id.front() == '0') return false;
  if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  std::uint64_t value = 0;
  for (char c : id) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value <= kMaxSteamGameId;
}

}  // namespace

std::optional<std::filesystem::path> MacApplicationLaunch::steamApplicationURL() {
  return platform::steamClientLocation();
}

bool MacApplicationLaunch::steamAvailable() { return steamApplicationURL().has_value(); }

std::string MacApplicationLaunch::steamStatus() {
  if (!steamAvailable()) return Tr("mac_not_installed");
  return Tr(platform::steamClientRunning() ? "mac_ready_running" : "mac_ready_not_running");
}

std::optional<std::string> MacApplicationLaunch::steamURL(std::string_view launchMode) {
  if (launchMode == "steam_big_picture") return "steam://open/bigpicture";
  if (!launchMode.starts_with(kSteamGamePrefix)) return std::nullopt;
  const auto id = launchMode.substr(kSteamGamePrefix.size());
  if (!validGameId(id)) return std::nullopt;
  return "steam://rungameid/" + std::string(id);
}

std::vector<std::string> MacApplicationLaunch::advertisedModes(bool steamAvailable) {
  if (!steamAvailable) return {"desktop"};
  return {"desktop", "steam_big_picture", "steam_game"};
}

}  // namespace zyl::host
