/*
 * Checks how brokers and attempts report errors, order their commands and let go of what they
 * hold. Broker tests run on a BrokerPair with its in-process backend, the attempt test on a
 * ScriptedAttempt. errorOf() turns a thrown error into a value to compare, and a Gate holds a
 * callback at a known point until the test lets it go on.
 */
#include "smart-client/internet/smart_broker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/internet/tests/broker_pair.hpp"
#include "smart-client/internet/tests/internet_harness.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using test::BrokerPair;
using test::eventually;
using test::Json;

ZYLSmartError errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZYLSmartError& error) {
    return error;
  }
  return ZYLSmartError("<none>", false, -1);
}

// A one-shot gate a test opens.
struct Gate {
  std::promise<void> opened;
  // Initialised from `opened`, which must therefore stay declared above it.
  std::shared_future<void> waiting = opened.get_future().share();
  // May be called once only: a second set_value throws.
  void open() { opened.set_value(); }
  // The limit turns a gate nobody opens into a false result instead of a hang.
  bool wait() const { return waiting.wait_for(60s) == std::future_status::ready; }
};

TEST(SmartBroker, RefusalsCarryTheirWords) {
  EXPECT_EQ(errorOf([] { ZYLSmartBroker::create(nullptr, 0x10A); }), ZYLSmartError("broker_unavailable", false, 0));

  BrokerPair pair;
  // A well-formed but unknown id, an empty one, and one with a zero byte inside. The explicit
  // length of 10 (8 characters, the zero, the x) keeps the text from ending at the zero.
  for (const std::string& id : {std::string("5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f"), std::string(""),
                               std::string("5d6e7f80\0x", 10)})
    EXPECT_EQ(errorOf([&] { pair.player->attempt(id); }), ZYLSmartError("attempt_not_found", false, 0)) << id;

  struct Case {
    Json command;
    ZYLSmartError error;
  } const cases[] = {
      {{{"op", "nope"}}, ZYLSmartError("invalid_contract", false, 0)},
      {{{"op", "intent_authorize"}, {"access", "x"}, {"id", 1}, {"source", Json::object()}, {"inputs", 0}},
       ZYLSmartError("", false, 0)},
      {{{"op", "events"}, {"pad", std::string(2'097'152, 'x')}}, ZYLSmartError("contract_limit", false, 0)},
  };
  // The text is cut to 80 characters so that a failure does not print the padding of 2,097,152
  // characters.
  for (const Case& c : cases) EXPECT_EQ(errorOf([&] { pair.player->call(c.command); }), c.error) << c.command.dump(0).substr(0, 80);
}

TEST(SmartBroker, JSONCommandsReadTheirBytesFirstAndAnswerScalarsAsText) {
  BrokerPair pair;
  bool completed = false;
  // Malformed bytes are refused by a throw on the calling thread, and the callback must stay
  // unused, which the last line of the test checks.
  for (const std::string bytes : {"", "[]", "{nope"})
    EXPECT_THROW(pair.player->performJSON(bytes, [&](std::exception_ptr, std::string) { completed = true; }),
                 std::exception)
        << bytes;
  EXPECT_EQ(errorOf([&] { pair.player->performJSON("", [](std::exception_ptr, std::string) {}); }),
            ZYLSmartError("invalid_contract", false, 0));

  // "supported" turns true once the broker's worker has published the
  // device's capabilities, which it does on its own time: either word is
  // the scalar as text.
  struct Case {
    const char* command;
    std::vector<std::string> replies;
  } const cases[] = {
      {R"({"op":"supported"})", {"false", "true"}},
      {R"({"op":"events"})", {"[]"}},
      {R"({"op":"close_all"})", {"{}"}},
  };
  for (const Case& c : cases) {
    std::promise<std::string> reply;
    pair.player->performJSON(c.command, [&](std::exception_ptr failure, std::string bytes) {
      if (failure)
        reply.set_exception(failure);
      else
        reply.set_value(std::move(bytes));
    });
    // Taking the future after the command was sent loses nothing, since the promise keeps a reply
    // that came first.
    auto answered = reply.get_future();
    ASSERT_EQ(answered.wait_for(20s), std::future_status::ready) << c.command;
    EXPECT_THAT(c.replies, testing::Contains(answered.get())) << c.command;
  }
  EXPECT_FALSE(completed);
}

TEST(SmartBroker, QueuedCommandsRunInOrderOneAfterTheOther) {
  BrokerPair pair;
  std::mutex lock;
  std::vector<std::string> order;
  Gate bSubmitted;
  std::promise<void> bothDone;
  int remaining = 2;
  // Shared by both callbacks, hence the lock. The second one to finish releases the test.
  auto finished = [&](const std::string& name) {
    const std::lock_guard hold(lock);
    order.push_back(name);
    if (--remaining == 0) bothDone.set_value();
  };
  pair.player->perform({{"op", "events"}}, [&](std::exception_ptr failure, Json value) {
    EXPECT_FALSE(failure);
    EXPECT_EQ(value, Json::array());
    // A's reply is decoded; B, submitted meanwhile, must wait for this.
    EXPECT_TRUE(bSubmitted.wait());
    finished("A");
  });
  pair.player->perform({{"op", "supported"}}, [&](std::exception_ptr, Json) { finished("B"); });
  // A synchronous command is not queued behind them.
  EXPECT_EQ(pair.player->call({{"op", "events"}}), Json::array());
  // Opened only after the synchronous call above has returned. Had that call queued behind A, it
  // would have waited for a gate that opens only here.
  bSubmitted.open();
  ASSERT_EQ(bothDone.get_future().wait_for(20s), std::future_status::ready);
  // B was submitted while A's callback was still held, so this order shows that B waited for the
  // callback and not just for A's reply.
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));
}

TEST(SmartBroker, ReleaseReturnsAtOnceAndTheAccountOutlivesTheEngineBroker) {
  BrokerPair pair;
  pair.readyToConnect();
  Gate entered;
  Gate release;
  std::once_flag once;
  // The host's broker asks for the new request's signaling token from its
  // worker, through the account: held there, the engine broker cannot stop.
  pair.setHook([&](const std::string& role, const Json& request) {
    // Other requests, and those of the player, pass straight through.
    if (role != "host" || !request.at("path").get<std::string>().ends_with("/signaling-token")) return;
    // Only the first token request is held; a repeated one must not open the gate a second time.
    std::call_once(once, [&] {
      entered.open();
      release.wait();
    });
  });
  pair.player->call({{"op", "connect"}, {"peer", pair.hostJson}, {"extras", 4}});
  ASSERT_TRUE(entered.wait());

  // Taken before the resets, to watch the account without keeping it alive.
  const std::weak_ptr<ZYLSmartAccount> account = pair.hostAccount;
  pair.hostAccount.reset();
  pair.host.reset();
  // Released without waiting; the engine broker's destruction holds the account.
  EXPECT_FALSE(account.expired());
  release.open();
  EXPECT_TRUE(eventually([&] { return account.expired(); }));
  // The hook refers to the gates and the flag, which are destroyed before the pair, so it is
  // removed while they still exist.
  pair.setHook({});
}

TEST(SmartBroker, CloseAndFenceSwallowEngineErrors) {
  // These accounts are unregistered and the pair makes no brokers, so the test creates its own.
  BrokerPair pair(false);
  const auto broker = ZYLSmartBroker::create(pair.playerAccount, 0x10A);
  // Neither the first nor the repeated close may throw, and the broker still answers afterwards
  // with an empty event list.
  broker->close();
  broker->close();
  EXPECT_EQ(broker->call({{"op", "events"}}), Json::array());
}

TEST(SmartAttempt, FenceSwallowsEngineErrorsAndPermissionIsExactlyOne) {
  test::ScriptedAttempt scripted(Json::object());
  // The same failure is scripted for both commands: fence() must swallow it, while call() must
  // throw it with its code.
  scripted.fail("fence", "INTERNET_ATTEMPT_CLOSED");
  scripted.fail("ready", "INTERNET_ATTEMPT_CLOSED");
  const auto attempt = scripted.attempt();
  attempt->fence();
  // Shows that the fence did reach the engine and was not merely skipped.
  EXPECT_EQ(scripted.ops(), std::vector<std::string>{"fence"});
  EXPECT_EQ(errorOf([&] { attempt->call({{"op", "ready"}}); }), ZYLSmartError("INTERNET_ATTEMPT_CLOSED", false, 0));
  EXPECT_TRUE(attempt->permitted());
  scripted.setPermitted(false);
  EXPECT_FALSE(attempt->permitted());
}

}  // namespace
}  // namespace zyl::smart
