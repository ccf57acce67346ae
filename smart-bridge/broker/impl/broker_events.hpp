#pragma once
// The broker's own queue of events, oldest first, waiting for the
// application to drain them. Not locked itself: the broker's mutex guards it.
#include <cstddef>
#include <deque>
#include <vector>

#include "smart-bridge/broker/native_broker.hpp"

namespace zyl::internet::pilot {

class BrokerEvents {
 public:
  using Event = MacBroker::Event;

  // An application that stops draining cannot make the broker hold more:
  // retired attempts and pairing checks go on producing events.
  static constexpr std::size_t kLimit = 256;

  // Appends `event`. In a full queue the oldest event that is not "closed"
  // gives way first: it tells a state that a later event has overtaken or
  // that nobody asked about in time, while a "closed" is the last word on
  // its attempt. Only a queue of closes gives up its oldest close.
  void push(Event event);
  // Moves every event out, oldest first.
  std::vector<Event> take();
  std::size_t size() const { return events_.size(); }

 private:
  std::deque<Event> events_;
};

}  // namespace zyl::internet::pilot
