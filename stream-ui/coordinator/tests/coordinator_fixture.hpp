/*
 * Builds a coordinator whose network, scanner, codec inventory, pads and display are scripted,
 * drives its internal operations directly and waits for the outcome on the test's own main queue.
 * The fixture owns the scripts and hands them to the coordinator as callables, so a test can
 * change a script after creation and the coordinator meets the change at its next call. The
 * network and codec callables share ownership of their state, while the scanner callable points
 * back into the fixture. A test normally calls make, then settle, then acts, and uses runUntil or
 * finish to turn the main queue until the effect shows.
 */
#pragma once
// What the coordinator's tests share: a coordinator over the client's
// defaults in a temporary folder (its language chosen by the test), a
// keychain and trust store of the test's own, a scripted scanner and
// network watcher, the test's main queue and, where asked, its clock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>

#include "platform/clock.hpp"
#include "platform/gamepad/fake_gamepad.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::ui {

// Reaches the fields and internal operations the tests check.
struct ZYLMobileCoordinatorTesting {
  using C = ZYLMobileCoordinator;
  static void refresh(C& c, bool manual) { c.refresh(manual); }
  // Goes through the coordinator's own handling of a snapshot; setSnapshot below only replaces the
  // stored field.
  static void apply(C& c, const core::ZYLDiscoverySnapshot& s) { c.apply(s); }
  static void setDeviceState(C& c, std::string_view id, ZYLDeviceState state) { c.setDeviceState(id, state); }
  static void showFailure(C& c, std::string title, std::string message) {
    c.showFailure(std::move(title), std::move(message));
  }
  static C::Task<C::Identity> identity(C& c) { return c.identityResult(); }
  static void refreshTrustedDevices(C& c) { c.refreshTrustedDevices(); }
  // Like the other accessors that return a reference, this one follows the field. Copy the value
  // to compare before and after.
  static const std::string& localDeviceID(const C& c) { return c.localDeviceID_; }
  static const std::string& accessCode(const C& c) { return c.receiverAccessCode_; }
  // Tells whether a task is held, not whether it is still running; a finished task counts until
  // the field is cleared.
  static bool scanning(const C& c) { return c.scanTask_.has_value(); }
  static bool codecStartup(const C& c) { return c.codecStartupTask_.has_value(); }
  static bool started(const C& c) { return c.started_; }
  static C::ArtworkCacheLimits artworkLimits(const C& c) { return c.steamArtworkCacheLimits_; }
  // Returned by mutable reference, so a test can plant or clear the pending pairing as well as
  // read it.
  static std::optional<ZYLPendingPairing>& pendingPairing(C& c) { return c.pendingPairing_; }
  static std::optional<ZYLPairingTarget> pairingTarget(const C& c, std::string_view id) { return c.pairingTarget(id); }
  static const std::map<std::string, std::string>& accessCodes(const C& c) { return c.accessCodes_; }
  // Replaces both services together without going through startReceiver; a null argument leaves
  // that service unset.
  static void setServices(C& c, std::shared_ptr<core::ZYLReceiverService> receiver,
                          std::shared_ptr<core::ZYLHostInvitationService> invitations) {
    c.receiverService_ = std::move(receiver);
    c.hostInvitationService_ = std::move(invitations);
  }
  static std::optional<core::ZYLLocalPairingReview>& pendingReview(C& c) { return c.pendingLocalReview_; }
  static std::optional<core::ZYLIdentityChange>& pendingIdentityChange(C& c) { return c.pendingIdentityChange_; }
  static void offerLocalPairing(C& c, core::ZYLLocalPairingReview review, ZYLUIRole role) {
    c.offerLocalPairing(std::move(review), role);
  }
  static void startReceiver(C& c) { c.startReceiver(); }
  static void startGameControllers(C& c) { c.startGameControllers(); }
  static void receiverStateChanged(C& c, core::ZYLReceiverRuntimeState state, std::string message) {
    c.receiverStateChanged(state, std::move(message));
  }
  static const std::string& decoderDiagnostic(const C& c) { return c.decoderDiagnostic_; }
  static const core::ZYLReceiverMediaCapabilities& mediaCapabilities(const C& c) {
    return c.receiverMediaCapabilities_;
  }
  static const std::shared_ptr<core::ZYLReceiverService>& service(const C& c) { return c.receiverService_; }
  static const std::shared_ptr<core::ZYLStreamReceiver>& streamReceiver(const C& c) { return c.streamReceiver_; }
  static const std::string& touchControlMode(const C& c) { return c.touchControlMode_; }
  static void cameraArrived(C& c, core::ZYLCameraInvitation invitation) {
    c.cameraInvitationArrived(std::move(invitation));
  }
  static void cameraWithdrawn(C& c, core::ZYLCameraInvitation invitation) {
    c.cameraInvitationWithdrawn(std::move(invitation));
  }
  static bool cameraTimer(const C& c) { return c.cameraInvitationExpiryTask_.has_value(); }
  static void setSnapshot(C& c, core::ZYLDiscoverySnapshot snapshot) { c.snapshot_ = std::move(snapshot); }
  // The running diagnostics, or an empty handle.
  static C::Task<> diagnosticsTask(const C& c) { return c.diagnosticsTask_.value_or(C::Task<>()); }
  // Publishes a new object instead of editing the current one, so a record the test kept from
  // earlier stays as it was and can be compared with the new one.
  static void setPresentation(C& c, const ZYLDashboardPresentation& value) {
    c.presentation_.publish(std::make_shared<const ZYLDashboardPresentation>(value));
  }
  static C::Task<core::ZYLIncomingStreamDecision> accept(C& c, core::ZYLIncomingStreamRequest request,
                                                         std::optional<core::ZYLLocalDesktopMedia> media,
                                                         core::UUID generation) {
    return c.acceptIncomingStream(std::move(request), std::move(media), generation);
  }
  static C::Task<bool> stopIncoming(C& c, std::optional<std::uint64_t> token, std::optional<core::UUID> generation,
                                    bool reportLatency) {
    return c.stopIncomingStream(token, generation, reportLatency);
  }
  static C::Task<> waitForStream(C& c, std::string hostName) { return c.waitForIncomingStream(std::move(hostName)); }
  static C::Task<bool> requestResolution(C& c, std::string hostName, core::ZYLHostInviteRecommendation recommended) {
    return c.requestResolutionDecision(std::move(hostName), recommended);
  }
  static void resolveResolution(C& c, bool accepted) { c.resolveResolutionDecision(accepted); }
  static const std::optional<ZYLTrackpadPointer>& trackpadPointer(const C& c) { return c.trackpadPointer_; }
  static C::DesktopSession& localDesktopAttempt(C& c) { return c.localDesktopAttempt_; }
  static bool stoppingDesktop(const C& c) { return c.stoppingDesktop_; }
  static bool launching(const C& c) { return c.launchTask_.has_value(); }
  // True with no launch at all as well as with a finished one; the first test also keeps an empty
  // optional from being dereferenced. Together with launching, it tells "finished but still held"
  // (both true) from "none" (launching false).
  static bool launchDone(const C& c) { return !c.launchTask_ || c.launchTask_->done(); }
  // Returns a copy of the handle, so the test keeps it even if the coordinator later clears its
  // field.
  static std::optional<platform::MainTask<>> launchTask(const C& c) { return c.launchTask_; }
  static bool steamArtworkFetching(const C& c, const std::string& key) { return c.steamArtworkTasks_.contains(key); }
  // The task loadSteamGames starts for `host`, handed to the caller.
  static platform::MainTask<> steamGamesTask(C& c, core::ZYLDiscoveredHost host) {
    // The coordinator is passed weakly, so this argument does not keep it alive. It must already
    // be owned by a shared_ptr, as one from make is, or the weak pointer is empty.
    return C::steamGamesTask(c.weak_from_this(), c.identityResult(), std::move(host));
  }
  static void prepareLocalDesktop(C& c, core::ZYLDiscoveredHost host) { c.prepareLocalDesktop(std::move(host)); }
  static void startLocalDesktop(C& c, core::ZYLDiscoveredHost host,
                                std::optional<core::ZYLLocalTrustRecord> expectedPeer = std::nullopt,
                                std::optional<ZYLStreamingSettingsDraft> settings = std::nullopt) {
    // The third and fourth arguments are fixed as absent; a test can vary only the expected peer
    // and the settings.
    c.startLocalDesktop(std::move(host), std::nullopt, std::nullopt, std::move(expectedPeer), std::move(settings));
  }
  static void stopLocalDesktop(C& c) { c.stopLocalDesktop(); }
  static C::Task<> finishLocalDesktop(C& c, const C::DesktopSession& session, core::ZYLLocalDesktopEnd outcome,
                                      std::optional<std::string> error = std::nullopt) {
    return c.finishLocalDesktop(session, outcome, std::move(error));
  }
  static void fenceLocalDesktop(C& c, const C::DesktopSession& session) { c.fenceLocalDesktop(session); }
};

namespace test {

using Snapshot = core::ZYLDiscoverySnapshot;

// A discovery scan's script: each scan takes the next answer (a snapshot or
// an error text), after its hold when it has one; with no answer left a
// scan finds nothing.
struct ScriptedScanner {
  struct Answer {
    // A snapshot ends the scan normally; a string makes it throw a runtime_error carrying that
    // text.
    std::variant<Snapshot, std::string> result;
    // Delays failures as well as snapshots. The bool it is completed with is ignored.
    std::optional<platform::OneShot<bool>> hold;
  };
  // Taken from the front when a scan is asked for, not when it ends. With a held answer first and
  // a plain one second, the second scan can finish before the first.
  std::deque<Answer> answers;
  // Counts scans begun, held ones included, so scans minus finished is the number under way: two
  // begun with the first still held gives 2 and 1. Both counters are shared because a scan may
  // outlive this object.
  std::shared_ptr<int> scans = std::make_shared<int>(0);
  std::shared_ptr<int> finished = std::make_shared<int>(0);

  // The callable captures this object's address, so the script must neither move nor be destroyed
  // while a coordinator may still scan.
  ZYLMobileCoordinator::Scanner scanner() {
    return [this] {
      Answer next{Snapshot{}, std::nullopt};
      if (!answers.empty()) {
        next = std::move(answers.front());
        answers.pop_front();
      }
      return scan(std::move(next), scans, finished);
    };
  }
  // A static coroutine taking its arguments by value: its frame owns the answer and the counters,
  // so a suspended scan needs neither this object nor the lambda that started it.
  static ZYLMobileCoordinator::Task<Snapshot> scan(Answer answer, std::shared_ptr<int> scans,
                                                   std::shared_ptr<int> finished) {
    ++*scans;
    // Counting in a destructor covers a returned snapshot, a thrown error and a frame destroyed
    // while still held. The count rises before anyone awaiting the scan resumes.
    struct Count {
      std::shared_ptr<int> finished;
      ~Count() { ++*finished; }
    } count{finished};
    // Comes before the error check, so a test can hold a scan that is going to fail.
    if (answer.hold) co_await *answer.hold;
    if (const auto* text = std::get_if<std::string>(&answer.result)) throw std::runtime_error(*text);
    co_return std::get<Snapshot>(answer.result);
  }
};

// The network watcher's stand-in: counts watchers and lets the test move
// this device's address and announce it.
struct ScriptedNetwork {
  // Shared with the readAddress callable, which reads it afresh on each call; nullopt stands for
  // having no address.
  std::shared_ptr<std::optional<std::string>> address =
      std::make_shared<std::optional<std::string>>(std::string("192.168.1.20"));
  std::shared_ptr<int> monitors = std::make_shared<int>(0);
  // Empty until a monitor is started. There is one slot, so starting another monitor replaces the
  // handler that change calls.
  std::shared_ptr<std::function<void()>> notice = std::make_shared<std::function<void()>>();
  // The pads the coordinator's controllers see: none unless a test attaches them.
  std::shared_ptr<platform::gamepad::FakeGamepadSystem> gamepads = std::make_shared<platform::gamepad::FakeGamepadSystem>();

  // Does nothing itself; the handler lives in notice, so dropping the monitor does not remove it.
  struct Monitor : core::ZYLNetworkPathMonitor {};

  ZYLMobileCoordinator::Environment environment(platform::Keychain keychain = platform::Keychain()) const {
    ZYLMobileCoordinator::Environment made;
    // The init captures here and below copy the shared pointers instead of capturing this object,
    // so the environment remains usable after it is gone.
    made.readAddress = [address = address] { return *address; };
    made.startMonitor = [monitors = monitors, notice = notice](core::ZYLNetworkPathMonitor::Handler handler) {
      ++*monitors;
      *notice = std::move(handler);
      return std::make_unique<Monitor>();
    };
    made.keychain = std::move(keychain);
    made.controllers = [pads = gamepads] {
      return ZYLControllerPlatform::over(pads, platform::gamepad::KeyboardSource::shared());
    };
    return made;
  }
  // The address becomes `next` and the watcher hears of it.
  void change(std::optional<std::string> next) const {
    *address = std::move(next);
    // The address is already stored, so a handler that reads it at once gets the new one. The
    // check is needed because calling an empty std::function throws. The handler runs
    // synchronously on the caller's thread.
    if (*notice) (*notice)();
  }
};

// The codec inventory's stand-in: counts the calls, and each wait answers
// `results` once released. Held until then, so a test that does not release
// it never reaches the receiver role (and its fixed ports); the fixture
// releases it at its end.
struct ScriptedCodecs {
  // Held by shared pointer in each callable, so a wait blocked on another thread still has its
  // mutex and condition while the fixture is torn down.
  struct State {
    std::mutex mutex;
    // Signalled when a wait begins as well as on release, so whoever waits on it must check a
    // predicate.
    std::condition_variable changed;
    // Goes from false to true once and stays there; later waits answer without blocking.
    bool released = false;
    std::vector<core::ZYLDeviceCodecResult> results;
    int prepares = 0;
    int rechecks = 0;
    // Counts waits begun, including those still blocked.
    int waits = 0;
    // Holds the argument of the latest call. It is empty both before the first prepareStartup and
    // after one given no profile; prepares tells the two apart.
    std::optional<core::ZYLDeviceCodecProfile> selected;
    std::optional<core::ZYLDeviceCodecProfile> rechecked;
    std::optional<core::ZYLDeviceCodecProfile> asked;
    // The run goes on until this many waits have been made.
    int checkingUntil = 0;
    // Called with each wait's number, from 1, before it answers.
    std::function<void(int)> onWait;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  // Frees any wait still blocked, with no results unless the test released some earlier. Copies
  // share the state, so destroying any copy releases them all.
  ~ScriptedCodecs() { release(); }

  void release(std::vector<core::ZYLDeviceCodecResult> results = {}) const {
    {
      std::lock_guard lock(state->mutex);
      // The first release decides the results: after release({a}), the destructor's empty release
      // still leaves {a}.
      if (!state->released) state->results = std::move(results);
      state->released = true;
    }
    // Several waits may be blocked at once, so all are woken, after the lock is dropped so they
    // can take it.
    state->changed.notify_all();
  }
  int prepares() const { return read(&State::prepares); }
  int rechecks() const { return read(&State::rechecks); }
  int waits() const { return read(&State::waits); }
  template <class V>
  V read(V State::*field) const {
    // Callbacks may change the counters on other threads, so each read takes the lock and returns
    // a copy.
    std::lock_guard lock(state->mutex);
    return (*state).*field;
  }

  ZYLCodecCapabilitiesPort port() const {
    return {.prepareStartup =
                [state = state](bool, const std::optional<core::ZYLDeviceCodecProfile>& selected) {
                  std::lock_guard lock(state->mutex);
                  ++state->prepares;
                  state->selected = selected;
                },
            .recheck =
                [state = state](const core::ZYLDeviceCodecProfile& profile) {
                  std::lock_guard lock(state->mutex);
                  ++state->rechecks;
                  state->rechecked = profile;
                },
            .wait = [state = state](const core::ZYLDeviceCodecProfile& profile) {
              std::unique_lock lock(state->mutex);
              // Counted before blocking, so a test can see that a wait has been reached while it
              // is still held.
              ++state->waits;
              state->asked = profile;
              state->changed.notify_all();
              // Gives up the mutex while blocked, which lets release and the counters in. A wait
              // made before release on the thread that should release it would never return.
              state->changed.wait(lock, [&] { return state->released; });
              // Runs with the mutex held, so the callback must not call release or the counters,
              // which would lock it again. It may write to the state directly; results it sets
              // here are the ones this wait returns.
              if (state->onWait) state->onWait(state->waits);
              return state->results;
            },
            .checking =
                [state = state] {
                  std::lock_guard lock(state->mutex);
                  // With checkingUntil at 2 this is true after 0 and 1 waits and false from the
                  // second on; the default of 0 is false from the start.
                  return state->waits < state->checkingUntil;
                }};
  }
};

// Hosts made with the defaults share one address, so pass different ones where a test must tell
// them apart by more than id and name.
inline core::ZYLDiscoveredHost host(std::string id, std::string name, std::string os = "windows",
                                    std::string state = "online", std::string address = "192.168.1.30") {
  core::ZYLDiscoveredHost made;
  made.id = std::move(id);
  made.name = std::move(name);
  made.address = std::move(address);
  made.state = std::move(state);
  made.operatingSystem = std::move(os);
  // Desktop is the only launch mode offered; a test needing others changes the returned value.
  made.launchModes = {"desktop"};
  return made;
}

inline core::ZYLDiscoveredReceiver receiver(std::string id, std::string name, std::string state = "ready",
                                            std::string address = "192.168.1.40") {
  core::ZYLDiscoveredReceiver made;
  made.id = std::move(id);
  made.name = std::move(name);
  made.address = std::move(address);
  made.state = std::move(state);
  return made;
}

class CoordinatorFixture : public ::testing::Test {
 protected:
  // The display every test's device has, never the machine's own.
  static constexpr std::int64_t kDisplayWidth = 1920;
  static constexpr std::int64_t kDisplayHeight = 1080;
  // English unless a test stores another language.
  CoordinatorFixture() { language.store(platform::Json("english")); }

  // Built from a bundle holding only a fixed version, so the record does not depend on the test
  // binary's own.
  ZYLDashboardPresentation startingRecord() const {
    ZYLBundleInfo bundle;
    bundle.entries[ZYLBundleInfo::shortVersionKey] = "1.0";
    return ZYLDashboardPresentation::runtime(bundle);
  }

  std::shared_ptr<ZYLMobileCoordinator> make(ZYLUIRole role = ZYLUIRole::player,
                                             std::optional<ZYLDashboardPresentation> presentation = std::nullopt) {
    // A presentation passed in replaces the starting record completely; nothing is merged.
    if (!presentation) presentation = startingRecord();
    // Defaults, trust store and scripts belong to the fixture, so coordinators made in one test
    // share them, including the scanner's remaining answers.
    return ZYLMobileCoordinator::create(role, std::move(presentation), defaults(), trust, scripted.scanner(),
                                        environment());
  }

  // The scripted network and codec inventory, with `keychain` for the identity.
  ZYLMobileCoordinator::Environment environment(platform::Keychain keychain = platform::Keychain()) const {
    auto made = network.environment(std::move(keychain));
    made.codecs = codecs.port();
    made.mainDisplay = [] { return ZYLDisplayPixels{kDisplayWidth, kDisplayHeight}; };
    return made;
  }

  // Until the trusted-device list that creation asked for has landed.
  void settle(const std::shared_ptr<ZYLMobileCoordinator>& coordinator) {
    // Call this right after make: it waits for the published record to differ from the one current
    // now. If the list had already landed, it would wait for some later change or run into the
    // time limit.
    const auto created = coordinator->presentation();
    runUntil([&] { return coordinator->presentation() != created; });
  }

  // The same defaults the language is stored in, so a test picks the coordinator's language by
  // storing it before make.
  platform::UserDefaults& defaults() { return language.defaults(); }
  // Waits until the defaults queue wrote what was handed to it.
  static void flushDefaults() {
    ZYLMobileCoordinator::defaultsQueue().sync([] {});
  }

  // Runs the main queue until `done` (work off the main queue may still be
  // under way); fails after 30 s of real time.
  void runUntil(const std::function<bool()>& done) {
    // A steady clock, so the limit is unaffected by changes to the system time or by any clock the
    // test controls.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      // A fatal assertion returns from this function only; the calling test continues unless it
      // checks for the failure.
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never happened";
      // Sleeps only when nothing was pending, giving other threads time without slowing a busy
      // queue.
      if (mainQueue.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Runs what was queued alongside the step that made the condition true, so the caller's checks
    // see its effects too. It also runs when the condition held from the start.
    mainQueue.runPending();
  }

  // The task's value or error, run to its end.
  template <class T>
  std::variant<T, std::exception_ptr> finish(platform::MainTask<T> task) {
    // Empty until the task ends, then holds the value at index 0 or the exception at index 1. A
    // variant cannot hold void, so this does not accept a MainTask<>.
    auto result = std::make_shared<std::optional<std::variant<T, std::exception_ptr>>>();
    // The lambda captures nothing and takes parameters instead: the closure dies at the end of
    // this statement, while the coroutine may stay suspended longer and keeps its parameters in
    // its own frame.
    [](platform::MainTask<T> task, decltype(result) result) -> platform::MainTask<> {
      try {
        result->emplace(co_await task);
      } catch (...) {
        result->emplace(std::current_exception());
      }
    }(std::move(task), result);
    runUntil([&] { return result->has_value(); });
    // Moved out rather than copied, so move-only results work.
    return std::move(**result);
  }

  test::ClientLanguage language;
  zyl::test::TempKeychain keychain;
  // Coordinators get this same store, so a test can check here what one of them came to trust.
  std::shared_ptr<core::ZYLTrustStore> trust = core::ZYLTrustStore::create("test.mobile");
  platform::TestMainQueue mainQueue;
  ScriptedScanner scripted;
  ScriptedNetwork network;
  // Declared last and so destroyed first: blocked waits are released while the queue, network
  // script and trust store above still exist.
  ScriptedCodecs codecs;
};

}  // namespace test
}  // namespace zyl::ui
