// The request exchange of a local desktop session and the operations built
// directly on it: status, lease acceptance, observation and the withdrawal
// of a first-stream consent.
#include <algorithm>

#include "platform/main_task.hpp"
#include "platform/secure_random.hpp"
#include "stream-core/desktop-session/impl/exchange_watchdog.hpp"
#include "stream-core/desktop-session/impl/line_bytes.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

using platform::Json;
using namespace std::chrono_literals;
namespace wire = ZYLLocalWire;

namespace {

constexpr auto kConnectTime = 6s;
constexpr auto kExchangeTime = 10s;
constexpr auto kLongestCleanupStep = 2s;
// The pause comes before each query, so observe sends its first one half a second after it starts.
constexpr auto kStatusPoll = 500ms;
// Given to the dial and to the receive separately, so a withdrawal can take about twice this long.
constexpr auto kCancelTime = 3s;

// The time one step of a request may take: `normal`, or with a clean-up
// deadline the time left, at most 2 s.
platform::Nanoseconds stepTime(const ZYLLocalDesktopSession::Deadline& until, platform::Nanoseconds normal) {
  if (!until) return normal;
  // With 5 s left a step gets 2 s, with 1.5 s left it gets 1.5 s. With nothing left it throws, so
  // no step starts with a zero or negative time.
  const auto left = *until - platform::monotonicNow();
  if (left <= platform::Nanoseconds::zero()) throw ZYLSecureTransportError::timeout();
  return std::min<platform::Nanoseconds>(left, kLongestCleanupStep);
}

// True when the grant is a subset of the request; an empty grant passes.
bool within(const ZYLLocalInputDevices& granted, const ZYLLocalInputDevices& requested) {
  return granted.intersect(requested) == granted;
}

bool anyDevice(const ZYLLocalInputDevices& devices) { return !(devices == ZYLLocalInputDevices{}); }

// Closes the request's connection on every exit.
struct ClosingConnection {
  // Must not be null, since the destructor uses it unchecked: a dial either returns a connection
  // or throws.
  std::shared_ptr<ZYLSecureConnection> connection;
  ~ClosingConnection() { connection->close(); }
};

// The pair's proof against the store; a permission of another kind answers
// with its own question instead.
void checkTrust(ZYLLocalDesktopPermission& permission) {
  if (auto* pair = dynamic_cast<ZYLLocalDesktopPairPermission*>(&permission)) {
    pair->checkTrust();
  } else if (!permission.permits()) {
    throw ZYLSecurityError::staleAuthorization();
  }
}

// The header every local access request starts with.
Json requestHeader(std::string_view command, std::string requestID, std::string nonce, const std::string& localID,
                   const std::string& hostID, const ZYLLocalTrustRecord& peer) {
  // The id and nonce come from the caller: envelope passes fresh random ones, cancelFirstStream
  // those of the consent.
  return {{"product", wire::kProduct},   {"version", wire::kContractVersion},
          {"command", command},          {"requestId", std::move(requestID)},
          {"nonce", std::move(nonce)},   {"initiatorId", localID},
          {"initiatorRole", "player"},   {"targetId", hostID},
          {"targetRole", "host"},        {"targetKey", peer.key}};
}

}  // namespace

Json ZYLLocalDesktopSession::desktopCommand(std::string_view command) const {
  return desktopReply({{"command", command}, {"receiverId", localID_}});
}

// A stop is reported as cancellation, a closing session or lost permission as stale authorization.
// The permission is asked after the mutex is released.
void ZYLLocalDesktopSession::checkOpen(std::stop_token stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
  {
    std::lock_guard lock(mutex_);
    if (state_.closing) throw ZYLSecurityError::staleAuthorization();
  }
  if (!permission_->permits()) throw ZYLSecurityError::staleAuthorization();
}

// Each call draws a new request id and nonce and reads the requested devices as they are now, so a
// repeated request needs a new envelope.
Json ZYLLocalDesktopSession::envelope(const Json& document) const {
  const auto& peer = permission_->peer();
  Json request = requestHeader("desktop", platform::randomHex32(), platform::randomHex32(), localID_, host_.id, peer);
  request["pairId"] = peer.pairID;
  request["revision"] = peer.remoteRevision;
  {
    std::lock_guard lock(mutex_);
    request["inputDevices"] = state_.requestedInputs.json();
  }
  // An incoming consent takes precedence over a first stream; with neither, the field is empty.
  request["streamIntent"] = incoming_ ? incoming_->consent().id : firstStream_ ? firstStream_->id : std::string();
  request["payload"] = document;
  return request;
}

// Ties the session to one route. The first connection sets the remote address and later ones must
// match it, along with the host's address and the pair's key.
void ZYLLocalDesktopSession::bind(const ZYLSecureConnection& connection) {
  const std::string& remote = connection.remoteEndpointAddress();
  std::lock_guard lock(mutex_);
  if (remote != host_.address || (!state_.route.empty() && state_.route != remote) ||
      connection.peerFingerprint() != permission_->peer().key)
    throw ZYLSecurityError::staleAuthorization();
  state_.route = remote;
  const std::string& local = connection.localEndpointAddress();
  // The local address may change between connections until a smart profile exists; from then on a
  // different one is refused.
  if (state_.smartProfile && !state_.localRoute.empty() && state_.localRoute != local)
    throw ZYLSecurityError::staleAuthorization();
  state_.localRoute = local;
}

// Runs one request on its own connection: build the line, dial, check trust and route, send, then
// check trust again before the reply is used. A clean-up deadline skips the checks for an open
// session, so that a closing one can still talk to its host, but trust is checked in either case.
ZYLLocalDesktopSession::Reply ZYLLocalDesktopSession::exchange(const Json& document, bool initial,
                                                               Deadline cleanupUntil, std::stop_token stop) {
  if (!cleanupUntil) checkOpen(stop);
  // Relay documents have their own limit, which applies to the request and the reply alike.
  const bool relay = document.is_object() && wire::member(document, "command") == "localRtcExchange";
  const std::size_t requestLimit = relay ? ZYLLocalDesktopSession::kRelayLimit : ZYLLocalDesktopSession::kRequestLimit;
  const std::size_t replyLimit = relay ? ZYLLocalDesktopSession::kRelayLimit : ZYLLocalDesktopSession::kReplyLimit;
  // Written before dialling: a request that can never be sent costs the
  // host no connection.
  const Json request = envelope(document);
  const std::string line = wire::envelopeLine(request, requestLimit);

  const ClosingConnection open{dial(stepTime(cleanupUntil, kConnectTime), stop)};
  // Worked out after the dial, so a clean-up counts the time already spent: with 3 s left and a
  // dial of 1.5 s, 1.5 s remain here.
  const auto exchangeTime = stepTime(cleanupUntil, kExchangeTime);
  // Declared after the connection holder, so it is destroyed first: its thread is stopped and
  // joined before the holder closes the connection.
  const impl::ExchangeWatchdog watchdog(open.connection, exchangeTime);
  // The session may have begun closing during the dial, so this is asked again before anything is
  // sent.
  if (!cleanupUntil) checkOpen(stop);
  checkTrust(*permission_);
  bind(*open.connection);
  if (initial) {
    std::lock_guard lock(mutex_);
    // Set before the send, because receiverInfo and acknowledge refuse the host until it is true,
    // and the host may call them while this request still waits for its reply.
    state_.submitted = true;
  }
  open.connection->send(impl::bytesOf(line));
  const platform::Bytes received = open.connection->receiveLine(static_cast<std::int64_t>(replyLimit), exchangeTime);
  const Json reply =
      wire::object(impl::textOf(received), replyLimit);
  // The pairing may have changed during the wait for the reply.
  checkTrust(*permission_);
  // A stop that began meanwhile ends every request but the session request.
  if (!initial && !cleanupUntil) checkOpen(stop);
  const std::string state = wire::replyState(reply, request, localKey_, permission_->peer().key);
  const auto granted = ZYLLocalInputDevices::fromJson(wire::member(reply, "inputDevices"));
  ZYLLocalInputDevices requested;
  {
    std::lock_guard lock(mutex_);
    requested = state_.requestedInputs;
  }
  const Json& payload = wire::member(reply, "payload");
  // The host may grant fewer devices than requested but never others.
  if (state != "authorized" || !within(granted, requested) || !payload.is_object())
    throw ZYLControlError::invalidResponse();
  return {payload, granted};
}

// Copies the state, parses without the lock, then checks again under it. Lease and devices are
// stored together at the end, so a refused reply changes neither.
void ZYLLocalDesktopSession::accept(const Reply& reply) {
  std::optional<ZYLLocalDesktopLease> previous;
  std::string source;
  std::optional<Json> smartProfile;
  bool windowsSignIn = false;
  {
    std::lock_guard lock(mutex_);
    previous = state_.lease;
    source = state_.source;
    smartProfile = state_.smartProfile;
    windowsSignIn = state_.windowsSignIn;
  }
  auto lease = ZYLLocalDesktopLease::parse(reply.payload, host_.id, clientID_, source, previous, smartProfile,
                                           windowsSignIn);
  const bool granted = anyDevice(reply.grantedInputs);
  // Once there is a session, the lease's input flag must agree with the grant: input set with no
  // device granted is refused, and so is a device without input.
  if (lease.hasSession() && lease.input != granted) throw ZYLControlError::invalidResponse();
  // Before there is a session the two may differ; a lease without input then counts as no devices
  // at all.
  const ZYLLocalInputDevices effective = lease.input ? reply.grantedInputs : ZYLLocalInputDevices{};
  const ZYLLocalInputDevices keyboardOnly{false, true, false, false};
  std::lock_guard lock(mutex_);
  // The lease may have moved while it was parsed; the rules judge the current one.
  if (state_.lease && state_.lease->hasSession() && !(effective == state_.grantedInputs))
    throw ZYLControlError::invalidResponse();
  // Exactly the keyboard: a sign-in session with no device is refused as well.
  if (lease.hasSession() && state_.windowsSignIn && !(effective == keyboardOnly))
    throw ZYLControlError::invalidResponse();
  state_.lease = std::move(lease);
  state_.grantedInputs = effective;
}

void ZYLLocalDesktopSession::queryStatus(Deadline cleanupUntil, std::stop_token stop) {
  Json document = desktopCommand("sessionStatus");
  {
    std::lock_guard lock(mutex_);
    // There must be a lease to ask about, since its request id names the session request in the
    // query.
    if (!state_.lease) throw ZYLControlError::invalidResponse();
    document["requestId"] = state_.lease->requestID;
  }
  const Reply reply = exchange(document, false, cleanupUntil, stop);
  // Closing may have begun after exchange's last check, and a closing session must not take a new
  // lease.
  if (!cleanupUntil) checkOpen(stop);
  accept(reply);
}

// Polls the status until the lease reports an end or the session can no longer go on. Each return
// passes through ended, which calls fence first, and a failed query becomes the unknown end
// instead of an exception.
ZYLLocalDesktopSession::End ZYLLocalDesktopSession::observe(std::stop_token stop) {
  const auto closing = [this] {
    std::lock_guard lock(mutex_);
    return state_.closing;
  };
  const auto ended = [this](End end) {
    fence();
    return end;
  };
  if (closing()) return ended(End::unknown);
  for (;;) {
    if (!platform::sleepFor(kStatusPoll, stop) || stop.stop_requested() || closing() || !permission_->permits())
      return ended(End::unknown);
    try {
      queryStatus(std::nullopt, stop);
    } catch (...) {
      return ended(End::unknown);
    }
    std::optional<End> end;
    {
      std::lock_guard lock(mutex_);
      if (state_.lease) end = state_.lease->end();
      // Only an end reported by the lease is recorded; the unknown exits leave terminal as it was.
      if (end) state_.terminal = end;
    }
    // The permission is closed after the lock is left (lock order).
    if (end) return ended(*end);
    if (closing()) return ended(End::unknown);
  }
}

// Works without exchange and its checks for an open session or a live permission, so a consent can
// be withdrawn after either is gone. The peer's key and address are therefore compared here,
// before anything is sent.
void ZYLLocalDesktopSession::cancelFirstStream(const ZYLLocalFirstStream& consent, std::stop_token stop) {
  const ClosingConnection open{dial(kCancelTime, stop)};
  const auto& peer = permission_->peer();
  if (open.connection->peerFingerprint() != peer.key || open.connection->remoteEndpointAddress() != host_.address)
    throw ZYLSecurityError::staleAuthorization();
  // Carries the consent's own id and nonce, so the request names the consent it withdraws.
  const Json request = requestHeader("cancelFirstStream", consent.id, consent.nonce, localID_, host_.id, peer);
  const std::string line = wire::line(request, ZYLLocalDesktopSession::kRequestLimit);
  open.connection->send(impl::bytesOf(line));
  const platform::Bytes received = open.connection->receiveLine(static_cast<std::int64_t>(ZYLLocalDesktopSession::kRequestLimit), kCancelTime);
  const Json reply =
      wire::object(impl::textOf(received), ZYLLocalDesktopSession::kRequestLimit);
  // Called for its checks of the reply; the state it returns does not matter here.
  wire::replyState(reply, request, localKey_, peer.key);
}

// This and the getters below return copies taken under the lock. Two calls in a row may see
// different moments, so values that must agree should be read under one lock.
std::optional<ZYLLocalDesktopLease> ZYLLocalDesktopSession::lease() const {
  std::lock_guard lock(mutex_);
  return state_.lease;
}

ZYLLocalInputDevices ZYLLocalDesktopSession::grantedInputs() const {
  std::lock_guard lock(mutex_);
  return state_.grantedInputs;
}

std::optional<ZYLLocalDesktopSession::End> ZYLLocalDesktopSession::terminal() const {
  std::lock_guard lock(mutex_);
  return state_.terminal;
}

ZYLLocalInputDevices ZYLLocalDesktopSession::requestedInputs() const {
  std::lock_guard lock(mutex_);
  return state_.requestedInputs;
}

bool ZYLLocalDesktopSession::windowsSignIn() const {
  std::lock_guard lock(mutex_);
  return state_.windowsSignIn;
}

// True from just before the session request is sent, so it does not prove that the host received
// it.
bool ZYLLocalDesktopSession::submitted() const {
  std::lock_guard lock(mutex_);
  return state_.submitted;
}

bool ZYLLocalDesktopSession::submissionInFlight() const {
  std::lock_guard lock(mutex_);
  return state_.submissionInFlight;
}

std::string ZYLLocalDesktopSession::source() const {
  std::lock_guard lock(mutex_);
  return state_.source;
}

// Its presence alone matters too: it fixes the local address in bind and makes acknowledge refuse
// the host.
std::optional<Json> ZYLLocalDesktopSession::smartProfile() const {
  std::lock_guard lock(mutex_);
  return state_.smartProfile;
}

}  // namespace zyl::core
