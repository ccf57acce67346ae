#pragma once
// The player-side receiver of one host stream at a time: its control
// connection, UDP video and audio sockets, decoder, presenter and audio
// player, the guards that keep an old start, loop or callback from touching
// a newer stream, the feedback and input it sends back, and the watch on
// device trust.
//
// Shared ownership (create()); loops, timers and observers hold it weakly.
// One non-recursive lock guards every stream field; nothing but cancelling
// tasks and muting a new audio player is called while it is held. Lock
// order: receiver lock, then audio player lock. Every public method may be
// called from any thread, the threads its handlers run on included: a stop
// or the last release made inside a handler never waits there for the
// decoder or the loops (that waiting moves to a release thread).
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/notification_center.hpp"
#include "platform/task_group.hpp"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/media_keyring.hpp"
#include "stream-core/receiver/frame_presenter.hpp"
#include "stream-core/protocol/gamepad_output.hpp"
#include "stream-core/local/incoming_stream_request.hpp"
#include "stream-core/protocol/ios_native_profile.hpp"
#include "stream-core/local/local_desktop_media.hpp"
#include "stream-core/receiver/local_smart_playback.hpp"
#include "stream-core/receiver/opus_player.hpp"
#include "stream-core/receiver/receiver_records.hpp"
#include "stream-core/receiver/receiver_socket.hpp"
#include "stream-core/receiver/render_timing.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-core/receiver/video_decoder.hpp"

namespace zyl::core {

// Where and how to send one feedback or input datagram.
struct ZYLInputTarget {
  ZYLSharedSocket socket;  // the video socket
  sockaddr_storage address{};
  socklen_t addressLength = 0;
  std::uint64_t token = 0;
  std::shared_ptr<ZYLMediaKeyring> keyring;  // the stream's; seals on its feedback lane
  bool encrypted = false;
  std::uint32_t inputSequence = 0;
  std::uint64_t cryptoSequence = 0;
  std::shared_ptr<ZYLLocalDesktopPermission> desktopPermission;
  std::optional<ZYLLocalInputDevices> desktopInputs;
};

class ZYLStreamReceiver : public std::enable_shared_from_this<ZYLStreamReceiver> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  using Permission = std::function<bool()>;
  using VideoProfileValidator =
      std::function<bool(std::int64_t width, std::int64_t height, std::int64_t framesPerSecond, std::uint8_t codec)>;
  using FrameHandler = std::function<void(const ZYLVideoFrame::Ptr& frame)>;
  using FrameCloseHandler = std::function<void(const UUID& generation)>;
  using OutputHandler = std::function<void(const ZYLGamepadOutput& output)>;
  using StatisticsHandler = std::function<void(const ZYLStreamStatistics& statistics)>;
  using StateHandler = std::function<void(ZYLReceiverRuntimeState state, const std::string& text)>;

  struct Configuration {
    std::shared_ptr<const ZYLDeviceIdentity> identity;
    std::shared_ptr<ZYLTrustStore> trustStore;
    ZYLReceiverMediaCapabilities mediaCapabilities;
    // Absent: the host is judged by the trust store, which is watched for revocations.
    std::optional<ZYLPeerTrustPolicy> trustPolicy;
    Permission permission;  // while false, nothing is delivered and every running check fails
    VideoProfileValidator videoProfileValidator;  // may be empty
    FrameHandler frameHandler;
    FrameCloseHandler frameCloseHandler;
    OutputHandler outputHandler;
    StatisticsHandler statisticsHandler;
    StateHandler stateHandler;
  };

  // Every handler may be empty. The trust watch is registered here, holding the receiver weakly.
  static std::shared_ptr<ZYLStreamReceiver> create(Configuration configuration);
  explicit ZYLStreamReceiver(Passkey, Configuration configuration);
  // Removes the trust watch and stops whatever runs.
  ~ZYLStreamReceiver();
  ZYLStreamReceiver(const ZYLStreamReceiver&) = delete;
  ZYLStreamReceiver& operator=(const ZYLStreamReceiver&) = delete;

  // Stops the current stream when it is the one named (an absent argument
  // matches any stream): the running or starting stream, or, when nothing
  // runs or starts, the one stopped last. False, and nothing changed,
  // otherwise. Reports no state.
  bool stop(std::optional<std::uint64_t> expectedToken = std::nullopt,
            std::optional<UUID> expectedGeneration = std::nullopt);

  // Starts a host's native stream: mutual TLS to its engine port (plain TCP
  // for Android hosts), key announcement, capability, hello, decoder,
  // presenter and player, ready marker, then the receive tasks. Blocks until
  // the stream runs; throws ZYLStreamReceiverError, ZYLProtocolError,
  // ZYLSecurityError or the transport's error otherwise, leaving nothing of
  // the start behind. A stop or a newer start makes it fail; so does
  // `cancellation`. `desktopState` takes this stream's state reports instead
  // of the state handler.
  void start(const ZYLIncomingStreamRequest& request, const ZYLStreamPlaybackOptions& options, const UUID& generation,
             std::optional<double> startupTimeout, bool requireEncryptedMedia,
             std::optional<ZYLLocalDesktopMedia> localDesktop = std::nullopt, StateHandler desktopState = nullptr,
             std::stop_token cancellation = {});

  // The text of the "streaming" report, e.g. "HEVC · 2560×1440 · 120 FPS".
  static std::string streamingText(std::uint8_t codec, std::int64_t width, std::int64_t height,
                                   std::int64_t framesPerSecond);

  // ---- Used by the stream starts and receive loops ----

  // Enters the starting state for `generation`. `startupToken` is the
  // request's token for phone and tablet hosts and local desktop streams, else 0.
  void beginStartup(const UUID& generation, std::uint64_t startupToken,
                    std::optional<ZYLLocalDesktopMedia> desktopMedia);

  // Makes a started stream the running one. False, and nothing changed,
  // unless `expectedStartup` is still starting and `cancellation` is not
  // stopped. Feedback is sealed exactly when a TLS connection is given. A
  // 16-byte `sessionKey` becomes the stream's keyring (wiped at its stop);
  // the bytes given are wiped either way.
  bool install(std::shared_ptr<ZYLSecureConnection> connection, ZYLSharedSocket plainControlSocket,
               ZYLSharedSocket videoSocket, ZYLSharedSocket audioSocket, std::shared_ptr<ZYLVideoDecoder> decoder,
               std::shared_ptr<ZYLFramePresenter> presenter, std::shared_ptr<ZYLOpusPlayer> audioPlayer,
               std::uint64_t sessionToken, Bytes sessionKey, bool encrypted,
               std::optional<ZYLIOSNativeProfile> nativeIOS, const UUID& expectedStartup,
               std::stop_token cancellation = {});

  // Running checks. The first two also ask the owner's permission and a
  // local desktop permission (both outside the lock).
  bool isRunning(const ZYLSharedSocket& socket, const UUID& generation);
  bool isControlRunning(const std::shared_ptr<ZYLSecureConnection>& connection);
  bool isAudioRunning(const ZYLSharedSocket& socket, const UUID& generation);
  bool isPlainControlRunning(const ZYLSharedSocket& socket, const UUID& generation);
  bool isGamepadOutputRunning(const UUID& generation);

  // The running stream's keyring when `generation` runs and has one.
  std::shared_ptr<ZYLMediaKeyring> keyring(const UUID& generation);

  // The source of the latest accepted video datagram, where feedback goes.
  // Lengths above the storage size are refused.
  void recordFeedbackAddress(const sockaddr_storage& address, socklen_t length);

  // The snapshot for one outgoing datagram; each call takes fresh sequence numbers.
  std::optional<ZYLInputTarget> nextInputTarget();

  // ---- Feedback and input; nothing is reported when a message is not sent ----

  void sendFeedback(const Bytes& message, const ZYLInputTarget& target);
  void sendPing();
  void sendIDR(std::uint32_t afterFrameID);
  void sendReferenceInvalidation(std::uint32_t firstFrameID, std::uint32_t lastFrameID);
  void sendTiming(bool recovery, std::uint32_t durationMicros);
  void sendNetwork(std::uint32_t roundTripMicros, std::uint32_t receivedPackets, std::uint32_t lostPackets,
                   std::uint16_t decoderQueue, std::uint16_t framesInAssembly);
  // lossPermille in thousandths of a percent, 0..100,000.
  void sendPerformance(std::uint32_t measuredFPSMilli, std::uint32_t targetFPS, std::uint16_t decoderQueue,
                       std::uint16_t maximumDecoderQueue, std::uint32_t lossPermille);
  void sendAudioSync(const ZYLOpusPlayer& player);
  ZYLOpusPlayer::PlaybackSnapshot currentAudioSnapshot();
  void sendInput(std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t valueX,
                 std::int32_t valueY, std::uint8_t playerID);
  void sendTouch(ZYLRemoteTouchPhase phase, double normalizedX, double normalizedY, std::uint16_t pointerID);

  // A local desktop stream through the smart engine. Checks the setup's
  // profile (under 16,384 bytes, a JSON object: else invalidResponse; a
  // JSON syntax error is passed on), then fails with
  // ZYLControlError::rejected(0, "ZYL Smart Engine unavailable").
  void startLocalSmart(const ZYLIncomingStreamRequest& request, const ZYLLocalSmartSetup& setup,
                       const ZYLLocalDesktopMedia& media, const ZYLStreamPlaybackOptions& options,
                       const UUID& generation, const StateHandler& state);

  // ---- User exit and mute ----

  // Tells the host the user ended the stream (over the control connection,
  // or as a feedback datagram to a plain-TCP host), then stops that stream.
  // Returns its generation, or a fresh one when nothing ran.
  UUID stopByUser();
  // Applies at once to a running player and to players made later.
  void setAudioMuted(bool muted);

  // ---- The stream's receive tasks. Each holds the receiver weakly and ends
  // when the stream it belongs to ends. ----

  struct VideoTask {
    ZYLSharedSocket socket{};
    UUID generation{};
    std::uint64_t token = 0;
    std::shared_ptr<ZYLMediaKeyring> keyring{};  // none for hosts that seal nothing
    bool encrypted = false;
    bool supportsReferenceInvalidation = false;
    std::shared_ptr<ZYLRenderTiming> renderTiming{};
    std::shared_ptr<ZYLVideoDecoder> decoder{};
    std::uint32_t targetFPS = 0;
    bool protectedFeedback = false;
    StateHandler desktopState{};                  // stop reports go here when set
    std::optional<std::uint32_t> desktopAddress{};  // IPv4, network byte order: the only accepted source
  };
  struct AudioTask {
    ZYLSharedSocket socket{};
    UUID generation{};
    std::uint64_t token = 0;
    std::shared_ptr<ZYLMediaKeyring> keyring{};
    bool encrypted = false;
    std::shared_ptr<ZYLOpusPlayer> player{};
    std::optional<std::uint32_t> desktopAddress{};
  };

  // The loops themselves, run on the caller's thread until their stream ends.
  static void receiveVideo(const std::weak_ptr<ZYLStreamReceiver>& receiver, VideoTask task, std::stop_token stop);
  static void receiveAudio(const std::weak_ptr<ZYLStreamReceiver>& receiver, AudioTask task, std::stop_token stop);
  static void receiveGamepadOutput(const std::weak_ptr<ZYLStreamReceiver>& receiver,
                                   std::shared_ptr<ZYLSecureConnection> connection, UUID generation,
                                   std::stop_token stop);
  // The same, each on a thread of its own, registered as the stream's task.
  void startVideoTask(VideoTask task);
  void startAudioTask(AudioTask task);
  void startGamepadOutputTask(std::shared_ptr<ZYLSecureConnection> connection, const UUID& generation);

  // ---- Socket utilities; failures are socketUnavailable or streamStopped ----

  // Receive buffers of a stream's video and audio sockets.
  static constexpr int videoReceiveBuffer = 4'194'304;
  static constexpr int audioReceiveBuffer = 262'144;

  // IPv4 UDP bound to 0.0.0.0:0 with the given receive buffer and a 1 s receive time-out.
  static platform::UniqueFd makeUDPSocket(int receiveBuffer);
  // The socket's local port; 0 when it cannot be read.
  static std::uint16_t localPort(const ZYLSharedSocket& socket);
  // The first resolved address that accepts, with 12 s send and receive time-outs.
  static platform::UniqueFd connectTCP(const std::string& host, std::uint16_t port);
  static void sendAll(ByteView data, int socket);
  static Bytes receiveExactly(std::size_t count, int socket);

  // The trust store service this receiver watches.
  const std::string& trustService() const { return trustService_; }

 private:
  struct Taken;
  class VideoStream;  // the video pipeline's view of the receiver

  void observeTrust();
  void startAndroidHost(const ZYLIncomingStreamRequest& request, const ZYLStreamPlaybackOptions& options,
                        const UUID& expectedStartup, std::stop_token cancellation);
  static void monitorPlainControl(const std::weak_ptr<ZYLStreamReceiver>& receiver, ZYLSharedSocket socket,
                                  UUID generation, std::stop_token stop);
  // The startup timer: ends the start of `generation` if it is still starting.
  void startupExpired(const UUID& generation);
  // Ends the startup state of `generation` if it is still starting: every exit of a start.
  void finishStartup(const UUID& generation);
  // Keeps the start's connection where a stop or the startup timer can cancel it.
  bool holdStartupConnection(const UUID& generation, std::shared_ptr<ZYLSecureConnection> connection,
                             std::stop_token cancellation);
  // The decoder's output: latest timestamp, timings, presentation and the one
  // "streaming" report. `checkToken`: the picture must also carry the stream's token.
  ZYLVideoDecoder::Output frameOutput(const UUID& generation, std::uint64_t token, bool checkToken,
                                      std::shared_ptr<ZYLRenderTiming> renderTiming,
                                      std::shared_ptr<ZYLFramePresenter> presenter, std::string streamingText,
                                      StateHandler desktopState);
  // Runs `body` on a new thread, its stop source kept in `slot` (under the lock).
  void startTask(std::optional<std::stop_source> ZYLStreamReceiver::*slot, std::function<void(std::stop_token)> body);
  // Stops `generation`; when that stopped something, reports `text` as an error.
  void stopWithError(const UUID& generation, const std::string& text, const StateHandler& desktopState);
  void recordAudioTimestamp(std::uint64_t timestampMicros);
  void trustWillChange(const platform::UserInfo& userInfo);
  bool ownerAndDesktopPermit();
  // Steps 1 and 2 of every sender; the target when both pass.
  std::optional<ZYLInputTarget> permittedTarget();

  const std::shared_ptr<const ZYLDeviceIdentity> identity_;
  const std::shared_ptr<ZYLTrustStore> trustStore_;
  const std::string trustService_;
  const ZYLReceiverMediaCapabilities mediaCapabilities_;
  const std::optional<ZYLPeerTrustPolicy> trustPolicy_;
  const Permission permission_;
  const VideoProfileValidator videoProfileValidator_;
  const FrameHandler frameHandler_;
  const FrameCloseHandler frameCloseHandler_;
  const OutputHandler outputHandler_;
  const StatisticsHandler statisticsHandler_;
  const StateHandler stateHandler_;

  std::mutex lock_;
  std::shared_ptr<ZYLSecureConnection> connection_;
  ZYLSharedSocket plainControlSocket_;
  ZYLSharedSocket videoSocket_;
  ZYLSharedSocket audioSocket_;
  bool running_ = false;
  std::uint64_t sessionToken_ = 0;
  std::uint64_t lastStoppedToken_ = 0;
  bool announcedStreaming_ = false;
  sockaddr_storage feedbackAddress_{};
  socklen_t feedbackAddressLength_ = 0;
  std::uint32_t inputSequence_ = 0;
  std::uint64_t inputCryptoSequence_ = 0;
  std::shared_ptr<ZYLMediaKeyring> keyring_;
  bool encryptFeedback_ = false;
  std::uint64_t latestVideoTimestampMicros_ = 0;
  std::uint64_t latestAudioTimestampMicros_ = 0;
  std::optional<std::stop_source> receiveTask_;
  std::optional<std::stop_source> audioReceiveTask_;
  std::optional<std::stop_source> gamepadOutputTask_;
  std::optional<std::stop_source> plainControlTask_;
  std::shared_ptr<ZYLVideoDecoder> decoder_;
  std::shared_ptr<ZYLFramePresenter> presenter_;
  std::shared_ptr<ZYLOpusPlayer> audioPlayer_;
  bool audioMuted_ = false;
  std::optional<UUID> lastStoppedGeneration_;
  std::optional<UUID> activeGeneration_;
  std::optional<UUID> startupID_;
  std::uint64_t startupToken_ = 0;
  std::shared_ptr<ZYLSecureConnection> startupConnection_;
  platform::NotificationCenter::Token trustObserver_;
  std::optional<ZYLIOSNativeProfile> nativeIOS_;
  std::optional<ZYLLocalDesktopMedia> desktopMedia_;
  std::shared_ptr<ZYLLocalSmartPlayback> smartPlayback_;
  // Last: destroyed first, joining the loops once they see the receiver gone
  // (on the release thread when the receiver goes inside a handler).
  std::unique_ptr<platform::TaskGroup> tasks_ = std::make_unique<platform::TaskGroup>();
};

}  // namespace zyl::core
