/*
 * Builds cards in two stages: words from the scan are mapped to enum values, then each record is
 * combined with its mapped values into one card. The role picks the list that devices walks; a
 * host goes through platform and state, a receiver through receiverState. Nothing is kept between
 * calls, so their order does not matter.
 */
#include "stream-ui/coordinator/discovery_presentation.hpp"

#include <string>

#include "platform/text.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

std::string platformName(ZYLDevicePlatform platform) {
  switch (platform.value()) {
    case ZYLDevicePlatform::windows:
      return "Windows";
    case ZYLDevicePlatform::macOS:
      return "macOS";
    case ZYLDevicePlatform::linux:
      return "Linux";
    case ZYLDevicePlatform::android:
      return "Android";
    case ZYLDevicePlatform::unknown:
      break;
  }
  // Reached by unknown and by a value the switch has no case for, so the function returns a label
  // for any input.
  return ZYLCopy::text("Unknown", "Tidak diketahui");
}

}  // namespace

ZYLDevicePlatform ZYLDiscoveryPresentation::platform(std::string_view word) {
  const std::string lower = platform::toLower(word);
  if (lower == "windows") return ZYLDevicePlatform::windows;
  if (lower == "macos" || lower == "mac" || lower == "osx") return ZYLDevicePlatform::macOS;
  if (lower == "linux" || lower == "ubuntu" || lower == "debian") return ZYLDevicePlatform::linux;
  if (lower == "android") return ZYLDevicePlatform::android;
  // An unmatched word changes more than the label: devices treats unknown like android when it
  // sets the Steam flag. "Ubuntu" maps to linux, but "Ubuntu 24" matches nothing and ends here.
  return ZYLDevicePlatform::unknown;
}

ZYLDeviceState ZYLDiscoveryPresentation::state(std::string_view word) {
  const std::string lower = platform::toLower(word);
  if (lower == "available" || lower == "ready" || lower == "online") return ZYLDeviceState::online;
  if (lower == "busy") return ZYLDeviceState::busy;
  if (lower == "connecting") return ZYLDeviceState::connecting;
  return ZYLDeviceState::offline;
}

// Kept apart from state because the two disagree: state turns both the empty word and "streaming"
// into offline.
ZYLDeviceState ZYLDiscoveryPresentation::receiverState(std::string_view word) {
  const std::string lower = platform::toLower(word);
  if (lower == "ready" || lower == "available" || lower == "online" || lower.empty()) return ZYLDeviceState::online;
  if (lower == "busy" || lower == "streaming") return ZYLDeviceState::busy;
  if (lower == "connecting") return ZYLDeviceState::connecting;
  return ZYLDeviceState::offline;
}

std::vector<ZYLDevicePresentation> ZYLDiscoveryPresentation::devices(const core::ZYLDiscoverySnapshot& snapshot,
                                                                     ZYLUIRole role) {
  std::vector<ZYLDevicePresentation> cards;
  if (role == ZYLUIRole::player) {
    cards.reserve(snapshot.hosts.size());
    for (const auto& host : snapshot.hosts) {
      const ZYLDevicePlatform kind = platform(host.operatingSystem);
      // Either mode is enough, but the platform decides as well: with "steam_game" listed, an
      // "android" host gets the flag and a "linux" host does not.
      const bool offersSteam = host.launchModes.contains("steam_big_picture") || host.launchModes.contains("steam_game");
      // Desktop hosts start Steam through their desktop session instead.
      const bool steam =
          offersSteam && (kind == ZYLDevicePlatform::android || kind == ZYLDevicePlatform::unknown);
      cards.emplace_back(host.id, host.name, platformName(kind) + " \u00B7 " + host.address, kind, state(host.state),
                         steam, false);
    }
  } else {
    cards.reserve(snapshot.receivers.size());
    for (const auto& receiver : snapshot.receivers) {
      // No platform is derived for a receiver, so its second line is the bare address and both
      // trailing flags stay false.
      cards.emplace_back(receiver.id, receiver.name, receiver.address, ZYLDevicePlatform::unknown,
                         receiverState(receiver.state), false, false);
    }
  }
  return cards;
}

}  // namespace zyl::ui
