// The quit sequence: freeze the host's activities, stop the one that is
// running (once, however many ask), thaw when the quit is cancelled, and
// tear everything down in order at the end.
#include <exception>
#include <future>
#include <utility>

#include "platform/global_queue.hpp"
#include "platform/log.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::host {
namespace {

template <class... Arguments>
std::function<void(Arguments...)> onMainQueue(std::function<void(Arguments...)> completion) {
  return [completion = std::move(completion)](Arguments... arguments) {
    platform::MainQueue::async([completion, arguments...] {
      if (completion) completion(arguments...);
    });
  };
}

// A teardown step's failure must not keep the later steps from running.
template <class Step>
void safely(const char* what, Step step) noexcept {
  try {
    step();
  } catch (const std::exception& error) {
    platform::log::notice("host-service", std::string(what) + " failed while quitting: " + error.what());
  } catch (...) {
    platform::log::notice("host-service", std::string(what) + " failed while quitting");
  }
}

}  // namespace

std::shared_ptr<ZYLLocalAccess> HostService::localAccess() const {
  std::lock_guard lock(localAuthorityLock_);
  return localAuthority_;
}

// ---- freeze and thaw ----------------------------------------------------------

void HostService::freezeForQuit(std::optional<std::string> expectedID, std::function<void(bool)> completion) {
  freeze(expectedID, onMainQueue(std::move(completion)));
}

void HostService::freeze(const std::optional<std::string>& expectedID, const std::function<void(bool)>& completion) {
  {
    std::lock_guard lock(attemptLock_);
    // A review that saw another activity, or none where one runs, is stale.
    const bool current = activityBinding_ ? expectedID == activityBinding_->id : !expectedID;
    if (!current) return completion(false);
    quitFenced_ = true;
  }
  if (const auto access = localAccess()) access->acceptRequests(false);
  lifecycleQueue_.async([weak = weak_from_this(), expectedID, completion] {
    const auto self = weak.lock();
    if (!self) return completion(false);
    std::lock_guard lock(self->attemptLock_);
    completion(!self->activityBinding_ || expectedID == self->activityBinding_->id);
  });
}

void HostService::thawAfterQuit() {
  {
    std::lock_guard lock(attemptLock_);
    quitFenced_ = false;
  }
  if (const auto access = localAccess()) access->acceptRequests(true);
}

// ---- stopping one activity ------------------------------------------------------

void HostService::stopForQuit(std::string expectedID, std::function<void(bool)> completion) {
  auto done = onMainQueue(std::move(completion));
  std::optional<DesktopActivity> desktop;
  {
    std::lock_guard lock(attemptLock_);
    desktop = desktopActivity_;
  }
  const std::weak_ptr<HostService> weak = weak_from_this();
  if (desktop && desktop->binding == expectedID) {
    lifecycleQueue_.async([weak, desktop = *desktop, done] {
      const auto self = weak.lock();
      if (!self) return done(false);
      self->desktop_->stopLocal(desktop.session, desktop.generation, done);
    });
    return;
  }
  lifecycleQueue_.async([weak, expectedID = std::move(expectedID), done]() mutable {
    const auto self = weak.lock();
    if (!self) return done(false);
    self->stopBound(expectedID, std::move(done));
  });
}

// On the lifecycle queue, so a second stop for the same activity finds the
// first one's job and waits on it instead of stopping the receiver again.
void HostService::stopBound(const std::string& expectedID, std::function<void(bool)> completion) {
  if (stopJob_ && stopJob_->id == expectedID) {
    if (stopJob_->result) return completion(*stopJob_->result);
    stopJob_->waiters.push_back(std::move(completion));
    return;
  }
  std::optional<HostSessionBinding> binding;
  {
    std::lock_guard lock(attemptLock_);
    binding = activityBinding_;
  }
  if (!binding || binding->id != expectedID) return completion(false);
  stopJob_ = StopJob{binding->id, std::nullopt, {std::move(completion)}};
  {
    std::lock_guard lock(attemptLock_);
    endingBinding_ = binding->id;  // a session-ended event must not clear it meanwhile
  }
  republish();

  if (binding->address.empty()) {
    // A worker session that started on its own: nothing to tell a receiver,
    // and nothing confirms that it ended.
    engine_->endConfiguredSession();
    return finishStop(binding->id, false);
  }

  auto applicationStopped = std::make_shared<std::promise<void>>();
  std::shared_future<void> firstTask = applicationStopped->get_future().share();
  applicationSession_->stop([applicationStopped] { applicationStopped->set_value(); });
  const std::weak_ptr<HostService> weak = weak_from_this();
  stop(binding->address, binding->accessCode, [weak, id = binding->id, firstTask](std::exception_ptr error) {
    // Called on the main queue, where the first task completes: wait elsewhere.
    platform::GlobalQueue::async(platform::GlobalQueue::Priority::utility, [weak, id, firstTask, stopped = !error] {
      firstTask.wait();
      const auto self = weak.lock();
      if (!self) return;
      self->lifecycleQueue_.async([weak, id, stopped] {
        const auto service = weak.lock();
        if (!service) return;
        bool still = false;
        {
          std::lock_guard lock(service->attemptLock_);
          still = !service->activityBinding_ || service->activityBinding_->id == id;
        }
        service->finishStop(id, still && stopped && !service->engine_->hasConfiguredSession());
      });
    });
  });
}

void HostService::finishStop(const std::string& id, bool success) {
  if (!stopJob_ || stopJob_->id != id) return;
  auto waiters = std::move(stopJob_->waiters);
  stopJob_ = StopJob{id, success, {}};
  if (success) finishActivity(id);
  else republish();
  for (const auto& waiter : waiters) waiter(success);
}

// ---- shutdown -------------------------------------------------------------------

void HostService::shutdownForQuit(std::function<void()> completion) {
  // The input server and the display may take a moment: off the caller's thread.
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::userInitiated,
                               [self = shared_from_this(), done = onMainQueue(std::move(completion))]() mutable {
                                 self->shutdown(std::move(done));
                               });
}

void HostService::shutdown(std::function<void()> completion) {
  safely("refusing local requests", [this] {
    if (const auto access = localAccess()) access->acceptRequests(false);
  });
  {
    std::lock_guard lock(attemptLock_);
    quitFenced_ = true;
  }
  {
    std::lock_guard lock(attemptLock_);
    ++castAttempt_;  // a cast still in flight drops its late steps
  }
  timerRunning_ = false;
  safely("revoking desktop sessions", [this] {
    desktop_->setClosing(true);
    (void)desktop_->snapshots(true);  // the reconciliation revokes what is live
  });
  safely("stopping the input server", [this] { desktopInput_->stop(); });
  safely("restoring the display mode", [this] { displayModeCoordinator_->finish(false); });
  // Held strongly: the teardown must finish even when the owner lets go.
  applicationSession_->stop([self = shared_from_this(), completion = std::move(completion)]() mutable {
    self->lifecycleQueue_.async([self, completion = std::move(completion)] {
      safely("stopping the control server", [&] { self->control_->stop(); });
      safely("stopping discovery", [&] { self->discovery_->stop(); });
      safely("stopping the engine worker", [&] { self->engine_->stop(); });
      completion();
    });
  });
}

}  // namespace zyl::host
