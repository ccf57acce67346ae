/*
 * Tests HardwareVideoEncoder from two sides: real encodes of synthetic pictures, read back by
 * libavcodec's decoders, and a scripted session that records what the encoder asks for and returns
 * crafted samples. settings() ties the output and latency callbacks to a Collected, and
 * completion() counts finished frames in it. The real encodes wait for that count or call
 * invalidate() before the frames are read. A Collected must be declared before the encoder whose
 * callbacks point into it, so that it is destroyed later.
 */
#include "stream-host/encoding/hardware_video_encoder.hpp"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/encoding/h264_sequence_parameter_set.hpp"
#include "stream-host/encoding/tests/domain_error_of.hpp"
#include "stream-host/encoding/tests/helpers/scripted_encode_session.hpp"

namespace zyl::host {
namespace {

using platform::MediaTime;
using platform::PixelBuffer;

// ---- pictures and a real decoder ----

PixelBuffer picture(platform::FourCC format, int width, int height, int index) {
  // Plane 0 is a diagonal gradient that wraps at 256 and moves by four levels per index, so
  // successive pictures differ; the other planes repeat 128 to 143. Whole strides are filled as
  // plain bytes whatever the format, so BGRA and 10-bit pictures show no particular image. That is
  // enough because the tests compare sizes, formats and counts, not pixels.
  PixelBuffer buffer = PixelBuffer::create(format, width, height);
  for (int plane = 0; plane < buffer.planeCount(); ++plane)
    for (int y = 0; y < buffer.planeHeight(plane); ++y)
      for (std::size_t x = 0; x < buffer.stride(plane); ++x)
        buffer.plane(plane)[y * buffer.stride(plane) + x] =
            plane == 0 ? static_cast<std::uint8_t>(x + static_cast<std::size_t>(y) + static_cast<std::size_t>(index) * 4)
                       : static_cast<std::uint8_t>(128 + (x % 16));
  return buffer;
}

// The number of frames that came out, with the size and format name of the last one.
struct DecodedStream {
  int frames = 0;
  int width = 0;
  int height = 0;
  std::string pixelFormat;
};

// Decodes Annex-B access units with libavcodec's own decoder.
DecodedStream decode(const char* decoderName, const std::vector<std::vector<std::uint8_t>>& units) {
  const AVCodec* codec = avcodec_find_decoder_by_name(decoderName);
  // FFmpeg's free functions take the address of a pointer, so each deleter passes the address of
  // its own copy.
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
      avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
  EXPECT_EQ(avcodec_open2(context.get(), codec, nullptr), 0);
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  DecodedStream decoded;
  const auto drain = [&] {
    // A packet can yield no frame or several, so this takes frames until the decoder reports
    // anything but success, be it a need for more input or the end of the stream.
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      ++decoded.frames;
      decoded.width = frame->width;
      decoded.height = frame->height;
      decoded.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
      av_frame_unref(frame.get());
    }
  };
  for (const auto& unit : units) {
    // av_new_packet allocates zeroed padding behind the data, which libavcodec's decoders require
    // and the unit's own vector does not have.
    EXPECT_EQ(av_new_packet(packet.get(), static_cast<int>(unit.size())), 0);
    std::copy(unit.begin(), unit.end(), packet->data);
    EXPECT_EQ(avcodec_send_packet(context.get(), packet.get()), 0);
    av_packet_unref(packet.get());
    drain();
  }
  // A null packet marks the end of the stream. The decoder then gives up the frames it still
  // holds, and without this step the count could fall short.
  avcodec_send_packet(context.get(), nullptr);
  drain();
  return decoded;
}

// NAL unit types of an Annex-B access unit, in order.
std::vector<int> nalTypes(const std::vector<std::uint8_t>& unit, bool hevc) {
  std::vector<int> types;
  // Stopping four bytes before the end leaves room for the start code and the header byte read
  // after it.
  for (std::size_t i = 0; i + 4 < unit.size(); ++i) {
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 0 && unit[i + 3] == 1) {
      // H.264 keeps the type in the low five bits, so 0x67 is 7; HEVC keeps it in the six bits
      // below the top one, so 0x40 is 32.
      types.push_back(hevc ? (unit[i + 4] >> 1) & 0x3F : unit[i + 4] & 0x1F);
      // Together with the loop's own step this moves on to the header byte just read.
      i += 3;
    }
  }
  return types;
}

// The first NAL unit after the first start code.
std::vector<std::uint8_t> firstUnit(const std::vector<std::uint8_t>& unit) {
  // The first four bytes are taken to be a start code without a check, so callers must pass a unit
  // at least that long.
  std::size_t end = 4;
  while (end + 3 < unit.size() && !(unit[end] == 0 && unit[end + 1] == 0 && unit[end + 2] == 0 && unit[end + 3] == 1))
    ++end;
  return {unit.begin() + 4, unit.begin() + static_cast<std::ptrdiff_t>(end)};
}

// ---- collecting the encoder's output ----

struct Collected {
  struct Frame {
    std::vector<std::uint8_t> bytes;
    std::uint64_t micros = 0;
    bool key = false;
  };
  // Guards the frames, completions and latencies, which the callbacks may fill on another thread
  // while the test waits.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Frame> frames;
  int completions = 0;
  std::vector<double> latencies;

  HardwareVideoEncoder::Output output() {
    return [this](std::vector<std::uint8_t> bytes, std::uint64_t micros, bool key) {
      std::lock_guard lock(mutex);
      frames.push_back({std::move(bytes), micros, key});
    };
  }
  // The wake-up belongs here and not in output(): a dropped frame completes without output, so
  // completions are the one count a test can wait for in both cases.
  HardwareVideoEncoder::Completion completion() {
    return [this] {
      std::lock_guard lock(mutex);
      ++completions;
      changed.notify_all();
    };
  }
  // `count` is the total since this object was made, not a number of further completions. After 30
  // seconds the result is false, which turns a hang into a failed assertion.
  bool waitForCompletions(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return completions >= count; });
  }
  std::vector<std::vector<std::uint8_t>> units() {
    std::lock_guard lock(mutex);
    std::vector<std::vector<std::uint8_t>> all;
    for (const auto& frame : frames) all.push_back(frame.bytes);
    return all;
  }
};

HardwareVideoEncoder::Settings settings(Collected& collected, StreamVideoCodec codec, int width = 320,
                                        int height = 180) {
  HardwareVideoEncoder::Settings s;
  s.width = width;
  s.height = height;
  s.fps = 30;
  s.bitrateMbps = 2;
  s.codec = codec;
  // encodeFrames waits for each picture before it sends the next, which needs a tuning that does
  // not hold frames back; with one that does, the first wait would run into its timeout.
  s.tuning = StreamEncoderTuning::lowestLatency;
  s.output = collected.output();
  s.onEncodeLatency = [&collected](double ms) {
    std::lock_guard lock(collected.mutex);
    collected.latencies.push_back(ms);
  };
  return s;
}

HardwareVideoEncoder::Platform verified444(bool verified) {
  // Just the answer to the 4:4:4 check is replaced. The session factory keeps its default, so
  // encodes made with this are real.
  HardwareVideoEncoder::Platform platform;
  platform.h264444 = [verified](StreamEncoderMode, StreamColorRange) { return verified; };
  return platform;
}

// Encodes `count` frames, waiting for each, and forcing key frames where asked.
void encodeFrames(HardwareVideoEncoder& encoder, Collected& collected, platform::FourCC format, int width, int height,
                  int count, std::set<int> forced = {}, int first = 0) {
  // `first` continues an earlier run, and `i` serves as picture index, time and expected total:
  // five frames from 5 on get the times 5/30 to 9/30 s and wait for totals of 6 to 10. `forced`
  // holds these running indices too. A failed assertion leaves just this helper, so the callers
  // check the number of frames again.
  for (int i = first; i < first + count; ++i) {
    encoder.encode(picture(format, width, height, i), MediaTime{i, 30}, forced.contains(i), collected.completion());
    ASSERT_TRUE(collected.waitForCompletions(i + 1));
  }
}

// ---- real encodes, checked by libavcodec's decoders ----

TEST(HardwareVideoEncoder, EncodesStreamsThatRealDecodersRead) {
  const struct {
    const char* name;
    StreamVideoCodec codec;
    StreamDynamicRange range;
    StreamColorRange colorRange;
    // Unset leaves the choice to the encoder, and `submitted` must then be the format it chooses
    // for the range and dynamic range.
    std::optional<platform::FourCC> input;
    platform::FourCC submitted;
    const char* decoder;
    // libavcodec's name for the decoded format: yuvj420p is 4:2:0 in full range, and yuv420p10le
    // has ten bits per sample.
    const char* decodedFormat;
  } cases[] = {
      {"H.264 from NV12", StreamVideoCodec::h264, StreamDynamicRange::sdr, StreamColorRange::limited, std::nullopt,
       platform::kPixelFormat420v, "h264", "yuv420p"},
      {"H.264 from BGRA", StreamVideoCodec::h264, StreamDynamicRange::sdr, StreamColorRange::limited,
       platform::kPixelFormatBGRA, platform::kPixelFormatBGRA, "h264", "yuv420p"},
      {"H.264 full range", StreamVideoCodec::h264, StreamDynamicRange::sdr, StreamColorRange::full, std::nullopt,
       platform::kPixelFormat420f, "h264", "yuvj420p"},
      {"HEVC from NV12", StreamVideoCodec::hevc, StreamDynamicRange::sdr, StreamColorRange::limited, std::nullopt,
       platform::kPixelFormat420v, "hevc", "yuv420p"},
      {"HEVC from BGRA", StreamVideoCodec::hevc, StreamDynamicRange::sdr, StreamColorRange::limited,
       platform::kPixelFormatBGRA, platform::kPixelFormatBGRA, "hevc", "yuv420p"},
      {"HEVC HDR from P010", StreamVideoCodec::hevc, StreamDynamicRange::hdr, StreamColorRange::limited, std::nullopt,
       platform::kPixelFormatX420, "hevc", "yuv420p10le"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collected collected;
    auto s = settings(collected, c.codec);
    s.dynamicRange = c.range;
    s.colorRange = c.colorRange;
    s.inputPixelFormat = c.input;
    HardwareVideoEncoder encoder(s);
    encodeFrames(encoder, collected, c.submitted, 320, 180, 12);
    // The checks below read the frames and latencies without the lock, so the encoder is finished
    // first.
    encoder.invalidate();
    ASSERT_EQ(collected.frames.size(), 12U);
    // No key frame was asked for, yet the first must be one, or a decoder could not start.
    EXPECT_TRUE(collected.frames.front().key);
    EXPECT_EQ(collected.frames[3].micros, 100'000U);  // 3/30 s
    const DecodedStream decoded = decode(c.decoder, collected.units());
    EXPECT_EQ(decoded.frames, 12);
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 180);
    // BGRA input also has to come out as 4:2:0, which shows that the conversion takes place on the
    // encoder's side.
    EXPECT_EQ(decoded.pixelFormat, c.decodedFormat);
    EXPECT_EQ(collected.latencies.size(), 12U);
  }
}

TEST(HardwareVideoEncoder, KeyFramesCarryTheParameterSetsAndForcedOnesAreIDR) {
  const struct {
    StreamVideoCodec codec;
    bool hevc;
    // The NAL unit types that must open a key frame, in this order: SPS and PPS for H.264; VPS,
    // SPS and PPS for HEVC.
    std::vector<int> parameterSets;
    std::set<int> idr;
  } cases[] = {
      {StreamVideoCodec::h264, false, {7, 8}, {5}},
      {StreamVideoCodec::hevc, true, {32, 33, 34}, {19, 20}},  // IDR_W_RADL, IDR_N_LP
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hevc ? "HEVC" : "H.264");
    Collected collected;
    HardwareVideoEncoder encoder(settings(collected, c.codec));
    // Frame 10 is the forced one. The other key frame is frame 0, and none may appear on its own
    // in between or after.
    encodeFrames(encoder, collected, platform::kPixelFormat420v, 320, 180, 14, {10});
    ASSERT_EQ(collected.frames.size(), 14U);
    for (std::size_t i = 0; i < collected.frames.size(); ++i) {
      const auto& frame = collected.frames[i];
      ASSERT_GE(frame.bytes.size(), 4U);
      EXPECT_EQ(std::vector<std::uint8_t>(frame.bytes.begin(), frame.bytes.begin() + 4),
                (std::vector<std::uint8_t>{0, 0, 0, 1}));
      const std::vector<int> types = nalTypes(frame.bytes, c.hevc);
      const bool key = i == 0 || i == 10;
      EXPECT_EQ(frame.key, key) << i;
      if (key) {
        // Strictly greater, because at least one slice must follow the parameter sets; it also
        // keeps the range built below inside the vector.
        ASSERT_GT(types.size(), c.parameterSets.size());
        EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(c.parameterSets.size())),
                  c.parameterSets);
        // The key flag alone would not prove this: a picture that is not an IDR could carry it
        // too, and a decoder joining there might still refer to earlier frames.
        EXPECT_TRUE(std::any_of(types.begin(), types.end(), [&](int type) { return c.idr.contains(type); }))
            << i << " " << ::testing::PrintToString(types);
      } else {
        // Delta frames must not repeat the parameter sets, so each type is counted over the whole
        // unit and not just at its start.
        for (const int set : c.parameterSets) EXPECT_EQ(std::count(types.begin(), types.end(), set), 0) << i;
      }
    }
    EXPECT_EQ(decode(c.hevc ? "hevc" : "h264", collected.units()).frames, 14);
  }
}

TEST(HardwareVideoEncoder, H264HighStreamsSayHighWithEveryTuning) {
  // The encoder drops key frames whose SPS is not High when High was asked.
  for (const StreamEncoderTuning tuning : allCases<StreamEncoderTuning>()) {
    Collected collected;
    auto s = settings(collected, StreamVideoCodec::h264);
    s.h264High = true;
    s.tuning = tuning;
    HardwareVideoEncoder encoder(s);
    // The slower tunings may hold frames back; finishing the encoder hands
    // them out.
    for (int i = 0; i < 3; ++i)
      encoder.encode(picture(platform::kPixelFormat420v, 320, 180, i), MediaTime{i, 30}, false, collected.completion());
    // There is no wait here: the checks right after this need all three frames and completions to
    // be delivered by the time invalidate() returns.
    encoder.invalidate();
    EXPECT_EQ(collected.completions, 3);
    ASSERT_EQ(collected.frames.size(), 3U) << rawValue(tuning);
    const auto sps = firstUnit(collected.frames[0].bytes);
    ASSERT_GE(sps.size(), 2U);
    // Byte 0 is the NAL header and byte 1 the profile, where 100 stands for High.
    EXPECT_EQ(sps[1], 100) << rawValue(tuning);
  }
}

TEST(HardwareVideoEncoder, H264High444IsReadAsChroma3ByOurParserAndTheDecoder) {
  for (const StreamColorRange range : {StreamColorRange::limited, StreamColorRange::full}) {
    Collected collected;
    auto s = settings(collected, StreamVideoCodec::h264);
    s.chromaSampling = StreamChromaSampling::yuv444;
    s.colorRange = range;
    HardwareVideoEncoder encoder(s, verified444(true));
    // The pictures take their format from the encoder's own mapping, so they match the session
    // that the same chroma and range settings create.
    const auto format = HardwareVideoEncoder::pixelFormat(StreamChromaSampling::yuv444, range, StreamDynamicRange::sdr);
    encodeFrames(encoder, collected, format, 320, 180, 3);
    ASSERT_EQ(collected.frames.size(), 3U);
    // A chroma format of 3 is 4:4:4. The parser expects the bare SPS, so firstUnit strips the
    // start code and everything after that unit.
    EXPECT_EQ(H264SequenceParameterSet::chromaFormatIDC(firstUnit(collected.frames[0].bytes)), 3U);
    const DecodedStream decoded = decode("h264", collected.units());
    EXPECT_EQ(decoded.frames, 3);
    EXPECT_EQ(decoded.pixelFormat, range == StreamColorRange::full ? "yuvj444p" : "yuv444p");

    // verified444(true) answered the check for the encoder above, so the real probe is run by
    // itself here and has to agree with the encode that just worked.
    EXPECT_TRUE(HardwareVideoEncoder::performH264444Probe(StreamEncoderMode::hardwareOnly, range));
  }
}

TEST(HardwareVideoEncoder, AnInputFormatGivenByTheCallerIsUsedUnchanged) {
  Collected collected;
  auto s = settings(collected, StreamVideoCodec::h264);
  s.chromaSampling = StreamChromaSampling::yuv444;
  s.inputPixelFormat = platform::kPixelFormatBGRA;
  std::optional<platform::FourCC> asked;
  HardwareVideoEncoder::Platform platform = verified444(true);
  // Notes the requested format and then calls the real factory, so the same encoder can go on to
  // produce a stream for the decoder.
  platform.sessions = [&asked](const codec::EncodeSessionSettings& session) {
    asked = session.pixelFormat;
    return codec::libavEncodeSessionFactory()(session);
  };
  HardwareVideoEncoder encoder(s, platform);
  EXPECT_EQ(asked, platform::kPixelFormatBGRA);
  encodeFrames(encoder, collected, platform::kPixelFormatBGRA, 320, 180, 2);
  // The format of the input does not lower the chroma: BGRA pictures still become 4:4:4 when that
  // is asked for.
  EXPECT_EQ(decode("h264", collected.units()).pixelFormat, "yuv444p");
}

TEST(HardwareVideoEncoder, SetUpOnThePlatformPathCountsAsHardware) {
  const struct {
    StreamEncoderMode mode;
    std::optional<std::uint64_t> gpu;
    // The two values differ in the single bit 0x20, which is missing where a GPU is named. The
    // software mode has the same mask as the hardware ones, so the mask does not tell them apart.
    std::uint32_t mask;
    bool hardware;
  } cases[] = {
      {StreamEncoderMode::hardwareOnly, std::nullopt, 0x3D, true},
      {StreamEncoderMode::hardwarePreferred, std::nullopt, 0x3D, true},
      {StreamEncoderMode::softwareOnly, std::nullopt, 0x3D, false},
      // No GPU can be confirmed.
      {StreamEncoderMode::hardwareOnly, 42, 0x1D, true},
  };
  for (const StreamVideoCodec codec : {StreamVideoCodec::h264, StreamVideoCodec::hevc}) {
    for (const auto& c : cases) {
      Collected collected;
      auto s = settings(collected, codec);
      s.encoderMode = c.mode;
      s.gpuRegistryID = c.gpu;
      HardwareVideoEncoder encoder(s);
      EXPECT_EQ(encoder.validationMask(), c.mask) << rawValue(c.mode);
      EXPECT_EQ(encoder.hardwareAccelerated(), c.hardware) << rawValue(c.mode);
      // The name is the same for each mode, although hardwareAccelerated() differs: that flag
      // follows the requested mode, while the name gives the library that encodes.
      EXPECT_EQ(encoder.backendName(),
                codec == StreamVideoCodec::hevc ? "FFmpeg libx265 software" : "FFmpeg libx264 software");
    }
  }
}

TEST(HardwareVideoEncoder, OffersEveryTuningAndNamesItsProperties) {
  for (const StreamVideoCodec codec : {StreamVideoCodec::h264, StreamVideoCodec::hevc}) {
    EXPECT_EQ(HardwareVideoEncoder::supportedTunings(codec, StreamEncoderMode::hardwareOnly),
              (std::set<StreamEncoderTuning>{StreamEncoderTuning::automatic, StreamEncoderTuning::lowestLatency,
                                             StreamEncoderTuning::balanced, StreamEncoderTuning::quality}));
  }
  // Fails on every call, as on a machine without an encoder. supportedTunings must then fall back
  // to automatic alone and not pass the exception on.
  const codec::EncodeSessionFactory missing = [](const codec::EncodeSessionSettings&)
      -> std::unique_ptr<codec::VideoEncodeSession> { throw codec::EncodeSessionError(codec::kEncodeNoEncoder); };
  EXPECT_EQ(HardwareVideoEncoder::supportedTunings(StreamVideoCodec::h264, StreamEncoderMode::hardwareOnly, missing),
            std::set<StreamEncoderTuning>{StreamEncoderTuning::automatic});

  Collected collected;
  HardwareVideoEncoder encoder(settings(collected, StreamVideoCodec::h264));
  EXPECT_EQ(encoder.capabilitySummary(),
            "RealTime, AllowFrameReordering, MaxFrameDelayCount, DataRateLimits, Quality, "
            "PrioritizeEncodingSpeedOverQuality");
  // The result keeps the summary's own order, not the argument's, and leaves out names it does not
  // know.
  EXPECT_EQ(HardwareVideoEncoder::capabilitySummary({"DataRateLimits", "RealTime", "Unrelated"}),
            "RealTime, DataRateLimits");
  EXPECT_EQ(HardwareVideoEncoder::capabilitySummary({}), "No tuning properties reported");
}

TEST(HardwareVideoEncoder, LiveRateChangesKeepTheStreamDecodable) {
  for (const StreamVideoCodec codec : {StreamVideoCodec::h264, StreamVideoCodec::hevc}) {
    const bool hevc = codec == StreamVideoCodec::hevc;
    SCOPED_TRACE(hevc ? "HEVC" : "H.264");
    Collected collected;
    HardwareVideoEncoder encoder(settings(collected, codec));
    encodeFrames(encoder, collected, platform::kPixelFormat420v, 320, 180, 5);
    // 500 kbit/s is a quarter of the 2 Mbit/s set at creation; the frame rate stays at 30.
    ASSERT_TRUE(encoder.updateRates(500'000, 30));
    // Starting at index 5 keeps the timestamps rising across the change and makes the waits count
    // on from the first five completions.
    encodeFrames(encoder, collected, platform::kPixelFormat420v, 320, 180, 5, {}, 5);
    ASSERT_EQ(collected.frames.size(), 10U);
    // libx265 cannot change rates in place: its encoder is opened again.
    EXPECT_EQ(collected.frames[5].key, hevc);
    // One decoder reads all ten frames in a row, so a change that broke the stream at frame 5
    // would show in the count.
    EXPECT_EQ(decode(hevc ? "hevc" : "h264", collected.units()).frames, 10);
  }
}

// ---- a scripted session: what the encoder asks, and crafted samples ----

HardwareVideoEncoder::Platform scripted(test::EncodeScript& script) {
  // The 4:4:4 check passes here, so a test that needs a refusal must replace h264444 itself.
  return {script.factory(), [](StreamEncoderMode, StreamColorRange) { return true; }};
}

std::vector<std::uint8_t> lengthPrefixed(std::initializer_list<std::vector<std::uint8_t>> units) {
  // Puts a four-byte big-endian length before each unit, the layout that the encoder has to turn
  // into start codes: a unit of three bytes is preceded by 0, 0, 0, 3.
  std::vector<std::uint8_t> data;
  for (const auto& unit : units) {
    const auto n = static_cast<std::uint32_t>(unit.size());
    data.insert(data.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    data.insert(data.end(), unit.begin(), unit.end());
  }
  return data;
}

TEST(HardwareVideoEncoder, CraftedSamplesBecomeAnnexBOrAreDroppedButAlwaysComplete) {
  // The header bytes 0x67 and 0x68 mark an SPS and a PPS, 0x65 an IDR slice and 0x41 a slice of
  // another picture. The byte after 0x67 is the profile, 100 for High and 77 for Main.
  const std::vector<std::uint8_t> sps{0x67, 100, 0, 31, 0xAC};
  const std::vector<std::uint8_t> mainSps{0x67, 77, 0, 31, 0xAC};
  const std::vector<std::uint8_t> pps{0x68, 0xEE};
  const std::vector<std::uint8_t> slice{0x65, 0x88, 0x84};
  const std::vector<std::uint8_t> delta{0x41, 0x9A};
  const std::vector<std::uint8_t> start{0, 0, 0, 1};
  const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  auto pastTheEnd = lengthPrefixed({slice});
  // Changes the length from 3 to 9 while three bytes follow, so a reader that trusted it would run
  // past the end.
  pastTheEnd[3] = 9;
  const struct {
    const char* name;
    std::vector<std::vector<std::uint8_t>> sets;
    std::vector<std::uint8_t> data;
    // Marks a delta frame. The key flag handed out is its opposite, and parameter sets are written
    // just for samples where it is false.
    bool notSync;
    bool h264High;
    // Unset where the sample must be dropped as a whole: the case with a zero length expects no
    // output, although a good unit comes before it.
    std::optional<std::vector<std::uint8_t>> expected;
  } cases[] = {
      {"key frame", {sps, pps}, lengthPrefixed({slice}), false, false, join({start, sps, start, pps, start, slice})},
      {"delta frame", {sps, pps}, lengthPrefixed({delta, delta}), true, false, join({start, delta, start, delta})},
      {"leftover bytes ignored", {sps}, join({lengthPrefixed({delta}), {0, 0}}), true, false, join({start, delta})},
      {"length past the end", {sps, pps}, pastTheEnd, false, false, std::nullopt},
      {"zero length", {sps, pps}, join({lengthPrefixed({delta}), {0, 0, 0, 0}, delta}), true, false, std::nullopt},
      {"High asked, High given", {sps, pps}, lengthPrefixed({slice}), false, true,
       join({start, sps, start, pps, start, slice})},
      {"High asked, Main given", {mainSps, pps}, lengthPrefixed({slice}), false, true, std::nullopt},
      {"High asked, PPS first", {pps, sps}, lengthPrefixed({slice}), false, true, std::nullopt},
      {"High asked, delta frames pass", {mainSps, pps}, lengthPrefixed({delta}), true, true, join({start, delta})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::EncodeScript script;
    auto format = std::make_shared<codec::EncodedFormatDescription>();
    format->parameterSets = c.sets;
    script.sample = codec::EncodedSample{format, c.data, {}, c.notSync};
    Collected collected;
    auto s = settings(collected, StreamVideoCodec::h264);
    s.h264High = c.h264High;
    HardwareVideoEncoder encoder(s, scripted(script));
    // An empty picture is enough, because the output comes from script.sample. The completion has
    // run by the time encode returns, so it is checked without waiting.
    encoder.encode(PixelBuffer{}, MediaTime{1001, 30000}, false, collected.completion());
    EXPECT_EQ(collected.completions, 1);
    if (c.expected) {
      ASSERT_EQ(collected.frames.size(), 1U);
      EXPECT_EQ(collected.frames[0].bytes, *c.expected);
      EXPECT_EQ(collected.frames[0].micros, 33'367U);  // 1001/30000 s, rounded
      // Dropped samples skip these checks but not the one on completions, since a caller waiting
      // for its frame must be released either way.
      EXPECT_EQ(collected.frames[0].key, !c.notSync);
    } else {
      EXPECT_TRUE(collected.frames.empty());
    }
  }
}

TEST(HardwareVideoEncoder, EveryFrameCompletesOnceWhateverHappens) {
  // No sample is set in this script, so the session has nothing to return for the first frame.
  test::EncodeScript script;
  Collected collected;
  HardwareVideoEncoder encoder(settings(collected, StreamVideoCodec::h264), scripted(script));
  encoder.encode(PixelBuffer{}, MediaTime{0, 30}, false, collected.completion());  // dropped by the session
  EXPECT_EQ(collected.completions, 1);
  encoder.invalidate();
  EXPECT_FALSE(encoder.hasSession());
  // The encoder still has to call the completion when its session is gone; a caller that counts
  // frames in flight would otherwise wait for ever.
  encoder.encode(PixelBuffer{}, MediaTime{1, 30}, false, collected.completion());  // no session
  EXPECT_EQ(collected.completions, 2);
  EXPECT_TRUE(collected.frames.empty());

  // A frame the real session refuses (wrong size) completes at once.
  Collected real;
  HardwareVideoEncoder live(settings(real, StreamVideoCodec::h264));
  // The pictures are 64 by 36 while the session was made for 320 by 180. The count is read right
  // after the call, so the refusal must complete inside it.
  live.encode(picture(platform::kPixelFormat420v, 64, 36, 0), MediaTime{0, 30}, false, real.completion());
  EXPECT_EQ(real.completions, 1);
}

TEST(HardwareVideoEncoder, CanBeDroppedFromItsOwnOutput) {
  std::unique_ptr<HardwareVideoEncoder> encoder;
  std::mutex mutex;
  std::condition_variable changed;
  int completions = 0;
  HardwareVideoEncoder::Settings s;
  s.width = 320;
  s.height = 180;
  s.fps = 30;
  // Destroys the encoder from inside its own callback. Once the output has returned, the
  // delivering code may no longer touch the encoder, yet it still has to run the completion.
  s.output = [&](std::vector<std::uint8_t>, std::uint64_t, bool) { encoder.reset(); };
  encoder = std::make_unique<HardwareVideoEncoder>(s);
  encoder->encode(picture(platform::kPixelFormat420v, 320, 180, 0), MediaTime{0, 30}, false, [&] {
    std::lock_guard lock(mutex);
    ++completions;
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  // The predicate is tested before the first wait, so a completion that came before the lock was
  // taken is not missed.
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return completions == 1; }));
}

// ---- creation errors ----

TEST(HardwareVideoEncoder, RefusesFourFourFourBeforeAnySessionWhereItCannotWork) {
  const struct {
    const char* name;
    StreamVideoCodec codec;
    StreamDynamicRange range;
    bool verified;
    bool offersHigh444;
    const char* key;
    // How many sessions may have been opened before the refusal. It is 0 where the settings or the
    // check decide, and 1 where the offered profiles have to be read from a session first.
    int sessions;
  } cases[] = {
      {"HEVC", StreamVideoCodec::hevc, StreamDynamicRange::sdr, true, true, "mac_error_444_h264_sdr", 0},
      {"automatic codec", StreamVideoCodec::automatic, StreamDynamicRange::sdr, true, true, "mac_error_444_h264_sdr", 0},
      {"H.264 HDR", StreamVideoCodec::h264, StreamDynamicRange::hdr, true, true, "mac_error_444_h264_sdr", 0},
      {"not verified", StreamVideoCodec::h264, StreamDynamicRange::sdr, false, true, "mac_error_444_encoder", 0},
      {"no High 4:4:4 profile", StreamVideoCodec::h264, StreamDynamicRange::sdr, true, false, "mac_error_444_profile", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::EncodeScript script;
    // The session offers just the profiles listed in the script, so leaving this one out gives the
    // last case its missing profile.
    if (c.offersHigh444) script.profileLevels.emplace_back(codec::kProfileH264High444);
    auto platform = scripted(script);
    // Replaces the answer that scripted() gives, so the case decides whether 4:4:4 counts as
    // verified.
    platform.h264444 = [&c](StreamEncoderMode, StreamColorRange) { return c.verified; };
    Collected collected;
    auto s = settings(collected, c.codec);
    s.chromaSampling = StreamChromaSampling::yuv444;
    s.dynamicRange = c.range;
    // The constructor itself throws, so the encoder is made inside the action, and the error is
    // compared with its domain, code and text.
    EXPECT_EQ(test::domainErrorOf([&] { HardwareVideoEncoder encoder(s, platform); }),
              (platform::DomainError{"ZYLVideoToolbox", 444, Tr(c.key)}));
    EXPECT_EQ(script.sessions, c.sessions);
  }
}

TEST(HardwareVideoEncoder, ASessionThatCannotBeMadeNamesCodecAndMode) {
  const codec::EncodeSessionFactory missing = [](const codec::EncodeSessionSettings&)
      -> std::unique_ptr<codec::VideoEncodeSession> { throw codec::EncodeSessionError(codec::kEncodeNoEncoder); };
  const struct {
    StreamVideoCodec codec;
    StreamEncoderMode mode;
    // The name expected in the message. The automatic codec has no fixed name and appears under
    // its localized title.
    std::string name;
  } cases[] = {
      {StreamVideoCodec::h264, StreamEncoderMode::hardwareOnly, "H.264"},
      {StreamVideoCodec::hevc, StreamEncoderMode::softwareOnly, "HEVC"},
      {StreamVideoCodec::automatic, StreamEncoderMode::hardwarePreferred, Tr("mac_codec_automatic")},
  };
  for (const auto& c : cases) {
    Collected collected;
    auto s = settings(collected, c.codec);
    s.encoderMode = c.mode;
    // The 4:4:4 check can stay empty, because these settings do not ask for 4:4:4.
    EXPECT_EQ(test::domainErrorOf([&] { HardwareVideoEncoder encoder(s, {missing, {}}); }),
              (platform::DomainError{"ZYLVideoToolbox", -12908,
                                     "Encoder " + c.name + " " + title(c.mode) + " tidak tersedia"}));
  }
  // The real session refuses a size it cannot hold.
  Collected collected;
  // A width of 0 gets past the encoder's own checks, and the error code of the real session must
  // come through unchanged.
  EXPECT_EQ(test::domainErrorOf([&] { HardwareVideoEncoder encoder(settings(collected, StreamVideoCodec::h264, 0, 180)); })
                .code,
            codec::kEncodeParameterError);
}

// ---- rates ----

TEST(HardwareVideoEncoder, DataRateLimitSpreadsTheBudgetOverTheTuningsWindow) {
  const struct {
    std::int64_t bps;
    StreamEncoderTuning tuning;
    int fps;
    // The budget in whole bytes, rounded down: 20,000,000 bits are 2,500,000 bytes a second, and a
    // window of 8 frames at 60 fps gives 2,500,000 × 8 / 60 = 333,333.
    std::int64_t bytes;
    double seconds;
  } cases[] = {
      {20'000'000, StreamEncoderTuning::automatic, 60, 333'333, 8.0 / 60},
      {2'000'000, StreamEncoderTuning::lowestLatency, 30, 33'333, 4.0 / 30},
      {8'000'000, StreamEncoderTuning::quality, 60, 266'666, 16.0 / 60},
      {1, StreamEncoderTuning::lowestLatency, 60, 1, 4.0 / 60},      // never below one byte
      {8'000'000, StreamEncoderTuning::balanced, 0, 8'000'000, 8.0},  // fps 0 counts as 1
  };
  for (const auto& c : cases) {
    const DataRateLimit limit = dataRateLimit(c.bps, VideoEncoderTuningPolicy::of(c.tuning).rateWindowFrames, c.fps);
    EXPECT_EQ(limit.bytes, c.bytes) << c.bps;
    EXPECT_NEAR(limit.seconds, c.seconds, 1e-9) << c.bps;
  }

  test::EncodeScript script;
  Collected collected;
  auto s = settings(collected, StreamVideoCodec::h264);
  s.fps = 60;
  s.bitrateMbps = 20;
  s.tuning = StreamEncoderTuning::automatic;
  // The same numbers through a whole encoder: 20 Mbit/s at 60 fps with the automatic tuning must
  // reach the session as the first case's limit, set once during creation.
  HardwareVideoEncoder encoder(s, scripted(script));
  ASSERT_EQ(script.dataRateLimits.size(), 1U);
  EXPECT_EQ(script.bitRates, std::vector<std::int64_t>{20'000'000});
  EXPECT_EQ(script.dataRateLimits[0].first, 333'333);
  EXPECT_NEAR(script.dataRateLimits[0].second, 0.1333, 1e-4);
}

TEST(HardwareVideoEncoder, UpdateRatesRefusesWhatItCannotApply) {
  test::EncodeScript script;
  Collected collected;
  HardwareVideoEncoder encoder(settings(collected, StreamVideoCodec::h264), scripted(script));  // 30 fps
  // Creation has already set a rate, so later counts are compared with this one and not with zero.
  const std::size_t before = script.bitRates.size();
  const struct {
    std::int64_t bps;
    // The frame rate may not exceed the 30 set at creation, and must be positive and finite. NaN
    // needs its own case because comparisons with it are false, so a plain test for "too high" or
    // "too low" would let it through.
    double fps;
  } refused[] = {{100'000'001, 30}, {0, 30}, {8'000'000, 0}, {8'000'000, 30.5}, {8'000'000, -1},
                 {8'000'000, std::nan("")}, {8'000'000, INFINITY}};
  for (const auto& c : refused) EXPECT_FALSE(encoder.updateRates(c.bps, c.fps)) << c.bps << " " << c.fps;
  EXPECT_EQ(script.bitRates.size(), before);  // nothing changed

  // The exact upper limit is accepted, one bit more was refused above. The next call shows that
  // one bit per second and a fraction of a frame per second are enough.
  EXPECT_TRUE(encoder.updateRates(100'000'000, 30));
  EXPECT_TRUE(encoder.updateRates(1, 0.5));
  EXPECT_EQ(script.frameRates.back(), 0.5);
  encoder.invalidate();
  // These values were fine in themselves; they are refused now because the session is gone.
  EXPECT_FALSE(encoder.updateRates(8'000'000, 30));
  EXPECT_FALSE(encoder.applyRateControl(8'000'000));
}

TEST(HardwareVideoEncoder, PixelFormatFollowsChromaRangeAndDynamicRange) {
  const struct {
    StreamChromaSampling chroma;
    StreamColorRange range;
    StreamDynamicRange dynamic;
    // In the HDR case the dynamic range wins over the other two settings: 4:4:4 in full range
    // still gives the 10-bit format that plain HDR uses.
    platform::FourCC format;
  } cases[] = {
      {StreamChromaSampling::yuv420, StreamColorRange::limited, StreamDynamicRange::sdr, platform::kPixelFormat420v},
      {StreamChromaSampling::yuv420, StreamColorRange::full, StreamDynamicRange::sdr, platform::kPixelFormat420f},
      {StreamChromaSampling::yuv444, StreamColorRange::limited, StreamDynamicRange::sdr, platform::kPixelFormat444v},
      {StreamChromaSampling::yuv444, StreamColorRange::full, StreamDynamicRange::sdr, platform::kPixelFormat444f},
      {StreamChromaSampling::yuv444, StreamColorRange::full, StreamDynamicRange::hdr, platform::kPixelFormatX420},
  };
  // The formats are compared as text, so a failure shows readable codes and not two integers.
  for (const auto& c : cases)
    EXPECT_EQ(platform::fourCCText(HardwareVideoEncoder::pixelFormat(c.chroma, c.range, c.dynamic)),
              platform::fourCCText(c.format));
}

}  // namespace
}  // namespace zyl::host

// libx265 keeps a few filter buffers of every encoder it opened; they are
// the encoder library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
