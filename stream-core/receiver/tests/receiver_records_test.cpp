/*
 * Checks the small value types of the receiver, and two pieces of logic next to them: how the
 * video decoder translates session errors into receiver errors, and how render timing turns start
 * times into microseconds. Raw values are tested in both directions, including inputs that must be
 * refused. The decoder tests inject session factories that throw, so no real decoder has to fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "codec-preparation/hardware_decoder_error.hpp"
#include "stream-core/receiver/codec_samples.hpp"
#include "stream-core/receiver/receiver_records.hpp"
#include "stream-core/receiver/render_timing.hpp"
#include "stream-core/receiver/video_decoder.hpp"

namespace zyl::core {
namespace {

TEST(ReceiverRecords, FramePacingAcceptsOnlyItsExactRawTexts) {
  for (FramePacing pacing :
       {FramePacing::lowestLatency, FramePacing::balanced, FramePacing::capped, FramePacing::smoothest})
    EXPECT_EQ(framePacingFromRawValue(rawValue(pacing)), pacing);
  EXPECT_EQ(rawValue(FramePacing::lowestLatency), "lowestLatency");
  // Parsing neither folds case nor trims blanks; "smoothest " with its trailing space is refused.
  for (const char* text : {"Balanced", "CAPPED", "lowestlatency", "", "smoothest "})
    EXPECT_FALSE(framePacingFromRawValue(text).has_value()) << text;
}

TEST(ReceiverRecords, RemoteTouchPhaseRawValues) {
  EXPECT_EQ(remoteTouchPhase(0), ZYLRemoteTouchPhase::ended);
  EXPECT_EQ(remoteTouchPhase(1), ZYLRemoteTouchPhase::began);
  EXPECT_EQ(remoteTouchPhase(2), ZYLRemoteTouchPhase::moved);
  EXPECT_FALSE(remoteTouchPhase(3).has_value());
  EXPECT_FALSE(remoteTouchPhase(255).has_value());
}

TEST(ReceiverRecords, VideoFramesAreEqualOnlyToThemselves) {
  const auto picture = platform::PixelBuffer::create(platform::kPixelFormat420v, 64, 32);
  const UUID generation{{1, 2, 3}};
  const ZYLVideoFrame first(picture, 10, false, 7, generation);
  const ZYLVideoFrame second(picture, 10, false, 7, generation);
  // Equality goes by identity: the two frames share the picture, time and generation and still
  // differ. Code that looks for a changed frame can rely on this even when the content repeats.
  EXPECT_FALSE(first == second);
  EXPECT_TRUE(first == first);
  EXPECT_EQ(first.width(), 64);
  EXPECT_EQ(first.height(), 32);
}

TEST(ReceiverRecords, ReceiverErrorDescribesItsCaseAndStatus) {
  EXPECT_EQ(ZYLStreamReceiverError::decoderUnavailable(-12909).description(), "decoderUnavailable(-12909)");
  EXPECT_EQ(ZYLStreamReceiverError::unsupportedFormat().description(), "unsupportedFormat");
  EXPECT_EQ(ZYLStreamReceiverError::audioUnavailable(), ZYLStreamReceiverError::audioUnavailable());
  // The status is part of the comparison, so the same case with another number is a different
  // error.
  EXPECT_FALSE(ZYLStreamReceiverError::decoderUnavailable(1) == ZYLStreamReceiverError::decoderUnavailable(2));
}

// A decode session that refuses to be created with a given error.
codec::DecodeSessionFactory refusingSessions(codec::ZYLHardwareDecoderError error) {
  // The error is captured by value because the factory outlives this function's parameter.
  return [error](const codec::DecodeFormatDescription&, const codec::DecodeSessionSettings&,
                 codec::VideoDecodeSession::Output) -> std::unique_ptr<codec::VideoDecodeSession> { throw error; };
}

// Only decode is guarded, so an error thrown while constructing the decoder would escape and fail
// the test.
std::optional<ZYLStreamReceiverError> decodeError(ZYLVideoDecoder& decoder, std::span<const std::uint8_t> unit) {
  try {
    decoder.decode(unit, 0);
  } catch (const ZYLStreamReceiverError& error) {
    return error;
  }
  return std::nullopt;
}

TEST(ReceiverRecords, VideoDecoderMapsDecoderFailures) {
  // Despite its name this is a whole key frame. The decoder opens its session from within decode,
  // so it needs a real unit before the injected factory is reached.
  const auto parameterSets = findCodecSample(2, 640, 360, 8)->accessUnit;
  ZYLVideoDecoder unavailable(2, 640, 360, false, false, std::nullopt, [](platform::PixelBuffer, std::uint64_t) {},
                              refusingSessions(codec::ZYLHardwareDecoderError::decoderUnavailable(-542398533)));
  // The status number must survive the translation from the hardware error to the receiver's
  // error.
  EXPECT_EQ(decodeError(unavailable, parameterSets), ZYLStreamReceiverError::decoderUnavailable(-542398533));

  ZYLVideoDecoder refused(2, 640, 360, false, false, std::nullopt, [](platform::PixelBuffer, std::uint64_t) {},
                          refusingSessions(codec::ZYLHardwareDecoderError::unsupportedFormat()));
  EXPECT_EQ(decodeError(refused, parameterSets), ZYLStreamReceiverError::unsupportedFormat());

  // An unknown codec number is accepted by the constructor and refused only at the first decode.
  ZYLVideoDecoder unknownCodec(9, 640, 360, false, false, std::nullopt, [](platform::PixelBuffer, std::uint64_t) {});
  EXPECT_EQ(decodeError(unknownCodec, parameterSets), ZYLStreamReceiverError::unsupportedFormat());
}

TEST(ReceiverRecords, RenderTimingRoundsClampsAndClears) {
  struct Case {
    double began;
    double at;
    std::optional<std::uint32_t> micros;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Times are in seconds and results in microseconds. 5000 s would be 5,000,000,000, more than 32
  // bits hold, so it is capped. An infinite elapsed time is not capped but yields nothing, like a
  // negative one or NaN.
  const Case cases[] = {
      {0.0, 2.5e-6, 3},                  // halves round away from zero
      {100.0, 100.0 + 0.2e-6, 1},        // at least 1
      {100.0, 100.0, 1},                 // even with no time at all
      {100.0, 100.25, 250'000},
      {0.0, 5000.0, 4'294'967'295u},     // at most the largest u32
      {100.0, 99.0, std::nullopt},       // in the future
      {nan, 100.0, std::nullopt},
      {-infinity, 100.0, std::nullopt},
  };
  for (const Case& c : cases) {
    ZYLRenderTiming timing;
    // Both timers get the same start, so one row checks the conversion for startup and recovery
    // alike.
    timing.beginStartup(c.began);
    timing.beginRecovery(c.began);
    const auto first = timing.rendered(c.at);
    EXPECT_EQ(first.startupMicros, c.micros) << c.began << " -> " << c.at;
    EXPECT_EQ(first.recoveryMicros, c.micros) << c.began << " -> " << c.at;
    // Reporting uses up the start times, even when no duration could be given. Without this, each
    // later frame would report another, longer startup.
    EXPECT_EQ(timing.rendered(c.at), ZYLRenderTiming::Durations{}) << "second call";
    EXPECT_FALSE(timing.startupBegan.has_value());
    EXPECT_FALSE(timing.recoveryBegan.has_value());
  }
  ZYLRenderTiming onlyRecovery;
  onlyRecovery.beginRecovery(1.0);
  // The difference 1.001 - 1.0 is not exact in binary; rounding brings it to 1000. The startup
  // timer never began and stays empty.
  EXPECT_EQ(onlyRecovery.rendered(1.001), (ZYLRenderTiming::Durations{std::nullopt, 1000}));
}

}  // namespace
}  // namespace zyl::core
