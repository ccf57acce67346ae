/*
 * Checks the built-in key frame samples and the probe that decodes them to tell whether a codec
 * profile is supported. The first tests prove that lookups cover the expected sizes and depths,
 * and decode the small samples with libavcodec alone, so a later probe failure does not point at
 * the data. The probe tests then follow its possible outcomes: an invalid profile, a valid one
 * without a sample, a decoder error, pictures that do not match, and a match. Each outcome is
 * recognised by its exact reason text.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <memory>
#include <set>
#include <tuple>

#include "codec-preparation/hardware_decoder_error.hpp"
#include "stream-core/receiver/codec_samples.hpp"
#include "stream-core/receiver/probe_decoder.hpp"

namespace zyl::core {
namespace {

// These texts are compared literally with the probe's reason, so rewording one there breaks the
// tests. The matching text also decides which support value the result table expects.
constexpr const char* kMatching = "Hardware decoder produced matching frames";
constexpr const char* kNoSample = "No sample for this exact profile";
constexpr const char* kInvalid = "Invalid video profile";
constexpr const char* kNoMatchingFrame = "No matching frame within the probe deadline";

// The arguments are 64 bits wide so that a depth such as 2^32 + 8 reaches the probe without being
// cut to 8. Bitrate and low latency are the same in all profiles built here.
ZYLDeviceCodecProfile profile(std::int64_t width, std::int64_t height, std::int64_t fps, std::int64_t depth,
                              bool hdr = false, bool chroma444 = false) {
  ZYLDeviceCodecProfile p;
  p.width = width;
  p.height = height;
  p.fps = fps;
  p.bitDepth = depth;
  p.bitrate = 4'000'000;
  p.lowLatency = true;
  p.hdr = hdr;
  p.chroma444 = chroma444;
  return p;
}

TEST(CodecSamples, EveryCodecSizeAndDepthHasExactlyOneKeyFrame) {
  const std::tuple<int, int> sizes[] = {{16, 16},     {640, 360},   {854, 480},  {1280, 720},
                                        {1920, 1080}, {2560, 1440}, {3840, 2160}};
  // Holds addresses, not contents. Three codecs, seven sizes and two depths give 42 lookups, and
  // equality with the table size shows that no lookup shares a sample and that the table has no
  // extra entries.
  std::set<const CodecSample*> seen;
  for (std::uint8_t codec : {2, 3, 4})
    for (const auto& [width, height] : sizes)
      for (int depth : {8, 10}) {
        const CodecSample* sample = findCodecSample(codec, width, height, depth);
        ASSERT_NE(sample, nullptr) << int(codec) << " " << width << " " << depth;
        EXPECT_FALSE(sample->accessUnit.empty());
        // Only codec 4 comes with a separate configuration record; for 2 and 3 it must be empty.
        EXPECT_EQ(!sample->configuration.empty(), codec == 4);
        seen.insert(sample);
      }
  EXPECT_EQ(seen.size(), codecSamples().size());
  for (const auto& [width, height] : sizes)
    EXPECT_EQ(findRtcHighSample(width, height) != nullptr, width >= 640) << width;
  // The lookup is exact: a height of 1088 is not treated as 1080.
  EXPECT_EQ(findCodecSample(2, 1920, 1088, 8), nullptr);
}

// Decodes a sample with libavcodec alone and reports size and bit depth.
std::tuple<int, int, int> decodedShape(const CodecSample& sample) {
  const AVCodec* codec = avcodec_find_decoder(sample.codec == 2   ? AV_CODEC_ID_H264
                                              : sample.codec == 3 ? AV_CODEC_ID_HEVC
                                                                  : AV_CODEC_ID_AV1);
  // The libav free functions take the address of a pointer, so each deleter passes its own local
  // copy.
  auto freeContext = [](AVCodecContext* c) { avcodec_free_context(&c); };
  auto freePacket = [](AVPacket* p) { av_packet_free(&p); };
  auto freeFrame = [](AVFrame* f) { av_frame_free(&f); };
  std::unique_ptr<AVCodecContext, decltype(freeContext)> context(avcodec_alloc_context3(codec), freeContext);
  std::unique_ptr<AVPacket, decltype(freePacket)> packet(av_packet_alloc(), freePacket);
  std::unique_ptr<AVFrame, decltype(freeFrame)> frame(av_frame_alloc(), freeFrame);
  // Failures return three zeros, which equal no sample's shape, so the caller's comparison fails.
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return {};
  // This allocation includes the padding that libavcodec reads past the data, so the sample has to
  // be copied in and not merely pointed to.
  if (av_new_packet(packet.get(), static_cast<int>(sample.accessUnit.size())) < 0) return {};
  std::copy(sample.accessUnit.begin(), sample.accessUnit.end(), packet->data);
  avcodec_send_packet(context.get(), packet.get());
  // The null packet starts draining, so the decoder gives up its single picture without waiting
  // for more input.
  avcodec_send_packet(context.get(), nullptr);
  if (avcodec_receive_frame(context.get(), frame.get()) < 0) return {};
  const auto* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  // The depth of the first component stands for the picture: 8 or 10 bits per value, not per
  // pixel.
  return {frame->width, frame->height, descriptor->comp[0].depth};
}

TEST(CodecSamples, SmallSamplesDecodeToTheirSizeAndBitDepth) {
  for (const CodecSample& sample : codecSamples()) {
    if (sample.width > 854) continue;  // the large ones are the same encoder settings
    EXPECT_EQ(decodedShape(sample), std::make_tuple(sample.width, sample.height, sample.bitDepth))
        << int(sample.codec) << " " << sample.width << " " << sample.bitDepth;
  }
  const CodecSample& high = rtcHighSamples().front();
  EXPECT_EQ(decodedShape(high), std::make_tuple(640, 360, 8));
  // profile_idc 100 (High) in the sequence parameter set.
  const auto unit = high.accessUnit;
  bool sawHighProfile = false;
  // Looks for a start code 0, 0, 1 followed by a unit of type 7, the sequence parameter set; the
  // low five bits hold the type and the next byte the profile. Writing the bound as i + 4 < size
  // keeps all reads inside and also handles units shorter than five bytes.
  for (std::size_t i = 0; i + 4 < unit.size(); ++i)
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (unit[i + 3] & 0x1F) == 7) {
      sawHighProfile = unit[i + 4] == 100;
      break;
    }
  EXPECT_TRUE(sawHighProfile);
}

TEST(ProbeDecoder, ResultTable) {
  struct Case {
    std::uint32_t codec;
    ZYLDeviceCodecProfile profile;
    bool rtpH264High;
    const char* reason;
  };
  // Validity is decided before the sample lookup: 8-bit HDR is invalid although an 8-bit sample
  // exists, while 4:4:4 is valid but has no sample. The RTP High flag finds a sample only for
  // codec 2 here; codec 3 with the flag has none.
  const Case cases[] = {
      {2, profile(640, 360, 10, 8), false, kMatching},
      {3, profile(640, 360, 10, 8), false, kMatching},
      {4, profile(640, 360, 10, 8), false, kMatching},
      {2, profile(640, 360, 10, 8), true, kMatching},
      {4, profile(16, 16, 10, 10, true), false, kMatching},
      {2, profile(1920, 1088, 30, 8), false, kNoSample},
      {2, profile(640, 360, 30, 8, false, true), false, kNoSample},
      {2, profile(640, 360, 30, 10, true), true, kNoSample},
      {3, profile(640, 360, 30, 8), true, kNoSample},
      {2, profile(640, 360, 30, 8, true), false, kInvalid},
      {2, profile(0, 360, 30, 8), false, kInvalid},
      {2, profile(16385, 360, 30, 8), false, kInvalid},
      {2, profile(640, 360, 0, 8), false, kInvalid},
      {2, profile(640, 360, 1001, 8), false, kInvalid},
      {2, profile(640, 360, 30, 12), false, kInvalid},
      {2, profile(640, 360, 30, 4'294'967'304), false, kInvalid},  // 8 modulo 2^32 is still invalid
  };
  for (const Case& c : cases) {
    const ZYLDeviceCodecResult result = ZYLProbeDecoder(c.codec, c.profile, c.rtpH264High);
    SCOPED_TRACE(testing::Message() << c.codec << " " << c.profile.width << "x" << c.profile.height << " "
                                    << c.profile.bitDepth << (c.profile.hdr ? " hdr" : "")
                                    << (c.rtpH264High ? " rtp" : ""));
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.support, result.reason == kMatching ? "Supported" : "Unsupported");
    EXPECT_EQ(result.operation, "Decode");
    EXPECT_EQ(result.codec, c.codec);
    EXPECT_EQ(result.profile, c.profile);
    EXPECT_TRUE(result.unavailableEncoderProperties.empty());
    // The flag appears in the result only when it was requested; false is reported as absent.
    EXPECT_EQ(result.rtpH264High, c.rtpH264High ? std::optional<bool>(true) : std::nullopt);
  }
}

TEST(ProbeDecoder, LargeTenBitHDRProfileUsesItsSample) {
  // Software decoding of 4K may miss the per-frame deadline on a slow machine;
  // what matters here is that the 10-bit sample was found and decoded.
  const auto result = ZYLProbeDecoder(3, profile(3840, 2160, 1, 10, true), false);
  EXPECT_NE(result.reason, kNoSample);
  EXPECT_NE(result.reason, kInvalid);
  // rfind with position 0 tests only the beginning of the text. Decoder errors start with their
  // case name, as in "decoderUnavailable(-12909)", so this rules them out while still allowing a
  // missed deadline.
  EXPECT_EQ(result.reason.rfind("decoder", 0), std::string::npos) << result.reason;
}

TEST(ProbeDecoder, EightBitPicturesForATenBitProfileDoNotMatch) {
  // Without HDR the decoder delivers 8-bit pictures even from a 10-bit stream.
  const auto result = ZYLProbeDecoder(2, profile(640, 360, 10, 10), false);
  EXPECT_EQ(result.reason, kNoMatchingFrame);
  EXPECT_EQ(result.support, "Unsupported");
}

TEST(ProbeDecoder, DecodeFailureBecomesTheReason) {
  // The return type must be spelled out, since a body that only throws would be deduced as void
  // and would not fit the session factory.
  auto refusing = [](const codec::DecodeFormatDescription&, const codec::DecodeSessionSettings&,
                     codec::VideoDecodeSession::Output) -> std::unique_ptr<codec::VideoDecodeSession> {
    throw codec::ZYLHardwareDecoderError::decoderUnavailable(-12909);
  };
  const auto result = ZYLProbeDecoder(3, profile(640, 360, 30, 8), false, refusing);
  EXPECT_EQ(result.reason, "decoderUnavailable(-12909)");
  EXPECT_EQ(result.support, "Unsupported");
}

}  // namespace
}  // namespace zyl::core
