// The receiver interface a host calls back on the player's listener to
// start a native stream: which waiting session a call belongs to, the
// callback held until the approval is seen, the receiver's start, and what
// its frames and states reach on the main queue.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/device-services/http_connection.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/session_texts.hpp"
#include "stream-player/session/task_checks.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kCallbackLimit = 16'384;
// A callback that comes before the player has seen the approval waits this
// long from its connection at most, looking again every kHoldPoll.
constexpr auto kHoldTime = 10s;
// Added to the time the target check takes, since the wait loop runs that check after each sleep.
constexpr auto kHoldPoll = 20ms;
constexpr double kStartupSeconds = 8.0;

// The part both answers share: "ready" for the info request, "accepted" once the receiver runs.
// The callers add their own ids to the returned object.
Json receiverReply(const char* status) {
  return Json{{"product", wire::kReceiverProduct}, {"protocolVersion", 3}, {"desktopVersion", 3}, {"status", status}};
}

// An unknown name gives no byte, and the profile validator in makeReceiver then refuses whatever
// the stream announces.
std::optional<std::uint8_t> codecByte(const std::string& codec) {
  if (codec == "h264") return 2;
  if (codec == "hevc") return 3;
  if (codec == "av1") return 4;
  return std::nullopt;
}

// The lease check already asked for the canonical decimal form.
std::uint64_t tokenOf(const std::string& text) {
  // from_chars reports an error for empty text, a sign or a leading space, and for values past 64
  // bits such as 18446744073709551616. The comparison with the end of the text catches the rest:
  // "12x" parses as 12 but stops at the x, so it is refused too.
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) throw wire::Failure::invalid();
  return value;
}

// Relies on the nonce holding at least two hex digits for each byte of the UUID; the loop does not
// test the length.
core::UUID freshGeneration() {
  const std::string hex = wire::nonce();
  core::UUID generation;
  for (std::size_t i = 0; i < generation.bytes.size(); ++i) {
    // Two digits make one byte: "a3" at positions 0 and 1 becomes 163 in bytes[0]. Two hex digits
    // reach 255 at most, so a byte cannot overflow.
    std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, generation.bytes[i], 16);
  }
  return generation;
}

// The arguments are taken by value because the coroutine outlives the call in makeReceiver. The
// captured pointer keeps the receiver alive while its start blocks, even if the record lets go of
// it meanwhile.
platform::MainTask<> startReceiver(std::shared_ptr<core::ZYLStreamReceiver> receiver,
                                   core::ZYLIncomingStreamRequest request, core::ZYLStreamPlaybackOptions options) {
  // Blocks until the stream runs: off the main queue.
  const auto start = [receiver, request, options, generation = freshGeneration()] {
    receiver->start(request, options, generation, kStartupSeconds, false);
  };
  co_await platform::task::offMain(start);
}

}  // namespace

// Returns the first match, or null. A null id is not compared: the info request knows just the
// certificate, while a callback must match host and client ids as well, which tells apart two
// sessions with the same host. Sessions that are closing or no longer accept callbacks are passed
// over.
DesktopSessions::Record DesktopSessions::callbackRecord(const std::string& fingerprint, const std::string* hostID,
                                                        const std::string* clientID) const {
  for (const auto& entry : contexts_) {
    const Context& record = *entry.second;
    if (record.closing || !record.acceptsCallbacks || record.target.fingerprint != fingerprint) continue;
    if (hostID && record.target.hostID != *hostID) continue;
    if (clientID && record.clientID != *clientID) continue;
    return entry.second;
  }
  return nullptr;
}

// Holds the manager weakly, so a slow check or a waiting callback does not keep it alive. The
// certificate is matched before method and path are looked at: a peer no session waits for is
// refused whatever it asks.
DesktopSessions::Task<PlayerListener::HttpReply> DesktopSessions::receiverRequest(std::weak_ptr<DesktopSessions> weak,
                                                                                 DesktopHTTP::Request request,
                                                                                 PlayerListener::Connection connection) {
  Record record;
  if (auto self = weak.lock()) record = self->callbackRecord(connection->peerFingerprint());
  if (!record) throw wire::Failure::invalid();

  // An info request that carries a body does not match here and ends as unsupported below.
  if (request.method == "GET" && request.path == "/v1/info" && request.body.empty()) {
    // The check reads the local store's files.
    const auto check = [target = record->target] { target.check(); };
    co_await platform::task::offMain(check);
    Json body = receiverReply("ready");
    body["receiverId"] = record->target.localID;
    co_return PlayerListener::HttpReply{200, std::move(body)};
  }
  if (request.method != "POST" || request.path != "/v1/zyl-cast") throw wire::Failure::unsupported();
  const Json document = wire::object(
      std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size()), kCallbackLimit);
  // The hold is measured from the time the request was accepted, not from here, so time spent on
  // the check and the parsing counts against it.
  auto callback = nativeCallback(weak, document, std::move(connection), request.accepted);
  co_return co_await callback;
}

// The order matters: match the session, wait for its grant, adopt the lease, start the receiver,
// answer the host, then mark the session active. A failure before the try block refuses this one
// call and leaves the session waiting; a failure inside it ends a session that is not active yet.
DesktopSessions::Task<PlayerListener::HttpReply> DesktopSessions::nativeCallback(
    std::weak_ptr<DesktopSessions> weak, Json document, PlayerListener::Connection connection,
    platform::Nanoseconds accepted) {
  // No session is known yet, so this first pass checks against the input scope. Once the record is
  // found, the document is checked again against the extras that session really requested.
  wire::callback(document, wire::kInputScope);
  const std::string hostID = wire::text(document, "hostId", 128);
  const std::string clientID = wire::id(document, "clientRequestId");

  // The one session this host's certificate is pinned for, with these ids.
  Record record;
  if (auto self = weak.lock()) record = self->callbackRecord(connection->peerFingerprint(), &hostID, &clientID);
  if (!record) throw wire::Failure::invalid();
  const auto check = [target = record->target] { target.check(); };
  co_await platform::task::offMain(check);
  wire::callback(document, record->requestedExtras);

  // The host may call before the player's own poll has seen the approval.
  const platform::Nanoseconds limit = std::min(accepted + platform::Nanoseconds(kHoldTime), record->deadline);
  // Locks the manager anew on each call, so no strong reference is held across the sleeps. A
  // record that was replaced or is closing ends the wait early.
  const auto registered = [&weak, &record] {
    auto self = weak.lock();
    return self && self->current(*record) && !record->closing;
  };
  // A call accepted at 100 s for a session whose deadline is 104 s waits until 104 s, not 110 s.
  // The target is checked again in each round, and a failed check ends the wait by throwing.
  while (!record->grant && registered() && platform::monotonicNow() < limit) {
    co_await platform::task::sleepFor(kHoldPoll);
    co_await platform::task::offMain(check);
  }
  // The loop also ends without a grant, and the session may have begun to stop during the last
  // wait, so all conditions are tested again.
  if (!record->grant || record->closing || record->stopping || !record->acceptsCallbacks)
    throw wire::Failure::invalid();
  {
    // The road gives the host's reply to the same acceptStatus. The two host fields are removed
    // from a copy because makeReceiver still reads "hostPlatform" from the document.
    auto self = weak.lock();
    if (!self) throw platform::CancellationError();
    Json lease = document;
    lease.erase("hostAddress");
    lease.erase("hostPlatform");
    self->acceptStatus(*record, lease);
  }
  // A quit ends the call-back too.
  const auto open = [&weak, &record] {
    // Called again after waits, since the session may have ended or a quit begun meanwhile. The
    // returned pointer is kept within blocks that do not await.
    auto self = usable(weak, *record);
    if (self->quitting) throw platform::CancellationError();
    return self;
  };
  open();
  co_await CancellationCheck{};
  co_await platform::task::offMain(check);

  // Read before the start, so that a repeated callback which fails cannot end a session that was
  // already running.
  const bool wasActive = record->active;
  std::exception_ptr failure;
  try {
    // One receiver per session: a repeated callback waits for the same start.
    Task<> start;
    {
      auto self = open();
      // There is no await between this test and the assignment of the receiver and its task, so a
      // second callback cannot slip in and build another one.
      if (!record->receiver) self->makeReceiver(record, document, connection->remoteHost());
      start = record->callbackTask;
    }
    co_await start;

    open();
    co_await CancellationCheck{};
    // The start may have taken seconds, so the target is checked once more before the host is told
    // "accepted"; the check is itself a wait, hence the second open().
    co_await platform::task::offMain(check);
    open();
    if (!record->acceptsCallbacks || record->stopping) throw platform::CancellationError();

    Json body = receiverReply("accepted");
    body["sessionId"] = record->sessionID;
    body["authorizationGeneration"] = record->generation;
    // Sent here: the session becomes active only once the host has its answer.
    const auto send = [connection, body] {
      core::ZYLSecureHTTPConnection http(*connection);
      DesktopHTTP::reply(http, 200, body);
    };
    co_await platform::task::offMain(send);

    // Unlike open(), this does not throw: the host already has its answer, so a session that ended
    // meanwhile is just not activated. Testing `active` keeps two callbacks that waited for the
    // same start from reporting ready twice.
    auto self = weak.lock();
    if (self && self->current(*record) && !record->closing && !record->active) {
      record->active = true;
      const auto report = self->ready;  // the callback may replace itself
      report(record->target.computer.id, record->sourceName());
      // The ready callback may have ended the session, so the features start only if it is still
      // live.
      if (self->live(*record)) record->featureTask = self->startFeatures(record);
    }
    // The answer has already been written by `send`; this return alone sets the third field.
    co_return PlayerListener::HttpReply{200, std::move(body), true};
  } catch (...) {
    failure = std::current_exception();
  }
  // Skipped if another callback made the session active in the meantime. The caller gets the
  // exception in either case.
  if (auto self = weak.lock(); self && !wasActive && !record->active && self->current(*record))
    self->fail(*record, std::string(kUnknownStatus));
  std::rethrow_exception(failure);
}

// Runs without awaiting. The document's values are read before the receiver is created, so a bad
// port or token throws while the record has no receiver yet.
void DesktopSessions::makeReceiver(const Record& held, const Json& document, const std::string& hostAddress) {
  Context& record = *held;
  const std::weak_ptr<DesktopSessions> weak = weak_from_this();
  const std::weak_ptr<Context> weakRecord = held;
  auto mailbox = DesktopFrameMailbox::create([weak, weakRecord](const core::ZYLVideoFrame::Ptr& frame) {
    auto self = weak.lock();
    auto current = weakRecord.lock();
    if (self && current) self->deliverNative(current, frame);
  });
  record.mailbox = mailbox;
  if (!record.decoder) throw DesktopRequestFailure::decoder();
  // The range makes the cast to 16 bits lossless and refuses port 0.
  const auto enginePort = static_cast<std::uint16_t>(wire::integer(document, "enginePort", 1, 65535));
  const std::string hostPlatform = wire::text(document, "hostPlatform", 128);
  const std::uint64_t token = tokenOf(wire::text(document, "transportToken", 128));

  // The receiver's threads hold a copy of the target, the mailbox and weak
  // references only: none of them can be the last owner of the session.
  core::ZYLStreamReceiver::Configuration configuration;
  configuration.identity = record.target.identity;
  configuration.trustStore = record.target.store;
  configuration.mediaCapabilities = *record.decoder;
  // The stream's peer must present the same certificate the callback was matched by, and the
  // target must still pass its check; throwing refuses it.
  configuration.trustPolicy = core::ZYLPeerTrustPolicy::local([target = record.target](const std::string& fingerprint) {
    if (fingerprint != target.fingerprint) throw core::ZYLDevicePairingError::targetChanged();
    target.check();
  });
  // Answers yes or no, so a failed check of whatever kind becomes false instead of leaving as an
  // exception.
  configuration.permission = [target = record.target] {
    try {
      target.check();
      return true;
    } catch (...) {
      return false;
    }
  };
  const std::optional<std::uint8_t> codec = record.media ? codecByte(record.media->codec) : std::nullopt;
  // Asks for equality, not an upper bound: with a decoder of 2560x1440 at 144, a profile of
  // 1920x1080 or one at 60 is refused.
  configuration.videoProfileValidator = [codec, decoder = *record.decoder](std::int64_t width, std::int64_t height,
                                                                           std::int64_t fps, std::uint8_t byte) {
    return codec && byte == *codec && width == decoder.displayWidth && height == decoder.displayHeight &&
           fps == decoder.maximumRefreshRate;
  };
  configuration.frameHandler = [mailbox, target = record.target](const core::ZYLVideoFrame::Ptr& frame) {
    // The check reads the local store's files: here on the receiver's
    // thread, so the main queue never waits for them.
    try {
      target.check();
    } catch (...) {
      // Drops this frame alone; the next one gets its own check.
      return;
    }
    mailbox->offer(frame);
  };
  configuration.stateHandler = [weak, weakRecord](core::ZYLReceiverRuntimeState state, const std::string& text) {
    if (state != core::ZYLReceiverRuntimeState::streaming && state != core::ZYLReceiverRuntimeState::error) return;
    // The weak references are locked on the main queue, so a session that ends before this runs
    // gets no report.
    platform::MainQueue::async([weak, weakRecord, state, text] {
      auto self = weak.lock();
      auto current = weakRecord.lock();
      if (self && current) self->receiverState(current, state, text);
    });
  };
  auto receiver = core::ZYLStreamReceiver::create(std::move(configuration));
  record.receiver = receiver;
  record.watchPermission();
  // A session paused before its receiver existed starts muted.
  receiver->setAudioMuted(record.paused);

  core::ZYLIncomingStreamRequest request;
  request.hostAddress = hostAddress;  // where the call came from, not what the document claims
  request.enginePort = enginePort;
  request.clientID = record.target.hostID;
  request.hostName = record.target.computer.name;
  // Without chosen media the request falls back to 1920x1080 at 60, but the codec above is then
  // empty and the validator refuses the profile.
  request.width = record.media ? record.media->width : 1920;
  request.height = record.media ? record.media->height : 1080;
  request.framesPerSecond = record.media ? record.media->fps : 60;
  request.hdr = false;
  request.touchControlMode = "disabled";
  request.gamepadAvailable = false;
  request.hostPlatform = hostPlatform;
  request.transportToken = token;
  const core::ZYLStreamPlaybackOptions options{false, core::FramePacing::balanced, 60.0, false, record.windowsSignIn};
  record.callbackTask = startReceiver(std::move(receiver), std::move(request), options);
}

// Frames that come while paused are neither shown nor counted, so the time of the last frame
// stands still during a pause.
void DesktopSessions::deliverNative(const Record& held, const core::ZYLVideoFrame::Ptr& frame) {
  Context& record = *held;
  if (!current(record) || record.closing || record.paused) return;
  const platform::Nanoseconds now = platform::monotonicNow();
  record.presentation->frame.publish(frame);
  record.lastFrame = now;
  if (record.features) record.features->markFrame(now);
}

void DesktopSessions::receiverState(const Record& held, core::ZYLReceiverRuntimeState state,
                                    const std::string& text) {
  Context& record = *held;
  if (!current(record)) return;
  // The state handler passes on just streaming and error, so whatever gets past this branch is an
  // error.
  if (state == core::ZYLReceiverRuntimeState::streaming) {
    if (!record.closing) record.presentation->mediaSummary.publish(std::make_shared<const std::string>(text));
    return;
  }
  // The sign-in screen goes away when the host's user signs in: no fault.
  if (record.stopping || (record.windowsSignIn && record.active)) return;
  // Also reached by a sign-in session that was not active yet: its loss is a fault like any other.
  fail(record, std::string(kDisconnected));
}

}  // namespace zyl::player
