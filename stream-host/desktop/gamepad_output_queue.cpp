/*
 * Items sit in a fixed table indexed by player and kind, and poll empties it in index order under
 * the same lock.
 */
#include "stream-host/desktop/gamepad_output_queue.hpp"

#include <utility>

namespace zyl::host {

void MacGamepadOutputQueue::enqueue(std::span<const MacGamepadOutput> items) {
  std::lock_guard guard(lock_);
  for (const auto& item : items) {
    const auto kind = static_cast<std::size_t>(item.kind);
    if (item.playerID < 1 || item.playerID > 4 || kind < 1 || kind > 5) continue;
    // Player 2 with kind 3 uses slot (2 - 1) * 5 + (3 - 1) = 7.
    auto& slot = pending_[(item.playerID - 1u) * 5u + (kind - 1u)];
    slot = slot ? slot->mergingAdaptive(item) : item;
  }
}

std::optional<MacGamepadOutput> MacGamepadOutputQueue::poll() {
  std::lock_guard guard(lock_);
  for (auto& slot : pending_) {
    if (slot) return std::exchange(slot, std::nullopt);
  }
  return std::nullopt;
}

void MacGamepadOutputQueue::clear() {
  std::lock_guard guard(lock_);
  pending_.fill(std::nullopt);
}

}  // namespace zyl::host
