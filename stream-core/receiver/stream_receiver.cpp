/*
 * Moves a receiver between starting, running and stopped, and answers whether a loop or callback
 * still belongs to the current stream. beginStartup() records a generation, install() turns it
 * into the active one once the start has built its parts, and stop() takes those parts out under
 * the lock and shuts them down after releasing it. A start that was stopped or replaced meanwhile
 * fails in install(), because its generation is no longer the one recorded. The running checks
 * compare generations and object identity under the same lock.
 */
#include "stream-core/receiver/stream_receiver.hpp"

#include <cstring>
#include <utility>

#include "platform/secret_wipe.hpp"
#include "stream-core/receiver/impl/handler_scope.hpp"

namespace zyl::core {

std::shared_ptr<ZYLStreamReceiver> ZYLStreamReceiver::create(Configuration configuration) {
  auto receiver = std::make_shared<ZYLStreamReceiver>(Passkey{}, std::move(configuration));
  // A separate step after construction: weak_from_this() yields nothing usable until a shared_ptr
  // owns the object.
  receiver->observeTrust();
  return receiver;
}

// Public for make_shared, yet closed to outside callers, who cannot build the private Passkey.
// trustService_ reads the member trustStore_, as the configuration's pointer has already been
// moved from; this relies on trustStore_ being declared first.
ZYLStreamReceiver::ZYLStreamReceiver(Passkey, Configuration configuration)
    : identity_(std::move(configuration.identity)),
      trustStore_(std::move(configuration.trustStore)),
      trustService_(trustStore_ ? trustStore_->service() : std::string()),
      mediaCapabilities_(configuration.mediaCapabilities),
      trustPolicy_(std::move(configuration.trustPolicy)),
      permission_(std::move(configuration.permission)),
      videoProfileValidator_(std::move(configuration.videoProfileValidator)),
      frameHandler_(std::move(configuration.frameHandler)),
      frameCloseHandler_(std::move(configuration.frameCloseHandler)),
      outputHandler_(std::move(configuration.outputHandler)),
      statisticsHandler_(std::move(configuration.statisticsHandler)),
      stateHandler_(std::move(configuration.stateHandler)) {}

ZYLStreamReceiver::~ZYLStreamReceiver() {
  trustObserver_.reset();
  stop();
  // Inside a handler a loop may be waiting for this very thread (a decoder
  // whose output runs here): the loops are joined on the release thread.
  if (impl::inHandler()) impl::releaseLater([tasks = std::shared_ptr<platform::TaskGroup>(std::move(tasks_))] {});
}

void ZYLStreamReceiver::observeTrust() {
  std::weak_ptr<ZYLStreamReceiver> weak = weak_from_this();
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(ZYLTrustStore::willChange), [weak](const std::string&, const platform::UserInfo& userInfo) {
        if (auto receiver = weak.lock()) receiver->trustWillChange(userInfo);
      });
  // Taken after registration, not around it: a notification runs trustWillChange, which needs this
  // same non-recursive lock.
  std::lock_guard guard(lock_);
  trustObserver_ = std::move(token);
}

void ZYLStreamReceiver::trustWillChange(const platform::UserInfo& userInfo) {
  // With a policy of its own the receiver does not judge hosts by the trust store, so changes
  // there do not matter.
  if (trustPolicy_) return;
  const auto service = userInfo.find("service");
  if (service == userInfo.end() || service->second != trustService_) return;
  // Stays empty when the notification names no device; a running stream that gets this far then
  // counts as concerned.
  std::optional<std::string> fingerprint;
  if (const auto found = userInfo.find("fingerprint"); found != userInfo.end()) fingerprint = found->second;

  bool concerned = false;
  {
    std::lock_guard guard(lock_);
    if (desktopMedia_) {
      concerned = false;
    } else if (startupToken_ == 0 && !nativeIOS_) {
      concerned = false;
    } else if (startupID_) {
      // No fingerprint is compared during a start, so a change to another device of the same
      // service ends it too.
      concerned = true;
    } else if (running_) {
      if (!fingerprint) concerned = true;
      else concerned = connection_ && connection_->peerFingerprint() == *fingerprint;
    }
  }
  if (!concerned) return;
  // Called with the lock free, since stop() takes it itself. The handler hears of the error once
  // the stream has been taken down.
  stop();
  impl::callHandler(stateHandler_, ZYLReceiverRuntimeState::error, "Device trust was revoked");
}

// Everything a stop takes out of the receiver, released outside the lock.
struct ZYLStreamReceiver::Taken {
  std::optional<UUID> generation;
  std::shared_ptr<ZYLSecureConnection> connection;
  std::shared_ptr<ZYLSecureConnection> startupConnection;
  ZYLSharedSocket plainControlSocket;
  ZYLSharedSocket videoSocket;
  ZYLSharedSocket audioSocket;
  std::shared_ptr<ZYLVideoDecoder> decoder;
  std::shared_ptr<ZYLFramePresenter> presenter;
  std::shared_ptr<ZYLOpusPlayer> audioPlayer;
  std::shared_ptr<ZYLLocalSmartPlayback> smartPlayback;
  std::shared_ptr<ZYLLocalDesktopPermission> desktopPermission;
  std::shared_ptr<ZYLMediaKeyring> keyring;
};

// Works in two phases: under the lock it checks the names and empties the fields, then it closes
// what it took. When both a token and a generation are given, both must match. A second stop finds
// the fields empty and closes nothing again.
bool ZYLStreamReceiver::stop(std::optional<std::uint64_t> expectedToken, std::optional<UUID> expectedGeneration) {
  Taken taken;
  {
    std::lock_guard guard(lock_);
    if (expectedGeneration) {
      // The last case lets a repeated stop succeed while the receiver is idle. After A was
      // stopped, stop(A) is true; once B is starting it is false, and B is left alone.
      const bool matches = activeGeneration_ == expectedGeneration || startupID_ == expectedGeneration ||
                           (!activeGeneration_ && !startupID_ && lastStoppedGeneration_ == expectedGeneration);
      if (!matches) return false;
    }
    if (expectedToken) {
      const bool matches = sessionToken_ == *expectedToken || startupToken_ == *expectedToken ||
                           (sessionToken_ == 0 && !startupID_ && lastStoppedToken_ == *expectedToken);
      if (!matches) return false;
    }

    taken.generation = activeGeneration_ ? activeGeneration_ : startupID_;
    // Kept when nothing was active or starting, so an idle stop does not erase the name of the
    // last stream.
    if (taken.generation) lastStoppedGeneration_ = taken.generation;
    taken.connection = std::exchange(connection_, nullptr);
    taken.startupConnection = std::exchange(startupConnection_, nullptr);
    startupID_.reset();
    if (startupToken_ != 0) lastStoppedToken_ = startupToken_;
    startupToken_ = 0;
    taken.plainControlSocket = std::exchange(plainControlSocket_, nullptr);
    taken.videoSocket = std::exchange(videoSocket_, nullptr);
    taken.audioSocket = std::exchange(audioSocket_, nullptr);
    taken.decoder = std::exchange(decoder_, nullptr);
    taken.presenter = std::exchange(presenter_, nullptr);
    taken.audioPlayer = std::exchange(audioPlayer_, nullptr);
    taken.smartPlayback = std::exchange(smartPlayback_, nullptr);
    nativeIOS_.reset();
    // Copied out before the reset below, because close() is called on it after the lock is
    // released.
    if (desktopMedia_) taken.desktopPermission = desktopMedia_->permission;
    desktopMedia_.reset();
    running_ = false;
    activeGeneration_.reset();
    // Runs after the startup token was noted, so the session token wins if both are set; a zero
    // replaces neither.
    if (sessionToken_ != 0) lastStoppedToken_ = sessionToken_;
    sessionToken_ = 0;
    announcedStreaming_ = false;
    feedbackAddressLength_ = 0;
    inputSequence_ = 0;
    inputCryptoSequence_ = 0;
    taken.keyring = std::exchange(keyring_, nullptr);
    encryptFeedback_ = false;
    latestVideoTimestampMicros_ = 0;
    latestAudioTimestampMicros_ = 0;
    // Only asks the loops to end and drops the stop sources. Joining here could deadlock, as a
    // loop needs this lock for its running checks.
    for (auto* task : {&receiveTask_, &audioReceiveTask_, &gamepadOutputTask_, &plainControlTask_}) {
      if (*task) (*task)->request_stop();
      task->reset();
    }
  }

  // The key goes first, from every lane and thread that used it.
  if (taken.keyring) taken.keyring->wipe();
  // The permission is an interface of another subsystem: closed outside the lock.
  if (taken.desktopPermission) taken.desktopPermission->close();
  if (taken.smartPlayback) taken.smartPlayback->stop();
  if (taken.presenter) taken.presenter->close();
  // Comes after the presenter is closed. A start that never became active is reported too, because
  // the generation falls back to the startup one.
  if (taken.generation) impl::callHandler(frameCloseHandler_, *taken.generation);
  if (taken.connection) taken.connection->close();
  if (taken.startupConnection) taken.startupConnection->close();
  // A loop blocked in a read wakes up; the descriptor closes once it lets go too.
  for (const auto* socket : {&taken.plainControlSocket, &taken.videoSocket, &taken.audioSocket}) {
    if (*socket) (*socket)->shutdown();
  }
  if (taken.decoder) {
    // Invalidating waits for the decoder's outstanding pictures, which a
    // handler's thread may itself be delivering: there it waits elsewhere.
    if (impl::inHandler()) {
      impl::releaseLater([decoder = std::move(taken.decoder)] { decoder->decoder.invalidate(); });
    } else {
      taken.decoder->decoder.invalidate();
    }
  }
  if (taken.audioPlayer) taken.audioPlayer->stop();
  return true;
}

void ZYLStreamReceiver::beginStartup(const UUID& generation, std::uint64_t startupToken,
                                     std::optional<ZYLLocalDesktopMedia> desktopMedia) {
  std::lock_guard guard(lock_);
  // Replaces the generation of any earlier start, whose install() then no longer matches and
  // returns false.
  startupID_ = generation;
  startupToken_ = startupToken;
  desktopMedia_ = std::move(desktopMedia);
}

bool ZYLStreamReceiver::install(std::shared_ptr<ZYLSecureConnection> connection, ZYLSharedSocket plainControlSocket,
                                ZYLSharedSocket videoSocket, ZYLSharedSocket audioSocket,
                                std::shared_ptr<ZYLVideoDecoder> decoder, std::shared_ptr<ZYLFramePresenter> presenter,
                                std::shared_ptr<ZYLOpusPlayer> audioPlayer, std::uint64_t sessionToken,
                                Bytes sessionKey, bool /*encrypted: native feedback is always sealed*/,
                                std::optional<ZYLIOSNativeProfile> nativeIOS, const UUID& expectedStartup,
                                std::stop_token cancellation) {
  std::shared_ptr<ZYLMediaKeyring> keyring;
  try {
    // Built before the lock is taken. A key of another size leaves the keyring empty, and with a
    // TLS connection nextInputTarget() then gives no target.
    if (sessionKey.size() == kSealKeySize) keyring = ZYLMediaKeyring::create(sessionKey);
  } catch (...) {
    // The key bytes are wiped on this path as well as the normal one, so a failed keyring leaves
    // no copy in this argument.
    platform::wipeSecret(sessionKey);
    throw;
  }
  platform::wipeSecret(sessionKey);
  std::lock_guard guard(lock_);
  // Check and assignments share one lock, so a stop falls either wholly before, and this returns
  // false, or wholly after, and finds every part to close.
  if (startupID_ != expectedStartup || cancellation.stop_requested()) return false;
  startupID_.reset();
  startupToken_ = 0;
  startupConnection_.reset();
  // Must precede the move on the next line, which leaves the argument null and would turn sealing
  // off.
  encryptFeedback_ = connection != nullptr;
  connection_ = std::move(connection);
  plainControlSocket_ = std::move(plainControlSocket);
  videoSocket_ = std::move(videoSocket);
  audioSocket_ = std::move(audioSocket);
  decoder_ = std::move(decoder);
  presenter_ = std::move(presenter);
  activeGeneration_ = expectedStartup;
  audioPlayer_ = std::move(audioPlayer);
  // Carries over a mute that was set before this player existed.
  if (audioPlayer_) audioPlayer_->setMuted(audioMuted_);
  sessionToken_ = sessionToken;
  keyring_ = std::move(keyring);
  nativeIOS_ = std::move(nativeIOS);
  announcedStreaming_ = false;
  // Zero means no address yet: nextInputTarget() gives nothing until recordFeedbackAddress() has
  // been called for this stream.
  feedbackAddressLength_ = 0;
  inputSequence_ = 0;
  inputCryptoSequence_ = 0;
  latestVideoTimestampMicros_ = 0;
  latestAudioTimestampMicros_ = 0;
  running_ = true;
  return true;
}

// The permission callbacks run without the lock, so they may call back into the receiver. The
// copied pointer keeps the desktop permission alive if a stop clears desktopMedia_ meanwhile. A
// missing permission counts as granted.
bool ZYLStreamReceiver::ownerAndDesktopPermit() {
  if (permission_ && !permission_()) return false;
  std::shared_ptr<ZYLLocalDesktopPermission> desktop;
  {
    std::lock_guard guard(lock_);
    if (desktopMedia_) desktop = desktopMedia_->permission;
  }
  return !desktop || desktop->permits();
}

bool ZYLStreamReceiver::isRunning(const ZYLSharedSocket& socket, const UUID& generation) {
  if (!ownerAndDesktopPermit()) return false;
  std::lock_guard guard(lock_);
  // Compares the shared object, not the descriptor number. The null test matters because an absent
  // socket would otherwise equal an empty field.
  return running_ && activeGeneration_ == generation && socket && videoSocket_ == socket;
}

bool ZYLStreamReceiver::isControlRunning(const std::shared_ptr<ZYLSecureConnection>& connection) {
  if (!ownerAndDesktopPermit()) return false;
  std::lock_guard guard(lock_);
  // No generation is needed here: the connection object itself identifies the stream.
  return running_ && connection && connection_ == connection;
}

bool ZYLStreamReceiver::isAudioRunning(const ZYLSharedSocket& socket, const UUID& generation) {
  std::lock_guard guard(lock_);
  return running_ && activeGeneration_ == generation && socket && audioSocket_ == socket;
}

bool ZYLStreamReceiver::isPlainControlRunning(const ZYLSharedSocket& socket, const UUID& generation) {
  std::lock_guard guard(lock_);
  return running_ && activeGeneration_ == generation && socket && plainControlSocket_ == socket;
}

bool ZYLStreamReceiver::isGamepadOutputRunning(const UUID& generation) {
  std::lock_guard guard(lock_);
  // running_ need not be tested, as install() and stop() change both together; an empty active
  // generation equals no UUID.
  return activeGeneration_ == generation;
}

std::shared_ptr<ZYLMediaKeyring> ZYLStreamReceiver::keyring(const UUID& generation) {
  std::lock_guard guard(lock_);
  // The caller may hold the pointer beyond the stream's end, but stop() wipes the keyring it
  // points to.
  return running_ && activeGeneration_ == generation ? keyring_ : nullptr;
}

void ZYLStreamReceiver::recordFeedbackAddress(const sockaddr_storage& address, socklen_t length) {
  if (length > sizeof(sockaddr_storage)) return;
  std::lock_guard guard(lock_);
  // Address and length change under one lock, so a sender never pairs a new address with an old
  // length.
  feedbackAddress_ = address;
  feedbackAddressLength_ = length;
}

std::optional<ZYLInputTarget> ZYLStreamReceiver::nextInputTarget() {
  std::lock_guard guard(lock_);
  if (!running_ || !videoSocket_ || feedbackAddressLength_ == 0 || sessionToken_ == 0) return std::nullopt;
  // A stream that must seal its feedback but has no key sends nothing, rather than sending it in
  // the open.
  if (encryptFeedback_ && !keyring_) return std::nullopt;
  ZYLInputTarget target;
  target.socket = videoSocket_;
  target.address = feedbackAddress_;
  target.addressLength = feedbackAddressLength_;
  target.token = sessionToken_;
  target.keyring = keyring_;
  target.encrypted = encryptFeedback_;
  // Taken under the lock, so concurrent senders get different numbers. The first target carries
  // input sequence 0 and crypto sequence 1, the second 1 and 2; a target that is never sent still
  // uses up its pair.
  target.inputSequence = inputSequence_++;
  target.cryptoSequence = ++inputCryptoSequence_;
  if (desktopMedia_) {
    target.desktopPermission = desktopMedia_->permission;
    target.desktopInputs = desktopMedia_->inputs;
  }
  return target;
}

}  // namespace zyl::core
