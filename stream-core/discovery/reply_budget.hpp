#pragma once
// How often a discovery responder answers: at most `perSource` replies to
// one IPv4 source and `overall` to all sources together in each window, so
// that a flood of probes, or probes with a forged source, cannot make the
// responder send more than a trickle to anyone. At most `sources` sources
// are remembered; while that many have replies counted in the current
// window, a new source gets none until a window ends.
//
// Owned by one receive loop; not thread-safe. Windows run on the
// platform's monotonic clock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/clock.hpp"

namespace zyl::core {

class ZYLReplyBudget {
 public:
  struct Limits {
    std::size_t perSource = 0;
    std::size_t overall = 0;
    platform::Nanoseconds window{};
    std::size_t sources = 0;
  };
  // What every responder of this system allows: a few answers a second to
  // one prober (a player's scan sends one responder a probe or two in each
  // of three bursts within a second, and a player may scan twice), enough
  // for a household's devices together.
  static constexpr Limits kResponder{8, 64, std::chrono::seconds(1), 1024};

  explicit ZYLReplyBudget(Limits limits = kResponder) : limits_(limits) {}

  // Whether a reply to `source` (an IPv4 address in network order) fits
  // now; counts it when it does.
  bool take(std::uint32_t source);

 private:
  struct Count {
    platform::Nanoseconds windowStart{};
    std::size_t replies = 0;
  };
  bool current(const Count& count, platform::Nanoseconds now) const { return now - count.windowStart < limits_.window; }

  const Limits limits_;
  std::unordered_map<std::uint32_t, Count> bySource_;
  Count overall_;
};

}  // namespace zyl::core
