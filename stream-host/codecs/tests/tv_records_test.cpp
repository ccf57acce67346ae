/*
 * Checks the records a host keeps about a TV receiver: its decoder and display capabilities,
 * benchmark results and the recovery probe report. The capability tests go from the lookup of a
 * single mode flag, through the automatic codec choice, to the sentence that tells a user why a
 * profile cannot play. Mode flags have three states, true, false and absent, and much of the code
 * here guards the rule that absent means no objection. The JSON tests then hold decoding to the
 * same three states and require malformed documents to be rejected as a whole. Small builders
 * supply the records, and tables list the boundary cases.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/codecs/recovery_probe_report.hpp"
#include "stream-host/codecs/tv_benchmark.hpp"
#include "stream-host/codecs/tv_capability.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using ModeFlag = std::optional<bool> TVDecoderCapability::*;

// Four size classes times four rate buckets, 16 flags. onlyMode() walks this list, so a flag
// missing from it would stay absent there instead of becoming false.
const ModeFlag kAllFlags[] = {
    &TVDecoderCapability::supports720p30,   &TVDecoderCapability::supports720p60,
    &TVDecoderCapability::supports720p120,  &TVDecoderCapability::supports720p144,
    &TVDecoderCapability::supports1080p30,  &TVDecoderCapability::supports1080p60,
    &TVDecoderCapability::supports1080p120, &TVDecoderCapability::supports1080p144,
    &TVDecoderCapability::supports1440p30,  &TVDecoderCapability::supports1440p60,
    &TVDecoderCapability::supports1440p120, &TVDecoderCapability::supports1440p144,
    &TVDecoderCapability::supports4K30,     &TVDecoderCapability::supports4K60,
    &TVDecoderCapability::supports4K120,    &TVDecoderCapability::supports4K144,
};

// A decoder that declares every mode unsupported except `only`.
TVDecoderCapability onlyMode(ModeFlag only) {
  TVDecoderCapability decoder;
  decoder.supported = true;
  // Every listed flag gets a value: true for the wanted one, false for the others. A lookup that
  // lands in the wrong bucket therefore reads false and fails the test, where an absent flag would
  // give no clear signal.
  for (const ModeFlag flag : kAllFlags) decoder.*flag = flag == only;
  return decoder;
}

StreamProfile profileOf(std::int64_t width, std::int64_t height, std::int64_t fps,
                        StreamVideoCodec codec = StreamVideoCodec::h264) {
  // Fields not set here keep the defaults of StreamProfile; tests that need HDR or 4:4:4 set them
  // afterwards.
  StreamProfile profile;
  profile.width = width;
  profile.height = height;
  profile.fps = fps;
  profile.videoCodec = codec;
  return profile;
}

TVCapabilitySnapshot snapshotWith(TVDecoderCapability h264, TVDecoderCapability hevc) {
  // The 4:4:4 decoder and the display stay absent, so neither can be the cause of a limitation
  // unless a test adds it.
  TVCapabilitySnapshot snapshot;
  snapshot.device = "Living Room TV";
  snapshot.apiLevel = 33;
  snapshot.h264 = std::move(h264);
  snapshot.hevc = std::move(hevc);
  return snapshot;
}

TVDecoderCapability supportedSilent() {
  // Supported, but with no mode flags and no maxima, as from a receiver that reports a decoder
  // without details.
  TVDecoderCapability decoder;
  decoder.supported = true;
  return decoder;
}

TEST(TVCapabilityModes, SizeClassAndRateBucket) {
  struct Row {
    std::int64_t width, height, fps;
    ModeFlag flag;
  };
  // Rates round up to the next bucket: 31 goes to 60, 61 to 120, and 121 or 240 to 144, while 0
  // and -5 fall into 30. Either side can raise the size class: 1281x720 already counts as 1080p,
  // 2560x1080 as 1440p and 3000x1000 as 4K. Portrait 720x1280 is classed like 1280x720.
  const Row rows[] = {
      {1280, 720, 30, &TVDecoderCapability::supports720p30},
      {720, 1280, 0, &TVDecoderCapability::supports720p30},
      {1280, 720, -5, &TVDecoderCapability::supports720p30},
      {1281, 720, 60, &TVDecoderCapability::supports1080p60},
      {1920, 1080, 31, &TVDecoderCapability::supports1080p60},
      {1920, 1080, 120, &TVDecoderCapability::supports1080p120},
      {1920, 1080, 121, &TVDecoderCapability::supports1080p144},
      {2560, 1080, 60, &TVDecoderCapability::supports1440p60},
      {2560, 1440, 240, &TVDecoderCapability::supports1440p144},
      {3000, 1000, 30, &TVDecoderCapability::supports4K30},
      {3840, 2160, 61, &TVDecoderCapability::supports4K120},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(onlyMode(row.flag).supports(row.width, row.height, row.fps), true)
        << row.width << "x" << row.height << "@" << row.fps;
    // A silent decoder gives no answer instead of false, so callers can tell an unknown mode from
    // a refused one.
    EXPECT_EQ(supportedSilent().supports(row.width, row.height, row.fps), std::nullopt);
  }
}

TEST(TVCapabilityModes, MaximaAreOrientationFreeAndNeedBoth) {
  TVDecoderCapability decoder = onlyMode(&TVDecoderCapability::supports1080p60);
  decoder.maxWidth = 1920;
  decoder.maxHeight = 1080;
  // The sides are compared by length and not by name, so portrait 1080x1920 fits maxima of
  // 1920x1080. In the next case the shorter side, 1200, is above 1080.
  EXPECT_EQ(decoder.supports(1080, 1920, 60), true);
  EXPECT_EQ(decoder.supports(1920, 1200, 60), false);
  decoder = onlyMode(&TVDecoderCapability::supports4K60);
  // maxHeight stays absent. Were the width applied alone, 3840 would exceed 1920 and the mode
  // would be refused.
  decoder.maxWidth = 1920;
  EXPECT_EQ(decoder.supports(3840, 2160, 60), true) << "one maximum alone sets no limit";
}

TEST(TVCapabilityResolve, AutomaticCodecChoice) {
  TVDecoderCapability hevc4K60 = onlyMode(&TVDecoderCapability::supports4K60);
  TVDecoderCapability hevcNo4K60 = onlyMode(&TVDecoderCapability::supports1080p60);
  TVDecoderCapability hevcUnsupported = supportedSilent();
  hevcUnsupported.supported = false;
  StreamProfile yuv444 = profileOf(3840, 2160, 60, StreamVideoCodec::automatic);
  yuv444.chromaSampling = StreamChromaSampling::yuv444;
  struct Row {
    const char* name;
    TVDecoderCapability hevc;
    StreamProfile profile;
    StreamVideoCodec expected;
  };
  // Automatic turns into HEVC above 1080p when the decoder exists and its flag is not false; an
  // absent flag is enough. The other automatic rows, 4:4:4 included, fall back to H.264. An
  // explicit choice is kept even where the receiver has no such decoder, because refusing it is
  // the task of limitation().
  const Row rows[] = {
      {"4K, flag true", hevc4K60, profileOf(3840, 2160, 60, StreamVideoCodec::automatic), StreamVideoCodec::hevc},
      {"4K, flag absent", supportedSilent(), profileOf(3840, 2160, 60, StreamVideoCodec::automatic),
       StreamVideoCodec::hevc},
      {"4K, flag false", hevcNo4K60, profileOf(3840, 2160, 60, StreamVideoCodec::automatic), StreamVideoCodec::h264},
      {"4K, no HEVC", hevcUnsupported, profileOf(3840, 2160, 60, StreamVideoCodec::automatic), StreamVideoCodec::h264},
      {"2560x1080", supportedSilent(), profileOf(2560, 1080, 60, StreamVideoCodec::automatic), StreamVideoCodec::hevc},
      {"1080p", hevc4K60, profileOf(1920, 1080, 60, StreamVideoCodec::automatic), StreamVideoCodec::h264},
      {"4:4:4", supportedSilent(), yuv444, StreamVideoCodec::h264},
      {"explicit H.264", hevc4K60, profileOf(3840, 2160, 60, StreamVideoCodec::h264), StreamVideoCodec::h264},
      {"explicit HEVC", hevcUnsupported, profileOf(1280, 720, 30, StreamVideoCodec::hevc), StreamVideoCodec::hevc},
  };
  for (const Row& row : rows) {
    const StreamProfile resolved = snapshotWith(supportedSilent(), row.hevc).resolved(row.profile);
    EXPECT_EQ(resolved.videoCodec, row.expected) << row.name;
    // Puts the requested codec back and compares the whole profile, which shows that resolved()
    // changes the codec and nothing else.
    StreamProfile unchanged = resolved;
    unchanged.videoCodec = row.profile.videoCodec;
    EXPECT_EQ(unchanged, row.profile) << row.name;
  }
}

class TVCapabilityLimitation : public ::testing::Test {
 protected:
  // The expected sentences are Indonesian, so the language is fixed before each test. The choice
  // is made through a static call and is not tied to the fixture, so TearDown() sets it back to
  // automatic for the tests that follow.
  void SetUp() override { HostLocalization::select(HostLanguagePreference::indonesian); }
  void TearDown() override { HostLocalization::select(HostLanguagePreference::automatic); }

  // Both decoders are silent, so with these snapshots an objection to an SDR 4:2:0 profile comes
  // from the refresh rate.
  static TVCapabilitySnapshot withDisplay(std::optional<double> maxRefreshRate) {
    TVCapabilitySnapshot snapshot = snapshotWith(supportedSilent(), supportedSilent());
    snapshot.display = TVDisplayCapability{3840, 2160, maxRefreshRate};
    return snapshot;
  }
};

TEST_F(TVCapabilityLimitation, FourFourFourNeedsH264SdrAndTheReceiversDecoder) {
  // The steps clear one obstacle at a time: first the codec, then the dynamic range. What then
  // remains is the missing 4:4:4 decoder, which has a sentence of its own.
  const TVCapabilitySnapshot without444 = snapshotWith(supportedSilent(), supportedSilent());
  StreamProfile profile = profileOf(1920, 1080, 60, StreamVideoCodec::hevc);
  profile.chromaSampling = StreamChromaSampling::yuv444;
  EXPECT_EQ(without444.limitation(profile), "4:4:4 hanya tersedia untuk H.264 SDR");
  profile.videoCodec = StreamVideoCodec::h264;
  profile.dynamicRange = StreamDynamicRange::hdr;
  EXPECT_EQ(without444.limitation(profile), "4:4:4 hanya tersedia untuk H.264 SDR");
  profile.dynamicRange = StreamDynamicRange::sdr;
  EXPECT_EQ(without444.limitation(profile), "Receiver tidak mendukung H.264 4:4:4 pada profil ini");

  // The 4:4:4 entry is silent about modes while the H.264 entry allows 720p30 alone, so the
  // refusal of 1080p60 can come only from the H.264 entry.
  TVCapabilitySnapshot with444 = snapshotWith(onlyMode(&TVDecoderCapability::supports720p30), supportedSilent());
  with444.h264444 = supportedSilent();
  EXPECT_EQ(with444.limitation(profile),
            "TV tidak mendukung 1920×1080 @ 60 FPS dengan codec H.264. Pilih resolusi atau FPS yang lebih rendah.")
      << "the H.264 entry's modes decide";
  // A 4:4:4 entry that is present but unsupported counts like an absent one. This check comes
  // before the mode flags, which would still refuse 1080p60.
  with444.h264444->supported = false;
  EXPECT_EQ(with444.limitation(profile), "Receiver tidak mendukung H.264 4:4:4 pada profil ini");
}

TEST_F(TVCapabilityLimitation, DecoderSentences) {
  TVDecoderCapability missing = supportedSilent();
  missing.supported = false;
  EXPECT_EQ(snapshotWith(missing, supportedSilent()).limitation(profileOf(1280, 720, 30)),
            "TV tidak menyediakan decoder H.264 yang diperlukan");
  EXPECT_EQ(snapshotWith(supportedSilent(), missing).limitation(profileOf(1280, 720, 30, StreamVideoCodec::hevc)),
            "TV tidak menyediakan decoder HEVC yang diperlukan");

  // A false flag wins over the display, which would also object.
  TVCapabilitySnapshot snapshot = withDisplay(60);
  // Only this flag is set to false; the 60 Hz display would refuse 144 FPS as well, so the
  // sentence shows which check runs first.
  snapshot.h264.supports1080p144 = false;
  EXPECT_EQ(snapshot.limitation(profileOf(1920, 1080, 144)),
            "TV tidak mendukung 1920×1080 @ 144 FPS dengan codec H.264. Pilih resolusi atau FPS yang lebih rendah.");
}

TEST_F(TVCapabilityLimitation, DisplayRefreshRate) {
  // The rate is rounded before it is compared: 59.94 becomes 60, so 60 FPS passes and 61 does not.
  // 29.5 becomes 30 in the sentence further down.
  EXPECT_EQ(withDisplay(59.94).limitation(profileOf(1920, 1080, 60)), std::nullopt);
  EXPECT_EQ(withDisplay(59.94).limitation(profileOf(1920, 1080, 61)),
            "Layar Receiver maksimal 60 Hz sehingga profil 61 FPS tidak dapat ditampilkan dengan benar.");
  EXPECT_EQ(withDisplay(120).limitation(profileOf(1920, 1080, 120)), std::nullopt);
  EXPECT_EQ(withDisplay(120).limitation(profileOf(1920, 1080, 144)),
            "Layar Receiver maksimal 120 Hz sehingga profil 144 FPS tidak dapat ditampilkan dengan benar.");
  EXPECT_EQ(withDisplay(29.5).limitation(profileOf(1920, 1080, 60)),
            "Layar Receiver maksimal 30 Hz sehingga profil 60 FPS tidak dapat ditampilkan dengan benar.");
  // A reported rate of 1 Hz sets no limit, just like an absent one; taken at its word it would
  // refuse 144 FPS.
  EXPECT_EQ(withDisplay(1.0).limitation(profileOf(1920, 1080, 144)), std::nullopt);
  EXPECT_EQ(withDisplay(std::nullopt).limitation(profileOf(1920, 1080, 144)), std::nullopt);
  // 1e300 does not fit a 64-bit integer, and C++ leaves such a conversion undefined, so the rate
  // has to be bounded before it is converted. The largest possible FPS value is paired with it to
  // cover the other end of the comparison.
  EXPECT_EQ(withDisplay(1e300).limitation(profileOf(1920, 1080, 144)), std::nullopt);
  EXPECT_EQ(withDisplay(1e300).limitation(profileOf(1920, 1080, std::numeric_limits<std::int64_t>::max())),
            std::nullopt);
}

// ---------------------------------------------------------------- JSON

const char* const kDocument = R"({
  "device": "Living Room TV", "apiLevel": 33,
  "h264": {"supported": true, "decoder": "c2.hw.avc", "hardware": true, "maxWidth": 3840, "maxHeight": 2160,
           "p1080_60": true, "p4k_60": false, "p720_144": null},
  "hevc": {"supported": false},
  "display": {"width": 3840, "height": 2160, "maxRefreshRate": 59.94},
  "network": {"type": "wifi"}, "audio": {"channels": 2}, "futureKey": 1
})";

TEST(TVCapabilityJson, DecodesThreeStateFlags) {
  const auto snapshot = Json::parse(kDocument).get<TVCapabilitySnapshot>();
  EXPECT_EQ(snapshot.device, "Living Room TV");
  EXPECT_EQ(snapshot.apiLevel, 33);
  EXPECT_EQ(snapshot.h264.decoder, "c2.hw.avc");
  EXPECT_EQ(snapshot.h264.supports1080p60, true);
  EXPECT_EQ(snapshot.h264.supports4K60, false);
  // An explicit null and a member left out both decode to an absent flag, whereas the false above
  // stays false. The network, audio and futureKey members have no counterpart here and do not stop
  // the decoding.
  EXPECT_EQ(snapshot.h264.supports720p144, std::nullopt);
  EXPECT_EQ(snapshot.h264.supports4K30, std::nullopt);
  EXPECT_FALSE(snapshot.hevc.supported);
  EXPECT_FALSE(snapshot.h264444);
  ASSERT_TRUE(snapshot.display);
  EXPECT_EQ(snapshot.display->maxRefreshRate, 59.94);
}

TEST(TVCapabilityJson, BadDocumentsFailWhole) {
  struct Row {
    const char* name;
    const char* pointer;
    std::optional<Json> value;  // none: remove the member
  };
  // Optional members may be left out but not have the wrong type: a mode flag given as text fails
  // the whole document instead of being read as absent. Json(nullptr) is a value to write, unlike
  // std::nullopt, which removes the member.
  const Row rows[] = {
      {"without hevc", "/hevc", std::nullopt},
      {"without device", "/device", std::nullopt},
      {"hevc null", "/hevc", Json(nullptr)},
      {"api level as text", "/apiLevel", Json("1")},
      {"api level 1.5", "/apiLevel", Json(1.5)},
      {"decoder without supported", "/h264/supported", std::nullopt},
      {"supported as number", "/h264/supported", Json(1)},
      {"mode flag as text", "/h264/p1080_60", Json("true")},
      {"maximum width as text", "/h264/maxWidth", Json("3840")},
      {"refresh rate as text", "/display/maxRefreshRate", Json("60")},
      {"4:4:4 decoder as list", "/h264444", Json::array()},
  };
  for (const Row& row : rows) {
    // Parsed again for each row, so a document carries a single defect.
    Json json = Json::parse(kDocument);
    const Json::json_pointer pointer(row.pointer);
    if (row.value) {
      // Writing through a pointer also creates a member that is not there yet, which the h264444
      // row needs because kDocument has none.
      json[pointer] = *row.value;
    } else {
      // Removal goes through the parent object, with the last part of the pointer as the key:
      // /h264/supported erases supported from h264.
      json[pointer.parent_pointer()].erase(pointer.back());
    }
    EXPECT_THROW(json.get<TVCapabilitySnapshot>(), platform::JsonError) << row.name;
  }
}

// ---------------------------------------------------------------- reports

TVBenchmarkResult graded(std::size_t profileIndex, TVBenchmarkGrade grade) {
  // The measurements are zero, so the profile and the grade are what tells these results apart.
  // at() throws on an index beyond the standard list.
  return TVBenchmarkResult{TVBenchmarkProfile::standard().at(profileIndex), 0, 0, 0, grade, ""};
}

TEST(TVBenchmark, StandardProfiles) {
  const auto& standard = TVBenchmarkProfile::standard();
  // The order matters as well as the content, because graded() picks its profiles by index.
  ASSERT_EQ(standard.size(), 4u);
  EXPECT_EQ(standard[0], (TVBenchmarkProfile{"4K60", 3840, 2160, 60, 45, StreamVideoCodec::hevc}));
  EXPECT_EQ(standard[1], (TVBenchmarkProfile{"4K30", 3840, 2160, 30, 40, StreamVideoCodec::h264}));
  EXPECT_EQ(standard[2], (TVBenchmarkProfile{"1440p60", 2560, 1440, 60, 36, StreamVideoCodec::h264}));
  EXPECT_EQ(standard[3], (TVBenchmarkProfile{"1080p60", 1920, 1080, 60, 20, StreamVideoCodec::h264}));
}

TEST(TVBenchmark, RecommendedProfile) {
  using enum TVBenchmarkGrade;
  struct Row {
    const char* name;
    std::vector<TVBenchmarkResult> results;
    std::optional<std::string> expected;
  };
  // The same size and rate as the standard 1080p60 under another name, so the tie row can tell
  // which of the two was chosen.
  const TVBenchmarkProfile twin{"other 1080p60", 1920, 1080, 60, 20, StreamVideoCodec::hevc};
  // The grade is weighed before the size: 1440p60 wins over 4K60, which is only limited. Within a
  // grade the larger picture wins, so 1440p60 beats 1080p60 and, among the limited ones, 4K30
  // beats 1080p60. Unsupported results are not candidates, so a list made up of them ends like an
  // empty one.
  const Row rows[] = {
      {"recommended beats a larger limited",
       {graded(0, limited), graded(1, unsupported), graded(2, recommended), graded(3, recommended)},
       "1440p60"},
      {"largest limited",
       {graded(0, unsupported), graded(1, limited), graded(2, unsupported), graded(3, limited)},
       "4K30"},
      {"tie keeps the earlier",
       {graded(3, recommended), TVBenchmarkResult{twin, 60, 0, 1, recommended, ""}},
       "1080p60"},
      {"all unsupported",
       {graded(0, unsupported), graded(1, unsupported), graded(2, unsupported), graded(3, unsupported)},
       std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Row& row : rows) {
    // The snapshot is empty, which shows that the recommendation rests on the results alone.
    const TVBenchmarkReport report{TVCapabilitySnapshot{}, row.results};
    const auto chosen = report.recommendedProfile();
    EXPECT_EQ(chosen ? std::optional(chosen->profile.name) : std::nullopt, row.expected) << row.name;
  }
}

TEST(RecoveryProbeReport, JsonAlwaysFourKeysAndAllRequired) {
  const RecoveryProbeReport report{true, false, 0, "Worker engine tidak merespons uji recovery"};
  const Json json = report;
  // A probe that did not recover still writes its duration of zero and its message, so a reader
  // can rely on the four keys being there.
  EXPECT_EQ(json, Json::parse(R"({"recoveryRequested": true, "recovered": false, "recoveryMilliseconds": 0.0,
                                  "message": "Worker engine tidak merespons uji recovery"})"));
  EXPECT_EQ(json.get<RecoveryProbeReport>(), report);
  // A whole number in the JSON is accepted for the duration and becomes a double, so a sender need
  // not write a decimal point.
  EXPECT_EQ(Json::parse(R"({"recoveryRequested": true, "recovered": true, "recoveryMilliseconds": 412,
                            "message": "ok"})")
                .get<RecoveryProbeReport>()
                .recoveryMilliseconds,
            412.0);

  // Each damaged document is its own copy of the good one, so the missing message cannot be the
  // reason that the text flag is refused.
  Json withoutMessage = json;
  withoutMessage.erase("message");
  EXPECT_THROW(withoutMessage.get<RecoveryProbeReport>(), platform::JsonError);
  Json textFlag = json;
  textFlag["recovered"] = "true";
  EXPECT_THROW(textFlag.get<RecoveryProbeReport>(), platform::JsonError);
}

}  // namespace
}  // namespace zyl::host
