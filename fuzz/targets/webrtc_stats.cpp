// The statistics summary a WebRTC peer makes of the stack's report once a
// second. The first byte picks the role: even for the player, odd for the
// host. A summary never fails but with the reader's own errors, and what it
// reports stays inside the event's ranges.
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "webrtc-peer/statistics.hpp"

namespace {

namespace statistics = zyl::internet::webrtc::statistics;
using zyl::platform::Json;

void check_block(const Json& block) {
  ZYL_FUZZ_CHECK(block.is_object());
  if (block.empty()) return;
  ZYL_FUZZ_CHECK(block.at("sampled_us") == 5'000'000 && block.at("epoch") == 2);
  for (const auto* kind : {"video", "audio"}) {
    if (!block.contains(kind)) continue;
    const auto& stream = block.at(kind);
    ZYL_FUZZ_CHECK(!stream.empty() && stream.contains("codec"));
    for (const auto* key : {"frameWidth", "frameHeight"}) {
      if (stream.contains(key)) ZYL_FUZZ_CHECK(stream.at(key) >= 1 && stream.at(key) <= 16'384);
    }
  }
}

}  // namespace

ZYL_FUZZ_TARGET(webrtc_stats) {
  if (input.empty()) return;
  const std::string text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  statistics::Context context;
  context.is_host = (input[0] & 1) != 0;
  context.video_mid = "1";
  context.audio_mid = "2";
  context.codec = (input[0] & 2) != 0 ? "hevc" : "h264";
  context.sampled_us = 5'000'000;
  context.epoch = 2;
  context.frame_counters[1] = {30, 0, 0, 0, 0};
  context.frames_dropped_by_encoder = 1;
  try {
    const auto summary = statistics::summarize(text, context);
    if (!summary) return;
    const auto& event = summary->event;
    ZYL_FUZZ_CHECK(summary->route == "direct" || summary->route == "relay");
    ZYL_FUZZ_CHECK(event.at("route") == summary->route);
    ZYL_FUZZ_CHECK(event.at("rtt_ms").is_number() && event.at("bytes_sent").is_number_unsigned());
    check_block(event.at(context.is_host ? "sender" : "receiver"));
    // What is emitted serialises.
    ZYL_FUZZ_CHECK(!event.dump().empty());
  } catch (const zyl::platform::JsonError&) {
  } catch (const Json::exception&) {
  }
}
