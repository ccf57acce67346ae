#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "smart-bridge/broker/native_broker.hpp"
#include "smart-bridge/broker/tests/broker_flow.hpp"
#include "smart-bridge/broker/tests/shared_backend_flow.hpp"

namespace zyl::internet::pilot {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::BrokerFlow;
using test::SharedBackendFlow;

using Strings = std::vector<std::string>;

Json pairing(const char* id, const SharedBackendFlow::Member& host, const SharedBackendFlow::Member& player) {
  return Json{{"id", id},
              {"target_id", host.device.device_id},
              {"requester_id", player.device.device_id},
              {"generation", 7},
              {"input_devices", 3},
              {"internet_enabled", true},
              {"revoked_at", nullptr}};
}

std::string token(const std::string& id) { return MacBroker::path(id, "signaling-token"); }

std::shared_ptr<MacBrokerRuntime> connect(SharedBackendFlow::Member& player, const SharedBackendFlow::Member& host) {
  auto attempt = player.broker->connect(host.listed_by(player), 0, "libwebrtc", std::nullopt, nullptr);
  if (attempt.wait_for(20s) != std::future_status::ready) throw std::logic_error("connect hangs");
  return attempt.get();
}

// A backend that lists every access request to every account: each host
// still serves only the requests addressed to it.
TEST(BrokerAddressee, OnlyTheAddressedHostStartsAnAttempt) {
  SharedBackendFlow flow;
  auto& a = flow.add(Role::host);
  auto& b = flow.add(Role::host);
  auto& player = flow.add(Role::player);
  // Paired with both, the player is a ready peer in each host's list.
  flow.stand_in.set_pairings(Json::array({pairing("5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f", a, player),
                                          pairing("6e7f8091-ab1c-4d2e-8f3a-5b6c7d8e9fa0", b, player)}));
  flow.stand_in.list_every_access_request(true);
  flow.publish();

  // B serves a request of its own first: a failed poll would close it.
  const std::string to_b = connect(player, b)->snapshot().access_request_id;
  flow.poll();
  const auto own = b.broker->find(to_b);
  ASSERT_NE(own, nullptr) << "B never started the request addressed to it";
  EXPECT_EQ(BrokerFlow::drain(*b.broker), Strings{BrokerFlow::tag(to_b, "started")});
  EXPECT_EQ(a.broker->find(to_b), nullptr);

  const std::string to_a = connect(player, a)->snapshot().access_request_id;
  ASSERT_EQ(flow.stand_in.access_request(to_a)->target_id, a.device.device_id);
  flow.poll();
  EXPECT_NE(a.broker->find(to_a), nullptr);
  EXPECT_EQ(a.count(token(to_a)), 1u);
  EXPECT_EQ(a.count(token(to_b)), 0u);
  EXPECT_EQ(b.count(token(to_a)), 0u);
  EXPECT_EQ(b.broker->find(to_a), nullptr);
  EXPECT_TRUE(own->live());
  EXPECT_EQ(BrokerFlow::drain(*b.broker), Strings{}) << "B closed its own attempt";
  EXPECT_EQ(BrokerFlow::drain(*a.broker), Strings{BrokerFlow::tag(to_a, "started")});
}

}  // namespace
}  // namespace zyl::internet::pilot
