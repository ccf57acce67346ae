#include "stream-host/service/application_session.hpp"

#include <chrono>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/service/application_launch.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;

constexpr auto kTerminationCheckInterval = 100ms;

platform::DomainError lifecycleError(std::string text) { return {kApplicationLifecycleDomain, 1, std::move(text)}; }

}  // namespace

std::shared_ptr<MacApplicationSession> MacApplicationSession::create(
    std::shared_ptr<platform::MacApplicationWorkspace> workspace) {
  return std::make_shared<MacApplicationSession>(Private{}, std::move(workspace));
}

MacApplicationSession::MacApplicationSession(Private, std::shared_ptr<platform::MacApplicationWorkspace> workspace)
    : workspace_(std::move(workspace)) {}

MacApplicationSession::~MacApplicationSession() = default;

void MacApplicationSession::onMain(std::function<void(MacApplicationSession&)> body) {
  if (platform::MainQueue::isCurrent()) {
    body(*this);
    return;
  }
  platform::MainQueue::async([weak = weak_from_this(), body = std::move(body)] {
    if (const auto self = weak.lock()) body(*self);
  });
}

void MacApplicationSession::setState(MacApplicationSessionState state) {
  state_ = std::move(state);
  if (onState_) onState_(state_);
}

void MacApplicationSession::setOnState(StateCallback callback) {
  onMain([callback = std::move(callback)](MacApplicationSession& self) { self.onState_ = callback; });
}

void MacApplicationSession::reportFailure(std::string text) {
  onMain([text = std::move(text)](MacApplicationSession& self) {
    self.setState(MacApplicationSessionState::failed(text));
  });
}

void MacApplicationSession::prepare(std::string, MacApplicationSettings settings, Completion completion) {
  onMain([settings = std::move(settings), completion = std::move(completion)](MacApplicationSession& self) {
    const auto generation = ++self.generation_;
    self.helper_.reset();
    self.helperOwned_ = false;
    self.settings_ = settings;

    const std::string path = settings.helperPath.value_or("");
    if (path.empty()) {
      self.setState(MacApplicationSessionState::idle());
      if (completion) completion(std::nullopt);
      return;
    }
    const std::string name = settings.helperName ? *settings.helperName : std::filesystem::path(path).stem().string();
    const std::string identifier = settings.helperBundleIdentifier.value_or("");
    if (!platform::isApplicationPath(path) || identifier.empty()) {
      const auto text = HostLocalization::format("mac_helper_unavailable", {name});
      self.setState(MacApplicationSessionState::failed(text));
      if (completion) completion(lifecycleError(text));
      return;
    }
    auto running = self.workspace_->runningApplication(identifier);
    self.setState(MacApplicationSessionState::preparing(name));
    self.workspace_->openApplication(
        path, [weak = self.weak_from_this(), generation, name, running, completion](
                  platform::ApplicationHandle opened, std::optional<platform::DomainError> error) {
          const auto session = weak.lock();
          if (!session) return;
          session->onMain([=](MacApplicationSession& self) {
            self.finishPrepare(generation, name, running, opened, error, completion);
          });
        });
  });
}

void MacApplicationSession::finishPrepare(std::uint64_t generation, const std::string& name,
                                          platform::ApplicationHandle running, platform::ApplicationHandle opened,
                                          const std::optional<platform::DomainError>& error,
                                          const Completion& completion) {
  if (generation != generation_) return;  // a later prepare or stop took over
  if (error) {
    setState(MacApplicationSessionState::failed(error->description));
    if (completion) completion(error);
    return;
  }
  if (!opened && !running) {
    const auto text = HostLocalization::format("mac_helper_open_failed", {name});
    setState(MacApplicationSessionState::failed(text));
    if (completion) completion(lifecycleError(text));
    return;
  }
  helper_ = opened ? opened : running;
  helperOwned_ = !running;
  const char* key = running ? "mac_helper_running" : "mac_helper_opened";
  setState(MacApplicationSessionState::active(HostLocalization::format(key, {name})));
  if (completion) completion(std::nullopt);
}

void MacApplicationSession::launch(std::string launchMode, Completion completion) {
  onMain([launchMode = std::move(launchMode), completion = std::move(completion)](MacApplicationSession& self) {
    const auto url = MacApplicationLaunch::steamURL(launchMode);
    if (!url) {
      self.setState(MacApplicationSessionState::active("Desktop"));
      if (completion) completion(std::nullopt);
      return;
    }
    const std::string name = launchMode == "steam_big_picture" ? "Steam Big Picture" : "Steam Game";
    self.setState(MacApplicationSessionState::opening(name));
    // Not tied to the generation: a hand-off still completes after a stop.
    self.workspace_->openURL(*url, [weak = self.weak_from_this(), name, completion](
                                       platform::ApplicationHandle, std::optional<platform::DomainError> error) {
      const auto session = weak.lock();
      if (!session) return;
      session->onMain([=](MacApplicationSession& self) {
        if (error) {
          self.setState(MacApplicationSessionState::failed(error->description));
        } else {
          self.setState(MacApplicationSessionState::active(HostLocalization::format("mac_steam_handoff", {name})));
        }
        if (completion) completion(error);
      });
    });
  });
}

void MacApplicationSession::stop(std::function<void()> completion) {
  onMain([completion = std::move(completion)](MacApplicationSession& self) {
    ++self.generation_;
    const bool close = self.helperOwned_ &&
                       self.settings_.finishBehavior == MacApplicationFinishBehavior::closeIfLaunched &&
                       self.helper_ && !self.helper_->isTerminated();
    const std::string name = self.settings_.helperName ? *self.settings_.helperName : Tr("mac_preparation_application");
    auto helper = std::move(self.helper_);
    self.helper_.reset();
    self.helperOwned_ = false;
    if (!close) {
      self.setState(MacApplicationSessionState::idle());
      if (completion) completion();
      return;
    }
    self.setState(MacApplicationSessionState::cleaning(name));
    helper->terminate();
    const auto deadline = platform::monotonicNow() + std::chrono::seconds(self.settings_.exitTimeout);
    self.waitForTermination(std::move(helper), deadline, [weak = self.weak_from_this(), completion] {
      if (const auto session = weak.lock()) session->setState(MacApplicationSessionState::idle());
      if (completion) completion();
    });
  });
}

void MacApplicationSession::waitForTermination(platform::ApplicationHandle handle, platform::Nanoseconds deadline,
                                               std::function<void()> finish) {
  if (handle->isTerminated()) {
    finish();
    return;
  }
  if (platform::monotonicNow() >= deadline) {
    handle->forceTerminate();
    finish();
    return;
  }
  timer_.after(kTerminationCheckInterval, [weak = weak_from_this(), handle = std::move(handle), deadline,
                                           finish = std::move(finish)] {
    platform::MainQueue::async([weak, handle, deadline, finish] {
      if (const auto self = weak.lock()) self->waitForTermination(handle, deadline, finish);
    });
  });
}

}  // namespace zyl::host
