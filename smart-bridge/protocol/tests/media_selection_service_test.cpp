// The player's and the host's media choice through the C entry, and the
// operation table as a whole.
#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/capability/tests/capability_documents.hpp"
#include "smart-bridge/protocol/protocol_dispatcher.hpp"
#include "smart-bridge/protocol/tests/protocol_call.hpp"

namespace {

using zyl::platform::Json;
namespace documents = zyl::internet::capability::test;

using zyl::internet::test::kEmptyCode;
using zyl::internet::test::kInvalidContract;
using zyl::internet::test::ok;
using zyl::internet::test::protocol;
// An internet::Error with a code of its own, so the player can tell a limit set too low from
// having no usable media.
constexpr const char* kBitrateLimit =
    R"({"authentication":false,"code":"player_media_bitrate_limit","ok":false,"status":0})";

// Parses what it read, so a missing file is first reported by name and then ends the test through
// the parser's exception.
Json fixture(const char* name) {
  std::ifstream file(std::string(ZYL_CODEC_EVIDENCE_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return Json::parse(text.str());
}

// The golden report with the host's media profiles: 1080p60 at 20 and 12
// Mbit/s with H.264 and HEVC proven (AV1 listed as unknown at 20), 1080p30,
// 720p60, 1440p60 and 2160p60.
Json golden_evidence() {
  // The profiles live in a fixture of their own because the snapshot tests for the host's choice
  // load the same rows.
  Json evidence = fixture("report.input.json");
  evidence["mediaProfiles"] = fixture("media-profiles.input.json");
  return evidence;
}

// Changes a copy, so every table row starts from the same base. Nested calls apply from the inside
// out, each to the result of the one before.
Json with(Json value, const char* pointer, Json member) {
  value[Json::json_pointer(pointer)] = std::move(member);
  return value;
}

Json player_request() {
  return Json{{"op", "select_player_media"},
              {"preference",
               {{"version", 1}, {"resolution", "1920x1080"}, {"codec", "auto"}, {"fps", 60}, {"bitrateLimitMbps", 20}}},
              {"displayWidth", 2560},
              {"displayHeight", 1440},
              {"internet", false},
              {"smart", true},
              {"maxBitrate", 20},
              {"evidence", golden_evidence()},
              {"codecMask", 0x10A},
              {"maxWidth", 3840},
              {"maxHeight", 2160},
              {"displayMilliHz", 60000},
              {"maxFps", 120},
              {"decoded", {{"1920x1080@60", 0x10A}, {"1280x720@60", 0x002}}}};
}

Json chosen(const char* codec, int width, int height, int fps, int mbps) {
  return Json{{"width", width},         {"height", height}, {"fps", fps},
              {"bitrateMbps", mbps},    {"fpsMode", "normal"}, {"codec", codec}};
}

TEST(MediaSelectionService, PlayerChoiceOnTheGoldenEvidence) {
  const Json base = player_request();
  // Leaves size and bitrate to the operation: resolution "auto", limit 0, and a display as wide as
  // the 1920 profiles. Of the two 1080p60 rows, 20 and 12 Mbit/s, the expected choice is the one
  // at 12.
  const Json automatic = with(with(with(base, "/preference/resolution", "auto"), "/preference/bitrateLimitMbps", 0),
                              "/displayWidth", 1920);
  struct Case {
    const char* name;
    Json request;
    std::string reply;
  };
  // The rows come in contrasting pairs. Without rtpH264High an H.264-only player gets nothing when
  // "smart" is true and still gets H.264 when it is false. An AV1-only player is served only once
  // detectedEncoders is set, since the evidence lists that encoder as unknown. With a limit of 10,
  // both 1080p60 rows, 20 and 12, are too high, and the reply names the limit. Values out of
  // range, such as a maxBitrate of 2 or 101, are invalid_contract and not clamped.
  const Case cases[] = {
      {"verified HEVC at the exact request", base, ok(chosen("hevc", 1920, 1080, 60, 20))},
      {"H.264 when it is all the player decodes", with(base, "/codecMask", 0x002),
       ok(chosen("h264", 1920, 1080, 60, 20))},
      {"no H.264 over RTP without the host's High profile",
       with(with(base, "/codecMask", 0x002), "/evidence/rtpH264High", false), kEmptyCode},
      {"the native engine keeps H.264",
       with(with(with(base, "/codecMask", 0x002), "/evidence/rtpH264High", false), "/smart", false),
       ok(chosen("h264", 1920, 1080, 60, 20))},
      {"every proven profile above a 10 Mbit/s limit", with(base, "/preference/bitrateLimitMbps", 10), kBitrateLimit},
      {"automatic size and bitrate stay under the route's automatic bitrate", automatic,
       ok(chosen("hevc", 1920, 1080, 60, 12))},
      {"an unknown AV1 encoder is tried once detected",
       with(with(base, "/codecMask", 0x100), "/detectedEncoders", true),
       ok(chosen("av1", 1920, 1080, 60, 20))},
      {"an unknown AV1 encoder is not tried otherwise", with(base, "/codecMask", 0x100), kEmptyCode},
      {"maxBitrate below 3", with(base, "/maxBitrate", 2), kInvalidContract},
      {"maxBitrate above 100", with(base, "/maxBitrate", 101), kInvalidContract},
      {"a preference outside its table", with(base, "/preference/fps", 45), kInvalidContract},
      {"a negative display width", with(base, "/displayWidth", -1), kInvalidContract},
      {"a malformed profile list", with(base, "/evidence/mediaProfiles/0/encoders/1/codec", "h264"),
       kInvalidContract},
      {"decoded is not an object", with(base, "/decoded", Json::array()), kInvalidContract},
  };
  for (const Case& c : cases) EXPECT_EQ(protocol(c.request), c.reply) << c.name;
}

// Assembles a real snapshot around the given rows, passing one stamp as both before and after so
// that it does not count as changed. The profile asks for more than the source has, 3840x2160 at
// 40 Mbit/s, which forces the host to decide between shrinking and refusing.
Json session_request(const Json& profileRows) {
  auto parts = documents::parts(false);
  parts.evidence["mediaProfiles"] = profileRows;
  const Json snapshot = zyl::internet::capability::assemble(documents::kHost, parts.desktop, parts.media,
                                                            parts.evidence, parts.extensions, parts.stamp,
                                                            parts.stamp, false);
  return Json{{"op", "session_media"},
              {"snapshot", snapshot},
              {"host", documents::kHost},
              {"profile",
               {{"width", 3840}, {"height", 2160}, {"fps", 60}, {"bitrateMbps", 40}, {"codec", "auto"},
                {"fpsMode", "normal"}}},
              {"decodeMask", 0x10A}};
}

// Holds all twelve media members; the ones that are not parameters have the same value in each
// expected answer.
Json media_record(const char* codec, const char* profile, int width, int height, int fps, int mbps) {
  return Json{{"audio_channels", 2},      {"audio_codec", "opus"}, {"audio_sample_rate", 48000},
              {"bit_depth", 8},           {"bitrate_mbps", mbps},  {"chroma", "420"},
              {"codec", codec},           {"codec_profile", profile}, {"fps", fps},
              {"fps_mode", "normal"},     {"height", height},      {"width", width}};
}

TEST(MediaSelectionService, HostChoiceForADesktopProfile) {
  // The source is 1920x1080; the host's HEVC encoder is refused at 1080p60.
  const Json base = session_request(fixture("media-profiles.input.json"));
  // One row only, the first profile of the fixture, with its encoder list replaced by a single
  // HEVC entry marked unsupported.
  const Json hevcRefused = session_request(Json::array(
      {Json{{"profile", fixture("media-profiles.input.json")[0]["profile"]},
            {"encoders", Json::array({{{"codec", "hevc"}, {"support", "Unsupported"}}})}}}));
  // Takes the request by value, so each row edits its own copy and the base stays as built.
  const auto asked = [](Json request, const char* codec, int width, int height, int mbps) {
    request["profile"]["codec"] = codec;
    request["profile"]["width"] = width;
    request["profile"]["height"] = height;
    request["profile"]["bitrateMbps"] = mbps;
    return request;
  };
  struct Case {
    const char* name;
    Json request;
    std::string reply;
  };
  // The first rows show the difference between "auto" and a named codec. Auto asks for 3840x2160
  // at 40 Mbit/s and is answered with H.264 at 1920x1080 and 20; naming hevc at that same size is
  // refused, not shrunk, and succeeds only when 1920x1080 at 20 is asked for. A well-formed wish
  // that cannot be met gives the empty code; a wrong host, a negative width or an absent mask
  // gives invalid_contract.
  const Case cases[] = {
      {"auto: only H.264 fits the source once boxed", base, ok(media_record("h264", "high", 1920, 1080, 60, 20))},
      {"a named codec that does not fit the source", asked(base, "hevc", 3840, 2160, 40), kEmptyCode},
      {"a named codec at the source's size", asked(base, "hevc", 1920, 1080, 20),
       ok(media_record("hevc", "main", 1920, 1080, 60, 20))},
      {"a named codec the host's encoder refuses", asked(hevcRefused, "hevc", 1920, 1080, 20), kEmptyCode},
      {"no codec decodable", with(base, "/decodeMask", 0), kEmptyCode},
      {"an uncapped profile", with(base, "/profile/fpsMode", "uncapped"), kEmptyCode},
      {"a codec word of no codec", asked(base, "vp9", 1920, 1080, 20), kEmptyCode},
      {"a snapshot of another host", with(base, "/host", "host-8"), kInvalidContract},
      {"a negative width", with(base, "/profile/width", -2), kInvalidContract},
      {"no decode mask", [&] {
         // with() can set a member but not remove one, so this row builds its request in a lambda
         // that is called on the spot.
         Json request = base;
         request.erase("decodeMask");
         return request;
       }(),
       kInvalidContract},
  };
  for (const Case& c : cases) EXPECT_EQ(protocol(c.request), c.reply) << c.name;
}

// A second, independent copy of the table's names. Adding, removing or moving an operation fails
// here until this list follows, at the same position.
TEST(MediaSelectionService, EveryOperationOfTheTableAnswers) {
  constexpr std::array<std::string_view, 30> kOperations{
      "hash",                 "internet_copy",      "formats",           "session_bitrate",
      "streaming_preferences", "select_player_media", "bootstrap",        "evidence_profile",
      "encoder_evidence",     "connection_snapshot", "connection_error", "connection_profile",
      "connection_stamp",     "rtc_identity",       "rtc_identity_from_ready", "peer_ready",
      "local_discovery",      "local_envelope",     "local_envelope_bytes", "local_record",
      "local_inputs",         "local_reply",        "connection_checked", "code_pair_matches",
      "local_config",         "media",              "session_media",     "scopes",
      "local_binding",        "validate_binding"};
  const auto table = zyl::protocol::operations();
  // Must be an ASSERT: the loop below indexes kOperations with positions of the table, so unequal
  // lengths have to stop the test first.
  ASSERT_EQ(table.size(), kOperations.size());
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].op, kOperations[i]) << "position " << i;
  // Without their members every operation refuses with its own failure, never as an unknown one.
  for (const std::string_view op : kOperations)
    EXPECT_NE(protocol(Json{{"op", std::string(op)}}), kEmptyCode) << op;
  // Resembles two real names but equals neither, and so gets the reply that the loop above rules
  // out for known operations.
  EXPECT_EQ(protocol(Json{{"op", "select_media"}}), kEmptyCode);
}

}  // namespace
