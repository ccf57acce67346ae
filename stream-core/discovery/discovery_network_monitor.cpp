/*
 * Turns rtnetlink notices into handler calls on a thread of its own, started only once the socket
 * is subscribed. The thread sleeps in poll on two descriptors, the netlink socket and an eventfd
 * that the destructor writes to before joining. After a failed setup there is no thread, so the
 * handler is never called.
 */
#include "stream-core/discovery/discovery_network_monitor.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/log.hpp"
#include "platform/unique_fd.hpp"

namespace zyl::core {
namespace {

constexpr std::string_view kQueueLabel = "ZYLStream.LocalNetwork";
constexpr std::string_view kLogCategory = "discovery";
// Thread names are limited to 15 bytes; the label is cut to fit.
constexpr std::size_t kThreadNameBytes = 15;

class NetlinkPathMonitor final : public ZYLNetworkPathMonitor {
 public:
  explicit NetlinkPathMonitor(Handler handler) : handler_(std::move(handler)) {
    netlink_.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!netlink_ || !wake_) {
      fail("cannot open the network notification socket");
      return;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(netlink_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      fail("cannot subscribe to network notifications");
      return;
    }
    // Started last because run() uses both descriptors at once and without further checks.
    thread_ = std::jthread([this] { run(); });
  }

  ~NetlinkPathMonitor() override {
    // Without a thread, after a failed setup, there is nothing to wake or join.
    if (thread_.joinable()) {
      // An eventfd write takes exactly eight bytes. The counter is never read back, so it stays
      // readable and the stop is noticed even if the thread is busy in the handler at this moment.
      const std::uint64_t one = 1;
      (void)::write(wake_.get(), &one, sizeof one);
      thread_.join();
    }
  }

 private:
  void fail(std::string_view what) {
    platform::log::error(kLogCategory, std::string(what) + ": " + std::strerror(errno));
  }

  void run() {
    // The cut gives "ZYLStream.Local"; the copy into a string supplies the terminator that a cut
    // view lacks.
    const std::string name(kQueueLabel.substr(0, kThreadNameBytes));
    (void)::pthread_setname_np(::pthread_self(), name.c_str());
    std::array<pollfd, 2> watched{pollfd{netlink_.get(), POLLIN, 0}, pollfd{wake_.get(), POLLIN, 0}};
    for (;;) {
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        fail("network notifications stopped");
        return;
      }
      // Looked at before the socket, so a stop wins over notices that are still queued and the
      // handler is not called for them.
      if (watched[1].revents != 0) return;
      // POLLERR only reports an overrun, which drain() reads and counts.
      if (watched[0].revents & POLLNVAL) {
        fail("network notifications stopped");
        return;
      }
      // The queue is emptied before the handler runs, so a burst of notices leads to one call; a
      // wake-up that read nothing leads to none.
      if (drain()) handler_();
    }
  }

  // Reads every notice queued so far; true when there was at least one (or
  // some were lost to an overrun, which is a change too).
  bool drain() {
    bool changed = false;
    for (;;) {
      // The bytes are overwritten by the next read and never parsed: only the arrival of a notice
      // matters, so one cut short by the buffer still counts.
      const ssize_t received = ::recv(netlink_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT);
      if (received > 0) {
        changed = true;
        continue;
      }
      if (received < 0 && errno == EINTR) continue;
      if (received < 0 && errno == ENOBUFS) {
        changed = true;
        continue;
      }
      // The usual way out is an empty queue, which the non-blocking read reports as an error.
      return changed;
    }
  }

  Handler handler_;
  platform::UniqueFd netlink_;
  platform::UniqueFd wake_;
  std::array<char, 16384> buffer_{};
  std::jthread thread_;  // last: stops before the descriptors close
};

}  // namespace

std::unique_ptr<ZYLNetworkPathMonitor> startNetworkPathMonitor(ZYLNetworkPathMonitor::Handler handler) {
  return std::make_unique<NetlinkPathMonitor>(std::move(handler));
}

}  // namespace zyl::core
