#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec-preparation/video_encode_session.hpp"

namespace zyl::codec {
namespace {

struct Answered {
  std::int32_t status = 0;
  std::int64_t presentationMicros = -1;
  std::size_t bytes = 0;
  std::uint8_t profileIdc = 0;  // of the stream's sequence parameter set
};

// A still picture of noise, costly to code whole, with a bar that moves
// each frame: key frames are large and the others small, so frame sizes
// show how much the rate buffer lets a key frame take.
platform::PixelBuffer stillNoise(int width, int height, int frame) {
  platform::PixelBuffer picture = platform::PixelBuffer::create(platform::kPixelFormatBGRA, width, height);
  std::uint32_t state = 1;
  for (int row = 0; row < height; ++row) {
    std::uint8_t* line = picture.plane(0) + picture.stride(0) * static_cast<std::size_t>(row);
    for (int column = 0; column < width * 4; ++column) {
      state = state * 1664525u + 1013904223u;
      line[column] = static_cast<std::uint8_t>(state >> 24);
    }
    const int bar = (frame * 8) % (width - 8);
    std::fill(line + bar * 4, line + (bar + 8) * 4, std::uint8_t{255});
  }
  return picture;
}

struct Run {
  std::string profileLevel;
  bool allowFrameReordering = false;
  bool lowLatencyRateControl = false;
  std::int64_t bitRate = 2'000'000;
  std::int64_t limitBytes = 0;  // none when 0
  int frames = 10;
  // Real time answers every frame before the next is sent; otherwise the
  // frames (fewer than the session's queue holds) are answered at the end.
  bool realTime = false;
};

std::vector<Answered> encode(const Run& run) {
  constexpr int kWidth = 320;
  constexpr int kHeight = 240;
  constexpr double kFps = 30;
  EncodeSessionSettings settings;
  settings.codec = EncodeCodec::h264;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.pixelFormat = platform::kPixelFormatBGRA;
  settings.lowLatencyRateControl = run.lowLatencyRateControl;
  const auto session = libavEncodeSessionFactory()(settings);
  EXPECT_EQ(session->setRealTime(run.realTime), 0);
  EXPECT_EQ(session->setAllowFrameReordering(run.allowFrameReordering), 0);
  if (!run.profileLevel.empty()) {
    EXPECT_EQ(session->setProfileLevel(run.profileLevel), 0);
  }
  EXPECT_EQ(session->setExpectedFrameRate(kFps), 0);
  EXPECT_EQ(session->setMaxKeyFrameInterval(static_cast<int>(kFps), 1.0), 0);
  EXPECT_EQ(session->setAverageBitRate(run.bitRate), 0);
  if (run.limitBytes > 0) {
    EXPECT_EQ(session->setDataRateLimits(run.limitBytes, 8 / kFps), 0);
  }
  EXPECT_EQ(session->prepareToEncodeFrames(), 0);

  std::mutex lock;
  std::condition_variable answered;
  std::vector<Answered> answers;
  for (int index = 0; index < run.frames; ++index) {
    const auto presentation = platform::MediaTime::microseconds(index * 33'333);
    const std::int32_t status = session->encodeFrame(
        stillNoise(kWidth, kHeight, index), presentation, false,
        [&](std::int32_t answer, const EncodedSample* sample) {
          Answered entry{answer};
          if (sample) {
            entry.presentationMicros = sample->presentationTime.roundedMicroseconds();
            entry.bytes = sample->data.size();
            if (sample->format && !sample->format->parameterSets.empty() &&
                sample->format->parameterSets.front().size() > 1)
              entry.profileIdc = sample->format->parameterSets.front()[1];
          }
          std::lock_guard guard(lock);
          answers.push_back(entry);
          answered.notify_all();
        });
    EXPECT_EQ(status, 0);
    if (run.realTime) {
      std::unique_lock guard(lock);
      EXPECT_TRUE(answered.wait_for(guard, std::chrono::seconds(30),
                                    [&] { return answers.size() == static_cast<std::size_t>(index) + 1; }));
    }
  }
  session->completeFrames();
  std::lock_guard guard(lock);
  return answers;
}

// Each H.264 profile level says its profile in the stream; Baseline and
// Constrained High never reorder frames, even where reordering is allowed.
TEST(VideoEncodeSession, H264ProfileLevelsSayTheirProfileAndConstrainedOnesNeverReorder) {
  struct Case {
    std::string_view level;
    bool allowReordering;
    std::uint8_t profileIdc;
  };
  const Case cases[] = {
      {kProfileH264Baseline, true, 66},
      {kProfileH264Main, false, 77},
      {kProfileH264ConstrainedHigh, true, 100},
      {kProfileH264High, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.level));
    const std::vector<Answered> answers = encode({std::string(c.level), c.allowReordering});
    ASSERT_EQ(answers.size(), 10u);
    for (std::size_t index = 0; index < answers.size(); ++index) {
      EXPECT_EQ(answers[index].status, 0) << index;
      EXPECT_EQ(answers[index].presentationMicros, static_cast<std::int64_t>(index) * 33'333);
      EXPECT_EQ(answers[index].profileIdc, c.profileIdc);
    }
  }
}

TEST(VideoEncodeSession, OffersTheBaselineAndConstrainedHighLevels) {
  EncodeSessionSettings settings;
  settings.width = 64;
  settings.height = 64;
  const auto levels = libavEncodeSessionFactory()(settings)->supportedProfileLevels();
  for (const std::string_view level : {kProfileH264Baseline, kProfileH264ConstrainedHigh})
    EXPECT_NE(std::find(levels.begin(), levels.end(), level), levels.end()) << level;
}

// Low-latency rate control keeps every frame, the key frame too, near one
// frame's share of the rate; a limit over eight frames lets the key frame
// take several shares.
TEST(VideoEncodeSession, LowLatencyRateControlHoldsEveryFrameNearOneFramesShare) {
  constexpr std::int64_t kBitRate = 2'000'000;
  constexpr std::size_t kShare = kBitRate / 8 / 30;  // bytes per frame
  const auto largest = [](const std::vector<Answered>& answers) {
    std::size_t most = 0;
    for (const Answered& answer : answers) most = std::max(most, answer.bytes);
    return most;
  };
  const std::vector<Answered> low = encode({"", false, true, kBitRate, 0, 20, true});
  const std::vector<Answered> windowed = encode({"", false, false, kBitRate, kBitRate / 8 * 8 / 30, 20, true});
  ASSERT_EQ(low.size(), 20u);
  ASSERT_EQ(windowed.size(), 20u);
  EXPECT_LE(largest(low), kShare * 5 / 4);
  EXPECT_GT(largest(windowed), kShare * 4);
}

// The platform takes any positive rate; the encoders count in kbit/s, so
// the least rates must still open.
TEST(VideoEncodeSession, TheLeastRatesStillOpen) {
  for (const bool lowLatency : {false, true}) {
    SCOPED_TRACE(lowLatency);
    EncodeSessionSettings settings;
    settings.width = 64;
    settings.height = 64;
    settings.lowLatencyRateControl = lowLatency;
    const auto session = libavEncodeSessionFactory()(settings);
    EXPECT_EQ(session->setExpectedFrameRate(1), 0);
    EXPECT_EQ(session->setAverageBitRate(1), 0);
    EXPECT_EQ(session->setDataRateLimits(1, 8.0), 0);
    EXPECT_EQ(session->prepareToEncodeFrames(), 0);
  }
}

}  // namespace
}  // namespace zyl::codec
