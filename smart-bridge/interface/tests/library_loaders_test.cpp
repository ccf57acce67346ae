#include "smart-bridge/interface/zyl_mac_loaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "smart-bridge/interface/tests/fixtures/loaded_libraries.h"
#include "webrtc-peer/zyl_webrtc.h"

namespace {

std::atomic<int> opened{0};
std::atomic<int> closed{0};

}  // namespace

extern "C" void fixture_library_opened(void) { ++opened; }
extern "C" void fixture_library_closed(void) { ++closed; }

namespace {

TEST(RtcLoader, RefusedLibrariesAreClosedAgain) {
  struct Case {
    const char* what;
    std::string path;
    int opens;  // how often the library's constructor ran
  };
  const Case cases[] = {
      {"abi 4", RTC_FIXTURE_ABI4, 1},
      {"revision 11", RTC_FIXTURE_REVISION11, 1},
      {"modes 1", RTC_FIXTURE_MODES1, 1},
      {"modes 2", RTC_FIXTURE_MODES2, 1},
      {"modes 4", RTC_FIXTURE_MODES4, 1},
      {"no bind export", RTC_FIXTURE_NO_BIND, 1},
      {"relative path", std::filesystem::relative(RTC_FIXTURE_GOOD).string(), 0},
      {"no such file", std::string(RTC_FIXTURE_GOOD) + ".missing", 0},
  };
  for (const auto& c : cases) {
    const int opens = opened;
    const int closes = closed;
    EXPECT_EQ(zyl_mac_rtc_load(c.path.c_str()), nullptr) << c.what;
    EXPECT_EQ(opened - opens, c.opens) << c.what;
    EXPECT_EQ(closed - closes, c.opens) << c.what;
  }
  EXPECT_EQ(zyl_mac_rtc_load(nullptr), nullptr);
  zyl_mac_rtc_unload(nullptr);
}

TEST(RtcLoader, TableCallsTheLibrary) {
  const int closes = closed;
  zyl_mac_rtc_api* api = zyl_mac_rtc_load(RTC_FIXTURE_GOOD);
  ASSERT_NE(api, nullptr);
  EXPECT_NE(api->library, nullptr);
  EXPECT_EQ(api->abi(), 3u);
  EXPECT_EQ(api->contract_revision(), 12u);
  EXPECT_EQ(api->codec_mask(), 0x10Au);
  EXPECT_EQ(api->connection_modes(), 3u);
  EXPECT_EQ(api->now_us(), 5);
  char config[] = "{}";
  EXPECT_EQ(api->create(config, 2, zyl_webrtc_callbacks{}, zyl_webrtc_video_backend{}, zyl_webrtc_decoder_backend{}),
            config);
  int handle = 0;
  EXPECT_EQ(api->offer(&handle, 0), 7);
  EXPECT_EQ(api->description(&handle, "offer", "", 1), 8);
  EXPECT_EQ(api->candidate(&handle, "0", 0, "", 1), 9);
  EXPECT_EQ(api->open(&handle, "control", "1"), 10);
  EXPECT_EQ(api->write(&handle, "1", "", 0), 11);
  EXPECT_EQ(api->close_stream(&handle, "1"), 12);
  EXPECT_EQ(api->input(&handle, "", 0), 13);
  EXPECT_EQ(api->note_input(&handle, 1, 1), 14);
  EXPECT_EQ(api->bind(&handle, "{}", 2), 15);
  EXPECT_EQ(api->video(&handle, nullptr), 16);
  EXPECT_EQ(api->encoded_frame(&handle, nullptr), 17);
  EXPECT_EQ(api->drop_encoded(&handle, 1, 1), 18);
  EXPECT_EQ(api->decoded_frame(&handle, nullptr), 19);
  EXPECT_EQ(api->audio(&handle, nullptr, 0, 0), 20);
  api->cancel(&handle);
  EXPECT_EQ(handle, 21);
  api->destroy(&handle);
  EXPECT_EQ(handle, 22);
  EXPECT_EQ(closed, closes);
  zyl_mac_rtc_unload(api);
  EXPECT_EQ(closed - closes, 1);
}

TEST(SignalingLoader, AcceptsOnlyAbiTwo) {
  for (const char* path : {SIGNALING_FIXTURE_ABI1, SIGNALING_FIXTURE_ABI3}) {
    const int closes = closed;
    EXPECT_EQ(zyl_mac_signaling_load(path), nullptr) << path;
    EXPECT_EQ(closed - closes, 1) << path;
  }
  const int opens = opened;
  EXPECT_EQ(zyl_mac_signaling_load(std::filesystem::relative(SIGNALING_FIXTURE_ABI2).c_str()), nullptr);
  EXPECT_EQ(opened, opens);

  zyl_mac_signaling_api* api = zyl_mac_signaling_load(SIGNALING_FIXTURE_ABI2);
  ASSERT_NE(api, nullptr);
  int context = 0;
  EXPECT_EQ(api->abi(), 2u);
  EXPECT_EQ(api->create("{}", 2, zyl_signaling_callbacks{}, &context), &context);
  EXPECT_EQ(api->send(&context, "{}", 2), 3);
  api->cancel(&context);
  EXPECT_EQ(context, 4);
  api->destroy(&context);
  EXPECT_EQ(context, 5);
  const int closes = closed;
  zyl_mac_signaling_unload(api);
  EXPECT_EQ(closed - closes, 1);
  zyl_mac_signaling_unload(nullptr);
}

}  // namespace
