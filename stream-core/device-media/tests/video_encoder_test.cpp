/*
 * Checks the video encoder from both ends: some tests encode with the build's real codecs, and one
 * of them reads the result back through a real decoder, while the others hand the encoder scripted
 * sessions. A shared SessionScript tells those sessions how to answer and records the pictures,
 * properties and submissions they receive. Output arrives through a callback, so a test either
 * waits for a number of units or calls invalidate(), which finishes the frames in flight, before
 * it reads what was collected. Small helpers paint frames, read single pixels and pick NAL unit
 * types out of an access unit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "codec-preparation/annexb.hpp"
#include "codec-preparation/hardware_video_decoder.hpp"
#include "platform/signpost.hpp"
#include "scripted_encode_session.hpp"
#include "stream-core/device-media/video_encoder.hpp"

namespace zyl::core {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::SessionScript;
using test::scriptedSessions;

// An upper bound, not a delay: the waits return as soon as their condition holds, so the full
// minute is spent only by a test that is about to fail.
constexpr auto kDeadline = std::chrono::seconds(60);

// What one output callback delivered: the Annex-B access unit, its timestamp in microseconds and
// whether the encoder called it a key frame.
struct Unit {
  Bytes bytes;
  std::uint64_t micros = 0;
  bool key = false;
};

// The encoder's output, waited on by count.
class Units {
 public:
  // The callback keeps a pointer to this object, so a Units must outlive the encoder it feeds. The
  // tests get this by declaring Units before the encoder, since locals are destroyed in reverse
  // order.
  ZYLVideoEncoder::Output output() {
    return [this](Bytes bytes, std::uint64_t micros, bool key) {
      std::lock_guard lock(lock_);
      units_.push_back({std::move(bytes), micros, key});
      changed_.notify_all();
    };
  }
  // Units that arrived before the call count too, because the condition looks at the total and not
  // at new arrivals. False means the deadline passed first.
  bool waitFor(std::size_t count) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, kDeadline, [&] { return units_.size() >= count; });
  }
  // Returns a copy made under the lock, so a test can index the result freely while the encoder
  // may still be appending.
  std::vector<Unit> all() {
    std::lock_guard lock(lock_);
    return units_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Unit> units_;
};

// The common starting point: 30 fps, 2 Mbit/s and speed preferred. Fields not set here keep their
// defaults, and a test that needs other values changes the returned copy before it builds the
// encoder.
ZYLVideoEncoderConfiguration configuration(ZYLVideoEncoderCodec codec, int width, int height, bool lowLatency = false) {
  ZYLVideoEncoderConfiguration c;
  c.codec = codec;
  c.width = width;
  c.height = height;
  c.framesPerSecond = 30;
  c.bitrate = 2'000'000;
  c.lowLatencyRateControl = lowLatency;
  c.prioritizeEncodingSpeed = true;
  return c;
}

// Fills a rectangle of a picture with four bytes per pixel. Nothing is clipped, so the rectangle
// must lie inside the picture. Rows are found through the stride because a row in memory may be
// longer than width * 4. The picture is a const reference, yet its pixels change: they are written
// through the plane pointer.
void paint(const platform::PixelBuffer& picture, int x, int y, int width, int height, std::uint32_t bgra) {
  for (int row = y; row < y + height; ++row)
    for (int column = x; column < x + width; ++column)
      std::memcpy(picture.plane(0) + picture.stride(0) * row + column * 4, &bgra, 4);
}

// Reads with the same byte order that paint writes, so the result compares directly with the
// colour constants below. The coordinates are not checked.
std::uint32_t pixelAt(const platform::PixelBuffer& picture, int x, int y) {
  std::uint32_t bgra;
  std::memcpy(&bgra, picture.plane(0) + picture.stride(0) * y + x * 4, 4);
  return bgra;
}

// Colours are written as 0xAARRGGBB. Copied to memory on a little-endian machine, the lowest byte
// comes first, which gives the B, G, R, A order of the pixel format.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kRed = 0xFFFF0000;    // B 0, G 0, R 255 in memory
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kGrey = 0xFF808080;

// A grey picture with a white square that moves with the frame number.
ZYLVideoSample frame(int width, int height, int index, platform::FourCC format = platform::kPixelFormatBGRA) {
  platform::PixelBuffer picture = platform::PixelBuffer::create(format, width, height);
  // Other formats are left as they were created, so they only suit tests that do not look at the
  // content.
  if (format == platform::kPixelFormatBGRA) {
    paint(picture, 0, 0, width, height, kGrey);
    // The remainder keeps the 16-pixel square inside the picture: at width 160, frame 17 puts it
    // at column 136 and frame 18 wraps to 0. The width must be more than 16, or the divisor is
    // zero or negative.
    paint(picture, (index * 8) % (width - 16), height / 4, 16, 16, kWhite);
  }
  // Frame 2 gets 66,666 µs. Starting from whole microseconds leaves nothing to round, so tests can
  // expect exactly index * 33,333 back.
  return {picture, platform::MediaTime::microseconds(index * 33'333), platform::MediaTime{1, 30}};
}

// NAL unit types of an Annex-B access unit, in order.
std::vector<int> unitTypes(const Bytes& accessUnit, ZYLVideoEncoderCodec codec) {
  std::vector<int> types;
  for (const codec::NalRange& range : codec::nalUnits(accessUnit)) {
    const std::uint8_t header = accessUnit[range.offset];
    // HEVC keeps the type in the six bits after the top bit, H.264 in the low five. So 0x40 is
    // type 32 in HEVC, and 0x41 is type 1 in H.264.
    types.push_back(codec == ZYLVideoEncoderCodec::hevc ? (header >> 1) & 0x3F : header & 0x1F);
  }
  return types;
}

bool startsWithParameterSets(const Bytes& accessUnit, ZYLVideoEncoderCodec codec) {
  const std::vector<int> types = unitTypes(accessUnit, codec);
  // HEVC needs VPS, SPS and PPS (32, 33, 34), H.264 needs SPS and PPS (7, 8), in this order.
  const std::vector<int> sets = codec == ZYLVideoEncoderCodec::hevc ? std::vector<int>{32, 33, 34} : std::vector<int>{7, 8};
  // At least one more unit must follow the sets, so parameter sets without a picture do not pass.
  // The size test has to come first: it keeps std::equal from reading past the end of types. The
  // last checks ask for a four-byte start code at the front, not the three-byte form.
  return types.size() > sets.size() && std::equal(sets.begin(), sets.end(), types.begin()) &&
         accessUnit.size() > 4 && accessUnit[0] == 0 && accessUnit[1] == 0 && accessUnit[2] == 0 && accessUnit[3] == 1;
}

// Builds an encoder only to see whether the constructor throws. An encoder that does get built is
// destroyed before the function returns, and the answer is then empty. Exceptions of other types
// pass through to the test.
std::optional<ZYLAppleHostError> constructionError(const ZYLVideoEncoderConfiguration& c,
                                                   std::shared_ptr<SessionScript> script) {
  try {
    ZYLVideoEncoder encoder(c, [](Bytes, std::uint64_t, bool) {}, {}, {}, scriptedSessions(std::move(script)));
  } catch (const ZYLAppleHostError& error) {
    return error;
  }
  return std::nullopt;
}

// --- The real peer ---

TEST(DeviceVideoEncoder, EveryAccessUnitDecodesAtTheEncodersSizeWithItsTimestamp) {
  struct Case {
    const char* name;
    ZYLVideoEncoderCodec codec;
    bool lowLatency;
  };
  const Case cases[] = {{"H.264 Baseline", ZYLVideoEncoderCodec::h264, false},
                        {"H.264 low latency", ZYLVideoEncoderCodec::h264, true},
                        {"HEVC", ZYLVideoEncoderCodec::hevc, false}};
  constexpr int kWidth = 320;
  constexpr int kHeight = 180;
  constexpr int kFrames = 8;
  constexpr int kAskedKeyFrame = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Units units;
    // fetch_add returns the count before the call, so the sixth question, asked for frame 5, is
    // answered with yes. This relies on the encoder asking once for each frame.
    std::atomic<int> asked{0};
    ZYLVideoEncoder encoder(configuration(c.codec, kWidth, kHeight, c.lowLatency), units.output(), {},
                            [&] { return asked.fetch_add(1) == kAskedKeyFrame; });
    EXPECT_TRUE(encoder.usesHardwareEncoder());
    EXPECT_TRUE(encoder.unavailableProperties().empty());
    for (int index = 0; index < kFrames; ++index) {
      ASSERT_EQ(encoder.encode(frame(kWidth, kHeight, index), kImageOrientationUp, std::nullopt, false), 0);
      // Waiting here keeps one frame in flight at a time. An encoder that held a picture back
      // until the next one came would run into the deadline.
      ASSERT_TRUE(units.waitFor(static_cast<std::size_t>(index) + 1)) << "frame " << index;
    }
    const std::vector<Unit> all = units.all();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kFrames));

    // The decoder's callback uses this state, so it is declared before the decoder and outlives
    // it.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, std::uint64_t>> pictures;  // width, timestamp
    std::vector<int> heights;
    codec::ZYLHardwareVideoDecoder decoder(static_cast<std::uint8_t>(wireValue(c.codec)), kWidth, kHeight, false, false,
                                           std::nullopt, [&](platform::PixelBuffer picture, std::uint64_t micros) {
                                             std::lock_guard guard(lock);
                                             pictures.emplace_back(picture.width(), micros);
                                             heights.push_back(picture.height());
                                             changed.notify_all();
                                           });
    for (int index = 0; index < kFrames; ++index) {
      const Unit& unit = all[index];
      EXPECT_EQ(unit.micros, static_cast<std::uint64_t>(index) * 33'333);
      // Frame 0 opens the stream and frame 5 was asked for. A key frame anywhere else, or
      // parameter sets on a delta frame, fails the checks below.
      const bool key = index == 0 || index == kAskedKeyFrame;
      EXPECT_EQ(unit.key, key) << index;
      EXPECT_EQ(startsWithParameterSets(unit.bytes, c.codec), key) << index;
      ASSERT_TRUE(decoder.decode(unit.bytes, unit.micros));
    }
    // The lock is held from here to the end of the pass, so the vectors cannot change while they
    // are compared. Declared after the decoder, it is also released before the decoder is
    // destroyed.
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, kDeadline, [&] { return pictures.size() == kFrames; }));
    for (int index = 0; index < kFrames; ++index) {
      // Comparing by index also demands that the pictures come back in the order they were
      // submitted.
      EXPECT_EQ(pictures[index].first, kWidth);
      EXPECT_EQ(heights[index], kHeight);
      EXPECT_EQ(pictures[index].second, static_cast<std::uint64_t>(index) * 33'333);
    }
  }
}

TEST(DeviceVideoEncoder, TimestampsAreTheSecondsInMicrosecondsTruncated) {
  struct Case {
    platform::MediaTime presentation;
    std::uint64_t micros;
  };
  // The times are not in order: 123.456789 s is followed by 1.5 s. Each must be converted on its
  // own, without reference to the frame before.
  const Case cases[] = {
      {{1001, 30000}, 33'366},              // 33,366.67 µs
      {{123'456'789, 1'000'000}, 123'456'789},
      {{3, 2}, 1'500'000},
  };
  auto script = std::make_shared<SessionScript>();
  Units units;
  ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 160, 96), units.output(), {}, {},
                          scriptedSessions(script));
  int index = 0;
  for (const Case& c : cases) {
    ZYLVideoSample sample = frame(160, 96, index);
    sample.presentation = c.presentation;
    ASSERT_EQ(encoder.encode(sample, kImageOrientationUp, std::nullopt, false), 0);
    // The index is raised first, so after frame 0 this waits for one unit. The last unit collected
    // is then the one for this case.
    ASSERT_TRUE(units.waitFor(++index));
    EXPECT_EQ(units.all().back().micros, c.micros);
  }
}

// --- The transform ---

TEST(DeviceVideoEncoder, APortraitCaptureIsFittedBetweenBlackBars) {
  auto script = std::make_shared<SessionScript>();
  Units units;
  ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 1920, 1080), units.output(), {}, {},
                          scriptedSessions(script));
  ZYLVideoSample portrait = frame(1080, 1920, 0);
  // Covers the grey and the square that frame() painted, so that anything dark in the result can
  // only be a bar.
  paint(*portrait.image, 0, 0, 1080, 1920, kWhite);
  ASSERT_EQ(encoder.encode(portrait, kImageOrientationUp, std::nullopt, false), 0);
  // Finishes the submitted frame, so the script can be read afterwards without waiting.
  encoder.invalidate();
  ASSERT_EQ(script->pictures.size(), 1u);
  const platform::PixelBuffer& fitted = script->pictures[0];
  ASSERT_EQ(fitted.width(), 1920);
  ASSERT_EQ(fitted.height(), 1080);
  EXPECT_EQ(fitted.format(), platform::kPixelFormatBGRA);
  // 607.5 pixels wide from 656.25: the picture fills columns 656 to 1,263.
  for (const int row : {0, 540, 1079}) {
    SCOPED_TRACE(row);
    // The height sets the scale, 1080 / 1920 = 0.5625, and the edges at 656.25 and 1263.75 fall
    // inside a pixel. Columns 655 to 657 and 1263 to 1264 may therefore be blends and are left out
    // on purpose.
    for (const int column : {0, 300, 654, 1265, 1600, 1919}) EXPECT_EQ(pixelAt(fitted, column, row), kBlack) << column;
    // Scaling filters may round white down by a step or two.
    for (const int column : {658, 960, 1262}) {
      const std::uint32_t pixel = pixelAt(fitted, column, row);
      // The shifts pick blue, green and red; alpha is not looked at.
      for (const int shift : {0, 8, 16}) EXPECT_GE((pixel >> shift) & 0xFF, 250u) << column;
    }
  }
  EXPECT_EQ(units.all().size(), 1u);
}

TEST(DeviceVideoEncoder, OrientationsMoveTheMarkedCornersWhereExifSays) {
  // The source's top-left corner is red and its top-right green; where they
  // are seen once the picture is upright, corner by corner.
  enum Corner { topLeft, topRight, bottomRight, bottomLeft };
  // For an EXIF orientation from 1 to 8, the corners where the two marks must end up.
  struct Case {
    ZYLImageOrientation orientation;
    Corner red;
    Corner green;
  };
  // Orientation 6, for example, is made upright by a quarter turn clockwise: red goes from top
  // left to top right, and green from top right to bottom right. Two marks are needed because one
  // corner alone cannot tell a turn from a mirror image: 3 and 7 both bring red to the bottom
  // right.
  const Case cases[] = {
      {1, topLeft, topRight},    {2, topRight, topLeft},   {3, bottomRight, bottomLeft}, {4, bottomLeft, bottomRight},
      {5, topLeft, bottomLeft},  {6, topRight, bottomRight}, {7, bottomRight, topRight}, {8, bottomLeft, topLeft},
  };
  constexpr int kWidth = 64;
  constexpr int kHeight = 32;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    // Orientations 5 to 8 swap the sides, so the encoder is made 32 by 64 for them. The upright
    // picture then fits without scaling, and colours can be compared exactly.
    const bool turned = c.orientation >= 5;
    const int width = turned ? kHeight : kWidth;
    const int height = turned ? kWidth : kHeight;
    auto script = std::make_shared<SessionScript>();
    ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, width, height), [](Bytes, std::uint64_t, bool) {},
                            {}, {}, scriptedSessions(script));
    ZYLVideoSample sample = frame(kWidth, kHeight, 0);
    // Removes the white square from frame(), leaving the two marks as the only colours on grey.
    paint(*sample.image, 0, 0, kWidth, kHeight, kGrey);
    paint(*sample.image, 0, 0, 4, 4, kRed);
    paint(*sample.image, kWidth - 4, 0, 4, 4, kGreen);
    ASSERT_EQ(encoder.encode(sample, c.orientation, std::nullopt, false), 0);
    encoder.invalidate();
    ASSERT_EQ(script->pictures.size(), 1u);
    const platform::PixelBuffer& upright = script->pictures[0];
    // Samples inside the 4-pixel marks and not on their border: in a picture 64 wide the right
    // mark covers columns 60 to 63, and column 62 is read.
    const auto at = [&](Corner corner) {
      const int x = corner == topRight || corner == bottomRight ? width - 2 : 1;
      const int y = corner == bottomLeft || corner == bottomRight ? height - 2 : 1;
      return pixelAt(upright, x, y);
    };
    EXPECT_EQ(at(c.red), kRed);
    EXPECT_EQ(at(c.green), kGreen);
    EXPECT_EQ(pixelAt(upright, width / 2, height / 2), kGrey);
  }
}

TEST(DeviceVideoEncoder, CropsThatLeaveNothingSkipTheFrameAndOthersAreFitted) {
  struct Case {
    const char* name;
    std::optional<ZYLImageRect> crop;
    ZYLImageOrientation orientation;
    bool submitted;
  };
  // Comparisons with NaN are false, so a crop holding one can slip through rules made of
  // comparisons alone. The case below expects such a frame to be skipped like an empty crop.
  const double nan = std::nan("");
  // The picture is 160 by 96. A crop starting at column 160 shares an edge with it but no pixel,
  // so nothing is left. The half-inside crop leaves 80 by 48, the same shape as the encoder's
  // picture, and orientation 9 lies outside the valid 1 to 8.
  const Case cases[] = {
      {"wholly outside", ZYLImageRect{1000, 1000, 10, 10}, 1, false},
      {"touching the edge only", ZYLImageRect{160, 0, 20, 20}, 1, false},
      {"zero width", ZYLImageRect{10, 10, 0, 10}, 1, false},
      {"not a number", ZYLImageRect{nan, 0, 10, 10}, 1, false},
      {"an orientation that is none", std::nullopt, 9, false},
      {"half inside", ZYLImageRect{80, -48, 160, 96}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<SessionScript>();
    Units units;
    int failures = 0;
    ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 160, 96), units.output(),
                            [&](std::int32_t) { ++failures; }, {}, scriptedSessions(script));
    // A skipped frame is not an error: encode returns 0 and the failure callback stays silent.
    // Only the submission count tells it from a frame that was sent.
    EXPECT_EQ(encoder.encode(frame(160, 96, 0), c.orientation, c.crop, false), 0);
    encoder.invalidate();
    EXPECT_EQ(script->submissions, c.submitted ? 1 : 0);
    EXPECT_EQ(units.all().size(), c.submitted ? 1u : 0u);
    EXPECT_EQ(failures, 0);
    if (c.submitted) {
      EXPECT_EQ(script->pictures[0].width(), 160);
      EXPECT_EQ(script->pictures[0].height(), 96);
    }
  }
}

TEST(DeviceVideoEncoder, AFrameOfTheEncodersSizeAndOrientationPassesThroughUntouched) {
  struct Case {
    const char* name;
    platform::FourCC format;
    std::optional<ZYLImageRect> crop;
    ZYLImageOrientation orientation;
    // True when the session must receive the very buffer of the sample, false when it must receive
    // a new one.
    bool same;
  };
  // A crop counts as a change only if it removes something: 160 by 96 covers the whole picture,
  // while 159 columns have to be fitted to 160.
  const Case cases[] = {
      {"BGRA", platform::kPixelFormatBGRA, std::nullopt, 1, true},
      {"420v", platform::kPixelFormat420v, std::nullopt, 1, true},
      {"crop of the whole picture", platform::kPixelFormatBGRA, ZYLImageRect{0, 0, 160, 96}, 1, true},
      {"a crop inside", platform::kPixelFormatBGRA, ZYLImageRect{0, 0, 159, 96}, 1, false},
      {"turned", platform::kPixelFormatBGRA, std::nullopt, 3, false},
      {"420v turned", platform::kPixelFormat420v, std::nullopt, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<SessionScript>();
    ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 160, 96), [](Bytes, std::uint64_t, bool) {}, {},
                            {}, scriptedSessions(script));
    // The sample stays alive until the comparison below. If its buffer were freed earlier, a new
    // one could be given the same address and look untouched.
    const ZYLVideoSample sample = frame(160, 96, 0, c.format);
    ASSERT_EQ(encoder.encode(sample, c.orientation, c.crop, false), 0);
    encoder.invalidate();
    ASSERT_EQ(script->pictures.size(), 1u);
    // Equal plane addresses show that the pixels were handed on and not copied.
    EXPECT_EQ(script->pictures[0].plane(0) == sample.image->plane(0), c.same);
    if (!c.same) {
      // The transform writes BGRA whatever it reads, so a turned 420v frame changes its format
      // too.
      EXPECT_EQ(script->pictures[0].format(), platform::kPixelFormatBGRA);
    }
  }
}

// --- Making sessions ---

TEST(DeviceVideoEncoder, SessionsRecordRefusedOptionalPropertiesAndThrowForTheRest) {
  using Error = ZYLAppleHostError;
  struct Case {
    const char* name;
    // The status that a session gives back when the named property is set; properties not listed
    // are accepted.
    std::map<std::string, std::int32_t, std::less<>> refusals;
    // Without a value, any set of tolerated refusals will do. With one, the refused properties
    // must be exactly these, so an empty list means that none may be refused.
    std::optional<std::vector<std::string>> expected;
    std::optional<bool> hardware;
    bool lowLatency;
    std::int32_t prepareStatus;
    // Without a value, construction must succeed.
    std::optional<Error> error;
    std::vector<std::string> unavailable;
  };
  // MaxFrameDelayCount may be refused with -12900 but with no other status, while a refused
  // AverageBitRate ends construction even with -12900. The row with three refusals lists what it
  // expects in another order than the result, which is sorted by name: the comparison goes by
  // content, not by order. A session that is not on hardware is turned down, except under low
  // latency.
  const std::vector<Case> cases = {
      {"refused frame delay", {{"MaxFrameDelayCount", -12900}}, std::nullopt, {}, false, 0, {}, {"MaxFrameDelayCount"}},
      {"refused frame delay, none expected", {{"MaxFrameDelayCount", -12900}}, std::vector<std::string>{}, {}, false, 0,
       Error::encoderPropertyUnavailable("Inspected encoder properties changed", -12900), {}},
      {"three refused as expected",
       {{"MaxFrameDelayCount", -12900}, {"PrioritizeEncodingSpeedOverQuality", -12900}, {"DataRateLimits", -12900}},
       std::vector<std::string>{"PrioritizeEncodingSpeedOverQuality", "DataRateLimits", "MaxFrameDelayCount"}, {}, false,
       0, {}, {"DataRateLimits", "MaxFrameDelayCount", "PrioritizeEncodingSpeedOverQuality"}},
      {"nothing refused, one expected", {}, std::vector<std::string>{"DataRateLimits"}, {}, false, 0,
       Error::encoderPropertyUnavailable("Inspected encoder properties changed", -12900), {}},
      {"refused average bit rate", {{"AverageBitRate", -12900}}, std::nullopt, {}, false, 0,
       Error::encoderPropertyUnavailable("AverageBitRate", -12900), {}},
      {"frame delay refused otherwise", {{"MaxFrameDelayCount", -12902}}, std::nullopt, {}, false, 0,
       Error::encoderPropertyUnavailable("MaxFrameDelayCount", -12902), {}},
      {"not on hardware", {}, std::nullopt, false, false, 0, Error::encoderUnavailable(-12907), {}},
      {"the session's own answer", {}, std::nullopt, std::nullopt, false, 0, {}, {}},
      {"not on hardware under low latency", {}, std::nullopt, false, true, 0, {}, {}},
      {"prepare fails", {}, std::nullopt, {}, false, -12902, Error::encoderUnavailable(-12902), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<SessionScript>();
    script->refusals = c.refusals;
    script->hardware = c.hardware;
    script->prepareStatus = c.prepareStatus;
    ZYLVideoEncoderConfiguration config = configuration(ZYLVideoEncoderCodec::h264, 160, 96, c.lowLatency);
    config.expectedUnavailableProperties = c.expected;
    if (c.error) {
      // An encoder that was built after all gives an empty optional, which differs from the
      // expected error and fails here.
      EXPECT_EQ(constructionError(config, script), c.error);
      // A constructor that throws has no destructor run for it, so it must itself invalidate each
      // session it had already made.
      EXPECT_EQ(script->sessionsInvalidated, script->sessionsMade);
      continue;
    }
    ZYLVideoEncoder encoder(config, [](Bytes, std::uint64_t, bool) {}, {}, {}, scriptedSessions(script));
    EXPECT_EQ(encoder.unavailableProperties(), c.unavailable);
    // This holds for the low latency row as well, where the session itself answers that it is not
    // on hardware.
    EXPECT_TRUE(encoder.usesHardwareEncoder());
    EXPECT_EQ(encoder.backendName(), "libx264 (software)");
  }
}

TEST(DeviceVideoEncoder, AFactoryThatCannotMakeASessionGivesItsStatus) {
  ZYLVideoEncoderConfiguration config = configuration(ZYLVideoEncoderCodec::h264, 160, 96);
  // Stands in for a platform without a suitable encoder: it throws and never returns a session.
  const codec::EncodeSessionFactory missing = [](const codec::EncodeSessionSettings&)
      -> std::unique_ptr<codec::VideoEncodeSession> { throw codec::EncodeSessionError(codec::kEncodeNoEncoder); };
  EXPECT_THROW(
      {
        try {
          ZYLVideoEncoder encoder(config, [](Bytes, std::uint64_t, bool) {}, {}, {}, missing);
        } catch (const ZYLAppleHostError& error) {
          EXPECT_EQ(error, ZYLAppleHostError::encoderUnavailable(codec::kEncodeNoEncoder));
          // EXPECT_THROW sees only the type, so the value is checked first and the error then
          // passed on. Without this line the outer check would find no exception and fail.
          throw;
        }
      },
      ZYLAppleHostError);
}

TEST(DeviceVideoEncoder, CompressionPropertiesFollowTheProfileAndTheFrameRate) {
  struct Case {
    const char* name;
    ZYLVideoEncoderCodec codec;
    bool lowLatency;
    bool mainProfile;
    std::int64_t fps;
    std::int64_t bitrate;
    std::int64_t delay;
    std::string_view level;
    std::int64_t average;
    std::int64_t limitBytes;
    double limitSeconds;
    std::optional<int> appliedDelay;
  };
  // The data limit covers eight frames: 8 / fps seconds, and bitrate / fps bytes for that time. At
  // 20 Mbit/s and 60 fps this is 333,333 bytes in 0.133 s, again 20 Mbit/s. A bitrate of 0 is
  // raised to 1 and a delay of -3 to 0. Low latency takes its own H.264 profile even if the main
  // profile is asked for, and sets no frame delay at all.
  const Case cases[] = {
      {"60 fps at 20 Mbit/s", ZYLVideoEncoderCodec::h264, false, false, 60, 20'000'000, 2, codec::kProfileH264Baseline,
       20'000'000, 333'333, 8.0 / 60, 2},
      {"1 fps at nothing", ZYLVideoEncoderCodec::h264, false, true, 1, 0, -3, codec::kProfileH264Main, 1, 1, 8.0, 0},
      {"low latency", ZYLVideoEncoderCodec::h264, true, true, 30, 6'000'000, 1, codec::kProfileH264ConstrainedHigh,
       6'000'000, 200'000, 8.0 / 30, std::nullopt},
      {"HEVC", ZYLVideoEncoderCodec::hevc, true, false, 30, 6'000'000, 0, codec::kProfileHEVCMain, 6'000'000, 200'000,
       8.0 / 30, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<SessionScript>();
    ZYLVideoEncoderConfiguration config = configuration(c.codec, 160, 96, c.lowLatency);
    config.mainProfile = c.mainProfile;
    config.framesPerSecond = c.fps;
    config.bitrate = c.bitrate;
    config.maximumFrameDelayCount = c.delay;
    ZYLVideoEncoder encoder(config, [](Bytes, std::uint64_t, bool) {}, {}, {}, scriptedSessions(script));
    EXPECT_EQ(script->profileLevel, std::string(c.level));
    EXPECT_EQ(script->averageBitRate, c.average);
    ASSERT_TRUE(script->dataRateLimits);
    EXPECT_EQ(script->dataRateLimits->first, c.limitBytes);
    EXPECT_DOUBLE_EQ(script->dataRateLimits->second, c.limitSeconds);
    EXPECT_EQ(script->maxFrameDelayCount, c.appliedDelay);
    const auto& applied = script->applied;
    const bool prioritized =
        std::find(applied.begin(), applied.end(), "PrioritizeEncodingSpeedOverQuality") != applied.end();
    // The configuration asks for speed in every row, yet under low latency the property must not
    // be set.
    EXPECT_EQ(prioritized, !c.lowLatency);
    for (const char* always : {"RealTime", "AllowFrameReordering", "ExpectedFrameRate", "MaxKeyFrameInterval", "YCbCrMatrix"})
      EXPECT_NE(std::find(applied.begin(), applied.end(), always), applied.end()) << always;
    ASSERT_TRUE(script->settings);
    EXPECT_TRUE(script->settings->hardwareChoice.requireHardwareAcceleration);
    EXPECT_EQ(script->settings->lowLatencyRateControl, c.lowLatency);
    // A source pixel format is named only without low latency.
    EXPECT_EQ(script->settings->pixelFormat.has_value(), !c.lowLatency);
  }
}

// --- Frames ---

TEST(DeviceVideoEncoder, AnInvalidatedSessionIsReplacedAndTheFrameResentAsAKeyFrameWithFreshParameterSets) {
  auto script = std::make_shared<SessionScript>();
  // Submissions count from 0, so the third one finds its session invalid.
  script->invalidAtSubmission = 2;
  Units units;
  std::vector<std::int32_t> failures;
  ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 160, 96), units.output(),
                          [&](std::int32_t status) { failures.push_back(status); }, {}, scriptedSessions(script));
  for (int index = 0; index < 4; ++index) {
    ASSERT_EQ(encoder.encode(frame(160, 96, index), kImageOrientationUp, std::nullopt, false), 0);
    ASSERT_TRUE(units.waitFor(static_cast<std::size_t>(index) + 1));
  }
  EXPECT_EQ(script->sessionsMade, 2);
  // Five submissions for four frames: frame 2 is refused by the first session and sent again to
  // the second, this time forced to be a key frame because a new session has no earlier picture to
  // refer to. The force applies once; frame 3 is an ordinary frame again.
  EXPECT_EQ(script->forced, (std::vector<bool>{false, false, false, true, false}));
  const std::vector<Unit> all = units.all();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_TRUE(all[2].key);
  EXPECT_TRUE(startsWithParameterSets(all[2].bytes, ZYLVideoEncoderCodec::h264));
  // The resent frame keeps its own time, 66,666 µs.
  EXPECT_EQ(all[2].micros, 2u * 33'333);
  EXPECT_FALSE(all[3].key);
  // A recovery that works is not reported; the caller only sees an additional key frame.
  EXPECT_TRUE(failures.empty());
}

TEST(DeviceVideoEncoder, AReplacementThatFailsGivesItsStatusAndLeavesNoSession) {
  struct Case {
    const char* name;
    // The status with which making any session after the first one fails; without a value they can
    // be made.
    std::optional<std::int32_t> laterSessionsFail;
    bool laterNotOnHardware;
    std::int32_t status;
  };
  const Case cases[] = {
      {"cannot be made", codec::kEncodeNoEncoder, false, codec::kEncodeNoEncoder},
      {"not on hardware", std::nullopt, true, kEncodeNoHardwareEncoder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<SessionScript>();
    script->invalidAtSubmission = 0;
    script->laterSessionsFail = c.laterSessionsFail;
    std::vector<std::int32_t> failures;
    Units units;
    ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 160, 96), units.output(),
                            [&](std::int32_t status) { failures.push_back(status); }, {}, scriptedSessions(script));
    // Set only now because the first session has to pass the hardware check in the constructor.
    // The script is shared with the sessions, so the change reaches the replacement.
    if (c.laterNotOnHardware) script->hardware = false;
    EXPECT_EQ(encoder.encode(frame(160, 96, 0), kImageOrientationUp, std::nullopt, false), c.status);
    EXPECT_EQ(failures, std::vector<std::int32_t>{c.status});
    // After the failed replacement the encoder has no session and does not try to make another. It
    // returns this status and leaves the failure callback alone, so a caller hears of the loss
    // once.
    EXPECT_EQ(encoder.encode(frame(160, 96, 1), kImageOrientationUp, std::nullopt, false), codec::kEncodeInvalidSession);
    EXPECT_EQ(failures.size(), 1u);
    // A replacement that was made but turned down for not being on hardware must be invalidated
    // too.
    EXPECT_EQ(script->sessionsInvalidated, script->sessionsMade);
    EXPECT_TRUE(units.all().empty());
  }
}

TEST(DeviceVideoEncoder, ASubmissionErrorIsReturnedAndToldToFailure) {
  auto script = std::make_shared<SessionScript>();
  std::vector<std::int32_t> failures;
  Units units;
  ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 160, 96), units.output(),
                          [&](std::int32_t status) { failures.push_back(status); }, {}, scriptedSessions(script));
  script->submissionStatus = codec::kEncodeQueueFull;
  EXPECT_EQ(encoder.encode(frame(160, 96, 0), kImageOrientationUp, std::nullopt, false), codec::kEncodeQueueFull);
  EXPECT_EQ(failures, std::vector<std::int32_t>{codec::kEncodeQueueFull});
  // A full queue says nothing against the session, so it is kept. Compare the tests above, where
  // an invalid session is replaced.
  EXPECT_EQ(script->sessionsMade, 1);
}

TEST(DeviceVideoEncoder, EncodeAfterInvalidateReturnsInvalidSessionAndCallsNothing) {
  Units units;
  int asked = 0;
  int failures = 0;
  // The key frame callback would answer yes, but its real use is the counter, which shows whether
  // it was asked at all.
  ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 160, 96), units.output(),
                          [&](std::int32_t) { ++failures; }, [&] { return ++asked > 0; });
  encoder.invalidate();
  EXPECT_EQ(encoder.encode(frame(160, 96, 0), kImageOrientationUp, std::nullopt, true), codec::kEncodeInvalidSession);
  // A live encoder returns 0 for a sample without an image, as the next test shows. Here the
  // missing session decides, so it has to be checked before the image.
  EXPECT_EQ(encoder.encode(ZYLVideoSample{}, kImageOrientationUp, std::nullopt, false), codec::kEncodeInvalidSession);
  // Invalidating twice is allowed and calls nothing.
  encoder.invalidate();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(units.all().empty());
}

TEST(DeviceVideoEncoder, ASampleWithoutAnImageIsSkipped) {
  auto script = std::make_shared<SessionScript>();
  ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 160, 96), [](Bytes, std::uint64_t, bool) {}, {},
                          {}, scriptedSessions(script));
  EXPECT_EQ(encoder.encode(ZYLVideoSample{}, kImageOrientationUp, std::nullopt, true), 0);
  // The first sample has no image value, this one holds an empty buffer handle. Both count as no
  // picture, and a requested key frame does not change that.
  EXPECT_EQ(encoder.encode(ZYLVideoSample{platform::PixelBuffer{}, {}, {}}, kImageOrientationUp, std::nullopt, true), 0);
  EXPECT_EQ(script->submissions, 0);
}

TEST(DeviceVideoEncoder, InvalidateCompletesTheFramesInFlightAndNothingComesAfter) {
  Units units;
  auto encoder = std::make_unique<ZYLVideoEncoder>(configuration(ZYLVideoEncoderCodec::hevc, 160, 96), units.output());
  // No waiting between the frames, so several may still be in the encoder when invalidate is
  // called.
  for (int index = 0; index < 6; ++index)
    ASSERT_EQ(encoder->encode(frame(160, 96, index), kImageOrientationUp, std::nullopt, false), 0);
  encoder->invalidate();
  // Read without waiting: invalidate must not return before all six outputs have been delivered.
  // The same count after reset shows that destruction brings nothing more.
  EXPECT_EQ(units.all().size(), 6u);
  encoder.reset();
  EXPECT_EQ(units.all().size(), 6u);

  // Destruction without invalidate does the same.
  Units more;
  {
    ZYLVideoEncoder dropped(configuration(ZYLVideoEncoderCodec::h264, 160, 96), more.output());
    for (int index = 0; index < 4; ++index)
      ASSERT_EQ(dropped.encode(frame(160, 96, index), kImageOrientationUp, std::nullopt, false), 0);
  }
  EXPECT_EQ(more.all().size(), 4u);
}

TEST(DeviceVideoEncoder, InvalidateFromItsOwnOutputEndsTheSession) {
  Units units;
  // Declared empty first so that the callback can refer to it. The pointer is filled before the
  // first encode, and so before any output.
  std::unique_ptr<ZYLVideoEncoder> encoder;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  encoder = std::make_unique<ZYLVideoEncoder>(configuration(ZYLVideoEncoderCodec::h264, 160, 96),
                                              [&](Bytes, std::uint64_t, bool) {
                                                // If invalidate waited here for running callbacks to
                                                // end, it would wait for the very one that called
                                                // it, and the deadline below would pass.
                                                encoder->invalidate();
                                                std::lock_guard guard(lock);
                                                done = true;
                                                ended.notify_all();
                                              });
  ASSERT_EQ(encoder->encode(frame(160, 96, 0), kImageOrientationUp, std::nullopt, false), 0);
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(ended.wait_for(guard, kDeadline, [&] { return done; }));
  }
  EXPECT_EQ(encoder->encode(frame(160, 96, 1), kImageOrientationUp, std::nullopt, false), codec::kEncodeInvalidSession);
  // The mutex, the condition and the flag were declared after the encoder and would be destroyed
  // before it. Resetting here ends the encoder while everything its callback uses still exists.
  encoder.reset();
}

// Crafted answers of the second frame (a delta frame), as the session's
// output would bring them.
TEST(DeviceVideoEncoder, CraftedSamplesAreConvertedOrDroppedSilently) {
  using Edit = std::function<void(std::int32_t&, codec::EncodedSample&)>;
  struct Case {
    const char* name;
    // Changes the status or the sample on its way from the session to the encoder.
    Edit edit;
    bool delivered;
    bool key;
    std::uint64_t micros;
  };
  // Samples hold units with a four-byte length in front, which the encoder turns into start codes.
  // One bad length drops the whole sample, even if a good unit follows the zero one. The length
  // 0xFFFFFFFF also tests the arithmetic: added to offset 4 in 32 bits it would wrap round to 3
  // and seem to fit. A bad time, in contrast, does not cost the frame; it is delivered with 0.
  const std::vector<Case> cases = {
      {"as it came", [](std::int32_t&, codec::EncodedSample&) {}, true, false, 33'333},
      {"a zero length", [](std::int32_t&, codec::EncodedSample& s) { s.data = {0, 0, 0, 0, 0, 0, 0, 1, 0x41}; }, false,
       false, 0},
      {"a last unit cut short", [](std::int32_t&, codec::EncodedSample& s) { s.data.pop_back(); }, false, false, 0},
      {"a length past the end",
       [](std::int32_t&, codec::EncodedSample& s) { s.data = {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x9A}; }, false, false, 0},
      {"bytes after the last unit", [](std::int32_t&, codec::EncodedSample& s) { s.data.push_back(0); }, false, false, 0},
      {"no attachments: a key frame", [](std::int32_t&, codec::EncodedSample& s) { s.notSync = false; }, true, true,
       33'333},
      {"a key frame without its picture set",
       [](std::int32_t&, codec::EncodedSample& s) {
         s.notSync = false;
         // The format description is shared, so the edit goes to a copy and other samples keep
         // theirs.
         auto format = std::make_shared<codec::EncodedFormatDescription>(*s.format);
         // Leaves the SPS without its PPS, so a decoder could not start at this key frame.
         format->parameterSets.resize(1);
         s.format = format;
       },
       false, false, 0},
      {"a key frame of the other codec",
       [](std::int32_t&, codec::EncodedSample& s) {
         s.notSync = false;
         auto format = std::make_shared<codec::EncodedFormatDescription>(*s.format);
         format->codec = codec::EncodeCodec::hevc;
         s.format = format;
       },
       false, false, 0},
      {"a key frame without a format",
       [](std::int32_t&, codec::EncodedSample& s) {
         s.notSync = false;
         s.format = nullptr;
       },
       false, false, 0},
      {"a negative time", [](std::int32_t&, codec::EncodedSample& s) { s.presentationTime = {-5, 1}; }, true, false, 0},
      {"an invalid time", [](std::int32_t&, codec::EncodedSample& s) { s.presentationTime = {}; }, true, false, 0},
      {"a dropped frame", [](std::int32_t& status, codec::EncodedSample&) { status = codec::kEncodeFrameDropped; },
       false, false, 0},
      {"a failed frame", [](std::int32_t& status, codec::EncodedSample&) { status = codec::kEncodeParameterError; },
       false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<SessionScript>();
    script->rewrite = [edit = c.edit](int submission, std::int32_t& status, codec::EncodedSample& sample) {
      // Frame 0 stays as it came, giving each case one good key frame before the crafted one.
      if (submission == 1) edit(status, sample);
    };
    Units units;
    int failures = 0;
    ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 160, 96), units.output(),
                            [&](std::int32_t) { ++failures; }, {}, scriptedSessions(script));
    for (int index = 0; index < 2; ++index)
      ASSERT_EQ(encoder.encode(frame(160, 96, index), kImageOrientationUp, std::nullopt, false), 0);
    encoder.invalidate();
    const std::vector<Unit> all = units.all();
    // Counted after invalidate, so a missing unit was dropped and is not just late.
    ASSERT_EQ(all.size(), c.delivered ? 2u : 1u);
    // Even a frame that failed inside the session is dropped without a call to failure, unlike an
    // error returned by the submission itself.
    EXPECT_EQ(failures, 0);
    if (!c.delivered) continue;
    EXPECT_EQ(all[1].key, c.key);
    EXPECT_EQ(all[1].micros, c.micros);
    EXPECT_EQ(startsWithParameterSets(all[1].bytes, ZYLVideoEncoderCodec::h264), c.key);
  }
}

TEST(DeviceVideoEncoder, SignpostsMarkEachStageOfAFrame) {
  std::mutex lock;
  std::vector<std::string> events;
  // Set before the encoder is made, and declared after the lock and the events, so that it is
  // removed while both still exist.
  platform::signpost::ScopedHandler handler(
      [&](std::string_view subsystem, std::string_view category, std::string_view name, std::string_view message) {
        if (subsystem != "com.zyl.stream.apple" || category != "HostVideo") return;
        std::lock_guard guard(lock);
        events.push_back(std::string(name) + " " + std::string(message));
      });
  auto script = std::make_shared<SessionScript>();
  // Frame 0 succeeds, frame 1 is dropped and frame 2 fails.
  script->rewrite = [](int submission, std::int32_t& status, codec::EncodedSample&) {
    if (submission == 1) status = codec::kEncodeFrameDropped;
    if (submission == 2) status = codec::kEncodeParameterError;
  };
  Units units;
  ZYLVideoEncoder encoder(configuration(ZYLVideoEncoderCodec::h264, 160, 96), units.output(), {}, {},
                          scriptedSessions(script));
  for (int index = 0; index < 3; ++index) {
    ZYLVideoSample sample = frame(160, 96, index);
    // The encode signposts carry the time in microseconds as their id, so frames 0, 1 and 2 appear
    // as 1000, 1001 and 1002.
    sample.presentation = platform::MediaTime::microseconds(1000 + index);
    ASSERT_EQ(encoder.encode(sample, kImageOrientationUp, std::nullopt, false), 0);
  }
  // Must come before the lock is taken: finishing frames emits signposts, and the handler takes
  // the same lock.
  encoder.invalidate();
  std::lock_guard guard(lock);
  const auto has = [&](const std::string& text) { return std::find(events.begin(), events.end(), text) != events.end(); };
  const auto starting = [&](const std::string& prefix) {
    return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  };
  // A dropped frame still closes its interval, while a failed one leaves it open and reports its
  // status instead.
  EXPECT_TRUE(has("HardwareEncode begin id=1001"));
  EXPECT_TRUE(has("HardwareEncode end id=1001"));
  EXPECT_TRUE(has("HardwareEncode begin id=1002"));
  EXPECT_FALSE(has("HardwareEncode end id=1002"));
  // The space at the end is the separator the handler adds before an empty message.
  EXPECT_TRUE(has("EncodeFrameDrop "));
  EXPECT_TRUE(has("EncodeCallbackFailure status=-12902"));
  EXPECT_EQ(starting("Transform begin id="), 3);
  EXPECT_EQ(starting("Transform end id="), 3);
  // Only frame 0 reaches the conversion, though all three frames were transformed.
  EXPECT_EQ(starting("AnnexB begin id="), 1);
  EXPECT_EQ(starting("AnnexB end id="), 1);
}

// --- The static rules ---

TEST(DeviceVideoEncoder, LowLatencyIsRecommendedUpTo1080p) {
  struct Case {
    std::int64_t width, height;
    bool recommended;
  };
  // A turned picture counts the same: 1080 by 1920 also has 2,073,600 pixels. One more column,
  // 1921 by 1080, makes 2,074,680 and is too large. Zero and negative sizes need a rule of their
  // own, since their product lies below any upper limit.
  const Case cases[] = {{1920, 1080, true}, {1080, 1920, true}, {2560, 1440, false}, {0, 720, false},
                        {1, 1, true},       {1921, 1080, false}, {1920, 1081, false}, {-1920, 1080, false}};
  for (const Case& c : cases)
    EXPECT_EQ(ZYLVideoEncoder::recommendsLowLatencyRateControl(c.width, c.height), c.recommended)
        << c.width << " x " << c.height;
}

TEST(DeviceVideoEncoder, FirstFrameLatencyIsTheTimeToTheFirstOutput) {
  const double seconds = ZYLVideoEncoder::firstFrameLatency(640, 360, 30, 4);
  // More than zero shows that an output was really timed. The upper bound is wide because this
  // runs a real encoder on whatever machine is at hand.
  EXPECT_GT(seconds, 0.0);
  EXPECT_LT(seconds, 2.0);
}

TEST(DeviceVideoEncoder, FirstFrameLatencyWithoutOutputIsMediaUnavailable) {
  auto script = std::make_shared<SessionScript>();
  // The session takes the frames but never answers, so the measurement has to give up by itself.
  script->swallowAnswers = true;
  try {
    ZYLVideoEncoder::firstFrameLatency(320, 180, 30, 4, scriptedSessions(script));
    // Reached only if no exception came; without this line a returned latency would pass
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const ZYLAppleHostError& error) {
    EXPECT_EQ(error, ZYLAppleHostError::mediaUnavailable());
  }
  // The encoder made for the measurement must be cleaned up on the error path as well.
  EXPECT_EQ(script->sessionsInvalidated, 1);
}

}  // namespace
}  // namespace zyl::core

// libx265 keeps a few filter buffers of every encoder it opened; they are
// the encoder library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
