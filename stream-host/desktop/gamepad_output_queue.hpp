#pragma once
// Pending controller output for the player: one slot per player and kind
// (20 in all), so the queue never grows; a newer item replaces (adaptive
// triggers: merges into) the pending one. Thread-safe: device handlers
// enqueue on their own threads, the sending session polls on its own.
#include <array>
#include <mutex>
#include <optional>
#include <span>

#include "stream-host/desktop/gamepad_output.hpp"

namespace zyl::host {

class MacGamepadOutputQueue {
 public:
  static constexpr std::size_t kSlots = 20;

  // Items for players outside 1 to 4 are dropped.
  void enqueue(std::span<const MacGamepadOutput> items);
  // Empties and returns the lowest occupied slot (player 1 first, then by kind).
  std::optional<MacGamepadOutput> poll();
  void clear();

 private:
  std::mutex lock_;
  std::array<std::optional<MacGamepadOutput>, kSlots> pending_;
};

}  // namespace zyl::host
