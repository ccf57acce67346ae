// Applying the streaming settings and the host configuration, and the
// device's codec preparation. Bodies follow with the settings work.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::applyStreamingSettings(const ZYLStreamingSettingsDraft&) {}

void ZYLMobileCoordinator::applyHostConfiguration(const ZYLHostConfiguration&) {}

void ZYLMobileCoordinator::recheckDeviceCodecs() {}

// The host benchmark is offered but never runs: the completion is not called.
void ZYLMobileCoordinator::runHostBenchmark(std::function<void(ZYLFramePacing)>) {}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::codecStartupTask(Weak, core::ZYLDeviceCodecProfile) { co_return; }

}  // namespace zyl::ui
