/*
 * Queues pushed messages and lets read() drain them oldest first, while write() buffers nothing
 * and goes straight to `send_`. Every change to `bytes_` is matched by the same change to the
 * shared budget, which thus stays the sum over its streams. Once `open_` is false it never becomes
 * true again; a refused push leaves the queue readable, whereas shut() empties it.
 */
#include "smart-client/streams/smart_byte_stream.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zyl::smart {

std::int64_t ZYLSmartByteBudget::used() const {
  std::lock_guard guard(lock_);
  return used_;
}

ZYLSmartByteStream::ZYLSmartByteStream(Send send, End end)
    : ZYLSmartByteStream(std::move(send), std::move(end), std::make_shared<ZYLSmartByteBudget>()) {}

ZYLSmartByteStream::ZYLSmartByteStream(Send send, End end, std::shared_ptr<ZYLSmartByteBudget> budget)
    : send_(std::move(send)), end_(std::move(end)), budget_(std::move(budget)) {}

ZYLSmartByteStream::~ZYLSmartByteStream() {
  std::lock_guard guard(budget_->lock_);
  // Zero after a close, because shut() has already given the bytes back.
  budget_->used_ -= bytes_;
}

bool ZYLSmartByteStream::push(platform::Bytes chunk) {
  const auto size = static_cast<std::int64_t>(chunk.size());
  std::lock_guard guard(lock_);
  if (!open_) return false;
  // Four chunks of 65,536 bytes fill the stream exactly; one more byte closes it.
  if (size == 0 || size > kLargestChunk || bytes_ + size > kMostUnread) {
    open_ = false;
    readable_.notify_all();
    return false;
  }
  {
    // Check and addition share one hold of the lock, so two streams cannot both claim the last
    // free bytes.
    std::lock_guard budgetGuard(budget_->lock_);
    if (budget_->used_ + size > ZYLSmartByteBudget::kMostUnread) {
      open_ = false;
      readable_.notify_all();
      return false;
    }
    budget_->used_ += size;
  }
  queue_.push_back(std::move(chunk));
  bytes_ += size;
  readable_.notify_all();
  return true;
}

std::int64_t ZYLSmartByteStream::read(std::span<std::uint8_t> into) {
  if (into.empty()) return -1;
  std::lock_guard guard(lock_);
  if (queue_.empty()) return open_ ? 0 : -1;
  const platform::Bytes& first = queue_.front();
  // With a chunk of 100 bytes and room for 60, the first read copies 60 and the second the
  // remaining 40, which removes the chunk.
  const auto left = static_cast<std::int64_t>(first.size()) - offset_;
  const auto count = std::min(static_cast<std::int64_t>(into.size()), left);
  std::memcpy(into.data(), first.data() + offset_, static_cast<std::size_t>(count));
  offset_ += count;
  bytes_ -= count;
  {
    std::lock_guard budgetGuard(budget_->lock_);
    budget_->used_ -= count;
  }
  if (offset_ == static_cast<std::int64_t>(first.size())) {
    queue_.pop_front();
    offset_ = 0;
  }
  return count;
}

std::int64_t ZYLSmartByteStream::write(platform::ByteView chunk) {
  const bool open = current();
  if (!open || chunk.empty() || static_cast<std::int64_t>(chunk.size()) > kLargestChunk) return -1;
  return send_(chunk);
}

// The caller holds `lock_`. A second call finds `bytes_` at 0 and takes nothing more from the
// budget.
bool ZYLSmartByteStream::shut() {
  const bool wasOpen = open_;
  open_ = false;
  queue_.clear();
  {
    std::lock_guard budgetGuard(budget_->lock_);
    budget_->used_ -= bytes_;
  }
  offset_ = 0;
  bytes_ = 0;
  readable_.notify_all();
  return wasOpen;
}

void ZYLSmartByteStream::close() {
  bool wasOpen = false;
  {
    std::lock_guard guard(lock_);
    wasOpen = shut();
    if (wasOpen) closedHere_ = true;
  }
  // Called after the lock is released, and at most once, since only one caller can find the stream
  // open.
  if (wasOpen) end_();
}

void ZYLSmartByteStream::remoteClosed() {
  std::lock_guard guard(lock_);
  shut();
}

bool ZYLSmartByteStream::current() const {
  std::lock_guard guard(lock_);
  return open_;
}

bool ZYLSmartByteStream::waitReadable(platform::Nanoseconds longest) {
  std::unique_lock guard(lock_);
  // Checked again after each wake-up, so a spurious one does not end the wait.
  const auto ready = [this] { return !queue_.empty() || !open_; };
  if (ready()) return true;
  if (platform::testClockInstalled()) {
    // The test clock moves only when someone sleeps on it.
    guard.unlock();
    platform::sleepFor(longest);
    guard.lock();
    return ready();
  }
  return readable_.wait_for(guard, longest, ready);
}

bool ZYLSmartByteStream::closedHere() const {
  std::lock_guard guard(lock_);
  return closedHere_;
}

}  // namespace zyl::smart
