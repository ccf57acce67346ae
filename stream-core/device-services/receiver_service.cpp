/*
 * Runs the receiver side of one device: start() opens the endpoints, and each accepted connection
 * goes through serve(), which reads one line and picks HTTP, local access or code pairing from its
 * content. State, the current request and the bound desktop session share one mutex, and together
 * they decide whether a local stream could start. Methods copy or move what they need out under
 * that mutex and release it before they close endpoints, call the owner or talk to a peer. start()
 * and stop() frame this life, and both end by publishing a state.
 */
#include "stream-core/device-services/receiver_service.hpp"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "platform/keychain.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

// The constructor is public so that make_shared can reach it, but Passkey is private, so outside
// code has to come through here. That guarantees a shared owner, without which weak_from_this() in
// start() would yield an empty pointer and every connection would be dropped.
std::shared_ptr<ZYLReceiverService> ZYLReceiverService::create(
    std::shared_ptr<const ZYLDeviceIdentity> identity, std::shared_ptr<ZYLTrustStore> trustStore, std::string deviceID,
    std::string deviceName, std::string version, std::string accessCode, bool requiresCode,
    ZYLReceiverStreamingSettings streamSettings, ZYLReceiverMediaCapabilities mediaCapabilities,
    std::uint16_t controlPort, std::uint16_t discoveryPort, StreamHandler streamHandler, StopHandler stopHandler,
    CameraHandler cameraRequestHandler, CameraHandler cameraCancelHandler,
    ZYLLocalPairingReceiver::Review localPairingReview, ZYLLocalPairingReceiver::Dismiss localPairingDismiss,
    ZYLLocalPairingReceiver::Launch localStreamHandler, StateHandler stateHandler, std::string bindAddress) {
  return std::make_shared<ZYLReceiverService>(
      Passkey{}, std::move(identity), std::move(trustStore), std::move(deviceID), std::move(deviceName),
      std::move(version), std::move(accessCode), requiresCode, std::move(streamSettings), mediaCapabilities,
      controlPort, discoveryPort, std::move(streamHandler), std::move(stopHandler), std::move(cameraRequestHandler),
      std::move(cameraCancelHandler), std::move(localPairingReview), std::move(localPairingDismiss),
      std::move(localStreamHandler), std::move(stateHandler), std::move(bindAddress));
}

// Members initialise in the order the header declares them. localPairing_ reads deviceID_,
// identity_ and trustStore_, because the parameters of those names are already moved from, so
// these must stay declared before it. localStreamHandler is copied into it rather than moved,
// since acceptsLocalStream_ tests the handler afterwards. The identity must not be null, as its
// fingerprint is read here.
ZYLReceiverService::ZYLReceiverService(
    Passkey, std::shared_ptr<const ZYLDeviceIdentity> identity, std::shared_ptr<ZYLTrustStore> trustStore,
    std::string deviceID, std::string deviceName, std::string version, std::string accessCode, bool requiresCode,
    ZYLReceiverStreamingSettings streamSettings, ZYLReceiverMediaCapabilities mediaCapabilities,
    std::uint16_t controlPort, std::uint16_t discoveryPort, StreamHandler streamHandler, StopHandler stopHandler,
    CameraHandler cameraRequestHandler, CameraHandler cameraCancelHandler,
    ZYLLocalPairingReceiver::Review localPairingReview, ZYLLocalPairingReceiver::Dismiss localPairingDismiss,
    ZYLLocalPairingReceiver::Launch localStreamHandler, StateHandler stateHandler, std::string bindAddress)
    : identity_(std::move(identity)),
      trustStore_(std::move(trustStore)),
      deviceID_(std::move(deviceID)),
      deviceName_(std::move(deviceName)),
      version_(std::move(version)),
      controlPort_(controlPort),
      discoveryPort_(discoveryPort),
      bindAddress_(std::move(bindAddress)),
      localPairing_(ZYLLocalPairingReceiver::create(deviceID_, identity_->fingerprint(), ZYLLocalRole::player,
                                                    trustStore_, std::move(localPairingReview),
                                                    std::move(localPairingDismiss), localStreamHandler, false)),
      acceptsLocalStream_(static_cast<bool>(localStreamHandler)),
      streamHandler_(std::move(streamHandler)),
      stopHandler_(std::move(stopHandler)),
      stateHandler_(std::move(stateHandler)),
      cameraRequestHandler_(std::move(cameraRequestHandler)),
      cameraCancelHandler_(std::move(cameraCancelHandler)),
      mediaCapabilities_(mediaCapabilities),
      accessCode_(std::move(accessCode)),
      requiresCode_(requiresCode),
      streamSettings_(std::move(streamSettings)) {}

// No lock is taken: the last shared owner is gone, so the weak pointers held by the endpoint
// callbacks can no longer be locked. Nothing is published from here.
ZYLReceiverService::~ZYLReceiverService() {
  // Connection tasks may keep the listener a little longer; it must not
  // accept for a service that is gone.
  endpoints_.endpoints.closeAndAwaitTasks();
}

void ZYLReceiverService::start() {
  // The listener uses the control port plus one, and 65535 + 1 = 65536 does not fit in 16 bits; it
  // would wrap to 0.
  if (controlPort_ == 65535) throw ZYLSecureTransportError::invalidPort();
  // A strong pointer in the callbacks would form a cycle, because the service owns the endpoints
  // that hold them.
  std::weak_ptr<ZYLReceiverService> weakService = weak_from_this();
  startEndpoints(
      mutex_, endpoints_, "the receiver service is already started",
      {controlPort_, discoveryPort_, identity_, trustStore_, kHandshakeTimeout, bindAddress_, "receiver service"},
      [weakService](ZYLSecureConnection& connection) {
        // The strong reference lasts for the whole of serve(), so the service cannot be destroyed
        // under a request.
        const auto service = weakService.lock();
        if (!service) return;
        // The permit lives until the end of this statement and so covers the whole request.
        // Without one the callback returns at once and serves nothing.
        if (const ZYLConnectionSlots::Permit permit(service->connectionSlots_); permit) service->serve(connection);
      },
      [weakService](std::string_view datagram) -> std::optional<std::string> {
        const auto service = weakService.lock();
        if (!service) return std::nullopt;
        return service->discoveryResponse(datagram);
      });

  // Reached only if the endpoints opened; an exception above leaves the published state as it was.
  publish(ZYLReceiverRuntimeState::ready, "Ready to receive stream");
}

void ZYLReceiverService::stop() {
  ZYLServiceEndpoints endpoints;
  std::shared_ptr<ZYLBoundDesktopSession> desktopSession;
  {
    // Everything is taken out in one locked step, so no other thread sees a stopped service with a
    // request or desktop session left. The closing calls follow after the lock is released.
    std::lock_guard lock(mutex_);
    endpoints = takeEndpointsForStop(endpoints_);
    session_.reset();
    desktopSession = std::move(desktopSession_);
  }
  if (desktopSession) desktopSession->closePermission();
  endpoints.close();
  // The local pairing receiver calls the owner under its own lock, and the
  // owner may be calling stop() from there.
  resets_.post([localPairing = localPairing_] { localPairing->reset(); });
  publish(ZYLReceiverRuntimeState::starting, "Receiver stopped");
}

// Both values change under one lock and serve() copies them under the same lock, so a code is
// never paired with the wrong flag. A pairing dialogue already running keeps the values it started
// with.
void ZYLReceiverService::updatePairing(std::string accessCode, bool requiresCode) {
  std::lock_guard lock(mutex_);
  accessCode_ = std::move(accessCode);
  requiresCode_ = requiresCode;
}

void ZYLReceiverService::updateMediaCapabilities(const ZYLReceiverMediaCapabilities& capabilities) {
  std::lock_guard lock(mutex_);
  mediaCapabilities_ = capabilities;
}

void ZYLReceiverService::updateStreamingSettings(const ZYLReceiverStreamingSettings& settings) {
  std::lock_guard lock(mutex_);
  streamSettings_ = settings;
}

void ZYLReceiverService::updateStreamingState(ZYLReceiverRuntimeState state, const std::string& message) {
  // The request is cleared before the state is published, so a handler told of ready does not find
  // the finished request in session(). Other states leave it in place.
  if (state == ZYLReceiverRuntimeState::ready || state == ZYLReceiverRuntimeState::error) {
    std::lock_guard lock(mutex_);
    session_.reset();
  }
  publish(state, message);
}

bool ZYLReceiverService::bindDesktopSession(const std::shared_ptr<ZYLBoundDesktopSession>& session) {
  std::lock_guard lock(mutex_);
  // endpoints_.endpoints is null unless started. Check and assignment share one lock, so of two
  // concurrent callers only one can win; binding the same session twice also returns false the
  // second time.
  if (!session || !endpoints_.endpoints || desktopSession_ || session_) return false;
  desktopSession_ = session;
  return true;
}

void ZYLReceiverService::unbindDesktopSession(const std::shared_ptr<ZYLBoundDesktopSession>& session) {
  std::lock_guard lock(mutex_);
  // Compared by pointer, so a late unbind from an earlier session leaves a newer one bound.
  if (desktopSession_ && desktopSession_ == session) desktopSession_.reset();
}

void ZYLReceiverService::publish(ZYLReceiverRuntimeState state, const std::string& message) {
  {
    std::lock_guard lock(mutex_);
    state_ = state;
    message_ = message;
  }
  // Called unlocked, because the handler may call state() or stop(), which take this non-recursive
  // mutex. It gets this call's own arguments, which a concurrent publish() may already have
  // replaced in state_.
  if (stateHandler_) stateHandler_(state, message);
}

void ZYLReceiverService::setSession(std::optional<ZYLIncomingStreamRequest> request) {
  std::lock_guard lock(mutex_);
  session_ = std::move(request);
}

void ZYLReceiverService::clearPendingIOS(const ZYLIncomingStreamRequest& request) {
  if (request.hostPlatform != "ios") return;
  std::lock_guard lock(mutex_);
  // Both must match: if a request with token 7 is withdrawn after one with token 8 has become
  // current, the newer one stays.
  if (session_ && session_->transportToken == request.transportToken && session_->clientID == request.clientID)
    session_.reset();
}

ZYLReceiverRuntimeState ZYLReceiverService::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string ZYLReceiverService::message() const {
  std::lock_guard lock(mutex_);
  return message_;
}

std::optional<ZYLIncomingStreamRequest> ZYLReceiverService::session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

// The caller must hold mutex_; locking here would deadlock serveLocalAccess().
bool ZYLReceiverService::streamCouldStart() const {
  return endpoints_.endpoints && !desktopSession_ && !session_ && state_ == ZYLReceiverRuntimeState::ready;
}

void ZYLReceiverService::serve(ZYLSecureConnection& connection) {
  // Whatever goes wrong ends this one connection without a reply.
  try {
    const platform::Bytes line = connection.receiveLine(kMaximumRequestLine, kRequestLineTimeout);
    // The first byte chooses the protocol: "GET /v1/info HTTP/1.1" goes to HTTP, a line opening
    // with a brace is read as JSON. The empty test comes first because front() on an empty buffer
    // is undefined.
    if (line.empty() || line.front() != '{') {
      ZYLSecureHTTPConnection http(connection);  // through once the head and body are in
      handleHTTP(line, http);
      return;
    }
    // One line is the whole request of a local access or pairing peer.
    connection.through();
    // A view into line, which must outlive its use below.
    const std::string_view text(reinterpret_cast<const char*>(line.data()), line.size());
    const platform::Json object = platform::parseJson(text);
    if (!object.is_object()) return;
    const auto product = object.find("product");
    // A product that is absent, not a string or different falls through to code pairing.
    if (product != object.end() && product->is_string() &&
        product->get_ref<const std::string&>() == ZYLLocalWire::kProduct) {
      serveLocalAccess(text, connection);
      return;
    }
    std::string accessCode;
    bool requiresCode = true;
    {
      // Copied so that the lock is not held through the pairing dialogue, which waits on the peer.
      std::lock_guard lock(mutex_);
      accessCode = accessCode_;
      requiresCode = requiresCode_;
    }
    ZYLDevicePairing::accept(connection, *identity_, *trustStore_, connection.peerFingerprint(), deviceID_, accessCode,
                             requiresCode, pairingLimiter_, object);
  } catch (const std::exception&) {
  }
}

void ZYLReceiverService::serveLocalAccess(std::string_view line, ZYLSecureConnection& connection) {
  bool ready = false;
  {
    std::lock_guard lock(mutex_);
    // A snapshot: the lock is released before handle(), which can call the owner, who may call
    // back into this service. The answer may therefore be out of date by the time the reply is
    // sent.
    ready = streamCouldStart();
  }
  const std::string reply =
      localPairing_->handle(line, connection.peerFingerprint(), connection.remoteEndpointAddress(), ready);
  connection.send(platform::asBytes(reply));
}

}  // namespace zyl::core
