// The host session's state and its ends: close, stop, the trust observer
// and the address helpers.
#include "stream-core/device-host/apple_host_session.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "platform/global_queue.hpp"
#include "platform/secret_wipe.hpp"
#include "platform/unique_fd.hpp"
#include "stream-core/control/receiver_casts.hpp"

namespace zyl::core {

std::shared_ptr<ZYLAppleHostSession> ZYLAppleHostSession::create(std::shared_ptr<const ZYLDeviceIdentity> identity,
                                                                  std::shared_ptr<ZYLTrustStore> trustStore) {
  auto session = std::make_shared<ZYLAppleHostSession>(Passkey{}, std::move(identity), std::move(trustStore));
  // Added after construction, since a weak pointer to the session needs its shared owner to exist
  // first.
  session->trustObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(ZYLTrustStore::willChange),
      [weak = std::weak_ptr(session)](const std::string&, const platform::UserInfo& info) {
        if (const auto self = weak.lock()) self->trustWillChange(info);
      });
  return session;
}

ZYLAppleHostSession::ZYLAppleHostSession(Passkey, std::shared_ptr<const ZYLDeviceIdentity> identity,
                                         std::shared_ptr<ZYLTrustStore> trustStore)
    : identity_(std::move(identity)), trustStore_(std::move(trustStore)) {}

ZYLAppleHostSession::~ZYLAppleHostSession() {
  trustObserver_.reset();
  closeSilently();
}

// close() copies the handler at the moment it closes, so one set later does not hear of that
// close.
void ZYLAppleHostSession::setTerminationHandler(TerminationHandler handler) {
  std::lock_guard guard(lock_);
  terminationHandler_ = std::move(handler);
}

// Under the lock the session is marked closed and its resources move into locals; they are shut
// down after the lock is released. Those calls may wait or lead back into the session, and the
// mutex is not recursive.
void ZYLAppleHostSession::close(std::optional<Termination> result, std::optional<std::uint64_t> attempt) {
  std::shared_ptr<ZYLSecureListener> listener;
  std::shared_ptr<ZYLSecureConnection> control;
  std::shared_ptr<ZYLSecureConnection> requestControl;
  std::shared_ptr<ZYLControlHandOver> startup;
  std::shared_ptr<ZYLHostMediaSocket> socket;
  std::shared_ptr<ZYLHostSessionTask> feedback;
  std::shared_ptr<ZYLHostSessionTask> controlTask;
  TerminationHandler handler;
  {
    std::lock_guard guard(lock_);
    // Without an attempt, whatever is current is closed. With one, it must match the token, so a
    // late failure of another attempt ends nothing.
    if (closed_ || (attempt && *attempt != token_)) return;
    closed_ = true;
    running_ = false;
    listener = std::exchange(listener_, nullptr);
    control = std::exchange(control_, nullptr);
    socket = std::exchange(mediaSocket_, nullptr);
    feedback = std::exchange(feedbackTask_, nullptr);
    controlTask = std::exchange(controlTask_, nullptr);
    startup = std::exchange(startup_, nullptr);
    requestControl = std::exchange(requestControl_, nullptr);
    capability_.reset();
    // Wiped before clear(), which only sets the size to 0 and leaves the bytes in memory.
    platform::wipeSecret(key_);
    key_.clear();
    // The keyring is held by shared pointer, so it is wiped explicitly instead of relying on this
    // reference being the last.
    if (sealing_) sealing_->wipe();
    sealing_.reset();
    // Two optionals are nested here: an empty outer one is a silent close, while a set outer one
    // with nothing inside reports success to the handler.
    if (result) handler = terminationHandler_;
  }
  if (startup) startup->finish(std::make_exception_ptr(ZYLAppleHostError::streamStopped()));
  if (listener) listener->cancel();
  if (control) control->close();
  if (feedback) feedback->cancel();
  if (controlTask) controlTask->cancel();
  if (requestControl) requestControl->close();
  // The pollers wake; the descriptor closes with the last of them.
  if (socket) socket->wake();
  socket.reset();
  // Joined off this thread, which may be one of them.
  if (feedback || controlTask) {
    // The body is empty on purpose: the work is the destruction of the captured tasks, which joins
    // their threads on the queue.
    platform::GlobalQueue::async(platform::GlobalQueue::Priority::utility,
                                 [feedback = std::move(feedback), controlTask = std::move(controlTask)] {});
  }
  if (handler) handler(*result);
}

// Copies what the request needs under the lock, then closes, then makes the network call unlocked.
// The request also goes out when the session had already closed by itself, because close() leaves
// these fields in place.
void ZYLAppleHostSession::stop() {
  std::optional<ZYLDiscoveredReceiver> receiver;
  std::optional<ZYLLocalTrustRecord> localPeer;
  std::string accessCode;
  std::string localDeviceID;
  std::string localDeviceName;
  std::uint64_t token = 0;
  {
    std::lock_guard guard(lock_);
    receiver = receiver_;
    localPeer = localPeer_;
    accessCode = accessCode_;
    localDeviceID = localDeviceID_;
    localDeviceName = localDeviceName_;
    token = token_;
  }
  closeSilently();
  if (!receiver || token == 0) return;
  try {
    ZYLControlClient::stopReceiver(*receiver, accessCode, localDeviceID, localDeviceName, *identity_, trustStore_,
                                   token, localPeer);
  } catch (...) {
    // The stream has ended here; the receiver's answer changes nothing.
  }
}

void ZYLAppleHostSession::stopLocal() { closeSilently(); }

// Gives close() a request's connection to shut, so that closing the session also ends a request in
// flight. A connection that arrives after the close is shut here, since close() does its work only
// once. Passing null for the current attempt lets go of the stored one.
void ZYLAppleHostSession::ownRequest(std::shared_ptr<ZYLSecureConnection> connection, std::uint64_t attempt) {
  {
    std::lock_guard guard(lock_);
    if (!closed_ && attempt == token_) {
      requestControl_ = std::move(connection);
      return;
    }
  }
  if (connection) connection->close();
}

void ZYLAppleHostSession::trustWillChange(const platform::UserInfo& info) {
  const auto service = info.find("service");
  // Notices from a trust store of another service do not concern this session.
  if (service == info.end() || service->second != trustStore_->service()) return;
  const auto changed = info.find("fingerprint");
  std::uint64_t token = 0;
  {
    std::lock_guard guard(lock_);
    if (!started_ || closed_) return;
    std::string peer;
    if (localPeer_) peer = localPeer_->key;
    else if (control_) peer = control_->peerFingerprint();
    // The notice is ignored only when both fingerprints are known and differ. If it names none, or
    // the peer is not known yet, the session closes.
    if (changed != info.end() && !peer.empty() && changed->second != peer) return;
    token = token_;
  }
  close(Termination(ZYLAppleHostError::streamStopped()), token);
}

bool ZYLAppleHostSession::consumeKeyFrameRequest() {
  std::lock_guard guard(lock_);
  // Read and cleared in one locked step, so a request that arrives between two calls is kept for
  // the next.
  return std::exchange(keyFrameRequested_, false);
}

// The lock is released before close(), which takes the same mutex.
void ZYLAppleHostSession::encoderFailed(std::int32_t status) {
  std::uint64_t token = 0;
  {
    std::lock_guard guard(lock_);
    token = token_;
  }
  close(Termination(ZYLAppleHostError::encoderUnavailable(status)), token);
}

// inet_pton reads numeric addresses only, so a host name is refused and not looked up.
sockaddr_in ZYLAppleHostSession::destination(const std::string& address, std::uint16_t port) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &destination.sin_addr) != 1) throw ZYLAppleHostError::receiverUnavailable();
  return destination;
}

// Connecting a UDP socket sends nothing. It makes the system choose a route and with it a source
// address, which getsockname then reads back; the socket closes on return.
std::string ZYLAppleHostSession::localAddress(const std::string& toward) {
  const sockaddr_in peer = destination(toward, 9);
  const platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0 ||
      ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    throw ZYLAppleHostError::receiverUnavailable();
  }
  sockaddr_in own{};
  socklen_t length = sizeof own;
  char text[INET_ADDRSTRLEN] = {};
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&own), &length) != 0 || own.sin_family != AF_INET ||
      !::inet_ntop(AF_INET, &own.sin_addr, text, sizeof text)) {
    throw ZYLAppleHostError::receiverUnavailable();
  }
  return text;
}

}  // namespace zyl::core
