#pragma once
// The buffers a receive loop reads its datagrams into. A datagram stays in
// its slot from the socket to the decoder's input: it is opened in place,
// its shard is kept there by the parity block, its payload by the frame
// being assembled, and a rebuilt shard is written straight into a slot of
// its own. Each holder keeps a counted Handle; the slot goes back to the
// pool with the last one, so a steady stream allocates nothing.
//
// Owned by one receive loop and used from its thread only; every Handle
// must go before the pool does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace zyl::core {

class ZYLReceiveSlots {
 public:
  // The receive buffer of a loop (the largest datagram it takes).
  static constexpr std::size_t slotSize = 2048;

 private:
  struct Slot {
    alignas(64) std::uint8_t bytes[slotSize];
    std::uint32_t references = 0;
    ZYLReceiveSlots* pool = nullptr;
  };

 public:
  // A counted reference to one slot; empty when default-made.
  class Handle {
   public:
    // Inline: a datagram passes through several holders on its way.
    Handle() = default;
    Handle(const Handle& other) noexcept : slot_(other.slot_) {
      if (slot_) ++slot_->references;
    }
    Handle(Handle&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
    Handle& operator=(Handle other) noexcept {
      std::swap(slot_, other.slot_);
      return *this;
    }
    ~Handle() { reset(); }

    explicit operator bool() const { return slot_ != nullptr; }
    std::uint8_t* data() const { return slot_ ? slot_->bytes : nullptr; }
    std::span<std::uint8_t> bytes() const { return {data(), slotSize}; }
    void reset() noexcept {
      Slot* slot = std::exchange(slot_, nullptr);
      if (slot && --slot->references == 0) slot->pool->release(slot);
    }

   private:
    friend class ZYLReceiveSlots;
    explicit Handle(Slot* slot) noexcept : slot_(slot) {}
    Slot* slot_ = nullptr;
  };

  ZYLReceiveSlots();
  ~ZYLReceiveSlots();
  ZYLReceiveSlots(const ZYLReceiveSlots&) = delete;
  ZYLReceiveSlots& operator=(const ZYLReceiveSlots&) = delete;

  // A slot nobody holds; its bytes are whatever they were.
  Handle take() {
    if (free_.empty()) grow();
    Slot* slot = free_.back();
    free_.pop_back();
    slot->references = 1;
    return Handle(slot);
  }
  // Slots held now, and slots made so far (held or free).
  std::size_t held() const { return made_.size() - free_.size(); }
  std::size_t made() const { return made_.size(); }

 private:
  void grow();
  // The reserve in grow() keeps room for every slot ever made: no allocation here.
  void release(Slot* slot) noexcept { free_.push_back(slot); }

  std::vector<std::unique_ptr<Slot>> made_;
  std::vector<Slot*> free_;
};

}  // namespace zyl::core
