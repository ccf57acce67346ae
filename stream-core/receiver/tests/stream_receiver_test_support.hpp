/*
 * Test code changes the inputs and then waits for the outcome: handlers append to a mutex-guarded
 * log, switches are atomics, and `eventually` polls until the expected change shows. The log and
 * the owner switch are held by shared pointers captured in the handlers, so they live as long as
 * the receiver's callbacks do. Media travels as real datagrams over loopback, with the receiver's
 * port looked up from its own socket.
 */
#pragma once
// A receiver with recording handlers, a local desktop permission double and
// a UDP socket that stands in for the host, for the stream receiver tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "stream-core/receiver/stream_receiver.hpp"
#include "stream-core/security/trust_store.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::test {

// Polls `condition` every 10 ms until it holds or `limit` passes.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds succeeds even with a zero
  // limit. It runs on the calling thread without a lock, so shared state must be read through
  // something like `ReceiverEvents::closed()`.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline core::UUID uuid(std::uint8_t seed) {
  core::UUID id;
  id.bytes.fill(seed);
  return id;
}

class FakeDesktopPermission final : public core::ZYLLocalDesktopPermission {
 public:
  bool permits() override {
    // Only this full check is counted; `permitsCached()` gives the same answer and leaves `proofs`
    // alone, so a test can tell which of the two was used.
    ++proofs;
    return allow && !closed;
  }
  bool permitsCached() override { return allow && !closed; }
  void close() override { closed = true; }
  const core::ZYLLocalTrustRecord& peer() const override { return record; }

  std::atomic<bool> allow{true};
  // Once `close()` sets this, turning `allow` back on does not restore permission.
  std::atomic<bool> closed{false};
  std::atomic<int> proofs{0};
  core::ZYLLocalTrustRecord record;
};

struct ReceiverEvents {
  std::mutex mutex;
  std::vector<core::UUID> closedGenerations;
  std::vector<std::pair<core::ZYLReceiverRuntimeState, std::string>> states;

  std::vector<core::UUID> closed() {
    // The vector is copied while the lock is held, so the caller can inspect the result while
    // handlers keep appending.
    std::lock_guard guard(mutex);
    return closedGenerations;
  }
  std::vector<std::pair<core::ZYLReceiverRuntimeState, std::string>> reported() {
    std::lock_guard guard(mutex);
    return states;
  }
};

inline std::shared_ptr<core::ZYLStreamReceiver> makeReceiver(
    std::shared_ptr<ReceiverEvents> events, std::shared_ptr<core::ZYLTrustStore> store,
    std::optional<core::ZYLPeerTrustPolicy> policy = std::nullopt,
    std::shared_ptr<std::atomic<bool>> ownerPermits = std::make_shared<std::atomic<bool>>(true)) {
  core::ZYLStreamReceiver::Configuration configuration;
  configuration.trustStore = std::move(store);
  configuration.trustPolicy = std::move(policy);
  // The flag is read at each call, so a test that passes its own `ownerPermits` can withdraw
  // permission after the receiver exists.
  configuration.permission = [ownerPermits] { return ownerPermits->load(); };
  configuration.frameCloseHandler = [events](const core::UUID& generation) {
    std::lock_guard guard(events->mutex);
    events->closedGenerations.push_back(generation);
  };
  configuration.stateHandler = [events](core::ZYLReceiverRuntimeState state, const std::string& text) {
    std::lock_guard guard(events->mutex);
    events->states.emplace_back(state, text);
  };
  return core::ZYLStreamReceiver::create(std::move(configuration));
}

// A UDP socket on a loopback address that plays the host's side of the media sockets.
class HostSocket {
 public:
  explicit HostSocket(const char* from = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    // The port stays zero, so the system picks a free one at bind; `getsockname` below reads it
    // back for `address()`.
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &address.sin_addr);
    EXPECT_EQ(::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval timeout{0, 200'000};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    socklen_t length = sizeof address_;
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address_), &length);
    addressLength_ = length;
  }
  const sockaddr_storage& address() const { return address_; }
  socklen_t addressLength() const { return addressLength_; }

  // Sends each datagram to the receiver socket's port on 127.0.0.1.
  void sendTo(const core::ZYLSharedSocket& socket, const std::vector<core::Bytes>& datagrams) const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket->fd(), reinterpret_cast<sockaddr*>(&local), &length);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Already in network byte order, so it is copied without `htons`.
    target.sin_port = local.sin_port;
    for (const auto& datagram : datagrams) {
      ::sendto(fd_.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
    }
  }

  // The next datagram, or nothing within 200 ms.
  std::optional<core::Bytes> receive() {
    core::Bytes buffer(2048);
    const auto n = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
    // A timeout and any other receive error both give nothing, while an empty datagram gives an
    // empty buffer.
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
  }

 private:
  platform::UniqueFd fd_;
  sockaddr_storage address_{};
  socklen_t addressLength_ = 0;
};

}  // namespace zyl::test
