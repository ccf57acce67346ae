#include "stream-ui/screens/rules/host_configuration_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/json.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui {
namespace {

ZYLHostConfiguration configuration(ZYLVideoCodec codec, ZYLResolution resolution = ZYLResolution::p720,
                                   std::int64_t fps = 30) {
  ZYLHostConfiguration value;
  value.codec = codec;
  value.resolution = resolution;
  value.framesPerSecond = fps;
  return value;
}

class HostConfigurationCheck : public ::testing::Test {
 protected:
  void SetUp() override { language_.store(platform::Json("english")); }
  test::ClientLanguage language_;
};

TEST_F(HostConfigurationCheck, OneCheckDecidesTheNoteAndApply) {
  const struct {
    const char* name;
    ZYLHostConfiguration copy;
    bool passes;
  } cases[] = {
      {"automatic codec at 720p30", configuration(ZYLVideoCodec::automatic), true},
      {"H.264 at 1080p60", configuration(ZYLVideoCodec::h264, ZYLResolution::p1080, 60), true},
      {"HEVC at 4K", configuration(ZYLVideoCodec::hevc, ZYLResolution::p4K), true},
      {"H.264 at 360p, 1 fps", configuration(ZYLVideoCodec::h264, ZYLResolution::p360, 1), true},
      {"stored av1", configuration(ZYLVideoCodec::av1), false},
      {"av1 at a size every other codec takes", configuration(ZYLVideoCodec::av1, ZYLResolution::p360), false},
      {"automatic resolution, automatic codec", configuration(ZYLVideoCodec::automatic, ZYLResolution::automatic), false},
      {"automatic resolution, H.264", configuration(ZYLVideoCodec::h264, ZYLResolution::automatic), false},
      {"automatic resolution, HEVC", configuration(ZYLVideoCodec::hevc, ZYLResolution::automatic), false},
      {"61 fps, automatic codec", configuration(ZYLVideoCodec::automatic, ZYLResolution::p720, 61), false},
      {"61 fps, H.264", configuration(ZYLVideoCodec::h264, ZYLResolution::p720, 61), false},
      {"61 fps, HEVC", configuration(ZYLVideoCodec::hevc, ZYLResolution::p720, 61), false},
      {"0 fps", configuration(ZYLVideoCodec::h264, ZYLResolution::p720, 0), false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(hostConfigurationPassesCheck(entry.copy), entry.passes);
    const auto gates = hostConfigurationGates(entry.copy, true, true);
    EXPECT_EQ(gates.applyEnabled, entry.passes);
    EXPECT_EQ(gates.codecNote, entry.passes ? std::nullopt : std::optional<std::string>("Unsupported"));
    // The presentation's own note says the same for the copy.
    EXPECT_EQ(gates.codecNote, entry.copy.codecAvailabilityNote());
    EXPECT_TRUE(gates.controlsEnabled) << "the check never locks the pickers: the user must be able to leave av1";
  }
}

TEST_F(HostConfigurationCheck, StoredAv1IsUnsupportedUntilAnotherCodecIsChosen) {
  auto copy = configuration(ZYLVideoCodec::av1, ZYLResolution::p1080);
  EXPECT_FALSE(hostConfigurationGates(copy, true, true).applyEnabled);
  for (const auto codec : {ZYLVideoCodec::automatic, ZYLVideoCodec::h264, ZYLVideoCodec::hevc}) {
    copy.codec = codec;
    const auto gates = hostConfigurationGates(copy, true, true);
    EXPECT_TRUE(gates.applyEnabled) << copy.codec.rawValue();
    EXPECT_FALSE(gates.codecNote);
  }
}

TEST_F(HostConfigurationCheck, EditableGatesControlsBenchmarkAndApply) {
  const struct {
    const char* name;
    bool streaming;
    bool hostStarting;
    bool screenBroadcast;
    ZYLHostConfigurationGates gates;
  } cases[] = {
      {"idle", false, false, true, {std::nullopt, true, true, true}},
      {"streaming", true, false, true, {std::nullopt, false, false, false}},
      {"host starting", false, true, true, {std::nullopt, false, false, false}},
      {"both", true, true, true, {std::nullopt, false, false, false}},
      {"no screen broadcast", false, false, false, {std::nullopt, true, false, true}},
      {"no screen broadcast while streaming", true, false, false, {std::nullopt, false, false, false}},
  };
  const auto copy = configuration(ZYLVideoCodec::hevc);
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    const bool editable = hostConfigurationEditable(entry.streaming, entry.hostStarting);
    EXPECT_EQ(hostConfigurationGates(copy, editable, entry.screenBroadcast), entry.gates);
  }
}

TEST_F(HostConfigurationCheck, TheNoteFollowsTheLanguage) {
  language_.store(platform::Json("indonesian"));
  EXPECT_EQ(hostConfigurationGates(configuration(ZYLVideoCodec::av1), false, false).codecNote, "Tidak didukung");
}

}  // namespace
}  // namespace zyl::ui
