// Pairing by local approval and the connection notices' answers. Bodies
// follow with local pairing.
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

void ZYLMobileCoordinator::acceptConnectionNotice(const ZYLConnectionNotice&) {}

void ZYLMobileCoordinator::rejectConnectionNotice(const ZYLConnectionNotice&) {}

void ZYLMobileCoordinator::offerLocalPairing(core::ZYLLocalPairingReview, ZYLUIRole) {}

void ZYLMobileCoordinator::startLocalPairing(ZYLPendingPairing) {}

void ZYLMobileCoordinator::decideLocalPairing(const ZYLConnectionNotice&, bool) {}

void ZYLMobileCoordinator::dismissLocalPairing(const std::string&) {}

}  // namespace zyl::ui
