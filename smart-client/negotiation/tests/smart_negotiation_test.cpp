/*
 * Drives negotiations through the engine. A player and a host exchange scripted events over a
 * simulated link that loses and repeats frames, and single negotiations are then probed for budget
 * and size limits, refusal codes, a closed fence and expiry. Steps expected to fail run inside
 * codeOf(), which turns the thrown error into a string to compare.
 */
#include "smart-client/negotiation/smart_negotiation.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "smart-bridge/negotiation/tests/support/negotiation_documents.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using namespace test::negotiation;

// Answers "ok" when nothing is thrown, because the empty string is itself a real error code. Each
// error caught must also be a non-authentication one with status 0. Exceptions of other types pass
// through and fail the test.
std::string codeOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const ZYLSmartError& error) {
    EXPECT_FALSE(error.authentication());
    EXPECT_EQ(error.status(), 0);
    return error.code();
  }
  return "ok";
}

Json op(const char* name) { return Json{{"op", name}}; }

Json push(Json event) { return Json{{"op", "push"}, {"event", std::move(event)}}; }

// Events each side pushes, and the round of the exchange before which it
// pushes them: the host answers only once the offer has reached it.
struct Scripted {
  // Matched against the loop counter in converge(), which starts at 0; the push happens before
  // that round's request is made.
  int round;
  Json event;
};

// The event at round 7 is the last one pushed by either side, and the stop condition in converge()
// depends on that number.
std::vector<Scripted> playerScript() {
  return {{0, offer()}, {0, candidate(1, 0)}, {0, candidate(1, 1)}, {3, candidate(1, 2)}, {7, candidate(2, 0)}};
}

std::vector<Scripted> hostScript() {
  return {{1, answer()}, {1, candidate(1, 10)}, {4, candidate(1, 11)}, {5, bindingEvent(configuration("host"))}};
}

std::vector<Json> eventsOf(const std::vector<Scripted>& script) {
  std::vector<Json> events;
  for (const Scripted& step : script) events.push_back(step.event);
  return events;
}

// A null reply means nothing is waiting. Events are appended as they are delivered, so the vector
// also records their order.
void takeAll(ZYLSmartNegotiation& side, std::vector<Json>& taken) {
  for (Json event = side.call(op("take")); !event.is_null(); event = side.call(op("take"))) taken.push_back(event);
}

// The player's pump and the host's answer over a link that drops a frame
// with probability `loss` and delivers one twice with probability
// `duplication`. Both sides receive every event once and in order.
void converge(double loss, double duplication, std::uint32_t seed) {
  const auto fence = ZYLSmartFence::make();
  ZYLSmartNegotiation player(configuration("player"), 60'000, fence);
  ZYLSmartNegotiation host(configuration("host"), 60'000, fence);
  // A fixed seed repeats the same pattern of losses, so a failing run can be reproduced.
  std::mt19937 random(seed);
  std::bernoulli_distribution dropped(loss);
  std::bernoulli_distribution doubled(duplication);
  const auto players = playerScript();
  const auto hosts = hostScript();
  std::vector<Json> atHost;
  std::vector<Json> atPlayer;
  int round = 0;
  // The cap turns a negotiation that never settles into a failure: round reaches 400 only if the
  // break below was never taken.
  for (; round < 400; ++round) {
    for (const Scripted& step : players)
      if (step.round == round) player.call(push(step.event));
    for (const Scripted& step : hosts)
      if (step.round == round) host.call(push(step.event));

    // The request is built once, so a doubled frame is an exact repeat and not a second request.
    const Json request = player.call(op("request"));
    // The two directions are drawn separately. Losing the request means the host sees nothing this
    // round; losing the answer means the host has handled the request but the player does not
    // learn of it.
    if (!dropped(random)) {
      const int copies = doubled(random) ? 2 : 1;
      Json answered;
      // With two copies, only the answer to the second travels back.
      for (int copy = 0; copy < copies; ++copy)
        answered = host.call(Json{{"op", "exchange"}, {"peer_key", kPlayerKey}, {"frame", request}});
      if (!dropped(random)) {
        const int answers = doubled(random) ? 2 : 1;
        for (int copy = 0; copy < answers; ++copy) player.call(Json{{"op", "accept"}, {"frame", answered}});
      }
    }
    takeAll(host, atHost);
    takeAll(player, atPlayer);
    // Both sides can be idle between scripted pushes, so an idle link ends the run only after
    // round 7. The earliest possible stop is therefore round 8.
    if (round > 7 && !player.call(op("pending")).get<bool>() && !host.call(op("pending")).get<bool>()) break;
  }
  EXPECT_LT(round, 400);
  // Comparing whole vectors catches missing, repeated and reordered events alike.
  EXPECT_EQ(atHost, eventsOf(players));
  EXPECT_EQ(atPlayer, eventsOf(hosts));
}

TEST(ZYLSmartNegotiation, BothSidesDrainThroughTheEngine) { converge(0, 0, 1); }

TEST(ZYLSmartNegotiation, LossAndDuplicationStillDeliverEveryEventOnceInOrder) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    // A round completes both ways with probability 0.65 × 0.65, about 0.42, so most rounds lose
    // something.
    converge(0.35, 0.25, seed);
  }
}

TEST(ZYLSmartNegotiation, BudgetsOutside1To120000AreRefused) {
  // Held still: on a busy machine a real 1 ms budget can pass before the negotiation exists.
  const platform::ScopedTestClock clock;
  // Both edges are tried from each side. The values 2^32 and 2^32 + 1 would narrow to 0 and 1 in
  // 32 bits, so the last one proves that the budget is checked before it is narrowed.
  const struct {
    std::int64_t budget;
    const char* code;
  } cases[] = {
      {0, "local_rtc_invalid_attempt"},       {1, "ok"},
      {120'000, "ok"},                        {120'001, "local_rtc_invalid_attempt"},
      {-1, "local_rtc_invalid_attempt"},      {std::int64_t{1} << 32, "local_rtc_invalid_attempt"},
      {(std::int64_t{1} << 32) + 1, "local_rtc_invalid_attempt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codeOf([&] { ZYLSmartNegotiation(configuration("host"), c.budget, ZYLSmartFence::make()); }), c.code)
        << c.budget;
  // The budget here is valid, so the refusal can only come from the role.
  Json refused = configuration("host");
  refused["role"] = "viewer";
  EXPECT_EQ(codeOf([&] { ZYLSmartNegotiation(refused, 1'000, ZYLSmartFence::make()); }), "local_rtc_invalid_attempt");
}

TEST(ZYLSmartNegotiation, ConfigurationsUpTo2MiBReachTheEngine) {
  Json config = configuration("host");
  // The member is added before measuring so that its key and punctuation are already counted. Each
  // 'p' then adds exactly one byte, which brings the text to the limit itself.
  config["padding"] = "";
  config["padding"] = std::string(ZYLSmartJSON::documentLimit - ZYLSmartJSON::encoded(config).size(), 'p');
  ASSERT_EQ(ZYLSmartJSON::encoded(config).size(), 2'097'152u);
  EXPECT_EQ(codeOf([&] { ZYLSmartNegotiation(config, 1'000, ZYLSmartFence::make()); }), "ok");
  // One byte more makes 2,097,153, and the code changes to the size limit's own.
  config["padding"].get_ref<std::string&>().push_back('p');
  EXPECT_EQ(codeOf([&] { ZYLSmartNegotiation(config, 1'000, ZYLSmartFence::make()); }), "contract_limit");
}

TEST(ZYLSmartNegotiation, RefusalsAndUnknownCommands) {
  ZYLSmartNegotiation player(configuration("player"), 1'000, ZYLSmartFence::make());
  // An unknown op gives the empty code, while a command with no op at all is an invalid contract.
  EXPECT_EQ(codeOf([&] { player.call(op("negotiate")); }), "");
  EXPECT_EQ(codeOf([&] { player.call(Json::object()); }), "invalid_contract");
  // The answer is the host's event, so a player may not push it.
  EXPECT_EQ(codeOf([&] { player.call(push(answer())); }), "invalid_contract");
  EXPECT_EQ(codeOf([&] { player.call(Json{{"op", "accept"}, {"frame", answerFrame(0, Json::array())}}); }), "ok");
  EXPECT_EQ(player.call(op("established")), Json::object());
  EXPECT_EQ(player.call(op("close")), Json::object());
}

TEST(ZYLSmartNegotiation, AClosedFenceRefusesWhatNeedsPermission) {
  const auto fence = ZYLSmartFence::make();
  ZYLSmartNegotiation player(configuration("player"), 1'000, fence);
  player.call(push(offer()));
  fence->close();
  for (const char* name : {"request", "take", "established"})
    EXPECT_EQ(codeOf([&] { player.call(op(name)); }), "invalid_contract") << name;
  EXPECT_EQ(codeOf([&] { player.call(push(candidate(1, 0))); }), "invalid_contract");
  // Asking what is pending and closing still work without permission. The offer pushed before the
  // fence closed stays pending until close clears it.
  EXPECT_EQ(player.call(op("pending")), true);
  player.call(op("close"));
  EXPECT_EQ(player.call(op("pending")), false);
}

TEST(ZYLSmartNegotiation, TheBudgetEndsNegotiatingButNotAnEstablishedSession) {
  // Time moves only through advance(), so the 50 ms budgets run out at an exact point.
  platform::ScopedTestClock clock;
  ZYLSmartNegotiation expiring(configuration("player"), 50, ZYLSmartFence::make());
  ZYLSmartNegotiation lasting(configuration("player"), 50, ZYLSmartFence::make());
  expiring.call(push(offer()));
  lasting.call(push(offer()));
  lasting.call(op("established"));
  // At 49 ms the negotiation still answers; one more millisecond reaches the budget of 50 and it
  // refuses.
  clock.advance(49ms);
  EXPECT_EQ(expiring.call(op("take")), nullptr);
  clock.advance(1ms);
  EXPECT_EQ(codeOf([&] { expiring.call(op("take")); }), "invalid_contract");
  // Expiry does not discard the unsent offer.
  EXPECT_EQ(expiring.call(op("pending")), true);
  // Marked established before the budget ran out, this side still offers its one message
  // afterwards. Only close ends it.
  EXPECT_EQ(lasting.call(op("request")).at("messages").size(), 1u);

  lasting.call(op("close"));
  EXPECT_EQ(codeOf([&] { lasting.call(op("take")); }), "invalid_contract");
  EXPECT_EQ(lasting.call(op("pending")), false);
}

}  // namespace
}  // namespace zyl::smart
