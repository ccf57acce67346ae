#include "stream-host/smart/smart_host_media.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "platform/log.hpp"
#include "platform/serial_queue.hpp"
#include "stream-host/smart/smart_capture_settings.hpp"

namespace zyl::host {
namespace {

constexpr std::string_view kLog = "smart-media";

// The start-up's own end when the session's fence closed or the media was
// dropped meanwhile.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace

struct ZYLSmartHostMedia::State {
  State(std::shared_ptr<smart::ZYLSmartSession> runtime, StreamProfile profile, Authority authority, Failed failed,
        ScreenCaptureSystem system)
      : runtime(std::move(runtime)),
        profile(std::move(profile)),
        authority(std::move(authority)),
        failed(std::move(failed)),
        system(std::move(system)) {}

  void runStartup();
  void runStop(const StopCompletion& completion);
  // Throws Cancelled once the fence closed or the media was dropped.
  void requireOpen() const {
    if (cancelled || !runtime->fence()->current()) throw Cancelled();
  }

  const std::shared_ptr<smart::ZYLSmartSession> runtime;
  const StreamProfile profile;
  const Authority authority;
  const Failed failed;
  const ScreenCaptureSystem system;
  std::atomic<bool> cancelled = false;

  std::mutex lock;
  std::shared_ptr<ScreenCapture> capture;
  bool startup = false;

  // Last: destroyed first, so no task outlives the fields.
  platform::SerialQueue queue{"id.zylstream.smart-media", platform::SerialQueue::Priority::userInitiated};
};

void ZYLSmartHostMedia::State::runStartup() {
  try {
    authority();
    requireOpen();
    requireSmartMedia(profile);
    auto made = ScreenCapture::create(smartCaptureSettings(profile, runtime, failed), system);
    {
      const std::lock_guard hold(lock);
      capture = made;
    }
    authority();
    requireOpen();
    made->start();
    try {
      authority();
      requireOpen();
    } catch (...) {
      // Started too late: a capture the session may not use does not keep
      // running until the owner's stop.
      made->stopAndWait();
      throw;
    }
  } catch (const std::exception& failure) {
    platform::log::notice(kLog, std::string("start-up ended: ") + failure.what());
    runtime->fenceEffects();
    if (failed) failed();
  } catch (...) {
    platform::log::notice(kLog, "start-up ended");
    runtime->fenceEffects();
    if (failed) failed();
  }
}

void ZYLSmartHostMedia::State::runStop(const StopCompletion& completion) {
  // A start-up, if any, ran before this on the same queue.
  std::shared_ptr<ScreenCapture> running;
  {
    const std::lock_guard hold(lock);
    running = capture;
  }
  if (running) {
    try {
      running->stopAndWait();
    } catch (const std::exception& failure) {
      platform::log::notice(kLog, std::string("stop failed: ") + failure.what());
      if (completion) completion(false);
      return;
    }
  }
  {
    const std::lock_guard hold(lock);
    capture.reset();
  }
  if (completion) completion(true);
}

ZYLSmartHostMedia::ZYLSmartHostMedia(std::shared_ptr<smart::ZYLSmartSession> runtime, StreamProfile profile,
                                     Authority authority, Failed failed, ScreenCaptureSystem system)
    : state_(std::make_shared<State>(std::move(runtime), std::move(profile), std::move(authority), std::move(failed),
                                     std::move(system))) {}

ZYLSmartHostMedia::~ZYLSmartHostMedia() {
  state_->cancelled = true;
  // The last reference goes on the queue, so the capture's release never
  // runs on the owner's thread.
  auto& queue = state_->queue;
  queue.async([state = std::move(state_)]() mutable { state.reset(); });
}

void ZYLSmartHostMedia::start() {
  const std::lock_guard hold(state_->lock);
  if (state_->startup || !state_->runtime->fence()->current()) return;
  state_->startup = true;
  state_->queue.async([state = state_] { state->runStartup(); });
}

void ZYLSmartHostMedia::stop(StopCompletion completion) {
  state_->queue.async([state = state_, completion = std::move(completion)] { state->runStop(completion); });
}

}  // namespace zyl::host
