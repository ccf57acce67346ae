#pragma once
// The number of connections a device service serves at once. A permit
// holds one place and gives it back on every path; a connection without
// one is closed at once, so a flood holds no more threads than the bound.
#include <cstddef>
#include <mutex>

namespace zyl::core {

class ZYLConnectionSlots {
 public:
  explicit ZYLConnectionSlots(std::size_t capacity) : capacity_(capacity) {}
  ZYLConnectionSlots(const ZYLConnectionSlots&) = delete;
  ZYLConnectionSlots& operator=(const ZYLConnectionSlots&) = delete;

  // Must not outlive the slots it came from.
  class Permit {
   public:
    explicit Permit(ZYLConnectionSlots& slots) : slots_(slots) {
      std::lock_guard lock(slots_.mutex_);
      if (slots_.inUse_ >= slots_.capacity_) return;
      ++slots_.inUse_;
      granted_ = true;
    }
    ~Permit() {
      if (!granted_) return;
      std::lock_guard lock(slots_.mutex_);
      --slots_.inUse_;
    }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;

    explicit operator bool() const { return granted_; }

   private:
    ZYLConnectionSlots& slots_;
    bool granted_ = false;
  };

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::size_t inUse_ = 0;
};

}  // namespace zyl::core
