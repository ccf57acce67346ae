#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/json.hpp"
#include "smart-bridge/interface/zyl_mac_handles.h"
#include "smart-bridge/negotiation/tests/support/negotiation_documents.hpp"
#include "smart-bridge/protocol/zyl_mac.h"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
namespace documents = zyl::test::negotiation;

constexpr const char* kEmptyCode = R"({"authentication":false,"code":"","ok":false,"status":0})";
constexpr const char* kInvalidContract = R"({"code":"invalid_contract","ok":false})";

struct ExchangeFree {
  void operator()(zyl_mac_exchange* exchange) const { zyl_mac_exchange_destroy(exchange); }
};
using Exchange = std::unique_ptr<zyl_mac_exchange, ExchangeFree>;

std::string called(zyl_mac_exchange* exchange, const std::string& request) {
  char* reply = zyl_mac_exchange_call(exchange, request.c_str());
  std::string text = reply != nullptr ? reply : "<null>";
  zyl_mac_string_free(reply);
  return text;
}

std::int32_t always(void*) { return 1; }

Exchange created(const char* role, std::int32_t budget, void* context, zyl_mac_permission permitted) {
  return Exchange(zyl_mac_exchange_create(documents::configuration(role).dump().c_str(), budget, context, permitted));
}

TEST(ExchangeExports, CreationChecksBudgetAndConfiguration) {
  const std::string config = documents::configuration("host").dump();
  EXPECT_EQ(zyl_mac_exchange_create(config.c_str(), 0, nullptr, always), nullptr);
  EXPECT_EQ(zyl_mac_exchange_create(config.c_str(), 120'001, nullptr, always), nullptr);
  EXPECT_EQ(zyl_mac_exchange_create(nullptr, 1'000, nullptr, always), nullptr);
  EXPECT_EQ(zyl_mac_exchange_create("{", 1'000, nullptr, always), nullptr);
  EXPECT_EQ(zyl_mac_exchange_create("[]", 1'000, nullptr, always), nullptr);
  EXPECT_NE(Exchange(zyl_mac_exchange_create(config.c_str(), 120'000, nullptr, always)), nullptr);

  // Without a callback the handle exists and refuses what needs permission.
  const Exchange refusing(zyl_mac_exchange_create(config.c_str(), 1'000, nullptr, nullptr));
  ASSERT_NE(refusing, nullptr);
  EXPECT_EQ(called(refusing.get(), R"({"op":"request"})"), kInvalidContract);
  EXPECT_EQ(called(refusing.get(), R"({"op":"pending"})"), R"({"ok":true,"value":false})");
  zyl_mac_exchange_destroy(nullptr);
}

TEST(ExchangeExports, CommandsAnswerTheEnvelope) {
  const Exchange host = created("host", 1'000, nullptr, always);
  ASSERT_NE(host, nullptr);
  const Json frame = documents::requestFrame(0, {documents::message(1, documents::offer())});
  const Json exchange{{"op", "exchange"}, {"peer_key", documents::kPlayerKey}, {"frame", frame}};
  const struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {"{}", kInvalidContract},
      {R"({"op":5})", kEmptyCode},
      {R"({"op":"negotiate"})", kEmptyCode},
      {R"({"op":"push"})", kInvalidContract},
      {Json{{"op", "push"}, {"event", documents::answer()}}.dump(), R"({"ok":true,"value":true})"},
      {R"({"op":"pending"})", R"({"ok":true,"value":true})"},
      {exchange.dump(),
       zyl::platform::writeJsonSorted(
           Json{{"ok", true}, {"value", documents::answerFrame(1, {documents::message(1, documents::answer())})}})},
      {Json{{"op", "accept"}, {"frame", documents::answerFrame(0, Json::array())}}.dump(), kInvalidContract},
      {R"({"op":"take"})", zyl::platform::writeJsonSorted(Json{{"ok", true}, {"value", documents::offer()}})},
      {R"({"op":"take"})", R"({"ok":true,"value":null})"},
      {R"({"op":"established"})", R"({"ok":true,"value":{}})"},
      {R"({"op":"close"})", R"({"ok":true,"value":{}})"},
      {R"({"op":"take"})", kInvalidContract},
  };
  for (const auto& c : cases) EXPECT_EQ(called(host.get(), c.request), c.reply) << c.request;
  EXPECT_EQ(called(nullptr, R"({"op":"pending"})"), kEmptyCode);
}

// A callback that asks the same handle whether events wait: the engine never
// holds its lock while asking, so this returns.
struct Reentrant {
  zyl_mac_exchange* handle = nullptr;
  std::string seen;
};

std::int32_t reentrant(void* context) {
  auto& state = *static_cast<Reentrant*>(context);
  if (state.handle != nullptr) state.seen = called(state.handle, R"({"op":"pending"})");
  return 1;
}

TEST(ExchangeExports, ThePermissionCallbackMayCallTheSameHandle) {
  Reentrant state;
  const Exchange player = created("player", 1'000, &state, reentrant);
  ASSERT_NE(player, nullptr);
  state.handle = player.get();
  EXPECT_EQ(called(player.get(), Json{{"op", "push"}, {"event", documents::offer()}}.dump()),
            R"({"ok":true,"value":true})");
  EXPECT_EQ(state.seen, R"({"ok":true,"value":false})");
}

// A callback held until the test lets it go; it gives up after 10 s so a
// negotiation that waited on it fails the test instead of hanging it.
struct Held {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  bool gaveUp = false;
};

std::int32_t held(void* context) {
  auto& gate = *static_cast<Held*>(context);
  std::unique_lock guard(gate.lock);
  gate.entered = true;
  gate.changed.notify_all();
  gate.gaveUp = !gate.changed.wait_for(guard, 10s, [&] { return gate.released; });
  return 1;
}

TEST(ExchangeExports, ASlowCallbackHoldsUpNeitherPendingNorClose) {
  Held gate;
  const Exchange player = created("player", 10'000, &gate, held);
  ASSERT_NE(player, nullptr);
  std::string pushed;
  std::thread slow([&] { pushed = called(player.get(), Json{{"op", "push"}, {"event", documents::offer()}}.dump()); });
  {
    std::unique_lock guard(gate.lock);
    gate.changed.wait(guard, [&] { return gate.entered; });
  }
  // The push waits in its callback; these answer before it is let go.
  EXPECT_EQ(called(player.get(), R"({"op":"pending"})"), R"({"ok":true,"value":false})");
  EXPECT_EQ(called(player.get(), R"({"op":"close"})"), R"({"ok":true,"value":{}})");
  {
    const std::lock_guard guard(gate.lock);
    gate.released = true;
  }
  gate.changed.notify_all();
  slow.join();
  EXPECT_FALSE(gate.gaveUp);
  EXPECT_EQ(pushed, kInvalidContract);  // closed meanwhile
}

}  // namespace
