// Local desktop sessions with Windows, macOS and Linux hosts. Bodies follow
// with the desktop session work.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::prepareLocalDesktop(core::ZYLDiscoveredHost, ZYLLaunchMode) {}

void ZYLMobileCoordinator::startLocalDesktop(core::ZYLDiscoveredHost, ZYLLaunchMode,
                                             std::optional<core::ZYLLocalFirstStream>,
                                             std::optional<core::ZYLIncomingStreamRequest>,
                                             std::shared_ptr<core::ZYLLocalDesktopSession>,
                                             std::optional<core::ZYLLocalDesktopSession::UnlockedSession>,
                                             std::optional<core::ZYLLocalTrustRecord>,
                                             std::optional<ZYLStreamingSettingsDraft>) {}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::finishLocalDesktop(std::shared_ptr<core::ZYLLocalDesktopSession>,
                                                                      core::ZYLLocalDesktopEnd,
                                                                      std::optional<std::string>) {
  co_return;
}

void ZYLMobileCoordinator::fenceLocalDesktop(const std::shared_ptr<core::ZYLLocalDesktopSession>&) {}

void ZYLMobileCoordinator::stopLocalDesktop() {}

ZYLMobileCoordinator::Task<bool> ZYLMobileCoordinator::windowsKeyboard(core::UUID, std::string,
                                                                       std::optional<std::int64_t>, bool) {
  co_return false;
}

}  // namespace zyl::ui
