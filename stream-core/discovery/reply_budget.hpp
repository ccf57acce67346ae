#pragma once
// How often a discovery responder answers, so that a flood of probes, or
// probes with a forged source, cannot make it send more than a trickle to
// anyone, nor keep it from answering a player that probes like a player.
// In each window:
// - one neighbourhood (an IPv4 /24: what one machine can take addresses
//   from) gets `perNeighbourhood` replies at most;
// - its first `first` replies come before anyone's extra ones: the extras
//   of all neighbourhoods together stop at `extras`, so the rest of
//   `overall` stays for first replies, whoever floods;
// - all neighbourhoods together get `overall` at most.
// Only neighbourhoods that got a reply in the current window are
// remembered, so forged sources cannot grow the table.
//
// Owned by one receive loop; not thread-safe. Windows run on the
// platform's monotonic clock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/clock.hpp"
#include "stream-core/protocol/address_neighbourhood.hpp"

namespace zyl::core {

class ZYLReplyBudget {
 public:
  struct Limits {
    std::size_t perNeighbourhood = 0;
    std::size_t first = 0;
    std::size_t overall = 0;
    std::size_t extras = 0;
    platform::Nanoseconds window{};
  };
  // What every responder of this system allows: a player's scan sends one
  // responder a probe or two in each of three bursts within a second and
  // is answered by the first; a household's players share a few more. The
  // first replies of 48 neighbourhoods fit in a second whatever the others
  // send.
  static constexpr Limits kResponder{8, 1, 64, 16, std::chrono::seconds(1)};

  explicit ZYLReplyBudget(Limits limits = kResponder) : limits_(limits) {}

  // Whether a reply to `source` (an IPv4 address in network order) fits
  // now; counts it when it does.
  bool take(std::uint32_t source);

 private:
  const Limits limits_;
  std::optional<platform::Nanoseconds> windowStart_;
  std::size_t replies_ = 0;
  std::size_t extras_ = 0;
  std::unordered_map<ZYLNeighbourhood, std::size_t, ZYLNeighbourhoodHash> byNeighbourhood_;
};

}  // namespace zyl::core
