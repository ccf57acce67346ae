/*
 * Reads and clears the gate's flag, each under the same mutex.
 */
#include "smart-client/bridge/smart_fence.hpp"

namespace zyl::smart {

bool ZYLSmartFence::current() const {
  std::lock_guard guard(lock_);
  return open_;
}

void ZYLSmartFence::close() {
  std::lock_guard guard(lock_);
  open_ = false;
}

}  // namespace zyl::smart
