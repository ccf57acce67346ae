/*
 * Turns requests to the server into lines of text and answers them from the script, so a test can
 * compare what the worker asked for with what it expected. Requests that act go through record,
 * while plain questions about state read the script and leave no line. One mutex guards the
 * script, the lines, the callbacks and the two kept completions, and it is released before a
 * completion or callback runs, so those may call back into the server. A completion waits in its
 * slot from updateVideo or runRecoveryProbe until the test finishes or takes it. Callbacks must be
 * set before a configure that reports, which copies them at that moment.
 */
#include "stream-host/engine/tests/helpers/recording_engine_server.hpp"

#include <sstream>

#include "platform/hid/fake_virtual_hid.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/profile/protocol_error.hpp"

namespace zyl::host::engine_test {
namespace {

// Frame rate, bitrate and codec are left out, so profiles that differ just in those record the
// same text.
std::string size(const StreamProfile& profile) {
  return std::to_string(profile.width) + "x" + std::to_string(profile.height);
}

}  // namespace

// gamepads_ reads script_, not the moved-from parameter; this works because the class declares
// script_ before gamepads_, and members are built in that order.
RecordingEngineServer::RecordingEngineServer(Script script)
    : script_(std::move(script)),
      gamepads_(MacGamepadProfileSelection::automatic,
                std::make_shared<platform::FakeVirtualHidBackend>(script_.gamepadBackendAvailable)) {}

std::vector<std::string> RecordingEngineServer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Takes the mutex itself, and std::mutex is not recursive, so callers record first and lock
// afterwards.
void RecordingEngineServer::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

// Emptying the slot under the lock makes each completion run at most once: a second call finds
// nothing and returns false. The completion may ask for another video update, which needs the same
// mutex, so it runs after the lock is gone.
bool RecordingEngineServer::finishVideo(std::exception_ptr failure) {
  std::function<void(std::exception_ptr)> completion;
  {
    std::lock_guard lock(mutex_);
    completion = std::exchange(videoCompletion_, nullptr);
  }
  if (!completion) return false;
  completion(failure);
  return true;
}

// Hands the completion over without running it, for a test that wants to choose the moment itself;
// finishRecovery then returns false until another probe is asked for.
std::function<void(RecoveryProbeReport)> RecordingEngineServer::takeRecoveryCompletion() {
  std::lock_guard lock(mutex_);
  return std::exchange(recoveryCompletion_, nullptr);
}

bool RecordingEngineServer::finishRecovery(const RecoveryProbeReport& report) {
  const auto completion = takeRecoveryCompletion();
  if (!completion) return false;
  completion(report);
  return true;
}

void RecordingEngineServer::setCallbacks(Callbacks callbacks) {
  std::lock_guard lock(mutex_);
  callbacks_ = std::move(callbacks);
}

// The call is recorded even when the scripted failure is thrown.
void RecordingEngineServer::start() {
  record("start");
  std::lock_guard lock(mutex_);
  if (script_.startFailure) throw ZYLProtocolError::socket(*script_.startFailure);
}

void RecordingEngineServer::stop() { record("stop"); }

std::string RecordingEngineServer::discoveryState() {
  std::lock_guard lock(mutex_);
  return script_.state;
}

// hasConfiguredSession answers true from here on, since the calls that stop or end a session are
// just recorded and leave the script as it is.
void RecordingEngineServer::configure(std::uint64_t token, const StreamProfile& profile) {
  record("configure " + std::to_string(token) + " " + size(profile));
  Callbacks callbacks;
  {
    std::lock_guard lock(mutex_);
    script_.configured = true;
    if (!script_.reportsOnConfigure) return;
    callbacks = callbacks_;
  }
  // The callbacks and token are captured by value, so the queued events need neither the lock nor
  // a living server. Both desktop events fall between the session's start and end.
  platform::MainQueue::async([callbacks, token] {
    callbacks.onStatus("configured " + std::to_string(token));
    callbacks.onSessionStarted();
    callbacks.onDesktopEvent("generation-1", true);
    callbacks.onDesktopEvent("generation-1", false);
    callbacks.onSessionEnded();
  });
}

void RecordingEngineServer::armForReceiver(std::uint64_t token, const StreamProfile& profile) {
  record("arm " + std::to_string(token) + " " + size(profile));
}

void RecordingEngineServer::disarmReceiverIfIdle() { record("disarm"); }

bool RecordingEngineServer::hasArmedReceiver() {
  std::lock_guard lock(mutex_);
  return script_.armed;
}

bool RecordingEngineServer::hasActiveClient() {
  std::lock_guard lock(mutex_);
  return script_.active;
}

bool RecordingEngineServer::hasConfiguredSession() {
  std::lock_guard lock(mutex_);
  return script_.configured;
}

bool RecordingEngineServer::configureDesktop(const DesktopEngineAuthorization& authorization,
                                             const StreamProfile& profile) {
  record("configureDesktop " + authorization.session + " " + size(profile));
  std::lock_guard lock(mutex_);
  return script_.desktopTaken;
}

bool RecordingEngineServer::stopDesktop(const std::string& session, const std::string& generation) {
  record("stopDesktop " + session + " " + generation);
  std::lock_guard lock(mutex_);
  return script_.desktopStopped;
}

std::optional<WorkerEngineServer::DesktopOwnership> RecordingEngineServer::desktopOwnership() {
  std::lock_guard lock(mutex_);
  return script_.ownership;
}

void RecordingEngineServer::stopActiveSession() { record("stopActiveSession"); }

void RecordingEngineServer::endConfiguredSession() { record("endConfiguredSession"); }

// A stream prints the shortest form, 0.125, where std::to_string would give 0.125000.
void RecordingEngineServer::updateAudio(float volume, bool muted) {
  std::ostringstream call;
  call << "audio " << volume << (muted ? " muted" : " audible");
  record(call.str());
}

// A second update before finishVideo replaces the kept completion, and the first one is then not
// run.
void RecordingEngineServer::updateVideo(const StreamProfile& profile,
                                        std::function<void(std::exception_ptr failure)> completion) {
  record("updateVideo " + size(profile));
  std::lock_guard lock(mutex_);
  videoCompletion_ = std::move(completion);
}

// Whole seconds print without a fraction: 4, 1.0 and 3.0 are recorded as "recovery 4 1 3".
void RecordingEngineServer::runRecoveryProbe(std::uint32_t dropEvery, double delaySeconds, double durationSeconds,
                                             std::function<void(RecoveryProbeReport report)> completion) {
  std::ostringstream call;
  call << "recovery " << dropEvery << " " << delaySeconds << " " << durationSeconds;
  record(call.str());
  std::lock_guard lock(mutex_);
  recoveryCompletion_ = std::move(completion);
}

void RecordingEngineServer::resetGamepads() { record("resetGamepads"); }

}  // namespace zyl::host::engine_test
