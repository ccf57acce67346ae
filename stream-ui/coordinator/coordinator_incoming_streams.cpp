// Streams a host starts on this device. Bodies follow with incoming streams.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

ZYLMobileCoordinator::Task<core::ZYLIncomingStreamDecision> ZYLMobileCoordinator::acceptIncomingStream(
    core::ZYLIncomingStreamRequest, std::optional<core::ZYLLocalDesktopMedia>, core::UUID) {
  co_return core::ZYLIncomingStreamDecision::rejected("receiver_unavailable");
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::waitForIncomingStream(std::string) { co_return; }

ZYLMobileCoordinator::Task<bool> ZYLMobileCoordinator::stopIncomingStream(std::optional<std::uint64_t>,
                                                                          std::optional<core::UUID>, bool) {
  co_return false;
}

ZYLMobileCoordinator::Task<bool> ZYLMobileCoordinator::requestResolutionDecision(std::string,
                                                                                 core::ZYLHostInviteRecommendation) {
  co_return false;
}

void ZYLMobileCoordinator::resolveResolutionDecision(bool) {}

std::string ZYLMobileCoordinator::streamMessage(const std::exception_ptr&) { return "receiver_unavailable"; }

}  // namespace zyl::ui
