/*
 * Takes one connected player from handshake to teardown on the calling thread. The handshake
 * settles the profile, token, codec and bitrates into members, and capture setup then copies them
 * into settings and callbacks. From there media flows on other threads: encoded video passes
 * through a queue to the UDP sender and audio goes to the sender directly, while the calling
 * thread stays in a short poll loop over the control socket. Errors travel as exceptions to a
 * single catch, and teardown runs after success and failure alike. Fields shared with the server
 * are copied or changed under its lock, and slow work such as sending, stopping and closing
 * happens after that lock is released.
 */
#include "stream-host/engine/native_session.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>

#include "platform/clock.hpp"
#include "stream-host/codecs/codec_probe_runner.hpp"
#include "stream-host/desktop/gamepad_output_writer.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/engine/native_session_plan.hpp"
#include "stream-host/engine/network/engine_socket_io.hpp"
#include "stream-host/engine/session_control_reader.hpp"
#include "stream-host/engine/session_feedback.hpp"
#include "stream-host/profile/contract.hpp"
#include "stream-host/profile/packet.hpp"
#include "stream-host/profile/protocol_error.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/sender/video_send_queue.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using Flags = core::ZYLCapabilityFlags;

// The capability record is read in two steps: 22 bytes that both kinds of player send, then 2 more
// when the version field says that slices follow. Reading 24 at once would leave a player with the
// short record waiting until the timeout.
constexpr std::int64_t kCapabilitySize = 22;
constexpr std::int64_t kSlicesSize = 2;
constexpr auto kCapabilityTime = 2s;
// The wait in one poll. It also paces the session loop, so controller output, authorization checks
// and the server's running flag are looked at about every 4 ms even when the socket is silent.
constexpr int kPollMilliseconds = 4;
constexpr std::uint64_t kKeepAliveNanoseconds = 1'000'000'000;
constexpr std::uint64_t kAuthorizationCheckNanoseconds = 250'000'000;
constexpr std::size_t kControlPiece = 64;
constexpr auto kFlushLimit = 1s;

std::uint64_t nowNanoseconds() { return static_cast<std::uint64_t>(platform::monotonicNow().count()); }

// Bounds each blocking receive on the socket. A timeout of zero means no limit, which is how the
// handshake's two-second bound is lifted again later.
void setReceiveTimeout(int socket, std::chrono::seconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count());
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

}  // namespace

std::string NativeSession::streamingStatus(const StreamProfile& profile) {
  return "Streaming " + title(profile.source.mode) + " · " + std::to_string(profile.width) + "×" +
         std::to_string(profile.height) + " @ " + std::to_string(profile.fps) + " FPS";
}

// The descriptor is read from the member, because the parameter has already been moved from at
// that point. This relies on client_ being declared before socket_. The socket_ copy is a plain
// number that owns nothing, so it is usable only until client_ is closed at the end of the
// session.
NativeSession::NativeSession(EngineServer& server, std::shared_ptr<SessionSocket> client, in_addr peer,
                             std::optional<DesktopEngineAuthorization> desktop)
    : server_(server), client_(std::move(client)), socket_(client_->get()), peer_(peer), desktop_(std::move(desktop)) {}

// Exceptions from the handshake, capture start or loop all stop here, whatever their type. The
// teardown sits after the catch rather than inside the try, so a session that failed halfway still
// gives back what it had published on the server.
void NativeSession::run() {
  try {
    open();
    loop();
  } catch (...) {
    server_.status(errorDescription(std::current_exception()));
    server_.telemetry_->update([](EngineTelemetry& t) { t.state = "error"; });
  }
  end();
}

// Tells the player that it is rejected and flushes that record out. It does not end the session by
// itself: callers throw right after it. A protocol error while sending is swallowed so that the
// caller's own error is the one reported.
void NativeSession::refuse() {
  try {
    sendAll(socket_, ZYLPacket::serverError(ZYLServerErrorReason::rejected));
  } catch (const ZYLProtocolError&) {
    return;  // the refusal is a courtesy; the session fails either way
  }
  drain();
}

void NativeSession::drain() {
  // The bridge relays what was written and then ends at our end of stream;
  // wait for that (bounded) so that cancelling it cannot cut the last
  // records (a refusal, a hello) off.
  ::shutdown(socket_, SHUT_WR);
  // The deadline covers the whole wait and not a single poll, so a peer that keeps sending cannot
  // extend it. What arrives in the meantime is read and thrown away.
  const auto deadline = platform::monotonicNow() + kFlushLimit;
  std::uint8_t scratch[kControlPiece];
  while (platform::monotonicNow() < deadline) {
    pollfd watched{socket_, POLLIN, 0};
    if (::poll(&watched, 1, kPollMilliseconds) < 0 && errno != EINTR) return;
    // Zero revents covers both a poll that timed out and one interrupted by a signal, since the
    // field was cleared when the struct was made. Both simply try again until the deadline.
    if (watched.revents == 0) continue;
    const auto count = ::recv(socket_, scratch, sizeof scratch, MSG_DONTWAIT);
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

// Performs the handshake in the order the player expects: security header out, capability in,
// hello out, then the HDR block if there is one. Any failed check throws, and capture starts only
// after the hello has been written.
void NativeSession::open() {
  {
    // Token and profile are copied together under one lock so that they belong to the same arming.
    // The session then works on its own copy of the profile, which later steps modify. A token of
    // 0 means that nothing is armed.
    std::lock_guard lock(server_.lock_);
    token_ = server_.expectedToken_;
    profile_ = server_.profile_;
  }
  if (token_ == 0) {
    refuse();
    throw ZYLProtocolError::authenticationFailed();
  }
  const auto& environment = server_.environment_;
  if (desktop_ && environment.displayRevision) {
    // Remembers the display revision the session starts from. Later checks compare against it, so
    // the display lease is examined again only when the revision moves. Without a revision the
    // member stays empty and those comparisons are skipped.
    displayRevision_ = environment.displayRevision();
    if (displayRevision_ && !desktop_->displayCurrent(environment.leases)) throw ZYLSecureControlError::accessRevoked();
  }

  // Media is encrypted unless the profile explicitly turns it off. The same crypto object writes
  // the header here and is later handed to the media sender, so both sides work from one set of
  // session parameters.
  crypto_ = std::make_shared<ZYLMediaSessionCrypto>(profile_.encryptedMedia.value_or(true));
  sendAll(socket_, crypto_->securityHeader());

  setReceiveTimeout(socket_, kCapabilityTime);
  auto record = readExactly(socket_, kCapabilitySize);
  // The version is a 16-bit field at offset 4, inside the part common to both record forms, so it
  // can be read before the full length is known.
  const std::uint16_t version = core::u16(record, 4);
  // Television apps send the short record; the system's own player sends
  // the sliced one to every desktop host, this one included, also when it
  // takes a cast as a television.
  const bool sliced = version == ZYLContract::capability;
  // Desktop players must send the sliced form. Without a desktop authorization either form is
  // accepted, and an unknown version fails before any more bytes are awaited.
  if (!sliced && (desktop_ || version != ZYLContract::tv_capability)) throw ZYLProtocolError::invalidCapability();
  if (sliced) {
    const auto slices = readExactly(socket_, kSlicesSize);
    record.insert(record.end(), slices.begin(), slices.end());
  }
  capability_ = ZYLCapability::parse(record);
  if (capability_.sessionToken != token_) {
    refuse();
    throw ZYLProtocolError::authenticationFailed();
  }
  // Concerns profiles that name HEVC outright. An automatic profile passes here and is settled by
  // the codec choice further down, which may fall back to H.264.
  if (profile_.videoCodec == StreamVideoCodec::hevc && !capability_.has(Flags::hevc)) throw missingHEVCDecoder();
  {
    // The token is compared again because reading the capability may have taken seconds, during
    // which the server could have been disarmed or armed anew. The comparison and the configured
    // flag share one lock, so a stale session cannot mark a newer arming as configured. The lock
    // is released before refusing, as that sends and waits.
    std::unique_lock lock(server_.lock_);
    if (server_.expectedToken_ != token_) {
      lock.unlock();
      refuse();
      throw ZYLProtocolError::authenticationFailed();
    }
    server_.sessionConfigured_ = true;
  }
  if (profile_.chromaSampling == StreamChromaSampling::yuv444 && !capability_.has(Flags::avc444))
    throw missing444Decoder();
  server_.telemetry_->prepare(profile_);

  // These three steps depend on each other. The channel count sets the audio reserve, the reserve
  // lowers the encoder's bitrate, and the codec choice is tested against that bitrate. Afterwards
  // the profile holds a concrete codec instead of automatic, which the hello and the capture
  // settings rely on.
  audioChannels_ = channelCount(profile_.audioLayout, maximumAudioChannels(capability_));
  videoMbps_ = encoderBitrateMbps(profile_.bitrateMbps, capability_.has(Flags::forwardErrorCorrection),
                                  profile_.videoFECPercentage, audioChannels_);
  profile_.videoCodec = selectCodec(profile_, videoMbps_, capability_);

  // The sender is given the wire rate, which covers everything it sends, and not the smaller
  // encoder rate computed above.
  sender_ = std::make_shared<UDPMediaSender>(peer_, capability_, crypto_, static_cast<int>(profile_.videoFECPercentage),
                                             static_cast<int>(profile_.fps), wireBitrateMbps(profile_.bitrateMbps));
  {
    std::lock_guard lock(server_.lock_);
    server_.mediaSender_ = sender_;
    server_.receiverUsesLocalCursor_ = capability_.has(Flags::localCursor);
    // A live change compares against the codec actually sent.
    server_.profile_.videoCodec = profile_.videoCodec;
  }
  // Fixed once for the session: the hello announces this value and the loop uses the same one to
  // decide whether to flush controller output, so the two cannot disagree.
  gamepadReady_ = environment.injector->gamepads().backendStatus().isReady();

  // The channel count written is the one sent: 0 only when no audio goes out.
  const bool sendsAudio = profile_.desktopAudioAllowed.value_or(true);
  sendAll(socket_, streamHello(profile_, sendsAudio ? audioChannels_ : 0, gamepadReady_));
  // A player reads the HDR block right after a hello that announces HDR.
  if (profile_.dynamicRange == StreamDynamicRange::hdr) sendAll(socket_, hdrMetadataBlock());
  // Lifts the receive timeout set for the capability record.
  setReceiveTimeout(socket_, 0s);

  startCapture();
}

// Copies the session's decisions into capture settings, wires the callbacks, publishes the capture
// on the server and starts it within a time limit. The callbacks run on other threads, so they
// capture shared or weak pointers and plain values instead of the session itself.
void NativeSession::startCapture() {
  const auto telemetry = server_.telemetry_;
  // Held weakly, so the UDP sockets go with the session even while a start
  // it gave up on still holds the capture.
  const std::weak_ptr<UDPMediaSender> weakSender = sender_;
  const auto current = current_;
  bool localCursor;
  {
    std::lock_guard lock(server_.lock_);
    localCursor = server_.receiverUsesLocalCursor_;
  }

  ScreenCapture::Settings settings;
  settings.width = static_cast<int>(profile_.width);
  settings.height = static_cast<int>(profile_.height);
  settings.fps = static_cast<int>(profile_.fps);
  settings.bitrateMbps = static_cast<int>(videoMbps_);
  // The pointer is drawn into the picture only if the profile wants it and the player does not
  // draw its own. Without the first condition such a player would show two.
  settings.showCursor = !localCursor && profile_.showCursor;
  settings.source = profile_.source;
  settings.scalingMode = profile_.scalingMode;
  settings.scalingProcessor = profile_.scalingProcessor;
  settings.chromaSampling = profile_.chromaSampling;
  settings.colorRange = profile_.colorRange;
  settings.audioMode = profile_.audioMode;
  settings.audioChannels = audioChannels_;
  settings.muteLocalAudio = profile_.muteLocalAudio;
  settings.videoCodec = profile_.videoCodec;
  settings.dynamicRange = profile_.dynamicRange;
  settings.encoderMode = profile_.encoderMode;
  settings.encoderTuning = profile_.encoderTuning;
  settings.audioOutputDeviceID = profile_.audioOutputDeviceID;
  settings.microphoneID = profile_.microphoneID;
  settings.audioVolume = profile_.audioVolume;
  settings.audioMuted = profile_.audioMuted;
  settings.captureAudio = profile_.desktopAudioAllowed.value_or(true);

  // Frames leave on the queue's thread, so pacing never holds up the
  // encoder. Numbered on arrival: a dropped frame leaves its gap, which the
  // player answers with a key-frame request.
  auto videoQueue = std::make_shared<VideoSendQueue>([weakSender, telemetry](const QueuedVideoFrame& frame) {
    // A failed lock means that the session has dropped its sender, so frames still in the queue
    // are discarded quietly.
    const auto sender = weakSender.lock();
    if (!sender) return;
    const auto started = platform::monotonicNow();
    const auto result = sender->sendVideo(frame.data, frame.frameID, frame.timestampMicros, frame.keyFrame);
    telemetry->add(result.bytes, static_cast<std::int64_t>(frame.data.size()), true, result.datagrams,
                   result.injectedDrops);
    telemetry->transport(result, sender->latestHostPressure());
    // Measures the whole send call in milliseconds, including any waiting the sender does for
    // pacing.
    telemetry->sendLatency(std::chrono::duration<double, std::milli>(platform::monotonicNow() - started).count());
  });
  // The callback shares ownership of the queue, so the queue lives as long as the capture holds
  // this callback. The frame counter is the lambda's own state and advances even when the push
  // drops something.
  settings.onFrame = [videoQueue, telemetry, frameID = server_.environment_.firstFrameID](
                         std::vector<std::uint8_t> data, std::uint64_t timestampMicros, bool keyFrame) mutable {
    const std::size_t dropped = videoQueue->push({std::move(data), frameID++, timestampMicros, keyFrame});
    if (dropped > 0) telemetry->update([&](EngineTelemetry& t) { t.videoFramesDroppedBeforeSend += dropped; });
  };
  // Audio is sent straight from the calling thread without a queue. Its counter starts at the same
  // first ID as video but is separate, so the two streams number their frames independently.
  settings.onAudio = [weakSender, telemetry, frameID = server_.environment_.firstFrameID](
                         std::span<const std::uint8_t> data, std::uint64_t timestampMicros,
                         std::uint16_t samplesPerChannel) mutable {
    const auto sender = weakSender.lock();
    if (!sender) return;
    const auto result = sender->sendAudio(data, frameID, timestampMicros, samplesPerChannel);
    ++frameID;
    telemetry->add(result.bytes, 0, false, result.datagrams, 0);
  };
  settings.onAudioBuffered = [telemetry](double milliseconds) {
    telemetry->update([&](EngineTelemetry& t) { t.audioBufferedMs = std::max(milliseconds, 0.0); });
  };
  // Asks the sender whether the player needs a key frame. The name of the call suggests that
  // asking also clears the request, so avoid calling it just to look.
  settings.shouldForceKeyFrame = [weakSender] {
    const auto sender = weakSender.lock();
    return sender && sender->takeRecoveryRequest();
  };
  settings.onEncodeLatency = [telemetry](double milliseconds) { telemetry->encodeLatency(milliseconds); };
  settings.onCapturedVideoFrame = [telemetry] { telemetry->capturedVideoFrame(); };
  settings.onVideoFrameDropped = [telemetry] {
    telemetry->update([](EngineTelemetry& t) { ++t.videoFramesDroppedBeforeSend; });
  };
  settings.onCaptureResumed = [weakSender] {
    if (const auto sender = weakSender.lock()) sender->captureResumed();
  };
  // A start the session gave up on stops at its next step.
  settings.smartCurrent = [current] { return current->load(); };
  // Only while the session is current: the server outlives it (it waits for
  // the session), not necessarily a capture whose late start is ending.
  settings.onError = [server = &server_, token = token_, current](const platform::DomainError& error) {
    if (!current->load()) return;
    server->status("Capture berhenti: " + error.description);
    server->failConfiguredSession(token);
  };

  // The settings are moved into the capture here, so any further setting has to be assigned above
  // this line. The feedback effects below get a weak pointer to the result.
  auto capture = ScreenCapture::create(std::move(settings), server_.environment_.capture);
  std::weak_ptr<ScreenCapture> weakCapture = capture;
  const auto report = server_.statusReporter();
  SessionFeedback::Session session;
  session.bitrateMbps = profile_.bitrateMbps;
  session.size = StreamDimensions{profile_.width, profile_.height};
  session.adaptiveResolution = profile_.adaptiveResolution;
  session.remoteInputEnabled = profile_.remoteInputEnabled;
  session.playerTakesParity = capability_.has(Flags::forwardErrorCorrection);
  session.parityPercentage = profile_.videoFECPercentage;
  session.audioChannels = audioChannels_;
  session.startNanoseconds = nowNanoseconds();
  SessionFeedback::Effects effects;
  // The sender calls the handler it owns: it is reached weakly.
  effects.pressure = [weakSender] {
    const auto sender = weakSender.lock();
    return sender ? sender->latestHostPressure() : HostTransportPressure::none;
  };
  effects.inject = [injector = server_.environment_.injector](const RemoteInputEvent& event) {
    return injector->inject(event);
  };
  effects.bitrate = [weakCapture](std::int64_t encoderMbps) {
    if (const auto capture = weakCapture.lock()) capture->updateBitrate(static_cast<int>(encoderMbps));
  };
  // Changes only the picture size and passes the capture's current rate, bitrate and cursor
  // setting back unchanged. Telemetry takes the new size in the completion callback, so after a
  // failed change it still shows the size in use.
  effects.resize = [weakCapture, telemetry, report](const StreamDimensions& size) {
    const auto capture = weakCapture.lock();
    if (!capture) return;
    const int width = static_cast<int>(size.width()), height = static_cast<int>(size.height());
    capture->updateVideo(width, height, capture->fps(), capture->currentBitrate(), capture->showCursor(),
                         [telemetry, report, width, height](std::optional<platform::DomainError> error) {
                           if (error) {
                             report("Resolusi adaptif gagal: " + error->description);
                             return;
                           }
                           telemetry->update([&](EngineTelemetry& t) {
                             t.width = width;
                             t.height = height;
                           });
                         });
  };
  sender_->setOnFeedback(SessionFeedback(session, telemetry, std::move(effects)));
  {
    // Published before the start, so that a server stop arriving while the capture is still
    // starting can already find it.
    std::lock_guard lock(server_.lock_);
    server_.capture_ = capture;
  }
  capture_ = capture;

  // The result has three cases: empty when the limit passed, a null exception pointer when capture
  // runs, and a set one when the start failed.
  const auto outcome =
      startCaptureWithin(server_.captureStarts_, capture, current_, server_.environment_.captureStartLimit);
  if (!outcome) {
    // The start's thread stops and releases the capture once the start
    // returns.
    {
      // The field is cleared only if it still holds this capture, since a stop may have emptied it
      // meanwhile. Dropping capture_ as well keeps the teardown from calling stop on a capture
      // that the start's thread now looks after.
      std::lock_guard lock(server_.lock_);
      if (server_.capture_ == capture) server_.capture_.reset();
    }
    capture_.reset();
    capture.reset();
    server_.clearArming(token_);
    throw platform::DomainFailure({"ZYLHost", 12, "Capture tidak dapat dimulai dalam 10 detik"});
  }
  if (*outcome) {
    // Unlike the timeout above, capture_ stays set here, so the teardown stops the capture that
    // failed to start.
    server_.clearArming(token_);
    std::rethrow_exception(*outcome);
  }
  resetTelemetry(*capture);
  server_.sessionEvent(desktop_, true);
  server_.status(streamingStatus(profile_));
}

// Rebuilds the telemetry for a running stream. Receiver reports and counters that may already have
// moved since the sender and capture came up are carried across, and the rest returns to defaults
// before the session's values are filled in.
void NativeSession::resetTelemetry(const ScreenCapture& capture) {
  // The mode's title serves as the device name unless the profile names an output device that is
  // still in the list. A device that has gone away therefore leaves the title in place.
  std::string deviceName = title(profile_.audioMode);
  if (profile_.audioOutputDeviceID && server_.environment_.capture.audio) {
    for (const auto& device : CoreAudioInfo::outputDevices(*server_.environment_.capture.audio)) {
      if (device.id == *profile_.audioOutputDeviceID) deviceName = device.name;
    }
  }
  const std::string tap = capture.usesEndpointAudioCapture() ? "PulseAudio monitor" : title(profile_.audioMode);
  const auto backend = capture.encoderBackendName();
  const bool cursorVisible = capture.showCursor();

  auto& telemetry = *server_.telemetry_;
  // The snapshot has to come before the reset, because the assignment inside the update wipes each
  // field. A new counter that should survive the start must be added to the copies below.
  const auto kept = telemetry.snapshot();
  telemetry.prepare(profile_);  // starts the measurement intervals afresh
  telemetry.update([&](EngineTelemetry& t) {
    t = EngineTelemetry{};
    t.receiverFPS = kept.receiverFPS;
    t.receiverTargetFPS = kept.receiverTargetFPS;
    t.receiverMaximumDecoderQueue = kept.receiverMaximumDecoderQueue;
    t.receiverThermalStatus = kept.receiverThermalStatus;
    t.receiverAvailableMemoryMB = kept.receiverAvailableMemoryMB;
    t.videoPacketsSent = kept.videoPacketsSent;
    t.capturedVideoFrames = kept.capturedVideoFrames;
    t.videoFramesSent = kept.videoFramesSent;
    t.videoFramesDroppedBeforeSend = kept.videoFramesDroppedBeforeSend;
    t.audioPacketsSent = kept.audioPacketsSent;
    t.injectedVideoPacketsDropped = kept.injectedVideoPacketsDropped;
    t.startupMs = kept.startupMs;

    t.state = "streaming";
    t.backend = backend;
    t.gpu = std::string(kMediaEngineGPUName);
    t.display = profile_.source.title;
    t.width = profile_.width;
    t.height = profile_.height;
    t.targetBitrateMbps = profile_.bitrateMbps;
    // Volume is a fraction in the profile and a whole percentage here: 0.5 becomes 50, and any
    // remainder is cut off.
    t.audioVolumePercent = static_cast<std::int64_t>(profile_.audioVolume * 100);
    t.audioMuted = profile_.audioMuted;
    t.audioDevice = deviceName + " · " + tap;
    t.audioChannels = audioChannels_;
    t.cursorVisible = cursorVisible;
    t.remoteInputEnabled = profile_.remoteInputEnabled;
  });
}

void NativeSession::loop() {
  const auto& environment = server_.environment_;
  // Writer and control reader live outside the loop because both carry state from pass to pass: a
  // record may be sent or received in pieces.
  MacGamepadOutputWriter gamepadWriter;
  auto& outputs = environment.injector->gamepads().outputs();
  SessionControlReader control(token_);
  for (;;) {
    if (desktop_) checkDesktop();
    if (gamepadReady_) {
      gamepadWriter.flush(
          nowNanoseconds(), [&outputs] { return outputs.poll(); },
          [this](std::span<const std::uint8_t> record, std::size_t offset) -> long {
            // Never blocks and raises no signal if the peer is gone. Failure is returned as a
            // negative errno, so the writer can tell a full socket from a broken one, and the
            // offset lets it continue a partly sent record.
            const auto sent =
                ::send(socket_, record.data() + offset, record.size() - offset, MSG_DONTWAIT | MSG_NOSIGNAL);
            return sent < 0 ? -errno : static_cast<long>(sent);
          });
    }
    pollfd watched{socket_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, kPollMilliseconds);
    // Runs on each pass, whether or not the poll found anything, and sends only after a second
    // without video. It keeps the UDP path open while a still screen produces no frames.
    sender_->sendVideoKeepAliveIfIdle(kKeepAliveNanoseconds);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0) {
      // A hang-up is read like data, because bytes written before it, such as a stop, may still be
      // waiting in the socket.
      if ((watched.revents & (POLLIN | POLLHUP)) != 0) {
        core::Bytes arrived;
        std::uint8_t piece[kControlPiece];
        bool closed = false;
        for (;;) {
          const auto count = ::recv(socket_, piece, sizeof piece, MSG_DONTWAIT);
          if (count > 0) arrived.insert(arrived.end(), piece, piece + count);
          closed = count == 0;  // the end of the stream is a hang-up too
          // A player that keeps the socket full gets judged every pass all the same.
          if (count < static_cast<ssize_t>(sizeof piece) || arrived.size() >= SessionControlReader::kLimit) break;
        }
        switch (control.take(arrived)) {
          case SessionControlReader::Outcome::pending:
            break;
          case SessionControlReader::Outcome::foreign:
            throw ZYLProtocolError::authenticationFailed();
          // The arming is cleared only if it is still this session's, so a late stop cannot cancel
          // a newer one. Clearing the configured flag also makes the teardown report ready instead
          // of waiting for a reconnect. The status call comes after the lock's scope has closed.
          case SessionControlReader::Outcome::stop: {
            std::lock_guard lock(server_.lock_);
            if (server_.expectedToken_ == token_) {
              server_.expectedToken_ = 0;
              server_.sessionConfigured_ = false;
            }
          }
            server_.status("Streaming dihentikan dari TV");
            return;
        }
        // Tested after the reader has judged the bytes, so a stop that arrives together with the
        // hang-up still counts as a stop.
        if (closed) return;
      }
      if ((watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
    }
    std::lock_guard lock(server_.lock_);
    if (!server_.running_) return;
  }
}

void NativeSession::checkDesktop() {
  const auto& environment = server_.environment_;
  if (displayRevision_ && environment.displayRevision) {
    const auto now = environment.displayRevision();
    // The new revision is stored only after the lease check has passed. If the host reports no
    // revision this time, nothing is compared and the old value stays.
    if (now && *now != *displayRevision_) {
      if (!desktop_->displayCurrent(environment.leases)) throw ZYLSecureControlError::accessRevoked();
      displayRevision_ = now;
    }
  }
  const auto now = nowNanoseconds();
  // The display comparison above runs on every pass, while the fuller check below runs at most
  // every 250 ms. The next time starts at 0, so the first pass checks immediately.
  if (now < nextAuthorizationCheck_) return;
  bool same;
  {
    std::lock_guard lock(server_.lock_);
    // Compares with the authorization the server holds now, so replacing or clearing it ends this
    // session within about a quarter of a second. The validity check itself runs without the lock.
    same = server_.desktopAuthorization_ == desktop_;
  }
  if (!same || !desktop_->valid(desktop_->address, desktop_->fingerprint, !displayRevision_, environment.leases))
    throw ZYLSecureControlError::accessRevoked();
  nextAuthorizationCheck_ = now + kAuthorizationCheckNanoseconds;
}

void NativeSession::end() {
  // Cleared first, so that a capture start still under way stops at its next step and capture
  // errors caused by the teardown are not reported.
  current_->store(false);
  drain();
  std::shared_ptr<ScreenCapture> capture;
  std::shared_ptr<ZYLMediaTLSBridge> bridge;
  bool configured;
  {
    // Takes the shared resources out of the server under the lock and stops them after it. The
    // client field is cleared only if it still names this connection, so a successor keeps its
    // own.
    std::lock_guard lock(server_.lock_);
    capture = std::move(server_.capture_);
    bridge = std::move(server_.mediaTLSBridge_);
    server_.mediaSender_.reset();
    if (server_.client_ == client_) {
      server_.client_.reset();
      server_.receiverUsesLocalCursor_ = false;
    }
    configured = server_.sessionConfigured_;
  }
  // Has to follow the drain, which gave the bridge time to relay the last records.
  if (bridge) bridge->cancel();
  server_.environment_.injector->resetGamepads();
  // The server's field is this session's capture, unless a stop took it
  // (and stopped it) already.
  if (capture_) capture_->stop();
  capture.reset();
  capture_.reset();
  // Releases the session's reference after the server's has gone. Once no callback holds a
  // temporary one, the weak pointers find nothing and late frames are dropped.
  sender_.reset();
  client_->close();

  auto& telemetry = *server_.telemetry_;
  // Chooses what the server shows next. A desktop session is simply over, a television session
  // whose arming is still configured waits for the player to come back, and one that was stopped
  // or never configured returns to ready.
  if (desktop_) {
    telemetry.update([](EngineTelemetry& t) { t.state = "ready"; });
    server_.sessionEvent(desktop_, false);
  } else if (configured) {
    telemetry.update([](EngineTelemetry& t) { t.state = "reconnecting"; });
    server_.status("Koneksi TV terputus; menunggu sambungan ulang\u2026");
  } else {
    telemetry.update([](EngineTelemetry& t) { t.state = "ready"; });
    server_.sessionEvent(std::nullopt, false);
  }
}

}  // namespace zyl::host
