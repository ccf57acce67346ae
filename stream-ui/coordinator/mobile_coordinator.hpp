#pragma once
// The phone, tablet and television client's one coordinator: it owns the
// published presentation every screen draws, the services the client runs
// (discovery watcher, receiver role, local desktop session, controllers),
// the user's stored choices and one task field per kind of long operation.
// Screens show the presentation and call the operations below.
//
// Threads: every member runs on the main queue; the coordinator has no
// locks. Blocking work (scans, keychain, trust store) runs through
// task::offMain and its answer is applied back on the main queue. Every
// task and handler holds the coordinator weakly and ends without effect
// once it is gone; release cancels the codec start-up and scan tasks.
//
// Each operation's body lives in the file of the concern it belongs to
// (coordinator_state.cpp, coordinator_discovery.cpp, ...).
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keychain.hpp"
#include "platform/main_task.hpp"
#include "platform/notification_center.hpp"
#include "platform/published.hpp"
#include "platform/serial_queue.hpp"
#include "platform/user_defaults.hpp"
#include "stream-core/control/host_invitation.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/device-services/host_invitation_service.hpp"
#include "stream-core/device-services/incoming_stream_decision.hpp"
#include "stream-core/device-services/receiver_service.hpp"
#include "stream-core/discovery/discovery_client.hpp"
#include "stream-core/discovery/discovery_lifecycle.hpp"
#include "stream-core/local/incoming_stream_request.hpp"
#include "stream-core/local/local_desktop_media.hpp"
#include "stream-core/local/local_incoming_stream.hpp"
#include "stream-core/local/local_pairing_review.hpp"
#include "stream-core/protocol/gamepad_output.hpp"
#include "stream-core/protocol/receiver_streaming_settings.hpp"
#include "stream-core/receiver/stream_receiver.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/trust_store.hpp"
#include "stream-ui/coordinator/codec_capabilities_port.hpp"
#include "stream-ui/coordinator/coordinator_types.hpp"
#include "stream-ui/coordinator/local_desktop_session_port.hpp"
#include "stream-ui/coordinator/main_queue_waits.hpp"
#include "stream-ui/coordinator/steam_artwork_cache.hpp"
#include "stream-ui/controllers/controller_platform.hpp"
#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/presentation/video_choice_words.hpp"
#include "stream-ui/video_display.hpp"

namespace zyl::ui {

// A display's size in pixels.
struct ZYLDisplayPixels {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// What the coordinator takes from the machine; tests replace it.
struct ZYLMobileCoordinatorEnvironment {
  // Empty: ZYLDiscoveryClient::localNetworkAddress.
  core::ZYLLocalDiscoveryLifecycle::ReadAddress readAddress;
  core::ZYLLocalDiscoveryLifecycle::MonitorFactory startMonitor = core::startNetworkPathMonitor;
  // Holds the device identity and the receiver's access code.
  platform::Keychain keychain;
  // Probes and reads this device's codec inventory.
  ZYLCodecCapabilitiesPort codecs = ZYLCodecCapabilitiesPort::product();
  // Runs `open` (the receiver service's start, which opens its sockets)
  // where the receiver listens; empty: on the calling thread.
  std::function<void(const std::function<void()>& open)> receiverNetwork;
  // The pads, their watch and the keyboard the controllers read; empty:
  // ZYLControllerPlatform::product(), made when the controllers start.
  std::function<ZYLControllerPlatform()> controllers;
  // Makes each local desktop session; empty: LocalDesktopSessionPort::product().
  LocalDesktopSessionPort::Factory localDesktopSessions;
  // This device's main display, read off the main queue whenever the
  // receiver's capabilities are derived; empty: the system's main display
  // (0 × 0 without one).
  std::function<ZYLDisplayPixels()> mainDisplay;
  // Whether fetched artwork bytes form an image (off the main queue);
  // empty: looksLikeImage.
  std::function<bool(std::span<const std::uint8_t>)> artworkIsImage;
};

class ZYLMobileCoordinator : public std::enable_shared_from_this<ZYLMobileCoordinator> {
 public:
  template <class T = void>
  using Task = platform::MainTask<T>;
  // One discovery scan: a snapshot, or a failure.
  using Scanner = std::function<Task<core::ZYLDiscoverySnapshot>()>;
  using Identity = std::shared_ptr<const core::ZYLDeviceIdentity>;
  using Presentation = platform::Published<ZYLDashboardPresentation>;

  using Environment = ZYLMobileCoordinatorEnvironment;

  static constexpr std::string_view kIdentityNamespace = "id.tavorin.zylstream.apple";
  static constexpr std::string_view kDefaultsQueueLabel = "zyl.mobile.defaults";
  static constexpr std::string_view kStreamingSettingsKey = "streaming-settings";
  static constexpr std::string_view kHostConfigurationKey = "host-configuration";
  static constexpr std::string_view kCameraRecipientsKey = "camera-approved-recipients";
  static constexpr std::string_view kLocalDeviceIDKey = "local-device-id";
  // Where older builds kept the access code in clear; moved to the keychain.
  static constexpr std::string_view kLegacyAccessCodeKey = "receiver-access-code";
  static constexpr std::string_view kRequiresCodeKey = "receiver-requires-code";
  static constexpr std::string_view kAccessCodeService = "id.tavorin.zylstream.apple.receiver";
  static constexpr std::string_view kAccessCodeAccount = "receiver-access-code";
  // No I, O, 0 or 1: nothing a person can misread.
  static constexpr std::string_view kAccessCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  static constexpr std::int64_t kArtworkCacheTotalCost = 8'388'608;
  static constexpr std::int64_t kArtworkCacheCountLimit = 100;
  static constexpr double kScanSeconds = 2.0;
  // The receiver's control port: its TLS API listens one above it.
  static constexpr std::uint16_t kReceiverControlPort = 28000;
  static constexpr std::uint16_t kReceiverDiscoveryPort = 48201;
  // How long a service thread waits for the main queue's answer to a
  // stream or stop request: well above the stream start's own deadlines.
  static constexpr std::chrono::seconds kServiceAnswerBound{30};

  // Reads the stored choices and publishes the first presentation (the
  // given one, or ZYLDashboardPresentation::runtime of the application);
  // starts no task, service or network activity. Never fails on stored
  // values: anything missing, undecodable or invalid reads as its default.
  static std::shared_ptr<ZYLMobileCoordinator> create(ZYLUIRole initialRole,
                                                      std::optional<ZYLDashboardPresentation> presentation,
                                                      platform::UserDefaults defaults,
                                                      std::shared_ptr<core::ZYLTrustStore> trustStore,
                                                      Scanner scanner, Environment environment = {});
  // ZYLDiscoveryClient::scan for kScanSeconds off the main queue; a
  // cancelled task stops the scan it started.
  static Scanner productScanner();
  // Writes of the stored choices, in order, off the main queue.
  static platform::SerialQueue& defaultsQueue();

  ~ZYLMobileCoordinator();
  ZYLMobileCoordinator(const ZYLMobileCoordinator&) = delete;
  ZYLMobileCoordinator& operator=(const ZYLMobileCoordinator&) = delete;

  // ---- Read by the screens ----
  std::shared_ptr<const ZYLDashboardPresentation> presentation() const { return presentation_.current(); }
  [[nodiscard]] Presentation::Subscription observePresentation(Presentation::Post post,
                                                               Presentation::Observer observer) {
    return presentation_.observe(std::move(post), std::move(observer));
  }
  const std::shared_ptr<ZYLVideoDisplay>& videoDisplay() const { return videoDisplay_; }

  // ---- Lifecycle and role ----
  // Starts the controllers, the network watcher, the codec start-up and the
  // first refresh; later calls do nothing.
  void start();
  // Ends the running stream or local desktop session.
  void stop();
  void setRole(ZYLUIRole role);

  // ---- Discovery ----
  void refresh();

  // ---- Settings and codecs ----
  void applyStreamingSettings(const ZYLStreamingSettingsDraft& settings);
  void applyHostConfiguration(const ZYLHostConfiguration& configuration);
  void recheckDeviceCodecs();
  void runHostBenchmark(std::function<void(ZYLFramePacing)> completion);

  // ---- Camera ----
  void approveCameraInvitation(bool remember);
  void rejectCameraInvitation();
  void stopCameraSharing();
  void revokeCameraDevice(const ZYLTrustedDevicePresentation& device);

  // ---- Pairing ----
  void pairDevice(const ZYLDevicePresentation& device, std::string code);
  void cancelPairing();
  void setRequiresConnectionCode(bool required);
  void acceptConnectionNotice(const ZYLConnectionNotice& notice);
  void rejectConnectionNotice(const ZYLConnectionNotice& notice);

  // ---- Trusted devices ----
  void revokeTrustedDevice(const ZYLTrustedDevicePresentation& device);
  void setTrustedHostAutoJoin(const ZYLTrustedDevicePresentation& device, bool autoJoin);

  // ---- Launch and Steam ----
  void launch(const ZYLDevicePresentation& device, ZYLLaunchMode mode, std::optional<ZYLSteamGamePresentation> game);
  void loadSteamGames(const ZYLDevicePresentation& device);
  void loadSteamArtwork(const ZYLDevicePresentation& device, const ZYLSteamGamePresentation& game);
  Task<bool> windowsKeyboard(core::UUID session, std::string operation, std::optional<std::int64_t> scan,
                             bool shifted);

  // ---- Touch and on-screen input ----
  void sendTouch(core::ZYLRemoteTouchPhase phase, double normalizedX, double normalizedY);
  void setOnScreenControlMode(std::string mode);
  void sendOnScreenInput(std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t valueX,
                         std::int32_t valueY, std::uint8_t playerID);

  // ---- Diagnostics ----
  void runDiagnostics();

  // ---- Shared by the operations ----
  // The text shown for a failed stream request; a peer's rejection reason
  // as received.
  static std::string controlMessage(const std::exception_ptr& error);
  // A new access code: four symbols of kAccessCodeAlphabet, uniform, from
  // the secure random source. Throws std::runtime_error when it fails.
  static std::string makeAccessCode();
  // Exactly four alphabet symbols: no trimming, no change of case.
  static bool validAccessCode(std::string_view code);
  static std::string pairingMessage(const std::exception_ptr& error);
  static std::string streamMessage(const std::exception_ptr& error);
  static core::ZYLReceiverStreamingSettings receiverSettings(const ZYLStreamingSettingsDraft& settings);
  // The size asked of a host for a resolution (automatic: 1920 x 1080) and
  // the codec's request name ("auto", "h264", "hevc", "av1").
  static ZYLPixelSize requestSize(ZYLResolution resolution);
  static std::string_view requestCodecName(ZYLVideoCodec codec);
  // What a local desktop session's start asks for. Throws
  // ZYLControlError::invalidRequest for HDR, audio other than stereo and a
  // bitrate whose whole megabits are not finite within 64 bits.
  struct LocalDesktopRequest {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t fps = 0;
    std::optional<std::int64_t> bitrate;  // none: automatic
    std::string codec;
    bool automaticResolution = false;
    friend bool operator==(const LocalDesktopRequest&, const LocalDesktopRequest&) = default;
  };
  static LocalDesktopRequest localDesktopRequest(const ZYLStreamingSettingsDraft& settings);
  // The dashboard's host texts for a configuration: the resolution always
  // follows the player's settings.
  static ZYLHostSettingsPresentation hostSettingsOf(const ZYLHostConfiguration& configuration);
  // What the inventory is asked about this device's decoders: 1920 x 1080,
  // 60 fps, 8-bit, 20,000,000 bit/s, low latency, SDR 4:2:0, no frame
  // delay, speed first.
  static core::ZYLDeviceCodecProfile referenceDecodeProfile();
  // The decoder line's start for a running stream: this build's decoder.
  static std::string decoderLinePrefix();

  // Only create() constructs one.
  class ConstructionKey {
    friend ZYLMobileCoordinator;
    ConstructionKey() = default;
  };
  ZYLMobileCoordinator(ConstructionKey, ZYLUIRole initialRole, ZYLDashboardPresentation presentation,
                       platform::UserDefaults defaults, std::shared_ptr<core::ZYLTrustStore> trustStore,
                       Scanner scanner, Environment environment);

 private:
  friend struct ZYLMobileCoordinatorTesting;
  using Weak = std::weak_ptr<ZYLMobileCoordinator>;
  // The identity's one attempt: the identity or its error.
  struct IdentityOutcome {
    Identity identity;
    std::exception_ptr error;
  };

  // One assignment to one presentation field, published at once.
  template <class V, class A>
  void setPresentation(V ZYLDashboardPresentation::*field, A&& value) {
    auto next = std::make_shared<ZYLDashboardPresentation>(*presentation_.current());
    (*next).*field = std::forward<A>(value);
    presentation_.publish(std::move(next));
  }
  // Hold the snapshot while reading it: the next publish may free it.
  Presentation::Snapshot current() const { return presentation_.current(); }
  // The key's value written on the defaults queue.
  void storeDefault(std::string_view key, platform::Json value) const;

  // ---- Creation (coordinator_state.cpp) ----
  void readStoredChoices();
  void loadAccessCode();

  // ---- Lifecycle (coordinator_state.cpp) ----
  // The device identity, made on first use through offMain and kept, with
  // its failure, for the coordinator's life.
  Task<Identity> identityResult();
  static Task<> makeIdentity(platform::OneShot<IdentityOutcome> cell, platform::Keychain keychain);
  static Task<Identity> awaitIdentity(platform::OneShot<IdentityOutcome> cell);
  void refreshTrustedDevices();
  static Task<> refreshTrustedDevicesTask(Weak weak, std::uint64_t request);
  // The list's rows from the store's answer, ordered by name.
  static std::vector<ZYLTrustedDevicePresentation> trustedDeviceRows(core::ZYLTrustStore::DevicesAndLocalHosts answer);
  static Task<> stopTask(Weak weak, std::shared_ptr<core::ZYLStreamReceiver> receiver);
  static Task<> refuseReview(core::ZYLLocalPairingReview review);
  void networkChanged();
  std::optional<std::string> localAddress() const;

  // ---- Discovery (coordinator_discovery.cpp) ----
  void refresh(bool manual);
  void apply(const core::ZYLDiscoverySnapshot& snapshot);
  static Task<> scanTask(Weak weak, Scanner scanner, std::string generation, bool manual);
  static void endScan(const Weak& weak, const std::string& generation);

  // ---- Settings and codecs (coordinator_settings.cpp) ----
  static Task<> codecStartupTask(Weak weak, core::ZYLDeviceCodecProfile profile);
  static Task<> codecRecheckTask(Weak weak, ZYLCodecCapabilitiesPort codecs,
                                 std::function<ZYLDisplayPixels()> display);
  // The environment's display reader, else the system's.
  std::function<ZYLDisplayPixels()> displayReader() const;
  // Capabilities (with the display read alongside the wait), the two
  // support flags and the decoder report from one wait's results;
  // `noReport` when there are none.
  void applyCodecResults(const std::vector<core::ZYLDeviceCodecResult>& results, ZYLDisplayPixels display,
                         std::string noReport, bool tellService);

  // ---- Receiver role (coordinator_receiver.cpp) ----
  void startReceiver();
  void receiverStateChanged(core::ZYLReceiverRuntimeState state, std::string message);
  // The identity, then the role built and its service started.
  static Task<> receiverStartTask(Weak weak);
  // The display's format callback, the stream receiver and the service.
  void buildReceiver(const Identity& identity);
  std::shared_ptr<core::ZYLStreamReceiver> makeStreamReceiver(const Identity& identity);
  std::shared_ptr<core::ZYLReceiverService> makeReceiverService(const Identity& identity);

  // ---- Incoming streams (coordinator_incoming_streams.cpp) ----
  Task<core::ZYLIncomingStreamDecision> acceptIncomingStream(core::ZYLIncomingStreamRequest request,
                                                             std::optional<core::ZYLLocalDesktopMedia> localDesktop,
                                                             core::UUID generation);
  Task<> waitForIncomingStream(std::string hostName);
  Task<bool> stopIncomingStream(std::optional<std::uint64_t> expectedToken,
                                std::optional<core::UUID> expectedGeneration, bool reportLatency);
  Task<bool> requestResolutionDecision(std::string hostName, core::ZYLHostInviteRecommendation recommendation);
  void resolveResolutionDecision(bool accepted);
  // The first failing check's refusal; nothing when the stream may be taken.
  std::optional<core::ZYLIncomingStreamDecision> refusalOf(const core::ZYLIncomingStreamRequest& request,
                                                           bool localDesktop) const;
  static Task<core::ZYLIncomingStreamDecision> acceptTask(Weak weak, core::ZYLIncomingStreamRequest request,
                                                          std::optional<core::ZYLLocalDesktopMedia> localDesktop,
                                                          core::UUID generation);
  // A local desktop stream's state reports, applied while its attempt is current.
  core::ZYLStreamReceiver::StateHandler desktopStateHandler(core::UUID generation);
  static Task<> waitTask(Weak weak, std::string hostName);
  static Task<bool> stopIncomingTask(Weak weak, std::optional<std::uint64_t> expectedToken,
                                     std::optional<core::UUID> expectedGeneration, bool reportLatency);
  // Steps 2 to 10 of a stop that matched.
  bool finishIncomingStop(std::optional<std::uint64_t> expectedToken, std::optional<core::UUID> expectedGeneration,
                          bool reportLatency);
  static Task<bool> resolutionTask(platform::OneShot<bool> decision);

  // ---- Camera (coordinator_camera.cpp) ----
  void persistCameraRecipients();
  // A host's invitation reached the receiver service, or was withdrawn.
  void cameraInvitationArrived(core::ZYLCameraInvitation invitation);
  void cameraInvitationWithdrawn(core::ZYLCameraInvitation invitation);
  // Refuses the invitation once its time is up, unless it was replaced,
  // refused or withdrawn first.
  static Task<> cameraExpiryTask(Weak weak, core::ZYLCameraInvitation invitation);

  // ---- Diagnostics (coordinator_diagnostics.cpp) ----
  // Probes every host, then tests the speed of those that answered, one by
  // one, and writes one line per host.
  static Task<> diagnosticsRun(Weak weak, Task<Identity> identity, std::vector<core::ZYLDiscoveredHost> hosts,
                               std::string localDeviceID, std::shared_ptr<core::ZYLTrustStore> trustStore);

  // ---- Pairing (coordinator_pairing.cpp) ----
  std::optional<ZYLPairingTarget> pairingTarget(std::string_view deviceID) const;
  void startPairing(ZYLPendingPairing pending);
  // The code dialogue of `pending`; its outcome applies only while the
  // coordinator's record still equals it.
  static Task<> pairingRun(Weak weak, Task<Identity> identityTask, ZYLPendingPairing pending,
                           std::shared_ptr<core::ZYLTrustStore> store, std::string localDeviceID,
                           std::string deviceName);
  void showFailure(std::string title, std::string message);

  // ---- Local pairing (coordinator_local_pairing.cpp, notices in coordinator_notices.cpp) ----
  void offerLocalPairing(core::ZYLLocalPairingReview review, ZYLUIRole role);
  void startLocalPairing(ZYLPendingPairing pending);
  void decideLocalPairing(const ZYLConnectionNotice& notice, bool accepted);
  void dismissLocalPairing(const std::string& requestID);
  // This device's local pairing request of `pending`, until the other
  // side's user decided; applies only while the record is still pending.
  static Task<> localPairingRun(Weak weak, Task<Identity> identityTask, ZYLPendingPairing pending,
                                std::shared_ptr<core::ZYLTrustStore> store, std::string localDeviceID,
                                std::string deviceName, core::ZYLLocalRole role);
  // Takes the request off the screen once it was shown for 120 s.
  static Task<> reviewTimer(Weak weak, std::string id);
  // The user's answer to the other device; the list is read again after it.
  static Task<> answerTask(Weak weak, core::ZYLLocalPairingReview review, bool accepted);
  // The pending identity change trusted off the main queue, then the same
  // pairing again.
  // Reads the trusted devices again whenever the store changes.
  void watchTrustStore();
  static Task<> trustChangeTask(Weak weak, std::shared_ptr<core::ZYLTrustStore> store, ZYLPendingPairing pending,
                                core::ZYLIdentityChange change);

  // ---- Trusted devices (coordinator_trusted_devices.cpp) ----
  void setDeviceState(std::string_view deviceID, ZYLDeviceState state);
  // One store change and the list read right after it, in one call off the
  // main queue, so the list shows the change; reads asked before it land
  // no more.
  static Task<> revokeTask(Weak weak, std::shared_ptr<core::ZYLTrustStore> store, ZYLTrustedDevicePresentation device);
  static Task<> autoJoinTask(Weak weak, std::shared_ptr<core::ZYLTrustStore> store,
                             core::ZYLLocalTrustRecord expected, bool autoJoin);
  void showTrustedDevices(core::ZYLTrustStore::DevicesAndLocalHosts answer);

  // ---- Launch (coordinator_launch.cpp) ----
  // What a cast request takes at its start.
  struct CastRequest {
    std::string launchMode;
    std::shared_ptr<core::ZYLTrustStore> store;
    std::string localID;
    std::string deviceName;
    std::string accessCode;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t fps = 0;
  };
  // "desktop", "steam_game:<id>" or "steam_big_picture".
  static std::string launchModeText(ZYLLaunchMode mode, const std::optional<ZYLSteamGamePresentation>& game);
  // The PNG or JPEG signature: what stands in for the image decoder.
  static bool looksLikeImage(std::span<const std::uint8_t> bytes);
  std::optional<core::ZYLDiscoveredHost> discoveredHost(const std::string& id) const;
  void requestCast(core::ZYLDiscoveredHost host, std::string launchMode);
  static Task<> castTask(Weak weak, Task<Identity> identityTask, core::ZYLDiscoveredHost host, CastRequest request);
  // Asks this device's user on the main queue; answers on the caller's thread.
  static core::ZYLControlClient::RecommendationDecider recommendationDecider(Weak weak, std::string hostName);
  static Task<> steamGamesTask(Weak weak, Task<Identity> identityTask, core::ZYLDiscoveredHost host);
  static Task<> steamArtworkTask(Weak weak, Task<Identity> identityTask, core::ZYLDiscoveredHost host,
                                 std::string gameID, std::string key);
  void installSteamArtwork(std::vector<std::uint8_t> artwork, std::string gameID);

  // ---- Local desktop sessions (coordinator_local_desktop.cpp) ----
  using DesktopSession = std::shared_ptr<LocalDesktopSessionPort>;
  void prepareLocalDesktop(core::ZYLDiscoveredHost host);
  void startLocalDesktop(core::ZYLDiscoveredHost host, std::optional<core::ZYLLocalFirstStream> firstStream,
                         std::optional<LocalDesktopSessionPort::UnlockedSession> resume,
                         std::optional<core::ZYLLocalTrustRecord> expectedPeer,
                         std::optional<ZYLStreamingSettingsDraft> previousSettings);
  Task<> finishLocalDesktop(DesktopSession session, core::ZYLLocalDesktopEnd outcome,
                            std::optional<std::string> error);
  void fenceLocalDesktop(const DesktopSession& session);
  void stopLocalDesktop();
  static Task<> prepareDesktopTask(Weak weak, Task<Identity> identityTask, core::ZYLDiscoveredHost host,
                                   std::string noticeID);
  // Steps 2 to 5 of the start off the main queue: the stored record, the
  // identity and the session; then its install.
  static Task<> startDesktopTask(Weak weak, Task<Identity> identityTask, core::ZYLDiscoveredHost host,
                                 std::optional<core::ZYLLocalFirstStream> firstStream,
                                 std::optional<LocalDesktopSessionPort::UnlockedSession> resume,
                                 std::optional<core::ZYLLocalTrustRecord> expectedPeer,
                                 ZYLStreamingSettingsDraft settings);
  static Task<> desktopSessionTask(Weak weak, DesktopSession session, core::ZYLDiscoveredHost host,
                                   core::ZYLLocalTrustRecord record,
                                   std::optional<LocalDesktopSessionPort::UnlockedSession> resume,
                                   ZYLStreamingSettingsDraft settings);
  static Task<> finishDesktopTask(Weak weak, DesktopSession session, core::ZYLLocalDesktopEnd outcome,
                                  std::optional<std::string> error);
  static Task<> stopDesktopTask(Weak weak, DesktopSession session);
  static Task<bool> keyboardTask(Weak weak, core::UUID generation, std::string operation,
                                 std::optional<std::int64_t> scan, bool shifted);
  // The session is this attempt's, not fenced, and its task not cancelled.
  bool desktopCurrent(const DesktopSession& session) const {
    return localDesktopAttempt_ == session && !stoppingDesktop_;
  }

  // ---- Game controllers (coordinator_game_controllers.cpp) ----
  void startGameControllers();
  void endControllerSession();
  // Each reaches the controller runtime when one exists.
  void stopControllerOutput();
  void beginControllerSession();
  void handleControllerOutput(const core::ZYLGamepadOutput& output);

  // ---- Fields, in declaration order ----
  Presentation presentation_;
  const std::shared_ptr<ZYLVideoDisplay> videoDisplay_;
  const Scanner scanner_;
  platform::UserDefaults defaults_;
  const std::shared_ptr<core::ZYLTrustStore> trustStore_;
  platform::NotificationCenter::Token trustObserver_;
  core::ZYLReceiverMediaCapabilities receiverMediaCapabilities_;
  std::string localDeviceID_;
  ZYLUIRole role_;
  core::ZYLDiscoverySnapshot snapshot_;
  bool started_ = false;
  std::shared_ptr<core::ZYLLocalDiscoveryLifecycle> localDiscovery_;
  bool networkRefreshPending_ = false;
  std::optional<Task<>> codecStartupTask_;
  std::string scanGeneration_;
  bool hasDiscoverySnapshot_ = false;
  std::optional<Task<>> scanTask_;
  std::optional<Task<>> pairingTask_;
  std::optional<Task<>> launchTask_;
  DesktopSession localDesktopAttempt_;
  // The host of localDesktopAttempt_, whose card its finish puts back online.
  std::string localDesktopHostID_;
  bool stoppingDesktop_ = false;
  std::optional<Task<>> diagnosticsTask_;
  std::optional<Task<>> cameraInvitationExpiryTask_;
  std::optional<Task<>> receiverTask_;
  std::optional<ZYLPendingPairing> pendingPairing_;
  std::optional<core::ZYLLocalPairingReview> pendingLocalReview_;
  std::optional<core::ZYLIdentityChange> pendingIdentityChange_;
  std::optional<platform::OneShot<bool>> pendingResolutionDecision_;
  std::shared_ptr<core::ZYLReceiverService> receiverService_;
  std::shared_ptr<core::ZYLHostInvitationService> hostInvitationService_;
  std::shared_ptr<core::ZYLStreamReceiver> streamReceiver_;
  std::shared_ptr<ZYLGameControllerRuntime> gameControllers_;
  // The artwork cache's limits; the cache itself comes with the Steam library.
  struct ArtworkCacheLimits {
    std::int64_t totalCost = 0;
    std::int64_t count = 0;
  } steamArtworkCacheLimits_;
  ZYLSteamArtworkCache steamArtworkCache_{static_cast<std::size_t>(kArtworkCacheTotalCost),
                                         static_cast<std::size_t>(kArtworkCacheCountLimit)};
  std::map<std::string, Task<>> steamArtworkTasks_;
  std::string touchControlMode_ = "directTouch";
  std::optional<ZYLTrackpadPointer> trackpadPointer_;
  std::string decoderDiagnostic_;
  std::map<std::string, std::string> accessCodes_;
  std::string receiverAccessCode_;
  // Given once, by the identity's one attempt.
  std::optional<platform::OneShot<IdentityOutcome>> identityResult_;

  // Not of the table: what the product takes from the machine, and which
  // trust-store read may still land (a later one wins).
  Environment environment_;
  std::uint64_t trustedDevicesRequest_ = 0;
  // The service's stream and stop requests wait here for the main queue;
  // closed when the coordinator goes, so none waits for it any longer.
  const std::shared_ptr<ZYLMainQueueWaits> serviceWaits_ = ZYLMainQueueWaits::create(kServiceAnswerBound);
};

}  // namespace zyl::ui
