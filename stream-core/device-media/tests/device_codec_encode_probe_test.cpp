/*
 * Runs whole encode probes and checks the verdict and the exact reason text they report. Most
 * tests hand the probe encode sessions from scriptedSessions, which wraps the real encoder around
 * a SessionScript shared with the test: the test fills in the script before the probe runs and
 * reads its counters afterwards. Decoders are the real libav ones, or the same ones with their
 * pictures swapped by pictureHeight. Tests that get as far as encoding hold a ScopedTestClock, so
 * the time the probe sees passing is the test's to decide.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec-preparation/video_decode_session.hpp"
#include "platform/clock.hpp"
#include "scripted_encode_session.hpp"
#include "stream-core/device-media/device_codec_encode_probe.hpp"

namespace zyl::core {
namespace {

using test::SessionScript;

constexpr const char* kDeadline = "No matching decoded encoder keyframe within the probe deadline";
constexpr const char* kSupported = "Native hardware encoder produced matching, decodable startup keyframes";

// The base profile of every test here. A refusal case copies it and spoils one aspect, so the
// reason that comes back can be traced to that change.
ZYLDeviceCodecProfile small(bool lowLatency = true) {
  return {.width = 640, .height = 360, .fps = 30, .bitDepth = 8, .bitrate = 2'000'000, .lowLatency = lowLatency,
          .hdr = false, .chroma444 = false, .maximumFrameDelayCount = 1, .prioritizeEncodingSpeed = true};
}

// A real decode session whose pictures are replaced by ones of another height.
class ResizingDecodeSession final : public codec::VideoDecodeSession {
 public:
  // This class only forwards. The swap itself happens in the output callback that pictureHeight
  // gives to the inner session when it is made.
  explicit ResizingDecodeSession(std::unique_ptr<codec::VideoDecodeSession> inner) : inner_(std::move(inner)) {}
  std::int32_t decodeFrame(codec::CompressedBlock block, platform::MediaTime presentation,
                           std::uint64_t reference) override {
    return inner_->decodeFrame(std::move(block), presentation, reference);
  }
  void waitForAsynchronousFrames() override { inner_->waitForAsynchronousFrames(); }
  void invalidate() override { inner_->invalidate(); }

 private:
  std::unique_ptr<codec::VideoDecodeSession> inner_;
};

// Builds a decoder factory with the usual signature, so the probe takes it in place of the libav
// one and still decodes the real bitstream; only the height of what comes out is different.
codec::DecodeSessionFactory pictureHeight(int height) {
  return [height](const codec::DecodeFormatDescription& format, const codec::DecodeSessionSettings& settings,
                  codec::VideoDecodeSession::Output output) -> std::unique_ptr<codec::VideoDecodeSession> {
    auto replaced = [height, output = std::move(output)](std::optional<std::uint64_t> reference, std::int32_t status,
                                                         platform::PixelBuffer picture) {
      // An answer without a picture passes through with its status unchanged. Format and width are
      // kept, so height is the one mismatch the probe can object to.
      if (picture) picture = platform::PixelBuffer::create(picture.format(), picture.width(), height);
      output(reference, status, std::move(picture));
    };
    return std::make_unique<ResizingDecodeSession>(
        codec::libavDecodeSessionFactory()(format, settings, std::move(replaced)));
  };
}

TEST(DeviceCodecEncodeProbe, RealCodecsEncodeDecodableKeyFrames) {
  // The probe's clock stands still: this checks the round trips, not the speed
  // of a loaded machine.
  platform::ScopedTestClock clock;
  // These are the two codec values that get past the codec check; the refusal test below shows 4
  // and 7 stopped by it.
  for (const std::uint32_t codec : {2u, 3u}) {
    const auto result = ZYLDeviceCodecEncodeProbe::encode(codec, small());
    EXPECT_EQ(result.operation, "Encode");
    EXPECT_EQ(result.codec, codec);
    EXPECT_EQ(result.support, "Supported") << codec << ": " << result.reason;
    EXPECT_EQ(result.reason, kSupported);
    EXPECT_EQ(result.profile, small());
    EXPECT_TRUE(result.unavailableEncoderProperties.empty());
    EXPECT_EQ(result.rtpH264High, std::nullopt);
  }
}

TEST(DeviceCodecEncodeProbe, RefusesAtOnceWithoutMakingAnEncoder) {
  struct Case {
    const char* name;
    std::uint32_t codec;
    ZYLDeviceCodecProfile profile;
    const char* reason;
  };
  auto tenBit = small();
  tenBit.bitDepth = 10;
  // Copied from tenBit, so this profile is both 10-bit and HDR. Either property leads to the same
  // reason text, so the case does not depend on which is checked first.
  auto hdr = tenBit;
  hdr.hdr = true;
  auto chroma = small();
  chroma.chroma444 = true;
  auto wide = small();
  wide.width = 20000;
  wide.height = 1080;
  auto noFps = small();
  noFps.fps = 0;
  auto noBitrate = small();
  noBitrate.bitrate = 0;
  const char* av1 = "This ZYL Host output path does not implement AV1 encoding";
  const char* sdr = "This ZYL Host output path implements H.264 and HEVC 8-bit SDR 4:2:0";
  // Expected texts are compared whole. Codec 7 shares the reason of codec 4, so that text is the
  // answer for an unknown codec as well.
  const std::vector<Case> cases{
      {"AV1", 4, small(), av1},          {"other codec", 7, small(), av1}, {"10-bit", 2, tenBit, sdr},
      {"HDR", 3, hdr, sdr},              {"4:4:4", 3, chroma, sdr},        {"20000 wide", 2, wide, "Invalid video profile"},
      {"fps 0", 3, noFps, "Invalid video profile"}, {"bitrate 0", 2, noBitrate, "Invalid video profile"},
  };
  for (const auto& c : cases) {
    auto script = std::make_shared<SessionScript>();
    const auto result = ZYLDeviceCodecEncodeProbe::encode(c.codec, c.profile, test::scriptedSessions(script),
                                                          codec::libavDecodeSessionFactory());
    EXPECT_EQ(result.support, "Unsupported") << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
    // The scripted factory raises this counter before it builds the real session, so zero shows
    // that the probe refused without asking for an encoder at all.
    EXPECT_EQ(script->sessionsMade, 0) << c.name;
  }
}

TEST(DeviceCodecEncodeProbe, FailedRoundTripsAndRefusedPropertiesGiveTheirReasons) {
  struct Case {
    const char* name;
    // Copied into the script, where a setter whose key is found returns the status given here and
    // the real session never sees the call.
    std::map<std::string, std::int32_t, std::less<>> refusals;
    bool nonKeyFrame;
    int pictureRows;  // 0: the decoder's own
    const char* support;
    std::string reason;
    std::vector<std::string> unavailable;
  };
  // The same status, -12900, ends differently by property: for MaxFrameDelayCount the probe still
  // succeeds and lists the hint as not applied, for AverageBitRate it fails. Any change to which
  // properties are optional shows up here.
  const std::vector<Case> cases{
      {"a non-key frame for a forced key frame", {}, true, 0, "Unsupported", kDeadline, {}},
      {"a picture of 1088 rows", {}, false, 1088, "Unsupported", kDeadline, {}},
      {"refused frame delay", {{"MaxFrameDelayCount", -12900}}, false, 0, "Supported",
       std::string(kSupported) + "; backend does not apply optional hints: MaxFrameDelayCount", {"MaxFrameDelayCount"}},
      {"refused average bit rate", {{"AverageBitRate", -12900}}, false, 0, "Unsupported",
       "ZYL encoder configuration property is unavailable: AverageBitRate", {}},
      {"another property status", {{"RealTime", -12902}}, false, 0, "Unsupported",
       "encoderPropertyUnavailable(\"RealTime\", -12902)", {}},
  };
  platform::ScopedTestClock clock;  // the "Supported" case must not hang on the machine's load
  for (const auto& c : cases) {
    auto script = std::make_shared<SessionScript>();
    script->refusals = c.refusals;
    if (c.nonKeyFrame) {
      // Applied to every answer whatever its submission number, so no later frame can rescue the
      // probe. Only the flag changes; the encoded bytes are still those the encoder made.
      script->rewrite = [](int, std::int32_t&, codec::EncodedSample& sample) { sample.notSync = true; };
    }
    auto decoders = c.pictureRows == 0 ? codec::libavDecodeSessionFactory() : pictureHeight(c.pictureRows);
    // Frame delay is a property only without low-latency rate control.
    const auto result =
        ZYLDeviceCodecEncodeProbe::encode(2, small(false), test::scriptedSessions(script), std::move(decoders));
    EXPECT_EQ(result.support, c.support) << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
    EXPECT_EQ(result.unavailableEncoderProperties, c.unavailable) << c.name;
    // Holds for the failing cases too: a probe that gives up early must still invalidate each
    // session it made, and do so once.
    EXPECT_EQ(script->sessionsMade, script->sessionsInvalidated) << c.name;
  }
}

TEST(DeviceCodecEncodeProbe, SlowRoundTripsFailTheRealtimeBound) {
  platform::ScopedTestClock clock;
  auto script = std::make_shared<SessionScript>();
  // The second frame's answer comes a second late on the probe's clock.
  script->rewrite = [&clock](int submission, std::int32_t&, codec::EncodedSample&) {
    if (submission == 1) clock.advance(std::chrono::seconds(1));
  };
  const auto result = ZYLDeviceCodecEncodeProbe::encode(3, small(), test::scriptedSessions(script),
                                                        codec::libavDecodeSessionFactory());
  EXPECT_EQ(result.support, "Unsupported");
  EXPECT_EQ(result.reason, "Requested realtime FPS was not validated");
}

}  // namespace
}  // namespace zyl::core
