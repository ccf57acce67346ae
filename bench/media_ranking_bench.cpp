// The media ranking a player runs when a session opens, over the longest
// candidate list it accepts (4,096), with and without the player's rules;
// beside it one whole "select_player_media" through the dispatcher on an
// evidence document of 64 media profiles (the most searched), which parses
// the request and ranks its candidates. The ranking must stay well under
// 1 ms per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"
#include "smart-bridge/protocol/protocol_dispatcher.hpp"

namespace {

using zyl::platform::Json;

constexpr std::uint32_t kCodecs[] = {2, 3, 4};
constexpr std::uint32_t kSizes[][2] = {{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {1080, 1920}};
constexpr std::uint32_t kRates[] = {30, 60, 120};

// A mix of sizes, rates, bitrates, codecs and support, as a long host list gives.
std::vector<ZYLMediaCandidate> candidates() {
  std::vector<ZYLMediaCandidate> list;
  for (std::uint32_t i = 0; list.size() < ZYL_MEDIA_CANDIDATE_LIMIT; ++i) {
    ZYLMediaCandidate c{};
    const auto& size = kSizes[i % 5];
    c.media.codec = kCodecs[i % 3];
    c.media.profile = ZYLCodecProfile{size[0], size[1], kRates[(i / 5) % 3], 8, (3 + i % 40) * 1'000'000, 1, 0, 0};
    c.encoder = static_cast<ZYLCodecSupport>(i % 7 == 0 ? 1 : 2);
    c.decoder = static_cast<ZYLCodecSupport>(i % 11 == 0 ? 0 : 2);
    c.runtimeValidation = static_cast<std::uint8_t>(i % 3);
    list.push_back(c);
  }
  return list;
}

const ZYLMediaSelection kRequest{0, 0, ZYLCodecProfile{3840, 2160, 60, 8, 40'000'000, 1, 0, 0}, 0};
const ZYLMediaConstraints kConstraints{0x10A, 3840, 2160, 0, 60000, 1, 120, 0};

void BM_EvaluateCandidates(benchmark::State& state) {
  const std::vector<ZYLMediaCandidate> list = candidates();
  const ZYLMediaPlayerRules rules{1, 1, 0};
  const ZYLMediaPlayerRules* withRules = state.range(0) != 0 ? &rules : nullptr;
  for (auto _ : state) {
    const ZYLMediaEvaluation result = ZYLMediaEvaluateCandidates(
        &kRequest, &kConstraints, list.data(), static_cast<std::uint32_t>(list.size()), withRules);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * ZYL_MEDIA_CANDIDATE_LIMIT);
}
BENCHMARK(BM_EvaluateCandidates)->Arg(0)->Arg(1)->ArgName("rules")->Unit(benchmark::kMicrosecond);

std::string select_request() {
  Json rows = Json::array();
  for (std::uint32_t i = 0; rows.size() < 64; ++i) {
    const auto& size = kSizes[i % 4];
    rows.push_back({{"profile",
                     {{"width", size[0]}, {"height", size[1]}, {"fps", 60}, {"bitDepth", 8},
                      {"bitrate", (3 + i) * 1'000'000}, {"lowLatency", true}, {"hdr", false}, {"chroma444", false}}},
                    {"encoders", Json::array({{{"codec", "h264"}, {"support", "Supported"}},
                                              {{"codec", "hevc"}, {"support", "Supported"}},
                                              {{"codec", "av1"}, {"support", "Unknown"}}})}});
  }
  const Json request{{"op", "select_player_media"},
                     {"preference",
                      {{"version", 1}, {"resolution", "auto"}, {"codec", "auto"}, {"fps", 60},
                       {"bitrateLimitMbps", 0}}},
                     {"displayWidth", 3840},
                     {"displayHeight", 2160},
                     {"internet", false},
                     {"smart", true},
                     {"maxBitrate", 100},
                     {"evidence", {{"rtpH264High", true}, {"mediaProfiles", rows}}},
                     {"codecMask", 0x10A},
                     {"maxWidth", 3840},
                     {"maxHeight", 2160},
                     {"displayMilliHz", 60000},
                     {"maxFps", 120},
                     {"decoded", {{"1920x1080@60", 0x10A}, {"1280x720@60", 0x10A}}},
                     {"detectedEncoders", true}};
  return request.dump();
}

void BM_SelectPlayerMedia(benchmark::State& state) {
  const std::string text = select_request();
  for (auto _ : state) {
    Json answer = zyl::protocol::dispatch(text.c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_SelectPlayerMedia)->Unit(benchmark::kMicrosecond);

}  // namespace
