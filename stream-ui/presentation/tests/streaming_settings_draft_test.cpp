/*
 * Checks the streaming settings draft both as encoded bytes and as a set of rules. The decoding
 * tests mostly start from the defaults' own JSON, alter a key, dump it and compare the error's
 * kind and coding path. The rule tests build drafts in memory and ask isValid(), isSupported() or
 * bitrateFeedback(); support depends on the draft's bounds, the device, the video settings in
 * force and the media policy. The note tests also set the client language, which their fixture
 * holds.
 */
#include "stream-ui/presentation/streaming_settings_draft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "stream-ui/presentation/decoding_error.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"

namespace zyl::ui {
namespace {

using Draft = ZYLStreamingSettingsDraft;
using Kind = ZYLDecodingError::Kind;
using platform::Json;

// Starts complete and valid, so after one key is altered that key alone explains a decoding error.
// Each call returns a fresh object.
Json defaultsJson() { return platform::parseJson(Draft().encoded()); }

// The decoding error of `bytes`; fails the test when it decodes.
std::optional<ZYLDecodingError> failureOf(const std::string& bytes) {
  // Only ZYLDecodingError is caught; another exception type escapes and fails the test. The error
  // is returned as a copy because the caught object ends with its handler.
  try {
    Draft::decode(bytes);
  } catch (const ZYLDecodingError& error) {
    return error;
  }
  ADD_FAILURE() << "decoded: " << bytes;
  return std::nullopt;
}

void expectFailure(const std::string& bytes, Kind kind, const ZYLCodingPath& path) {
  const auto error = failureOf(bytes);
  // Guards the dereferences below. It leaves only this helper, so a caller's loop goes on with its
  // next case.
  ASSERT_TRUE(error) << bytes;
  EXPECT_EQ(error->kind(), kind) << bytes << ": " << error->what();
  EXPECT_EQ(error->codingPath(), path) << bytes;
}

TEST(StreamingSettingsDraft, DefaultsEncodeAllKeysInFieldOrderAndDecodeBackEqual) {
  const std::string text = Draft().encoded();
  const Json json = platform::parseJson(text);
  // The count is a literal, so a field added to the encoding must be counted here as well.
  ASSERT_EQ(json.size(), 34U);
  std::size_t previous = 0;
  for (const auto key : Draft::keys()) {
    ASSERT_TRUE(json.contains(key)) << key;
    // Order is read off the text, since a parsed JSON object need not keep it. The quotes and the
    // colon make the match a whole key and not part of a value or of a longer name.
    const auto at = text.find("\"" + std::string(key) + "\":");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GE(at, previous) << key << " is out of field order";
    previous = at;
  }
  EXPECT_EQ(json["resolution"], "Auto");
  EXPECT_EQ(json["framesPerSecond"], 60);
  EXPECT_EQ(json["bitrateMbps"], 20.0);
  EXPECT_EQ(json["codec"], "Auto");
  EXPECT_EQ(json["framePacing"], "Lowest latency");
  EXPECT_EQ(json["audioChannels"], "Stereo");
  EXPECT_EQ(json["deadzone"], 0.07);
  EXPECT_EQ(json["scrollStick"], "Right stick");
  EXPECT_EQ(json["touchscreenTrackpad"], true);
  EXPECT_EQ(json["performanceOverlay"], false);
  EXPECT_EQ(json["cameraLens"], "Back camera");
  EXPECT_EQ(json["cameraResolution"], "1280 \u00D7 720");
  EXPECT_EQ(json["cameraFramesPerSecond"], 30);
  EXPECT_TRUE(json["cameraRotation"].is_number_integer());
  EXPECT_EQ(json["cameraRotation"], 0);
  EXPECT_EQ(json["cameraProfile"], "Balanced");
  EXPECT_EQ(json["cameraBitrateMbps"], 8.0);
  EXPECT_EQ(Draft::decode(text), Draft());
  EXPECT_TRUE(Draft().isValid());

  // Decoding the defaults cannot tell a working decoder from one that returns a default draft.
  // Here fields stored as a string, a decimal and an integer all leave their defaults.
  Draft changed;
  changed.resolution = ZYLResolution::p1440;
  changed.bitrateMbps = 35.5;
  changed.cameraRotation = ZYLCameraRotation::clockwise270;
  changed.scrollStick = ZYLScrollStick::none;
  EXPECT_EQ(Draft::decode(changed.encoded()), changed);
  // Guards the comparison itself: an equality that ignored these fields would let the check above
  // pass.
  EXPECT_NE(changed, Draft());
}

TEST(StreamingSettingsDraft, EveryKeyIsRequired) {
  // A missing key is an error and is not filled in from the defaults, for every key in turn.
  for (const auto key : Draft::keys()) {
    Json json = defaultsJson();
    json.erase(std::string(key));
    expectFailure(json.dump(), Kind::keyNotFound, {std::string(key)});
  }
  // The first failing key in field order ends the decoding.
  Json both = defaultsJson();
  both.erase("resolution");
  both["cameraRotation"] = 45;
  expectFailure(both.dump(), Kind::keyNotFound, {"resolution"});
}

TEST(StreamingSettingsDraft, ValuesOfTheWrongKindAreRefusedByKind) {
  struct Case {
    const char* key;
    Json value;
    Kind kind;
  };
  // 60.5 has a fraction, and 1e30 and 9223372036854775808 (2^63) lie above the signed 64-bit
  // range; all are type mismatches for the frame rate. Booleans and numbers do not convert into
  // each other. For the rotation, 45.0 reads as the integer 45, which is no case and so
  // dataCorrupted, while 90.5 is no integer at all and so typeMismatch.
  const Case cases[] = {
      {"framesPerSecond", 60.5, Kind::typeMismatch},
      {"framesPerSecond", 1e30, Kind::typeMismatch},
      {"framesPerSecond", Json::number_unsigned_t{9223372036854775808ULL}, Kind::typeMismatch},
      {"framesPerSecond", "60", Kind::typeMismatch},
      {"framesPerSecond", true, Kind::typeMismatch},
      {"framesPerSecond", nullptr, Kind::valueNotFound},
      {"hdr", "false", Kind::typeMismatch},
      {"hdr", 0, Kind::typeMismatch},
      {"bitrateMbps", "20", Kind::typeMismatch},
      {"codec", "h264", Kind::dataCorrupted},
      {"codec", 2, Kind::typeMismatch},
      {"cameraRotation", 45, Kind::dataCorrupted},
      {"cameraRotation", "90", Kind::typeMismatch},
      {"cameraRotation", 90.5, Kind::typeMismatch},
      {"cameraRotation", 45.0, Kind::dataCorrupted},
      {"cameraLens", nullptr, Kind::valueNotFound},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, so that an earlier bad value cannot be the one reported.
    Json json = defaultsJson();
    json[c.key] = c.value;
    expectFailure(json.dump(), c.kind, {c.key});
  }
}

TEST(StreamingSettingsDraft, NumbersAreReadByMeaningAndRangesLeftToIsValid) {
  Json json = defaultsJson();
  // Written out as 60.0, so the decoder meets a decimal and has to accept it as the integer 60.
  json["framesPerSecond"] = 60.0;
  json["cameraRotation"] = 90.0;
  json["bitrateMbps"] = 25;  // a whole JSON number is a decimal too
  // A key the draft does not know is ignored, whatever its value.
  json["unknownKey"] = Json::array({1, 2});
  // The frame rate is not set here because 60.0 must come back as the default 60.
  Draft expected;
  expected.bitrateMbps = 25;
  expected.cameraRotation = ZYLCameraRotation::clockwise90;
  EXPECT_EQ(Draft::decode(json.dump()), expected);

  // 100 is a well-formed integer, so decoding succeeds. A successful decode therefore says nothing
  // about bounds; those need a separate isValid() call.
  json["framesPerSecond"] = 100;
  const Draft decoded = Draft::decode(json.dump());
  EXPECT_EQ(decoded.framesPerSecond, 100);
  EXPECT_FALSE(decoded.isValid());
}

TEST(StreamingSettingsDraft, BytesThatAreNoObjectFailAtTheTop) {
  // These inputs fail before a key is looked up, so the path is empty. Valid JSON that is not an
  // object is typeMismatch; text the parser refuses is dataCorrupted.
  expectFailure("[1, 2]", Kind::typeMismatch, {});
  expectFailure("60", Kind::typeMismatch, {});
  expectFailure("{\"resolution\": \"Auto\",", Kind::dataCorrupted, {});
  // A repeated key is refused even when both values agree.
  expectFailure("{\"resolution\": \"Auto\", \"resolution\": \"Auto\"}", Kind::dataCorrupted, {});
  // The byte FF never occurs in UTF-8.
  expectFailure("{\"resolution\": \"\xff\"}", Kind::dataCorrupted, {});
  expectFailure("", Kind::dataCorrupted, {});
  // The brackets balance, so it is the depth of 100 arrays inside the object that is refused. Had
  // the text been parsed, the absent settings would give keyNotFound instead.
  expectFailure("{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}", Kind::dataCorrupted, {});
}

TEST(StreamingSettingsDraft, IsValidHoldsItsBoundsInclusively) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture; the NaN case therefore spells
    // out its value instead of using the local nan.
    void (*change)(Draft&);
    bool valid;
  };
  // Each change is applied to valid defaults, so the altered field decides the result. A rate of
  // 120 needs unlockFrameRate, while 100 is refused with or without it. The bounds themselves
  // pass: 1 and 100 for the bitrate, 0 and 0.3 for the dead zone, 50 for the camera bitrate.
  const Case cases[] = {
      {"120 fps locked", [](Draft& d) { d.framesPerSecond = 120; }, false},
      {"120 fps unlocked",
       [](Draft& d) {
         d.framesPerSecond = 120;
         d.unlockFrameRate = true;
       },
       true},
      {"100 fps locked", [](Draft& d) { d.framesPerSecond = 100; }, false},
      {"100 fps unlocked",
       [](Draft& d) {
         d.framesPerSecond = 100;
         d.unlockFrameRate = true;
       },
       false},
      {"30 fps", [](Draft& d) { d.framesPerSecond = 30; }, true},
      {"bitrate 0.5 automatic", [](Draft& d) { d.bitrateMbps = 0.5; }, false},
      {"bitrate 1", [](Draft& d) { d.bitrateMbps = 1; }, true},
      {"bitrate 100", [](Draft& d) { d.bitrateMbps = 100; }, true},
      {"bitrate 100.5", [](Draft& d) { d.bitrateMbps = 100.5; }, false},
      {"bitrate NaN", [](Draft& d) { d.bitrateMbps = std::numeric_limits<double>::quiet_NaN(); }, false},
      {"deadzone 0", [](Draft& d) { d.deadzone = 0; }, true},
      {"deadzone 0.3", [](Draft& d) { d.deadzone = 0.3; }, true},
      {"deadzone 0.31", [](Draft& d) { d.deadzone = 0.31; }, false},
      {"deadzone -0.01", [](Draft& d) { d.deadzone = -0.01; }, false},
      {"camera bitrate 50", [](Draft& d) { d.cameraBitrateMbps = 50; }, true},
      {"camera bitrate 51", [](Draft& d) { d.cameraBitrateMbps = 51; }, false},
      {"camera bitrate 0.9 automatic", [](Draft& d) { d.cameraBitrateMbps = 0.9; }, false},
      {"camera fps 25", [](Draft& d) { d.cameraFramesPerSecond = 25; }, false},
      {"camera fps 15", [](Draft& d) { d.cameraFramesPerSecond = 15; }, true},
      {"camera resolution automatic", [](Draft& d) { d.cameraResolution = ZYLResolution::automatic; }, true},
  };
  for (const Case& c : cases) {
    Draft draft;
    c.change(draft);
    EXPECT_EQ(draft.isValid(), c.valid) << c.name;
  }
  Draft deadzone;
  // Comparisons with NaN are false, so a check of the form "below the minimum or above the
  // maximum" would let it through.
  deadzone.deadzone = nan;
  EXPECT_FALSE(deadzone.isValid());
}

// Switches the flags that vary between tests on or off together; the rest stay fixed. The listed
// p720 and the 60 do not limit isSupported(): with capable(true), 3840 x 2160 and a rate of 120
// both pass below.
ZYLMobileCapabilities capable(bool everything) {
  return ZYLMobileCapabilities(everything, true, everything, everything, everything, false, false, false, true,
                               everything, {ZYLResolution::p720}, 60, "Not available on this device");
}

Draft video(ZYLResolution resolution, std::int64_t fps, ZYLVideoCodec codec, bool hdr = false) {
  Draft draft;
  draft.resolution = resolution;
  draft.framesPerSecond = fps;
  // Without the unlock, a rate such as 120 would already fail isValid(), and a refusal below would
  // not show which rule caused it.
  draft.unlockFrameRate = fps != 30 && fps != 60;
  draft.codec = codec;
  draft.hdr = hdr;
  return draft;
}

TEST(StreamingSettingsDraft, IsSupportedChecksTheDeviceBeforeWhatIsInForce) {
  Draft hdr = video(ZYLResolution::p1080, 60, ZYLVideoCodec::hevc, true);
  // The draft is passed as its own settings in force and is still refused, so being in force does
  // not excuse a feature the device lacks.
  EXPECT_FALSE(hdr.isSupported(capable(false), hdr));
  EXPECT_TRUE(hdr.isSupported(capable(true), std::nullopt));

  struct Case {
    const char* name;
    void (*change)(Draft&);
  };
  const Case refused[] = {
      {"surround", [](Draft& d) { d.audioChannels = ZYLAudioChannels::surround51; }},
      {"equalizer", [](Draft& d) { d.equalizer = true; }},
      {"picture in picture", [](Draft& d) { d.pictureInPicture = true; }},
      {"invalid", [](Draft& d) { d.deadzone = 0.5; }},
  };
  for (const Case& c : refused) {
    Draft draft;
    c.change(draft);
    EXPECT_FALSE(draft.isSupported(capable(false), Draft())) << c.name;
    // With every varying flag on, only the draft's own validity is left to decide: the first three
    // pass, and the dead zone of 0.5 fails on any device.
    EXPECT_EQ(draft.isSupported(capable(true), Draft()), draft.isValid()) << c.name;
  }
}

TEST(StreamingSettingsDraft, VideoSettingsInForceAreKeptWithoutTheMediaLimits) {
  // The media policy refuses this combination even on the full device, as the next test shows, so
  // it can pass here only by being in force.
  const Draft inForce = video(ZYLResolution::p1080, 240, ZYLVideoCodec::hevc);
  Draft edited = inForce;
  // None of these three edits touches the video settings, so they still equal those in force.
  edited.swapFaceButtons = true;
  edited.deadzone = 0.2;
  edited.cameraLens = ZYLCameraLens::front;
  EXPECT_TRUE(edited.isSupported(capable(false), inForce));
  EXPECT_FALSE(edited.isSupported(capable(false), std::nullopt));
  Draft otherCap = edited;
  // The cap counts as a video setting. Moving it from the default 20 to 21 ends the exemption, and
  // the rate of 240 is judged again.
  otherCap.bitrateMbps = 21;
  EXPECT_FALSE(otherCap.isSupported(capable(false), inForce));

  Draft low = video(ZYLResolution::p1080, 60, ZYLVideoCodec::hevc);
  low.automaticBitrate = false;
  // 2.9 lies within isValid()'s bounds but under the minimum of 3 for a manual cap. It is refused
  // as a new choice and kept when already in force; exactly 3 is accepted.
  low.bitrateMbps = 2.9;
  EXPECT_FALSE(low.isSupported(capable(false), std::nullopt));
  EXPECT_TRUE(low.isSupported(capable(false), low));
  low.bitrateMbps = 3.0;
  EXPECT_TRUE(low.isSupported(capable(false), std::nullopt));
}

TEST(StreamingSettingsDraft, IsSupportedAsksTheMediaPolicy) {
  struct Case {
    Draft draft;
    bool supported;
  };
  // With the full device and nothing in force, the video choice decides. H.264 passes at 1080p60
  // but not at 1440p60, nor with HDR, where HEVC passes.
  const Case cases[] = {
      {video(ZYLResolution::p1080, 144, ZYLVideoCodec::automatic), false},
      {video(ZYLResolution::p1080, 240, ZYLVideoCodec::hevc), false},
      {video(ZYLResolution::p720, 144, ZYLVideoCodec::av1), false},
      {video(ZYLResolution::p1440, 60, ZYLVideoCodec::h264), false},
      {video(ZYLResolution::p4K, 60, ZYLVideoCodec::h264), false},
      {video(ZYLResolution::p4K, 60, ZYLVideoCodec::hevc), true},
      {video(ZYLResolution::p1080, 60, ZYLVideoCodec::h264, true), false},
      {video(ZYLResolution::p1080, 60, ZYLVideoCodec::hevc, true), true},
      {video(ZYLResolution::p1080, 60, ZYLVideoCodec::h264), true},
      // Automatic size is judged as 1920 x 1080.
      {video(ZYLResolution::automatic, 120, ZYLVideoCodec::h264), false},
      {video(ZYLResolution::automatic, 120, ZYLVideoCodec::hevc), true},
      {video(ZYLResolution::automatic, 60, ZYLVideoCodec::automatic), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.draft.isSupported(capable(true), std::nullopt), c.supported) << c.draft.encoded();
  }
}

class BitrateFeedbackTest : public ::testing::Test {
 protected:
  static constexpr const char* kMinimumEnglish = "Select at least 3 Mbps or turn on Automatic bitrate.";
  static constexpr const char* kMinimumIndonesian = "Pilih minimal 3 Mbps atau aktifkan Bitrate otomatis.";
  static constexpr const char* kBelowEnglish =
      "This bitrate cap is below the standard profiles for the selected resolution and frame rate. Turn on "
      "Automatic bitrate or raise the cap.";
  static constexpr const char* kBelowIndonesian =
      "Plafon bitrate ini di bawah profil standar untuk resolusi dan FPS yang dipilih. Aktifkan Bitrate otomatis "
      "atau naikkan plafon.";

  // Turns automatic bitrate off so that the cap counts. The cap is not checked, which lets the
  // cases pass negative, infinite and NaN values.
  static Draft capped(ZYLResolution resolution, double cap) {
    Draft draft = video(resolution, 60, ZYLVideoCodec::hevc);
    draft.automaticBitrate = false;
    draft.bitrateMbps = cap;
    return draft;
  }
  test::ClientLanguage language_;
};

TEST_F(BitrateFeedbackTest, NotesInBothLanguages) {
  struct Case {
    Draft draft;
    const char* english;  // null: no note
    const char* indonesian;
  };
  // A cap of 1 would earn the minimum note, but automatic bitrate suppresses it.
  Draft automatic = capped(ZYLResolution::p1080, 1);
  automatic.automaticBitrate = true;
  // A cap under 3 gets the minimum note. At 1080p60 a cap from 3 up to just under 8 gets the
  // below-standard note instead, as 7 and 7.9 do. An automatic resolution has no such second step,
  // so 3 gives no note. NaN, infinity and -1e300 give none either, although -1 gets the minimum
  // note.
  const Case cases[] = {
      {automatic, nullptr, nullptr},
      {capped(ZYLResolution::p1080, 2.9), kMinimumEnglish, kMinimumIndonesian},
      {capped(ZYLResolution::automatic, 2.9), kMinimumEnglish, kMinimumIndonesian},
      {capped(ZYLResolution::p1080, -1), kMinimumEnglish, kMinimumIndonesian},
      {capped(ZYLResolution::automatic, 3), nullptr, nullptr},
      // 1080p60 HEVC: 8 Mbit/s is the lowest standard of any route.
      {capped(ZYLResolution::p1080, 10), nullptr, nullptr},
      {capped(ZYLResolution::p1080, 7), kBelowEnglish, kBelowIndonesian},
      {capped(ZYLResolution::p1080, 7.9), kBelowEnglish, kBelowIndonesian},
      {capped(ZYLResolution::p1080, std::numeric_limits<double>::quiet_NaN()), nullptr, nullptr},
      {capped(ZYLResolution::p1080, -1e300), nullptr, nullptr},
      {capped(ZYLResolution::p1080, std::numeric_limits<double>::infinity()), nullptr, nullptr},
  };
  for (const bool indonesian : {false, true}) {
    // bitrateFeedback() takes no language argument, so the language must be stored before the
    // notes are asked for.
    language_.store(Json(indonesian ? "indonesian" : "english"));
    for (const Case& c : cases) {
      const auto note = c.draft.bitrateFeedback();
      const char* expected = indonesian ? c.indonesian : c.english;
      if (expected == nullptr) {
        EXPECT_FALSE(note) << c.draft.bitrateMbps << ": " << note.value_or("");
      } else {
        // Compared as optionals, so a missing note is reported as a mismatch and is not
        // dereferenced.
        EXPECT_EQ(note, std::optional<std::string>(expected)) << c.draft.bitrateMbps;
      }
    }
  }
}

}  // namespace
}  // namespace zyl::ui
