#pragma once
// Forwards the controllers attached to this computer to a session's host as
// gamepad input records, and plays the host's rumble and light feedback on
// them. Main thread only. While started, a main-queue task polls the
// controllers (every 16 ms with pads, 100 ms without) and sends only what
// changed; player numbers 1..4 stay with a controller while it stays
// attached, across stop() and start(). When the application stops being the
// active one, the gamepads stop and `lost` is called.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/gamepad/gamepad_source.hpp"
#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "stream-player/gamepad/gamepad_motor.hpp"

namespace zyl::player {

class DesktopGamepads : public std::enable_shared_from_this<DesktopGamepads> {
 public:
  using Send = std::function<void(const platform::Json& record)>;
  using Lost = std::function<void()>;
  using ActiveQuery = std::function<bool()>;

  struct Pad {
    std::shared_ptr<platform::gamepad::GamepadSource> controller;
    int slot = 0;
    std::unique_ptr<Motor> low;
    std::unique_ptr<Motor> high;
    std::unique_ptr<Motor> combined;  // only when a handle motor is missing
    std::vector<int> last;            // the previous poll's 22 values
  };

  static std::shared_ptr<DesktopGamepads> make(std::shared_ptr<platform::gamepad::GamepadSystem> system,
                                               ActiveQuery isApplicationActive, Send send, Lost lost);
  ~DesktopGamepads();
  DesktopGamepads(const DesktopGamepads&) = delete;
  DesktopGamepads& operator=(const DesktopGamepads&) = delete;

  // stop(), then polling from the next main-queue turn on.
  void start();
  // Ends polling, silences every motor and forgets the pads; player numbers
  // are kept and no detach is sent.
  void stop();
  // One gamepad output record from the host; anything but a 32-byte "ZGPO"
  // version 3 rumble or light record for a present player is ignored.
  void feedback(std::span<const std::uint8_t> bytes);

  // Reads the controllers anew: true when one of them is usable.
  static bool connected(platform::gamepad::GamepadSystem& system);

  std::vector<Pad> pads;
  std::map<std::uint64_t, int> previous;  // controller identity -> player
  std::optional<platform::MainTask<>> task;
  Send send;
  Lost lost;

 private:
  DesktopGamepads(std::shared_ptr<platform::gamepad::GamepadSystem> system, ActiveQuery isApplicationActive, Send send,
                  Lost lost);
  static platform::MainTask<> poll(std::weak_ptr<DesktopGamepads> weak, std::uint64_t generation);
  bool running(std::uint64_t generation) const { return task && generation_ == generation; }
  // Sends one record; false when the callback stopped (or restarted) us.
  bool emit(const platform::Json& record, std::uint64_t generation);
  void update(const std::vector<std::shared_ptr<platform::gamepad::GamepadSource>>& controllers);
  bool synchronise(const std::vector<std::shared_ptr<platform::gamepad::GamepadSource>>& current);

  std::shared_ptr<platform::gamepad::GamepadSystem> system_;
  ActiveQuery isApplicationActive_;
  std::uint64_t generation_ = 0;  // grows with every start()
};

}  // namespace zyl::player
