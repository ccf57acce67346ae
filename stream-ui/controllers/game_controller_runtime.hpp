#pragma once
// The client's local game controllers and keyboard, forwarded to the host
// that streams to this device. Each pad with the full profile takes the
// lowest free player slot 1..4 (a fifth waits for a free one); its buttons,
// sticks, triggers, touchpads and motion become six-field input events
// (kind, action, code, valueX, valueY, player) handed to `sendInput`. A
// session announces the pads to the host and withdraws or resets them at
// its end. Holding a pad's menu button for 600 ms switches it to driving
// the host's mouse. The host's output (rumble, light, trigger rumble and
// effects, player lights) plays on the pad bound to its slot until
// stopOutput() silences it and puts back what it changed.
//
// Main queue only; shared_ptr-owned. Every handler, notification and task
// holds the runtime weakly and does nothing once it is gone. Settings are
// read afresh through `settings` whenever one is needed.
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/main_task.hpp"
#include "platform/notification_center.hpp"
#include "stream-core/protocol/gamepad_output.hpp"
#include "stream-ui/controllers/controller_haptics.hpp"
#include "stream-ui/controllers/controller_platform.hpp"
#include "stream-ui/controllers/controller_test_reading.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/presentation/streaming_settings_draft.hpp"

namespace zyl::ui {

// A controller's identity: its pad's identityText().
using ZYLControllerID = std::string;

struct ZYLControllerTouchKey {
  ZYLControllerID controller;
  std::uint8_t slot = 0;
  friend auto operator<=>(const ZYLControllerTouchKey&, const ZYLControllerTouchKey&) = default;
};

// A finger on a pad's touchpad: its last position (-1..1, y up), whether it
// drives the pointer instead of the host's touchpad, and whether a pointer
// touch has moved it (then its lift is no tap).
struct ZYLControllerTouchState {
  float x = 0;
  float y = 0;
  bool cursor = false;
  bool moved = false;
};

class ZYLGameControllerRuntime : public std::enable_shared_from_this<ZYLGameControllerRuntime> {
 public:
  using ControllersChanged = std::function<void(std::vector<ZYLControllerPresentation>)>;
  using SendInput = std::function<void(std::uint8_t kind, std::uint8_t action, std::uint16_t code,
                                       std::int32_t valueX, std::int32_t valueY, std::uint8_t playerID)>;
  using Settings = std::function<ZYLStreamingSettingsDraft()>;

  static constexpr std::uint8_t kPlayerSlots = 4;
  static constexpr platform::Nanoseconds kMouseToggleHold = std::chrono::milliseconds(600);
  static constexpr platform::Nanoseconds kPointerTick = std::chrono::milliseconds(16);

  static std::shared_ptr<ZYLGameControllerRuntime> create(ControllersChanged controllersChanged, SendInput sendInput,
                                                          Settings settings,
                                                          ZYLControllerPlatform platform = ZYLControllerPlatform::product());
  ~ZYLGameControllerRuntime();
  ZYLGameControllerRuntime(const ZYLGameControllerRuntime&) = delete;
  ZYLGameControllerRuntime& operator=(const ZYLGameControllerRuntime&) = delete;

  // Watches pads and the keyboard coming and going, binds those attached
  // now; later calls do nothing. Nothing undoes it.
  void start();
  // A session with the streaming host: announces the bound pads (or one
  // player-1 pad when none is attached and pads are not automatic).
  void beginSession();
  // Withdraws (automatic pads) or resets them; without a session only
  // stops the output.
  void endSession();
  // The host's output, on the pad bound to its player slot; ignored when
  // no pad holds the slot or the pad lacks what it needs.
  void handleOutput(const core::ZYLGamepadOutput& output);
  // Blinking ends, every motor stops, DualSense triggers go off, sensors
  // needing activation go off and changed player indices are put back.
  void stopOutput();

  // The gamepad test screen's calls: no runtime and none of its state, on
  // the process's pads unless a system is given. An unknown id gives the
  // no-controller reading, or false.
  static ZYLControllerTestReading testReading(const ZYLControllerID& controllerID);
  static ZYLControllerTestReading testReading(const ZYLControllerID& controllerID,
                                              const platform::gamepad::GamepadSystem& system);
  // A short vibration (0.35 s) on haptics of its own; true once played,
  // even when the controller refused it.
  static platform::MainTask<bool> testVibration(ZYLControllerID controllerID);
  static platform::MainTask<bool> testVibration(ZYLControllerID controllerID,
                                                std::shared_ptr<platform::gamepad::GamepadSystem> system);

  // 4 DualSense, 2 DualShock 4, 3 Nintendo, 1 any other, from the lower-cased
  // "category vendor".
  static std::uint8_t controllerType(const std::string& productCategory, const std::optional<std::string>& vendorName);
  // 1 without haptics, 15 with both trigger localities or the combined one,
  // else 7.
  static std::uint16_t feedbackCapabilities(const platform::gamepad::GamepadSource& pad);

  class ConstructionKey {
    friend ZYLGameControllerRuntime;
    ConstructionKey() = default;
  };
  ZYLGameControllerRuntime(ConstructionKey, ControllersChanged controllersChanged, SendInput sendInput,
                           Settings settings, ZYLControllerPlatform platform);

 private:
  using Weak = std::weak_ptr<ZYLGameControllerRuntime>;
  using Pad = std::shared_ptr<platform::gamepad::GamepadSource>;
  template <class T = void>
  using Task = platform::MainTask<T>;

  void send(std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t valueX, std::int32_t valueY,
            std::uint8_t player) const;
  Pad padOf(const ZYLControllerID& id) const;
  bool holds(const ZYLControllerID& id, std::uint8_t player) const;

  // ---- Binding and sessions (game_controller_runtime.cpp) ----
  void reload();
  void removeController(const ZYLControllerID& id, std::uint8_t player);
  void announce(platform::gamepad::GamepadSource& pad, std::uint8_t player);
  void publish();
  // The vendor name trimmed, or "Game Controller".
  static std::string displayName(const platform::gamepad::GamepadSource& pad);

  // ---- Host output (controller_output.cpp) ----
  ZYLControllerHaptics& feedback(const Pad& pad, const ZYLControllerID& id);
  static void applyAdaptiveTriggers(const core::ZYLGamepadOutput& output, platform::gamepad::GamepadSource& pad);
  void applyPlayerLEDs(const Pad& pad, const ZYLControllerID& id, std::uint8_t solid, std::uint8_t flashing);
  static Task<> playerLEDTask(Weak weak, std::weak_ptr<platform::gamepad::GamepadSource> pad, ZYLControllerID id,
                              std::uint8_t solid, std::uint8_t flashing);

  // ---- Test screen (controller_test.cpp) ----
  static Pad controller(const ZYLControllerID& matching, const platform::gamepad::GamepadSystem& system);

  // ---- Input mapping (controller_input_mapping.cpp) ----
  void bind(platform::gamepad::GamepadSource& pad, const ZYLControllerID& id, std::uint8_t player);
  void bindTouchpads(platform::gamepad::GamepadSource& pad, const ZYLControllerID& id, std::uint8_t player);
  void bindMotion(platform::gamepad::GamepadSource& pad, const ZYLControllerID& id, std::uint8_t player);
  void bindKeyboard();
  void releaseKeyboard();
  void buttonChanged(const ZYLControllerID& id, std::uint8_t player, std::uint16_t code, const std::string& name,
                     bool pressed);
  void stickChanged(const ZYLControllerID& id, std::uint8_t player, std::uint16_t code, const std::string& name,
                    bool inverted, double value);
  void triggerChanged(const ZYLControllerID& id, std::uint8_t player, std::uint16_t code, const std::string& name,
                      double value);
  void touchDown(const ZYLControllerID& id, std::uint8_t player, std::uint8_t slot, double x, double y);
  void touchMoved(const ZYLControllerID& id, std::uint8_t player, std::uint8_t slot, double x, double y);
  void touchUp(const ZYLControllerID& id, std::uint8_t player, std::uint8_t slot, double x, double y);
  void touchpadClicked(const ZYLControllerID& id, std::uint8_t player, bool pressed);
  void motionChanged(const ZYLControllerID& id, std::uint8_t player, const platform::gamepad::MotionReading& reading);
  void keyChanged(std::uint16_t hidUsage, bool pressed);
  void setActivity(const ZYLControllerID& id, std::string activity);

  // ---- Gamepad as mouse (gamepad_mouse.cpp) ----
  // True when the button was consumed.
  bool handleGamepadMouse(std::uint8_t kind, std::uint8_t action, std::uint16_t code, std::int32_t value,
                          const ZYLControllerID& id, std::uint8_t player);
  void toggleMouse(const ZYLControllerID& id, std::uint8_t player);
  void disableMouse(const ZYLControllerID& id, std::uint8_t player);
  void tickMouse();
  static Task<> mouseToggleTask(Weak weak, ZYLControllerID id, std::uint8_t player);
  static Task<> mouseTickLoop(Weak weak);

  // ---- Fields, in declaration order ----
  const ControllersChanged controllersChanged_;
  const SendInput sendInput_;
  const Settings settings_;
  std::vector<platform::NotificationCenter::Token> observers_;
  std::map<ZYLControllerID, std::uint8_t> players_;
  std::map<ZYLControllerID, std::string> lastActivity_;
  // Index 1 left x, 2 left y, 3 right x, 4 right y; 0 unused.
  std::map<ZYLControllerID, std::array<std::int32_t, 5>> mouseAxes_;
  std::set<ZYLControllerID> mouseEnabled_;
  std::map<ZYLControllerID, Task<>> mouseToggleTasks_;
  std::optional<Task<>> mouseTickTask_;
  std::map<ZYLControllerTouchKey, ZYLControllerTouchState> touchStates_;
  std::set<ZYLControllerID> touchpadCursorButtons_;
  std::set<std::uint16_t> pressedKeys_;
  std::map<ZYLControllerID, std::shared_ptr<ZYLControllerHaptics>> haptics_;
  std::map<ZYLControllerID, Task<>> playerLEDTasks_;
  std::map<ZYLControllerID, std::optional<int>> originalPlayerIndices_;
  std::map<ZYLControllerID, std::array<std::int32_t, 6>> lastMotion_;
  bool started_ = false;
  bool sessionActive_ = false;

  // Not of the table: the machine's pads, their watch and the keyboard.
  const ZYLControllerPlatform platform_;
};

}  // namespace zyl::ui
