/*
 * Lets a test play the desktop side of a coordinator: a session notes the calls that act on it,
 * then answers from its fixed Script. The test queues sessions with add and passes factory() on;
 * each creation takes the front one, while the test keeps the same shared pointer to open gates
 * and read calls. One mutex guards the call list, the start arguments and the gate flags, and one
 * condition variable wakes whoever waits at a gate. Release and query methods may therefore run
 * while a worker thread is held inside start or observe.
 */
#pragma once
// A local desktop session the test scripts: what start, markMediaReady,
// observe, stop and the keyboard answer, gates that hold start and observe
// until released (or until the caller's token fires, as the product's do),
// and the calls in the order they came. Thread-safe: the coordinator calls
// it from worker threads.
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/main_task.hpp"
#include "stream-ui/coordinator/local_desktop_session_port.hpp"

namespace zyl::ui::test {

class ScriptedDesktopSession final : public LocalDesktopSessionPort {
 public:
  struct Script {
    // The negotiated media, or the failure, of start.
    std::function<core::ZYLLocalDesktopMedia()> start;
    // The call is recorded before the hold, so a test can see "start" in calls() and only then
    // release or cancel it.
    bool holdStart = false;
    // Null means success; otherwise the same exception is rethrown on every markMediaReady.
    std::exception_ptr markFailure;
    End observed = End::stopped;
    bool holdObserve = false;
    End stopped = End::stopped;
    bool keyboard = true;
    std::optional<UnlockedSession> unlocked;
  };
  // What start was asked.
  struct StartCall {
    std::int64_t width = 0, height = 0, fps = 0;
    std::optional<std::int64_t> bitrate;
    std::string codec;
    bool automaticResolution = false;
    std::optional<UnlockedSession> resume;
  };

  // The seed fills all the bytes, then bytes 6 and 8 take the version 4 and variant bits of a
  // UUID. Seed 1 gives 01010101-0101-4001-8001-010101010101.
  ScriptedDesktopSession(std::uint8_t seed, Script script) : script_(std::move(script)) {
    generation_.bytes.fill(seed);
    generation_.bytes[6] = 0x40;
    generation_.bytes[8] = 0x80;
  }

  core::UUID generation() const override { return generation_; }
  // Byte 0 is not touched by the version and variant bits, so it still holds the seed: seed 3
  // reads "SESSION-3".
  std::string connectionID() const override { return "SESSION-" + std::to_string(generation_.bytes[0]); }

  core::ZYLLocalDesktopMedia start(std::int64_t width, std::int64_t height, std::int64_t fps,
                                   std::optional<std::int64_t> bitrate, std::string_view codec,
                                   bool automaticResolution, const core::ZYLReceiverMediaCapabilities&,
                                   std::optional<UnlockedSession> resume, std::stop_token stop) override {
    {
      // Recorded here and not through record(), which would lock the mutex a second time. The
      // block ends before script_.start runs, so that function may itself call calls() or a
      // release method without deadlock.
      std::unique_lock lock(mutex_);
      calls_.push_back("start");
      started_ = StartCall{width, height, fps, bitrate, std::string(codec), automaticResolution, resume};
      changed_.notify_all();
      // The wait returns the predicate's value, so it is false only when stop was requested with
      // the gate still shut. A gate released before start was called lets it through at once.
      if (script_.holdStart && !changed_.wait(lock, stop, [&] { return startReleased_; }))
        throw platform::CancellationError();
    }
    // A script without a start function stands for a refused start.
    if (!script_.start) throw core::ZYLControlError::rejected(0, "expired");
    return script_.start();
  }
  void markMediaReady(std::stop_token) override {
    record("markMediaReady");
    if (script_.markFailure) std::rethrow_exception(script_.markFailure);
  }
  End observe(std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    calls_.push_back("observe");
    changed_.notify_all();
    // Unlike start, a cancelled observe does not throw; it reports End::unknown, whatever the
    // script's observed says.
    if (script_.holdObserve && !changed_.wait(lock, stop, [&] { return observeReleased_; })) return End::unknown;
    return script_.observed;
  }
  End stop() override {
    record("stop");
    return script_.stopped;
  }
  void fence() override {
    record("fence");
    // record() has given the mutex back by now, so the hook can read calls(), which already ends
    // with this "fence" unless another thread added one since.
    if (onFence) onFence();
  }
  bool windowsKeyboard(std::string_view operation, std::optional<std::int64_t>, bool, std::stop_token) override {
    // Only the operation is kept, after a prefix: operation "x" is counted under "keyboard x".
    record("keyboard " + std::string(operation));
    return script_.keyboard;
  }
  std::optional<UnlockedSession> unlockedSession() const override { return script_.unlocked; }
  std::shared_ptr<core::ZYLBoundDesktopSession> boundSession() override { return bound_; }

  void releaseStart() { release(&ScriptedDesktopSession::startReleased_); }
  void releaseObserve() { release(&ScriptedDesktopSession::observeReleased_); }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int count(const std::string& call) const {
    int found = 0;
    // Loops over a copy taken under the lock, so calls arriving meanwhile neither disturb the loop
    // nor are counted.
    for (const auto& made : calls()) found += made == call;
    return found;
  }
  bool called(const std::string& call) const { return count(call) > 0; }
  std::optional<StartCall> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

  // Runs inside fence(), on the main queue: lets a test see what the
  // coordinator had done by then.
  std::function<void()> onFence;

 private:
  struct Bound : core::ZYLBoundDesktopSession {
    std::optional<std::string> receiverInfo(std::string_view, std::string_view) override { return std::nullopt; }
    std::optional<std::string> acknowledge(std::string_view, std::string_view, std::string_view) override {
      return std::nullopt;
    }
    void closePermission() override {}
  };
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  // Gates only open: nothing sets the flag back to false. It changes under the mutex, so a waiter
  // cannot miss it between testing the predicate and going to sleep.
  void release(bool ScriptedDesktopSession::*gate) {
    std::lock_guard lock(mutex_);
    this->*gate = true;
    changed_.notify_all();
  }

  // Const, so worker threads read it without taking the mutex.
  const Script script_;
  core::UUID generation_;
  const std::shared_ptr<Bound> bound_ = std::make_shared<Bound>();
  mutable std::mutex mutex_;
  // The _any variant is needed for the wait that takes a stop token.
  std::condition_variable_any changed_;
  std::vector<std::string> calls_;
  std::optional<StartCall> started_;
  bool startReleased_ = false;
  bool observeReleased_ = false;
};

// Hands out the scripted sessions in order and keeps what each creation
// was given; with none left, creation fails.
struct ScriptedDesktopSessions {
  // Held by shared pointer, so copies of the struct and the factories it made all work on one
  // queue.
  struct State {
    std::mutex mutex;
    std::vector<std::shared_ptr<ScriptedDesktopSession>> queued;
    std::vector<LocalDesktopSessionPort::Creation> creations;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  std::shared_ptr<ScriptedDesktopSession> add(ScriptedDesktopSession::Script script) {
    std::lock_guard lock(state->mutex);
    // Handing a session out moves one from queued to creations and leaves the sum alone, so seeds
    // do not repeat until the byte wraps. With one queued and one created, the next add gets 1 + 1
    // + 1 = 3.
    auto made = std::make_shared<ScriptedDesktopSession>(static_cast<std::uint8_t>(state->queued.size() + 1 +
                                                                                   state->creations.size()),
                                                         std::move(script));
    state->queued.push_back(made);
    return made;
  }
  std::size_t created() const {
    std::lock_guard lock(state->mutex);
    return state->creations.size();
  }
  LocalDesktopSessionPort::Factory factory() const {
    return [state = state](const LocalDesktopSessionPort::Creation& creation) -> std::shared_ptr<LocalDesktopSessionPort> {
      std::lock_guard lock(state->mutex);
      // Tested before the creation is kept, so created() counts successes only and the seed sum in
      // add stays right.
      if (state->queued.empty()) throw core::ZYLControlError::invalidRequest();
      state->creations.push_back(creation);
      auto next = state->queued.front();
      state->queued.erase(state->queued.begin());
      return next;
    };
  }
};

}  // namespace zyl::ui::test
