#pragma once
// A host invitation service for the tests: the server identity of a
// TlsPeers pair as this device, a log of the owner's callbacks in the order
// they came, and a way to place an invitation as an admission would.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "stream-core/device-services/host_invitation_service.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::core {

// Reaches the one invitation slot, which only the HTTP and local
// invitation requests fill.
struct ZYLHostInvitationServiceTestAccess {
  // Stores `request` as received now, with `status`, replacing any other.
  static void store(ZYLHostInvitationService& service, ZYLHostInvitationRequest request, std::string status,
                    std::string nonce = {}) {
    std::lock_guard lock(service.mutex_);
    service.invitation_ = ZYLHostInvitationService::ActiveInvitation{
        std::move(request), platform::uptimeSeconds(), std::move(status), std::move(nonce), false};
  }
  // The stored status; nothing without an invitation.
  static std::optional<std::string> status(const ZYLHostInvitationService& service) {
    std::lock_guard lock(service.mutex_);
    if (!service.invitation_) return std::nullopt;
    return service.invitation_->status;
  }
  static bool manuallyBusy(const ZYLHostInvitationService& service) {
    std::lock_guard lock(service.mutex_);
    return service.manuallyBusy_;
  }
};

}  // namespace zyl::core

namespace zyl::test {

inline constexpr const char* kHostID = "phone-host-1";
inline constexpr const char* kHostName = "Tablet Dapur";
inline constexpr std::uint16_t kEnginePort = 48300;

// "invite:<id>", "cancel:<id>", "dismiss:<id>", "review:<name>" as they
// came; `then` (set before the service starts) sees each one after it is logged.
class OwnerLog {
 public:
  void add(std::string event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    }
    if (then) then(event);
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::function<void(const std::string&)> then;
  // Sees each review after it is logged (set before the service starts).
  std::function<void(const core::ZYLLocalPairingReview&)> review;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

inline std::shared_ptr<core::ZYLHostInvitationService> makeHost(TlsPeers& peers, std::uint16_t controlPort,
                                                                 std::shared_ptr<OwnerLog> log,
                                                                 std::string accessCode = "ABCD",
                                                                 bool captureAvailable = true,
                                                                 core::ZYLHostInvitationService::DeclaredCapabilities
                                                                     declaredCapabilities = {}) {
  // The identity outlives every service of a test.
  const std::shared_ptr<const core::ZYLDeviceIdentity> identity(std::shared_ptr<void>(), &peers.server);
  return core::ZYLHostInvitationService::create(
      identity, peers.serverStore, kHostID, kHostName, std::move(accessCode), true, controlPort, kEnginePort,
      captureAvailable,
      core::ZYLDeviceCodecProfile{}, core::ZYLVideoEncoderCodec::hevc,
      [log](const core::ZYLLocalPairingReview& review) {
        log->add("review:" + review.name);
        if (log->review) log->review(review);
      },
      [log](const std::string& id) { log->add("dismiss:" + id); },
      [log](const core::ZYLHostInvitationRequest& request) { log->add("invite:" + request.id); },
      [log](const core::ZYLHostInvitationRequest& request) { log->add("cancel:" + request.id); }, "127.0.0.1",
      std::move(declaredCapabilities));
}

// An invitation as a receiver's HTTP request makes it, or a local one when
// `localPeer` is given.
inline core::ZYLHostInvitationRequest invitation(std::string id,
                                                 std::optional<core::ZYLLocalTrustRecord> localPeer = std::nullopt) {
  core::ZYLHostInvitationRequest request;
  request.id = std::move(id);
  request.receiverID = "tv-1";
  request.receiverName = "Ruang Tamu";
  request.receiverAddress = "127.0.0.1";
  request.receiverPort = localPeer ? 28000 : 28001;
  request.width = 1920;
  request.height = 1080;
  request.framesPerSecond = 60;
  request.expiresAt = std::chrono::system_clock::now() + std::chrono::seconds(60);
  request.localPeer = std::move(localPeer);
  return request;
}

}  // namespace zyl::test
