#pragma once
// A byte connection whose host answers from a script: each frame sent
// takes the next scripted reply into the bytes the player reads. With no
// reply left the host is silent: reads wait until the connection closes
// (or, when `failShortReads`, fail at once). Closed, sends and reads fail
// with ZYLSecureTransportError::disconnected, as a closed TLS connection's.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-player/extensions/desktop_byte_connection.hpp"

namespace zyl::test {

class ScriptedByteConnection : public player::DesktopByteConnection {
 public:
  explicit ScriptedByteConnection(std::string fingerprint, bool failShortReads = false)
      : fingerprint_(std::move(fingerprint)), failShortReads_(failShortReads) {}

  void script(platform::Bytes reply) {
    std::lock_guard guard(lock_);
    replies_.push_back(std::move(reply));
  }
  // Runs after each frame is taken, outside the lock.
  void onSend(std::function<void()> hook) { onSend_ = std::move(hook); }

  const std::string& peerFingerprint() const override { return fingerprint_; }

  void send(platform::ByteView bytes) override {
    {
      std::lock_guard guard(lock_);
      if (closed_) throw core::ZYLSecureTransportError::disconnected();
      sent_.emplace_back(bytes.begin(), bytes.end());
      if (!replies_.empty()) {
        inbound_.insert(inbound_.end(), replies_.front().begin(), replies_.front().end());
        replies_.pop_front();
      }
    }
    changed_.notify_all();
    if (onSend_) onSend_();
  }

  platform::Bytes receiveExactly(std::int64_t count, platform::Nanoseconds) override {
    std::unique_lock guard(lock_);
    largestRead_ = std::max(largestRead_, count);
    const auto size = static_cast<std::size_t>(count);
    changed_.wait(guard, [&] { return closed_ || inbound_.size() >= size || failShortReads_; });
    if (closed_ || inbound_.size() < size) throw core::ZYLSecureTransportError::disconnected();
    platform::Bytes bytes(inbound_.begin(), inbound_.begin() + static_cast<std::ptrdiff_t>(size));
    inbound_.erase(inbound_.begin(), inbound_.begin() + static_cast<std::ptrdiff_t>(size));
    return bytes;
  }

  void close() override {
    {
      std::lock_guard guard(lock_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  bool closed() const {
    std::lock_guard guard(lock_);
    return closed_;
  }
  std::vector<platform::Bytes> sent() const {
    std::lock_guard guard(lock_);
    return sent_;
  }
  std::int64_t largestRead() const {
    std::lock_guard guard(lock_);
    return largestRead_;
  }
  // Blocks until `count` frames were sent.
  void waitForSends(std::size_t count) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return sent_.size() >= count; });
  }

 private:
  const std::string fingerprint_;
  const bool failShortReads_;
  std::function<void()> onSend_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<platform::Bytes> replies_;
  std::deque<std::uint8_t> inbound_;
  std::vector<platform::Bytes> sent_;
  std::int64_t largestRead_ = 0;
  bool closed_ = false;
};

}  // namespace zyl::test
