#include "stream-core/receiver/receive_slots.hpp"

namespace zyl::core {

ZYLReceiveSlots::ZYLReceiveSlots() = default;
ZYLReceiveSlots::~ZYLReceiveSlots() = default;

void ZYLReceiveSlots::grow() {
  // Grows only until the stream's peak; both lists keep their capacity.
  made_.push_back(std::make_unique<Slot>());
  made_.back()->pool = this;
  free_.reserve(made_.capacity());
  free_.push_back(made_.back().get());
}

}  // namespace zyl::core
