#pragma once
// A one-way gate shared (std::shared_ptr) by the objects acting for one smart
// session: open from creation until close(), never open again. Callback
// handlers read current() first and do nothing once it is false. Any thread
// may read and close it; close() is visible to every later current().
#include <memory>
#include <mutex>

namespace zyl::smart {

class ZYLSmartFence {
 public:
  ZYLSmartFence() = default;
  ZYLSmartFence(const ZYLSmartFence&) = delete;
  ZYLSmartFence& operator=(const ZYLSmartFence&) = delete;

  static std::shared_ptr<ZYLSmartFence> make() { return std::make_shared<ZYLSmartFence>(); }

  bool current() const;
  // Closing a closed fence changes nothing.
  void close();

 private:
  mutable std::mutex lock_;
  bool open_ = true;
};

}  // namespace zyl::smart
