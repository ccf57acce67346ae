// The native stream start: mutual TLS to the host's engine port, key
// announcement, capability, hello, the stream's parts, ready marker, install.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cmath>

#include "platform/clock.hpp"
#include "stream-core/receiver/impl/host_media_address.hpp"
#include "stream-core/receiver/host_refusal.hpp"
#include "stream-core/receiver/impl/handler_scope.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/hdr_metadata.hpp"
#include "stream-core/protocol/hello.hpp"
#include "platform/io_runtime.hpp"
#include "platform/secret_wipe.hpp"
#include "stream-core/protocol/key_announcement.hpp"
#include "stream-core/protocol/ready_marker.hpp"
#include "stream-core/receiver/stream_receiver.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;

// Takes one stream start from authorization to running tasks. start ends the previous stream,
// registers the generation, then branches to the local smart start, the plain Android start or the
// TLS exchange, in which the hello is checked against local limits before the stream's parts are
// built. The startup fields are shared under lock_, which lets the time-out close a connection
// that start is blocked on. Once install succeeds, decoded pictures pass through frameOutput to
// the presenter and from there to the frame handler.
constexpr std::uint16_t kMaximumDatagram = 1400;
constexpr auto kConnectTimeout = 6s;
constexpr double kPhoneStartupLimit = 12.0;

// ITU-T H.273 code points of an HDR10 stream.
constexpr int kPrimariesBT2020 = 9;
constexpr int kTransferPQ = 16;
constexpr int kMatrixBT2020 = 9;

std::string codecName(std::uint8_t codec) {
  switch (codec) {
    case ZYLHello::codecHEVC: return "HEVC";
    case ZYLHello::codecAV1: return "AV1";
    default: return "H.264";
  }
}

}  // namespace

// H.264 at 1920 by 1080 and 60 frames gives "H.264 · 1920×1080 · 60 FPS". A codec value that
// codecName does not know also reads as H.264, so the text is no proof of the codec.
std::string ZYLStreamReceiver::streamingText(std::uint8_t codec, std::int64_t width, std::int64_t height, std::int64_t framesPerSecond) {
  return codecName(codec) + " \u00B7 " + std::to_string(width) + "\u00D7" + std::to_string(height) + " \u00B7 " +
         std::to_string(framesPerSecond) + " FPS";
}

namespace {

// A profile counts as current only while its decoderGeneration equals that of the present
// capability snapshot; without a snapshot it is outdated. start asks before connecting and again
// after the hello, so a change during the exchange is caught.
bool nativeProfileCurrent(const std::optional<ZYLIOSNativeProfile>& profile) {
  if (!profile || !profile->valid()) return false;
  const auto snapshot = ZYLDeviceCodecCapabilities::snapshot();
  return snapshot && profile->decoderGeneration == snapshot->generation;
}

bool usesCodec(const std::optional<ZYLIOSNativeProfile>& profile, ZYLVideoEncoderCodec codec) {
  return profile && profile->codec == codec;
}

// A desktop session has its codec already chosen, so HEVC or AV1 is offered together with noAVC
// and the device's own capabilities are not consulted. Otherwise the flags list what the device
// supports, and the request's native profile can add HEVC or keep noAVC from being set.
ZYLCapabilityFlags capabilityFlags(const ZYLReceiverMediaCapabilities& caps, const ZYLIncomingStreamRequest& request,
                                   const std::optional<ZYLLocalDesktopMedia>& desktop, bool videoOnly) {
  using F = ZYLCapabilityFlags;
  F flags = F::audio | F::udp | F::separateAudioPort | F::extendedGamepad | F::forwardErrorCorrection;
  if (desktop) {
    flags = F::audio | F::udp | F::separateAudioPort | F::forwardErrorCorrection;
    if (desktop->inputs.gamepad) flags = flags | F::extendedGamepad;
    if (desktop->codec == ZYLHello::codecHEVC) flags = flags | F::hevc | F::noAVC;
    if (desktop->codec == ZYLHello::codecAV1) flags = flags | F::av1 | F::noAVC;
  } else {
    if (caps.hevcSupported || usesCodec(request.nativeIOS, ZYLVideoEncoderCodec::hevc)) flags = flags | F::hevc;
    // The thresholds add up: 8 channels set both audio51 and audio71, 6 set only audio51, and 2
    // set neither.
    if (caps.maximumAudioChannels > 5) flags = flags | F::audio51;
    if (caps.maximumAudioChannels > 7) flags = flags | F::audio71;
    if (caps.enforceVideoLimits && !caps.h264Supported && !usesCodec(request.nativeIOS, ZYLVideoEncoderCodec::h264))
      flags = flags | F::noAVC;
    if (caps.av1Supported) flags = flags | F::av1;
    if (caps.hevcSupported && caps.hdrSupported) flags = flags | F::hevcHDR;
    if (caps.av1Supported && caps.hdrSupported) flags = flags | F::av1HDR;
    if (caps.avc444Supported) flags = flags | F::avc444;
  }
  if (videoOnly) {
    // Done last so that it overrides both branches. Only the three audio bits are cleared;
    // separateAudioPort stays set. The bit operations work on int, hence the cast back to 16 bits.
    const auto removed = F::audio.rawValue | F::audio51.rawValue | F::audio71.rawValue;
    flags = F{static_cast<std::uint16_t>(flags.rawValue & ~removed)};
  }
  return flags;
}

// H.264 with HDR is refused whatever the device supports; HEVC and AV1 need hdrSupported as well
// when the hello announces HDR. An unknown codec does not fit.
bool codecFits(const ZYLHello& hello, const ZYLReceiverMediaCapabilities& caps) {
  switch (hello.codec()) {
    case ZYLHello::codecH264: return caps.h264Supported && !hello.hdr();
    case ZYLHello::codecHEVC: return caps.hevcSupported && (!hello.hdr() || caps.hdrSupported);
    case ZYLHello::codecAV1: return caps.av1Supported && (!hello.hdr() || caps.hdrSupported);
    default: return false;
  }
}

platform::ColorAttachments hdrExtensions(const ZYLHDRMetadata& metadata) {
  platform::ColorAttachments color;
  color.primaries = kPrimariesBT2020;
  color.transfer = kTransferPQ;
  color.matrix = kMatrixBT2020;
  color.masteringDisplayColorVolume =
      std::vector<std::uint8_t>(metadata.masteringDisplayColorVolume.begin(), metadata.masteringDisplayColorVolume.end());
  color.contentLightLevel =
      std::vector<std::uint8_t>(metadata.contentLightLevelInfo.begin(), metadata.contentLightLevelInfo.end());
  return color;
}

// Runs `f` when the scope ends, however it ends.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  // A copy would run the action a second time when it is destroyed.
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

}  // namespace

// Runs when the start's timer fires. Clearing startupID_ makes a later holdStartupConnection
// refuse, and closing a connection already held makes a read blocked in start fail. A timer left
// over from an earlier start finds another id and changes nothing.
void ZYLStreamReceiver::startupExpired(const UUID& generation) {
  std::shared_ptr<ZYLSecureConnection> connection;
  {
    std::lock_guard guard(lock_);
    if (startupID_ != generation) return;
    startupID_.reset();
    // Taken out under lock_ but closed after the lock is released, so closing neither holds up
    // other threads nor runs into lock_ again.
    connection = std::exchange(startupConnection_, nullptr);
  }
  if (connection) connection->close();
}

// Called by start's scope guard on success as well as on failure. It acts only while startupID_
// still equals the generation, so a stream that is to live on must have given up that id by then;
// otherwise its held connection would be closed here.
void ZYLStreamReceiver::finishStartup(const UUID& generation) {
  std::shared_ptr<ZYLSecureConnection> connection;
  {
    std::lock_guard guard(lock_);
    if (startupID_ != generation) return;
    startupID_.reset();
    startupToken_ = 0;
    lastStoppedGeneration_ = generation;
    connection = std::exchange(startupConnection_, nullptr);
  }
  if (connection) connection->close();
}

// Makes the connection reachable for startupExpired on another thread. Test and store share one
// lock, which leaves no gap: an expiry before this call makes it return false, and one after it
// finds the connection to close.
bool ZYLStreamReceiver::holdStartupConnection(const UUID& generation, std::shared_ptr<ZYLSecureConnection> connection,
                                              std::stop_token cancellation) {
  std::lock_guard guard(lock_);
  if (startupID_ != generation || cancellation.stop_requested()) return false;
  startupConnection_ = std::move(connection);
  return true;
}

// Builds the callback that the decoder calls for each picture. It holds the receiver weakly but
// the presenter and timing strongly. Pictures of a stopped or replaced stream are dropped by
// generation; the session token is compared only if checkToken is set, which the plain Android
// start leaves off.
ZYLVideoDecoder::Output ZYLStreamReceiver::frameOutput(const UUID& generation, std::uint64_t token, bool checkToken,
                                                       std::shared_ptr<ZYLRenderTiming> renderTiming,
                                                       std::shared_ptr<ZYLFramePresenter> presenter,
                                                       std::string text, StateHandler desktopState) {
  return [weak = weak_from_this(), generation, token, checkToken, renderTiming, presenter, text,
          desktopState](platform::PixelBuffer picture, std::uint64_t timestampMicros) {
    // Runs on the decoder's thread: a stop or a last release made here,
    // also by a handler called from here, must not wait for this thread.
    const impl::HandlerScope scope;
    const auto receiver = weak.lock();
    if (!receiver) return;
    std::shared_ptr<ZYLLocalDesktopPermission> desktop;
    {
      std::lock_guard guard(receiver->lock_);
      if (!receiver->running_ || receiver->activeGeneration_ != generation) return;
      if (checkToken && receiver->sessionToken_ != token) return;
      // Only the pointer is copied under lock_. permits() and the handlers further down run
      // without the lock, so they can call into the receiver without blocking on it.
      if (receiver->desktopMedia_) desktop = receiver->desktopMedia_->permission;
    }
    if (desktop && !desktop->permits()) return;
    {
      std::lock_guard guard(receiver->lock_);
      receiver->latestVideoTimestampMicros_ = timestampMicros;
    }
    // Either duration may be absent, and then nothing is sent for it; the flag passed to
    // sendTiming is false for startup and true for recovery.
    const auto durations = renderTiming->rendered(platform::uptimeSeconds());
    if (durations.startupMicros) receiver->sendTiming(false, *durations.startupMicros);
    if (durations.recoveryMicros) receiver->sendTiming(true, *durations.recoveryMicros);
    presenter->submit(std::move(picture), timestampMicros);

    bool announce = false;
    {
      std::lock_guard guard(receiver->lock_);
      if (receiver->running_ && !receiver->announcedStreaming_) {
        // Test and set happen under one lock, so the streaming state is announced once even if two
        // pictures get here together.
        receiver->announcedStreaming_ = true;
        announce = true;
      }
    }
    if (!announce) return;
    // A desktop session's handler takes the place of stateHandler_; the two are not both called.
    impl::callHandler(desktopState ? desktopState : receiver->stateHandler_, ZYLReceiverRuntimeState::streaming, text);
  };
}

void ZYLStreamReceiver::start(const ZYLIncomingStreamRequest& request, const ZYLStreamPlaybackOptions& options,
                              const UUID& generation, std::optional<double> startupTimeout,
                              bool requireEncryptedMedia, std::optional<ZYLLocalDesktopMedia> localDesktop,
                              StateHandler desktopState, std::stop_token cancellation) {
  const auto desktopPermits = [&] { return !localDesktop || localDesktop->permission->permits(); };
  // Checked before stop(), so a stale authorization leaves the current stream untouched. The
  // request must equal the one the desktop session was granted for. The null test on permission
  // also matters later, because desktopPermits dereferences it without asking.
  if (localDesktop && (!(localDesktop->request == request) || !localDesktop->permission ||
                       !localDesktop->permission->permits() || cancellation.stop_requested())) {
    throw ZYLSecurityError::staleAuthorization();
  }
  stop();

  const bool phone = request.hostPlatform == "ios";
  std::optional<double> limit = startupTimeout;
  // A time-out given by the caller wins. A phone without one gets 12 seconds, and other hosts then
  // run without a timer.
  if (phone && !limit) limit = kPhoneStartupLimit;
  // The condition covers both operands of ||: phones and desktop sessions register their token,
  // others register 0.
  beginStartup(generation, phone || localDesktop ? request.transportToken : 0, localDesktop);

  if (localDesktop && localDesktop->smart) {
    try {
      startLocalSmart(request, *localDesktop->smart, *localDesktop, options, generation,
                      desktopState ? desktopState : stateHandler_);
    } catch (...) {
      // This branch leaves before the scope guard below exists, so a failure has to undo
      // beginStartup here, limited to this generation.
      stop(std::nullopt, generation);
      throw;
    }
    return;
  }

  // Fires on the I/O runtime; only clears the start and cancels its connection.
  std::shared_ptr<platform::MonotonicTimer> timer;
  if (limit) {
    timer = std::make_shared<platform::MonotonicTimer>(platform::ioContext());
    // A limit of 0 or less becomes 1 ms, so the timer still fires shortly after it is set.
    const auto delay = std::chrono::duration<double>(std::max(*limit, 0.001));
    timer->expires_after(std::chrono::duration_cast<std::chrono::nanoseconds>(delay));
    // A cancelled wait also calls this handler, with an error set, and must not expire anything.
    // The weak reference keeps a pending timer from holding the receiver.
    timer->async_wait([weak = weak_from_this(), generation](const std::error_code& error) {
      if (error) return;
      if (const auto receiver = weak.lock()) receiver->startupExpired(generation);
    });
  }
  std::shared_ptr<ZYLSecureConnection> connection;
  bool started = false;
  // Runs on each exit below. The cancel is posted to the timer's own executor because an asio
  // timer must not be used from two threads at once, and the copied pointer keeps it alive until
  // then. Unless started is set, the connection is closed even if it was never held as the startup
  // connection.
  const ScopeExit cleanUp([&] {
    if (timer) asio::post(timer->get_executor(), [timer] { timer->cancel(); });
    finishStartup(generation);
    if (!started && connection) connection->close();
  });

  if (request.transportToken == 0) throw ZYLStreamReceiverError::unsupportedFormat();
  // Android takes the plain path only outside a desktop session; with one it falls through and the
  // next check refuses it.
  if (request.hostPlatform == "android" && !localDesktop) {
    startAndroidHost(request, options, generation, cancellation);
    started = true;
    return;
  }
  if (request.hostPlatform != "windows" && request.hostPlatform != "macos" && request.hostPlatform != "linux" &&
      !phone) {
    throw ZYLStreamReceiverError::unsupportedFormat();
  }
  if (phone && !nativeProfileCurrent(request.nativeIOS)) throw ZYLStreamReceiverError::unsupportedFormat();

  ZYLPeerTrustPolicy policy = trustPolicy_ ? *trustPolicy_ : ZYLPeerTrustPolicy::authorized(request.clientID);
  if (localDesktop) {
    // For a desktop session this replaces even a configured trustPolicy_: the fingerprint must
    // equal the permitted peer's key, and the permission must still hold when the policy is asked.
    policy = ZYLPeerTrustPolicy::local([permission = localDesktop->permission](const std::string& fingerprint) {
      if (fingerprint != permission->peer().key || !permission->permits()) throw ZYLSecurityError::staleAuthorization();
    });
  }

  const auto video = makeSharedSocket(makeUDPSocket(videoReceiveBuffer));
  const auto audio = makeSharedSocket(makeUDPSocket(audioReceiveBuffer));

  if (!identity_) throw ZYLSecurityError::identityGeneration();
  connection = ZYLSecureConnection::connect(request.hostAddress, request.enginePort, *identity_, trustStore_, policy,
                                            kConnectTimeout);
  if (localDesktop && (connection->remoteEndpointAddress() != request.hostAddress || !desktopPermits())) {
    throw ZYLSecurityError::staleAuthorization();
  }
  // From here the time-out can close the connection. Before this point the connect call is limited
  // by its own 6 seconds.
  if (!holdStartupConnection(generation, connection, cancellation)) throw ZYLStreamReceiverError::streamStopped();

  const auto announcement = ZYLKeyAnnouncement::parse(connection->receiveExactly(ZYLKeyAnnouncement::wireSize),
                                                      requireEncryptedMedia);
  if (!announcement) throw ZYLStreamReceiverError::invalidSecurityHeader();
  Bytes key(announcement->key.begin(), announcement->key.end());
  // Declared after key, so it runs before key is destroyed and wipes the bytes while they still
  // exist, also when a later step throws.
  const ScopeExit wipeKey([&key] { platform::wipeSecret(key); });
  const bool encrypted = announcement->sealed;

  if (phone) {
    // Connecting a UDP socket sends nothing but fixes its peer: the kernel then drops datagrams
    // that do not come from this address and port. Both media sockets therefore expect the host to
    // send from its engine port.
    const auto destination = hostMediaAddress(request.hostAddress, request.enginePort);
    for (const auto* socket : {&video, &audio}) {
      if (::connect((*socket)->fd(), reinterpret_cast<const sockaddr*>(&destination), sizeof destination) != 0) {
        throw ZYLStreamReceiverError::unsupportedFormat();
      }
    }
  }

  const auto& caps = mediaCapabilities_;
  const bool videoOnly = options.videoOnly || (localDesktop && localDesktop->keyboardOnly);
  const ZYLCapability capability({.flags = capabilityFlags(caps, request, localDesktop, videoOnly),
                                  .videoPort = localPort(video),
                                  .audioPort = localPort(audio),
                                  .maximumDatagram = kMaximumDatagram,
                                  .sessionToken = request.transportToken,
                                  .pcSlices = 1});
  connection->send(capability.encoded());

  const Bytes helloBytes = connection->receiveExactly(ZYLHello::wireSize);
  // A host that refuses this session's token answers with its refusal record instead.
  static_assert(ZYLHostRefusal::wireSize == ZYLHello::wireSize);
  // Has to be tried before the hello, because both records have the same length and the size alone
  // cannot tell them apart.
  if (const auto refusal = ZYLHostRefusal::parse(helloBytes)) throw ZYLStreamReceiverError::hostRefused(refusal->reason);
  const auto hello = ZYLHello::parse(helloBytes);
  if (localDesktop && (!localDesktop->matches(hello) || !desktopPermits())) {
    throw ZYLStreamReceiverError::unsupportedFormat();
  }
  std::optional<ZYLHDRMetadata> hdr;
  // The metadata record follows only an HDR hello. Reading it at other times would wait for bytes
  // that are not due, and leaving it unread would shift whatever is read next.
  if (hello.hdr()) hdr = ZYLHDRMetadata::parse(connection->receiveExactly(ZYLHDRMetadata::wireSize));

  // For a phone the native profile replaces the codec, chroma, validator and size checks below;
  // the audio channel limit applies to all hosts on this path.
  const bool nativeProfile = phone;
  if (nativeProfile && !(request.nativeIOS && request.nativeIOS->matches(hello) && nativeProfileCurrent(request.nativeIOS))) {
    throw ZYLStreamReceiverError::unsupportedFormat();
  }
  const bool chromaFits = !hello.chroma444() || (hello.codec() == ZYLHello::codecH264 && caps.avc444Supported);
  if (!nativeProfile && !(codecFits(hello, caps) && chromaFits)) throw ZYLStreamReceiverError::unsupportedFormat();
  if (!nativeProfile && videoProfileValidator_ &&
      !videoProfileValidator_(hello.width(), hello.height(), hello.framesPerSecond(), hello.codec())) {
    throw ZYLStreamReceiverError::unsupportedFormat();
  }
  // The limits are inclusive: with a display of 1920 by 1080 and 60 Hz, a hello of exactly that
  // passes, while 61 frames per second is refused.
  if (!nativeProfile && caps.enforceVideoLimits &&
      (hello.width() > caps.displayWidth || hello.height() > caps.displayHeight ||
       hello.framesPerSecond() > caps.maximumRefreshRate)) {
    throw ZYLStreamReceiverError::unsupportedFormat();
  }
  if (hello.audioChannels() > caps.maximumAudioChannels) throw ZYLStreamReceiverError::unsupportedFormat();

  // The stream's parts. The presenter's frames reach the frame handler only
  // while this stream runs and every permission holds.
  const std::uint64_t token = request.transportToken;
  // Phones and desktop sessions have running state, generation and token tested again at delivery,
  // since the stream may have ended after frameOutput let the picture through.
  const bool guardFrames = phone || localDesktop.has_value();
  auto presenter = ZYLFramePresenter::create(
      token, generation, hello.framesPerSecond(), options.displayRefreshRate, false, options.framePacing, hello.hdr(),
      true, [weak = weak_from_this(), generation, token, guardFrames](const ZYLVideoFrame::Ptr& frame) {
        const impl::HandlerScope scope;  // the presenter's thread, or the decoder's
        const auto receiver = weak.lock();
        if (!receiver) return;
        std::shared_ptr<ZYLLocalDesktopPermission> desktop;
        {
          std::lock_guard guard(receiver->lock_);
          if (guardFrames && (!receiver->running_ || receiver->activeGeneration_ != generation ||
                              receiver->sessionToken_ != token)) {
            return;
          }
          if (receiver->desktopMedia_) desktop = receiver->desktopMedia_->permission;
        }
        if (receiver->permission_ && !receiver->permission_()) return;
        if (desktop && !desktop->permits()) return;
        if (receiver->frameHandler_) receiver->frameHandler_(frame);
      });
  auto renderTiming = std::make_shared<ZYLRenderTiming>();
  renderTiming->beginStartup(platform::uptimeSeconds());
  auto decoder = std::make_shared<ZYLVideoDecoder>(
      hello.codec(), hello.width(), hello.height(), hello.hdr(), hello.chroma444(),
      hdr ? std::optional(hdrExtensions(*hdr)) : std::nullopt,
      frameOutput(generation, token, true, renderTiming, presenter,
                  streamingText(hello.codec(), hello.width(), hello.height(), hello.framesPerSecond()), desktopState));
  std::shared_ptr<ZYLOpusPlayer> player;
  if (!videoOnly && hello.audioChannels() != 0) {
    try {
      player = std::make_shared<ZYLOpusPlayer>(hello.audioChannels(), options.equalizerEnabled, true);
    } catch (...) {
      presenter->close();
      throw;
    }
  }
  const auto release = [&] {
    decoder->decoder.invalidate();
    if (player) player->stop();
    presenter->close();
  };
  if (!desktopPermits()) {
    release();
    throw ZYLSecurityError::staleAuthorization();
  }

  try {
    // Sent before the receive tasks exist. Media that arrives in between waits in the buffers of
    // the UDP sockets, which have been bound since before the capability went out.
    connection->send(ByteView(kZYLReadyMarker));
  } catch (...) {
    presenter->close();
    throw;
  }
  if (!install(connection, nullptr, video, audio, decoder, presenter, player, token, key, encrypted, request.nativeIOS,
               generation, cancellation)) {
    release();
    throw ZYLStreamReceiverError::streamStopped();
  }
  // Set only after install has accepted the parts, because until then the scope guard has to close
  // the connection.
  started = true;
  const auto streamKeyring = keyring(generation);  // none when a stop came first: the loops then end at once

  VideoTask videoTask;
  videoTask.socket = video;
  videoTask.generation = generation;
  videoTask.token = token;
  videoTask.keyring = streamKeyring;
  videoTask.encrypted = encrypted;
  videoTask.supportsReferenceInvalidation = !phone;
  videoTask.renderTiming = renderTiming;
  videoTask.decoder = decoder;
  videoTask.targetFPS = hello.framesPerSecond();
  videoTask.protectedFeedback = phone;
  videoTask.desktopState = desktopState;
  if (localDesktop) {
    in_addr address{};
    // Only a dotted IPv4 address is stored, in network byte order; for other text desktopAddress
    // keeps its initial value.
    if (::inet_pton(AF_INET, request.hostAddress.c_str(), &address) == 1) videoTask.desktopAddress = address.s_addr;
  }
  // Copied out now because the next line moves from videoTask, and the audio task needs the same
  // address.
  const auto desktopAddress = videoTask.desktopAddress;
  startVideoTask(std::move(videoTask));
  if (hello.extendedGamepad()) startGamepadOutputTask(connection, generation);
  if (player) {
    startAudioTask({.socket = audio,
                    .generation = generation,
                    .token = token,
                    .keyring = streamKeyring,
                    .encrypted = encrypted,
                    .player = player,
                    .desktopAddress = desktopAddress});
  }
}

}  // namespace zyl::core
