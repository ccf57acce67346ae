// The receiver's value records: settings to media preference, capability
// normalising and its document, detection from published decode results,
// runtime state words, decisions and camera invitation expiry.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "stream-core/control/impl/receiver_capabilities_answer.hpp"
#include "stream-core/protocol/receiver_streaming_settings.hpp"
#include "stream-core/device-services/camera_invitation.hpp"
#include "stream-core/device-services/incoming_stream_decision.hpp"
#include "stream-core/local/incoming_stream_request.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"

namespace zyl::core {
namespace {

using platform::Json;
using Words = std::array<std::uint32_t, 8>;

// Baseline that the settings tests start from: fixed size, fixed bitrate of 20, codec h264. The
// initialisation is positional, so a field added or moved in the struct shifts every value after
// it. Just one boolean is true, the twelfth value, and the JSON test depends on that.
ZYLReceiverStreamingSettings settings() {
  return ZYLReceiverStreamingSettings{1920, 1080, 60, 20, false, false, "h264", false,
                                      false, 2, false, true, false, false, false, "latency"};
}

// Reading the eight words by the rows below: fixed-size flag, width, height, frame rate, codec (0
// automatic, 2 h264, 3 hevc, 4 av1), fixed-bitrate flag, bitrate, and a last word that is 0 in
// every row.
TEST(ReceiverRecordsSettings, MediaPreferenceTable) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything; each one
    // edits the settings through the reference it is given.
    void (*change)(ZYLReceiverStreamingSettings&);
    Words words;
  };
  // Numbers are clamped to the unsigned 32-bit range, not truncated. A width of 4294967296 would
  // become 0 if its low bits were kept, but 4294967295 is expected; a height of -1 becomes 0. The
  // two automatic flags differ: automatic size clears its flag and keeps width and height, while
  // automatic bitrate clears both its flag and the value.
  const Case cases[] = {
      {"fixed everything", [](auto&) {}, {1, 1920, 1080, 60, 2, 1, 20, 0}},
      {"codec compared exactly", [](auto& s) { s.codec = "H264"; }, {1, 1920, 1080, 60, 0, 1, 20, 0}},
      {"hevc", [](auto& s) { s.codec = "hevc"; }, {1, 1920, 1080, 60, 3, 1, 20, 0}},
      {"av1", [](auto& s) { s.codec = "av1"; }, {1, 1920, 1080, 60, 4, 1, 20, 0}},
      {"unknown codec is automatic", [](auto& s) { s.codec = "vp9"; }, {1, 1920, 1080, 60, 0, 1, 20, 0}},
      {"negative fixed bitrate", [](auto& s) { s.bitrateMbps = -5; }, {1, 1920, 1080, 60, 2, 1, 0, 0}},
      {"automatic bitrate drops the value",
       [](auto& s) {
         // The value is set to 50 as well, so the expected 0 shows that the number is discarded
         // and not merely left at the baseline 20.
         s.automaticBitrate = true;
         s.bitrateMbps = 50;
       },
       {1, 1920, 1080, 60, 2, 0, 0, 0}},
      {"huge bitrate", [](auto& s) { s.bitrateMbps = 1LL << 40; }, {1, 1920, 1080, 60, 2, 1, 4'294'967'295u, 0}},
      {"automatic size still carries the numbers", [](auto& s) { s.automaticResolution = true; },
       {0, 1920, 1080, 60, 2, 1, 20, 0}},
      {"width above 32 bits", [](auto& s) { s.width = 4'294'967'296; }, {1, 4'294'967'295u, 1080, 60, 2, 1, 20, 0}},
      {"negative height and rate",
       [](auto& s) {
         s.height = -1;
         s.framesPerSecond = -60;
       },
       {1, 1920, 0, 0, 2, 1, 20, 0}},
  };
  for (const auto& c : cases) {
    // A fresh baseline for every row, so that one row's change cannot leak into the next.
    auto s = settings();
    c.change(s);
    EXPECT_EQ(s.mediaPreference().words, c.words) << c.name;
  }
}

// Compares the whole key set, so an added member fails the test just as a missing or renamed one
// does. The wire names are not always the field names: framesPerSecond is written as "fps" and
// bitrateMbps as "bitrate".
TEST(ReceiverRecordsSettings, JsonHasTheSixteenMembersUnderTheirWireNames) {
  const Json json = settings().json();
  std::set<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"width", "height", "fps", "bitrate", "automaticBitrate",
                                         "automaticResolution", "codec", "hdr", "stretch", "audioChannels",
                                         "playAudioOnPc", "touchscreenTrackpad", "desktopMouse", "unlockFps",
                                         "fullRange", "framePacing"}));
  EXPECT_TRUE(json["fps"].is_number_integer());
  EXPECT_TRUE(json["bitrate"].is_number_integer());
  // This is the only flag that is true in the baseline, so swapping it with another boolean when
  // the document is built would show up here.
  EXPECT_EQ(json["touchscreenTrackpad"], true);
}

// Shortens the constructor call for the tests, which mostly vary codecs, HDR and the display. The
// constructor does the normalising, so the object returned may already differ from the arguments.
ZYLReceiverMediaCapabilities caps(bool h264, bool hevc, bool av1, bool hdr, std::int64_t width, std::int64_t height,
                                  std::int64_t refresh, std::int64_t channels = 2) {
  return ZYLReceiverMediaCapabilities(h264, hevc, av1, false, hdr, width, height, refresh, channels, false, false);
}

// HDR survives only together with HEVC or AV1, negative sizes become 0, and refresh is held within
// 1 to 240. Channel counts drop to a supported layout instead of being clamped: 7 gives 6, 12
// gives 8, and 1 or -6 gives the minimum of 2.
TEST(ReceiverRecordsCapabilities, ConstructorKeepsEveryFieldInItsRange) {
  struct Case {
    const char* name;
    // Holds the object after construction, so the values are already normalised when the table is
    // built and the loop only has to read them back.
    ZYLReceiverMediaCapabilities given;
    bool hdr;
    std::int64_t width, height, refresh, channels;
  };
  const Case cases[] = {
      {"hdr without HEVC or AV1", caps(true, false, false, true, 1920, 1080, 60), false, 1920, 1080, 60, 2},
      {"hdr with HEVC", caps(false, true, false, true, 1920, 1080, 60), true, 1920, 1080, 60, 2},
      {"hdr with AV1", caps(false, false, true, true, 1920, 1080, 60), true, 1920, 1080, 60, 2},
      {"negative sizes", caps(true, false, false, false, -1, -1080, 60), false, 0, 0, 60, 2},
      {"refresh 0", caps(true, false, false, false, 1, 1, 0), false, 1, 1, 1, 2},
      {"refresh 300", caps(true, false, false, false, 1, 1, 300), false, 1, 1, 240, 2},
      {"7 channels", caps(true, false, false, false, 1, 1, 60, 7), false, 1, 1, 60, 6},
      {"1 channel", caps(true, false, false, false, 1, 1, 60, 1), false, 1, 1, 60, 2},
      {"12 channels", caps(true, false, false, false, 1, 1, 60, 12), false, 1, 1, 60, 8},
      {"8 channels", caps(true, false, false, false, 1, 1, 60, 8), false, 1, 1, 60, 8},
      {"negative channels", caps(true, false, false, false, 1, 1, 60, -6), false, 1, 1, 60, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.given.hdrSupported, c.hdr);
    EXPECT_EQ(c.given.displayWidth, c.width);
    EXPECT_EQ(c.given.displayHeight, c.height);
    EXPECT_EQ(c.given.maximumRefreshRate, c.refresh);
    EXPECT_EQ(c.given.maximumAudioChannels, c.channels);
  }
  // The default is what the constructor makes of nothing.
  EXPECT_EQ(ZYLReceiverMediaCapabilities(), caps(false, false, false, false, 0, 0, 0, 0));
}

// Collects the size and rate keys that are switched on. "supported" is left out so that a result
// can be compared with a list of modes alone; keys present with the value false are dropped, which
// is why keysOf is needed to check presence.
std::set<std::string> trueKeys(const Json& entry) {
  std::set<std::string> keys;
  for (const auto& [key, value] : entry.items())
    if (key != "supported" && value == true) keys.insert(key);
  return keys;
}

std::set<std::string> keysOf(const Json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

TEST(ReceiverRecordsCapabilities, DocumentHasTheTwelveMembers) {
  auto c = caps(true, true, false, true, 2560, 1440, 60, 6);
  // Set on the finished object because caps() has no parameter for it; the document must then
  // report the field as it stands.
  c.avc444Supported = true;
  const Json json = c.json();
  EXPECT_EQ(keysOf(json), (std::set<std::string>{"device", "manufacturer", "h264", "hevc", "av1", "avc444",
                                                 "hdr10Display", "directMedia", "display", "audio", "hevcHdr",
                                                 "av1Hdr"}));
  EXPECT_EQ(json["device"], "Linux");
  EXPECT_EQ(json["manufacturer"], "Linux");
  EXPECT_EQ(json["avc444"], true);
  EXPECT_EQ(json["hdr10Display"], true);
  EXPECT_EQ(json["directMedia"], false);
  EXPECT_EQ(json["display"], (Json{{"width", 2560}, {"height", 1440}, {"maxRefreshRate", 60.0}}));
  // The number types are checked apart from the values, because a reader may treat 60 and 60.0
  // differently: the refresh rate is written as a floating-point number, width as an integer.
  EXPECT_TRUE(json["display"]["maxRefreshRate"].is_number_float());
  EXPECT_TRUE(json["display"]["width"].is_number_integer());
  EXPECT_EQ(json["audio"], (Json{{"pcmMaxChannels", 6}}));
  EXPECT_EQ(json["hevc"]["supported"], true);
  EXPECT_EQ(json["hevcHdr"]["supported"], true);
  EXPECT_EQ(json["av1"]["supported"], false);
  EXPECT_EQ(json["av1Hdr"]["supported"], false);
  // An unsupported codec still has its entry, but with no mode switched on.
  EXPECT_EQ(trueKeys(json["av1"]), std::set<std::string>{});
  // The HDR entry follows the same display limits as the plain codec entries, so with HEVC and HDR
  // both present its modes equal those of h264.
  EXPECT_EQ(trueKeys(json["hevcHdr"]), trueKeys(json["h264"]));
}

// Separates two questions: which keys exist, decided by the refresh rate, and which are true,
// decided by codec support, display size and refresh rate. A 720p display at 144 Hz therefore has
// the key p1080_144, but its value is false.
TEST(ReceiverRecordsCapabilities, CodecEntryKeysAndFlagsTable) {
  // The 13 keys present at any refresh rate in the table: "supported" plus six sizes at 30 and 60.
  // They remain on a 30 Hz display, where the 60 keys are merely false.
  const std::set<std::string> standard{"supported", "p360_30", "p360_60", "p480_30", "p480_60",
                                       "p720_30",   "p720_60", "p1080_30", "p1080_60", "p1440_30",
                                       "p1440_60",  "p4k_30",  "p4k_60"};
  // Expected keys for a fast display. Rates above 60 are added for the four sizes up to 1080 only,
  // so 1440 and 4k never gain a key such as p4k_120.
  const auto with = [&](std::initializer_list<int> rates) {
    auto keys = standard;
    for (const char* size : {"360", "480", "720", "1080"})
      for (const int rate : rates) keys.insert("p" + std::string(size) + "_" + std::to_string(rate));
    return keys;
  };
  // Builds the expected true keys as every pairing of the given sizes and rates. When fast rates
  // stop at a smaller size than 30 and 60 do, two such sets are needed and both() joins them.
  const auto upTo = [](std::initializer_list<const char*> sizes, std::initializer_list<int> rates) {
    std::set<std::string> keys;
    for (const char* size : sizes)
      for (const int rate : rates) keys.insert("p" + std::string(size) + "_" + std::to_string(rate));
    return keys;
  };
  const auto both = [](std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  // Deduced as an initializer_list of const char*, which is the parameter type of upTo; a vector
  // or array would not be accepted there.
  const auto allSizes = {"360", "480", "720", "1080", "1440", "4k"};
  struct Case {
    const char* name;
    ZYLReceiverMediaCapabilities caps;
    std::set<std::string> keys;
    std::set<std::string> trueKeys;
  };
  // The size test ignores orientation, so 1080x1920 gets the same modes as 1920x1080, and it is
  // exact: a height of 1079 loses both 1080 modes. Extra keys come in steps at 90, 120, 144 and
  // 240, so 61 Hz adds none.
  const Case cases[] = {
      {"1080p 60 Hz", caps(true, false, false, false, 1920, 1080, 60), standard,
       upTo({"360", "480", "720", "1080"}, {30, 60})},
      {"1080p portrait", caps(true, false, false, false, 1080, 1920, 60), standard,
       upTo({"360", "480", "720", "1080"}, {30, 60})},
      {"one pixel short of 1080p", caps(true, false, false, false, 1920, 1079, 60), standard,
       upTo({"360", "480", "720"}, {30, 60})},
      {"4k at 30 Hz", caps(true, false, false, false, 3840, 2160, 30), standard, upTo(allSizes, {30})},
      {"4k at 120 Hz", caps(true, false, false, false, 3840, 2160, 120), with({90, 120}),
       both(upTo(allSizes, {30, 60}), upTo({"360", "480", "720", "1080"}, {90, 120}))},
      {"720p at 144 Hz", caps(true, false, false, false, 1280, 720, 144), with({90, 120, 144}),
       upTo({"360", "480", "720"}, {30, 60, 90, 120, 144})},
      {"1440p at 240 Hz", caps(true, false, false, false, 2560, 1440, 240), with({90, 120, 144, 240}),
       both(upTo({"360", "480", "720", "1080", "1440"}, {30, 60}),
            upTo({"360", "480", "720", "1080"}, {90, 120, 144, 240}))},
      {"61 Hz adds no key", caps(true, false, false, false, 1920, 1080, 61), standard,
       upTo({"360", "480", "720", "1080"}, {30, 60})},
      {"codec not supported", caps(false, false, false, false, 3840, 2160, 240), with({90, 120, 144, 240}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json entry = c.caps.json()["h264"];
    EXPECT_EQ(keysOf(entry), c.keys);
    EXPECT_EQ(trueKeys(entry), c.trueKeys);
  }
  // The counts follow from the key rules: 1 + 6 × 2 = 13 at 60 Hz, and at 120 Hz the rates 90 and
  // 120 on four sizes add 8, giving 21.
  EXPECT_EQ(caps(true, false, false, false, 1920, 1080, 60).json()["h264"].size(), 13u);
  EXPECT_EQ(caps(true, false, false, false, 1920, 1080, 120).json()["h264"].size(), 21u);
}

// The display is large and fast enough for many modes, so only the HDR flag cleared by the
// constructor can explain the empty result.
TEST(ReceiverRecordsCapabilities, HdrWithoutHevcOrAv1ReportsEveryHdrSizeFalse) {
  const Json json = caps(true, false, false, true, 3840, 2160, 120).json();
  EXPECT_EQ(json["hdr10Display"], false);
  for (const char* entry : {"hevcHdr", "av1Hdr"}) {
    EXPECT_EQ(json[entry]["supported"], false) << entry;
    EXPECT_EQ(trueKeys(json[entry]), std::set<std::string>{}) << entry;
  }
}

// Passes the written document through the control client's reader, so a key renamed on one side
// only is caught here.
TEST(ReceiverRecordsCapabilities, TheControlClientReadsTheDocument) {
  const auto c = caps(true, false, false, false, 1920, 1080, 60);
  const auto read = ZYLControlClient::readReceiverCapabilities(c.json());
  EXPECT_TRUE(read.h264Supported);
  EXPECT_TRUE(read.supports720p60);
  EXPECT_TRUE(read.supports1080p60);
  EXPECT_EQ(read.displayWidth, 1920);
  EXPECT_EQ(read.displayHeight, 1080);
  EXPECT_EQ(read.maximumRefreshRate, 60.0);
}

// The default profile is the probe profile, the one detected() looks for, so a row counts towards
// detection unless a test changes something. rtpH264High is left unset, and its mere presence
// matters to the matching.
ZYLDeviceCodecResult row(std::uint32_t codec, const char* operation, const char* support,
                         ZYLDeviceCodecProfile profile = ZYLReceiverMediaCapabilities::probeProfile()) {
  ZYLDeviceCodecResult result;
  result.codec = codec;
  result.operation = operation;
  result.support = support;
  result.reason = "probe";
  result.profile = profile;
  return result;
}

// Each test publishes its own inventory rows and leaves none behind.
class ReceiverRecordsDetected : public ::testing::Test {
 protected:
  // The publication is static state shared by the whole process. Clearing it before each test
  // gives a known start, and clearing it again afterwards keeps rows from reaching other tests.
  void SetUp() override { ZYLDeviceCodecCapabilities::publish(std::nullopt); }
  void TearDown() override { ZYLDeviceCodecCapabilities::publish(std::nullopt); }

  static void publish(std::vector<ZYLDeviceCodecResult> rows) {
    ZYLDeviceCodecCapabilities::publish(ZYLDeviceCodecCapabilities::Snapshot{"gen-1", std::move(rows)});
  }
};

// A codec counts as detected when at least one row has operation "Decode", support "Supported" in
// exactly that spelling, the probe profile and no RTP High marking. Codec numbers 2, 3 and 4 stand
// for H.264, HEVC and AV1. Row order is irrelevant, and an earlier "Unsupported" row does not veto
// a later supported one.
TEST_F(ReceiverRecordsDetected, CodecsFromDecodeRowsTable) {
  auto other = ZYLReceiverMediaCapabilities::probeProfile();
  // The "another profile" row only proves something while the probe profile is not itself
  // 1280x720.
  other.width = 1280;
  other.height = 720;
  auto rtpHigh = row(2, "Decode", "Supported");
  rtpHigh.rtpH264High = true;
  struct Case {
    const char* name;
    std::vector<ZYLDeviceCodecResult> rows;
    bool h264, hevc, av1;
  };
  const Case cases[] = {
      {"one HEVC decode row", {row(3, "Decode", "Supported")}, false, true, false},
      {"all three", {row(4, "Decode", "Supported"), row(2, "Decode", "Supported"), row(3, "Decode", "Supported")},
       true, true, true},
      {"an encode row", {row(3, "Encode", "Supported")}, false, false, false},
      {"support in lower case", {row(3, "Decode", "supported")}, false, false, false},
      {"unsupported", {row(2, "Decode", "Unsupported")}, false, false, false},
      {"another profile", {row(2, "Decode", "Supported", other)}, false, false, false},
      {"the RTP High-profile row", {rtpHigh}, false, false, false},
      {"unsupported then supported", {row(4, "Decode", "Unsupported"), row(4, "Decode", "Supported")}, false, false,
       true},
      {"no rows", {}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.rows);
    const auto detected = ZYLReceiverMediaCapabilities::detected(1920, 1080, 60, false, 2, false);
    EXPECT_EQ(detected.h264Supported, c.h264);
    EXPECT_EQ(detected.hevcSupported, c.hevc);
    EXPECT_EQ(detected.av1Supported, c.av1);
  }
}

TEST_F(ReceiverRecordsDetected, NormalisesTheDisplayAndNeedsHevcOrAv1ForHdr) {
  // HDR is requested here, yet the expected record has it off: with no codec published, the
  // constructor's HDR rule applies to detected values too.
  EXPECT_EQ(ZYLReceiverMediaCapabilities::detected(1920, 1080, 60, true, 8, true),
            ZYLReceiverMediaCapabilities(false, false, false, false, false, 1920, 1080, 60, 8, true, false))
      << "no publication, no codec";

  publish({row(2, "Decode", "Supported")});
  EXPECT_FALSE(ZYLReceiverMediaCapabilities::detected(1920, 1080, 60, true, 2, false).hdrSupported);

  // AV1 is now published, so the HDR request holds. The same call shows the ranges at work: width
  // -3 becomes 0, refresh 500 becomes 240 and 7 channels become 6.
  publish({row(2, "Decode", "Supported"), row(4, "Decode", "Supported")});
  EXPECT_EQ(ZYLReceiverMediaCapabilities::detected(-3, 2160, 500, true, 7, false),
            ZYLReceiverMediaCapabilities(true, false, true, false, true, 0, 2160, 240, 6, false, false));
  // Still uses the rows published just above, so AV1 is available; HDR is off purely because the
  // caller did not ask for it.
  EXPECT_FALSE(ZYLReceiverMediaCapabilities::detected(3840, 2160, 60, false, 2, false).hdrSupported);
}

// Encode rows are matched against the profile as given, decode rows against its decoderProfile()
// form. Support is not a filter: the last row is "Unsupported" and is still returned, so callers
// must check that field themselves.
TEST_F(ReceiverRecordsDetected, ResultsKeepTheRowsOfOneProfileInOrder) {
  const auto profile = ZYLDeviceCodecProfile{1280, 720, 30, 8, 10'000'000, true, false, false, 2, false};
  const auto decodeForm = profile.decoderProfile();
  auto otherBitrate = decodeForm;
  otherBitrate.bitrate = 20'000'000;
  auto rtpHigh = row(2, "Decode", "Supported", decodeForm);
  rtpHigh.rtpH264High = false;  // present, even when false

  EXPECT_EQ(ZYLDeviceCodecCapabilities::results(profile), std::vector<ZYLDeviceCodecResult>{}) << "no publication";

  const std::vector<ZYLDeviceCodecResult> rows{
      row(3, "Encode", "Supported", profile),
      row(2, "Decode", "Supported", decodeForm),
      row(2, "Decode", "Supported", profile),       // a decode row in the encoder's form
      row(2, "Encode", "Supported", decodeForm),    // an encode row in the decoder's form
      row(4, "Decode", "Supported", otherBitrate),  // same media, other bitrate
      rtpHigh,
      row(4, "Decode", "Unsupported", decodeForm),
  };
  // Rows 0, 1 and 6 should remain, in published order. Rows 2 and 3 have the wrong form for their
  // operation, row 4 differs in bitrate, and row 5 is dropped because rtpH264High holds a value.
  publish(rows);
  EXPECT_EQ(ZYLDeviceCodecCapabilities::results(profile),
            (std::vector<ZYLDeviceCodecResult>{rows[0], rows[1], rows[6]}));
}

TEST(ReceiverRecordsRuntimeState, RawValuesBothWays) {
  const std::pair<ZYLReceiverRuntimeState, const char*> states[] = {
      {ZYLReceiverRuntimeState::starting, "starting"},
      {ZYLReceiverRuntimeState::ready, "ready"},
      {ZYLReceiverRuntimeState::streaming, "streaming"},
      {ZYLReceiverRuntimeState::error, "error"},
  };
  for (const auto& [state, text] : states) {
    EXPECT_EQ(rawValue(state), text);
    EXPECT_EQ(receiverRuntimeStateFromRawValue(text), state) << text;
  }
  // Parsing is an exact match: a capital letter, an empty string, a trailing space or an unknown
  // word gives nullopt, not a fallback state.
  for (const char* other : {"Ready", "", "ready ", "stopped"})
    EXPECT_EQ(receiverRuntimeStateFromRawValue(other), std::nullopt) << other;
}

TEST(ReceiverRecordsDecision, EqualityComparesCaseAndPayload) {
  using D = ZYLIncomingStreamDecision;
  EXPECT_EQ(D::busy("Desk"), D::busy("Desk"));
  EXPECT_NE(D::busy("Desk"), D::busy("Laptop"));
  EXPECT_NE(D::busy("x"), D::rejected("x"));
  EXPECT_EQ(D::rejected("unsupported_codec"), D::rejected("unsupported_codec"));
  // Neither decision carries any text, so only the case tells them apart; comparing the payload
  // alone would make them equal.
  EXPECT_NE(D::rejected(""), D::accepted());
  EXPECT_EQ(D::accepted(), D::accepted());

  EXPECT_EQ(D::busy("Desk").kind(), D::Case::busy);
  EXPECT_EQ(D::busy("Desk").activeHost(), "Desk");
  // Asking for the payload of another case gives an empty string instead of failing. Since
  // rejected("") is also possible, callers should look at kind() and not infer the case from an
  // empty reason.
  EXPECT_EQ(D::busy("Desk").reason(), "");
  EXPECT_EQ(D::rejected("denied").reason(), "denied");
  EXPECT_EQ(D::rejected("denied").activeHost(), "");
}

TEST(ReceiverRecordsCameraInvitation, ExpiresAtItsEndAndAfter) {
  using std::chrono::seconds;
  // The current time is passed to isExpired, so the test picks its own instants and never waits or
  // reads a clock.
  const platform::Nanoseconds created = seconds(1000);
  // The last member is an absolute end time, not a duration, so whoever creates an invitation must
  // add the lifetime to the creation time.
  ZYLCameraInvitation invitation{"0123456789abcdef0123456789abcdef", "Desk", "192.168.1.4", "ab12",
                                 created + ZYLCameraInvitation::lifetime};
  EXPECT_EQ(ZYLCameraInvitation::lifetime, seconds(60));
  EXPECT_FALSE(invitation.isExpired(created));
  // The end itself is already expired: created at 1000 s, the invitation is valid until one
  // nanosecond before 1060 s and expired at exactly 1060 s.
  EXPECT_FALSE(invitation.isExpired(created + seconds(60) - platform::Nanoseconds(1)));
  EXPECT_TRUE(invitation.isExpired(created + seconds(60)));
  EXPECT_TRUE(invitation.isExpired(created + seconds(61)));
}

}  // namespace
}  // namespace zyl::core
