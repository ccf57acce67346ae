/*
 * The constructor binds one loopback socket and starts a thread that relays datagrams between the
 * near endpoint and the last far sender. For each datagram, run picks a lane by source address,
 * take draws its fate and counts it, and queue files it by due time. sendDue then sends what is
 * due from the same socket. The random generator, far address, held-back datagrams and queue
 * belong to the thread alone once it runs; the lock covers the counts, which callers read from
 * outside.
 */
#include "tests/support/udp_impairment_proxy.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/loopback_address.hpp"

namespace zyl::test {
namespace {

// Bounds each wait for input, so a due datagram or a stop request is noticed within about 2 ms
// even when nothing arrives.
constexpr int kPollMilliseconds = 2;

}  // namespace

UdpImpairmentProxy::UdpImpairmentProxy(std::uint16_t nearPort, Impairment towardNear, Impairment towardFar,
                                       std::uint32_t seed)
    : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), near_(loopbackAddress(nearPort)), random_(seed) {
  if (!socket_) throw std::runtime_error("proxy socket");
  const int buffer = 4 << 20;
  ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  ::setsockopt(socket_.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  // Port 0 lets the kernel pick a free port; getsockname then reads the choice back into the same
  // structure.
  sockaddr_in address = loopbackAddress(0);
  if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("proxy bind");
  socklen_t length = sizeof address;
  ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Both settings are in place before the thread starts, because take reads them without the lock.
  towardNear_.impairment = towardNear;
  towardFar_.impairment = towardFar;
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

// Members go in reverse order, so the jthread requests a stop and joins before the socket and
// queue it uses are destroyed.
UdpImpairmentProxy::~UdpImpairmentProxy() = default;

UdpImpairmentProxy::Counts UdpImpairmentProxy::counts(Direction direction) const {
  std::lock_guard lock(lock_);
  return direction == Direction::towardNear ? towardNear_.counts : towardFar_.counts;
}

void UdpImpairmentProxy::run(std::stop_token stop) {
  std::vector<std::uint8_t> buffer(65'536);
  while (!stop.stop_requested()) {
    pollfd watched{socket_.get(), POLLIN, 0};
    if (::poll(&watched, 1, kPollMilliseconds) > 0) {
      sockaddr_in source{};
      socklen_t length = sizeof source;
      // Does not block even if the datagram that woke poll is gone by now; a blocked read would
      // hold up sendDue and the stop check.
      const auto received = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&source), &length);
      // Zero is an empty datagram, which UDP permits, and is relayed like the others.
      if (received >= 0) {
        std::vector<std::uint8_t> bytes(buffer.begin(), buffer.begin() + received);
        const bool fromNear = source.sin_port == near_.sin_port && source.sin_addr.s_addr == near_.sin_addr.s_addr;
        // Until a far sender is known, datagrams from the near side have nowhere to go and are
        // discarded uncounted.
        if (!fromNear) {
          far_ = source;
          take(towardNear_, near_, std::move(bytes));
        } else if (far_) {
          take(towardFar_, *far_, std::move(bytes));
        }
      }
    }
    sendDue();
  }
}

void UdpImpairmentProxy::take(Lane& lane, const sockaddr_in& to, std::vector<std::uint8_t> bytes) {
  const auto& impairment = lane.impairment;
  // All three draws are made even for a dropped datagram, so each one takes the same share of the
  // random sequence whatever its fate.
  const bool drop = share_(random_) < impairment.drop;
  const bool duplicate = share_(random_) < impairment.duplicate;
  const bool reorder = share_(random_) < impairment.reorder;
  {
    std::lock_guard lock(lock_);
    ++lane.counts.received;
    if (drop) ++lane.counts.dropped;
    if (!drop && duplicate) ++lane.counts.duplicated;
    if (!drop && reorder && !lane.heldBack) ++lane.counts.reordered;
  }
  if (drop) return;
  Waiting waiting{std::chrono::steady_clock::now() + impairment.delay, to, std::move(bytes)};
  // One datagram per lane can be held. It is released by the next one that is not dropped, not by
  // its own due time.
  if (reorder && !lane.heldBack) {
    lane.heldBack = std::move(waiting);
    return;
  }
  const auto due = waiting.due;
  if (duplicate) queue(waiting);
  queue(std::move(waiting));
  if (lane.heldBack) {
    // With a 10 ms delay, one held at 0 ms is due at 10 and its successor from 4 ms at 14. The
    // held one moves to 14, and upper_bound places equal times in order of insertion.
    lane.heldBack->due = std::max(lane.heldBack->due, due);  // after this one
    queue(std::move(*lane.heldBack));
    lane.heldBack.reset();
  }
}

void UdpImpairmentProxy::queue(Waiting waiting) {
  if (waiting_.size() >= kHeld) return;
  // Delays are equal within a lane, so the queue stays almost in order;
  // the insertion keeps it exactly by due time.
  const auto at = std::upper_bound(waiting_.begin(), waiting_.end(), waiting.due,
                                   [](const auto& due, const Waiting& held) { return due < held.due; });
  waiting_.insert(at, std::move(waiting));
}

void UdpImpairmentProxy::sendDue() {
  const auto now = std::chrono::steady_clock::now();
  // The queue is sorted, so the first datagram not yet due ends the pass.
  while (!waiting_.empty() && waiting_.front().due <= now) {
    const auto& next = waiting_.front();
    ::sendto(socket_.get(), next.bytes.data(), next.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&next.to),
             sizeof next.to);
    waiting_.pop_front();
  }
}

}  // namespace zyl::test
