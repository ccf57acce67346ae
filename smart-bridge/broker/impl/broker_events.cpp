#include "smart-bridge/broker/impl/broker_events.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zyl::internet::pilot {

namespace {

bool closes(const BrokerEvents::Event& entry) {
  const auto name = entry.event.find("event");
  return name != entry.event.end() && *name == "closed";
}

}  // namespace

void BrokerEvents::push(Event event) {
  if (events_.size() >= kLimit) {
    const auto state = std::find_if_not(events_.begin(), events_.end(), closes);
    events_.erase(state != events_.end() ? state : events_.begin());
  }
  events_.push_back(std::move(event));
}

std::vector<BrokerEvents::Event> BrokerEvents::take() {
  std::vector<Event> taken(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  return taken;
}

}  // namespace zyl::internet::pilot
