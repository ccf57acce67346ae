#include "stream-core/receiver/receive_slots.hpp"

#include <utility>

namespace zyl::core {

struct ZYLReceiveSlots::Slot {
  alignas(64) std::uint8_t bytes[slotSize];
  std::uint32_t references = 0;
  ZYLReceiveSlots* pool = nullptr;
};

ZYLReceiveSlots::Handle::Handle(const Handle& other) noexcept : slot_(other.slot_) {
  if (slot_) ++slot_->references;
}

ZYLReceiveSlots::Handle::Handle(Handle&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}

ZYLReceiveSlots::Handle& ZYLReceiveSlots::Handle::operator=(Handle other) noexcept {
  std::swap(slot_, other.slot_);
  return *this;
}

ZYLReceiveSlots::Handle::~Handle() { reset(); }

void ZYLReceiveSlots::Handle::reset() noexcept {
  Slot* slot = std::exchange(slot_, nullptr);
  if (slot && --slot->references == 0) slot->pool->release(slot);
}

std::uint8_t* ZYLReceiveSlots::Handle::data() const { return slot_ ? slot_->bytes : nullptr; }

ZYLReceiveSlots::ZYLReceiveSlots() = default;
ZYLReceiveSlots::~ZYLReceiveSlots() = default;

ZYLReceiveSlots::Handle ZYLReceiveSlots::take() {
  if (free_.empty()) {
    // Grows only until the stream's peak; both lists keep their capacity.
    made_.push_back(std::make_unique<Slot>());
    made_.back()->pool = this;
    free_.reserve(made_.capacity());
    free_.push_back(made_.back().get());
  }
  Slot* slot = free_.back();
  free_.pop_back();
  slot->references = 1;
  return Handle(slot);
}

void ZYLReceiveSlots::release(Slot* slot) noexcept {
  // The reserve in take() keeps room for every slot ever made: no allocation here.
  free_.push_back(slot);
}

}  // namespace zyl::core
