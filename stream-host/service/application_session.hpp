#pragma once
// Opens the preparation application of a stream, hands Steam launch modes
// to the Steam client, and closes an application it opened itself when the
// stream ends and the settings ask for it.
//
// Shared-owned; every operation may be called from any thread and runs its
// body on the main queue (at once when already there); completions and
// onState run there too. Queued steps and workspace completions hold the
// session weakly: once it is gone they do nothing. `generation` counts
// prepare and stop, so a late open result of a superseded prepare changes
// nothing and completes nothing. Errors are domain "ZYLApplicationLifecycle",
// code 1, with the status text, or the workspace's own error.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/domain_error.hpp"
#include "platform/launcher/application_workspace.hpp"
#include "platform/serial_queue.hpp"
#include "stream-host/service/application_session_state.hpp"
#include "stream-host/service/application_settings.hpp"

namespace zyl::host {

inline constexpr const char* kApplicationLifecycleDomain = "ZYLApplicationLifecycle";

class MacApplicationSession : public std::enable_shared_from_this<MacApplicationSession> {
 public:
  using Completion = std::function<void(std::optional<platform::DomainError>)>;
  using StateCallback = std::function<void(const MacApplicationSessionState&)>;

  static std::shared_ptr<MacApplicationSession> create(std::shared_ptr<platform::MacApplicationWorkspace> workspace);
  ~MacApplicationSession();
  MacApplicationSession(const MacApplicationSession&) = delete;
  MacApplicationSession& operator=(const MacApplicationSession&) = delete;

  // Opens settings.helperPath (nothing to open: idle, success). The launch
  // mode is accepted and not used: the caller chose the settings by it.
  void prepare(std::string launchMode, MacApplicationSettings settings, Completion completion);
  // Opens the Steam URL of a Steam mode; any other mode is active "Desktop".
  void launch(std::string launchMode, Completion completion);
  // Closes an owned helper when the settings say closeIfLaunched, waiting up
  // to exitTimeout seconds before forcing it; always ends idle.
  void stop(std::function<void()> completion);
  void reportFailure(std::string text);
  // Called after every change of state, with the new state.
  void setOnState(StateCallback callback);

  // Main thread only.
  const MacApplicationSessionState& state() const { return state_; }

 private:
  struct Private {};

 public:
  MacApplicationSession(Private, std::shared_ptr<platform::MacApplicationWorkspace> workspace);

 private:

  void onMain(std::function<void(MacApplicationSession&)> body);
  void setState(MacApplicationSessionState state);
  void finishPrepare(std::uint64_t generation, const std::string& name, platform::ApplicationHandle running,
                     platform::ApplicationHandle opened, const std::optional<platform::DomainError>& error,
                     const Completion& completion);
  void waitForTermination(platform::ApplicationHandle handle, platform::Nanoseconds deadline,
                          std::function<void()> finish);

  std::shared_ptr<platform::MacApplicationWorkspace> workspace_;
  platform::ApplicationHandle helper_;
  bool helperOwned_ = false;
  MacApplicationSettings settings_;
  std::uint64_t generation_ = 0;
  MacApplicationSessionState state_;
  StateCallback onState_;
  // Times the termination checks; its tasks only post to the main queue.
  platform::SerialQueue timer_{"com.zyl.stream.application-session.timer"};
};

}  // namespace zyl::host
