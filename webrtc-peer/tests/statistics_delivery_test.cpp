// How a peer takes the stack's statistics report: a delivery the task queue
// refuses does not stop later requests, and a summary needs a selected pair.
#include <string>

#include <gtest/gtest.h>

#include "documents.hpp"
#include "peer_probe.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

int count(const std::vector<Json>& events, const std::string& name) {
  int seen = 0;
  for (const auto& event : events) seen += event.at("event") == name ? 1 : 0;
  return seen;
}

TEST(StatisticsDelivery, ARefusedDeliveryLetsTheNextRequestGo) {
  Application application;
  PeerProbe probe(test::local_document(), application);
  const int held = probe.hold_task_queue();
  ASSERT_GT(held, 0);
  probe.deliver_statistics();
  EXPECT_FALSE(probe.statistics_in_flight());
  probe.release_task_queue(held);

  const auto resume = probe.pause_signaling_thread();
  probe.deliver_statistics();
  EXPECT_TRUE(probe.statistics_in_flight());  // until the task runs
  resume();
  probe.settle();
  EXPECT_FALSE(probe.statistics_in_flight());
  EXPECT_FALSE(probe.closed());
}

TEST(StatisticsDelivery, SummarisesOnlyReportsWithASelectedPair) {
  Application application;
  PeerProbe probe(test::local_document(), application);
  const Json report = Json::array({
      {{"type", "transport"}, {"id", "T1"}, {"selectedCandidatePairId", "P1"}},
      {{"type", "candidate-pair"}, {"id", "P1"}, {"localCandidateId", "L1"}, {"remoteCandidateId", "R1"},
       {"currentRoundTripTime", 0.002}, {"bytesSent", 10}, {"bytesReceived", 20}},
      {{"type", "local-candidate"}, {"id", "L1"}, {"candidateType", "host"}},
      {{"type", "remote-candidate"}, {"id", "R1"}, {"candidateType", "host"}},
  });
  EXPECT_EQ(probe.publish_stats(""), "");
  EXPECT_EQ(probe.publish_stats("{}"), "");
  EXPECT_EQ(probe.publish_stats(Json::array({report[0]}).dump()), "");
  EXPECT_EQ(count(application.seen(), "stats"), 0);

  ASSERT_EQ(probe.publish_stats(report.dump()), "");
  const auto events = application.seen();
  // No bootstrap channel yet: statistics, but no "ready".
  EXPECT_EQ(count(events, "ready"), 0);
  ASSERT_EQ(count(events, "stats"), 1);
  EXPECT_EQ(events.back(), Json({{"event", "stats"},
                                 {"route", "direct"},
                                 {"rtt_ms", 2.0},
                                 {"bytes_sent", 10},
                                 {"bytes_received", 20},
                                 {"receiver", {{"sampled_us", 5'000'000}, {"epoch", 1}, {"rtt_ms", 2.0}}}}));

  EXPECT_NE(probe.publish_stats("[{"), "");  // a malformed report fails the task
}

}  // namespace
}  // namespace zyl::internet::webrtc
