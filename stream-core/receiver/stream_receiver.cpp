#include "stream-core/receiver/stream_receiver.hpp"

#include <cstring>
#include <utility>

namespace zyl::core {

std::shared_ptr<ZYLStreamReceiver> ZYLStreamReceiver::create(Configuration configuration) {
  auto receiver = std::make_shared<ZYLStreamReceiver>(Passkey{}, std::move(configuration));
  receiver->observeTrust();
  return receiver;
}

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
}

void ZYLStreamReceiver::observeTrust() {
  std::weak_ptr<ZYLStreamReceiver> weak = weak_from_this();
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(ZYLTrustStore::willChange), [weak](const std::string&, const platform::UserInfo& userInfo) {
        if (auto receiver = weak.lock()) receiver->trustWillChange(userInfo);
      });
  std::lock_guard guard(lock_);
  trustObserver_ = std::move(token);
}

void ZYLStreamReceiver::trustWillChange(const platform::UserInfo& userInfo) {
  if (trustPolicy_) return;
  const auto service = userInfo.find("service");
  if (service == userInfo.end() || service->second != trustService_) return;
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
      concerned = true;
    } else if (running_) {
      if (!fingerprint) concerned = true;
      else concerned = connection_ && connection_->peerFingerprint() == *fingerprint;
    }
  }
  if (!concerned) return;
  stop();
  if (stateHandler_) stateHandler_(ZYLReceiverRuntimeState::error, "Device trust was revoked");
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
};

bool ZYLStreamReceiver::stop(std::optional<std::uint64_t> expectedToken, std::optional<UUID> expectedGeneration) {
  Taken taken;
  {
    std::lock_guard guard(lock_);
    if (expectedGeneration) {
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
    if (desktopMedia_) taken.desktopPermission = desktopMedia_->permission;
    desktopMedia_.reset();
    running_ = false;
    activeGeneration_.reset();
    if (sessionToken_ != 0) lastStoppedToken_ = sessionToken_;
    sessionToken_ = 0;
    announcedStreaming_ = false;
    feedbackAddressLength_ = 0;
    inputSequence_ = 0;
    inputCryptoSequence_ = 0;
    platform::wipeSecret(sessionKey_);
    sessionKey_.clear();
    encryptFeedback_ = false;
    latestVideoTimestampMicros_ = 0;
    latestAudioTimestampMicros_ = 0;
    for (auto* task : {&receiveTask_, &audioReceiveTask_, &gamepadOutputTask_, &plainControlTask_}) {
      if (*task) (*task)->request_stop();
      task->reset();
    }
  }

  // The permission is an interface of another subsystem: closed outside the lock.
  if (taken.desktopPermission) taken.desktopPermission->close();
  if (taken.smartPlayback) taken.smartPlayback->stop();
  if (taken.presenter) taken.presenter->close();
  if (taken.generation && frameCloseHandler_) frameCloseHandler_(*taken.generation);
  if (taken.connection) taken.connection->close();
  if (taken.startupConnection) taken.startupConnection->close();
  // A loop blocked in a read wakes up; the descriptor closes once it lets go too.
  for (const auto* socket : {&taken.plainControlSocket, &taken.videoSocket, &taken.audioSocket}) {
    if (*socket) (*socket)->shutdown();
  }
  if (taken.decoder) taken.decoder->decoder.invalidate();
  if (taken.audioPlayer) taken.audioPlayer->stop();
  return true;
}

void ZYLStreamReceiver::beginStartup(const UUID& generation, std::uint64_t startupToken,
                                     std::optional<ZYLLocalDesktopMedia> desktopMedia) {
  std::lock_guard guard(lock_);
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
  std::lock_guard guard(lock_);
  if (startupID_ != expectedStartup || cancellation.stop_requested()) return false;
  startupID_.reset();
  startupToken_ = 0;
  startupConnection_.reset();
  encryptFeedback_ = connection != nullptr;
  connection_ = std::move(connection);
  plainControlSocket_ = std::move(plainControlSocket);
  videoSocket_ = std::move(videoSocket);
  audioSocket_ = std::move(audioSocket);
  decoder_ = std::move(decoder);
  presenter_ = std::move(presenter);
  activeGeneration_ = expectedStartup;
  audioPlayer_ = std::move(audioPlayer);
  if (audioPlayer_) audioPlayer_->setMuted(audioMuted_);
  sessionToken_ = sessionToken;
  platform::wipeSecret(sessionKey_);
  sessionKey_ = std::move(sessionKey);
  nativeIOS_ = std::move(nativeIOS);
  announcedStreaming_ = false;
  feedbackAddressLength_ = 0;
  inputSequence_ = 0;
  inputCryptoSequence_ = 0;
  latestVideoTimestampMicros_ = 0;
  latestAudioTimestampMicros_ = 0;
  running_ = true;
  return true;
}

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
  return running_ && activeGeneration_ == generation && socket && videoSocket_ == socket;
}

bool ZYLStreamReceiver::isControlRunning(const std::shared_ptr<ZYLSecureConnection>& connection) {
  if (!ownerAndDesktopPermit()) return false;
  std::lock_guard guard(lock_);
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
  return activeGeneration_ == generation;
}

void ZYLStreamReceiver::recordFeedbackAddress(const sockaddr_storage& address, socklen_t length) {
  if (length > sizeof(sockaddr_storage)) return;
  std::lock_guard guard(lock_);
  feedbackAddress_ = address;
  feedbackAddressLength_ = length;
}

std::optional<ZYLInputTarget> ZYLStreamReceiver::nextInputTarget() {
  std::lock_guard guard(lock_);
  if (!running_ || !videoSocket_ || feedbackAddressLength_ == 0 || sessionToken_ == 0) return std::nullopt;
  if (encryptFeedback_ && sessionKey_.size() != 16) return std::nullopt;
  ZYLInputTarget target;
  target.socket = videoSocket_;
  target.address = feedbackAddress_;
  target.addressLength = feedbackAddressLength_;
  target.token = sessionToken_;
  target.key = sessionKey_;
  target.encrypted = encryptFeedback_;
  target.inputSequence = inputSequence_++;
  target.cryptoSequence = ++inputCryptoSequence_;
  if (desktopMedia_) {
    target.desktopPermission = desktopMedia_->permission;
    target.desktopInputs = desktopMedia_->inputs;
  }
  return target;
}

}  // namespace zyl::core
