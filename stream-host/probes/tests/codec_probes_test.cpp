/*
 * Runs the encoder and decoder probes against scripted sessions first, then against the real
 * codecs, and compares the verdict each probe returns. A script struct says how a session behaves,
 * scripted() turns it into the factory a probe accepts, and the probe's cell is checked by support
 * value, validation mask and reason text. The encode script also records what it was asked, so
 * tests read it after the probe; both kinds of script must outlive the probe that uses them.
 * Timing is kept off the machine's speed by a test clock or, for the real codecs, also by a
 * profile of 1 fps.
 */
#include "stream-host/probes/codec_probes.hpp"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

#include "codec-preparation/hardware_decoder_error.hpp"
#include "platform/clock.hpp"
#include "smart-bridge/media/media_rules.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/encoding/tests/helpers/scripted_encode_session.hpp"
#include "stream-host/probes/codec_probe_sample.hpp"

namespace zyl::host {
namespace {

using platform::MediaTime;
using platform::PixelBuffer;

// The defaults describe a profile that both scripted probes accept in full: 640x360 at 30 fps, 8
// bits, SDR. Tests change one property at a time, so a different verdict comes from that property.
RuntimeCodecProfile profile(std::int64_t width = 640, std::int64_t height = 360, std::int64_t bitDepth = 8,
                            bool hdr = false, bool rtp = false) {
  // The values are positional: the third is the frame rate, 30, which makes one period 33.3 ms in
  // the cadence test. The eighth selects 4:4:4 and stays false here; tests that need it write the
  // whole profile out.
  return {width, height, 30, bitDepth, 8'000'000, true, hdr, false, rtp};
}

// ---- a scripted encode session ----

// A session whose frames come back at once with a one-slice sample.
test::EncodeScript answering(std::optional<bool> hardware = true) {
  // The script is returned by value, so each test can alter its own copy without touching
  // another's.
  test::EncodeScript script;
  script.hardware = hardware;
  // The data is one length-prefixed unit: 0, 0, 0, 2 announces two bytes, and 0x65 has H.264 type
  // 5 in its low five bits, an IDR slice.
  script.sample = codec::EncodedSample{std::make_shared<codec::EncodedFormatDescription>(), {0, 0, 0, 2, 0x65, 0x88}, {}, false};
  return script;
}

// The script is taken by non-const reference because the encoder writes into it: frames, bit rates
// and pixel format are read back from the same object once the probe returns.
HardwareVideoEncoder::Platform scripted(test::EncodeScript& script) { return {script.factory(), {}}; }

// What a probe concluded. A support of 1 is unsupported, 2 is supported and 0 is neither;
// validated is a bit mask in which 0x3F means that all six proofs were given.
struct Verdict {
  ZYLCodecSupport support;
  std::uint32_t validated;
  std::string reason;
};

// The two numeric checks print the cell's reason when they fail, since a bare 0 against 2 would
// not tell which step of the probe gave up.
void expectVerdict(const RuntimeCodecCapability& cell, const Verdict& expected) {
  EXPECT_EQ(cell.observation.support, expected.support) << cell.reason;
  EXPECT_EQ(cell.observation.validated, expected.validated) << cell.reason;
  EXPECT_EQ(cell.reason, expected.reason);
}

// Each row breaks one step and shows how far the mask got. An unreadable placement leaves 31, the
// five low bits without 0x20; an empty frame leaves 0x3D, which is 0x3F without bit 0x02.
TEST(EncoderProbe, ReasonsFromAScriptedEncoder) {
  // The mode's title is looked up instead of written out, so the expected text follows the host's
  // localization.
  const std::string unavailable = "Encoder H.264 " + title(StreamEncoderMode::hardwareOnly) + " tidak tersedia";
  auto noEncoder = answering();
  // Only this status turns into support 1. The other creation error below gives the same reason
  // text but support 0, so a passing failure is not recorded as a lack of support.
  noEncoder.creationStatus = -12908;
  auto otherError = answering();
  otherError.creationStatus = -12902;
  auto emptyOutput = answering();
  // The frame still comes back, but with no bytes in it, which must not count as a complete frame.
  emptyOutput.sample->data.clear();
  const struct {
    const char* name;
    test::EncodeScript script;
    Verdict expected;
  } cases[] = {
      {"no encoder", noEncoder, {1, 0, unavailable}},
      {"another creation error", otherError, {0, 0, unavailable}},
      {"placement not readable", answering(std::nullopt),
       {0, 31, "Native initialization proof is incomplete (validation mask 31)"}},
      {"empty output", emptyOutput, {0, 0x3D, "No complete native frame within the probe deadline"}},
      {"all proven", answering(), {2, 0x3F, "Host initialization and startup frames accepted this profile"}},
  };
  // Each row is copied because the table is const while scripted() needs a script it can write to.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    const auto cell = probeEncoder(RuntimeVideoCodec::h264, profile(), std::nullopt, StreamEncoderMode::hardwareOnly,
                                   std::nullopt, scripted(c.script));
    expectVerdict(cell, c.expected);
    // No GPU was requested, so the cell is filed under the media engine's own id and backend, also
    // in the rows where no encoder could be created.
    EXPECT_EQ(cell.gpuID, kMediaEngineGPUID);
    EXPECT_EQ(cell.backend, kMediaEngineBackend);
    EXPECT_EQ(cell.operation, RuntimeCodecOperation::encode);
    EXPECT_EQ(cell.observation.codec, 2U);
    // The profile must come back unchanged in its native form, as the verdict holds for exactly
    // that profile.
    EXPECT_TRUE(video::same_profile(cell.observation.profile, profile().native()));
  }
}

// At 30 fps a period is 33.3 ms. Three frames 50 ms apart span 100 ms and are refused; one period
// apart they span 66.7 ms and pass.
TEST(EncoderProbe, FramesSlowerThanTwoPeriodsFailTheCadence) {
  // Time moves only when the script advances it, so the measured cadence is exact however slow the
  // machine is.
  platform::ScopedTestClock clock;
  for (const auto& [apart, expected] :
       {std::pair{std::chrono::nanoseconds(50'000'000), "Requested realtime FPS was not validated"},    // 1.5 periods
        std::pair{std::chrono::nanoseconds(33'333'333), "Host initialization and startup frames accepted this profile"}}) {
    auto script = answering();
    script.beforeFrame = [&clock, apart](int frame) {
      // Frame 0 adds no time. Only the gaps between frames are stretched, so the failure cannot
      // come from a slow first frame.
      if (frame > 0) clock.advance(apart);
    };
    EXPECT_EQ(probeEncoder(RuntimeVideoCodec::hevc, profile(), std::nullopt, StreamEncoderMode::hardwareOnly,
                           std::nullopt, scripted(script))
                  .reason,
              expected);
  }
}

// The verdicts are ignored here; what matters is the request the script recorded.
TEST(EncoderProbe, AsksTheEncoderForWhatTheProfileNeeds) {
  auto script = answering();
  auto slow = profile();
  // One bit per second under a million, to show that the encoder is asked for at least 1'000'000.
  slow.bitrate = 999'999;
  probeEncoder(RuntimeVideoCodec::h264, slow, std::nullopt, StreamEncoderMode::hardwareOnly, std::nullopt,
               scripted(script));
  // An assertion that stops the test, because front() on an empty vector is undefined.
  ASSERT_FALSE(script.bitRates.empty());
  EXPECT_EQ(script.bitRates.front(), 1'000'000);
  EXPECT_EQ(script.pixelFormat, platform::kPixelFormat420v);

  auto hdr = answering();
  probeEncoder(RuntimeVideoCodec::hevc, profile(640, 360, 10, true), std::nullopt, StreamEncoderMode::hardwareOnly,
               std::nullopt, scripted(hdr));
  // HDR at 10 bits needs the x420 source format, where the 8-bit profile above was given 420v.
  EXPECT_EQ(hdr.pixelFormat, platform::kPixelFormatX420);
  // A successful probe submits three frames, which gives the cadence check two gaps to measure.
  EXPECT_EQ(hdr.frames, 3);
}

// These profiles are turned down from their values alone. The rows also separate two answers:
// support 1 for what the host's output path cannot do, and 0 for 10-bit SDR HEVC, which is merely
// not validated.
TEST(EncoderProbe, RefusesProfilesBeforeAnyEncoder) {
  auto invalid = profile(0, 360);
  // HDR is set on a profile that keeps 8 bits, a combination that counts as invalid and not as
  // unsupported by a codec.
  auto hdr8 = profile();
  hdr8.hdr = true;
  const struct {
    const char* name;
    RuntimeVideoCodec codec;
    RuntimeCodecProfile profile;
    Verdict expected;
  } cases[] = {
      {"invalid size", RuntimeVideoCodec::h264, invalid, {1, 0, "Invalid video profile"}},
      {"HDR at 8 bits", RuntimeVideoCodec::hevc, hdr8, {1, 0, "Invalid video profile"}},
      {"AV1", RuntimeVideoCodec::av1, profile(), {1, 0, "This ZYL output path does not implement AV1 encoding"}},
      {"H.264 10-bit", RuntimeVideoCodec::h264, profile(640, 360, 10), {1, 0, "The Host H.264 output path requires 8-bit SDR"}},
      {"rtp HDR", RuntimeVideoCodec::hevc, profile(640, 360, 10, true, true), {1, 0, "ZYL Smart Engine requires SDR8 4:2:0"}},
      {"SDR 10-bit", RuntimeVideoCodec::hevc, profile(640, 360, 10),
       {0, 0, "Requested bit depth is not validated by the Host input path"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh script for each row, so the zero counts below belong to this row alone.
    auto script = answering();
    expectVerdict(probeEncoder(c.codec, c.profile, std::nullopt, StreamEncoderMode::hardwareOnly, std::nullopt,
                               scripted(script)),
                  c.expected);
    EXPECT_EQ(script.frames, 0);
    // The pixel format is recorded when an encoder is set up, so an empty value together with zero
    // frames shows that the probe returned before that.
    EXPECT_FALSE(script.pixelFormat.has_value());
  }
}

// ---- a scripted decode session ----

struct DecoderScript {
  // When set, the factory throws it and no session exists, so the other fields then have no
  // effect.
  std::optional<codec::ZYLHardwareDecoderError> creationError{};
  // The status setRealTime returns: 0 accepts real-time mode, and the -1 in the table refuses it.
  std::int32_t realTime = 0;
  // An empty value means that the session cannot tell, which the probe treats like a plain no.
  std::optional<bool> hardware = true;
  // The GPU the session claims to run on. It matters only when the probe asked for a particular
  // one: the default, no answer, passes otherwise.
  std::optional<std::uint64_t> gpu{};
  platform::FourCC outputFormat = platform::kPixelFormat420v;
};

// Answers every frame inside decodeFrame with a picture of the right size. The script decides the
// pixel format and what the session says about itself, so each check of the probe can be failed
// separately.
class ScriptedDecodeSession final : public codec::VideoDecodeSession {
 public:
  ScriptedDecodeSession(const DecoderScript& script, codec::DecodeFormatDescription format, Output output)
      : script_(script), format_(std::move(format)), output_(std::move(output)) {}
  std::int32_t decodeFrame(codec::CompressedBlock, MediaTime, std::uint64_t reference) override {
    // The output runs before decodeFrame returns and carries the caller's reference back with
    // status 0. Width and height come from the format, so only the pixel format can fail to match.
    output_(reference, 0, PixelBuffer::create(script_.outputFormat, format_.width, format_.height));
    return 0;
  }
  // Nothing is ever pending, because each frame was delivered during its own call.
  void waitForAsynchronousFrames() override {}
  void invalidate() override {}
  std::int32_t setRealTime(bool) override { return script_.realTime; }
  std::optional<bool> usingHardwareAcceleratedDecoder() const override { return script_.hardware; }
  std::optional<std::uint64_t> usingGPURegistryID() const override { return script_.gpu; }

 private:
  // A reference, not a copy: the script has to live as long as the session.
  const DecoderScript& script_;
  codec::DecodeFormatDescription format_;
  Output output_;
};

// The returned factory keeps a reference to the script, so it must not be given a temporary. The
// session settings are ignored; a requested GPU is confirmed only through the script's own gpu
// field.
codec::DecodeSessionFactory scripted(const DecoderScript& script) {
  return [&script](const codec::DecodeFormatDescription& format, const codec::DecodeSessionSettings&,
                   codec::VideoDecodeSession::Output output) -> std::unique_ptr<codec::VideoDecodeSession> {
    if (script.creationError) throw *script.creationError;
    return std::make_unique<ScriptedDecodeSession>(script, format, std::move(output));
  };
}

// Support 1 is kept for a refused format and for a decoder that does not exist.
// AVERROR_DECODER_NOT_FOUND is reported as -12906, while AVERROR(ENOMEM) keeps its own number and
// yields 0, as running out of memory says nothing about the codec.
TEST(DecoderProbe, ReasonsFromAScriptedDecoder) {
  using Error = codec::ZYLHardwareDecoderError;
  // The id is text while the session reports a number: "7" has to match 7, and both 8 and no
  // answer are refused.
  const std::optional<CodecProbeGPU> gpu = CodecProbeGPU{"7", "Test GPU"};
  const struct {
    const char* name;
    DecoderScript script;
    std::optional<CodecProbeGPU> gpu;
    Verdict expected;
  } cases[] = {
      {"format refused", {.creationError = Error::unsupportedFormat()}, {}, {1, 0, "Decoder initialization: -12910"}},
      {"no decoder", {.creationError = Error::decoderUnavailable(AVERROR_DECODER_NOT_FOUND)}, {},
       {1, 0, "Decoder initialization: -12906"}},
      {"other failure", {.creationError = Error::decoderUnavailable(AVERROR(ENOMEM))}, {},
       {0, 0, "Decoder initialization: " + std::to_string(AVERROR(ENOMEM))}},
      {"real time refused", {.realTime = -1}, {}, {0, 0, "Realtime mode was not accepted"}},
      {"hardware unknown", {.hardware = std::nullopt}, {}, {0, 0, "Backend did not confirm hardware acceleration"}},
      {"software decoder", {.hardware = false}, {}, {0, 0, "Backend did not confirm hardware acceleration"}},
      {"other GPU", {.gpu = 8}, gpu, {0, 0, "Backend did not confirm the requested GPU"}},
      {"no GPU answer", {}, gpu, {0, 0, "Backend did not confirm the requested GPU"}},
      {"full-range frames", {.outputFormat = platform::kPixelFormat420f}, {},
       {0, 0, "Decoder did not produce a matching hardware frame"}},
      {"requested GPU", {.gpu = 7}, gpu, {2, 0x3F, "Hardware decoder produced matching frames at the requested cadence"}},
      {"all proven", {}, {}, {2, 0x3F, "Hardware decoder produced matching frames at the requested cadence"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cell = probeDecoder(RuntimeVideoCodec::hevc, profile(), c.gpu, scripted(c.script));
    expectVerdict(cell, c.expected);
    // The cell names the GPU that was asked about, also when the backend did not confirm it.
    EXPECT_EQ(cell.gpuID, c.gpu ? "7" : std::string(kMediaEngineGPUID));
    // This stays 1 even in the software decoder row, so it does not follow the session's answer;
    // only the support value and the reason do.
    EXPECT_EQ(cell.observation.hardware, 1);
    EXPECT_EQ(cell.operation, RuntimeCodecOperation::decode);
  }
}

TEST(DecoderProbe, ProfilesWithoutASampleOrForTheSmartEngine) {
  // The default script would prove everything, so each refusal below is due to the profile and not
  // to the decoder.
  const DecoderScript script;
  // A profile without a sample gives 0, as nothing was tried, whereas a broken rule gives 1. The
  // 4:4:4 row has the size of a built-in sample and differs in chroma, so size alone does not
  // select one.
  const struct {
    const char* name;
    RuntimeVideoCodec codec;
    RuntimeCodecProfile profile;
    Verdict expected;
  } cases[] = {
      {"1920x1200", RuntimeVideoCodec::h264, profile(1920, 1200), {0, 0, "No initialization sample for this exact profile"}},
      {"4:4:4", RuntimeVideoCodec::h264, {640, 360, 30, 8, 8'000'000, true, false, true, false},
       {0, 0, "No initialization sample for this exact profile"}},
      {"rtp 10-bit", RuntimeVideoCodec::h264, profile(640, 360, 10, false, true), {1, 0, "ZYL Smart Engine requires SDR8 4:2:0"}},
      {"invalid", RuntimeVideoCodec::av1, profile(640, 360, 12), {1, 0, "Invalid video profile"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectVerdict(probeDecoder(c.codec, c.profile, std::nullopt, scripted(script)), c.expected);
  }
}

// ---- samples ----

TEST(ProbeSample, SplitsAnnexBIntoParameterSetsAndLengthPrefixedUnits) {
  // The low five bits give the H.264 type: 0x67 is 7, 0x68 is 8, 0x06 is 6 and 0x65 is 5. Types 7
  // and 8 go to the parameter sets, the rest into the data.
  const std::vector<std::uint8_t> h264 = {0, 0, 0, 1, 0x67, 1, 2,   // SPS after a 4-byte code
                                          0, 0, 1, 0x68, 3,         // PPS after a 3-byte code
                                          0, 0, 1, 0x06, 9,         // SEI
                                          0, 0, 0, 1, 0x67, 1, 2,   // the SPS again
                                          0, 0, 1, 0x65, 7, 7};     // IDR slice
  const AnnexBKeyFrame frame = splitKeyFrame(RuntimeVideoCodec::h264, h264);
  // The repeated SPS is kept in its place; the split does not remove duplicates.
  EXPECT_EQ(frame.parameterSets,
            (std::vector<std::vector<std::uint8_t>>{{0x67, 1, 2}, {0x68, 3}, {0x67, 1, 2}}));
  // Each start code becomes a four-byte big-endian length. The SEI has length 2 and not 3: the
  // zero after it belongs to the next four-byte start code.
  EXPECT_EQ(frame.data, (std::vector<std::uint8_t>{0, 0, 0, 2, 0x06, 9, 0, 0, 0, 3, 0x65, 7, 7}));

  // HEVC types sit in bits 1 to 6: 0x40 VPS, 0x42 SPS, 0x44 PPS; 0x4E is a
  // prefix SEI and 0x26 an IDR slice.
  const std::vector<std::uint8_t> hevc = {0, 0, 0, 1, 0x40, 1, 0, 0, 1, 0x42, 1, 0, 0, 1, 0x44, 1,
                                          0, 0, 1, 0x4E, 1, 5, 0, 0, 0, 1, 0x26, 1, 6};
  const AnnexBKeyFrame hevcFrame = splitKeyFrame(RuntimeVideoCodec::hevc, hevc);
  // With the type as (byte >> 1) & 0x3F, 0x40, 0x42 and 0x44 are 32, 33 and 34, the three
  // parameter sets HEVC needs, one more than H.264.
  EXPECT_EQ(hevcFrame.parameterSets.size(), 3U);
  EXPECT_EQ(hevcFrame.data, (std::vector<std::uint8_t>{0, 0, 0, 3, 0x4E, 1, 5, 0, 0, 0, 3, 0x26, 1, 6}));
}

// A sample has to match the profile exactly: 640x480 finds none although 640x360 does, and an rtp
// profile finds one at 8 bits but not at 10.
TEST(ProbeSample, BuiltInSamplesOfExactProfilesOnly) {
  const struct {
    const char* name;
    RuntimeVideoCodec codec;
    RuntimeCodecProfile profile;
    bool present;
  } cases[] = {
      {"H.264 640x360", RuntimeVideoCodec::h264, profile(), true},
      {"HEVC 10-bit", RuntimeVideoCodec::hevc, profile(640, 360, 10, true), true},
      {"AV1", RuntimeVideoCodec::av1, profile(1280, 720), true},
      {"rtp H.264 High", RuntimeVideoCodec::h264, profile(1280, 720, 8, false, true), true},
      {"rtp H.264 10-bit", RuntimeVideoCodec::h264, profile(1280, 720, 10, false, true), false},
      {"1920x1200", RuntimeVideoCodec::h264, profile(1920, 1200), false},
      {"640x480", RuntimeVideoCodec::hevc, profile(640, 480), false},
      {"4:4:4", RuntimeVideoCodec::h264, {640, 360, 30, 8, 1, true, false, true, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = sample(c.codec, c.profile);
    // Stops the test on a mismatch, since the lines below dereference the sample.
    ASSERT_EQ(found.has_value(), c.present);
    if (!found) continue;
    EXPECT_EQ(found->format.width, c.profile.width);
    EXPECT_EQ(found->format.height, c.profile.height);
    EXPECT_FALSE(found->format.extradata.empty());
    EXPECT_FALSE(found->data.empty());
    // The format used to open the decoder must carry the same parameter sets as the sample, or the
    // decoder would be set up for another stream than the one it is fed.
    EXPECT_EQ(decoderProbeFormat(c.codec, c.profile)->extradata, found->format.extradata);
  }
}

// ---- the real platform codec layer ----
// At 1 fps: the cadence rule itself is proven above on a test clock; here
// the real encoders and decoders must pass the probes on a busy test machine,
// where a sanitized software HEVC encoder can take well over 100 ms a frame.

RuntimeCodecProfile real(std::int64_t bitDepth = 8, bool hdr = false) {
  RuntimeCodecProfile asked = profile(640, 360, bitDepth, hdr);
  // One frame a second makes the period 1 s instead of 33.3 ms.
  asked.fps = 1;
  return asked;
}

// The real codecs on a test clock that stands still: their verdicts, not
// whether a loaded machine keeps the probe's real-time deadline and cadence.
TEST(CodecProbesOnFFmpeg, EncodersCountAsHardwareUnlessSoftwareOnly) {
  platform::ScopedTestClock clock;
  for (const RuntimeVideoCodec codec : {RuntimeVideoCodec::h264, RuntimeVideoCodec::hevc}) {
    SCOPED_TRACE(std::string(name(codec)));
    // No platform is passed, so the probe opens the real encoder. The same codec is then asked for
    // as software only, and the cell has to move to the CPU's id, name and backend.
    const auto hardware = probeEncoder(codec, real(), std::nullopt, StreamEncoderMode::hardwareOnly, std::nullopt);
    expectVerdict(hardware, {2, 0x3F, "Host initialization and startup frames accepted this profile"});
    EXPECT_EQ(hardware.observation.hardware, 1);
    EXPECT_EQ(hardware.support(), RuntimeCodecSupport::supported);

    const auto software = probeEncoder(codec, real(), std::nullopt, StreamEncoderMode::softwareOnly, std::nullopt);
    expectVerdict(software, {2, 0x3F, "Host initialization and startup frames accepted this profile"});
    EXPECT_EQ(software.observation.hardware, 0);
    EXPECT_EQ(software.gpuID, "cpu");
    EXPECT_EQ(software.gpu, "CPU");
    EXPECT_EQ(software.backend, "software");
  }
  const auto hdr = probeEncoder(RuntimeVideoCodec::hevc, real(10, true), std::nullopt,
                                StreamEncoderMode::hardwareOnly, std::nullopt);
  EXPECT_EQ(hdr.observation.support, ZYLCodecSupportSupported) << hdr.reason;
}

TEST(CodecProbesOnFFmpeg, DecodersOfEveryCodecAtBothDepths) {
  platform::ScopedTestClock clock;
  for (const RuntimeVideoCodec codec : allRuntimeVideoCodecs) {
    // real() leaves HDR off, so 10 bits here means 10-bit SDR. Decoding it is proven, whereas the
    // HEVC encoder probe reports that profile as not validated.
    for (const std::int64_t depth : {8, 10}) {
      SCOPED_TRACE(std::string(name(codec)) + " " + std::to_string(depth));
      const auto cell = probeDecoder(codec, real(depth), std::nullopt);
      expectVerdict(cell, {2, 0x3F, "Hardware decoder produced matching frames at the requested cadence"});
    }
  }
  // H.264 at 10 bits: decoded, though the host cannot encode it.
  EXPECT_EQ(probeEncoder(RuntimeVideoCodec::h264, real(10), std::nullopt, StreamEncoderMode::hardwareOnly,
                         std::nullopt)
                .observation.support,
            ZYLCodecSupportUnsupported);
}

TEST(CodecProbesOnFFmpeg, TheRunnerAnswersTheH264444Question) {
  MediaEngineProbeRunner runner;
  // This question has a plain yes or no for an answer, without a cell, reason or mask.
  EXPECT_TRUE(runner.h264444(StreamEncoderMode::hardwareOnly, StreamColorRange::limited));
}

}  // namespace
}  // namespace zyl::host

// libx265 keeps a few filter buffers of every encoder it opened; they are
// the encoder library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
