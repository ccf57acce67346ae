#pragma once
// A lossy link on loopback, in user space (the test kernels have no netem):
// one UDP socket on 127.0.0.1 that stands between a "near" endpoint (whose
// port is given) and whoever sends to the proxy from elsewhere (the "far"
// side, remembered from its last datagram). Each direction drops,
// duplicates, reorders and delays datagrams by its own settings, drawing
// from one seeded generator, so a run's choices depend only on the seed and
// the order of the datagrams.
//
// Owns its socket and one thread, stopped and joined on destruction.
// Everything it holds is bounded: at most kHeld datagrams wait for their
// delay or their turn; more are dropped. counts() may be called from any
// thread.
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"

namespace zyl::test {

class UdpImpairmentProxy {
 public:
  struct Impairment {
    double drop = 0;       // share of datagrams dropped, 0…1
    double duplicate = 0;  // share sent twice
    double reorder = 0;    // share held back until the next one has gone
    std::chrono::milliseconds delay{0};
  };
  struct Counts {
    std::uint64_t received = 0;
    std::uint64_t dropped = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t reordered = 0;
  };
  enum class Direction { towardNear, towardFar };

  static constexpr std::size_t kHeld = 4096;

  UdpImpairmentProxy(std::uint16_t nearPort, Impairment towardNear, Impairment towardFar, std::uint32_t seed);
  ~UdpImpairmentProxy();
  UdpImpairmentProxy(const UdpImpairmentProxy&) = delete;
  UdpImpairmentProxy& operator=(const UdpImpairmentProxy&) = delete;

  // The proxy's port: what the far side is told to send to.
  std::uint16_t port() const { return port_; }
  Counts counts(Direction direction) const;

 private:
  struct Waiting {
    std::chrono::steady_clock::time_point due;
    sockaddr_in to;
    std::vector<std::uint8_t> bytes;
  };
  struct Lane {
    Impairment impairment;
    Counts counts;
    std::optional<Waiting> heldBack;  // reordered: goes after the next one
  };

  void run(std::stop_token stop);
  void take(Lane& lane, const sockaddr_in& to, std::vector<std::uint8_t> bytes);
  void queue(Waiting waiting);
  void sendDue();

  platform::UniqueFd socket_;
  std::uint16_t port_ = 0;
  sockaddr_in near_{};
  std::optional<sockaddr_in> far_;
  std::mt19937 random_;
  std::uniform_real_distribution<double> share_{0.0, 1.0};
  std::deque<Waiting> waiting_;  // by due time; the run thread only

  mutable std::mutex lock_;  // guards the lanes' counts
  Lane towardNear_;
  Lane towardFar_;

  std::jthread thread_;  // last: stops first
};

}  // namespace zyl::test
