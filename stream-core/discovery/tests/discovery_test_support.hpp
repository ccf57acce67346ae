#pragma once
// Helpers of the discovery tests: UDP responders that record what reaches
// them and answer it, and running code inside a test's own network
// namespace.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zyl::core::test {

inline std::uint32_t ipv4(const char* text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text, &address) != 1) throw std::invalid_argument(text);
  return address.s_addr;
}

inline platform::UniqueFd boundUdpSocket(const std::string& address, std::uint16_t port) {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) throw std::runtime_error("socket");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = ipv4(address.c_str());
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    throw std::runtime_error("bind " + address + ":" + std::to_string(port));
  return socket;
}

// Receives on one UDP socket, records every datagram and sends the answers
// its reply function gives, each from the responder's own socket or from a
// socket bound to another (loopback) address. The socket lives in the
// network namespace of the thread that constructs the responder.
class Responder {
 public:
  struct Answer {
    std::string bytes;
    std::string from;  // empty: the responder's own address
  };
  using ReplyFunction = std::function<std::vector<Answer>(std::string_view probe)>;

  Responder(const std::string& address, std::uint16_t port, ReplyFunction reply)
      : socket_(boundUdpSocket(address, port)), reply_(std::move(reply)) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }

  std::uint16_t port() const { return port_; }

  std::vector<std::string> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // Waits until at least `count` datagrams arrived.
  bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
  }

 private:
  void run(std::stop_token stop) {
    char buffer[4096];
    while (!stop.stop_requested()) {
      pollfd watched{socket_.get(), POLLIN, 0};
      if (::poll(&watched, 1, 20) <= 0) continue;
      sockaddr_in peer{};
      socklen_t peerLength = sizeof peer;
      const ssize_t size = ::recvfrom(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&peer), &peerLength);
      if (size < 0) continue;
      const std::string probe(buffer, static_cast<std::size_t>(size));
      for (const Answer& answer : reply_ ? reply_(probe) : std::vector<Answer>{}) {
        const int from = answer.from.empty() ? socket_.get() : senderFor(answer.from);
        ::sendto(from, answer.bytes.data(), answer.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
                 peerLength);
      }
      {
        std::lock_guard lock(mutex_);
        received_.push_back(probe);
      }
      arrived_.notify_all();
    }
  }

  int senderFor(const std::string& address) {
    auto found = senders_.find(address);
    if (found == senders_.end()) found = senders_.emplace(address, boundUdpSocket(address, 0)).first;
    return found->second.get();
  }

  platform::UniqueFd socket_;
  std::uint16_t port_ = 0;
  ReplyFunction reply_;
  std::map<std::string, platform::UniqueFd> senders_;  // responder thread only
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> received_;
  std::jthread thread_;  // last: stops before the rest goes away
};

// Runs `body` on a thread of its own that first enters the named network
// namespace (created with `ip netns add`), and waits for it. Threads the
// body starts, and sockets it opens, stay in that namespace.
inline void runInNamespace(const std::string& name, const std::function<void()>& body) {
  std::exception_ptr failure;
  std::thread([&] {
    try {
      const platform::UniqueFd handle(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
      if (!handle || ::setns(handle.get(), CLONE_NEWNET) != 0)
        throw std::runtime_error("cannot enter network namespace " + name);
      body();
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zyl::core::test
