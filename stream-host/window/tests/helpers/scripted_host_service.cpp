/*
 * Stands in for the host service in window tests: methods log their name and answer from fields
 * that a test sets beforehand. Some answers come before the method returns, others are posted to
 * the main queue, and the TV tests and the recovery probe can also be held until releaseAnswers().
 * Failures are scripted as exception pointers, which are either passed to the completion or
 * rethrown to the caller. The log of names is guarded by lock_, which record() and count() take
 * themselves.
 */
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"

#include <algorithm>
#include <memory>

#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/streams/smart_byte_stream.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/service/host_service_error.hpp"

namespace zyl::host::test {

// Starts with an empty snapshot in place of a null pointer, so there is something to read before
// the first publish().
ScriptedHostService::ScriptedHostService() : state_(std::make_shared<const HostServiceSnapshot>()) {}

// Takes lock_ itself, so methods that also need the lock call this first and lock afterwards.
void ScriptedHostService::record(const char* name) {
  std::lock_guard guard(lock_);
  calls.emplace_back(name);
}

// Counts exact matches, so "stop" does not include "stopForQuit".
int ScriptedHostService::count(const std::string& name) const {
  std::lock_guard guard(lock_);
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

void ScriptedHostService::start(StartCompletion completion) {
  record("start");
  // Answers before start() returns, unlike the methods that post to the main queue; callers must
  // cope with a completion that runs inside the call.
  if (completion) completion(startFailure);
}

void ScriptedHostService::armForReceiver(const std::string&, const StreamProfile&, ReceiverConnectionMode) {
  record("armForReceiver");
}

void ScriptedHostService::updateAudio(float volume, bool muted) {
  record("updateAudio");
  audioUpdates.emplace_back(volume, muted);
}

int ScriptedHostService::desktopInputsAvailable() {
  record("desktopInputsAvailable");
  return desktopInputs;
}

namespace {

// Posts the answer to the main queue, so the completion runs after the calling method has
// returned. The result is fixed at the time of the call; changing the scripted field afterwards
// does not alter an answer already queued. Without a completion nothing is queued.
template <class Result>
void answerLater(std::function<void(Result)> completion, Result result) {
  if (!completion) return;
  platform::MainQueue::async([completion = std::move(completion), result = std::move(result)] { completion(result); });
}

}  // namespace

void ScriptedHostService::engineTelemetry(std::function<void(EngineTelemetry)> completion) {
  record("engineTelemetry");
  // An engine that does not answer: the call is logged, but the completion is dropped and never
  // runs. The other methods that check engineAnswers do the same.
  if (!engineAnswers) return;
  answerLater(std::move(completion), telemetry);
}

void ScriptedHostService::gamepadStatus(std::function<void(MacGamepadBackendStatus)> completion) {
  record("gamepadStatus");
  if (!engineAnswers) return;
  answerLater(std::move(completion), gamepads);
}

void ScriptedHostService::hasConfiguredSession(std::function<void(bool)> completion) {
  record("hasConfiguredSession");
  if (!engineAnswers) return;
  answerLater(std::move(completion), configuredSession);
}

void ScriptedHostService::setGamepadProfile(MacGamepadProfileSelection selection,
                                            std::function<void(bool)> completion) {
  record("setGamepadProfile");
  // The selection is kept even when the scripted answer is a failure. This method does not look at
  // engineAnswers, so its completion is answered either way.
  gamepadProfiles.push_back(selection);
  answerLater(std::move(completion), engineRequestsSucceed);
}

void ScriptedHostService::testGamepads(std::function<void(bool)> completion) {
  record("testGamepads");
  if (!engineAnswers) return;
  answerLater(std::move(completion), engineRequestsSucceed);
}

void ScriptedHostService::resetGamepads() { record("resetGamepads"); }

void ScriptedHostService::disarmReceiverIfIdle() { record("disarmReceiverIfIdle"); }

void ScriptedHostService::clearPassiveArm() { record("clearPassiveArm"); }

void ScriptedHostService::stopDesktopFromUI(const std::string&, const std::string&,
                                            std::function<void(bool)> completion) {
  record("stopDesktopFromUI");
  answerLater(std::move(completion), desktopStops);
}

void ScriptedHostService::cast(std::string, std::string, StreamProfile, ReceiverConnectionMode, bool, std::string,
                               std::optional<std::uint64_t>, CastCompletion completion) {
  record("cast");
  // Reports success in every case; there is no scripted failure for a cast. The check for a
  // missing completion happens inside the queued task.
  platform::MainQueue::async([completion = std::move(completion)] {
    if (completion) completion(nullptr);
  });
}

void ScriptedHostService::stop(std::string, std::string, ReceiverStopCompletion completion) {
  record("stop");
  platform::MainQueue::async([completion = std::move(completion)] {
    if (completion) completion(nullptr);
  });
}

void ScriptedHostService::freezeForQuit(std::optional<std::string>, std::function<void(bool)> completion) {
  record("freezeForQuit");
  // freezeAnswer overrides quitAnswers for this step alone. With quitAnswers false and
  // freezeAnswer true, the freeze succeeds and the later stopForQuit() is refused; with
  // freezeAnswer unset, both give quitAnswers.
  answerLater(std::move(completion), freezeAnswer.value_or(quitAnswers));
}

void ScriptedHostService::thawAfterQuit() { record("thawAfterQuit"); }

void ScriptedHostService::stopForQuit(std::string expectedID, std::function<void(bool)> completion) {
  record("stopForQuit");
  // Stored before the hold is looked at, so a test can check the ID while the stop is still
  // unanswered.
  stoppedID = std::move(expectedID);
  // A held stop is not queued; its completion waits in heldStops until someone calls it, and
  // releaseAnswers() does not touch it.
  if (holdStops) return heldStops.push_back(std::move(completion));
  answerLater(std::move(completion), quitAnswers);
}

void ScriptedHostService::shutdownForQuit(std::function<void()> completion) {
  record("shutdownForQuit");
  platform::MainQueue::async([completion = std::move(completion)] {
    if (completion) completion();
  });
}

// Used by answerTV() and runRecoveryProbe(). With holdAnswers set the answer is parked in
// heldAnswers; otherwise it goes to the main queue like the rest.
void ScriptedHostService::later(std::function<void()> answer) {
  if (holdAnswers) return heldAnswers.push_back(std::move(answer));
  platform::MainQueue::async(std::move(answer));
}

void ScriptedHostService::releaseAnswers() {
  // The list is moved out first, because an answer may start another request that appends to
  // heldAnswers while the loop runs. Such a new answer waits for the next release.
  auto answers = std::move(heldAnswers);
  heldAnswers.clear();
  // Runs the answers in the order they were asked for, directly on the caller's thread and not
  // through the main queue.
  for (auto& answer : answers) answer();
}

// Common path of the TV tests: logs the call, settles the result and hands one combined answer to
// later(). A missing completion or progress callback is skipped.
template <class Value>
void ScriptedHostService::answerTV(const char* name, TVTestCompletion<Value> completion, std::optional<Value> value,
                                   std::function<void()> progress) {
  record(name);
  // Starts as an error, so a test that scripted neither a value nor a failure gets "not scripted"
  // and not an empty report.
  std::variant<Value, std::exception_ptr> result =
      std::make_exception_ptr(HostServiceError::receiver("not scripted"));
  // A scripted failure wins over a value: with both tvFailure and benchmarkReport set,
  // benchmarkTV() fails.
  if (tvFailure) result = tvFailure;
  else if (value) result = std::move(*value);
  later([completion = std::move(completion), result = std::move(result), progress = std::move(progress)] {
    // Progress runs inside the same answer, just ahead of the completion. Held answers therefore
    // hold back the progress too, and the steps are reported even when the result is a failure.
    if (progress) progress();
    if (completion) completion(result);
  });
}

void ScriptedHostService::benchmarkTV(std::string tvAddress, std::string accessCode, StreamProfile baseProfile,
                                      BenchmarkProgress progress, TVTestCompletion<TVBenchmarkReport> completion) {
  // Only the newest TV request is kept, with 0 as the duration where the test has none.
  lastTVRequest = TVRequest{std::move(tvAddress), std::move(accessCode), std::move(baseProfile), 0};
  // The steps are copied into the callback now, so editing benchmarkSteps afterwards does not
  // change a run already asked for.
  answerTV<TVBenchmarkReport>("benchmarkTV", std::move(completion), benchmarkReport,
                              [steps = benchmarkSteps, progress = std::move(progress)] {
                                for (const auto& [step, total, text] : steps) {
                                  if (progress) progress(step, total, text);
                                }
                              });
}

void ScriptedHostService::testNetwork(std::string tvAddress, std::string accessCode,
                                      TVTestCompletion<NetworkTestReport> completion) {
  // The network, audio and speaker tests take no profile, so the request holds nullopt there.
  lastTVRequest = TVRequest{std::move(tvAddress), std::move(accessCode), std::nullopt, 0};
  answerTV<NetworkTestReport>("testNetwork", std::move(completion), networkResult);
}

void ScriptedHostService::analyzeAudio(std::string tvAddress, std::string accessCode,
                                       TVTestCompletion<AudioAnalysisReport> completion) {
  lastTVRequest = TVRequest{std::move(tvAddress), std::move(accessCode), std::nullopt, 0};
  answerTV<AudioAnalysisReport>("analyzeAudio", std::move(completion), audioResult);
}

void ScriptedHostService::testSpeakers(std::string tvAddress, std::string accessCode,
                                       TVTestCompletion<std::int64_t> completion) {
  lastTVRequest = TVRequest{std::move(tvAddress), std::move(accessCode), std::nullopt, 0};
  answerTV<std::int64_t>("testSpeakers", std::move(completion), speakerChannels);
}

void ScriptedHostService::testStability(std::string tvAddress, std::string accessCode, StreamProfile profile,
                                        std::int64_t durationSeconds, StabilityProgress progress,
                                        TVTestCompletion<StabilityTestReport> completion) {
  lastTVRequest = TVRequest{std::move(tvAddress), std::move(accessCode), std::move(profile), durationSeconds};
  // The refusal reaches the completion before this method returns and skips later(), so
  // holdAnswers has no effect on it and no progress is reported.
  if (stabilityRefusesAtOnce) {
    // Logged here because answerTV(), which otherwise logs the call, is not reached on this path.
    record("testStability");
    // tvFailure is used when set; if not, the caller gets an unavailable error, so an immediate
    // refusal is an error in both cases.
    if (completion) completion(tvFailure ? tvFailure : std::make_exception_ptr(ZYLSecureControlError::unavailable("Host sedang digunakan")));
    return;
  }
  answerTV<StabilityTestReport>("testStability", std::move(completion), stabilityReport,
                                [seconds = stabilitySeconds, progress = std::move(progress)] {
                                  for (const auto& [second, telemetry] : seconds) {
                                    if (progress) progress(second, telemetry);
                                  }
                                });
}

void ScriptedHostService::runRecoveryProbe(std::function<void(RecoveryProbeReport)> completion) {
  record("runRecoveryProbe");
  // Held along with the TV answers, but tvFailure does not apply: the probe reports any outcome
  // through its report.
  later([completion = std::move(completion), report = recoveryReport] {
    if (completion) completion(report);
  });
}

void ScriptedHostService::pairLocal(std::string address, std::uint16_t port, std::optional<ZYLLocalRecord> expected,
                                    std::optional<std::string> expectedID, std::shared_ptr<smart::ZYLSmartFence> fence,
                                    PairCompletion completion) {
  record("pairLocal");
  {
    std::lock_guard guard(lock_);
    // Pairing has no source and no inputs, so those fields are nullopt and 0. The fence is kept
    // with the request, which lets a test look at it after the call.
    lastLocalRequest = LocalRequest{std::move(address), port, std::move(expected), std::move(expectedID), std::nullopt,
                                    0, std::move(fence)};
  }
  std::variant<ZYLLocalRecord, std::exception_ptr> result = pairedRecord;
  // The failure replaces the record, so the completion gets exactly one of the two. The choice is
  // made at the call, not when the answer runs.
  if (localFailure) result = localFailure;
  answerLater(std::move(completion), std::move(result));
}

void ScriptedHostService::requestLocalStream(std::string address, std::uint16_t port,
                                             std::optional<ZYLLocalRecord> expected,
                                             std::optional<std::string> expectedID,
                                             std::optional<std::string> expectedSource, int inputs,
                                             std::shared_ptr<smart::ZYLSmartFence> fence,
                                             StreamCompletion completion) {
  record("requestLocalStream");
  {
    std::lock_guard guard(lock_);
    lastLocalRequest = LocalRequest{std::move(address), port,   std::move(expected), std::move(expectedID),
                                    std::move(expectedSource), inputs, std::move(fence)};
  }
  // The exception pointer itself is the answer; a null one means that the stream was granted.
  answerLater(std::move(completion), localFailure);
}

HostServiceApi::InternetReply ScriptedHostService::internetControl(const std::shared_ptr<ZYLSmartHostRoute>&,
                                                                  const platform::Json& request) {
  record("internetControl");
  std::lock_guard guard(lock_);
  // Stored before the failure is thrown, so a test also sees the requests that failed. The guard
  // gives the lock back when the exception leaves the method.
  internetRequests.push_back(request);
  if (internetFailure) std::rethrow_exception(internetFailure);
  return internetReply;
}

std::vector<DesktopHostLease> ScriptedHostService::desktopLeases() {
  record("desktopLeases");
  return leases;
}

void ScriptedHostService::decideLocal(const std::string& requestID, bool approve, std::optional<int> inputs) {
  record("decideLocal");
  // The decision is logged even if decideFailure then throws, so an entry here means that it was
  // asked for, not that it succeeded.
  decisions.push_back({requestID, approve, inputs});
  if (decideFailure) std::rethrow_exception(decideFailure);
}

void ScriptedHostService::cancelIntent(const std::string& intent) {
  record("cancelIntent");
  cancelledIntents.push_back(intent);
}

DesktopDisplayGeometry ScriptedHostService::currentDesktopSource() {
  record("currentDesktopSource");
  // Answers within the call: the scripted failure is thrown to the caller, as there is no
  // completion to carry it.
  if (desktopSourceFailure) std::rethrow_exception(desktopSourceFailure);
  return desktopSource;
}

std::shared_ptr<ZYLLocalAccess> ScriptedHostService::localAuthority() {
  record("localAuthority");
  return authority;
}

std::vector<ZYLLocalRecord> ScriptedHostService::localRecords() {
  record("localRecords");
  // Without an authority the records cannot be read, and this error comes before recordsFailure. A
  // test that scripts recordsFailure has to set authority as well.
  if (!authority) throw smart::ZYLSmartError("local_not_ready", false, 0);
  if (recordsFailure) std::rethrow_exception(recordsFailure);
  return records;
}

void ScriptedHostService::acceptInputStream(std::shared_ptr<smart::ZYLSmartByteStream> stream, const std::string& key,
                                            const std::string& address) {
  record("acceptInputStream");
  std::lock_guard guard(lock_);
  // Both lists grow under one lock, so entry i of inputStreams belongs to entry i of
  // acceptedStreams. Keeping the shared pointer also keeps the stream alive after the caller lets
  // go.
  inputStreams.emplace_back(key, address);
  acceptedStreams.push_back(std::move(stream));
}

void ScriptedHostService::setOnStatus(std::function<void(const std::string&)> hook) {
  record("setOnStatus");
  // The hook is only stored, and a later call replaces it. The setters below work alike, except
  // the one for the application state.
  onStatus = std::move(hook);
}

void ScriptedHostService::setOnDesktopProfile(std::function<void(const StreamProfile&)> hook) {
  record("setOnDesktopProfile");
  onDesktopProfile = std::move(hook);
}

void ScriptedHostService::setOnDesktopChanged(std::function<void()> hook) {
  record("setOnDesktopChanged");
  onDesktopChanged = std::move(hook);
}

void ScriptedHostService::setOnSessionStarted(std::function<void()> hook) {
  record("setOnSessionStarted");
  onSessionStarted = std::move(hook);
}

void ScriptedHostService::setOnSessionEnded(std::function<void()> hook) {
  record("setOnSessionEnded");
  onSessionEnded = std::move(hook);
}

void ScriptedHostService::setOnRemoteCastAccepted(
    std::function<void(const std::string&, const std::string&, const std::string&)> hook) {
  record("setOnRemoteCastAccepted");
  onRemoteCastAccepted = std::move(hook);
}

void ScriptedHostService::setOnApplicationState(std::function<void(const MacApplicationSessionState&)> hook) {
  record("setOnApplicationState");
  onApplicationState = std::move(hook);
  // A new hook hears the current state at once, inside this call, so whatever it uses must be
  // ready before it is installed.
  if (onApplicationState) onApplicationState(applicationState);
}

void ScriptedHostService::publish(HostServiceSnapshot snapshot) {
  // The snapshot is moved into a shared const object, so readers that hold an earlier one keep it
  // unchanged while new readers get this one.
  state_.publish(std::make_shared<const HostServiceSnapshot>(std::move(snapshot)));
}

}  // namespace zyl::host::test
