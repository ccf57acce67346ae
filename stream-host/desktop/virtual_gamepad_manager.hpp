#pragma once
// Up to four virtual game controllers (players 1 to 4) that games on this
// computer see as ordinary controllers. Controller events of the player
// change a player's state, which is encoded into the input report of the
// emulated profile and handed to the device at once; output reports games
// send back are decoded onto outputs().
//
// One manager lives in the engine worker, one in each desktop lease with
// input. All methods may be called from any thread; one lock serialises
// them with the self-test steps. Device handlers run on each device's own
// thread and touch only the output queue (its own lock), so game output
// never waits for the manager. A failed device or report puts the backend
// into error for good.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hid/virtual_hid_device.hpp"
#include "platform/serial_queue.hpp"
#include "stream-host/desktop/gamepad_backend_status.hpp"
#include "stream-host/desktop/gamepad_output_queue.hpp"
#include "stream-host/desktop/gamepad_profile.hpp"
#include "stream-host/desktop/virtual_gamepad_state.hpp"
#include "stream-host/profile/remote_input_event.hpp"

namespace zyl::host {

class MacVirtualGamepadManager {
 public:
  static constexpr std::array<std::uint8_t, 4> playerIDs{1, 2, 3, 4};

  // Creates the four controllers when the backend can (their neutral
  // reports sent); otherwise the outcome is in backendStatus(). Never fails.
  explicit MacVirtualGamepadManager(
      MacGamepadProfileSelection selection,
      std::shared_ptr<platform::VirtualHidBackend> backend = platform::systemVirtualHidBackend());
  ~MacVirtualGamepadManager();
  MacVirtualGamepadManager(const MacVirtualGamepadManager&) = delete;
  MacVirtualGamepadManager& operator=(const MacVirtualGamepadManager&) = delete;

  // A controller event (player 1 to 4): true when it changed the state and
  // the report reached the device. A changed controller type may replace
  // the player's device with another profile's.
  bool inject(const RemoteInputEvent& event);
  // Stores the selection and moves every player to the profile it gives.
  // Without a ready backend: true while unavailable (later devices use it),
  // false after an error.
  bool setProfileSelection(MacGamepadProfileSelection selection);
  // Starts the self-test: button 1 walks through players 1 to 4, 0.15 s
  // each. Returns at once; false when the backend is not ready.
  bool test();
  // Ends a running self-test and returns every controller to neutral (its
  // controller type kept), dropping pending output.
  void resetAll();

  MacGamepadBackendStatus backendStatus() const;
  std::uint64_t testGeneration() const;
  MacGamepadOutputQueue& outputs() { return *outputs_; }

 private:
  struct Device;

  std::unique_ptr<Device> makeDevice(std::uint8_t playerID, MacVirtualGamepadProfile profile);
  // The private steps below run with lock_ held.
  bool sendState(std::size_t index);
  bool ensureDevice(std::size_t index, MacVirtualGamepadProfile profile);
  void resetAllLocked();
  void advanceTest(std::size_t player, std::uint64_t generation);
  void scheduleTestStep(std::size_t player, std::uint64_t generation);

  const std::shared_ptr<platform::VirtualHidBackend> backend_;
  mutable std::mutex lock_;
  std::array<MacVirtualGamepadState, 4> states_{};
  std::vector<std::unique_ptr<Device>> devices_;  // 4 slots while ready, else none
  std::array<std::uint8_t, 4> sequences_{};
  std::array<std::vector<std::uint8_t>, 4> reportBuffers_;
  const std::shared_ptr<MacGamepadOutputQueue> outputs_;
  MacGamepadProfileSelection selection_;
  MacGamepadBackendStatus backendStatus_;
  std::uint64_t testGeneration_ = 0;
  // Runs the self-test steps; made on first use and gone first on
  // destruction, so no step outlives the manager.
  std::unique_ptr<platform::SerialQueue> testSteps_;
};

}  // namespace zyl::host
