/*
 * Runs the life of one invitation and sorts incoming connections by the kind of request they
 * carry. start() opens the endpoints, whose callbacks reach the service through weak pointers, and
 * handle() passes each connection to HTTP, local access or code pairing. The owner then drives the
 * stored invitation through transition() for forward steps and finish() for endings. Those methods
 * share invitation_ under mutex_: they decide and copy while holding it, then call the owner's
 * handlers after letting go. Code that adds a callback or a trust store call must keep that order,
 * or a handler calling back in would deadlock.
 */
#include "stream-core/device-services/host_invitation_service.hpp"

#include <array>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "platform/keychain.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

namespace {
// "streaming" is left out on purpose: a running stream does not age out with the window. Code that
// must also count a stream, as finish() and beginLocal() do, tests for it separately.
constexpr std::array<std::string_view, 3> kLiveStatuses{"pending", "approved", "starting"};
}  // namespace

// The constructor is public only because make_shared needs it; the private Passkey keeps outside
// callers on this path. Shared ownership is required, since start() relies on weak_from_this().
std::shared_ptr<ZYLHostInvitationService> ZYLHostInvitationService::create(
    std::shared_ptr<const ZYLDeviceIdentity> identity, std::shared_ptr<ZYLTrustStore> trustStore, std::string deviceID,
    std::string deviceName, std::string accessCode, bool requiresCode, std::uint16_t controlPort,
    std::uint16_t enginePort, bool captureAvailable, ZYLDeviceCodecProfile videoProfile,
    std::optional<ZYLVideoEncoderCodec> videoCodec, ZYLLocalPairingReceiver::Review localPairingReview,
    ZYLLocalPairingReceiver::Dismiss localPairingDismiss, InvitationHandler invitationHandler,
    InvitationHandler cancellationHandler, std::string bindAddress, DeclaredCapabilities declaredCapabilities) {
  return std::make_shared<ZYLHostInvitationService>(
      Passkey{}, std::move(identity), std::move(trustStore), std::move(deviceID), std::move(deviceName),
      std::move(accessCode), requiresCode, controlPort, enginePort, captureAvailable, videoProfile, videoCodec,
      std::move(localPairingReview), std::move(localPairingDismiss), std::move(invitationHandler),
      std::move(cancellationHandler), std::move(bindAddress), std::move(declaredCapabilities));
}

// Members are initialised in the order the class declares them, not the order written here.
// localPairing_ reads deviceID_, identity_, trustStore_, dismiss_ and captureAvailable_, so those
// must stay declared before it. It also receives a copy of dismiss_, because finish() and stop()
// call the same handler.
ZYLHostInvitationService::ZYLHostInvitationService(
    Passkey, std::shared_ptr<const ZYLDeviceIdentity> identity, std::shared_ptr<ZYLTrustStore> trustStore,
    std::string deviceID, std::string deviceName, std::string accessCode, bool requiresCode, std::uint16_t controlPort,
    std::uint16_t enginePort, bool captureAvailable, ZYLDeviceCodecProfile videoProfile,
    std::optional<ZYLVideoEncoderCodec> videoCodec, ZYLLocalPairingReceiver::Review localPairingReview,
    ZYLLocalPairingReceiver::Dismiss localPairingDismiss, InvitationHandler invitationHandler,
    InvitationHandler cancellationHandler, std::string bindAddress, DeclaredCapabilities declaredCapabilities)
    : identity_(std::move(identity)),
      trustStore_(std::move(trustStore)),
      deviceID_(std::move(deviceID)),
      deviceName_(std::move(deviceName)),
      controlPort_(controlPort),
      enginePort_(enginePort),
      captureAvailable_(captureAvailable),
      bindAddress_(std::move(bindAddress)),
      dismiss_(std::move(localPairingDismiss)),
      localPairing_(ZYLLocalPairingReceiver::create(deviceID_, identity_->fingerprint(), ZYLLocalRole::host,
                                                    trustStore_, std::move(localPairingReview), dismiss_, {},
                                                    captureAvailable_)),
      invitationHandler_(std::move(invitationHandler)),
      cancellationHandler_(std::move(cancellationHandler)),
      declaredCapabilities_(declaredCapabilities ? std::move(declaredCapabilities) : &declaredHostCapabilities),
      accessCode_(std::move(accessCode)),
      requiresCode_(requiresCode),
      videoProfile_(videoProfile),
      videoCodec_(videoCodec) {}

ZYLHostInvitationService::~ZYLHostInvitationService() {
  // Connection tasks may keep the listener a little longer; it must not
  // accept for a service that is gone.
  ZYLServiceEndpoints endpoints;
  {
    std::lock_guard lock(mutex_);
    // Moved out under the lock but closed outside it, because tasks still being served may need
    // mutex_ to finish.
    endpoints = takeEndpointsForStop(endpoints_);
  }
  endpoints.closeAndAwaitTasks();
  // The endpoints are already taken, so this resets local pairing and withdraws a live invitation.
  // The owner's handlers can therefore still be called during destruction.
  stop();
}

void ZYLHostInvitationService::start() {
  // The TLS listener uses the control port plus one, which for 65535 would not fit in a port
  // number.
  if (controlPort_ == 65535) throw ZYLSecureTransportError::invalidPort();
  std::weak_ptr<ZYLHostInvitationService> weakService = weak_from_this();
  startEndpoints(
      mutex_, endpoints_, "the host invitation service is already started",
      {controlPort_, controlPort_, identity_, trustStore_, kHandshakeTimeout, bindAddress_, "host invitation service"},
      [weakService](ZYLSecureConnection& connection) {
        // Locking the weak pointer keeps the service alive for as long as this connection is
        // served. If it is already gone, or no slot is free, the connection ends without being
        // read.
        const auto service = weakService.lock();
        if (!service) return;
        if (const ZYLConnectionSlots::Permit permit(service->connectionSlots_); permit) service->handle(connection);
      },
      [weakService](std::string_view datagram) -> std::optional<std::string> {
        const auto service = weakService.lock();
        if (!service) return std::nullopt;
        return service->discoveryResponse(datagram);
      });

}

// Takes everything out under one lock and acts on it afterwards. Only a live invitation is
// reported as withdrawn; one that is streaming, finished or past its window is forgotten without a
// callback.
void ZYLHostInvitationService::stop() {
  // The local pairing receiver calls the owner under its own lock, and the
  // owner may be calling stop() from there.
  resets_.post([localPairing = localPairing_] { localPairing->reset(); });
  std::optional<ZYLHostInvitationRequest> withdrawn;
  ZYLServiceEndpoints endpoints;
  {
    std::lock_guard lock(mutex_);
    // The copy has to be made before the reset below, as the callbacks need the request after the
    // invitation is gone.
    if (invitation_ && isLive(*invitation_)) withdrawn = invitation_->request;
    endpoints = takeEndpointsForStop(endpoints_);
    invitation_.reset();
    localRequests_.clear();
    manuallyBusy_ = false;
  }
  endpoints.close();
  if (!withdrawn) return;
  if (withdrawn->localPeer && dismiss_) dismiss_(withdrawn->id);
  if (cancellationHandler_) cancellationHandler_(*withdrawn);
}

// Affects new requests only: an invitation already admitted keeps its status and can still be
// moved on.
void ZYLHostInvitationService::setBusy(bool busy) {
  std::lock_guard lock(mutex_);
  manuallyBusy_ = busy;
}

// Both values change under one lock, so handle() cannot pair a new code with the old requirement.
void ZYLHostInvitationService::updatePairing(std::string accessCode, bool requiresCode) {
  std::lock_guard lock(mutex_);
  accessCode_ = std::move(accessCode);
  requiresCode_ = requiresCode;
}

void ZYLHostInvitationService::updateVideo(const ZYLDeviceCodecProfile& profile,
                                           std::optional<ZYLVideoEncoderCodec> codec) {
  std::lock_guard lock(mutex_);
  videoProfile_ = profile;
  videoCodec_ = codec;
}

// The three forward steps differ only in the status they require and the one they set. Skipping a
// step fails: markStreaming() on an "approved" invitation returns false and leaves it approved.
bool ZYLHostInvitationService::approve(std::string_view id) { return transition(id, "pending", "approved"); }

bool ZYLHostInvitationService::markStarting(std::string_view id) { return transition(id, "approved", "starting"); }

bool ZYLHostInvitationService::markStreaming(std::string_view id) { return transition(id, "starting", "streaming"); }

void ZYLHostInvitationService::cancel(std::string_view id) { finish(id, "cancelled"); }

void ZYLHostInvitationService::fail(std::string_view id) { finish(id, "failed"); }

void ZYLHostInvitationService::expire(std::string_view id) { finish(id, "expired"); }

// The trust store is asked first and without the lock. The invitation must then equal the whole
// request, not just its id, and be exactly "approved", so the answer turns false once
// markStarting() has succeeded.
bool ZYLHostInvitationService::isLocalApproved(const ZYLHostInvitationRequest& request) {
  if (!request.localPeer) return false;
  try {
    // Signals refusal by throwing, which is turned into false here whatever the type.
    trustStore_->requireLocalPeer(*request.localPeer, request.localPeer->key);
  } catch (...) {
    return false;
  }
  std::lock_guard lock(mutex_);
  return invitation_ && invitation_->request == request && invitation_->status == "approved" && isLive(*invitation_);
}

bool ZYLHostInvitationService::isLiveStatus(std::string_view status) {
  for (const auto live : kLiveStatuses)
    if (status == live) return true;
  return false;
}

// Measured on system uptime, so changing the wall clock does not stretch or shorten the window. An
// invitation received at 100 seconds is live at 159.9 and no longer at 160; a negative age is not
// live either.
bool ZYLHostInvitationService::isLive(const ActiveInvitation& invitation) const {
  if (!isLiveStatus(invitation.status)) return false;
  const double age = platform::uptimeSeconds() - invitation.receivedAt;
  return age >= 0 && age < kInvitationWindowSeconds;
}

bool ZYLHostInvitationService::hasLiveInvitation() const { return invitation_ && isLive(*invitation_); }

bool ZYLHostInvitationService::readyForLocalStream() const {
  return endpoints_.endpoints && !manuallyBusy_ && !hasLiveInvitation();
}

// Test and change happen under one lock, so of two threads making the same step only one gets
// true. An invitation past its window cannot be moved on, though finish() can still end it.
bool ZYLHostInvitationService::transition(std::string_view id, std::string_view required, std::string_view next) {
  std::lock_guard lock(mutex_);
  if (!invitation_ || invitation_->request.id != id || invitation_->status != required || !isLive(*invitation_))
    return false;
  invitation_->status = next;
  return true;
}

// The first ending wins: it leaves a status that is no longer finishable, so a second call returns
// early and the handlers run once per invitation. For a streaming local invitation "cancelled" and
// "failed" take effect, while "expired" does nothing.
void ZYLHostInvitationService::finish(std::string_view id, std::string_view status) {
  std::optional<ZYLHostInvitationRequest> finished;
  {
    std::lock_guard lock(mutex_);
    if (!invitation_ || invitation_->request.id != id) return;
    // Finishing ignores the window: the owner may end what it started late.
    // A local stream can still be stopped by the receiver or the owner, but
    // an HTTP one that streams is no longer the service's to end.
    const bool finishable =
        isLiveStatus(invitation_->status) ||
        (invitation_->request.localPeer && invitation_->status == "streaming" && status != "expired");
    if (!finishable) return;
    // The invitation stays stored with its final status, which lets localStatus() still report it
    // until another replaces it or stop() clears it.
    invitation_->status = status;
    finished = invitation_->request;
  }
  if (finished->localPeer && dismiss_) dismiss_(finished->id);
  if (cancellationHandler_) cancellationHandler_(*finished);
}

// The first line decides the route. Anything not starting with a brace, an empty line included,
// goes to HTTP. An object carrying the local product name is local access, and any other object
// opens a code pairing dialogue.
void ZYLHostInvitationService::handle(ZYLSecureConnection& connection) {
  // Whatever goes wrong ends this one connection without a reply.
  try {
    const platform::Bytes line = connection.receiveLine(kMaximumRequestLine, kRequestLineTimeout);
    if (line.empty() || line.front() != '{') {
      ZYLSecureHTTPConnection http(connection);  // through once the head and body are in
      handleHTTP(line, http);
      return;
    }
    // One line is the whole request of a local access or pairing peer.
    connection.through();
    const std::string_view text(reinterpret_cast<const char*>(line.data()), line.size());
    const platform::Json object = platform::parseJson(text);
    if (!object.is_object()) return;
    const auto product = object.find("product");
    if (product != object.end() && product->is_string() &&
        product->get_ref<const std::string&>() == ZYLLocalWire::kProduct) {
      // Read under the lock and passed on as a plain value, because the pairing receiver must not
      // be called with mutex_ held. It is a snapshot, so beginLocal() checks for itself before
      // admitting an invitation.
      bool ready = false;
      {
        std::lock_guard lock(mutex_);
        ready = readyForLocalStream();
      }
      const auto command = object.find("command");
      // Only "desktop" concerns invitations; other commands, or none, go to the local pairing
      // receiver along with the readiness just read.
      if (command != object.end() && command->is_string() && command->get_ref<const std::string&>() == "desktop") {
        const std::string reply = localInvite(object, connection.peerFingerprint(), connection.remoteEndpointAddress());
        connection.send(platform::asBytes(reply));
        return;
      }
      const std::string reply =
          localPairing_->handle(text, connection.peerFingerprint(), connection.remoteEndpointAddress(), ready);
      connection.send(platform::asBytes(reply));
      return;
    }
    // Copied so the pairing dialogue can wait on the network without holding the lock. A code
    // changed meanwhile applies to later connections, not to this one.
    std::string accessCode;
    bool requiresCode = true;
    {
      std::lock_guard lock(mutex_);
      accessCode = accessCode_;
      requiresCode = requiresCode_;
    }
    ZYLDevicePairing::accept(connection, *identity_, *trustStore_, connection.peerFingerprint(), deviceID_, accessCode,
                             requiresCode, pairingLimiter_, object);
  } catch (const std::exception&) {
  }
}

}  // namespace zyl::core
