// The media file streamer over files the test writes: what open reads from
// them, and how stream paces, orders, fits and ends what it hands to the
// encoders (recorded by a session that encodes nothing).
#include <gtest/gtest.h>

#include "codec-preparation/tests/support/accepting_encode_session.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_task.hpp"
#include "stream-core/device-host/media_file_streamer.hpp"
#include "stream-core/device-host/tests/support/media_file_writer.hpp"

extern "C" {
#include <libavutil/error.h>
}

namespace zyl::core::media_file_test {
namespace {

using namespace std::chrono_literals;

// What reached the encoders, in order, with the monotonic time of each.
struct Handed {
  std::string kind;  // "video" or "audio"
  // Read from the platform clock at the moment of recording, so under a ScopedTestClock it is test
  // time and can be compared exactly.
  platform::Nanoseconds at;
  std::int64_t presentationMicros;
  // Left empty for audio entries.
  platform::PixelBuffer picture;
};
// One list for both kinds, shared by the recording sessions, the audio callback and the test, so
// the relative order of pictures and sound is kept. The lock guards the list; `of` copies matching
// entries out under it, and a test that reads entries directly has to take it itself.
struct Journal {
  std::mutex lock;
  std::vector<Handed> entries;
  // Set by a test before streaming starts, since that write does not take the lock.
  std::function<void()> onVideo;
  void add(Handed entry) {
    std::function<void()> hook;
    {
      std::lock_guard guard(lock);
      entries.push_back(std::move(entry));
      // The entry has been moved from by now, so its kind is read from the stored copy. The hook
      // is copied here under the lock and called later.
      if (entries.back().kind == "video") hook = onVideo;
    }
    // Runs after the lock is released: the mutex is not recursive, so a hook that used the journal
    // would otherwise deadlock.
    if (hook) hook();
  }
  std::vector<Handed> of(const std::string& kind) {
    std::lock_guard guard(lock);
    std::vector<Handed> found;
    for (const auto& entry : entries)
      if (entry.kind == kind) found.push_back(entry);
    return found;
  }
};

// Takes every property and frame; answers each frame without output.
class RecordingSession final : public codec::test::AcceptingEncodeSession {
 public:
  explicit RecordingSession(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  std::string backendName() const override { return "recording"; }
  std::int32_t encodeFrame(platform::PixelBuffer picture, platform::MediaTime presentation, bool,
                           FrameOutput done) override {
    // The time is rounded to whole microseconds, so picture 1 at 30 fps is recorded as 33,333.
    journal_->add({"video", platform::monotonicNow(), presentation.roundedMicroseconds(), std::move(picture)});
    // Answered before returning, with status 0 and no output, so no frame stays pending in this
    // session.
    done(0, nullptr);
    return 0;
  }

 private:
  std::shared_ptr<Journal> journal_;
};

// Sets size and rate only; the other fields, the bitrate among them, keep the standard profile's
// values.
ZYLDeviceCodecProfile agreedProfile(std::int64_t width, std::int64_t height, std::int64_t fps) {
  auto profile = ZYLDeviceCodecProfile::standard();
  profile.width = width;
  profile.height = height;
  profile.fps = fps;
  return profile;
}

class DeviceMediaFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time out of each
    // other's files.
    directory = std::filesystem::temp_directory_path() /
                ("zyl-media-file-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::filesystem::path write(const std::string& name, const MediaFileLayout& layout) {
    const auto path = directory / name;
    writeMediaFile(path, layout);
    return path;
  }

  // A ZYLVideoEncoder whose session factory is replaced, so the journal holds what the encoder
  // passes on to its session. The output callback does nothing, as the session yields no output.
  std::unique_ptr<ZYLVideoEncoder> videoEncoder(const ZYLDeviceCodecProfile& agreed) {
    ZYLVideoEncoderConfiguration configuration;
    configuration.width = agreed.width;
    configuration.height = agreed.height;
    configuration.framesPerSecond = agreed.fps;
    configuration.bitrate = agreed.bitrate;
    configuration.lowLatencyRateControl = true;
    // The lambda takes a copy of the shared pointer, not `this`, so the journal lives as long as
    // any encoder or session that may still write to it.
    auto journal = this->journal;
    return std::make_unique<ZYLVideoEncoder>(
        configuration, [](std::vector<std::uint8_t>, std::uint64_t, bool) {}, nullptr, nullptr,
        [journal](const codec::EncodeSessionSettings&) { return std::make_unique<RecordingSession>(journal); });
  }
  // Journals from the encoder's output callback: an audio entry marks an encoded packet coming
  // out, with the packet's own timestamp, not a sound buffer going in.
  std::unique_ptr<ZYLOpusEncoder> opusEncoder() {
    auto journal = this->journal;
    return std::make_unique<ZYLOpusEncoder>(
        [journal](std::span<const std::uint8_t>, std::uint64_t micros, std::uint16_t) {
          journal->add({"audio", platform::monotonicNow(), static_cast<std::int64_t>(micros), {}});
        });
  }

  std::filesystem::path directory;
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(DeviceMediaFile, TheProfileIsTheTurnedSizeAndTheRoundedRateWithinTheirBounds) {
  struct Case {
    std::int64_t width, height;
    ZYLVideoTransform transform;
    double rate;
    std::optional<ZYLMediaFileProfile> expected;
  };
  const ZYLVideoTransform upright;
  // Maps 1,920 × 1,080 to |0·1,920 − 1·1,080| = 1,080 wide and |1·1,920 + 0·1,080| = 1,920 high.
  const ZYLVideoTransform quarterTurn{0, 1, -1, 0};
  // Gives a width of −1,920 before the sign is dropped, so mirroring leaves the size as it was.
  const ZYLVideoTransform mirrored{-1, 0, 0, 1};
  // Size and rate are bounded differently. A size outside 320 × 240 to 7,680 × 4,320 is refused,
  // with both limits themselves allowed and each tested one pixel beyond. A rate is never refused
  // here: it is rounded and then held within 1 to 240, so 0 and NaN give 1 and 300 gives 240.
  const std::vector<Case> cases = {
      {1'920, 1'080, quarterTurn, 30, ZYLMediaFileProfile{1'080, 1'920, 30, false}},
      {1'920, 1'080, mirrored, 30, ZYLMediaFileProfile{1'920, 1'080, 30, false}},
      {320, 240, upright, 30, ZYLMediaFileProfile{320, 240, 30, false}},
      {7'680, 4'320, upright, 30, ZYLMediaFileProfile{7'680, 4'320, 30, false}},
      {319, 240, upright, 30, std::nullopt},
      {320, 4'321, upright, 30, std::nullopt},
      {7'681, 4'320, upright, 30, std::nullopt},
      {320, 239, upright, 30, std::nullopt},
      {640, 480, upright, 0, ZYLMediaFileProfile{640, 480, 1, false}},
      {640, 480, upright, 29.97, ZYLMediaFileProfile{640, 480, 30, false}},
      {640, 480, upright, 59.94, ZYLMediaFileProfile{640, 480, 60, false}},
      {640, 480, upright, 300, ZYLMediaFileProfile{640, 480, 240, false}},
      {640, 480, upright, std::nan(""), ZYLMediaFileProfile{640, 480, 1, false}},
      // 319.5 rounds away from zero to 320.
      {639, 480, ZYLVideoTransform{0.5, 0, 0, 1}, 24, ZYLMediaFileProfile{320, 480, 24, false}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height) + " at " + std::to_string(test.rate));
    EXPECT_EQ(mediaFileProfile(test.width, test.height, test.transform, test.rate, false), test.expected);
  }
}

TEST_F(DeviceMediaFile, OpenReadsSizeTurnRateAndSoundFromTheFile) {
  MediaFileLayout turned{.container = "mp4", .width = 1'920, .height = 1'080, .frames = 1, .rotationDegrees = 90.0};
  const auto [streamer, profile] = ZYLMediaFileStreamer::open(write("turned.mp4", turned));
  EXPECT_EQ(profile, (ZYLMediaFileProfile{1'080, 1'920, 30, false}));
  EXPECT_EQ(streamer->profile(), profile);

  // 30,000 / 1,001 is about 29.97 fps, which the profile reports as 30.
  MediaFileLayout ntsc{.container = "mp4", .frames = 4, .rateNumerator = 30'000, .rateDenominator = 1'001,
                     .audioCodec = "aac"};
  EXPECT_EQ(ZYLMediaFileStreamer::open(write("ntsc.mp4", ntsc)).second, (ZYLMediaFileProfile{320, 240, 30, true}));

  MediaFileLayout opus{.frames = 2, .rateNumerator = 60, .audioCodec = "libopus"};
  EXPECT_EQ(ZYLMediaFileStreamer::open(write("opus.mkv", opus)).second, (ZYLMediaFileProfile{320, 240, 60, true}));
}

TEST_F(DeviceMediaFile, OpenRefusesSoundOnlyOutOfRangeSizesAndUnreadableFiles) {
  // Expects the refusal of a file that can be read but not used. An exception of another type is
  // not caught here and fails the test.
  const auto unavailable = [](const std::filesystem::path& path) {
    try {
      ZYLMediaFileStreamer::open(path);
      ADD_FAILURE() << path << " opened";
    } catch (const ZYLAppleHostError& error) {
      EXPECT_EQ(error.kind(), ZYLAppleHostError::Case::mediaUnavailable) << path;
    }
  };
  unavailable(write("sound.mkv", {.video = false, .audioCodec = "libopus"}));
  // One side at a time is two pixels under its minimum, 318 against 320 here and 238 against 240
  // below, while the other side keeps a permitted value.
  unavailable(write("narrow.mkv", {.width = 318, .frames = 1}));
  unavailable(write("low.mkv", {.height = 238, .frames = 1}));

  // A file that cannot be opened or understood is reported with the other error type, which
  // carries FFmpeg's negative status and a text.
  try {
    ZYLMediaFileStreamer::open(directory / "missing.mp4");
    ADD_FAILURE() << "a missing file opened";
  } catch (const ZYLMediaFileError& error) {
    EXPECT_EQ(error.status(), AVERROR(ENOENT));
    EXPECT_FALSE(error.text().empty());
  }
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // open reads them.
  std::ofstream(directory / "noise.mp4") << "not a media file at all";
  EXPECT_THROW(ZYLMediaFileStreamer::open(directory / "noise.mp4"), ZYLMediaFileError);
}

TEST_F(DeviceMediaFile, SoundWithoutAnOpusEncoderStreamsTheVideoAloneAtTheAgreedRate) {
  // 12 pictures at 30 fps (0.4 s) played at 15 fps: every second picture.
  const auto [streamer, profile] =
      ZYLMediaFileStreamer::open(write("talk.mkv", {.frames = 12, .audioCodec = "pcm_s16le", .audioSeconds = 0.4}));
  // The profile still reports the sound; it is the null audio encoder given to stream that leaves
  // it out.
  EXPECT_TRUE(profile.hasAudio);
  platform::ScopedTestClock clock;
  const auto start = clock.now();
  const auto agreed = agreedProfile(320, 240, 15);
  auto video = videoEncoder(agreed);
  streamer->stream(*video, nullptr, agreed);
  const auto frames = journal->of("video");
  EXPECT_TRUE(journal->of("audio").empty());
  // 0.4 s at 15 fps makes 6 pictures.
  ASSERT_EQ(frames.size(), 6u);
  for (std::size_t index = 0; index < frames.size(); ++index) {
    // The timestamp is rounded but the arrival time below is cut by integer division: picture 1
    // carries 66,667 µs and arrives after 66,666,666 ns.
    EXPECT_EQ(frames[index].presentationMicros, static_cast<std::int64_t>(std::llround(index * 1e6 / 15)));
    EXPECT_EQ(frames[index].at - start, std::chrono::nanoseconds(static_cast<std::int64_t>(index * 1'000'000'000 / 15)));
    EXPECT_EQ(frames[index].picture.format(), platform::kPixelFormat420v);
    EXPECT_EQ(frames[index].picture.width(), 320);
  }
}

TEST_F(DeviceMediaFile, SoundBeforeThePictureSetsTheOriginAndThePictureWaitsItsOffset) {
  // Sound from 0 s, the first picture at 0.1 s (frame 3 at 30 fps).
  const auto [streamer, profile] = ZYLMediaFileStreamer::open(
      write("late.mkv", {.frames = 6, .firstFrame = 3, .audioCodec = "pcm_s16le", .audioSeconds = 0.3}));
  platform::ScopedTestClock clock;
  const auto start = clock.now();
  const auto agreed = agreedProfile(320, 240, 30);
  auto video = videoEncoder(agreed);
  auto audio = opusEncoder();
  streamer->stream(*video, audio.get(), agreed);
  const auto sound = journal->of("audio");
  const auto frames = journal->of("video");
  ASSERT_FALSE(sound.empty());
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(sound.front().presentationMicros, 0);
  EXPECT_EQ(sound.front().at, start);
  // Frame 3 at 30 fps is 100,000 µs. The offset has to show in both the timestamp and the arrival;
  // with the first picture as origin both would be 0.
  EXPECT_EQ(frames.front().presentationMicros, 100'000);
  EXPECT_EQ(frames.front().at - start, 100ms);
  // Taken after the last call of `of`, which locks the same mutex and would deadlock under this
  // guard.
  std::lock_guard guard(journal->lock);
  EXPECT_EQ(journal->entries.front().kind, "audio");
}

TEST_F(DeviceMediaFile, APictureAndSoundAtTheSameTimeGoVideoFirst) {
  const auto [streamer, profile] =
      ZYLMediaFileStreamer::open(write("even.mkv", {.frames = 3, .audioCodec = "pcm_s16le", .audioSeconds = 0.1}));
  platform::ScopedTestClock clock;
  const auto agreed = agreedProfile(320, 240, 30);
  auto video = videoEncoder(agreed);
  auto audio = opusEncoder();
  streamer->stream(*video, audio.get(), agreed);
  std::lock_guard guard(journal->lock);
  ASSERT_GE(journal->entries.size(), 2u);
  EXPECT_EQ(journal->entries[0].kind, "video");
  EXPECT_EQ(journal->entries[0].presentationMicros, 0);
  EXPECT_EQ(journal->entries[1].kind, "audio");
  EXPECT_EQ(journal->entries[1].presentationMicros, 0);
  // Both arrive at the same test time, so their places in the journal are the only proof of the
  // order.
  EXPECT_EQ(journal->entries[1].at, journal->entries[0].at);
}

TEST_F(DeviceMediaFile, AWidePictureIsFittedBetweenEqualBlackBands) {
  const auto [streamer, profile] =
      ZYLMediaFileStreamer::open(write("wide.mp4", {.container = "mp4", .width = 640, .height = 360, .frames = 1}));
  platform::ScopedTestClock clock;
  // The scale is the smaller of 1,280 / 640 = 2 and 1,024 / 360 ≈ 2.8, so the picture becomes
  // 1,280 × 720. The 304 rows left over make two bands of 152, and the picture covers rows 152 to
  // 871.
  const auto agreed = agreedProfile(1'280, 1'024, 30);
  auto video = videoEncoder(agreed);
  streamer->stream(*video, nullptr, agreed);
  const auto frames = journal->of("video");
  ASSERT_FALSE(frames.empty());
  const auto& picture = frames.front().picture;
  ASSERT_EQ(picture.width(), 1'280);
  ASSERT_EQ(picture.height(), 1'024);
  // Rows are found by the stride, not the width, because a row may be padded.
  const auto luma = [&](int x, int y) { return picture.plane(0)[static_cast<std::size_t>(y) * picture.stride(0) + x]; };
  // The left edge, the middle and the right edge, so a band at the sides would show too. Bands
  // must be exactly 16, black in video-range luma; the picture may differ by 3, as it has been
  // through a lossy codec and scaling.
  for (int x : {0, 640, 1'279}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(luma(x, 0), 16);
    EXPECT_EQ(luma(x, 151), 16);
    EXPECT_NEAR(luma(x, 152), 200, 3);
    EXPECT_NEAR(luma(x, 512), 200, 3);
    EXPECT_NEAR(luma(x, 871), 200, 3);
    EXPECT_EQ(luma(x, 872), 16);
    EXPECT_EQ(luma(x, 1'023), 16);
  }
}

TEST_F(DeviceMediaFile, ATurnedPictureIsShownUprightBetweenBands) {
  // Stored 640 × 360, bright left and dark right, with the display matrix
  // of a phone's portrait recording (a, b, c, d = 0, 1, −1, 0: a quarter
  // turn clockwise on screen): shown 360 × 640 with the bright half on top,
  // fitted into 640 × 640 between bands left and right.
  const auto [streamer, profile] = ZYLMediaFileStreamer::open(write(
      "portrait.mp4",
      {.container = "mp4", .width = 640, .height = 360, .frames = 1, .rotationDegrees = 90.0, .rightLuma = 60}));
  EXPECT_EQ(profile, (ZYLMediaFileProfile{360, 640, 30, false}));
  platform::ScopedTestClock clock;
  const auto agreed = agreedProfile(640, 640, 30);
  auto video = videoEncoder(agreed);
  streamer->stream(*video, nullptr, agreed);
  const auto frames = journal->of("video");
  ASSERT_FALSE(frames.empty());
  const auto& picture = frames.front().picture;
  const auto luma = [&](int x, int y) { return picture.plane(0)[static_cast<std::size_t>(y) * picture.stride(0) + x]; };
  // Rows 300 and 340 lie on either side of the edge between the halves at 320, far enough away
  // that its blur does not count. The shown 360 columns leave 280 over, so the picture covers
  // columns 140 to 499 between bands of 140.
  for (int y : {0, 300, 340, 639}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(luma(139, y), 16);
    EXPECT_NEAR(luma(140, y), y < 320 ? 200 : 60, 3);
    EXPECT_NEAR(luma(320, y), y < 320 ? 200 : 60, 3);
    EXPECT_NEAR(luma(499, y), y < 320 ? 200 : 60, 3);
    EXPECT_EQ(luma(500, y), 16);
  }
}

TEST_F(DeviceMediaFile, TheEndReturnsOnceAndASecondCallPlaysFromTheStart) {
  const auto [streamer, profile] =
      ZYLMediaFileStreamer::open(write("twice.mp4", {.container = "mp4", .frames = 6, .audioCodec = "aac",
                                                     .audioSeconds = 0.1}));
  platform::ScopedTestClock clock;
  const auto agreed = agreedProfile(320, 240, 30);
  auto video = videoEncoder(agreed);
  auto audio = opusEncoder();
  streamer->stream(*video, audio.get(), agreed);
  const auto first = journal->of("video");
  ASSERT_EQ(first.size(), 6u);
  EXPECT_FALSE(journal->of("audio").empty());
  // The test time at which the first play returned, and so the start expected of the second.
  const auto between = clock.now();
  // The same encoders serve both plays, so stream must leave them usable when it reaches the end.
  streamer->stream(*video, audio.get(), agreed);
  const auto both = journal->of("video");
  // The journal is not cleared between plays, so entry 6 is the first picture of the second.
  ASSERT_EQ(both.size(), 12u);
  EXPECT_EQ(both[6].presentationMicros, 0);
  // The second play counts from its own start: its timestamps begin at 0 again and its first
  // picture goes out without a wait.
  EXPECT_EQ(both[6].at, between);
  EXPECT_EQ(both[11].presentationMicros, first[5].presentationMicros);
}

TEST_F(DeviceMediaFile, AFileCutInTheMiddleGivesTheGoodBuffersThenTheReadError) {
  // The index first, so the cut file still opens and its reading fails.
  const auto path = write("cut.mp4", {.container = "mp4", .frames = 30, .noise = true, .indexFirst = true});
  const auto [streamer, profile] = ZYLMediaFileStreamer::open(path);
  // Cut after open has read the whole file, so the failure falls to stream. Multiplying before
  // dividing keeps the integer result at 60 percent.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) * 6 / 10);
  platform::ScopedTestClock clock;
  const auto agreed = agreedProfile(320, 240, 30);
  auto video = videoEncoder(agreed);
  try {
    streamer->stream(*video, nullptr, agreed);
    ADD_FAILURE() << "a cut file played to its end";
  } catch (const ZYLMediaFileError& error) {
    EXPECT_LT(error.status(), 0);
    EXPECT_FALSE(error.text().empty());
  }
  const auto frames = journal->of("video");
  // Some pictures must arrive but not all 30, and the loop below wants them at unbroken 1/30 s
  // steps from 0: the good part is handed over without gaps before the error is thrown.
  EXPECT_GT(frames.size(), 1u);
  EXPECT_LT(frames.size(), 30u);
  for (std::size_t index = 0; index < frames.size(); ++index)
    EXPECT_EQ(frames[index].presentationMicros, static_cast<std::int64_t>(std::llround(index * 1e6 / 30)));
}

TEST_F(DeviceMediaFile, APictureCenturiesAfterTheSoundWaitsUntilTheClocksLimitInsteadOfWrapping) {
  // Sound at 0 s, the picture a thousand years later (10^12 frames at 30 fps).
  const auto [streamer, profile] = ZYLMediaFileStreamer::open(
      write("far.mkv", {.frames = 1, .firstFrame = 1'000'000'000'000, .audioCodec = "pcm_s16le", .audioSeconds = 0.02}));
  // The wait spans centuries, so this can only run on the test clock.
  platform::ScopedTestClock clock;
  const auto agreed = agreedProfile(320, 240, 30);
  auto video = videoEncoder(agreed);
  auto audio = opusEncoder();
  streamer->stream(*video, audio.get(), agreed);
  EXPECT_FALSE(journal->of("audio").empty());
  const auto frames = journal->of("video");
  ASSERT_EQ(frames.size(), 1u);
  // 10^12 / 30 s is about 3.3 × 10^19 ns, while a signed 64-bit count ends near 9.2 × 10^18. The
  // due time is held at that maximum; a wrapped one could lie in the past and send the picture at
  // once.
  EXPECT_EQ(frames.front().at, platform::Nanoseconds::max());
}

TEST_F(DeviceMediaFile, AStopDuringAWaitEndsTheStreamAtOnceWithTheCancellationError) {
  // Four seconds in real time; stopped while the second picture is awaited.
  const auto [streamer, profile] = ZYLMediaFileStreamer::open(write("long.mkv", {.frames = 120}));
  const auto agreed = agreedProfile(320, 240, 30);
  auto video = videoEncoder(agreed);
  std::stop_source stop;
  // The hook runs inside the handing over of the first picture, so the stop is already requested
  // when the stream comes to wait the 33 ms for the second. No test clock is installed here, so
  // that wait is a real one.
  journal->onVideo = [&] { stop.request_stop(); };
  // Declared after everything the lambda refers to: the future from std::async blocks in its
  // destructor until the call is over, so those references stay valid.
  auto played = std::async(std::launch::async, [&] { streamer->stream(*video, nullptr, agreed, stop.get_token()); });
  ASSERT_EQ(played.wait_for(30s), std::future_status::ready);
  // The exception thrown on the other thread is kept in the future and thrown again by get.
  EXPECT_THROW(played.get(), platform::CancellationError);
  // 119 pictures were still to come, so a single entry shows that none was handed over after the
  // stop.
  EXPECT_EQ(journal->of("video").size(), 1u);
}

}  // namespace
}  // namespace zyl::core::media_file_test
