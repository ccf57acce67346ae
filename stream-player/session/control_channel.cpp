// The control exchange: one desktop document to the host and its reply,
// over a fresh pinned TLS connection on the local network or a "control"
// stream of the internet session's WebRTC connection.
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;
using namespace std::chrono_literals;

namespace {

// Limits opening the connection. The watchdog starts only once that is done, so the two times run
// one after the other.
constexpr auto kConnectTime = 6s;
constexpr auto kWatchdogTime = 10s;
// Limits the wait for the reply line alone. The watchdog starts earlier with at most the same ten
// seconds, so it also covers the checks and the send that come first.
constexpr auto kReplyTime = 10s;
// Envelopes and reply lines, both ways.
constexpr std::size_t kLineLimit = 2'097'152;

using Connection = std::shared_ptr<core::ZYLSecureConnection>;

// Session requests are told apart because quitting refuses only them; other commands still go out
// while the manager shuts down.
bool asksForSession(const Json& document) {
  if (!document.is_object()) return false;
  const auto command = document.find("command");
  return command != document.end() && *command == "requestSession";
}

// Liveness: the manager and the record are still the registered, open
// ones; while quitting, a new session is no longer asked for.
std::shared_ptr<DesktopSessions> alive(const std::weak_ptr<DesktopSessions>& weak,
                                       const DesktopSessions::Record& record, bool sessionRequest) {
  // Comparing pointers means that a record replaced by a newer one for the same computer counts as
  // gone. Call this again after each co_await, since any of these conditions may change during a
  // suspension.
  auto self = weak.lock();
  if (!self || self->context(record->target.computer.id) != record || record->closing ||
      (sessionRequest && self->quitting))
    throw platform::CancellationError();
  return self;
}

bool dottedIPv4(const std::string& address) {
  in_addr parsed{};
  return inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

// Closes the exchange's connection when the delay ends first.
platform::MainTask<> watchdog(Connection connection, platform::Nanoseconds delay) {
  // The connection is held by value, so it stays valid for the whole sleep even if the exchange
  // has let go of it.
  co_await platform::task::sleepFor(delay);
  connection->close();
}

}  // namespace

// Shortens both times to what is left before the deadline. With 8 s left they are 6 s and 8 s,
// with 3 s left both are 3 s, and with nothing left there is no result, which lanTask turns into a
// cancellation.
std::optional<DesktopSessions::LanTimes> DesktopSessions::lanTimes(
    platform::Nanoseconds now, std::optional<platform::Nanoseconds> terminalDeadline) {
  if (!terminalDeadline) return LanTimes{kConnectTime, kWatchdogTime};
  const platform::Nanoseconds left = *terminalDeadline - now;
  if (left <= platform::Nanoseconds::zero()) return std::nullopt;
  return LanTimes{std::min<platform::Nanoseconds>(kConnectTime, left),
                  std::min<platform::Nanoseconds>(kWatchdogTime, left)};
}

// A step set in steps.control replaces the whole exchange. Otherwise the task gets a weak pointer,
// so a pending exchange does not keep the manager alive.
DesktopSessions::Task<Json> DesktopSessions::control(Record record, Json document,
                                                     std::optional<platform::Nanoseconds> terminalDeadline) {
  if (steps.control) return steps.control(std::move(record), std::move(document), terminalDeadline);
  return controlTask(weak_from_this(), std::move(record), std::move(document), terminalDeadline);
}

DesktopSessions::Task<Json> DesktopSessions::lanControl(Record record, Json document,
                                                        std::optional<platform::Nanoseconds> terminalDeadline) {
  return lanTask(weak_from_this(), std::move(record), std::move(document), terminalDeadline);
}

DesktopSessions::Task<Json> DesktopSessions::rtcControl(Record record, Json document, StreamSource streams) {
  return rtcTask(weak_from_this(), std::move(record), std::move(document), std::move(streams));
}

// Checks the authorization, validates the document for its route and then hands it to the LAN or
// the WebRTC exchange.
DesktopSessions::Task<Json> DesktopSessions::controlTask(std::weak_ptr<DesktopSessions> weak, Record record,
                                                         Json document,
                                                         std::optional<platform::Nanoseconds> terminalDeadline) {
  // Read now because the document is moved away further down.
  const bool sessionRequest = asksForSession(document);
  alive(weak, record, sessionRequest);
  // The check runs off the main thread, so it works on a copy of the target and leaves the shared
  // record alone.
  const auto check = [target = record->target] { target.check(); };
  co_await platform::task::offMain(check);
  // Declared outside the block so that the strong pointer taken inside is released before the
  // exchange is awaited.
  Task<Json> exchange;
  {
    auto self = alive(weak, record, sessionRequest);
    const Context& context = *record;
    if (document.is_object() && document.value("command", Json()) == "connectionCapabilities") {
      // The result is dropped; the call matters only if it throws. A capabilities request takes
      // this path on both routes and skips the command checks of the other branches.
      smart::ZYLSmartJSON::checked(Json{{"op", "connection_profile"},
                                        {"request", document},
                                        {"receiver", context.target.localID},
                                        {"host", context.target.hostID}});
    } else if (context.internet) {
      wire::internetCommand(document, context.rtcIdentity, context.requestedExtras);
    } else {
      wire::command(document, context.requestedExtras, context.windowsSignIn);
    }
    if (!context.internet) {
      exchange = self->lanControl(record, std::move(document), terminalDeadline);
    } else {
      const auto runtime = context.rtc();
      // Refused before any stream is opened. The lambda below shares ownership of the runtime, so
      // it still exists when rtcTask asks for the stream.
      if (!runtime || !runtime->ready()) throw smart::ZYLSmartError("rtc_control_closed", false, 0);
      exchange = self->rtcControl(record, std::move(document),
                                  [runtime](const std::string& kind) { return runtime->openStream(kind); });
    }
  }
  co_return co_await exchange;
}

// One connection carries one envelope and one reply line. The authorization is checked before
// connecting, during the handshake, after it and once more after the reply, because a pair may be
// revoked during any of these waits.
DesktopSessions::Task<Json> DesktopSessions::lanTask(std::weak_ptr<DesktopSessions> weak, Record record,
                                                     Json document,
                                                     std::optional<platform::Nanoseconds> terminalDeadline) {
  const bool sessionRequest = asksForSession(document);
  // One copy serves the whole exchange, so address, key and record stay consistent with each
  // other.
  const DesktopTarget target = record->target;
  const auto check = [target] { target.check(); };
  alive(weak, record, sessionRequest);
  co_await platform::task::offMain(check);
  alive(weak, record, sessionRequest);

  // The clock is read after the first check, so time spent there already counts against the
  // deadline.
  const auto times = lanTimes(platform::monotonicNow(), terminalDeadline);
  if (!times) throw platform::CancellationError();
  const auto open = [target, timeout = times->connect] {
    // The transport reports every refused handshake alike; the flag keeps
    // a changed host key apart.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    // Runs during the handshake. A wrong key sets the flag before throwing; a failed target check
    // leaves it unset, so that failure goes on as the transport reports it.
    auto pin = [target, refused](const std::string& presented) {
      if (presented != target.fingerprint) {
        refused->store(true);
        throw core::ZYLDevicePairingError::targetChanged();
      }
      target.check();
    };
    try {
      return core::ZYLSecureConnection::connect(target.computer.address, target.computer.controlPort,
                                                *target.identity, target.store, core::ZYLPeerTrustPolicy::local(pin),
                                                timeout);
    } catch (...) {
      if (refused->load()) throw core::ZYLDevicePairingError::targetChanged();
      throw;
    }
  };
  const Connection connection = co_await platform::task::offMain(open);

  // Every way out of the exchange ends its watchdog and its connection,
  // and gives up `control` only while it is still this one.
  struct Cleanup {
    Connection connection;
    Record record;
    // Starts empty and is filled in afterwards, so the cleanup already owns the connection should
    // starting the watchdog fail.
    Task<> watchdog;
    ~Cleanup() {
      watchdog.cancel();
      connection->close();
      if (record->control == connection) record->control.reset();
    }
  } cleanup{connection, record, {}};
  record->control = connection;
  cleanup.watchdog = watchdog(connection, times->watchdog);

  // Connecting may have taken seconds, so everything is checked again before anything is sent. The
  // second call to alive is needed because the check between them suspends too.
  alive(weak, record, sessionRequest);
  co_await platform::task::offMain(check);
  alive(weak, record, sessionRequest);
  // Tests the finished connection itself and does not rely on the pin callback having run.
  if (connection->peerFingerprint() != target.fingerprint) throw core::ZYLDevicePairingError::targetChanged();

  if (record->engine == Engine::smart) {
    // The smart engine's media follows the route of the first exchange.
    const std::string& local = connection->localEndpointAddress();
    const std::string& remote = connection->remoteEndpointAddress();
    const auto routeChanged = [] { return smart::ZYLSmartError("local_rtc_route_changed", false, 0); };
    if (!dottedIPv4(local) || !dottedIPv4(remote)) throw routeChanged();
    if (!record->localAddress.empty() && (local != record->localAddress || remote != record->remoteAddress))
      throw routeChanged();
    record->localAddress = local;
    record->remoteAddress = remote;
  }
  // A target with an internet authority passes check without any local record, so the record has
  // to be tested before it is dereferenced below.
  if (!target.localRecord) throw core::ZYLSecurityError::staleAuthorization();

  Json envelope = host::ZYLLocalAccess::envelope("desktop", wire::nonce(), wire::nonce(), target.localID, "player",
                                                 target.hostID, target.fingerprint);
  envelope["pairId"] = target.localRecord->pairId;
  // This is the remoteRevision stored in the record, not the player's own revision of the pair.
  envelope["revision"] = target.localRecord->remoteRevision;
  envelope["inputDevices"] = host::ZYLLocalInputFlags::json(record->grantedInputs);
  envelope["streamIntent"] = record->localIntent;
  envelope["payload"] = std::move(document);
  auto hungUp = std::make_shared<std::atomic<bool>>(false);
  // The envelope is captured by copy because the reply is checked against it later.
  const auto talk = [connection, envelope, hungUp] {
    const Json bytes = smart::ZYLSmartJSON::checked(Json{{"op", "local_envelope_bytes"}, {"value", envelope}});
    // The limit applies before the line feed is added: 2,097,152 bytes still pass and go out as
    // 2,097,153, the same maximum that receiveLine is given. The type test comes first because
    // get_ref throws on anything but a string.
    if (!bytes.is_string() || bytes.get_ref<const std::string&>().size() > kLineLimit) throw wire::Failure::invalid();
    const std::string line = bytes.get<std::string>() + "\n";
    connection->send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    try {
      // receiveLine counts the line feed in its maximum.
      const platform::Bytes received = connection->receiveLine(kLineLimit + 1, kReplyTime);
      return std::string(received.begin(), received.end());
    } catch (const core::ZYLSecureTransportError& error) {
      // A host refuses what it will not serve by hanging up unanswered.
      if (error.kind() == core::ZYLSecureTransportError::Case::disconnected && !connection->closedHere())
        hungUp->store(true);
      throw;
    }
  };
  std::string line;
  try {
    line = co_await platform::task::offMain(talk);
  } catch (...) {
    // The worker only sets the shared flag, and the record is changed here, after offMain has
    // ended. Other failures leave hostHungUp as it was.
    if (hungUp->load()) record->hostHungUp = true;
    throw;
  }
  // Any line received clears the mark, even one that the checks below go on to refuse.
  record->hostHungUp = false;
  alive(weak, record, sessionRequest);
  co_await platform::task::offMain(check);
  alive(weak, record, sessionRequest);

  const Json reply = wire::object(line, kLineLimit);
  // Ties the reply to this envelope and to both keys, and has to come before its inputs or payload
  // are used.
  smart::ZYLSmartJSON::checked(Json{{"op", "local_reply"},
                                    {"value", reply},
                                    {"request", envelope},
                                    {"initiatorKey", target.identity->fingerprint()},
                                    {"targetKey", target.fingerprint}});
  const auto inputs = reply.find("inputDevices");
  // The host may not report more than was granted. With 3 granted, a reported 7 leaves 7 & ~3 = 4
  // and is stale. A reported 1 is accepted while the record has no grant, but once it has one the
  // two must be equal.
  const int reported = host::ZYLLocalInputFlags::mask(inputs != reply.end() ? *inputs : Json());
  Json payload = wire::dictionary(reply, "payload");
  if ((reported & ~record->grantedInputs) != 0 || (record->grant && reported != record->grantedInputs))
    throw core::ZYLSecurityError::staleAuthorization();
  const auto status = payload.find("status");
  // After the test above this can only keep or narrow the inputs, for instance from 3 to 1, and
  // the next envelope then sends the narrowed set.
  if (status != payload.end() && (*status == "pending" || *status == "approved")) record->grantedInputs = reported;
  co_return payload;
}

// Sends the document over a TLS channel of its own inside the session's WebRTC connection, pinned
// to the host's fingerprint.
DesktopSessions::Task<Json> DesktopSessions::rtcTask(std::weak_ptr<DesktopSessions> weak, Record record,
                                                     Json document, StreamSource streams) {
  const bool sessionRequest = asksForSession(document);
  alive(weak, record, sessionRequest);
  // Set before the stream is opened, so it stays set even if opening fails.
  record->rtcControlSelected = true;
  const auto stream = streams("control");
  std::shared_ptr<smart::ZYLSmartTLSChannel> channel;
  try {
    const auto& tls = record->target.identity->identity();
    // A fence of its own: closing the exchange must not fence the session.
    channel = std::make_shared<smart::ZYLSmartTLSChannel>(
        stream, smart::ZYLSmartTLSIdentity::retaining(tls.certificate.get(), tls.privateKey.get()),
        record->target.fingerprint, false, record->remoteAddress, smart::ZYLSmartFence::make());
  } catch (...) {
    // Until the channel exists nothing else here would close the stream.
    stream->close();
    throw;
  }
  struct Cleanup {
    std::shared_ptr<smart::ZYLSmartTLSChannel> channel;
    Record record;
    ~Cleanup() {
      // A later exchange may have put its own channel in the record, so only this one is cleared.
      if (record->smartControl == channel) record->smartControl.reset();
    }
  } cleanup{channel, record};
  record->smartControl = channel;

  const auto exchange = [channel, document = std::move(document)] {
    return smart::ZYLSmartControl::request(document, *channel);
  };
  // The request runs off the main thread. The lambda shares ownership of the channel, so the
  // channel lasts as long as the request.
  Json reply = co_await platform::task::offMain(exchange);
  // A reply that arrives after the session closed or the authorization ended is dropped here
  // instead of being returned.
  alive(weak, record, sessionRequest);
  const auto check = [target = record->target] { target.check(); };
  co_await platform::task::offMain(check);
  alive(weak, record, sessionRequest);
  co_return reply;
}

}  // namespace zyl::player
