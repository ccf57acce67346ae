/*
 * Keeps the state that decides which connection may become a session, and carries commands and
 * reports between the worker and the running session. Commands store a token, a profile and
 * perhaps a desktop authorization under lock_, where a token of 0 means nothing is armed. The
 * session's socket, bridge, capture and sender sit behind the same lock; methods copy or move
 * these pointers out and call them after releasing it. Status and session events take the other
 * direction, through a separately locked notifier and the main queue. Callbacks are to be set
 * before start(), and stop() may be repeated.
 */
#include "stream-host/engine/engine_server.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "platform/main_queue.hpp"
#include "stream-host/desktop-broker/stream_engine.hpp"
#include "stream-host/profile/protocol_error.hpp"

namespace zyl::host {
namespace {

// These limits bind only desktop authorizations that carry no media grant of their own;
// configureDesktop() measures the others against the grant.
constexpr std::int64_t kDesktopWidth = 1920;
constexpr std::int64_t kDesktopHeight = 1080;
constexpr std::int64_t kDesktopFPS = 60;
constexpr std::int64_t kDesktopLowestMbps = 10;
constexpr std::int64_t kDesktopHighestMbps = 40;
constexpr auto kRecoveryReportDelay = std::chrono::seconds(8);
constexpr double kShortestImpairment = 0.1;

// The profile before any arming. No session streams it: a session needs an
// armed token, and every operation that arms one also stores a profile.
StreamProfile initialProfile(platform::DisplayService* displays) {
  // The display id falls back to 0 when there is no display service or it names no main display.
  StreamProfile profile;
  profile.width = 1920;
  profile.height = 1080;
  profile.fps = 60;
  profile.bitrateMbps = 20;
  profile.videoFECPercentage = 20;
  profile.source.mode = StreamSourceMode::display;
  profile.source.displayID = displays ? displays->mainDisplay().value_or(0) : 0;
  profile.source.title = "Display " + std::to_string(profile.source.displayID);
  return profile;
}

}  // namespace

// The profile reads environment_, not the parameter, which has been moved from by then. This
// relies on environment_ being declared before profile_, since members are initialised in
// declaration order.
EngineServer::EngineServer(EngineServerEnvironment environment)
    : environment_(std::move(environment)),
      profile_(initialProfile(environment_.leases.displays.get())),
      // Asked only while the listener runs, which stop() ends first.
      admission_(core::ZYLAdmissionPolicy::create("media port", kAdmission,
                                                  [this](const std::string& address) { return expected(address); })),
      queue_("id.zylstream.engine") {}

// stop() comes first because it cancels the bridges still in their handshake; close() then joins
// threads that have been told to end instead of waiting out their time limits.
EngineServer::~EngineServer() {
  stop();
  handshakes_->close();
}

// Takes the notifier's own lock, not lock_, so posted callbacks can be read on the main queue
// without touching the server's state.
void EngineServer::setCallbacks(Callbacks callbacks) {
  std::lock_guard lock(notifier_->lock);
  notifier_->callbacks = std::move(callbacks);
}

// Holds lock_ throughout, so two callers cannot both create a listener, and a connection accepted
// at once cannot see the state half set.
void EngineServer::start() {
  std::lock_guard lock(lock_);
  if (running_) return;
  // Stands outside the try block: a failure here reaches the caller unchanged and leaves the
  // arming alone, whereas a failed bind clears it.
  auto parameters = environment_.tlsParameters();
  try {
    // Cancelled (no handler running or to come) before the queue goes.
    listener_ = std::make_unique<TCPListener>(
        environment_.address, environment_.port,
        admitting(admission_, [this, parameters, handshakes = std::weak_ptr(handshakes_)](platform::UniqueFd accepted,
                                                                                          AdmissionPlace place) {
          const auto group = handshakes.lock();
          if (!group) return;  // the server is gone: closed here
          // The descriptor can only be moved, so a shared pointer carries it in a closure that may
          // need to be copied.
          auto connection = std::make_shared<platform::UniqueFd>(std::move(accepted));
          group->spawn([this, parameters, connection, place]() mutable {
            handshake(std::move(*connection), parameters, std::move(place));
          });
        }));
  } catch (const std::system_error&) {
    // As stop() would: nothing runs, nothing stays armed.
    expectedToken_ = 0;
    sessionConfigured_ = false;
    throw ZYLProtocolError::socket("Port TLS 48300 sedang dipakai atau tidak tersedia");
  }
  parameters_ = std::move(parameters);
  running_ = true;
}

// Clears the arming before ending the session, so no later connection can use the old token. The
// listener and the waiting bridges are taken out under the lock but cancelled after it is
// released, because accept and handshake threads may need that lock to finish.
void EngineServer::stop() {
  std::unique_ptr<TCPListener> listener;
  std::set<std::shared_ptr<ZYLMediaTLSBridge>> handshaking;
  {
    std::lock_guard lock(lock_);
    running_ = false;
    expectedToken_ = 0;
    sessionConfigured_ = false;
    listener = std::move(listener_);
    handshaking = handshaking_;
  }
  stopActiveSession();
  if (listener) listener->cancel();
  for (const auto& bridge : handshaking) bridge->cancel();
}

// The order of the tests is the priority. After configure() with token 7 the answer is "starting",
// and "streaming" once client_ is set; after armForReceiver() alone it is "available". A running
// listener with token 0 still answers "offline".
std::string EngineServer::discoveryState() {
  std::lock_guard lock(lock_);
  if (!running_) return "offline";
  if (client_) return "streaming";
  if (sessionConfigured_) return "starting";
  if (expectedToken_ != 0) return "available";
  return "offline";
}

std::optional<std::uint16_t> EngineServer::port() {
  std::lock_guard lock(lock_);
  if (!listener_) return std::nullopt;
  return listener_->port();
}

// Overwrites any earlier arming without asking whether a session runs. Dropping the desktop
// authorization makes the new token a receiver's and leaves stopDesktop() nothing to match.
void EngineServer::configure(std::uint64_t token, const StreamProfile& profile) {
  {
    std::lock_guard lock(lock_);
    desktopAuthorization_.reset();
    expectedToken_ = token;
    profile_ = profile;
    sessionConfigured_ = true;
  }
  telemetry_->prepare(profile);
}

// Leaves sessionConfigured_ false, which is what lets a later arm replace this token and
// disarmReceiverIfIdle() remove it.
void EngineServer::armForReceiver(std::uint64_t token, const StreamProfile& profile) {
  std::lock_guard lock(lock_);
  if (sessionConfigured_ || client_) return;
  expectedToken_ = token;
  profile_ = profile;
}

void EngineServer::disarmReceiverIfIdle() {
  std::lock_guard lock(lock_);
  if (!sessionConfigured_ && !client_) expectedToken_ = 0;
}

bool EngineServer::hasArmedReceiver() {
  std::lock_guard lock(lock_);
  return expectedToken_ != 0;
}

bool EngineServer::hasActiveClient() {
  std::lock_guard lock(lock_);
  return client_ != nullptr;
}

bool EngineServer::hasConfiguredSession() {
  std::lock_guard lock(lock_);
  return sessionConfigured_;
}

bool EngineServer::configureDesktop(const DesktopEngineAuthorization& authorization, const StreamProfile& profile) {
  const auto& leases = environment_.leases;
  // No player connection is at hand here, so the authorization's own address and fingerprint are
  // passed in place of a peer's.
  if (!authorization.valid(authorization.address, authorization.fingerprint, true, leases)) return false;
  if (profile.source.mode != StreamSourceMode::display || profile.source.displayID != authorization.geometry.display ||
      profile.dynamicRange != StreamDynamicRange::sdr)
    return false;
  // A media grant must fit the display's current refresh rate and match the profile exactly.
  // Without a grant only H.264 at 1920x1080 and 60 fps passes, with 10 and 40 Mbps both included:
  // 40 is taken, 41 refused.
  if (const auto& media = authorization.media) {
    // Without a display service the rate is 0, and the frame rate ceiling is worked out from that.
    const double refresh =
        leases.displays ? DesktopDisplayGeometry::refreshRate(authorization.geometry.display, *leases.displays) : 0;
    const auto ceiling = DesktopDisplayGeometry::nativeFPSLimit(refresh);
    if (!media->admitted(authorization.geometry.width, authorization.geometry.height, ceiling) ||
        !verifiedNativeRate(*media) || !matchesNativeDesktopMedia(profile, *media))
      return false;
  } else if (profile.videoCodec != StreamVideoCodec::h264 || profile.width != kDesktopWidth ||
             profile.height != kDesktopHeight || profile.fps != kDesktopFPS ||
             profile.bitrateMbps < kDesktopLowestMbps || profile.bitrateMbps > kDesktopHighestMbps) {
    return false;
  }
  // Works on a copy so that the lease, not the caller's profile, decides about audio.
  auto stored = profile;
  stored.desktopAudioAllowed = authorization.audio;
  // Desktop input arrives on the desktop input server, not in the stream.
  stored.remoteInputEnabled = false;
  {
    // The busy test and the four writes share one hold of the lock, so of two simultaneous calls
    // only one can succeed. The checks above need no server state and run without it.
    std::lock_guard lock(lock_);
    if (sessionConfigured_ || client_) return false;
    desktopAuthorization_ = authorization;
    profile_ = stored;
    expectedToken_ = authorization.token;
    sessionConfigured_ = true;
  }
  telemetry_->prepare(stored);
  return true;
}

// Both names must match, so a late stop for generation "a" returns false and leaves a session of
// generation "b" running. The arming goes first, so the token cannot admit a new connection while
// the old session is ending.
bool EngineServer::stopDesktop(const std::string& session, const std::string& generation) {
  {
    std::lock_guard lock(lock_);
    if (!desktopAuthorization_ || desktopAuthorization_->session != session ||
        desktopAuthorization_->generation != generation)
      return false;
    desktopAuthorization_.reset();
    expectedToken_ = 0;
    sessionConfigured_ = false;
  }
  stopActiveSession();
  return true;
}

std::optional<EngineServer::DesktopOwnership> EngineServer::desktopOwnership() {
  std::lock_guard lock(lock_);
  if (!desktopAuthorization_) return std::nullopt;
  return DesktopOwnership{desktopAuthorization_->session, desktopAuthorization_->generation};
}

// Unlike stopDesktop() it asks for no names and ends receiver and desktop sessions alike.
void EngineServer::endConfiguredSession() {
  {
    std::lock_guard lock(lock_);
    desktopAuthorization_.reset();
    expectedToken_ = 0;
    sessionConfigured_ = false;
  }
  stopActiveSession();
}

// Moving the pointers out makes repeated or concurrent calls harmless: the first takes them, the
// next finds null. The token and configuration are not touched, so callers that want them gone
// clear them beforehand.
void EngineServer::stopActiveSession() {
  std::shared_ptr<SessionSocket> client;
  std::shared_ptr<ZYLMediaTLSBridge> bridge;
  std::shared_ptr<ScreenCapture> capture;
  {
    std::lock_guard lock(lock_);
    client = std::move(client_);
    bridge = std::move(mediaTLSBridge_);
    capture = std::move(capture_);
    mediaSender_.reset();
    receiverUsesLocalCursor_ = false;
  }
  // Runs even when there was no session to end.
  environment_.injector->resetGamepads();
  if (capture) capture->stop();
  // The session sees the hang-up within one poll and ends.
  if (client) client->shutDown();
  if (bridge) bridge->cancel();
}

void EngineServer::failConfiguredSession(std::uint64_t token) {
  if (const auto client = clearArming(token)) client->shutDown();
}

// The token test protects a newer arming from an older session's failure: if 6 has been armed
// since, a call with 5 changes nothing and returns null. Null also comes back when the token
// matched but no client is connected.
std::shared_ptr<SessionSocket> EngineServer::clearArming(std::uint64_t token) {
  std::lock_guard lock(lock_);
  if (expectedToken_ != token) return nullptr;
  expectedToken_ = 0;
  sessionConfigured_ = false;
  return client_;
}

// The profile changes even without a capture. The copied shared pointer keeps the capture alive if
// stopActiveSession() lets go of it before the call below.
void EngineServer::updateAudio(float volume, bool muted) {
  std::shared_ptr<ScreenCapture> capture;
  {
    std::lock_guard lock(lock_);
    profile_.audioVolume = volume;
    profile_.audioMuted = muted;
    capture = capture_;
  }
  if (capture) capture->updateAudio(volume, muted);
}

void EngineServer::updateVideo(const StreamProfile& profile, std::function<void(std::exception_ptr failure)> completion) {
  auto next = profile;
  std::shared_ptr<ScreenCapture> capture;
  bool showCursor = false;
  bool needsReconnect = false;
  {
    std::lock_guard lock(lock_);
    // "automatic" means the codec already stored, so it never forces a reconnect by itself: with
    // HEVC stored, it becomes HEVC and compares equal.
    if (next.videoCodec == StreamVideoCodec::automatic) next.videoCodec = profile_.videoCodec;
    // Codec, dynamic range and encoder mode cannot change under a running capture. In that case
    // profile_ stays as it was and the completion gets the error, called outside the lock.
    needsReconnect = capture_ && (next.videoCodec != profile_.videoCodec || next.dynamicRange != profile_.dynamicRange ||
                                  next.encoderMode != profile_.encoderMode);
    if (!needsReconnect) {
      capture = capture_;
      // The cursor is drawn into the video only when it is wanted and the receiver does not show
      // its own.
      showCursor = next.showCursor && !receiverUsesLocalCursor_;
      profile_ = next;
    }
  }
  if (needsReconnect) {
    completion(std::make_exception_ptr(
        platform::DomainFailure({"ZYLHost", 12, "Perubahan codec memerlukan sambungan ulang receiver"})));
    return;
  }
  if (!capture) {
    completion(nullptr);
    return;
  }
  // As given: the start-up budget is not applied to a live change.
  const int width = static_cast<int>(next.width), height = static_cast<int>(next.height);
  const int fps = static_cast<int>(next.fps), bitrate = static_cast<int>(next.bitrateMbps);
  // The callback holds the telemetry by shared pointer because it may run after the session is
  // over. On an error the telemetry keeps its earlier values.
  capture->updateVideo(width, height, fps, bitrate, showCursor,
                       [telemetry = telemetry_, width, height, bitrate, showCursor,
                        completion = std::move(completion)](std::optional<platform::DomainError> error) {
                         if (error) {
                           completion(std::make_exception_ptr(platform::DomainFailure(*error)));
                           return;
                         }
                         telemetry->update([&](EngineTelemetry& t) {
                           t.targetBitrateMbps = bitrate;
                           t.width = width;
                           t.height = height;
                           t.cursorVisible = showCursor;
                         });
                         completion(nullptr);
                       });
}

void EngineServer::runRecoveryProbe(std::uint32_t dropEvery, double delaySeconds, double durationSeconds,
                                    std::function<void(RecoveryProbeReport report)> completion) {
  std::shared_ptr<UDPMediaSender> sender;
  {
    std::lock_guard lock(lock_);
    sender = mediaSender_;
  }
  if (!sender) {
    completion({.recoveryRequested = false, .recovered = false, .recoveryMilliseconds = 0,
                .message = "Sesi media belum aktif"});
    return;
  }
  // Taken before the impairment begins, so that only later requests and recoveries count. With 3
  // requests and 2 recoveries before, 4 and 2 after, the report says requested but not recovered,
  // with 0 ms.
  const auto before = telemetry_->snapshot();
  sender->setVideoImpairment(recoveryImpairment(dropEvery, delaySeconds, durationSeconds));
  reports_.after(kRecoveryReportDelay, [telemetry = telemetry_, before, completion = std::move(completion)] {
    const auto after = telemetry->snapshot();
    RecoveryProbeReport report;
    report.recoveryRequested = after.recoveryRequests > before.recoveryRequests;
    report.recovered = after.recoveryEvents > before.recoveryEvents;
    // Without a new recovery the last duration would belong to an earlier one, so 0 is reported.
    report.recoveryMilliseconds = report.recovered ? after.lastRecoveryMs : 0;
    report.message = report.recovered            ? "Receiver pulih setelah packet loss terkontrol"
                     : report.recoveryRequested ? "Receiver meminta IDR tetapi belum melaporkan pulih"
                                                : "Receiver tidak meminta recovery dalam 8 detik";
    completion(std::move(report));
  });
}

void EngineServer::status(std::string text) {
  notify([text = std::move(text)](const Callbacks& callbacks) {
    if (callbacks.onStatus) callbacks.onStatus(text);
  });
}

void EngineServer::sessionEvent(const std::optional<DesktopEngineAuthorization>& desktop, bool started) {
  // Copies the generation, since the reference may be gone when the main queue runs this. A
  // desktop session reports only through onDesktopEvent, never through the receiver callbacks.
  notify([generation = desktop ? std::optional(desktop->generation) : std::nullopt, started](const Callbacks& callbacks) {
    if (generation) {
      if (callbacks.onDesktopEvent) callbacks.onDesktopEvent(*generation, started);
    } else if (started) {
      if (callbacks.onSessionStarted) callbacks.onSessionStarted();
    } else if (callbacks.onSessionEnded) {
      callbacks.onSessionEnded();
    }
  });
}

std::function<void(std::string)> EngineServer::statusReporter() const {
  // Captures the notifier weakly instead of the server, so the returned function may be called
  // after the server has gone and then does nothing.
  return [weak = std::weak_ptr(notifier_)](std::string text) {
    platform::MainQueue::async([weak, text = std::move(text)] {
      const auto notifier = weak.lock();
      if (!notifier) return;
      Callbacks callbacks;
      {
        std::lock_guard lock(notifier->lock);
        callbacks = notifier->callbacks;
      }
      if (callbacks.onStatus) callbacks.onStatus(text);
    });
  };
}

// The weak pointer is locked at delivery, not at posting, so events still queued when the server
// ends are dropped. The callbacks are copied and run without the lock, so one of them may itself
// call setCallbacks().
void EngineServer::notify(std::function<void(const Callbacks&)> call) {
  platform::MainQueue::async([weak = std::weak_ptr(notifier_), call = std::move(call)] {
    const auto notifier = weak.lock();
    if (!notifier) return;
    Callbacks callbacks;
    {
      std::lock_guard lock(notifier->lock);
      callbacks = notifier->callbacks;
    }
    call(callbacks);
  });
}

// The NaN tests are needed because std::max returns its first argument when a comparison with NaN
// fails. Inputs of 0, -1 and NaN give 2, 0 and 0.1.
UDPMediaSender::VideoImpairment recoveryImpairment(std::uint32_t dropEvery, double delaySeconds,
                                                   double durationSeconds) {
  UDPMediaSender::VideoImpairment impairment;
  impairment.dropEvery = std::max<std::uint32_t>(dropEvery, 2);
  impairment.delaySeconds = std::isnan(delaySeconds) ? 0 : std::max(delaySeconds, 0.0);
  impairment.durationSeconds = std::isnan(durationSeconds) ? kShortestImpairment : std::max(durationSeconds, kShortestImpairment);
  return impairment;
}

// Any other codec on either side fails, including a profile still set to automatic.
bool matchesNativeDesktopMedia(const StreamProfile& profile, const smart::DesktopMediaProfile& media) {
  if (profile.width != media.width || profile.height != media.height || profile.fps != media.fps ||
      profile.bitrateMbps != media.bitrateMbps)
    return false;
  return (media.codec == "h264" && profile.videoCodec == StreamVideoCodec::h264) ||
         (media.codec == "hevc" && profile.videoCodec == StreamVideoCodec::hevc);
}

}  // namespace zyl::host
