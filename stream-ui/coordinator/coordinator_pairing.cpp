// Pairing by code, the receiver's access code and the shared failure
// notice. The pairing dialogue's bodies follow with the pairing work.
#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/secure_random.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"

namespace zyl::ui {

namespace {

// A uniform index below `bound` from 64-bit secure random words: the high
// half of word × bound, redrawing words whose low half falls in the range
// that would favour small indices.
std::uint64_t uniformIndex(std::uint64_t bound) {
  const std::uint64_t threshold = (0 - bound) % bound;
  for (;;) {
    std::array<std::uint8_t, 8> bytes{};
    if (platform::fillRandom(bytes) != 0) throw std::runtime_error("secure random source failed");
    std::uint64_t word = 0;
    for (const auto byte : bytes) word = (word << 8) | byte;
    const unsigned __int128 product = static_cast<unsigned __int128>(word) * bound;
    if (static_cast<std::uint64_t>(product) >= threshold) return static_cast<std::uint64_t>(product >> 64);
  }
}

}  // namespace

std::string ZYLMobileCoordinator::makeAccessCode() {
  std::string code;
  for (int symbol = 0; symbol < 4; ++symbol) code.push_back(kAccessCodeAlphabet[uniformIndex(kAccessCodeAlphabet.size())]);
  return code;
}

bool ZYLMobileCoordinator::validAccessCode(std::string_view code) {
  return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char symbol) {
           return kAccessCodeAlphabet.find(symbol) != std::string_view::npos;
         });
}

void ZYLMobileCoordinator::showFailure(std::string title, std::string message) {
  setPresentation(&ZYLDashboardPresentation::connectionNotice,
                  ZYLConnectionNotice(platform::uuidV4Lower(), ZYLConnectionNoticeKind::failed, std::move(title),
                                      std::move(message)));
}

void ZYLMobileCoordinator::pairDevice(const ZYLDevicePresentation&, std::string) {}

void ZYLMobileCoordinator::cancelPairing() {}

void ZYLMobileCoordinator::setRequiresConnectionCode(bool) {}

std::optional<ZYLPairingTarget> ZYLMobileCoordinator::pairingTarget(std::string_view) const { return std::nullopt; }

void ZYLMobileCoordinator::startPairing(ZYLPendingPairing) {}

std::string ZYLMobileCoordinator::pairingMessage(const std::exception_ptr&) { return {}; }

}  // namespace zyl::ui
