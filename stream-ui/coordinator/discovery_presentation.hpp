#pragma once
// How a discovery result becomes the device cards of one role: hosts for
// the player, receivers for the host, in the scan's order, neither sorted
// nor de-duplicated. The word mappings lower-case their text and compare
// it whole. Pure functions; any thread.
#include <string_view>
#include <vector>

#include "stream-core/discovery/discovery_client.hpp"
#include "stream-ui/presentation/device_presentation.hpp"

namespace zyl::ui {

struct ZYLDiscoveryPresentation {
  ZYLDiscoveryPresentation() = delete;

  static std::vector<ZYLDevicePresentation> devices(const core::ZYLDiscoverySnapshot& snapshot, ZYLUIRole role);

  // A host's operating-system word.
  static ZYLDevicePlatform platform(std::string_view word);
  // A host's state word: anything unknown, the empty word too, is offline.
  static ZYLDeviceState state(std::string_view word);
  // A receiver's state word: empty is online, "streaming" busy.
  static ZYLDeviceState receiverState(std::string_view word);
};

}  // namespace zyl::ui
