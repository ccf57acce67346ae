#pragma once
// A host service the window tests script: it records the calls made on it,
// keeps the notifications the window installs so a test can send them, and
// publishes the snapshots the test sets.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "stream-host/service/host_service_api.hpp"

namespace zyl::host::test {

class ScriptedHostService final : public HostServiceApi {
 public:
  ScriptedHostService();

  // Completes at once with `startFailure`.
  void start(StartCompletion completion) override;
  void armForReceiver(const std::string& accessCode, const StreamProfile& profile,
                      ReceiverConnectionMode receiverMode) override;
  void updateAudio(float volume, bool muted) override;
  int desktopInputsAvailable() override;
  platform::Published<HostServiceSnapshot>& state() override { return state_; }

  // Engine requests answer on the next main-queue turn with the values below.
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

  // Receiver and quit operations answer on the next main-queue turn: the
  // stop succeeds, the quit steps report `quitAnswers`.
  void cast(std::string tvAddress, std::string accessCode, StreamProfile profile, ReceiverConnectionMode receiverMode,
            bool requestTakeover, std::string launchMode, std::optional<std::uint64_t> authorizationEpoch,
            CastCompletion completion) override;
  void stop(std::string tvAddress, std::string accessCode, ReceiverStopCompletion completion) override;
  void freezeForQuit(std::optional<std::string> expectedID, std::function<void(bool)> completion) override;
  void thawAfterQuit() override;
  void stopForQuit(std::string expectedID, std::function<void(bool)> completion) override;
  void shutdownForQuit(std::function<void()> completion) override;
  bool quitFenced() const override { return fenced; }

  // Television tests answer on the next main-queue turn (progress first):
  // `tvFailure` when set, else their scripted result, else the receiver
  // refusal "not scripted"; the recovery probe `recoveryReport`.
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

  // What the television tests answer (see above).
  std::exception_ptr tvFailure;
  std::optional<TVBenchmarkReport> benchmarkReport;
  std::vector<std::tuple<int, int, std::string>> benchmarkSteps;  // progress before the report
  std::optional<NetworkTestReport> networkResult;
  std::optional<AudioAnalysisReport> audioResult;
  std::optional<std::int64_t> speakerChannels;
  std::optional<StabilityTestReport> stabilityReport;
  std::vector<std::pair<std::int64_t, EngineTelemetry>> stabilitySeconds;  // progress before the report
  RecoveryProbeReport recoveryReport;
  // testStability refuses before it returns, as the service does when the
  // host is busy: with `tvFailure`, else "Host sedang digunakan".
  bool stabilityRefusesAtOnce = false;
  // True: the television tests' and the recovery probe's answers wait in
  // `heldAnswers` until releaseAnswers() runs them.
  bool holdAnswers = false;
  std::vector<std::function<void()>> heldAnswers;
  void releaseAnswers();
  // What the last television test was asked.
  struct TVRequest {
    std::string address;
    std::string accessCode;
    std::optional<StreamProfile> profile;
    std::int64_t durationSeconds = 0;
  };
  std::optional<TVRequest> lastTVRequest;

  // Local dialogues answer on the next main-queue turn: `localFailure` when
  // set, else `pairedRecord` (pairing) or success (stream).
  void pairLocal(std::string address, std::uint16_t port, std::optional<ZYLLocalRecord> expected,
                 std::optional<std::string> expectedID, std::shared_ptr<smart::ZYLSmartFence> fence,
                 PairCompletion completion) override;
  void requestLocalStream(std::string address, std::uint16_t port, std::optional<ZYLLocalRecord> expected,
                          std::optional<std::string> expectedID, std::optional<std::string> expectedSource, int inputs,
                          std::shared_ptr<smart::ZYLSmartFence> fence, StreamCompletion completion) override;

  // The window never drives internet routes.
  std::shared_ptr<ZYLSmartHostRoute> registerInternet(std::shared_ptr<smart::ZYLSmartInternetSession>,
                                                      std::shared_ptr<smart::ZYLSmartBroker>,
                                                      const std::string&) override {
    return nullptr;
  }
  void internetEvent(const std::shared_ptr<ZYLSmartHostRoute>&, const platform::Json&) noexcept override {}
  void activateInternet(const std::shared_ptr<ZYLSmartHostRoute>&, const platform::Json&) override {}
  void closeInternet(const std::shared_ptr<ZYLSmartHostRoute>&) noexcept override {}
  // Throws `decideFailure` when set, as decideLocal does.
  void decideInternet(const std::shared_ptr<ZYLSmartHostRoute>&, const std::string&, bool) override {
    if (decideFailure) std::rethrow_exception(decideFailure);
  }
  // Records the request and answers `internetReply`, or throws `internetFailure`.
  InternetReply internetControl(const std::shared_ptr<ZYLSmartHostRoute>&, const platform::Json& request) override;
  void checkInternetIntent(const std::shared_ptr<ZYLSmartHostRoute>&) noexcept override {}

  // The host role's reads and decisions, answered from the fields below;
  // these may be called off the main thread.
  const std::string& hostID() const override { return hostIdentifier; }
  std::vector<DesktopHostLease> desktopLeases() override;
  void decideLocal(const std::string& requestID, bool approve, std::optional<int> inputs) override;
  void cancelIntent(const std::string& intent) override;
  DesktopDisplayGeometry currentDesktopSource() override;
  std::shared_ptr<ZYLLocalAccess> localAuthority() override;
  std::vector<ZYLLocalRecord> localRecords() override;
  void acceptInputStream(std::shared_ptr<smart::ZYLSmartByteStream> stream, const std::string& key,
                         const std::string& address) override;

  void setOnStatus(std::function<void(const std::string&)> hook) override;
  void setOnDesktopProfile(std::function<void(const StreamProfile&)> hook) override;
  void setOnDesktopChanged(std::function<void()> hook) override;
  void setOnSessionStarted(std::function<void()> hook) override;
  void setOnSessionEnded(std::function<void()> hook) override;
  void setOnRemoteCastAccepted(
      std::function<void(const std::string&, const std::string&, const std::string&)> hook) override;
  void setOnApplicationState(std::function<void(const MacApplicationSessionState&)> hook) override;

  // Every call by name, in order ("setOnStatus", "updateAudio", …).
  std::vector<std::string> calls;
  // How often a call was made (safe while calls arrive off the main thread).
  int count(const std::string& name) const;
  // What setOnApplicationState reports at once.
  MacApplicationSessionState applicationState;
  int desktopInputs = 3;
  EngineTelemetry telemetry;
  MacGamepadBackendStatus gamepads = MacGamepadBackendStatus::ready();
  bool configuredSession = false;
  // False: engine requests are kept and never answered, as from a hung worker.
  bool engineAnswers = true;
  bool engineRequestsSucceed = true;
  bool desktopStops = true;  // what stopDesktopFromUI reports
  bool quitAnswers = true;
  // When set, what freezeForQuit reports instead of quitAnswers.
  std::optional<bool> freezeAnswer;
  // True: stopForQuit keeps its completion in heldStops, unanswered.
  bool holdStops = false;
  std::vector<std::function<void(bool)>> heldStops;
  bool fenced = false;  // what quitFenced reports
  // The gamepad profiles sent, in order.
  std::vector<MacGamepadProfileSelection> gamepadProfiles;
  // The volume and mute of each updateAudio, in order.
  std::vector<std::pair<float, bool>> audioUpdates;
  std::exception_ptr startFailure;
  ZYLLocalRecord pairedRecord;
  std::exception_ptr localFailure;
  // What the last requestLocalStream and pairLocal were given.
  struct LocalRequest {
    std::string address;
    std::uint16_t port = 0;
    std::optional<ZYLLocalRecord> expected;
    std::optional<std::string> expectedID;
    std::optional<std::string> expectedSource;
    int inputs = 0;
    std::shared_ptr<smart::ZYLSmartFence> fence;
  };
  std::optional<LocalRequest> lastLocalRequest;
  // The expected id the last stopForQuit named.
  std::string stoppedID;

  std::string hostIdentifier = "host-1";
  std::vector<DesktopHostLease> leases;
  // Each decideLocal as (request, approve, inputs); `decideFailure` thrown when set.
  struct Decision {
    std::string request;
    bool approve = false;
    std::optional<int> inputs;
  };
  std::vector<Decision> decisions;
  std::exception_ptr decideFailure;
  std::vector<std::string> cancelledIntents;
  // currentDesktopSource answers `desktopSource` or throws `desktopSourceFailure`.
  DesktopDisplayGeometry desktopSource;
  std::exception_ptr desktopSourceFailure;
  std::shared_ptr<ZYLLocalAccess> authority;
  // localRecords: "local_not_ready" without `authority`, else `recordsFailure` or `records`.
  std::vector<ZYLLocalRecord> records;
  std::exception_ptr recordsFailure;
  // Each acceptInputStream as (key, address); the stream is kept open.
  std::vector<std::pair<std::string, std::string>> inputStreams;
  std::vector<std::shared_ptr<smart::ZYLSmartByteStream>> acceptedStreams;
  std::vector<platform::Json> internetRequests;
  InternetReply internetReply;
  std::exception_ptr internetFailure;

  std::function<void(const std::string&)> onStatus;
  std::function<void(const StreamProfile&)> onDesktopProfile;
  std::function<void()> onDesktopChanged;
  std::function<void()> onSessionStarted;
  std::function<void()> onSessionEnded;
  std::function<void(const std::string&, const std::string&, const std::string&)> onRemoteCastAccepted;
  std::function<void(const MacApplicationSessionState&)> onApplicationState;

  void publish(HostServiceSnapshot snapshot);

 private:
  void record(const char* name);
  template <class Value>
  void answerTV(const char* name, TVTestCompletion<Value> completion, std::optional<Value> value,
                std::function<void()> progress = {});
  void later(std::function<void()> answer);

  mutable std::mutex lock_;  // guards `calls` and the records the worker-side calls keep
  platform::Published<HostServiceSnapshot> state_;
};

}  // namespace zyl::host::test
