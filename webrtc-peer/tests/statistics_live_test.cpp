// Statistics of two connected peers: "ready" once with both certificates,
// then a "stats" event about once a second over the direct route.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "binding_steps.hpp"
#include "two_peers.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using test::has;
using test::inside;
using test::Pair;
using test::Side;
using namespace std::chrono_literals;

using StatisticsInNetns = test::PeersInNetns;

TEST_F(StatisticsInNetns, ReadyOnceThenStatisticsOverTheDirectRoute) {
  inside(*where_, [] {
    const auto start = std::chrono::steady_clock::now();
    Pair pair;
    test::connect(pair);
    ASSERT_TRUE(pair.player.host.wait_until(has("stats", 3), 15s));
    ASSERT_TRUE(pair.host.host.wait_until(has("stats", 3), 15s));
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const std::vector<std::pair<Side*, Side*>> sides = {{&pair.player, &pair.host}, {&pair.host, &pair.player}};
    for (const auto& [side, other] : sides) {
      const auto events = side->events();
      int ready = 0, stats = 0;
      for (const auto& event : events) {
        if (event.at("event") == "ready") {
          ++ready;
          EXPECT_EQ(event, Json({{"event", "ready"},
                                 {"route", "direct"},
                                 {"local_dtls_sha256", test::dtls_digest(*side)},
                                 {"remote_dtls_sha256", test::dtls_digest(*other)}}));
        } else if (event.at("event") == "stats") {
          ++stats;
          EXPECT_EQ(event.at("route"), "direct");
          EXPECT_GE(event.at("rtt_ms").get<double>(), 0.0);
          // A report before "ready" may come before the first DTLS packet left.
          if (ready > 0) {
            EXPECT_GT(event.at("bytes_sent").get<std::uint64_t>(), 0u);
          }
          EXPECT_TRUE(event.contains(side == &pair.player ? "receiver" : "sender"));
        }
        EXPECT_NE(event.at("event"), "route");
      }
      EXPECT_EQ(ready, 1);
      // At most one request a second.
      EXPECT_LE(stats, elapsed.count() + 1);
    }
  });
}

}  // namespace
}  // namespace zyl::internet::webrtc
