// The real probe plan once, over this build's codecs: every test answers,
// the report stores and reads back, and the duration and supported counts
// are reported (not judged: the CPU codec layer honestly fails the
// real-time bound at large profiles).
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>

#include "stream-core/protocol/device_codec_probe_plan.hpp"
#include "stream-core/receiver/probe_decoder.hpp"
#include "stream-core/device-media/device_codec_encode_probe.hpp"

namespace zyl::core {
namespace {

TEST(DeviceCodecPlanSlow, TheRealPlanRunsAndStores) {
  const ZYLDeviceCodecCapabilities::Probes probes{
      .decode = [](std::uint32_t codec, const ZYLDeviceCodecProfile& profile,
                   bool rtp) { return ZYLProbeDecoder(codec, profile, rtp); },
      .encode = [](std::uint32_t codec, const ZYLDeviceCodecProfile& profile) {
        return ZYLDeviceCodecEncodeProbe::encode(codec, profile);
      }};
  const auto started = std::chrono::steady_clock::now();
  const auto results = runDeviceCodecPlan(probes, std::nullopt);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(results.size(), 316u);
  EXPECT_EQ(storedDeviceCodecResults(storedDeviceCodecData(results)), results);

  std::map<std::string, int> supported;
  for (const auto& result : results) {
    EXPECT_FALSE(result.reason.empty());
    if (result.supported()) ++supported[result.operation + " " + std::to_string(result.codec)];
  }
  // The small 30 fps encode profiles meet the bound even here.
  EXPECT_GT(supported["Encode 2"], 0);
  std::cout << "plan: " << results.size() << " tests in " << seconds << " s\n";
  for (const auto& [key, count] : supported) std::cout << "supported " << key << ": " << count << "\n";
  RecordProperty("seconds", std::to_string(seconds));
}

}  // namespace
}  // namespace zyl::core

// libx265 keeps encoder tables until process exit, as in the encoder's own tests.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
