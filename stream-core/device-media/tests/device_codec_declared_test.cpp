/*
 * Checks the capabilities an encoder host declares against codec reports written through the real
 * inventory. The fixture points the shared capability lookup at a file in a temporary folder, a
 * test stores its rows there and waits for the write, then the declared JSON is compared field by
 * field. Storing has to finish before the declaration is read.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codec-preparation/device_codec_inventory.hpp"
#include "stream-core/device-media/video_encoder.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/device_codec_probe_plan.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::core {
namespace {

using platform::Json;

// The declared capabilities over a report really stored in a temporary inventory.
class DeviceCodecInventoryDeclared : public ::testing::Test {
 protected:
  // The binding and the published value are reached through static calls and outlive a single
  // test, so each test starts by setting both.
  void SetUp() override {
    ZYLDeviceCodecCapabilitiesTestAccess::bind(file());
    ZYLDeviceCodecCapabilities::publish(std::nullopt);
  }
  // Moves the shared binding off this test's report before the folder member is destroyed.
  void TearDown() override { ZYLDeviceCodecCapabilitiesTestAccess::bind(folder_.path() / "unused.json"); }
  std::filesystem::path file() const { return folder_.path() / "device-inventory-v1.json"; }

  void store(const std::vector<ZYLDeviceCodecResult>& rows) {
    // One context value serves both start and wait, so the wait concerns the report just started.
    const std::string context = ZYLDeviceCodecCapabilities::context();
    const std::string report = storedDeviceCodecData(rows);
    codec::ZYLDeviceCodecInventory writer(file());
    writer.start(context, true, [report] { return report; });
    // A failed ASSERT leaves only this helper; the calling test continues and its later checks run
    // too.
    ASSERT_TRUE(writer.wait(context, 60));
  }
  static ZYLDeviceCodecResult row(std::uint32_t codec, const char* operation, const char* support,
                                  const ZYLDeviceCodecProfile& profile) {
    return {codec, operation, support, "reason", profile, {}, std::nullopt};
  }
  // The expected list in its exact order, H.264 first; a codec without support is still listed, as
  // unavailable.
  static Json encoders(bool h264, bool hevc) {
    return Json::array({Json{{"codec", "h264"}, {"available", h264}, {"hdrAvailable", false}},
                        Json{{"codec", "hevc"}, {"available", hevc}, {"hdrAvailable", false}}});
  }

  test::TempFolder folder_;
  const ZYLDeviceCodecProfile offered_ = ZYLDeviceCodecProfile::standard();
};

// With nothing stored, the generation ends in 0, no profile is listed and both encoders appear as
// unavailable.
TEST_F(DeviceCodecInventoryDeclared, NoStoredRowsDeclareNothingWithTheGeneration) {
  const Json declared = ZYLVideoEncoder::declaredCapabilities(true, offered_, std::nullopt);
  EXPECT_EQ(declared.at("codecInventoryGeneration"), ZYLDeviceCodecCapabilities::context() + "|0");
  EXPECT_EQ(declared.at("nativeIOSVersion"), 1);
  EXPECT_EQ(declared.at("captureAvailable"), true);
  EXPECT_EQ(declared.at("mediaProfiles"), Json::array());
  EXPECT_EQ(declared.at("encoders"), encoders(false, false));
}

TEST_F(DeviceCodecInventoryDeclared, StoredEncodeRowsDecideAndDecodeRowsNeverShow) {
  ZYLDeviceCodecProfile otherRate = offered_;
  // This bitrate has to differ from the offered profile's, or both HEVC rows would describe the
  // same profile.
  otherRate.bitrate = 10'000'000;
  // H.264 can decode but not encode here, so it would wrongly show as available if decode rows
  // counted.
  store({row(2, "Decode", "Supported", offered_), row(2, "Encode", "Unsupported", offered_),
         row(3, "Encode", "Supported", offered_), row(3, "Encode", "Supported", otherRate)});
  const Json declared = ZYLVideoEncoder::declaredCapabilities(false, offered_, std::nullopt);
  EXPECT_EQ(declared.at("codecInventoryGeneration"), ZYLDeviceCodecCapabilities::context() + "|1");
  EXPECT_EQ(declared.at("encoders"), encoders(false, true));  // HEVC only
  const Json& profiles = declared.at("mediaProfiles");
  // Stops the test on a wrong size, because both entries are indexed below.
  ASSERT_EQ(profiles.size(), 2u);  // two bitrates, two profiles
  // The two encode rows sharing the offered profile are grouped into one entry with a support
  // value per codec.
  EXPECT_EQ(profiles[0].at("profile"), offered_.json());
  EXPECT_EQ(profiles[0].at("encoders"), Json::array({Json{{"codec", "h264"}, {"support", "Unsupported"}},
                                                     Json{{"codec", "hevc"}, {"support", "Supported"}}}));
  EXPECT_EQ(profiles[1].at("profile"), otherRate.json());
  // Only HEVC asked: the H.264 row drops out.
  const Json hevc = ZYLVideoEncoder::declaredCapabilities(false, offered_, ZYLVideoEncoderCodec::hevc);
  EXPECT_EQ(hevc.at("mediaProfiles")[0].at("encoders").size(), 1u);
}

}  // namespace
}  // namespace zyl::core
