#include "stream-host/engine/encoder_diagnostics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/display/fake_display_service.hpp"
#include "stream-host/codecs/inspection_grid.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using platform::FakeDisplayService;
using Verdicts = std::vector<std::pair<std::string, bool>>;

constexpr const char* kContext = "inventory-v1|linux|test|recipe|device";

Verdicts verdicts(const std::vector<EncoderProbeResult>& results) {
  Verdicts out;
  for (const auto& result : results) out.emplace_back(result.name, result.available);
  return out;
}

class EncoderDiagnosticsOverAStoredInspection : public testing::Test {
 protected:
  void SetUp() override {
    auto display = FakeDisplayService::active(3, 0, 0, 1920, 1080);
    displays->set({display});
    displays->setModes(3, {*display.mode});
  }

  // A device that cannot encode AV1.
  void store() {
    test::FakeProbeRunner runner([](RuntimeVideoCodec codec, RuntimeCodecOperation operation,
                                    const RuntimeCodecProfile&) -> std::uint32_t {
      if (codec == RuntimeVideoCodec::av1 && operation == RuntimeCodecOperation::encode) {
        return ZYLCodecSupportUnsupported;
      }
      return ZYLCodecSupportSupported;
    });
    const std::string data = runInspection(runner, std::nullopt).data();
    inspection.inventory().start(kContext, true, [data] { return data; });
    ASSERT_TRUE(inspection.inventory().wait(kContext, 60));
  }

  zyl::test::TempFolder folder;
  CodecInspection inspection{folder.path() / "device-inventory-v1.json", kContext};
  std::shared_ptr<FakeDisplayService> displays = std::make_shared<FakeDisplayService>();
};

TEST_F(EncoderDiagnosticsOverAStoredInspection, NamesEachStoredPathOfTheProbeProfile) {
  store();
  const auto results = EncoderDiagnostics::run(std::nullopt, inspection, displays);
  EXPECT_EQ(verdicts(results), (Verdicts{{"Encode H.264", true},
                                         {"Decode H.264", true},
                                         {"HEVC encoder", true},
                                         {"Decode HEVC / H.265", true},
                                         {"Encode AV1", false},
                                         {"Decode AV1", true},
                                         {"H.264 software encoder", true},
                                         {"HEVC encoder", true},
                                         {"Display mode matching", true}}));
  EXPECT_EQ(results.front().detail, "encode 20000000");
  EXPECT_EQ(results.back().detail, "Current 1920×1080 @ 60.00 Hz; 1/1 desktop-safe modes; 1920×1080@60.00");
}

TEST_F(EncoderDiagnosticsOverAStoredInspection, WithoutAReportNothingIsAvailableButModeMatching) {
  const auto results = EncoderDiagnostics::run(std::nullopt, inspection, std::make_shared<FakeDisplayService>());
  EXPECT_EQ(verdicts(results), (Verdicts{{"Encode H.264", false},
                                         {"Decode H.264", false},
                                         {"HEVC encoder", false},
                                         {"Decode HEVC / H.265", false},
                                         {"Encode AV1", false},
                                         {"Decode AV1", false},
                                         {"Display mode matching", true}}));
  EXPECT_EQ(results.front().detail, kInspectionIncomplete);
  EXPECT_EQ(results.back().detail, "Display modes unavailable");
}

TEST_F(EncoderDiagnosticsOverAStoredInspection, TheDisplayLineFollowsTheGivenProfile) {
  StreamProfile profile;
  profile.width = 1280;
  profile.height = 720;
  profile.fps = 60;
  profile.source.displayID = 3;
  profile.displayConfiguration = StreamDisplayConfiguration::matchStream;
  EXPECT_EQ(EncoderDiagnostics::run(profile, inspection, displays).back().detail,
            "Current 1920×1080 @ 60.00 Hz; 1/1 desktop-safe modes; selected 1920×1080 @ 60.00 Hz; 1920×1080@60.00");
}

}  // namespace
}  // namespace zyl::host
