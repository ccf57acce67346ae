#pragma once
// The two ends of one simulated data channel: two byte streams whose sends
// push into each other, each on a budget of its own. A sender is told "not
// now" (0) while its peer already holds a full stream of unread bytes, as a
// data channel's send buffer would; ending one side closes the other
// remotely. Optionally chunks arrive cut into small pieces, or later (real
// time), always in order.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "smart-client/streams/smart_byte_stream.hpp"

namespace zyl::test::smart {

struct Wire {
  std::size_t split = 0;               // pieces of at most this many bytes; 0 keeps chunks whole
  std::chrono::microseconds delay{0};  // each piece arrives this much later
};

class StreamPair {
 public:
  enum Side { client = 0, server = 1 };

  explicit StreamPair(Wire wire = {});
  ~StreamPair();
  StreamPair(const StreamPair&) = delete;
  StreamPair& operator=(const StreamPair&) = delete;

  std::shared_ptr<zyl::smart::ZYLSmartByteStream> stream(Side side) const;
  const zyl::smart::ZYLSmartByteBudget& budget(Side side) const;
  // How often the side's `end` ran, and the bytes its `send` took.
  int ends(Side side) const;
  std::int64_t sent(Side side) const;
  // Runs inside the side's `end`, after the peer was closed.
  void onEnd(Side side, std::function<void()> hook);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zyl::test::smart
