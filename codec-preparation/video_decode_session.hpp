#pragma once
// The decompression session the hardware video decoder drives: libavcodec
// decoders standing in for the platform's hardware decoder. A session is
// created from a format description (codec, extradata in the container's
// configuration-record form, picture size, colour extensions) and decodes
// length-prefixed blocks asynchronously on its own worker thread, handing
// each picture, converted to the requested pixel format, to its output
// function on that thread. Statuses are AVERROR values.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/media_time.hpp"
#include "platform/pixel_buffer.hpp"

struct AVPacket;

namespace zyl::codec {

enum class SessionCodec { h264, hevc, av1 };

// One decoder input buffer of an exact size, allocated with the padding the
// decoders need. Move-only.
class CompressedBlock {
 public:
  // Throws ZYLHardwareDecoderError::decoderUnavailable(status) when the
  // memory cannot be had.
  explicit CompressedBlock(std::size_t size);
  ~CompressedBlock();
  CompressedBlock(CompressedBlock&&) noexcept;
  CompressedBlock& operator=(CompressedBlock&&) noexcept;

  std::uint8_t* data();
  const std::uint8_t* data() const;
  std::size_t size() const;
  // Hands the packet to a decoder.
  AVPacket* packet() { return packet_.get(); }

 private:
  struct FreePacket {
    void operator()(AVPacket* packet) const;
  };
  std::unique_ptr<AVPacket, FreePacket> packet_;
};

struct DecodeFormatDescription {
  SessionCodec codec = SessionCodec::h264;
  // avcC, hvcC (both with 4-byte lengths) or av1C.
  std::vector<std::uint8_t> extradata;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Colour extensions attached to every output picture; none: the stream's own.
  std::optional<platform::ColorAttachments> colorExtensions;
};

struct DecodeSessionSettings {
  platform::FourCC pixelFormat = platform::kPixelFormat420v;
  bool hdr = false;
};

// Owns its decoder and worker thread. decodeFrame, waitForAsynchronousFrames
// and invalidate are called by one owner at a time; output runs on the
// worker thread, once per submitted frame (reference set), or with no
// reference for a picture the session cannot match to a frame.
class VideoDecodeSession {
 public:
  using Output = std::function<void(std::optional<std::uint64_t> reference, std::int32_t status,
                                    platform::PixelBuffer picture)>;

  virtual ~VideoDecodeSession() = default;
  // Queues one frame; 0 or a negative status (then no output follows).
  virtual std::int32_t decodeFrame(CompressedBlock block, platform::MediaTime presentation,
                                   std::uint64_t reference) = 0;
  // Returns once every queued frame has been decoded and its output returned.
  virtual void waitForAsynchronousFrames() = 0;
  // Ends the session; later frames are refused.
  virtual void invalidate() = 0;

  // Real-time decoding (no frame held for reordering); 0 when accepted. The
  // libavcodec sessions always decode with low delay.
  virtual std::int32_t setRealTime(bool) { return 0; }
  // Whether the session runs on the hardware path; none when unknown. The
  // platform codec layer is this build's hardware path.
  virtual std::optional<bool> usingHardwareAcceleratedDecoder() const { return true; }
  // The GPU the session decodes on; none without a GPU decoder.
  virtual std::optional<std::uint64_t> usingGPURegistryID() const { return std::nullopt; }
};

// Creates a session or throws ZYLHardwareDecoderError::decoderUnavailable(status).
using DecodeSessionFactory = std::function<std::unique_ptr<VideoDecodeSession>(
    const DecodeFormatDescription&, const DecodeSessionSettings&, VideoDecodeSession::Output)>;

// Sessions over libavcodec: "h264", "hevc" and "libdav1d", low delay, slice
// threads only (`threads` of them; 0 lets the decoder choose), pictures
// converted by libswscale.
DecodeSessionFactory libavDecodeSessionFactory(int threads = 0);

// Whether this build's codec layer can decode `codec` at all: the decoder
// those sessions use is present.
bool decoderAvailable(SessionCodec codec);

}  // namespace zyl::codec
