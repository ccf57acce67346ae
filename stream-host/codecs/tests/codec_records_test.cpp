/*
 * Pins down the codec records from the bottom up: the C functions that judge one observation, then
 * the profile, cell and matrix types with their JSON forms, and last the check on decoded probe
 * frames. The tables start from a proven case at 1920x1080 and 60 fps and change a property or
 * two, so the name of a failing row points at the rule that broke. The numbers in the JSON tests
 * are the stored format, so changing one affects reports that have already been saved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/pixel_buffer.hpp"
#include "smart-bridge/media/zyl_media.h"
#include "stream-host/codecs/codec_probe_output.hpp"
#include "stream-host/codecs/runtime_codec.hpp"
#include "stream-host/codecs/runtime_codec_matrix.hpp"
#include "stream-host/codecs/runtime_codec_profile.hpp"

namespace zyl::host {
namespace {

using platform::Json;

// Filled by position; after the bitrate come lowLatency, hdr, chroma444 and rtp, so the single
// true is low latency.
const RuntimeCodecProfile k1080p60{1920, 1080, 60, 8, 20'000'000, true, false, false, false};

// The defaults describe a proven hardware H.264 encode: support 2 is supported, and 0x3F sets all
// six validation bits.
ZYLCodecObservation observation(ZYLCodecProfile profile = k1080p60.native(), std::uint32_t support = 2,
                                std::uint32_t validated = 0x3F) {
  return ZYLCodecObservation{ZYLVideoCodecH264, ZYLCodecOperationEncode, support, profile, validated, 1};
}

// A cell of `codec` and `operation` on gpu-a, proven for 1920x1080@60 unless told otherwise.
RuntimeCodecCapability cell(RuntimeVideoCodec codec, RuntimeCodecOperation operation,
                            std::uint32_t support = ZYLCodecSupportSupported, std::uint8_t hardware = 1,
                            std::string gpuID = "gpu-a") {
  RuntimeCodecCapability capability;
  capability.gpuID = std::move(gpuID);
  capability.gpu = "Test GPU";
  capability.backend = "VideoToolbox";
  capability.codec = codec;
  capability.operation = operation;
  capability.profile = k1080p60;
  capability.reason = "probe passed";
  // The observed profile is the native form of the requested one, so the cell is usable for
  // k1080p60 until a test changes either side.
  capability.observation = ZYLCodecObservation{static_cast<std::uint32_t>(codec), native(operation), support,
                                               k1080p60.native(), 0x3F, hardware};
  return capability;
}

// A record with an unknown codec or operation, or a profile out of bounds, is unsupported whatever
// support it stores. One within bounds is supported only with all six validation bits and a stored
// 2.
TEST(CodecEffectiveSupport, ChecksInOrder) {
  struct Row {
    const char* name;
    ZYLCodecObservation observation;
    std::uint32_t expected;
  };
  // Builds a new proven observation for each row before changing it, so rows cannot affect one
  // another.
  const auto with = [](auto change) {
    ZYLCodecObservation changed = observation();
    change(changed);
    return changed;
  };
  // Extra validation bits do no harm: 0x7F contains 0x3F, while 0x1F lacks 0x20. Limits are tried
  // on both sides, 16384 against 16385 for width and 1000 against 1001 for fps. A bitrate of 0 is
  // accepted, although a height or frame rate of 0 is not. HDR needs 10 bits, and a flag must be 0
  // or 1, so low latency 2 is refused.
  const Row rows[] = {
      {"all proven", observation(), ZYLCodecSupportSupported},
      {"validated 0x1F", observation(k1080p60.native(), 2, 0x1F), ZYLCodecSupportUnknown},
      {"validated 0x7F", observation(k1080p60.native(), 2, 0x7F), ZYLCodecSupportSupported},
      {"stored unsupported, all proven", observation(k1080p60.native(), 1), ZYLCodecSupportUnsupported},
      {"stored unknown", observation(k1080p60.native(), 0), ZYLCodecSupportUnknown},
      {"stored 3", observation(k1080p60.native(), 3), ZYLCodecSupportUnknown},
      {"codec 5", with([](auto& o) { o.codec = 5; }), ZYLCodecSupportUnsupported},
      {"codec 1", with([](auto& o) { o.codec = 1; }), ZYLCodecSupportUnsupported},
      {"operation 2", with([](auto& o) { o.operation = 2; }), ZYLCodecSupportUnsupported},
      {"hdr at 8 bit", with([](auto& o) { o.profile.hdr = 1; }), ZYLCodecSupportUnsupported},
      {"hdr at 10 bit", with([](auto& o) { o.profile.hdr = 1; o.profile.bitDepth = 10; }), ZYLCodecSupportSupported},
      {"bit depth 12", with([](auto& o) { o.profile.bitDepth = 12; }), ZYLCodecSupportUnsupported},
      {"width 16384", with([](auto& o) { o.profile.width = 16384; }), ZYLCodecSupportSupported},
      {"width 16385", with([](auto& o) { o.profile.width = 16385; }), ZYLCodecSupportUnsupported},
      {"height 0", with([](auto& o) { o.profile.height = 0; }), ZYLCodecSupportUnsupported},
      {"fps 1000", with([](auto& o) { o.profile.fps = 1000; }), ZYLCodecSupportSupported},
      {"fps 1001", with([](auto& o) { o.profile.fps = 1001; }), ZYLCodecSupportUnsupported},
      {"bitrate 0", with([](auto& o) { o.profile.bitrate = 0; }), ZYLCodecSupportSupported},
      {"low latency 2", with([](auto& o) { o.profile.lowLatency = 2; }), ZYLCodecSupportUnsupported},
      {"bounds before stored support", with([](auto& o) { o.profile.fps = 0; o.support = 0; }),
       ZYLCodecSupportUnsupported},
  };
  for (const Row& row : rows) EXPECT_EQ(ZYLCodecEffectiveSupport(row.observation), row.expected) << row.name;
}

// Usability asks for more than effective support: the observed profile must also equal the
// requested one, and a difference of a single bit per second is enough to fail.
TEST(CodecUsable, ProvesOnlyTheExactRequestedProfile) {
  struct Row {
    const char* name;
    ZYLCodecObservation observation;
    ZYLCodecProfile requested;
    std::uint8_t expected;
  };
  const ZYLCodecProfile asked = k1080p60.native();
  // Takes the profile by value, so `asked` stays the unchanged baseline for the other rows.
  const auto changed = [](ZYLCodecProfile profile, auto change) {
    change(profile);
    return profile;
  };
  // hdr8 and depth9 are later observed exactly as asked, so their rows fail on the profile's own
  // rules and not on a mismatch.
  const ZYLCodecProfile hdr8 = changed(asked, [](auto& p) { p.hdr = 1; });
  const ZYLCodecProfile depth9 = changed(asked, [](auto& p) { p.bitDepth = 9; });
  const ZYLCodecProfile hdr10 = changed(asked, [](auto& p) { p.hdr = 1; p.bitDepth = 10; });
  const Row rows[] = {
      {"exact and proven", observation(), asked, 1},
      {"hdr at 8 bit, stored supported", observation(hdr8), hdr8, 0},
      {"hdr at 10 bit", observation(hdr10), hdr10, 1},
      {"validated 0x1F", observation(asked, 2, 0x1F), asked, 0},
      {"stored unknown", observation(asked, 0), asked, 0},
      {"only the bitrate differs", observation(), changed(asked, [](auto& p) { p.bitrate = 20'000'001; }), 0},
      {"only low latency differs", observation(), changed(asked, [](auto& p) { p.lowLatency = 0; }), 0},
      {"bit depth 9 asked and observed", observation(depth9), depth9, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ZYLCodecUsable(&row.observation, &row.requested), row.expected) << row.name;
  }
  const ZYLCodecObservation proven = observation();
  // Null on either side answers 0, so a caller without an observation or a request gets "not
  // usable".
  EXPECT_EQ(ZYLCodecUsable(nullptr, &asked), 0);
  EXPECT_EQ(ZYLCodecUsable(&proven, nullptr), 0);
}

TEST(RuntimeCodecProfile, NativeClampsToUnsigned32) {
  // Covers both ends of the range: -5 becomes 0, and 4294967296, one above the maximum, becomes
  // 4294967295. The bitrate of 5,000,000,000 also stops at the maximum, where a plain cast would
  // give 705032704. The last true is rtp, which has no field in the C record to check.
  const RuntimeCodecProfile profile{-5, 4294967296, 60, 10, 5'000'000'000, true, true, false, true};
  const ZYLCodecProfile native = profile.native();
  EXPECT_EQ(native.width, 0u);
  EXPECT_EQ(native.height, 4294967295u);
  EXPECT_EQ(native.bitrate, 4294967295u);
  EXPECT_EQ(native.bitDepth, 10u);
  EXPECT_EQ(native.lowLatency, 1);
  EXPECT_EQ(native.hdr, 1);
  EXPECT_EQ(native.chroma444, 0);
}

TEST(RuntimeCodecProfile, JsonNeedsAllNineKeysOfTheirTypes) {
  const Json json = k1080p60;
  EXPECT_EQ(json, Json::parse(R"({"width":1920,"height":1080,"fps":60,"bitDepth":8,"bitrate":20000000,
                                  "lowLatency":true,"hdr":false,"chroma444":false,"rtp":false})"));
  EXPECT_EQ(json.get<RuntimeCodecProfile>(), k1080p60);
  for (const char* key : {"width", "bitrate", "rtp", "chroma444"}) {
    // Each key is removed from a new copy, so exactly one is absent at a time.
    Json missing = json;
    missing.erase(key);
    EXPECT_THROW(missing.get<RuntimeCodecProfile>(), platform::JsonError) << key;
  }
  // These are near misses that a lenient reader would convert: 59.94 to 59, the text to a number,
  // 0 to false. They have to throw so that a damaged stored profile is not taken for a different
  // valid one.
  for (const auto& [key, value] : std::vector<std::pair<const char*, Json>>{
           {"fps", 59.94}, {"width", "1920"}, {"hdr", 0}, {"rtp", nullptr}}) {
    Json wrong = json;
    wrong[key] = value;
    EXPECT_THROW(wrong.get<RuntimeCodecProfile>(), platform::JsonError) << key;
  }
}

TEST(RuntimeCodec, NamesAndNumbers) {
  EXPECT_EQ(displayName(RuntimeVideoCodec::hevc), "HEVC / H.265");
  EXPECT_EQ(name(RuntimeVideoCodec::av1), "av1");
  // Codecs are stored as 2, 3 and 4 for H.264, HEVC and AV1, so 1 and 5 below are the nearest
  // values outside. 3.0 is refused although it equals 3, because it is a floating-point JSON
  // number.
  EXPECT_EQ(Json(RuntimeVideoCodec::hevc), Json(3));
  EXPECT_EQ(Json(4).get<RuntimeVideoCodec>(), RuntimeVideoCodec::av1);
  for (const Json& bad : {Json(5), Json(1), Json(-2), Json("3"), Json(3.0)}) {
    EXPECT_THROW(bad.get<RuntimeVideoCodec>(), platform::JsonError) << bad.dump();
  }
  EXPECT_EQ(Json(RuntimeCodecOperation::decode), Json("decode"));
  EXPECT_EQ(native(RuntimeCodecOperation::decode), 1u);
  // Operation words are matched with their case.
  EXPECT_THROW(Json("Encode").get<RuntimeCodecOperation>(), platform::JsonError);
  EXPECT_EQ(rawValue(RuntimeCodecSupport::unsupported), "Unsupported");
}

TEST(RuntimeCodecCapability, UsableOnlyForTheProfileObserved) {
  const RuntimeCodecCapability proven = cell(RuntimeVideoCodec::h264, RuntimeCodecOperation::encode);
  EXPECT_TRUE(proven.usable(k1080p60));
  EXPECT_EQ(proven.support(), RuntimeCodecSupport::supported);

  RuntimeCodecProfile other = k1080p60;
  other.fps = 30;
  EXPECT_FALSE(proven.usable(other)) << "other frame rate";
  // Starts again from the proven profile so that the next change is the only difference.
  other = k1080p60;
  // The native form has no rtp field, so only a comparison of the flag itself can catch this case.
  other.rtp = true;
  EXPECT_FALSE(proven.usable(other)) << "other rtp";
  other = k1080p60;
  other.bitrate = 30'000'000;
  EXPECT_FALSE(proven.usable(other)) << "other bitrate";

  RuntimeCodecCapability unproven = proven;
  // The stored support is still 2; dropping one validation bit is what turns the effective support
  // into unknown.
  unproven.observation.validated = 0x1F;
  EXPECT_FALSE(unproven.usable(k1080p60));
  EXPECT_EQ(unproven.support(), RuntimeCodecSupport::unknown);
}

TEST(RuntimeCodecCapability, CellDictionaryCarriesTheRequestedProfile) {
  RuntimeCodecCapability capability = cell(RuntimeVideoCodec::hevc, RuntimeCodecOperation::decode, 2, 0);
  capability.profile.rtp = true;
  capability.observation.profile.fps = 30;  // what ran differs from what was asked
  capability.observation.validated = 0x1F;
  // "support" is the effective result, so a stored 2 with 0x1F reads "Unknown", while "validated"
  // is the raw number, 31. The frame rate is the requested 60, not the observed 30. rtp was set to
  // true above, yet no key reports it.
  EXPECT_EQ(capability.json(), Json::parse(R"({
    "gpuId": "gpu-a", "gpu": "Test GPU", "backend": "VideoToolbox", "codec": "hevc", "operation": "decode",
    "support": "Unknown", "reason": "probe passed", "hardware": false, "validated": 31,
    "width": 1920, "height": 1080, "fps": 60, "bitDepth": 8, "bitrate": 20000000,
    "lowLatency": true, "hdr": false, "chroma444": false})"));
}

TEST(RuntimeCodecMatrix, FlagsOfUsableCells) {
  using enum RuntimeVideoCodec;
  const auto encode = RuntimeCodecOperation::encode;
  RuntimeCodecMatrix matrix{{cell(h264, encode), cell(hevc, encode), cell(av1, RuntimeCodecOperation::decode)}, k1080p60};
  // H.264 (0x0002) and HEVC (0x0008) add up to 0x000A. The AV1 cell is a decoder, so its bit shows
  // up only in the decode query.
  EXPECT_EQ(matrix.flags(encode, std::nullopt, false), 0x000A);
  EXPECT_EQ(matrix.flags(RuntimeCodecOperation::decode, std::nullopt, false), 0x0100);

  matrix.entries.push_back(cell(av1, encode, 2, 0, "gpu-b"));  // software
  // The software cell adds AV1: 0x000A with 0x0100 is 0x010A. Asking for hardware only takes it
  // away again, and a GPU without cells gives 0.
  EXPECT_EQ(matrix.flags(encode, std::nullopt, false), 0x010A);
  EXPECT_EQ(matrix.flags(encode, std::nullopt, true), 0x000A);
  EXPECT_EQ(matrix.flags(encode, std::string("gpu-b"), false), 0x0100);
  EXPECT_EQ(matrix.flags(encode, std::string("gpu-c"), false), 0);

  RuntimeCodecMatrix other = matrix;
  // The cells stay the same; changing the profile the matrix answers for is enough to clear the
  // bits.
  other.profile.fps = 30;  // no cell observed 30 fps
  EXPECT_EQ(other.flags(encode, std::nullopt, false), 0);
}

// "available" has three values: true once a supported encode cell exists, false when there are
// encode cells and all are refused, and null when nothing is known or a cell is undecided.
TEST(RuntimeCodecMatrix, ResponseSummaries) {
  using enum RuntimeVideoCodec;
  const auto encode = RuntimeCodecOperation::encode;
  const auto summary = [](const RuntimeCodecMatrix& matrix, std::size_t index) {
    return matrix.response()["encoders"][index];
  };
  RuntimeCodecMatrix matrix{{cell(h264, encode, 1), cell(h264, encode, 1), cell(hevc, RuntimeCodecOperation::decode)},
                            k1080p60};
  EXPECT_EQ(summary(matrix, 0), Json::parse(R"({"codec": "h264", "available": false, "support": "Unsupported",
                                                "maxWidth": 0, "maxHeight": 0, "sizes": {}})"));
  // A decode cell does not count for the encoder summary; no cell at all is unknown.
  EXPECT_EQ(summary(matrix, 1), Json::parse(R"({"codec": "hevc", "available": null, "support": "Unknown",
                                                "maxWidth": 0, "maxHeight": 0, "sizes": {}})"));
  EXPECT_EQ(summary(matrix, 2)["codec"], "av1");
  EXPECT_EQ(summary(matrix, 2)["available"], nullptr);

  // One undecided cell beside the two refusals withdraws the firm no, so "available" goes from
  // false to null.
  matrix.entries.push_back(cell(h264, encode, 0));
  EXPECT_EQ(summary(matrix, 0)["available"], nullptr);
  EXPECT_EQ(summary(matrix, 0)["support"], "Unknown");

  // One supported cell outweighs the two refusals and the unknown, and its size now appears under
  // "sizes".
  matrix.entries.push_back(cell(h264, encode));
  EXPECT_EQ(summary(matrix, 0)["available"], true);
  EXPECT_EQ(summary(matrix, 0)["support"], "Supported");
  EXPECT_EQ(summary(matrix, 0)["sizes"], Json::parse(R"({"1920x1080": true})"));

  const Json response = matrix.response();
  EXPECT_EQ(response["videoCodecMatrix"].size(), matrix.entries.size());
  // Index 2 is the HEVC decode cell: the encoder summary passed over it, but the per-cell list
  // carries it.
  EXPECT_EQ(response["videoCodecMatrix"][2], matrix.entries[2].json());
  EXPECT_EQ(response["rtpH264High"], false);
}

TEST(RuntimeCodecMatrix, StoredFormRoundTrips) {
  using enum RuntimeVideoCodec;
  RuntimeCodecMatrix matrix{{cell(h264, RuntimeCodecOperation::encode), cell(av1, RuntimeCodecOperation::decode, 1, 0)},
                            k1080p60};
  const Json stored = matrix;
  // Here the key is "gpuID", where the report dictionary writes "gpuId", and "hardware" is the
  // number 1, not a Boolean. 63 is 0x3F.
  EXPECT_EQ(stored["entries"][0], Json::parse(R"({
    "gpuID": "gpu-a", "gpu": "Test GPU", "backend": "VideoToolbox", "reason": "probe passed", "codec": 2,
    "operation": "encode", "support": 2, "validated": 63, "hardware": 1,
    "profile": {"width": 1920, "height": 1080, "fps": 60, "bitDepth": 8, "bitrate": 20000000,
                "lowLatency": true, "hdr": false, "chroma444": false, "rtp": false}})"));
  // Goes through text, not just the JSON value, so the number types must survive writing and
  // parsing as well.
  EXPECT_EQ(platform::parseJson(stored.dump()).get<RuntimeCodecMatrix>(), matrix);

  // The observed profile is not stored: it comes back as the requested one.
  RuntimeCodecMatrix ranElsewhere = matrix;
  // Before storing, the observed 30 fps does not match the requested 60, so the cell is not
  // usable; after the reload the two agree and it is.
  ranElsewhere.entries[0].observation.profile.fps = 30;
  const auto reloaded = Json(ranElsewhere).get<RuntimeCodecMatrix>();
  EXPECT_EQ(reloaded.entries[0].observation.profile.fps, 60u);
  EXPECT_TRUE(reloaded.entries[0].usable(k1080p60));
}

// A single bad member makes the whole read throw; the matrix does not come back with the bad cell
// left out.
TEST(RuntimeCodecMatrix, BadStoredCellsFailTheWholeMatrix) {
  const Json good = RuntimeCodecMatrix{{cell(RuntimeVideoCodec::h264, RuntimeCodecOperation::encode)}, k1080p60};
  struct Row {
    const char* name;
    const char* pointer;
    std::optional<Json> value;  // none: remove the member
  };
  // 256 and -1 are valid integers but do not fit the 8-bit hardware and 32-bit validated fields.
  // They must be refused and not cut down: 256 reduced to 8 bits would be 0 and read as software.
  const Row rows[] = {
      {"codec 5", "/entries/0/codec", Json(5)},
      {"codec as name", "/entries/0/codec", Json("h264")},
      {"without hardware", "/entries/0/hardware", std::nullopt},
      {"hardware 256", "/entries/0/hardware", Json(256)},
      {"validated -1", "/entries/0/validated", Json(-1)},
      {"support as text", "/entries/0/support", Json("Supported")},
      {"operation capitalised", "/entries/0/operation", Json("Encode")},
      {"without reason", "/entries/0/reason", std::nullopt},
      {"profile without rtp", "/entries/0/profile/rtp", std::nullopt},
      {"matrix profile without rtp", "/profile/rtp", std::nullopt},
      {"entries not a list", "/entries", Json::object()},
      {"without entries", "/entries", std::nullopt},
  };
  for (const Row& row : rows) {
    Json json = good;
    const Json::json_pointer pointer(row.pointer);
    if (row.value) {
      json[pointer] = *row.value;
    } else {
      // A member can be removed only through its parent, so the pointer is split into the parent
      // and the last key.
      json[pointer.parent_pointer()].erase(pointer.back());
    }
    EXPECT_THROW(json.get<RuntimeCodecMatrix>(), platform::JsonError) << row.name;
  }
}

// ---------------------------------------------------------------- decoder probe frames

TEST(CodecProbeOutput, AcceptsOnlyFramesOfTheProfile) {
  RuntimeCodecProfile tenBit = k1080p60;
  tenBit.bitDepth = 10;
  const auto frame = [](platform::FourCC format, int width = 1920, int height = 1080) {
    return platform::PixelBuffer::create(format, width, height);
  };
  // Has the right format and size, so the full-range mark is the only thing that can get it
  // refused.
  platform::PixelBuffer fullRange = frame(platform::kPixelFormat420v);
  fullRange.attachments().fullRange = true;
  struct Row {
    const char* name;
    std::optional<RuntimeCodecProfile> profile;
    platform::PixelBuffer buffer;
    std::int32_t status;
    bool accepted;
  };
  // A frame is accepted only with a profile to compare against, status 0, the pixel format for the
  // bit depth (420v for 8, x420 for 10), the exact size and no full-range mark. Each refused row
  // breaks one of these.
  const Row rows[] = {
      {"8-bit frame", k1080p60, frame(platform::kPixelFormat420v), 0, true},
      {"10-bit frame", tenBit, frame(platform::kPixelFormatX420), 0, true},
      {"8-bit frame for a 10-bit profile", tenBit, frame(platform::kPixelFormat420v), 0, false},
      {"10-bit frame for an 8-bit profile", k1080p60, frame(platform::kPixelFormatX420), 0, false},
      {"full range", k1080p60, fullRange, 0, false},
      {"other size", k1080p60, frame(platform::kPixelFormat420v, 1280, 720), 0, false},
      {"failed status", k1080p60, frame(platform::kPixelFormat420v), -12909, false},
      {"no frame", k1080p60, platform::PixelBuffer(), 0, false},
      {"no profile", std::nullopt, frame(platform::kPixelFormat420v), 0, false},
  };
  for (const Row& row : rows) {
    // Each row needs its own output, because one refused frame would spoil the rows after it.
    CodecProbeOutput output(row.profile);
    output.receiveImage(row.buffer, row.status);
    // The semaphore is released for refused frames too, so a waiting probe wakes up on failure as
    // well.
    EXPECT_TRUE(output.ready().try_acquire()) << row.name;
    EXPECT_EQ(output.accepted(), row.accepted) << row.name;
  }
}

TEST(CodecProbeOutput, OneBadFrameSpoilsTheProbe) {
  CodecProbeOutput output(k1080p60);
  const auto good = platform::PixelBuffer::create(platform::kPixelFormat420v, 1920, 1080);
  output.receiveImage(good, 0);
  // The image is good and only the status is not 0. The good frame that follows does not restore
  // acceptance.
  output.receiveImage(good, 1);
  output.receiveImage(good, 0);
  EXPECT_FALSE(output.accepted());
  // Each received frame, good or bad, adds one permit: three frames allow three acquisitions, and
  // the fourth must fail.
  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(output.ready().try_acquire()) << frame;
  EXPECT_FALSE(output.ready().try_acquire());
}

}  // namespace
}  // namespace zyl::host
