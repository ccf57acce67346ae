#pragma once
// The host's session broker inside the application process. It owns the
// engine worker proxy, the display-mode coordinator, the prepared
// application, the desktop-session broker with its input server, the
// control server (TLS), the discovery responder (UDP) and the local access
// handler, and keeps the one host activity the quit sequence names.
//
// Shared-owned (create()): everything the owned objects call back holds the
// service weakly and answers a fixed fallback once it is gone. Each of the
// six locks guards one group of fields and is held only around their
// access: never two at once, never across a hook, a worker request or a
// broker call (the broker calls in while holding its own lock, so its lock
// always comes first).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/display_service.hpp"
#include "platform/json.hpp"
#include "platform/launcher/application_workspace.hpp"
#include "platform/notification_center.hpp"
#include "platform/published.hpp"
#include "platform/serial_queue.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"
#include "stream-host/desktop-broker/desktop_host_service.hpp"
#include "stream-host/desktop-input/mac_desktop_input_server.hpp"
#include "stream-host/desktop/mac_input_injector.hpp"
#include "stream-host/engine/display-modes/display_mode_coordinator.hpp"
#include "stream-host/engine/engine_process_proxy.hpp"
#include "stream-host/engine/network/discovery_responder.hpp"
#include "stream-host/engine/network/host_control_server.hpp"
#include "stream-host/profile/stream_enumerations.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/secure_http_client.hpp"
#include "stream-host/service/application_session.hpp"
#include "stream-host/service/host_service_api.hpp"
#include "stream-host/service/local_intents.hpp"
#include "stream-host/service/receiver_answers.hpp"

namespace zyl::smart {
class ZYLSmartOwnedSession;
}  // namespace zyl::smart

namespace zyl::host {

// Smart-engine types stay out of this header: it is included next to
// toolkit headers whose macros their dependencies would meet.
class ZYLSmartHostMedia;
struct ScreenCaptureSystem;

// The one bound host activity: a cast to a receiver, a desktop session, or
// a media session the worker runs.
struct HostSessionBinding {
  std::string id;       // a lower-case UUID
  std::string address;  // the peer's; empty without one
  std::string accessCode;
  std::string name;
  friend bool operator==(const HostSessionBinding&, const HostSessionBinding&) = default;
};

class HostService final : public HostServiceApi, public std::enable_shared_from_this<HostService> {
 public:
  using TVInfo = zyl::host::TVInfo;

  // What the system provides; tests replace it.
  struct System {
    std::function<bool()> consoleAvailable;      // none: MacDesktopInputInjector::consoleAvailable
    std::function<bool()> accessibilityTrusted;  // none: XTest on $DISPLAY
    // What each desktop lease's input posts through, one a lease; none:
    // MacInputInjector() (XTest on $DISPLAY, the system's displays and HID).
    std::function<std::unique_ptr<MacInputInjector>()> inputInjector;
    // The display reconfiguration counter; none: DesktopDisplayChanges
    // (nothing from it: changes cannot be watched).
    std::function<std::optional<std::uint64_t>()> displayRevision;
    // A display's geometry; throws when inactive. None: the system's.
    std::function<DesktopDisplayGeometry(std::uint32_t display)> geometry;
    std::function<bool()> steamAvailable;  // none: MacApplicationLaunch::steamAvailable
    // The encoder evidence of a capability request; none: ZYLSmartCodecEvidence::report.
    std::function<platform::Json(const platform::Json& request, const std::string& host, const std::string& desktop,
                                 bool rtp, StreamEncoderMode mode, const RuntimeCodecProfile& trial,
                                 std::uint16_t allowed)>
        evidence;
    // Whether this machine's codec inspection is still running; none:
    // RuntimeVideoCapabilities::inspectionChecking.
    std::function<bool()> codecsInspecting;
    // Whether the WebRTC library is loaded, and the codec bits it offers;
    // none: ZYLSmartSession::available and codecMask.
    std::function<bool()> smartAvailable;
    std::function<std::uint16_t()> smartCodecMask;
    // What smart sessions capture from; none: the X display and the machine's audio.
    std::shared_ptr<const ScreenCaptureSystem> smartCapture;
    // One session broker command of a route; none: ZYLSmartBroker::call.
    std::function<platform::Json(const std::shared_ptr<smart::ZYLSmartBroker>& broker, const platform::Json& command)>
        brokerCall;
    // The host trust store's generation; none: ZYLTrustStore::shared().generation().
    std::function<std::uint64_t()> trustGeneration;
    // Draws a cast's session token, nothing when the generator fails; none:
    // the system's secure random source.
    std::function<std::optional<std::uint64_t>()> castRandom;
    // The spatial upscaler can be made; none: spatialUpscalerAvailable().
    std::function<bool()> upscalerAvailable;
  };

  struct Options {
    std::uint16_t controlPort = HostControlServer::kPort;
    std::uint16_t inputPort = ExtensionWire::port;
    std::uint16_t receiverPort = 28001;  // receivers' HTTP API, players' and televisions' alike
    DiscoveryResponder::Network discovery = DiscoveryResponder::standardNetwork();
    std::string workerExecutable = "/proc/self/exe";
    std::shared_ptr<platform::MacApplicationWorkspace> workspace;  // none: the system's
    // The host's TLS identity; none: ZYLDeviceIdentity::loaded().
    std::function<const ZYLDeviceIdentity&()> identity;
    std::optional<std::filesystem::path> localStoreRoot;  // none: the store's default folder
    std::string controlAddress = "0.0.0.0";
    std::string inputAddress = "::";
    std::shared_ptr<platform::DisplayService> displays;  // none: the system's
    DesktopHostService::Settings desktop;
    System system;
  };

  static std::shared_ptr<HostService> create();
  static std::shared_ptr<HostService> create(Options options);
  ~HostService() override;
  HostService(const HostService&) = delete;
  HostService& operator=(const HostService&) = delete;

  // The start-up sequence on the calling thread; throws the first failing
  // step's error. A later call after a success returns at once.
  void start();
  void start(StartCompletion completion) override;

  void armForReceiver(const std::string& accessCode, const StreamProfile& profile,
                      ReceiverConnectionMode receiverMode) override;
  void updateAudio(float volume, bool muted) override;
  // Never waits: the arm and the input server as they are now, over the
  // devices the system and the worker last said they offer.
  int desktopInputsAvailable() override;
  platform::Published<HostServiceSnapshot>& state() override { return state_; }

  void engineTelemetry(std::function<void(EngineTelemetry)> completion) override;
  void gamepadStatus(std::function<void(MacGamepadBackendStatus)> completion) override;
  void hasConfiguredSession(std::function<void(bool)> completion) override;
  void setGamepadProfile(MacGamepadProfileSelection selection, std::function<void(bool)> completion) override;
  void testGamepads(std::function<void(bool)> completion) override;
  void resetGamepads() override;
  void disarmReceiverIfIdle() override;
  void clearPassiveArm() override;
  void stopDesktopFromUI(const std::string& session, const std::string& generation,
                         std::function<void(bool)> completion) override;

  // The display the host would stream; smart error "desktop_not_ready"
  // without a display passive arm.
  DesktopDisplayGeometry currentDesktopSource() override;
  std::vector<DesktopHostLease> desktopLeases() override;
  void decideLocal(const std::string& requestID, bool approve, std::optional<int> inputs) override;
  void cancelIntent(const std::string& intent) override;
  std::shared_ptr<ZYLLocalAccess> localAuthority() override { return localAccess(); }
  std::vector<ZYLLocalRecord> localRecords() override;
  void acceptInputStream(std::shared_ptr<smart::ZYLSmartByteStream> stream, const std::string& key,
                         const std::string& address) override;
  // The same for the timer: cached per reconfiguration and display; none on
  // any failure. Only on the lifecycle queue (and in tests).
  std::optional<DesktopDisplayGeometry> desktopGeometryForTick();

  // Remembers the first stream the host allowed to `record` from `source`
  // until `deadline` (uptime seconds) with `inputs`, under the id of its
  // request. Smart error "request_ended" when it cannot be kept.
  void registerLocalIntent(const std::string& id, const ZYLLocalRecord& record, const DesktopDisplayGeometry& source,
                           double deadline, int inputs);
  // The intent of that id (a copy), for diagnostics and tests.
  std::optional<LocalStreamIntent> localIntent(const std::string& id) const;

  // Told the first stream's request id, nonce and deadline (uptime seconds)
  // when a player accepts one while pairing.
  using FirstStreamAccepted = std::function<void(const std::string& requestId, const std::string& nonce, double deadline)>;
  // Dials the player's local access listener at `address` and `port` and
  // pairs with it, asking for a first stream of `firstSource` with
  // `firstInputs` when the player has no trust record here yet; waits up to
  // 120 s of uptime while the player's user decides. Returns the stored
  // record. Blocking: never on the main queue or the lifecycle queue.
  // Smart errors "request_ended", "local_not_ready", "trust_changed",
  // "scope_denied" and the player's refusal word ("pending" once the time is
  // up); ZYLSecureControlError::identityChanged for a player known under
  // another key or presenting one; exchange, store and record errors pass
  // through. Once a request went out, every failure withdraws it at the player.
  ZYLLocalRecord pairLocal(const std::string& address, std::uint16_t port, const std::optional<ZYLLocalRecord>& expected,
                           const std::optional<std::string>& expectedID, const smart::ZYLSmartFence& fence,
                           const std::optional<DesktopDisplayGeometry>& firstSource = std::nullopt,
                           int firstInputs = 0, const FirstStreamAccepted& firstAccepted = {});
  // Asks the player to stream the current desktop source with `inputs`,
  // pairing first; on the player's consent registers the local stream
  // intent its "requestSession" will name, and commits. Returns once the
  // player committed. Blocking, like pairLocal; adds "source_changed" and
  // the source's own error ("desktop_not_ready").
  void requestLocalStream(const std::string& address, std::uint16_t port, const std::optional<ZYLLocalRecord>& expected,
                          const std::optional<std::string>& expectedID, const std::optional<std::string>& expectedSource,
                          int inputs, const smart::ZYLSmartFence& fence);
  // The same on a background thread, completing on the main queue.
  void pairLocal(std::string address, std::uint16_t port, std::optional<ZYLLocalRecord> expected,
                 std::optional<std::string> expectedID, std::shared_ptr<smart::ZYLSmartFence> fence,
                 PairCompletion completion) override;
  void requestLocalStream(std::string address, std::uint16_t port, std::optional<ZYLLocalRecord> expected,
                          std::optional<std::string> expectedID, std::optional<std::string> expectedSource, int inputs,
                          std::shared_ptr<smart::ZYLSmartFence> fence, StreamCompletion completion) override;

  // Casting to a television receiver (host_service_cast.cpp).
  void cast(std::string tvAddress, std::string accessCode, StreamProfile profile, ReceiverConnectionMode receiverMode,
            bool requestTakeover, std::string launchMode, std::optional<std::uint64_t> authorizationEpoch,
            CastCompletion completion) override;

  // Television tests (host_service_tv_tests.cpp, host_service_tv_stability.cpp).
  void benchmarkTV(std::string tvAddress, std::string accessCode, StreamProfile baseProfile,
                   BenchmarkProgress progress, TVTestCompletion<TVBenchmarkReport> completion) override;
  void testNetwork(std::string tvAddress, std::string accessCode,
                   TVTestCompletion<NetworkTestReport> completion) override;
  void analyzeAudio(std::string tvAddress, std::string accessCode,
                    TVTestCompletion<AudioAnalysisReport> completion) override;
  void testSpeakers(std::string tvAddress, std::string accessCode, TVTestCompletion<std::int64_t> completion) override;
  void runRecoveryProbe(std::function<void(RecoveryProbeReport)> completion) override;
  void testStability(std::string tvAddress, std::string accessCode, StreamProfile profile,
                     std::int64_t durationSeconds, StabilityProgress progress,
                     TVTestCompletion<StabilityTestReport> completion) override;

  // Ends the cast on the receiver at `tvAddress` and tears the host side
  // down; the "/v1/stop" outcome reaches `completion` on the main queue
  // once the prepared application stopped.
  void stop(std::string tvAddress, std::string accessCode, ReceiverStopCompletion completion) override;

  // The quit sequence (host_service_quit.cpp); completions on the main queue.
  void freezeForQuit(std::optional<std::string> expectedID, std::function<void(bool)> completion) override;
  void thawAfterQuit() override;
  void stopForQuit(std::string expectedID, std::function<void(bool)> completion) override;
  void shutdownForQuit(std::function<void()> completion) override;
  bool quitFenced() const override;

  // Clears the bound activity (nothing = whichever, unless one is ending).
  void finishActivity(const std::optional<std::string>& id);
  void finishStoppedCast(const std::string& tvAddress, const std::string& accessCode);
  bool canCommit(const std::string& id);
  std::string desktopEngineName() const;
  bool smartStreaming() const;

  // Re-arms the worker for the last receiver unless a quit or a desktop
  // request stands in the way.
  void restorePassiveArm();

  // Internet routes (host_service_internet.cpp), for the internet session
  // coordinator. All run on the caller's thread.
  std::shared_ptr<ZYLSmartHostRoute> registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                                                      std::shared_ptr<smart::ZYLSmartBroker> broker,
                                                      const std::string& label) override;
  void internetEvent(const std::shared_ptr<ZYLSmartHostRoute>& route, const platform::Json& event) noexcept override;
  void activateInternet(const std::shared_ptr<ZYLSmartHostRoute>& route, const platform::Json& transcript) override;
  void closeInternet(const std::shared_ptr<ZYLSmartHostRoute>& route) noexcept override;
  void decideInternet(const std::shared_ptr<ZYLSmartHostRoute>& route, const std::string& request,
                      bool approve) override;
  InternetReply internetControl(const std::shared_ptr<ZYLSmartHostRoute>& route,
                                const platform::Json& request) override;
  void checkInternetIntent(const std::shared_ptr<ZYLSmartHostRoute>& route) noexcept override;
  // The registered routes' count, for tests and diagnostics.
  std::size_t internetRouteCount() const;
  // Whether a smart session is owned under that authorization generation.
  bool ownsSmartSession(const std::string& generation) const;

  // User-interface hooks.
  void setOnStatus(std::function<void(const std::string&)> hook) override;
  void setOnSessionStarted(std::function<void()> hook) override;
  void setOnSessionEnded(std::function<void()> hook) override;
  void setOnRemoteCastAccepted(std::function<void(const std::string&, const std::string&, const std::string&)> hook) override;
  void setOnApplicationState(std::function<void(const MacApplicationSessionState&)> hook) override;
  void setOnDesktopProfile(std::function<void(const StreamProfile&)> hook) override;
  void setOnDesktopChanged(std::function<void()> hook) override;
  void setActivityChanged(std::function<void()> hook);

  // The computer's name as peers are sent it: folded to printable ASCII,
  // blanks collapsed, at most 120 characters, "Linux" when nothing is left.
  static std::string wireHostName(std::string_view name);

  const std::string& hostID() const override { return hostID_; }
  // For the owner's tests and diagnostics.
  const std::shared_ptr<DesktopHostService>& desktop() const { return desktop_; }
  const std::shared_ptr<EngineProcessProxy>& engine() const { return engine_; }
  std::optional<HostSessionBinding> activity() const;
  // The control server's bound port while it runs.
  std::optional<std::uint16_t> controlPort() const { return control_->port(); }
  bool desktopInputListening() const { return desktopInput_->listening(); }
  bool discoveryRunning() const { return discovery_->running(); }
  // The 250 ms timer runs.
  bool timerRunning() const { return timerRunning_.load(); }
  std::uint64_t ticks() const { return ticks_.load(); }

 private:
  friend struct HostServiceDesktopTestAccess;  // queues, locks and fields the desktop tests arrange

  struct PassiveArm {
    std::uint64_t token = 0;
    std::string code;
    StreamProfile profile;
    ReceiverConnectionMode receiverMode = ReceiverConnectionMode::physicalTV;
  };
  struct DesktopActivity {
    std::string binding;
    std::string session;
    std::string generation;
  };
  struct TickGeometry {
    std::uint64_t revision = 0;
    DesktopDisplayGeometry value;
  };
  // The one quit stop in flight or last finished.
  struct StopJob {
    std::string id;
    std::optional<bool> result;
    std::vector<std::function<void(bool)>> waiters;
  };

  // The television receiver client (host_service_receiver.cpp). Blocking:
  // background queues only.
  //
  // One request to the receiver's API; the body of a 2xx answer. "ZYLHost"
  // code 2 for an address without a local IPv4 route (nothing sent); with
  // `code` (even empty) the access code is resolved and sent as bearer, and
  // a 403 "pairing_required" pairs once and sends once more; refusals throw
  // what receiverRefusal() names; transport and pairing errors pass through.
  platform::Bytes request(const std::string& tvAddress, const std::string& method, const std::string& path,
                          const std::optional<std::string>& code, const std::optional<platform::Json>& body,
                          const std::optional<platform::Bytes>& rawBody, std::chrono::duration<double> timeout);
  // "/v1/info" without a code; "ZYLHost" code 4 when it does not decode.
  TVInfo tvInfo(const std::string& tvAddress);
  // The four-character code to send: the supplied one (trimmed, upper-
  // cased), else the one remembered for the address, pairing first where
  // the receiver is not pinned or nothing was supplied. Remembers what it
  // returns; ZYLSecureControlError::invalidResponse for any other length.
  std::string resolveAccessCode(const std::string& tvAddress, const std::string& provided);
  std::string receiverHostName() const;
  void pairReceiver(const std::string& tvAddress, const std::string& code);

  // Casting (host_service_cast.cpp). A cast's values once its activity is claimed.
  struct CastRequest {
    std::string tvAddress;
    std::string accessCode;
    StreamProfile profile;
    ReceiverConnectionMode receiverMode = ReceiverConnectionMode::physicalTV;
    bool requestTakeover = false;
    std::string launchMode;
    std::uint64_t epoch = 0;
    std::string binding;  // the activity id
  };
  // Reports a cast's outcome once, on the main queue; a failure finishes the
  // activity first.
  using CastReport = std::function<void(std::exception_ptr error)>;
  std::uint64_t trustGeneration() const;
  void beginCast(CastRequest request, CastReport report);
  // The cast work on a global queue; throws the first failing step's error.
  void castWork(CastRequest& request, std::uint64_t attempt);
  // On the lifecycle queue: the worker configured and the receiver asked.
  void commitCast(const CastRequest& request, const StreamProfile& profile, std::uint64_t token,
                  const std::string& hostAddress);
  void launchCast(const CastRequest& request, CastReport report);
  void castWatchdog(std::uint64_t attempt);
  void castFailed(const std::string& binding, std::exception_ptr error, CastReport report);

  // The television tests' blocking bodies (host_service_tv_tests.cpp).
  // Throws the benchmark's failure after stopping and re-arming.
  TVBenchmarkReport runBenchmark(const std::string& tvAddress, const std::string& accessCode,
                                 const StreamProfile& baseProfile, const BenchmarkProgress& progress);
  // The receiver's "/v1/capabilities" as a snapshot; "ZYLHost" 10 when it
  // does not decode.
  TVCapabilitySnapshot benchmarkCapabilities(const std::string& tvAddress, const std::string& accessCode);
  // One profile streamed and measured, or refused by the receiver; nothing
  // when the receiver could not be asked to cast.
  std::optional<TVBenchmarkResult> benchmarkProfile(const std::string& tvAddress, const std::string& accessCode,
                                                    const std::string& hostAddress, const StreamProfile& stream,
                                                    const TVBenchmarkProfile& profile);
  // Asks the receiver to stop (errors ignored) and ends the worker's session.
  void stopBenchmarkSession(const std::string& tvAddress, const std::string& accessCode);
  NetworkTestReport runNetworkTest(const std::string& tvAddress, const std::string& accessCode);
  // (host_service_tv_stability.cpp) Waits up to 12 s for the receiver's
  // media session ("ZYLStability" 1 without one), then measures.
  StabilityTestReport measureStability(std::int64_t targetFPS, std::int64_t durationSeconds,
                                       const StabilityProgress& progress);

  // The quit sequence's steps on the lifecycle queue.
  void freeze(const std::optional<std::string>& expectedID, const std::function<void(bool)>& completion);
  void stopBound(const std::string& expectedID, std::function<void(bool)> completion);
  void finishStop(const std::string& id, bool success);
  void shutdown(std::function<void()> completion);
  std::shared_ptr<ZYLLocalAccess> localAccess() const;

  explicit HostService(Options options);
  void wire();
  void installEngineCallbacks();
  void prepareLocalAccess();
  platform::Json handleLine(const platform::Json& envelope, const std::string& key, const std::string& address,
                            const std::string& localAddress);
  // A "desktop" envelope's document from a trusted peer over a connection.
  ZYLLocalAccess::DesktopAnswer localDesktop(const platform::Json& document, const ZYLLocalRecord& record,
                                             const std::string& intent, int inputs, const std::string& key,
                                             const std::string& address, const std::string& localAddress);
  // The capability document for the player `receiver` (local: over its
  // trust record; none: over the internet). Throws smart errors (the
  // engine's words, "desktop_not_ready") or DesktopWire failures.
  platform::Json connectionCapabilities(const std::string& receiver, const platform::Json& request,
                                        const std::optional<ZYLLocalRecord>& local);
  // Forgets the intent of that id and ends what the broker holds for it;
  // harmless when there is none.
  void withdrawLocalIntent(const std::string& id);
  // The local access handler's store; "local_not_ready" before start().
  std::shared_ptr<ZYLLocalStore> pairingStore() const;
  // The desktop source can be read and is still `source`.
  bool sourceStill(const DesktopDisplayGeometry& source);
  // Expects localIntentLock_ to be held.
  void validateLocalIntent(const std::string& id, const ZYLLocalRecord& record, const platform::Json& payload,
                           int inputs);
  void rollBackControlFailure();
  void scheduleTick(platform::Nanoseconds deadline);
  // The input devices on offer (host_service_input_offer.cpp): the console,
  // the accessibility trust and the worker's game controllers, asked on the
  // engine request queue, never under a lock, and published for the callers
  // that hold one. Once at start-up (waited for), then every few seconds
  // and whenever the worker was lost or its controllers were set up anew.
  void startInputOffer();
  void refreshInputOffer();
  void scheduleInputOffer(platform::Nanoseconds deadline);
  struct InputOffer {
    int devices = 0;    // 1 pointer, 2 keyboard, 4 gamepad
    bool held = false;  // none, because the login session is locked
  };
  InputOffer askInputOffer() const;
  // Publishes `offer`, and the service's state with it when it changed.
  void takeInputOffer(InputOffer offer);
  void workerLost();
  void desktopEvent(const std::string& generation, bool started);
  // Desktop sessions (host_service_desktop.cpp): the broker's start and stop
  // hooks, queued on the lifecycle queue and completed there.
  void startDesktop(const DesktopHostLease& lease, DesktopHostService::StartCompletion completion);
  void startSmartDesktop(const DesktopHostLease& lease, DesktopHostService::StartCompletion completion);
  void stopDesktop(const DesktopHostLease& lease, DesktopHostService::StopCompletion completion);
  // true: started and acknowledged; false: nothing committed; nothing: the
  // worker holds the session and the broker must stop it.
  std::optional<bool> startNativeDesktop(const DesktopHostLease& lease);
  void announceDesktop(const StreamProfile& profile, const DesktopHostLease& lease);
  // One request to the lease's player receiver API; nothing on any failure.
  std::optional<ZYLSecureHTTPResponse> callReceiver(const DesktopHostLease& lease, const char* method,
                                                    const char* path, std::optional<platform::Bytes> body) const;
  // "/v1/info" names the lease's player, ready.
  bool receiverIdentified(const DesktopHostLease& lease) const;
  // "/v1/zyl-cast" with `start` is acknowledged for the lease's authorization.
  bool receiverAccepted(const DesktopHostLease& lease, const platform::Json& start) const;
  void stopNativeDesktop(const DesktopHostLease& lease, const DesktopHostService::StopCompletion& completion);
  // Smart desktop sessions (host_service_smart*.cpp).
  struct SmartStart;
  struct SmartHost {
    std::shared_ptr<smart::ZYLSmartOwnedSession> session;
    std::shared_ptr<ZYLSmartHostMedia> media;
  };
  // Steps 2 to 14 of a smart start; throws into the failure path.
  void runSmartStart(const std::shared_ptr<SmartStart>& start);
  void failSmartStart(const std::shared_ptr<SmartStart>& start, DesktopHostService::StartCompletion completion);
  void stopSmartDesktop(const DesktopHostLease& lease, SmartHost host, DesktopHostService::StopCompletion completion);
  std::optional<SmartHost> smartHost(const std::string& generation) const;
  // Removes the entry of `generation` when it is still `session`'s.
  void forgetSmartHost(const std::string& generation, const smart::ZYLSmartOwnedSession* session);
  // The session's events and the player's data channels.
  void smartEvent(const DesktopHostLease& lease, const platform::Json& event);
  void smartStream(const std::shared_ptr<SmartStart>& start, const std::string& kind,
                   std::shared_ptr<smart::ZYLSmartByteStream> stream);
  void serveSmartControl(const DesktopHostLease& lease, const std::shared_ptr<smart::ZYLSmartByteStream>& stream);
  void smartSessionStarted();
  std::uint16_t smartMask();
  void smartFence(const std::string& generation);
  platform::Json smartExchange(const platform::Json& frame, const DesktopHostLease& lease, const std::string& key);
  platform::Json callBroker(const std::shared_ptr<ZYLSmartHostRoute>& route, const platform::Json& command) const;
  std::shared_ptr<ZYLSmartHostRoute> internetRoute(const std::string& access) const;
  // The route's leases in the broker's reconciled snapshot order.
  std::vector<DesktopHostLease> routeLeases(const ZYLSmartHostRoute& route);
  std::unique_ptr<MacDesktopInput> makeInput(const DesktopHostLease& lease);
  bool trusted(const DesktopHostPeer& peer);
  std::optional<StreamSourceDescriptor> passiveSource();
  DesktopDisplayGeometry geometry(std::uint32_t display) const;
  std::optional<std::uint64_t> displayRevision() const;
  void sessionStarted();
  void sessionEnded();
  // Desktop requests or the local request table changed (main queue).
  void desktopChanged();
  void republish();
  const ZYLDeviceIdentity& identity() const;

  const Options options_;
  const std::shared_ptr<EngineProcessProxy> engine_;                  // 1
  const std::shared_ptr<DisplayModeCoordinator> displayModeCoordinator_;  // 2
  const std::shared_ptr<MacApplicationSession> applicationSession_;   // 3
  const std::string hostID_;                                          // 4

  mutable std::mutex attemptLock_;         // 5: castAttempt_ … endingBinding_, desktopActivity_
  mutable std::mutex passiveLock_;         // 6: passiveArm_
  mutable std::mutex receiverAccessLock_;  // 7: receiverAccessCodes_
  std::uint64_t castAttempt_ = 0;
  bool quitFenced_ = false;
  std::optional<HostSessionBinding> activityBinding_;
  std::optional<std::string> endingBinding_;
  std::map<std::string, std::string> receiverAccessCodes_;
  std::optional<PassiveArm> passiveArm_;
  std::optional<DesktopActivity> desktopActivity_;
  std::optional<TickGeometry> desktopGeometry_;  // lifecycle queue only
  std::optional<StopJob> stopJob_;               // lifecycle queue only
  mutable std::mutex smartLock_;                 // 20: smartHosts_, internetRoutes_
  std::map<std::string, SmartHost> smartHosts_;  // by authorization generation
  std::map<std::string, std::shared_ptr<ZYLSmartHostRoute>> internetRoutes_;  // by access id, at most 8

  mutable std::mutex hooksLock_;  // guards the hooks below
  std::function<void()> activityChanged_;
  std::function<void(const StreamProfile&)> onDesktopProfile_;
  std::function<void()> onDesktopChanged_;
  std::function<void(const std::string&)> onStatus_;
  std::function<void()> onSessionStarted_;
  std::function<void()> onSessionEnded_;
  std::function<void(const std::string&, const std::string&, const std::string&)> onRemoteCastAccepted_;
  std::function<void(const MacApplicationSessionState&)> onApplicationState_;

  platform::NotificationCenter::Token localPolicyObserver_;
  mutable std::mutex localAuthorityLock_;  // 27
  std::shared_ptr<ZYLLocalStore> localStore_;  // the handler's store
  std::shared_ptr<ZYLLocalAccess> localAuthority_;
  mutable std::mutex localIntentLock_;  // 29: localIntents_
  LocalIntentTable localIntents_;

  std::shared_ptr<DesktopHostService> desktop_;
  std::unique_ptr<MacDesktopInputServer> desktopInput_;
  std::unique_ptr<DiscoveryResponder> discovery_;
  std::unique_ptr<HostControlServer> control_;

  std::mutex statusLock_;  // guards status_ and desktopChanges_
  std::string status_;
  std::uint64_t desktopChanges_ = 0;
  platform::Published<HostServiceSnapshot> state_;

  // Console, trust and controllers as a device mask, 0 until first asked.
  platform::Published<int> inputOffer_{std::make_shared<const int>(0)};
  std::atomic<bool> inputHeld_ = false;
  std::atomic<bool> inputOfferQueued_ = false;

  std::atomic<int> startState_ = 0;  // 0 idle, 1 starting, 2 started
  std::atomic<bool> timerRunning_ = false;
  std::atomic<std::uint64_t> ticks_ = 0;
  platform::SerialQueue serviceQueue_{"com.zyl.stream.linux.host-service"};
  // The window's engine requests, one at a time, off the main thread.
  platform::SerialQueue engineRequests_{"com.zyl.stream.linux.host-engine-requests",
                                        platform::SerialQueue::Priority::userInitiated};
  platform::SerialQueue lifecycleQueue_{"com.zyl.stream.linux.host-lifecycle",
                                        platform::SerialQueue::Priority::userInitiated};  // last: waited for first
};

}  // namespace zyl::host
