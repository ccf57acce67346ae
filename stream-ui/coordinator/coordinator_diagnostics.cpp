// Diagnostics. The body follows with the diagnostics work.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::runDiagnostics() {}

}  // namespace zyl::ui
