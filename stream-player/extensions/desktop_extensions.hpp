#pragma once
// The player's side of one desktop session's extensions: remote input, the
// host's input state, capture and its release, pause transitions and the
// host's game-controller feedback, over the session's extension channel.
// Main queue only; owned through shared_ptr, and every task it runs holds it
// weakly. Input records go to the host at once when no input exchange is
// under way; what arrives while one is waits for its reply and goes in the
// next: at most 256 queued, at most 32 per exchange, one exchange at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/gamepad/gamepad_source.hpp"
#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "platform/published.hpp"
#include "smart-client/session/smart_session.hpp"
#include "stream-player/extensions/extension_channel.hpp"
#include "stream-player/gamepad/desktop_gamepads.hpp"
#include "stream-player/records/desktop_target.hpp"

namespace zyl::player {

class DesktopExtensions : public std::enable_shared_from_this<DesktopExtensions> {
 public:
  // Opens and binds the channel; blocking, run off the main queue.
  using Opener = std::function<std::shared_ptr<ExtensionChannel>(
      const DesktopTarget&, std::uint16_t port, const ExtensionChannel::Names&, std::shared_ptr<smart::ZYLSmartSession>)>;

  struct Settings {
    DesktopTarget target;
    std::uint16_t port = 0;
    std::string session;
    std::string generation;
    std::string source;
    std::uint16_t scopes = 0;
    bool gamepadAvailable = false;
    std::shared_ptr<smart::ZYLSmartSession> runtime;
    int inputDevices = 0;
    bool windowsSignIn = false;
  };

  static constexpr auto kFrameWindow = std::chrono::seconds(2);
  static constexpr auto kPollInterval = std::chrono::milliseconds(500);
  static constexpr auto kGamepadPollInterval = std::chrono::milliseconds(16);
  static constexpr std::size_t kQueueLimit = 256;
  static constexpr std::size_t kBatchLimit = 32;
  static constexpr std::size_t kFeedbackLimit = 20;

  // Without an opener: ExtensionChannel::open. Without a gamepad system:
  // the SDL one, made when the gamepads are first used.
  static std::shared_ptr<DesktopExtensions> make(Settings settings, Opener open = {},
                                                 std::shared_ptr<platform::gamepad::GamepadSystem> gamepadSystem = {},
                                                 DesktopGamepads::ActiveQuery isApplicationActive = {});
  ~DesktopExtensions();
  DesktopExtensions(const DesktopExtensions&) = delete;
  DesktopExtensions& operator=(const DesktopExtensions&) = delete;

  // Opens and binds the channel, applies the first state and starts the
  // heartbeat. Its errors are the channel's; the caller then close()s.
  platform::MainTask<> start();
  // Ends everything; sends no "release" (the host releases when the
  // channel goes).
  void close();
  void markFrame(platform::Nanoseconds at);
  // Asks the host for input capture; unavailable when it cannot be had now.
  platform::MainTask<> capture();
  void release();
  void setPaused(bool paused);
  // Sends an action with a fresh "actionId"; answers the reply.
  platform::MainTask<platform::Json> action(std::string name, platform::Json fields);
  // One input record; records that may not be sent now are dropped.
  void input(const platform::Json& record);

  void stopInput();
  void enqueueTransition(std::string name);
  // The lazily made game controllers.
  std::shared_ptr<DesktopGamepads> gamepads();

  bool isCaptured() const { return *captured.current(); }
  bool isReady() const { return *ready.current(); }
  bool isBlocked() const { return *blocked.current(); }

  platform::Published<platform::Json> gamepadTargets{std::make_shared<const platform::Json>(platform::Json::object())};
  platform::Published<bool> captured{std::make_shared<const bool>(false)};
  platform::Published<bool> ready{std::make_shared<const bool>(false)};
  platform::Published<bool> blocked{std::make_shared<const bool>(false)};
  const Settings settings;
  std::shared_ptr<ExtensionChannel> control;
  std::optional<platform::MainTask<>> heartbeat;
  std::optional<platform::MainTask<>> inputTask;
  std::vector<platform::Json> events;
  std::string inputID;
  std::uint64_t capturedEpoch = 0;
  std::optional<std::string> captureIntent;
  bool isPaused = false;
  bool hostReady = false;
  std::optional<platform::Nanoseconds> lastFrame;
  std::optional<platform::MainTask<>> transition;
  std::function<void()> changed = [] {};

 private:
  struct Passkey {};

 public:
  DesktopExtensions(Passkey, Settings settings, Opener open, std::shared_ptr<platform::gamepad::GamepadSystem> system,
                    DesktopGamepads::ActiveQuery isApplicationActive);

 private:
  static platform::MainTask<> startTask(std::shared_ptr<DesktopExtensions> self);
  static platform::MainTask<> heartbeatLoop(std::weak_ptr<DesktopExtensions> weak,
                                            std::shared_ptr<ExtensionChannel> channel);
  static platform::MainTask<> captureTask(std::shared_ptr<DesktopExtensions> self);
  static platform::MainTask<platform::Json> actionTask(std::shared_ptr<DesktopExtensions> self, std::string name,
                                                       platform::Json fields);
  static platform::MainTask<> transitionTask(std::weak_ptr<DesktopExtensions> weak,
                                             std::optional<platform::MainTask<>> previous, std::string name);
  static platform::MainTask<> batchLoop(std::weak_ptr<DesktopExtensions> weak, std::shared_ptr<ExtensionChannel> channel,
                                        std::string id);

 public:
  // For the feedback tests: what a state reply and any reply do.
  void apply(const platform::Json& reply);
  void feedback(const platform::Json& reply);
  void failed();

 private:
  bool frameFresh() const;
  bool usable() const { return isReady() && !isBlocked() && !isPaused; }

  Opener open_;
  std::shared_ptr<platform::gamepad::GamepadSystem> gamepadSystem_;
  DesktopGamepads::ActiveQuery isApplicationActive_;
  std::shared_ptr<DesktopGamepads> gamepads_;
};

}  // namespace zyl::player
