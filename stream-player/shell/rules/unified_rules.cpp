/*
 * Stateless decisions taken from plain values: the functions read their arguments, share no state
 * and do not call one another, so their order does not matter. Role and section words are compared
 * exactly, case included, and a word that matches nothing falls to a default instead of failing.
 */
#include "stream-player/shell/rules/unified_rules.hpp"

#include <algorithm>

namespace zyl::player {

std::string initialRole(const std::optional<std::string>& stored, bool review) {
  // An empty optional compares unequal to the role name, so no stored role ends at "Host" like an
  // unknown one.
  if (!review && stored == kPlayerRole) return std::string(kPlayerRole);
  return std::string(kHostRole);
}

MainContent mainContent(std::string_view role) { return role == kHostRole ? MainContent::host : MainContent::player; }

SettingsContent settingsContent(std::string_view section) {
  if (section == kHostRole) return SettingsContent::host;
  if (section == kPlayerRole) return SettingsContent::player;
  return SettingsContent::general;
}

bool showsInternetOverlay(bool settings, bool dialog, bool hostClient) { return !settings && dialog && hostClient; }

std::string startupStatusText(LoginItemReading reading) {
  switch (reading) {
    case LoginItemReading::enabled:
      return "Aktif";
    case LoginItemReading::notRegistered:
      return "Tidak terdaftar";
    case LoginItemReading::unavailable:
      break;
  }
  return "Tidak tersedia";
}

std::string reviewStartupStatusText(bool startup) { return startup ? "Aktif" : "Tidak terdaftar"; }

// Size is capped before position. On an area of 1280 × 720 at 0,0 a frame of 1152 × 648 at 400,200
// ends at 1552,848, so it moves to 128,72.
ShellRect presentedFrame(ShellRect frame, const std::optional<ShellRect>& available) {
  if (!available) return frame;
  frame.width = std::min(frame.width, available->width);
  frame.height = std::min(frame.height, available->height);
  const int right = available->x + available->width;
  const int bottom = available->y + available->height;
  if (frame.x + frame.width > right) frame.x = right - frame.width;
  if (frame.y + frame.height > bottom) frame.y = bottom - frame.height;
  // The size already fits, so moving to the left or top edge cannot push the frame over the
  // opposite one.
  frame.x = std::max(frame.x, available->x);
  frame.y = std::max(frame.y, available->y);
  return frame;
}

std::vector<host::ZYLHostDestination> localAccessDestinations(const core::ZYLDiscoverySnapshot& snapshot) {
  std::vector<host::ZYLHostDestination> destinations;
  for (const auto& receiver : snapshot.receivers) {
    if (!receiver.localAccess) continue;
    destinations.push_back({receiver.id, receiver.name, receiver.address, receiver.controlPort, true});
  }
  return destinations;
}

}  // namespace zyl::player
