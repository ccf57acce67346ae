/*
 * Fills a BrokerEvents queue past its limit and checks which events are left for take(). The
 * closes go in first, so a queue that simply dropped its oldest entry would lose them; the
 * expected positions show that state events give way before them.
 */
#include "smart-bridge/broker/impl/broker_events.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zyl::internet::pilot {
namespace {

using platform::Json;

BrokerEvents::Event event(const std::string& name, int number) {
  return {nullptr, Json{{"event", name}, {"number", number}}, {}};
}

std::string word(const BrokerEvents::Event& entry) {
  return entry.event.at("event").get<std::string>() + " " + std::to_string(entry.event.at("number").get<int>());
}

TEST(BrokerEvents, AFullQueueGivesUpItsOldestStateEventBeforeAnyClose) {
  struct Case {
    const char* name;
    int closes;  // pushed first
    int checks;  // then these "pair_checked"
    // With a limit of 256, 5 closes leave room for 251 checks, so numbers 9749 to 9999 stay behind
    // them. 300 closes alone lose 0 to 43. A check pushed after those still gets in, and close 44
    // goes for it, as there is no older state event to drop.
    std::vector<std::pair<std::size_t, std::string>> kept;  // position in the queue, event
  } const cases[] = {
      {"10,000 checks", 0, 10'000, {{0, "pair_checked 9744"}, {255, "pair_checked 9999"}}},
      {"5 closes, then 10,000 checks",
       5,
       10'000,
       {{0, "closed 0"}, {4, "closed 4"}, {5, "pair_checked 9749"}, {255, "pair_checked 9999"}}},
      {"300 closes", 300, 0, {{0, "closed 44"}, {255, "closed 299"}}},
      {"300 closes, then a check", 300, 1, {{0, "closed 45"}, {254, "closed 299"}, {255, "pair_checked 0"}}},
  };
  for (const Case& c : cases) {
    BrokerEvents events;
    for (int i = 0; i < c.closes; ++i) events.push(event("closed", i));
    for (int i = 0; i < c.checks; ++i) events.push(event("pair_checked", i));
    const auto taken = events.take();
    ASSERT_EQ(taken.size(), BrokerEvents::kLimit) << c.name;
    for (const auto& [position, expected] : c.kept) EXPECT_EQ(word(taken[position]), expected) << c.name;
    EXPECT_EQ(events.size(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace zyl::internet::pilot
