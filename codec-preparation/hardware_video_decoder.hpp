#pragma once
// Decodes one video stream: H.264 and HEVC access units in Annex B form, AV1
// temporal units of OBUs with size fields. The session is created lazily
// from the first access unit that carries the parameter sets (or, for AV1,
// a sequence header) and is never re-created while it exists. Decoding is
// asynchronous: every picture arrives later through `output` with the
// caller's timestamp. Counters measure frames in flight and frames
// delivered. Frames in flight are bounded (maximumInFlightFrames and
// maximumInFlightBytes): past the bound a frame is refused rather than
// queued, so a host that outruns the decoder cannot make it hold without
// limit; the owner then drops frames until a key frame.
//
// decode and invalidate may be called from any thread and exclude each
// other. `output` runs on the session's thread with no lock of the decoder
// held; it must not call decode or invalidate on the same decoder.
// Destruction invalidates (waits for outstanding pictures).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "codec-preparation/annexb.hpp"
#include "codec-preparation/hardware_decoder_error.hpp"
#include "codec-preparation/video_decode_session.hpp"
#include "platform/pixel_buffer.hpp"

namespace zyl::codec {

struct ZYLHardwareDecoderQueueSnapshot {
  std::int64_t inFlight = 0;
  std::int64_t maximumInFlight = 0;
  std::uint32_t renderedFrames = 0;
  std::int64_t inFlightBytes = 0;  // access unit bytes of the frames in flight
  friend bool operator==(const ZYLHardwareDecoderQueueSnapshot&, const ZYLHardwareDecoderQueueSnapshot&) = default;
};

class ZYLHardwareVideoDecoder {
 public:
  using Output = std::function<void(platform::PixelBuffer picture, std::uint64_t timestampMicros)>;

  static constexpr std::string_view recipeRevision = "annexb-direct-block-v1";
  // Half a second of a 30 frames per second stream, and room for a handful
  // of the largest key frames a 4K stream sends; a decoder that keeps up
  // holds one or two frames.
  static constexpr std::int64_t maximumInFlightFrames = 16;
  static constexpr std::int64_t maximumInFlightBytes = 64 << 20;

  // codec: 2 H.264, 3 HEVC, 4 AV1. width and height size the AV1 session.
  // formatExtensions: colour description of HEVC and AV1 streams, attached
  // to their pictures. hdr picks 'x420', else chroma444 'BGRA', else '420v'.
  // `sessions` replaces the libavcodec sessions (tests).
  ZYLHardwareVideoDecoder(std::uint8_t codec, std::int64_t width, std::int64_t height, bool hdr, bool chroma444,
                          std::optional<platform::ColorAttachments> formatExtensions, Output output,
                          DecodeSessionFactory sessions = libavDecodeSessionFactory());
  ~ZYLHardwareVideoDecoder();
  ZYLHardwareVideoDecoder(const ZYLHardwareVideoDecoder&) = delete;
  ZYLHardwareVideoDecoder& operator=(const ZYLHardwareVideoDecoder&) = delete;

  // Submits one access unit; throws ZYLHardwareDecoderError. False, with
  // nothing submitted, when the frames in flight are at their bound (a frame
  // alone in flight is always taken, whatever its size).
  bool decode(std::span<const std::uint8_t> accessUnit, std::uint64_t timestampMicros);
  // The same for an access unit in pieces, whose bytes are copied once, into the decoder's input.
  bool decode(AccessUnitParts parts, std::uint64_t timestampMicros);
  ZYLHardwareDecoderQueueSnapshot queueSnapshot(bool resetInterval);
  void invalidate();

  // The pixel format pictures are delivered in.
  platform::FourCC outputFormat() const;

 private:
  void createSession(AccessUnitParts accessUnit, std::span<const NalRange> units);
  void createSession(DecodeFormatDescription format);
  void frameDecoded(std::optional<std::uint64_t> reference, std::int32_t status, platform::PixelBuffer picture);
  // Whether a frame of `size` bytes would pass the bound of frames in flight.
  bool atBound(std::size_t size);
  // Takes a frame of `size` bytes into flight and returns its reference.
  std::uint64_t enterFlight(std::uint64_t timestampMicros, std::size_t size);
  // The frame `reference` has been answered: its timestamp when it was in flight.
  std::optional<std::uint64_t> leaveFlight(std::optional<std::uint64_t> reference);

  // What the session's reference of a frame in flight stands for.
  struct Cell {
    std::uint64_t timestampMicros;
    std::int64_t bytes;
  };

  std::mutex lock_;
  std::mutex metricsLock_;
  const std::uint8_t codec_;
  const std::int64_t width_;
  const std::int64_t height_;
  const bool hdr_;
  const bool chroma444_;
  const std::optional<platform::ColorAttachments> formatDescriptionExtensions_;
  const Output output_;
  const DecodeSessionFactory sessions_;
  std::optional<DecodeFormatDescription> format_;
  std::unique_ptr<VideoDecodeSession> session_;
  std::int64_t inFlightFrames_ = 0;
  std::int64_t maximumInFlightFrames_ = 0;
  std::uint32_t intervalRenderedFrames_ = 0;
  std::int64_t inFlightBytes_ = 0;
  std::unordered_map<std::uint64_t, Cell> cells_;  // at most maximumInFlightFrames
  std::uint64_t nextCell_ = 1;
};

}  // namespace zyl::codec
