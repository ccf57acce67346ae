/*
 * Tests the video decoder with streams encoded on the spot, with hand-written bytes against a
 * session the test completes itself, and through the decode_check program run as a child process.
 * Stream tests feed access units to decode, call invalidate so that pending pictures have arrived,
 * and then read what Pictures gathered. Counter tests keep the State shared with a FakeSession and
 * call its output when they choose, which makes in-flight counts and bytes exact.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "codec-preparation/hardware_video_decoder.hpp"
#include "test_encoder.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::PixelBuffer;

// Collects the decoder's pictures.
class Pictures {
 public:
  // The callback captures this object, so a Pictures has to outlive its decoder; the tests declare
  // it first for that reason. The lock is needed because a picture may arrive on another thread
  // than the test's.
  ZYLHardwareVideoDecoder::Output output() {
    return [this](PixelBuffer picture, std::uint64_t timestamp) {
      std::lock_guard lock(mutex_);
      received_.push_back({std::move(picture), timestamp});
      changed_.notify_all();
    };
  }
  struct Received {
    PixelBuffer picture;
    std::uint64_t timestamp;
  };
  std::vector<Received> all() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Received> received_;
};

// Gives nullopt when nothing is thrown, so a comparison with an expected error also fails on a
// call that went through. Exceptions of other types pass on to the caller.
std::optional<ZYLHardwareDecoderError> errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZYLHardwareDecoderError& error) {
    return error;
  }
  return std::nullopt;
}

// Units of one type taken out of an Annex B access unit.
Bytes withoutUnits(const Bytes& unit, std::function<bool(std::uint8_t)> drop) {
  Bytes out;
  for (const NalRange& range : nalUnits(unit)) {
    if (drop(unit[range.offset])) continue;
    // Start codes are written afresh as four bytes, so the result can be longer than the input.
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), unit.begin() + static_cast<std::ptrdiff_t>(range.offset),
               unit.begin() + static_cast<std::ptrdiff_t>(range.offset + range.length));
  }
  return out;
}

// Moves the units of `type` to the end of the access unit.
Bytes moveToEnd(const Bytes& unit, int type) {
  // H.264 keeps the type in the low five bits: 0x67 & 0x1F is 7. HEVC keeps it elsewhere, so this
  // helper fits H.264 alone.
  const auto isType = [type](std::uint8_t b) { return (b & 0x1F) == type; };
  Bytes out = withoutUnits(unit, isType);
  const Bytes moved = withoutUnits(unit, [&](std::uint8_t b) { return !isType(b); });
  out.insert(out.end(), moved.begin(), moved.end());
  return out;
}

TEST(HardwareVideoDecoder, H264WaitsForParameterSetsThenDecodes) {
  // The encoder helper asks for a key frame interval of 600, so the first unit alone carries
  // parameter sets.
  const auto stream = test::encodeH264(64, 48, 3);
  ASSERT_EQ(stream.units.size(), 3u);
  Pictures pictures;
  ZYLHardwareVideoDecoder decoder(kCodecH264, 64, 48, false, false, std::nullopt, pictures.output());

  decoder.decode(stream.units[1], 100);  // slices only: dropped quietly
  EXPECT_EQ(decoder.queueSnapshot(false), ZYLHardwareDecoderQueueSnapshot{});

  // The PPS ahead of the SPS is still found.
  decoder.decode(moveToEnd(stream.units[0], 7), 200);
  decoder.decode(stream.units[1], 300);
  // Pictures may still be on their way here; the count below relies on invalidate letting them
  // finish first.
  decoder.invalidate();
  const auto received = pictures.all();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].timestamp, 200u);
  EXPECT_EQ(received[1].timestamp, 300u);
  EXPECT_EQ(received[0].picture.format(), platform::kPixelFormat420v);
  EXPECT_EQ(received[0].picture.width(), 64);
  EXPECT_EQ(received[0].picture.height(), 48);
  EXPECT_EQ(decoder.queueSnapshot(false).inFlight, 0);
  EXPECT_EQ(decoder.queueSnapshot(false).renderedFrames, 2u);

  // After invalidate, units without parameter sets are dropped again.
  decoder.decode(stream.units[2], 400);
  decoder.invalidate();
  EXPECT_EQ(pictures.all().size(), 2u);
}

TEST(HardwareVideoDecoder, OutputFormatsAndHEVC) {
  struct Case {
    const char* name;
    std::uint8_t codec;
    test::EncodedStream stream;
    bool hdr;
    bool chroma444;
    platform::FourCC format;
  };
  const std::vector<Case> cases = {
      {"H.264 4:4:4 view", kCodecH264, test::encodeH264(64, 64, 2), false, true, platform::kPixelFormatBGRA},
      {"HEVC 8-bit", kCodecHEVC, test::encodeHEVC(64, 64, 2), false, false, platform::kPixelFormat420v},
      {"HEVC 10-bit HDR", kCodecHEVC, test::encodeHEVC(64, 64, 2, true), true, false, platform::kPixelFormatX420},
      {"HDR wins over 4:4:4", kCodecHEVC, test::encodeHEVC(64, 64, 2, true), true, true, platform::kPixelFormatX420},
      {"AV1", kCodecAV1, test::encodeAV1(128, 128, 2), false, false, platform::kPixelFormat420v},
  };
  // Given to the constructor in the HDR cases alone. The encoder helper sets no colour fields, so
  // finding these values on the picture shows that they came through the decoder.
  const platform::ColorAttachments pq{.primaries = 9, .transfer = 16, .matrix = 9};
  for (const Case& c : cases) {
    Pictures pictures;
    ZYLHardwareVideoDecoder decoder(c.codec, 64, 64, c.hdr, c.chroma444, c.hdr ? std::optional(pq) : std::nullopt,
                                    pictures.output());
    std::uint64_t timestamp = 1'000;
    for (const Bytes& unit : c.stream.units) decoder.decode(unit, timestamp++);
    decoder.invalidate();
    const auto received = pictures.all();
    ASSERT_EQ(received.size(), c.stream.units.size()) << c.name;
    EXPECT_EQ(received[0].picture.format(), c.format) << c.name;
    EXPECT_EQ(received[0].timestamp, 1'000u) << c.name;
    EXPECT_EQ(received[0].picture.hdr(), c.hdr) << c.name;
    if (c.hdr) {
      EXPECT_EQ(received[0].picture.attachments(), pq) << c.name;
    }
  }
}

TEST(HardwareVideoDecoder, HEVCWithoutVPSCreatesNoSession) {
  const auto stream = test::encodeHEVC(64, 64, 1);
  Pictures pictures;
  ZYLHardwareVideoDecoder decoder(kCodecHEVC, 64, 64, false, false, std::nullopt, pictures.output());
  // HEVC holds the type in the six bits above the lowest one: a header byte of 0x40 gives 0x40 >>
  // 1 = 32, the video parameter set. The other units stay, so the missing set alone decides the
  // outcome.
  decoder.decode(withoutUnits(stream.units[0], [](std::uint8_t b) { return ((b >> 1) & 0x3F) == 32; }), 1);
  decoder.invalidate();
  EXPECT_TRUE(pictures.all().empty());
  // A high-water mark of 0 shows that no frame was ever counted in, which an empty picture list
  // could not tell apart from a failed decode.
  EXPECT_EQ(decoder.queueSnapshot(false).maximumInFlight, 0);
}

TEST(HardwareVideoDecoder, RefusedInput) {
  Pictures pictures;
  const auto av1 = test::encodeAV1(128, 128, 2);
  struct Case {
    const char* name;
    std::uint8_t codec;
    Bytes unit;
    std::uint64_t timestamp;
    ZYLHardwareDecoderError error;
  };
  // The second AV1 unit lacks the sequence header that came with the first; 2^63 is one more than
  // a signed 64-bit value holds; the short SPS is the bare header byte 0x67 with nothing behind
  // it, and that refusal carries an FFmpeg status.
  const std::vector<Case> cases = {
      {"empty H.264 unit", kCodecH264, {}, 0, ZYLHardwareDecoderError::unsupportedFormat()},
      {"AV1 without sequence header", kCodecAV1, av1.units[1], 0, ZYLHardwareDecoderError::unsupportedFormat()},
      {"codec 1", 1, {0, 0, 1, 0x65, 1}, 0, ZYLHardwareDecoderError::unsupportedFormat()},
      {"timestamp 2^63", kCodecAV1, av1.units[0], 1ull << 63, ZYLHardwareDecoderError::unsupportedFormat()},
      {"short SPS", kCodecH264, {0, 0, 1, 0x67, 0, 0, 1, 0x68, 1, 0, 0, 1, 0x65, 1},
       0, ZYLHardwareDecoderError::decoderUnavailable(-1094995529 /* AVERROR_INVALIDDATA */)},
  };
  for (const Case& c : cases) {
    ZYLHardwareVideoDecoder decoder(c.codec, 128, 128, false, false, std::nullopt, pictures.output());
    EXPECT_EQ(errorOf([&] { decoder.decode(c.unit, c.timestamp); }), c.error) << c.name;
    EXPECT_EQ(decoder.queueSnapshot(false).inFlight, 0) << c.name;
  }
  // 1 << 31 is one beyond the largest signed 32-bit value. The AV1 unit is the complete first one,
  // so the width is the only reason left to refuse it.
  ZYLHardwareVideoDecoder tooWide(kCodecAV1, 1ll << 31, 128, false, false, std::nullopt, pictures.output());
  EXPECT_EQ(errorOf([&] { tooWide.decode(av1.units[0], 0); }), ZYLHardwareDecoderError::unsupportedFormat());
}

// A session the test completes by hand.
class FakeSession : public VideoDecodeSession {
 public:
  // Shared by test and session, because the decoder owns the session and may destroy it while the
  // test still reads submissions or calls output.
  struct State {
    std::mutex mutex;
    std::vector<std::uint64_t> submitted;
    std::vector<Bytes> blocks;
    std::int32_t failWith = 0;
    int created = 0;
    Output output;
  };
  explicit FakeSession(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::int32_t decodeFrame(CompressedBlock block, platform::MediaTime, std::uint64_t reference) override {
    std::lock_guard lock(state_->mutex);
    // Refuses before anything is recorded, so submitted and blocks stay in step and list accepted
    // frames alone.
    if (state_->failWith != 0) return state_->failWith;
    state_->submitted.push_back(reference);
    state_->blocks.emplace_back(block.data(), block.data() + block.size());
    return 0;
  }
  // Delivers nothing, so frames still open at invalidate get no answer from the session.
  void waitForAsynchronousFrames() override {}
  void invalidate() override {}

  static DecodeSessionFactory factory(std::shared_ptr<State> state) {
    return [state](const DecodeFormatDescription&, const DecodeSessionSettings&, Output output) {
      std::lock_guard lock(state->mutex);
      ++state->created;
      state->output = std::move(output);
      return std::make_unique<FakeSession>(state);
    };
  }

 private:
  std::shared_ptr<State> state_;
};

TEST(HardwareVideoDecoderCounters, InFlightHighWaterMarkAndRenderedFrames) {
  auto state = std::make_shared<FakeSession::State>();
  // Declared ahead of its creation because the output callback asks the decoder itself for a
  // snapshot.
  std::unique_ptr<ZYLHardwareVideoDecoder> decoder;
  std::vector<ZYLHardwareDecoderQueueSnapshot> seenInOutput;
  decoder = std::make_unique<ZYLHardwareVideoDecoder>(
      kCodecH264, 64, 64, false, false, std::nullopt,
      [&](PixelBuffer, std::uint64_t) { seenInOutput.push_back(decoder->queueSnapshot(false)); },
      FakeSession::factory(state));
  const Bytes key = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88};
  const Bytes slice = {0, 0, 1, 0x41, 0x9A};

  decoder->decode(key, 1);
  decoder->decode(slice, 2);
  decoder->decode(key, 3);  // parameter sets again: the session stays
  EXPECT_EQ(state->created, 1);
  // Four bytes precede each unit in the block whatever start code it had, giving 20 bytes for 19
  // of input. The snapshot counts the input instead: 19 + 5 + 19 = 43.
  EXPECT_EQ(state->blocks[0].size(), 4u + 4 + 4 + 2 + 4 + 2);
  EXPECT_EQ(decoder->queueSnapshot(true), (ZYLHardwareDecoderQueueSnapshot{3, 3, 0, 19 + 5 + 19}));

  // Completion from the session's own thread; output sees the counters unlocked.
  const auto picture = PixelBuffer::create(platform::kPixelFormat420v, 16, 16);
  std::thread([&] { state->output(1, 0, picture); }).join();
  state->output(2, -1, {});  // decode error: no picture
  ASSERT_EQ(seenInOutput.size(), 1u);
  EXPECT_EQ(seenInOutput[0], (ZYLHardwareDecoderQueueSnapshot{2, 3, 1, 5 + 19}));
  // Passing true also starts a new period: the next line finds the high-water mark down from 3 to
  // the 1 frame still open and the rendered count at 0, while the in-flight values stay.
  EXPECT_EQ(decoder->queueSnapshot(true), (ZYLHardwareDecoderQueueSnapshot{1, 3, 1, 19}));
  EXPECT_EQ(decoder->queueSnapshot(false), (ZYLHardwareDecoderQueueSnapshot{1, 1, 0, 19}));

  // A refused submission leaves the count where it was.
  state->failWith = -5;
  EXPECT_EQ(errorOf([&] { decoder->decode(slice, 4); }), ZYLHardwareDecoderError::decoderUnavailable(-5));
  // The high-water mark is 2 although the frame was refused: it is counted in ahead of the
  // submission and taken out again on failure.
  EXPECT_EQ(decoder->queueSnapshot(false), (ZYLHardwareDecoderQueueSnapshot{1, 2, 0, 19}));

  // Late answers never push the count below zero.
  state->output(3, 0, picture);
  state->output(std::nullopt, 0, picture);
  EXPECT_EQ(decoder->queueSnapshot(false).inFlight, 0);
  // The answer without a reference reached no output; the two entries come from frames 1 and 3.
  EXPECT_EQ(seenInOutput.size(), 2u);

  state->failWith = 0;
  decoder->decode(slice, 5);
  decoder->invalidate();
  // Frame 5 was never answered, yet count and bytes return to 0. The mark of 2 and the one picture
  // rendered since the reset stay.
  EXPECT_EQ(decoder->queueSnapshot(false), (ZYLHardwareDecoderQueueSnapshot{0, 2, 1, 0}));
  decoder->invalidate();  // without a session
  EXPECT_EQ(decoder->queueSnapshot(false).inFlight, 0);
  decoder.reset();
}

TEST(HardwareVideoDecoderCounters, FramesInFlightAreBoundedByCountAndBytes) {
  const Bytes key = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88};
  Bytes slice = {0, 0, 1, 0x41};
  struct Case {
    const char* name;
    std::size_t sliceSize;
    std::int64_t taken;  // slices in flight beside the key frame once the bound holds
  };
  // The 19-byte key frame and three such slices fit. A fourth would pass the limit, since rounding
  // the quarter down loses at most 3 bytes over four slices.
  const std::int64_t bigSlice = ZYLHardwareVideoDecoder::maximumInFlightBytes / 4;
  const Case cases[] = {
      {"small frames: the count", 100, ZYLHardwareVideoDecoder::maximumInFlightFrames - 1},
      {"large frames: the bytes", static_cast<std::size_t>(bigSlice), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_shared<FakeSession::State>();
    ZYLHardwareVideoDecoder decoder(kCodecH264, 64, 64, false, false, std::nullopt, [](PixelBuffer, std::uint64_t) {},
                                    FakeSession::factory(state));
    Bytes frame = slice;
    frame.resize(c.sliceSize, 0x5A);
    ASSERT_TRUE(decoder.decode(key, 0));
    for (std::int64_t i = 0; i < c.taken; ++i) ASSERT_TRUE(decoder.decode(frame, static_cast<std::uint64_t>(i + 1)));
    EXPECT_FALSE(decoder.decode(frame, 100)) << "past the bound";
    const auto held = decoder.queueSnapshot(false);
    EXPECT_EQ(held.inFlight, c.taken + 1);
    EXPECT_LE(held.inFlight, ZYLHardwareVideoDecoder::maximumInFlightFrames);
    EXPECT_LE(held.inFlightBytes, ZYLHardwareVideoDecoder::maximumInFlightBytes);
    EXPECT_EQ(state->submitted.size(), static_cast<std::size_t>(c.taken + 1)) << "a refused frame is not submitted";

    // One answer makes room for one more.
    const auto picture = PixelBuffer::create(platform::kPixelFormat420v, 16, 16);
    // submitted[1] is the first slice, so its answer frees one place or a quarter of the byte
    // limit, room for exactly one more.
    state->output(state->submitted[1], 0, picture);
    EXPECT_TRUE(decoder.decode(frame, 101));
    EXPECT_FALSE(decoder.decode(frame, 102));
  }
  // A frame alone in flight is taken whatever its size.
  auto state = std::make_shared<FakeSession::State>();
  ZYLHardwareVideoDecoder decoder(kCodecH264, 64, 64, false, false, std::nullopt, [](PixelBuffer, std::uint64_t) {},
                                  FakeSession::factory(state));
  Bytes huge = key;
  // One byte over the limit by itself. It is taken because nothing else is in flight, and it then
  // keeps even the 19-byte key frame out.
  huge.resize(static_cast<std::size_t>(ZYLHardwareVideoDecoder::maximumInFlightBytes) + 1, 0x5A);
  EXPECT_TRUE(decoder.decode(huge, 0));
  EXPECT_FALSE(decoder.decode(key, 1));
}

}  // namespace
}  // namespace zyl::codec

namespace zyl::codec {
namespace {

TEST(DecodeCheckProgram, DecodesTheFixtureStreams) {
  const std::string data = std::getenv("ZYL_TEST_DATA_DIR");
  struct Case {
    std::vector<std::string> arguments;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {{"2", "64", "48", data + "/h264-64x48.aus"}, "5 frames 64x48 420v"},
      {{"3", "64", "64", data + "/hevc-64x64-10bit.aus", "hdr"}, "5 frames 64x64 x420"},
      {{"4", "128", "128", data + "/av1-128x128.aus"}, "5 frames 128x128 420v"},
  };
  for (const Case& c : cases) {
    const auto [status, output] = zyl::test::runToEnd(ZYL_DECODE_CHECK, c.arguments);
    EXPECT_EQ(status, 0) << output;
    // Searched for as a part of the output, because the program prints the file path ahead of this
    // text.
    EXPECT_NE(output.find(c.printed), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace zyl::codec
