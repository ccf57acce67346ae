/*
 * Pins the rules and JSON forms of the codec, evidence and settings records, mostly through
 * tables. A table row takes a known good record or its JSON, applies one small edit and states
 * whether the result must still be accepted, so a failure points at a single rule. The good
 * records come from the helpers in this file, and the JSON ones are made by the records' own
 * json(), which ties writer and reader together. Round trips and exact comparisons cover what the
 * tables leave open.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-core/protocol/ios_native_profile.hpp"
#include "stream-core/protocol/ios_receiver_evidence.hpp"
#include "stream-core/control/receiver_streaming_settings.hpp"

namespace zyl::core {
namespace {

using platform::Json;

// Filled by position, so the order of the fields in the struct matters; the JSON test further down
// spells out which value belongs to which name.
ZYLDeviceCodecProfile lowLatency1080p60() {
  return {1920, 1080, 60, 8, 20'000'000, true, false, false, 0, true};
}

// Encoder and decoder start from the same profile and the list of unavailable properties stays
// empty, so an edit in a table is the sole departure from a valid record.
ZYLIOSNativeProfile validProfile() {
  ZYLIOSNativeProfile profile;
  profile.codec = ZYLVideoEncoderCodec::h264;
  profile.profile = lowLatency1080p60();
  profile.decoderProfile = lowLatency1080p60();
  profile.encoderGeneration = "enc-1";
  profile.decoderGeneration = "dec-1";
  return profile;
}

TEST(IOSNativeProfile, ValidityTable) {
  using Edit = std::function<void(ZYLIOSNativeProfile&)>;
  // Changes both profiles together. A decoder that differs in fps is refused for that alone, so
  // editing one side would hide whether the size or rate limit did the refusing.
  const auto size = [](ZYLIOSNativeProfile& p, std::int64_t w, std::int64_t h, std::int64_t fps) {
    p.profile.width = p.decoderProfile.width = w;
    p.profile.height = p.decoderProfile.height = h;
    p.profile.fps = p.decoderProfile.fps = fps;
  };
  struct Case {
    const char* label;
    Edit edit;
    bool valid;
  } cases[] = {
      {"the base profile", [](auto&) {}, true},
      {"all three properties once",
       [](auto& p) {
         p.encoderUnavailableProperties = {"DataRateLimits", "MaxFrameDelayCount",
                                           "PrioritizeEncodingSpeedOverQuality"};
       },
       true},
      {"a property twice", [](auto& p) { p.encoderUnavailableProperties = {"DataRateLimits", "DataRateLimits"}; },
       false},
      {"a fourth entry",
       [](auto& p) {
         // There are three known names, so a fourth entry has to repeat one of them; the list can
         // hold at most these three, once each.
         p.encoderUnavailableProperties = {"DataRateLimits", "MaxFrameDelayCount",
                                           "PrioritizeEncodingSpeedOverQuality", "DataRateLimits"};
       },
       false},
      {"an unknown property", [](auto& p) { p.encoderUnavailableProperties = {"AverageBitRate"}; }, false},
      {"low latency with a frame delay", [](auto& p) { p.profile.maximumFrameDelayCount = 1; }, false},
      {"low latency without speed first", [](auto& p) { p.profile.prioritizeEncodingSpeed = false; }, false},
      {"frame delay 3 without low latency",
       [](auto& p) {
         // Both values are refused while lowLatency is on, as the two rows above show: that mode
         // needs a frame delay of 0 and speed first. With it off, a delay of up to 3 passes.
         p.profile.lowLatency = false;
         p.profile.maximumFrameDelayCount = 3;
         p.profile.prioritizeEncodingSpeed = false;
       },
       true},
      {"frame delay 4 without low latency",
       [](auto& p) {
         p.profile.lowLatency = false;
         p.profile.maximumFrameDelayCount = 4;
       },
       false},
      {"decoder differs in bitrate and low latency",
       [](auto& p) {
         // Bitrate and low latency may differ between the two sides, since they do not change
         // which pictures the decoder gets. The frame rate has to agree, and the decoder side
         // keeps frame delay 0 and speed first whatever the encoder side says.
         p.decoderProfile.bitrate = 5'000'000;
         p.decoderProfile.lowLatency = false;
       },
       true},
      {"decoder differs in fps", [](auto& p) { p.decoderProfile.fps = 30; }, false},
      {"decoder not in decode form", [](auto& p) { p.decoderProfile.maximumFrameDelayCount = 1; }, false},
      {"decoder without speed first", [](auto& p) { p.decoderProfile.prioritizeEncodingSpeed = false; }, false},
      {"H.264 portrait 1080 x 1920 at 60", [&](auto& p) { size(p, 1080, 1920, 60); }, true},
      {"H.264 1920 x 1080 at 61", [&](auto& p) { size(p, 1920, 1080, 61); }, false},
      {"H.264 2560 x 1440", [&](auto& p) { size(p, 2560, 1440, 60); }, false},
      {"HEVC 3840 x 2160 at 120",
       [&](auto& p) {
         // The codec has to change along with the size: H.264 already refuses 2560 x 1440, so
         // without this line the row would test the wrong limit. For HEVC the pair of rows puts
         // the edge between 120 and 121 frames per second.
         p.codec = ZYLVideoEncoderCodec::hevc;
         size(p, 3840, 2160, 120);
       },
       true},
      {"HEVC 3840 x 2160 at 121",
       [&](auto& p) {
         p.codec = ZYLVideoEncoderCodec::hevc;
         size(p, 3840, 2160, 121);
       },
       false},
      {"10-bit", [](auto& p) { p.profile.bitDepth = p.decoderProfile.bitDepth = 10; }, false},
      {"HDR", [](auto& p) { p.profile.hdr = p.decoderProfile.hdr = true; }, false},
      {"4:4:4", [](auto& p) { p.profile.chroma444 = p.decoderProfile.chroma444 = true; }, false},
      {"bitrate 0", [](auto& p) { p.profile.bitrate = 0; }, false},
      {"bitrate above 100 Mbit/s", [](auto& p) { p.profile.bitrate = 100'000'001; }, false},
      {"width 0", [&](auto& p) { size(p, 0, 1080, 60); }, false},
      {"empty encoder generation", [](auto& p) { p.encoderGeneration.clear(); }, false},
      {"decoder generation of 4096 bytes", [](auto& p) { p.decoderGeneration = std::string(4096, 'g'); }, true},
      {"decoder generation of 4097 bytes", [](auto& p) { p.decoderGeneration = std::string(4097, 'g'); }, false},
      {"generation not UTF-8", [](auto& p) { p.encoderGeneration = "\xff"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh copy for each row keeps one edit from leaking into the next.
    auto profile = validProfile();
    c.edit(profile);
    EXPECT_EQ(profile.valid(), c.valid);
  }
}

TEST(IOSNativeProfile, MatchesOnlyTheHelloOfItsOwnProfile) {
  const auto profile = validProfile();
  // Also filled by position. The first 2 is the codec, which stands for H.264 here as 3 does for
  // HEVC, and the second 2 is the number of audio channels. The one true flag is androidHost,
  // which the rows below switch off.
  const ZYLHello::Fields base{1920, 1080, 60, 2, 2, false, false, true, false};
  using Edit = std::function<void(ZYLHello::Fields&)>;
  const struct {
    const char* label;
    Edit edit;
    bool matches;
  } cases[] = {
      {"the profile itself", [](auto&) {}, true},
      {"no audio", [](auto& f) { f.audioChannels = 0; }, true},
      {"5.1 audio", [](auto& f) { f.audioChannels = 6; }, false},
      {"HEVC", [](auto& f) { f.codec = 3; }, false},
      {"another width", [](auto& f) { f.width = 1280; }, false},
      {"another rate", [](auto& f) { f.framesPerSecond = 30; }, false},
      {"4:4:4", [](auto& f) { f.chroma444 = true; }, false},
      {"HDR", [](auto& f) { f.hdr = true; }, false},
      {"without the shared host flag", [](auto& f) { f.androidHost = false; }, false},
      {"extended gamepad", [](auto& f) { f.androidHost = false, f.extendedGamepad = true; }, false},
  };
  for (const auto& c : cases) {
    auto fields = base;
    c.edit(fields);
    EXPECT_EQ(profile.matches(ZYLHello(fields)), c.matches) << c.label;
  }
  // The HEVC hello refused in the table is accepted once the profile itself is HEVC, so the codec
  // is compared with the profile and not limited to H.264.
  auto hevc = profile;
  hevc.codec = ZYLVideoEncoderCodec::hevc;
  auto fields = base;
  fields.codec = 3;
  EXPECT_TRUE(hevc.matches(ZYLHello(fields)));
}

TEST(IOSNativeProfile, JsonFormHasTheSixMembers) {
  auto profile = validProfile();
  profile.codec = ZYLVideoEncoderCodec::hevc;
  profile.encoderUnavailableProperties = {"DataRateLimits"};
  // One object serves for both sides because validProfile gives encoder and decoder equal values.
  // Numbers and flags must keep their JSON types, as the strict reader refuses a width as text or
  // a flag as a number.
  const Json expectedProfile{{"width", 1920},       {"height", 1080},
                             {"fps", 60},           {"bitDepth", 8},
                             {"bitrate", 20000000}, {"lowLatency", true},
                             {"hdr", false},        {"chroma444", false},
                             {"maximumFrameDelayCount", 0}, {"prioritizeEncodingSpeed", true}};
  // Comparing the whole object also catches a member too many, which the reader would refuse.
  EXPECT_EQ(profile.json(), (Json{{"codec", "hevc"},
                                  {"profile", expectedProfile},
                                  {"decoderProfile", expectedProfile},
                                  {"encoderGeneration", "enc-1"},
                                  {"decoderGeneration", "dec-1"},
                                  {"encoderUnavailableProperties", {"DataRateLimits"}}}));
  // With nothing unavailable the member stays in the object as an empty list; it is neither
  // dropped nor null.
  EXPECT_EQ(validProfile().json()["encoderUnavailableProperties"], Json::array());

  // The byte 0xC3 opens a two-byte UTF-8 sequence that never ends here. One such text empties the
  // whole result, so callers get {} and not a record with a member left out.
  profile.decoderGeneration = "\xc3";
  EXPECT_EQ(profile.json(), Json::object());
}

TEST(IOSNativeProfile, StrictReaderTable) {
  auto hevc = validProfile();
  hevc.codec = ZYLVideoEncoderCodec::hevc;
  hevc.encoderUnavailableProperties = {"MaxFrameDelayCount"};
  // The round trip uses a codec and a property list that differ from the base profile, so a reader
  // that fell back on defaults for them would be caught.
  EXPECT_EQ(ZYLIOSNativeProfile::parse(hevc.json()), hevc);
  EXPECT_EQ(ZYLIOSNativeProfile::parse(validProfile().json()), validProfile());

  // The first rows break the shape: a member missing, added or of another type. The last two are
  // well formed but break a rule of valid(), which shows that parse applies those rules as well
  // and does not hand out a record that fails them.
  const std::vector<std::pair<const char*, std::function<void(Json&)>>> refused{
      {"seventh member", [](Json& j) { j["extra"] = 1; }},
      {"no decoder profile", [](Json& j) { j.erase("decoderProfile"); }},
      {"profile without speed flag", [](Json& j) { j["profile"].erase("prioritizeEncodingSpeed"); }},
      {"profile with an eleventh member", [](Json& j) { j["profile"]["extra"] = true; }},
      {"codec av1", [](Json& j) { j["codec"] = "av1"; }},
      {"codec as a number", [](Json& j) { j["codec"] = 2; }},
      {"width as text", [](Json& j) { j["profile"]["width"] = "1920"; }},
      {"flag as a number", [](Json& j) { j["profile"]["hdr"] = 0; }},
      {"generation as a number", [](Json& j) { j["encoderGeneration"] = 1; }},
      {"properties not a list", [](Json& j) { j["encoderUnavailableProperties"] = "DataRateLimits"; }},
      {"unknown property", [](Json& j) { j["encoderUnavailableProperties"] = {"Other"}; }},
      {"invalid: decoder fps differs", [](Json& j) { j["decoderProfile"]["fps"] = 30; }},
      {"invalid: empty generation", [](Json& j) { j["decoderGeneration"] = ""; }},
  };
  for (const auto& [name, edit] : refused) {
    Json value = validProfile().json();
    edit(value);
    EXPECT_FALSE(ZYLIOSNativeProfile::parse(value)) << name;
  }
  EXPECT_FALSE(ZYLIOSNativeProfile::parse(Json::array()));
}

// A row as the evidence reader wants it: operation Decode, the profile brought into decode form,
// no unavailable properties and no rtpH264High. The last two must stay empty, because evidence
// with either of them filled is refused.
ZYLDeviceCodecResult decodeRow(std::uint32_t codec = 2) {
  return {codec, "Decode", "Supported", "decoded", lowLatency1080p60().decoderProfile(), {}, std::nullopt};
}

// Version is not set here, so the record's default has to be the 1 that the reader accepts. The
// three rows use codecs 2, 3 and 4, the whole range allowed; 1 and 5 are refused below.
Json validEvidenceJson() {
  ZYLIOSReceiverEvidence evidence;
  evidence.generation = "gen-7";
  evidence.rows = {decodeRow(2), decodeRow(3), decodeRow(4)};
  // An unsupported codec is still a valid row, so evidence can report a failure without being
  // refused.
  evidence.rows[1].support = "Unsupported";
  evidence.selectedCodec = "h264";
  return evidence.json();
}

TEST(IOSReceiverEvidence, ReadsValidEvidenceBack) {
  const auto parsed = ZYLIOSReceiverEvidence::parse(validEvidenceJson());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->version, 1);
  EXPECT_EQ(parsed->generation, "gen-7");
  EXPECT_EQ(parsed->selectedCodec, "h264");
  ASSERT_EQ(parsed->rows.size(), 3u);
  EXPECT_EQ(parsed->rows[0], decodeRow(2));
  EXPECT_EQ(parsed->rows[1].support, "Unsupported");
  // Writing the parsed record again must give the same JSON, which covers the members not checked
  // one by one above.
  EXPECT_EQ(parsed->json(), validEvidenceJson());
}

TEST(IOSReceiverEvidence, StrictReaderTable) {
  using Edit = std::function<void(Json&)>;
  // Returns an edit that keeps its own copy of count, because the edit runs long after manyRows
  // has returned. The rows it adds are small, so 4096 against 4097 tests the row count and not the
  // total size.
  const auto manyRows = [](std::size_t count) {
    return [count](Json& e) { e["rows"] = Json::array(); for (std::size_t i = 0; i < count; ++i) e["rows"].push_back(decodeRow().json()); };
  };
  struct Case {
    const char* label;
    Edit edit;
    bool accepted;
  } cases[] = {
      {"no rows", [](Json& e) { e["rows"] = Json::array(); }, true},
      {"4096 rows", manyRows(4096), true},
      {"4097 rows", manyRows(4097), false},
      {"selected codec auto", [](Json& e) { e["selectedCodec"] = "auto"; }, true},
      {"selected codec vp9", [](Json& e) { e["selectedCodec"] = "vp9"; }, false},
      {"selected codec H264", [](Json& e) { e["selectedCodec"] = "H264"; }, false},
      {"version 2", [](Json& e) { e["version"] = 2; }, false},
      {"version 1.0", [](Json& e) { e["version"] = 1.0; }, false},
      {"version as text", [](Json& e) { e["version"] = "1"; }, false},
      {"a fifth member", [](Json& e) { e["extra"] = 1; }, false},
      {"no selected codec", [](Json& e) { e.erase("selectedCodec"); }, false},
      {"empty generation", [](Json& e) { e["generation"] = ""; }, false},
      {"generation of 4096 bytes", [](Json& e) { e["generation"] = std::string(4096, 'g'); }, true},
      {"generation of 4097 bytes", [](Json& e) { e["generation"] = std::string(4097, 'g'); }, false},
      {"rows not a list", [](Json& e) { e["rows"] = Json::object(); }, false},
      {"an Encode row", [](Json& e) { e["rows"][0]["operation"] = "Encode"; }, false},
      {"a row of codec 1", [](Json& e) { e["rows"][0]["codec"] = 1; }, false},
      {"a row of codec 5", [](Json& e) { e["rows"][0]["codec"] = 5; }, false},
      {"a row of codec -2", [](Json& e) { e["rows"][0]["codec"] = -2; }, false},
      {"support in lower case", [](Json& e) { e["rows"][0]["support"] = "supported"; }, false},
      {"a row with an unavailable property",
       [](Json& e) { e["rows"][0]["unavailableEncoderProperties"] = {"DataRateLimits"}; }, false},
      {"a row with rtpH264High", [](Json& e) { e["rows"][0]["rtpH264High"] = true; }, false},
      {"a row without reason", [](Json& e) { e["rows"][0].erase("reason"); }, false},
      {"reason of 1024 bytes", [](Json& e) { e["rows"][0]["reason"] = std::string(1024, 'r'); }, true},
      {"reason of 1025 bytes", [](Json& e) { e["rows"][0]["reason"] = std::string(1025, 'r'); }, false},
      {"profile with an eleventh member", [](Json& e) { e["rows"][0]["profile"]["extra"] = 1; }, false},
      {"profile without prioritizeEncodingSpeed",
       [](Json& e) { e["rows"][0]["profile"].erase("prioritizeEncodingSpeed"); }, false},
      {"profile width as text", [](Json& e) { e["rows"][0]["profile"]["width"] = "1920"; }, false},
      {"profile flag as number", [](Json& e) { e["rows"][0]["profile"]["hdr"] = 0; }, false},
      {"re-serialised above 4 MiB",
       [](Json& e) {
         // The row count and the length of each reason are both at their accepted maximum, so
         // neither causes the refusal. The reasons alone take 4096 x 1024 = 4,194,304 bytes,
         // exactly 4 MiB, and the remaining text of the rows carries the total over it.
         e["rows"] = Json::array();
         for (int i = 0; i < 4096; ++i) {
           auto row = decodeRow().json();
           row["reason"] = std::string(1024, 'r');
           e["rows"].push_back(row);
         }
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto evidence = validEvidenceJson();
    c.edit(evidence);
    EXPECT_EQ(ZYLIOSReceiverEvidence::parse(evidence).has_value(), c.accepted);
  }
  // A missing value, a list and a bare string are all answered with nothing; the caller needs no
  // check of the JSON type beforehand.
  EXPECT_FALSE(ZYLIOSReceiverEvidence::parse(std::nullopt));
  EXPECT_FALSE(ZYLIOSReceiverEvidence::parse(Json::array()));
  EXPECT_FALSE(ZYLIOSReceiverEvidence::parse(Json("evidence")));
}

TEST(DeviceCodecRecords, ResultJsonKeepsTheOptionalFlagOnlyWhenPresent) {
  auto row = decodeRow(3);
  EXPECT_FALSE(row.json().contains("rtpH264High"));
  EXPECT_EQ(ZYLDeviceCodecResult::fromJson(row.json()), row);
  // False is not the same as unset: once set, the flag is written and read back as false. Rows
  // with this flag or with unavailable properties are fine for fromJson on its own; it is the
  // evidence reader that refuses them.
  row.rtpH264High = false;
  row.unavailableEncoderProperties = {"DataRateLimits"};
  EXPECT_EQ(row.json()["rtpH264High"], false);
  EXPECT_EQ(ZYLDeviceCodecResult::fromJson(row.json()), row);
  auto tooLargeCodec = row.json();
  // This is 2^32, one more than the 32-bit codec field can hold. Cut down to 32 bits it would
  // become 0, so the reader has to check the range before it narrows the number.
  tooLargeCodec["codec"] = 4'294'967'296;
  EXPECT_FALSE(ZYLDeviceCodecResult::fromJson(tooLargeCodec));
}

TEST(ReceiverStreamingSettings, JsonAndMediaPreference) {
  // Filled by position; the JSON comparison below names the members in the same order, which makes
  // it the place to look up what a value here means.
  ZYLReceiverStreamingSettings settings{1280, 720, 60, 25, false, true, "hevc", false, true, 6,
                                        true, false, true, true, false, "balanced"};
  EXPECT_EQ(settings.json(), (Json{{"width", 1280},
                                   {"height", 720},
                                   {"fps", 60},
                                   {"bitrate", 25},
                                   {"automaticBitrate", false},
                                   {"automaticResolution", true},
                                   {"codec", "hevc"},
                                   {"hdr", false},
                                   {"stretch", true},
                                   {"audioChannels", 6},
                                   {"playAudioOnPc", true},
                                   {"touchscreenTrackpad", false},
                                   {"desktopMouse", true},
                                   {"unlockFps", true},
                                   {"fullRange", false},
                                   {"framePacing", "balanced"}}));
  // Width, height and frame rate sit in words 1 to 3, the codec in word 4 (hevc gives 3) and the
  // bitrate in word 6.
  EXPECT_EQ(settings.mediaPreference().words, (std::array<std::uint32_t, 8>{0, 1280, 720, 60, 3, 1, 25, 0}));

  settings.automaticResolution = false;
  settings.automaticBitrate = true;
  settings.codec = "AV1";
  settings.width = -5;
  settings.height = 5'000'000'000;
  // Values outside the unsigned 32-bit range are clamped and do not wrap: width -5 becomes 0 and
  // height 5,000,000,000 becomes 4,294,967,295. The codec text AV1 in capitals gives 0, and with
  // the automatic bitrate on, the 25 from before is sent as 0.
  EXPECT_EQ(settings.mediaPreference().words,
            (std::array<std::uint32_t, 8>{1, 0, 4'294'967'295u, 60, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace zyl::core
