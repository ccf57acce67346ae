#include "smart-bridge/rtc/rtc_records.hpp"

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace webrtc = zyl::internet::webrtc;
using zyl::platform::Json;

const std::string kHostDigest(64, 'a');
const std::string kPlayerDigest(64, 'b');

// The failure's code, "type_error" / "out_of_range" for the JSON library's, or "ok".
std::string outcome(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::invalid_argument& failure) {
    return failure.what();
  } catch (const Json::type_error&) {
    return "type_error";
  } catch (const Json::out_of_range&) {
    return "out_of_range";
  }
  return "ok";
}

Json identity() {
  return Json{{"version", 12},
              {"stack", "libwebrtc"},
              {"transport_epoch", 1},
              {"host_dtls_sha256", kHostDigest},
              {"player_dtls_sha256", kPlayerDigest}};
}

Json media(int width, int height, int fps, const char* codec, const char* profile, const char* mode = "normal") {
  return Json{{"width", width},       {"height", height},  {"fps", fps},
              {"fps_mode", mode},     {"bitrate_mbps", 20}, {"codec", codec},
              {"codec_profile", profile}, {"bit_depth", 8},   {"chroma", "420"},
              {"audio_codec", "opus"},    {"audio_channels", 2}, {"audio_sample_rate", 48000}};
}

Json with(Json object, const char* key, Json value) {
  object[key] = std::move(value);
  return object;
}

Json without(Json object, const char* key) {
  object.erase(key);
  return object;
}

TEST(RtcRecords, IdentityReader) {
  struct Case {
    const char* name;
    Json value;
    const char* expected;
  };
  const Case cases[] = {
      {"valid", identity(), "ok"},
      {"largest epoch", with(identity(), "transport_epoch", 2147483647), "ok"},
      {"sixth member", with(identity(), "extra", 1), "RTC_SCHEMA"},
      {"no version", without(identity(), "version"), "RTC_SCHEMA"},
      {"version 12.0", with(identity(), "version", 12.0), "RTC_RANGE"},
      {"version 11", with(identity(), "version", 11), "RTC_RANGE"},
      {"stack webrtc", with(identity(), "stack", "webrtc"), "RTC_STACK"},
      {"stack not text", with(identity(), "stack", 5), "type_error"},
      {"epoch 0", with(identity(), "transport_epoch", 0), "RTC_RANGE"},
      {"epoch 2^31", with(identity(), "transport_epoch", 2147483648LL), "RTC_RANGE"},
      {"upper-case digest", with(identity(), "host_dtls_sha256", std::string(64, 'A')), "RTC_IDENTITY"},
      {"short digest", with(identity(), "player_dtls_sha256", std::string(63, 'b')), "RTC_IDENTITY"},
      {"not an object", Json::array(), "RTC_SCHEMA"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome([&] { webrtc::Identity::parse(c.value); }), c.expected) << c.name;
}

TEST(RtcRecords, MediaReader) {
  struct Case {
    const char* name;
    Json value;
    const char* expected;
  };
  const Case cases[] = {
      {"h264 high 1080p60", media(1920, 1080, 60, "h264", "high"), "ok"},
      {"h264 constrained-baseline", media(1280, 720, 30, "h264", "constrained-baseline"), "ok"},
      {"h264 portrait", media(1080, 1920, 60, "h264", "main"), "ok"},
      {"hevc main 1440p", media(2560, 1440, 60, "hevc", "main"), "ok"},
      {"av1 uncapped", media(1920, 1080, 240, "av1", "main", "uncapped"), "ok"},
      {"h264 at 61 fps", media(1920, 1080, 61, "h264", "high"), "RTC_MEDIA"},
      {"h264 at 1440p", media(2560, 1440, 60, "h264", "high"), "RTC_MEDIA"},
      {"hevc uncapped", media(1920, 1080, 60, "hevc", "main", "uncapped"), "RTC_MEDIA"},
      {"hevc high", media(1920, 1080, 60, "hevc", "high"), "RTC_MEDIA"},
      {"vp9", media(1920, 1080, 60, "vp9", "main"), "RTC_MEDIA"},
      {"unknown fps_mode", media(1920, 1080, 60, "av1", "main", "variable"), "RTC_MEDIA"},
      {"odd width", media(1919, 1080, 60, "hevc", "main"), "RTC_MEDIA"},
      {"width 3842", media(3842, 2160, 60, "av1", "main"), "RTC_RANGE"},
      {"fps 23", media(1920, 1080, 23, "av1", "main"), "RTC_RANGE"},
      {"bitrate 101", with(media(1920, 1080, 60, "av1", "main"), "bitrate_mbps", 101), "RTC_RANGE"},
      {"sample rate 44100", with(media(1920, 1080, 60, "av1", "main"), "audio_sample_rate", 44100), "RTC_RANGE"},
      {"bit depth 10", with(media(1920, 1080, 60, "av1", "main"), "bit_depth", 10), "RTC_RANGE"},
      {"chroma 444", with(media(1920, 1080, 60, "av1", "main"), "chroma", "444"), "RTC_MEDIA"},
      {"aac", with(media(1920, 1080, 60, "av1", "main"), "audio_codec", "aac"), "RTC_MEDIA"},
      {"width as text", with(media(1920, 1080, 60, "av1", "main"), "width", "1920"), "RTC_RANGE"},
      {"thirteenth member", with(media(1920, 1080, 60, "av1", "main"), "hdr", false), "RTC_SCHEMA"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome([&] { webrtc::Media::parse(c.value); }), c.expected) << c.name;
}

TEST(RtcRecords, NumberReadsIntegersOnly) {
  EXPECT_EQ(webrtc::number(Json{{"n", 7u}}, "n", 0, 10), 7);
  EXPECT_EQ(outcome([] { webrtc::number(Json{{"n", 7.0}}, "n", 0, 10); }), "RTC_RANGE");
  EXPECT_EQ(outcome([] { webrtc::number(Json{{"n", true}}, "n", 0, 10); }), "RTC_RANGE");
  EXPECT_EQ(outcome([] { webrtc::number(Json::object(), "n", 0, 10); }), "out_of_range");
  EXPECT_EQ(outcome([] { webrtc::fields(Json{{"a", 1}, {"b", 2}}, {"a"}, "b"); }), "ok");
  EXPECT_EQ(outcome([] { webrtc::fields(Json{{"a", 1}}, {"a"}, "b"); }), "ok");
  EXPECT_EQ(outcome([] { webrtc::fields(Json{{"a", 1}, {"c", 2}}, {"a"}, "b"); }), "RTC_SCHEMA");
}

TEST(RtcRecords, WritersGiveWhatTheirReadersTake) {
  const webrtc::Identity parsed = webrtc::Identity::parse(identity());
  EXPECT_EQ(parsed.json(), identity());
  webrtc::Identity bad = parsed;
  bad.player_dtls_sha256 = "not a digest";
  EXPECT_EQ(outcome([&] { bad.json(); }), "RTC_IDENTITY");
  bad = parsed;
  bad.transport_epoch = 0;
  EXPECT_EQ(outcome([&] { bad.json(); }), "RTC_RANGE");

  EXPECT_EQ(webrtc::Media::parse(media(1920, 1080, 60, "h264", "high")).json(), media(1920, 1080, 60, "h264", "high"));
  EXPECT_EQ(webrtc::bootstrap_media_ceiling().json().dump(),
            R"({"audio_channels":2,"audio_codec":"opus","audio_sample_rate":48000,"bit_depth":8,)"
            R"("bitrate_mbps":100,"chroma":"420","codec":"av1","codec_profile":"main","fps":1000,)"
            R"("fps_mode":"uncapped","height":2160,"width":3840})");
  webrtc::Media tooFast = webrtc::bootstrap_media_ceiling();
  tooFast.codec = "hevc";
  EXPECT_EQ(outcome([&] { tooFast.json(); }), "RTC_MEDIA");
}

TEST(RtcRecords, RtpFormats) {
  const std::string h264 =
      R"({"name":"H264","parameters":{"level-asymmetry-allowed":"1","packetization-mode":"1","profile-level-id":"640034"}})";
  const std::string h265 = R"({"name":"H265","parameters":{"profile-id":"1"}})";
  const std::string av1 = R"({"name":"AV1","parameters":{"profile":"0"}})";
  EXPECT_EQ(webrtc::rtp_formats(0x10A).dump(), "[" + h264 + "," + h265 + "," + av1 + "]");
  EXPECT_EQ(webrtc::rtp_formats(0x008).dump(), "[" + h265 + "]");
  EXPECT_EQ(webrtc::rtp_formats(0xFEF5).dump(), "[]");
  EXPECT_EQ(webrtc::rtp_formats(0).dump(), "[]");
}

}  // namespace
