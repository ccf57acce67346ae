// The statistics summary over fixed reports: which pair and route are
// selected, which stream a block describes, and which members survive.
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "webrtc-peer/statistics.hpp"

namespace zyl::internet::webrtc::statistics {
namespace {

// A player's report: one transport, its selected pair between two host
// candidates, one H.264 video stream and one opus audio stream.
Json report() {
  // The entries refer to each other by id: the transport names the pair, the pair names both
  // candidates, and each stream names its transport and codec. Most tests below break or change
  // one such link. Each call builds a new value, so a test may edit its own report freely.
  return Json::array({
      {{"type", "transport"}, {"id", "T1"}, {"selectedCandidatePairId", "P1"}},
      {{"type", "candidate-pair"},
       {"id", "P1"},
       {"localCandidateId", "L1"},
       {"remoteCandidateId", "R1"},
       {"currentRoundTripTime", 0.0123},
       {"bytesSent", 1000},
       {"bytesReceived", 2000}},
      {{"type", "local-candidate"}, {"id", "L1"}, {"candidateType", "host"}},
      {{"type", "remote-candidate"}, {"id", "R1"}, {"candidateType", "host"}},
      {{"type", "codec"}, {"id", "C1"}, {"mimeType", "video/H264"}, {"clockRate", 90000}},
      {{"type", "codec"}, {"id", "C2"}, {"mimeType", "audio/opus"}, {"clockRate", 48000}, {"channels", 2}},
      {{"type", "inbound-rtp"},
       {"id", "I1"},
       {"transportId", "T1"},
       {"mid", "0"},
       {"codecId", "C1"},
       {"ssrc", 1234},
       {"framesDecoded", 300},
       {"frameWidth", 1280},
       {"frameHeight", 720},
       {"jitter", 0.004},
       {"packetsLost", 3},
       {"lastPacketReceivedTimestamp", 100.0}},
      {{"type", "inbound-rtp"},
       {"id", "I2"},
       {"transportId", "T1"},
       {"mid", "1"},
       {"codecId", "C2"},
       {"ssrc", 99},
       {"packetsReceived", 50}},
  });
}

// Returns a reference into the report, so an assignment through it edits the report in place. Do
// not keep that reference across a push_back, which may move the array's elements. The first entry
// with the id wins, and an unknown id throws, so a mistyped id cannot pass unnoticed.
Json& entry(Json& report, const std::string& id) {
  for (auto& e : report) {
    if (e.at("id") == id) return e;
  }
  throw std::logic_error("no entry " + id);
}

// Runs the two steps in order: select finds the pair, then receiver builds the block from it. An
// empty object takes the pair's place when nothing is selected, so the optional is never
// dereferenced while empty. "0" and "1" are the mids of the video and audio streams in report().
Json player_block(const Json& from) {
  const auto selected = select(from);
  return receiver(from, "T1", "0", "1", "h264", 5'000'000, 1, selected ? selected->pair : Json::object());
}

TEST(StatisticsSelect, ReadsRouteRoundTripAndBytesOfTheSelectedPair) {
  const auto selected = select(report());
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->transport_id, "T1");
  const auto summary = event(*selected);
  EXPECT_EQ(summary.at("route"), "direct");
  // The report gives seconds and the summary milliseconds: 0.0123 becomes 12.3. The comparison
  // allows for the rounding of that conversion.
  EXPECT_DOUBLE_EQ(summary.at("rtt_ms").get<double>(), 12.3);
  EXPECT_EQ(summary.at("bytes_sent"), 1000u);
  EXPECT_EQ(summary.at("bytes_received"), 2000u);
}

TEST(StatisticsSelect, ARelayCandidateOnEitherSideMakesTheRouteRelay) {
  // Both candidates start as "host" and one is changed at a time, so a check of the local or the
  // remote side alone would fail one of the two rounds.
  for (const auto* side : {"L1", "R1"}) {
    auto relayed = report();
    entry(relayed, side)["candidateType"] = "relay";
    const auto selected = select(relayed);
    ASSERT_TRUE(selected);
    EXPECT_EQ(event(*selected).at("route"), "relay") << side;
  }
}

// Each row spoils the report so that no pair is selected.
TEST(StatisticsSelect, NothingWithoutASelectedPairWithBothCandidates) {
  // The first five rows each break one link of the chain from transport to pair to candidates. The
  // sixth wraps the transport in an object, so the top level is no longer an array. The last one
  // starts from the eight entries of report() and adds fillers "F8", "F9" and so on up to 2,049,
  // one more than is read, while the selected pair itself stays intact.
  const std::vector<std::pair<const char*, std::function<void(Json&)>>> rows = {
      {"no selected pair id", [](Json& r) { entry(r, "T1").erase("selectedCandidatePairId"); }},
      {"pair id names nothing", [](Json& r) { entry(r, "T1")["selectedCandidatePairId"] = "P9"; }},
      {"pair is not a candidate pair", [](Json& r) { entry(r, "P1")["type"] = "transport"; }},
      {"pair has no remote candidate id", [](Json& r) { entry(r, "P1").erase("remoteCandidateId"); }},
      {"local candidate missing", [](Json& r) { entry(r, "L1")["id"] = "L9"; }},
      {"not an array", [](Json& r) { r = Json{{"T1", r[0]}}; }},
      {"2,049 entries",
       [](Json& r) {
         while (r.size() < 2'049) r.push_back({{"type", "filler"}, {"id", "F" + std::to_string(r.size())}});
       }},
  };
  for (const auto& [name, spoil] : rows) {
    // Each row gets a fresh report, so the damage of one row does not carry into the next.
    auto spoiled = report();
    spoil(spoiled);
    EXPECT_FALSE(select(spoiled)) << name;
    // A report too long or not an array describes no stream either.
    if (!spoiled.is_array() || spoiled.size() > kMaximumEntries) {
      EXPECT_EQ(rtp(spoiled, "T1", "0", "video/H264", false), Json::object()) << name;
    }
  }
  // 2,048 entries are still read.
  auto full = report();
  while (full.size() < 2'048) full.push_back({{"type", "filler"}, {"id", "F" + std::to_string(full.size())}});
  EXPECT_TRUE(select(full));
}

// A missing member and a malformed one differ: without the pair id select returns nothing, but a
// number in its place throws.
TEST(StatisticsSelect, ThePairIdOfTheWrongTypeFails) {
  auto wrong = report();
  entry(wrong, "T1")["selectedCandidatePairId"] = 7;
  EXPECT_ANY_THROW(select(wrong));
  auto bytes = report();
  entry(bytes, "P1")["bytesSent"] = "many";
  // Both calls stand inside the one expectation, so the bad byte count may be rejected by select
  // or by event.
  EXPECT_ANY_THROW(event(*select(bytes)));
}

TEST(StatisticsReceiver, CarriesVideoAudioAndTheRoundTrip) {
  const auto block = player_block(report());
  EXPECT_EQ(block.at("sampled_us"), 5'000'000);
  EXPECT_EQ(block.at("epoch"), 1u);
  EXPECT_DOUBLE_EQ(block.at("rtt_ms").get<double>(), 12.3);
  // The block joins two entries: clockRate comes from the codec entry that codecId names, not from
  // the stream, and "video/H264" is shortened to "H264". Unlike the round trip, jitter keeps the
  // report's unit, 0.004 in and out.
  const auto& video = block.at("video");
  EXPECT_EQ(video.at("ssrc"), 1234);
  EXPECT_EQ(video.at("codec"), "H264");
  EXPECT_EQ(video.at("framesDecoded"), 300);
  EXPECT_EQ(video.at("jitter"), 0.004);
  EXPECT_EQ(video.at("packetsLost"), 3);
  EXPECT_EQ(video.at("clockRate"), 90000);
  const auto& audio = block.at("audio");
  EXPECT_EQ(audio.at("codec"), "opus");
  EXPECT_EQ(audio.at("channels"), 2);
  EXPECT_EQ(audio.at("packetsReceived"), 50);
}

TEST(StatisticsReceiver, ARoundTripOver60SecondsIsLeftOutOfTheBlockOnly) {
  auto slow = report();
  // 61 seconds become 61,000 ms. The event still shows that value, while the receiver block drops
  // the member instead of clamping it.
  entry(slow, "P1")["currentRoundTripTime"] = 61;
  EXPECT_EQ(event(*select(slow)).at("rtt_ms"), 61'000.0);
  EXPECT_FALSE(player_block(slow).contains("rtt_ms"));
}

TEST(StatisticsReceiver, EmptyWithoutAnEpochOrATimestamp) {
  const auto from = report();
  // auto takes a copy here, which is needed because the optional returned by select ends with this
  // statement.
  const auto pair = select(from)->pair;
  // First the epoch is 0, then the sampling time. Either zero empties the whole block, although
  // the report still holds good streams.
  EXPECT_EQ(receiver(from, "T1", "0", "1", "h264", 5'000'000, 0, pair), Json::object());
  EXPECT_EQ(receiver(from, "T1", "0", "1", "h264", 0, 1, pair), Json::object());
  // The decoder's codec picks the stream: no H.265 stream here.
  EXPECT_FALSE(receiver(from, "T1", "0", "1", "hevc", 5'000'000, 1, pair).contains("video"));
}

// Each row: a member of the video stream and a value out of its range.
TEST(StatisticsReceiver, NumbersOutOfRangeAreLeftOut) {
  // Most rows sit just outside a limit: widths run from 1 to 16,384, and 2147483648 is one more
  // than a signed 32-bit loss count can hold. Frame counts must be whole and not negative, and a
  // number written as a string is not converted. 9007199254740992 is 2 to the power 53, from where
  // a double no longer tells neighbouring integers apart.
  const std::vector<std::pair<const char*, Json>> rows = {
      {"frameWidth", 0},           {"frameWidth", 16'385},     {"frameHeight", -1},
      {"packetsLost", 2147483648LL}, {"framesDecoded", 12.5},  {"framesDecoded", -1},
      {"jitter", "0.004"},         {"bytesReceived", 9007199254740992.0},
  };
  for (const auto& [key, value] : rows) {
    auto odd = report();
    entry(odd, "I1")[key] = value;
    // at() throws if the block has no video, so this also checks that a bad member is dropped
    // alone and its stream stays.
    const auto video = player_block(odd).at("video");
    EXPECT_FALSE(video.contains(key)) << key << " " << value.dump();
  }
  // Both limits are inclusive. The loss count may be negative, down to the lowest signed 32-bit
  // value.
  auto edge = report();
  entry(edge, "I1")["frameWidth"] = 16'384;
  entry(edge, "I1")["packetsLost"] = -2147483648LL;
  const auto video = player_block(edge).at("video");
  EXPECT_EQ(video.at("frameWidth"), 16'384);
  EXPECT_EQ(video.at("packetsLost"), -2147483648LL);
}

TEST(StatisticsRtp, TheNewerInboundStreamWinsAndATieGivesNone) {
  auto two = report();
  // A copy, not a reference: the changes below must leave I1 as it was, and the copy is then
  // appended to the same array.
  auto older = entry(two, "I1");
  older["id"] = "I0";
  older["ssrc"] = 777;
  older["lastPacketReceivedTimestamp"] = 50.0;
  two.push_back(older);
  // Both streams fit the transport, mid and codec, so the time decides: 100.0 for ssrc 1234 beats
  // 50.0 for 777.
  EXPECT_EQ(rtp(two, "T1", "0", "video/H264", false).at("ssrc"), 1234);

  auto tied = two;
  entry(tied, "I0")["lastPacketReceivedTimestamp"] = 100.0;
  // With equal times there is no ground to prefer one, so the result is empty rather than the
  // first match.
  EXPECT_EQ(rtp(tied, "T1", "0", "video/H264", false), Json::object());
  EXPECT_FALSE(player_block(tied).contains("video"));

  auto undated = two;
  entry(undated, "I0").erase("lastPacketReceivedTimestamp");
  // A stream without a time cannot be ranked, so its presence leaves the choice open even though
  // I1 is dated.
  EXPECT_EQ(rtp(undated, "T1", "0", "video/H264", false), Json::object());

  // A stream whose codec is not the one asked for, or whose ssrc is odd, does not count.
  auto other = two;
  // C2 is the opus codec, so I0 is no longer a candidate. Its time is set to 100.0 as well, which
  // would be a tie if the codec were checked too late.
  entry(other, "I0")["codecId"] = "C2";
  entry(other, "I0")["lastPacketReceivedTimestamp"] = 100.0;
  EXPECT_EQ(rtp(other, "T1", "0", "video/H264", false).at("ssrc"), 1234);
  auto bad_ssrc = tied;
  // 4294967296 is one more than 32 bits can hold. I0 drops out before the comparison, which
  // resolves the tie in favour of I1.
  entry(bad_ssrc, "I0")["ssrc"] = 4294967296LL;
  EXPECT_EQ(rtp(bad_ssrc, "T1", "0", "video/H264", false).at("ssrc"), 1234);
}

Json host_report() {
  // The inbound streams stay in the report, so sender has to tell the directions apart by type.
  // Two of the three durations are there to be filtered out: one is negative and one has an
  // unknown name.
  auto from = report();
  from.push_back({{"type", "outbound-rtp"},
                  {"id", "O1"},
                  {"transportId", "T1"},
                  {"mid", "0"},
                  {"codecId", "C1"},
                  {"ssrc", 42},
                  {"active", true},
                  {"framesEncoded", 120},
                  {"targetBitrate", 2.5e6},
                  {"zylFramesInput", 130},
                  {"zylFramesDroppedByEncoder", 10},
                  {"qualityLimitationReason", "bandwidth"},
                  {"qualityLimitationDurations", {{"none", 1.5}, {"cpu", -1}, {"sideways", 2}}}});
  return from;
}

TEST(StatisticsSender, CarriesTheOneActiveOutboundVideoStream) {
  const auto block = sender(host_report(), "T1", "0", "h264", 5'000'000, 2);
  EXPECT_EQ(block.at("epoch"), 2u);
  const auto& video = block.at("video");
  EXPECT_EQ(video.at("ssrc"), 42);
  EXPECT_EQ(video.at("codec"), "H264");
  EXPECT_EQ(video.at("framesEncoded"), 120);
  EXPECT_EQ(video.at("zylFramesInput"), 130);
  EXPECT_EQ(video.at("zylFramesDroppedByEncoder"), 10);
  EXPECT_EQ(video.at("qualityLimitationReason"), "bandwidth");
  EXPECT_EQ(video.at("qualityLimitationDurations"), Json({{"none", 1.5}}));
  // The report has no such counter, and the block leaves it out instead of showing 0.
  EXPECT_FALSE(video.contains("zylFramesDroppedByCapturer"));

  auto second = host_report();
  auto copy = entry(second, "O1");
  copy["id"] = "O2";
  second.push_back(copy);
  // O1 and its copy are both active with the same mid and codec. There is no tie-break by time
  // here, so the video is left out.
  EXPECT_FALSE(sender(second, "T1", "0", "h264", 5'000'000, 2).contains("video"));
  // An inactive second stream is not counted.
  entry(second, "O2")["active"] = false;
  EXPECT_TRUE(sender(second, "T1", "0", "h264", 5'000'000, 2).contains("video"));
}

TEST(StatisticsSender, EmptyForAnUnknownCodecOrNoEpoch) {
  EXPECT_EQ(sender(host_report(), "T1", "0", "vp8", 5'000'000, 1), Json::object());
  EXPECT_EQ(sender(host_report(), "T1", "0", "h264", 5'000'000, 0), Json::object());
  EXPECT_EQ(sender(host_report(), "T1", "0", "h264", 0, 1), Json::object());
}

TEST(StatisticsSummary, TheHostsBlockCarriesItsSendStreamsFrameCounters) {
  auto from = host_report();
  // Removes the frame counters from the report, so the values checked below can come only from the
  // context.
  for (const char* key : {"zylFramesInput", "zylFramesDroppedByEncoder"}) entry(from, "O1").erase(key);
  Context context;
  context.is_host = true;
  context.video_mid = "0";
  context.codec = "h264";
  context.sampled_us = 5'000'000;
  context.epoch = 1;
  // The key is the ssrc of the outbound stream O1. The five values all differ, so that two
  // exchanged fields would show: they come out as input, capturer, encoder queue, rate limiter and
  // congestion window.
  context.frame_counters[42] = {130, 1, 3, 4, 5};
  context.frame_counters[7] = {999, 0, 0, 0, 0};  // another stream's
  // The encoder's own drops are passed separately, not in the record kept per ssrc.
  context.frames_dropped_by_encoder = 10;
  const auto summary = summarize(from.dump(), context);
  // summarize may return nothing, so this check has to precede the dereference below.
  ASSERT_TRUE(summary);
  const Json& video = summary->event.at("sender").at("video");
  EXPECT_EQ(video.at("zylFramesInput"), 130);
  EXPECT_EQ(video.at("zylFramesDroppedByCapturer"), 1);
  EXPECT_EQ(video.at("zylFramesDroppedByEncoderQueue"), 3);
  EXPECT_EQ(video.at("zylFramesDroppedByRateLimiter"), 4);
  EXPECT_EQ(video.at("zylFramesDroppedByCongestionWindow"), 5);
  EXPECT_EQ(video.at("zylFramesDroppedByEncoder"), 10);
  EXPECT_FALSE(video.contains("zylFramesDroppedByBadTimestamp")) << "the stack counts none: absent, not 0";

  // A stream the counters do not name carries none of them.
  context.frame_counters.erase(42);
  const auto unnamed = summarize(from.dump(), context);
  ASSERT_TRUE(unnamed);
  EXPECT_FALSE(unnamed->event.at("sender").at("video").contains("zylFramesInput"));
}

TEST(StatisticsSenderVideo, KeepsOnlyKnownReasonsAndDurations) {
  // An unknown reason is dropped, and so is a counter one past the 32-bit range. The only duration
  // is not a number; since none is left, the member goes too, instead of staying as an empty
  // object.
  const auto block = sender_video({{"ssrc", 1}, {"qualityLimitationReason", "weather"},
                                   {"qualityLimitationDurations", {{"cpu", "x"}}}, {"zylFramesInput", 4294967296LL}});
  EXPECT_EQ(block, Json({{"ssrc", 1}}));
}

TEST(StatisticsAccessors, NumbersTextsAndCopies) {
  // One member of each kind, to show that numeric accepts signed, unsigned and floating values,
  // but gives nothing for a string or null. An array in place of the object also gives nothing
  // rather than throwing.
  const Json object = {{"i", -3}, {"u", 7u}, {"f", 1.5}, {"s", "x"}, {"n", nullptr}};
  EXPECT_EQ(numeric(object, "i"), -3.0);
  EXPECT_EQ(numeric(object, "u"), 7.0);
  EXPECT_EQ(numeric(object, "f"), 1.5);
  EXPECT_FALSE(numeric(object, "s"));
  EXPECT_FALSE(numeric(object, "n"));
  EXPECT_FALSE(numeric(Json::array(), "i"));
  EXPECT_EQ(text(object, "s"), "x");
  EXPECT_EQ(text(object, "i"), "");
  Json to = Json::object();
  copy_number(to, object, "u", 0, 10, true);
  // 1.5 lies within 0 to 10 but is not whole, which the final true requires. The next call lifts
  // that demand, and -3 still fails on the lower limit.
  copy_number(to, object, "f", 0, 10, true);
  copy_number(to, object, "i", 0, 10, false);
  EXPECT_EQ(to, Json({{"u", 7u}}));
  // The JSON comparison above treats 7 and 7.0 as equal, so only this line shows that the copy
  // keeps its unsigned type and does not turn into a double.
  EXPECT_TRUE(to.at("u").is_number_unsigned());
}

}  // namespace
}  // namespace zyl::internet::webrtc::statistics
