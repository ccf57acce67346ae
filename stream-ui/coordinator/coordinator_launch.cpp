// Starting a stream from a host and its Steam library. Bodies follow with
// the launch work.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::launch(const ZYLDevicePresentation&, ZYLLaunchMode, std::optional<ZYLSteamGamePresentation>) {}

void ZYLMobileCoordinator::loadSteamGames(const ZYLDevicePresentation&) {}

void ZYLMobileCoordinator::loadSteamArtwork(const ZYLDevicePresentation&, const ZYLSteamGamePresentation&) {}

void ZYLMobileCoordinator::installSteamArtwork(std::vector<std::uint8_t>, std::string) {}

}  // namespace zyl::ui
