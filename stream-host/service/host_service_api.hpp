#pragma once
// What the host window uses of the host service: its start, the receiver
// it arms, live audio, the input devices on offer and the published state.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json.hpp"
#include "platform/published.hpp"
#include "stream-host/desktop-broker/desktop_host_lease.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "stream-host/codecs/recovery_probe_report.hpp"
#include "stream-host/codecs/tv_benchmark.hpp"
#include "stream-host/desktop/gamepad_backend_status.hpp"
#include "stream-host/desktop/gamepad_profile.hpp"
#include "stream-host/sender/engine_telemetry.hpp"
#include "stream-host/profile/stream_profile.hpp"
#include "stream-host/desktop/desktop_display_geometry.hpp"
#include "stream-host/secure-control/local_record.hpp"
#include "stream-host/service/application_session_state.hpp"
#include "stream-host/service/tv_reports.hpp"

namespace zyl::smart {
class ZYLSmartBroker;
class ZYLSmartByteStream;
class ZYLSmartInternetSession;
}  // namespace zyl::smart

namespace zyl::host {

class ZYLLocalAccess;
class ZYLSmartHostRoute;

// One immutable view of the service, republished after every change the
// window shows.
struct HostServiceSnapshot {
  struct Activity {
    std::string id;  // the activity's UUID text
    std::string name;
    std::string address;
    bool ending = false;
    friend bool operator==(const Activity&, const Activity&) = default;
  };
  std::optional<Activity> activity;
  std::string status;        // the last status text
  std::string desktopEngineName;
  bool smartStreaming = false;
  std::optional<MacApplicationSessionState> applicationState;
  std::uint64_t desktopChanges = 0;  // counts desktop request and session changes
  // The devices the host itself can drive now, whatever a player is
  // offered: 1 pointer, 2 keyboard, 4 gamepad.
  int inputOffer = 0;
  // The login session is locked: the host takes no input until it is unlocked.
  bool inputHeld = false;
};

class HostServiceApi {
 public:
  // Empty on success, else the first failing step's error.
  using StartCompletion = std::function<void(std::exception_ptr error)>;

  virtual ~HostServiceApi() = default;

  // Brings the servers, the worker and the timer up off the caller's
  // thread; `completion` runs on the main queue.
  virtual void start(StartCompletion completion) = 0;
  virtual void armForReceiver(const std::string& accessCode, const StreamProfile& profile,
                              ReceiverConnectionMode receiverMode) = 0;
  // Returns at once; the worker is told off the caller's thread.
  virtual void updateAudio(float volume, bool muted) = 0;
  // The input device mask desktop players can be offered now. Answers at
  // once from what the system and the engine worker last said.
  virtual int desktopInputsAvailable() = 0;
  virtual platform::Published<HostServiceSnapshot>& state() = 0;

  // Requests to the engine worker. Each returns at once; the worker's
  // answer, or the proxy's fallback when the worker does not answer in
  // time, reaches `completion` on the main queue.
  virtual void engineTelemetry(std::function<void(EngineTelemetry)> completion) = 0;
  virtual void gamepadStatus(std::function<void(MacGamepadBackendStatus)> completion) = 0;
  virtual void hasConfiguredSession(std::function<void(bool)> completion) = 0;
  virtual void setGamepadProfile(MacGamepadProfileSelection selection, std::function<void(bool)> completion) = 0;
  virtual void testGamepads(std::function<void(bool)> completion) = 0;
  virtual void resetGamepads() = 0;
  virtual void disarmReceiverIfIdle() = 0;
  // Forgets the passive receiver arm (under the passive lock); the worker
  // is not told.
  virtual void clearPassiveArm() = 0;
  // Stops the desktop session of that id and authorization generation the
  // host user chose; `completion` learns on the main queue whether it stopped.
  virtual void stopDesktopFromUI(const std::string& session, const std::string& generation,
                                 std::function<void(bool)> completion) = 0;

  // Empty on success, else the first failing step's error.
  using CastCompletion = std::function<void(std::exception_ptr error)>;
  // Claims the host's activity for the receiver at `tvAddress`, prepares the
  // application of `launchMode`, checks the receiver and the profile, has
  // the receiver connect to the worker and launches the application. Returns
  // at once; `completion` runs exactly once, on the main queue. The activity
  // stays claimed after a success. `authorizationEpoch`: the trust generation
  // the caller saw (none: the current one).
  virtual void cast(std::string tvAddress, std::string accessCode, StreamProfile profile,
                    ReceiverConnectionMode receiverMode, bool requestTakeover, std::string launchMode,
                    std::optional<std::uint64_t> authorizationEpoch, CastCompletion completion) = 0;

  // Television tests. Each returns at once and waits off the caller's
  // thread; progress and the one completion run on the main queue, in the
  // order produced.
  template <class Value>
  using TVTestCompletion = std::function<void(std::variant<Value, std::exception_ptr> result)>;
  // (step 1…4, 4, text) before each benchmark profile.
  using BenchmarkProgress = std::function<void(int step, int total, const std::string& text)>;
  // Streams the four benchmark profiles to the receiver one after another
  // and grades each; a receiver lost midway still gives a full report.
  virtual void benchmarkTV(std::string tvAddress, std::string accessCode, StreamProfile baseProfile,
                           BenchmarkProgress progress, TVTestCompletion<TVBenchmarkReport> completion) = 0;
  // Upload speed and round trip toward the receiver.
  virtual void testNetwork(std::string tvAddress, std::string accessCode,
                           TVTestCompletion<NetworkTestReport> completion) = 0;
  // The receiver's audio route, with advice.
  virtual void analyzeAudio(std::string tvAddress, std::string accessCode,
                            TVTestCompletion<AudioAnalysisReport> completion) = 0;
  // Has the receiver play a channel test; the channels it played.
  virtual void testSpeakers(std::string tvAddress, std::string accessCode,
                            TVTestCompletion<std::int64_t> completion) = 0;
  // The worker's packet-loss recovery probe; never fails.
  virtual void runRecoveryProbe(std::function<void(RecoveryProbeReport)> completion) = 0;
  // (second, that second's telemetry) at second 1, the last and every fifth.
  using StabilityProgress = std::function<void(std::int64_t second, const EngineTelemetry& telemetry)>;
  // Casts `profile` to the receiver and watches it for `durationSeconds`
  // (at least 10), then ends the cast; the cast's refusals pass through.
  virtual void testStability(std::string tvAddress, std::string accessCode, StreamProfile profile,
                             std::int64_t durationSeconds, StabilityProgress progress,
                             TVTestCompletion<StabilityTestReport> completion) = 0;

  // Empty on success, else the receiver request's error.
  using ReceiverStopCompletion = std::function<void(std::exception_ptr error)>;
  // Ends the cast on the receiver at `tvAddress` (with its access code) and
  // the host's side of it, whether or not the receiver answers.
  virtual void stop(std::string tvAddress, std::string accessCode, ReceiverStopCompletion completion) = 0;

  // The quit sequence. Each returns at once and never throws; completions
  // run on the main queue.
  // True when `expectedID` (nothing: no activity) is still the current
  // activity; then no new activity may start and local requests are refused
  // until thawAfterQuit().
  virtual void freezeForQuit(std::optional<std::string> expectedID, std::function<void(bool)> completion) = 0;
  // The quit was cancelled: activities may start and local requests come in
  // again (those the freeze cancelled stay cancelled).
  virtual void thawAfterQuit() = 0;
  // True when the activity of that id was stopped and that is confirmed.
  // Calls for one activity share one stop and its result.
  virtual void stopForQuit(std::string expectedID, std::function<void(bool)> completion) = 0;
  // Revokes desktop sessions, stops the input server, restores the display
  // mode and the prepared application, then the control server, discovery
  // and the worker; `completion` always runs once the application stopped.
  virtual void shutdownForQuit(std::function<void()> completion) = 0;
  // Whether a quit has fenced the host, read under the attempt lock.
  virtual bool quitFenced() const = 0;

  // Dialogues with a player on the local network. Each returns at once and
  // runs on a background thread for up to about two minutes; closing
  // `fence` abandons it. The result reaches `completion` on the main queue.
  // The stored trust record of the player, or the error.
  using PairCompletion = std::function<void(std::variant<ZYLLocalRecord, std::exception_ptr> result)>;
  // Empty once the player committed the stream, else the error.
  using StreamCompletion = std::function<void(std::exception_ptr error)>;
  // Pairs with the player at `address` (`expected`: the record the caller
  // believes in; `expectedID`: the player id it saw when it has none).
  virtual void pairLocal(std::string address, std::uint16_t port, std::optional<ZYLLocalRecord> expected,
                         std::optional<std::string> expectedID, std::shared_ptr<smart::ZYLSmartFence> fence,
                         PairCompletion completion) = 0;
  // Asks the player to stream this computer's desktop with `inputs`
  // (`expectedSource`: the source generation the user saw), pairing first
  // where needed.
  virtual void requestLocalStream(std::string address, std::uint16_t port, std::optional<ZYLLocalRecord> expected,
                                  std::optional<std::string> expectedID, std::optional<std::string> expectedSource,
                                  int inputs, std::shared_ptr<smart::ZYLSmartFence> fence,
                                  StreamCompletion completion) = 0;

  // Internet sessions, as the internet session coordinator hands them over.
  // Registers the route of an accepted session; ZYLSmartError
  // "internet_host_identity" when it targets another host, "busy" with 8
  // routes or one for the same access, and the route's own errors.
  virtual std::shared_ptr<ZYLSmartHostRoute> registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                                                              std::shared_ptr<smart::ZYLSmartBroker> broker,
                                                              const std::string& label) = 0;
  // A session event ("media_ready", "native_frame", "closed", "media_ended").
  virtual void internetEvent(const std::shared_ptr<ZYLSmartHostRoute>& route, const platform::Json& event) noexcept = 0;
  // Binds the negotiated transcript to the route's approved lease;
  // "internet_permission" (the session fenced) when none may start.
  virtual void activateInternet(const std::shared_ptr<ZYLSmartHostRoute>& route, const platform::Json& transcript) = 0;
  // Fails the route's sessions, forgets the route and closes its session.
  virtual void closeInternet(const std::shared_ptr<ZYLSmartHostRoute>& route) noexcept = 0;
  // The host user's answer to the route's pending request.
  virtual void decideInternet(const std::shared_ptr<ZYLSmartHostRoute>& route, const std::string& request,
                              bool approve) = 0;
  // The reply to a player's command over the route, and the request it
  // left waiting for the user's consent.
  struct InternetReply {
    platform::Json reply;
    std::optional<DesktopHostLease> pending;
  };
  virtual InternetReply internetControl(const std::shared_ptr<ZYLSmartHostRoute>& route,
                                        const platform::Json& request) = 0;
  // Applies the route's bound stream intent to its pending requests.
  virtual void checkInternetIntent(const std::shared_ptr<ZYLSmartHostRoute>& route) noexcept = 0;

  // What the host role reads and decides for the shell. Each runs on the
  // caller's thread.
  // The host's identifier, as players and routes name it.
  virtual const std::string& hostID() const = 0;
  // Every desktop request as it stands, copied under the desktop service's lock.
  virtual std::vector<DesktopHostLease> desktopLeases() = 0;
  // The host user's decision on a pending local desktop request; nothing
  // grants what was asked and is available. DesktopWire failures unchanged.
  virtual void decideLocal(const std::string& requestID, bool approve, std::optional<int> inputs) = 0;
  // Cancels or revokes every desktop request bound to that stream intent.
  virtual void cancelIntent(const std::string& intent) = 0;
  // The display the armed profile captures; ZYLSmartError "desktop_not_ready"
  // without a display arm, the display's error when it cannot be read.
  virtual DesktopDisplayGeometry currentDesktopSource() = 0;
  // The local access handler, read under the local authority lock; nothing
  // until start() prepared it.
  virtual std::shared_ptr<ZYLLocalAccess> localAuthority() = 0;
  // Every trust record of the local access handler's store; ZYLSmartError
  // "local_not_ready" before it is prepared, the store's errors unchanged.
  // Reads files: never on the main thread.
  virtual std::vector<ZYLLocalRecord> localRecords() = 0;
  // Hands a player's byte stream to the desktop input server as an input
  // channel of the player with key fingerprint `key` at `address`.
  virtual void acceptInputStream(std::shared_ptr<smart::ZYLSmartByteStream> stream, const std::string& key,
                                 const std::string& address) = 0;

  // The window's notifications, each replacing the one before. They arrive
  // on the main queue, except where the owner calls in from elsewhere;
  // a receiver that lives on the main thread hops there itself.
  virtual void setOnStatus(std::function<void(const std::string&)> hook) = 0;
  virtual void setOnDesktopProfile(std::function<void(const StreamProfile&)> hook) = 0;
  virtual void setOnDesktopChanged(std::function<void()> hook) = 0;
  virtual void setOnSessionStarted(std::function<void()> hook) = 0;
  virtual void setOnSessionEnded(std::function<void()> hook) = 0;
  // The requesting peer's address, the request's display name, its kind.
  virtual void setOnRemoteCastAccepted(
      std::function<void(const std::string&, const std::string&, const std::string&)> hook) = 0;
  // Reports the current state at once when installed on the main thread
  // (else on the next main-queue turn), then every change.
  virtual void setOnApplicationState(std::function<void(const MacApplicationSessionState&)> hook) = 0;
};

}  // namespace zyl::host
