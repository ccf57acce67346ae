#pragma once
// The receiver's video decoder: one hardware decoder per stream, whose
// failures are reported as the receiver's errors. Threads as for
// codec::ZYLHardwareVideoDecoder: `output` runs on the decoder's thread.
#include <cstdint>
#include <optional>
#include <span>

#include "codec-preparation/hardware_video_decoder.hpp"
#include "platform/pixel_buffer.hpp"

namespace zyl::core {

class ZYLVideoDecoder {
 public:
  using Output = codec::ZYLHardwareVideoDecoder::Output;

  // codec: 2 H.264, 3 HEVC, 4 AV1.
  ZYLVideoDecoder(std::uint8_t codec, std::int64_t width, std::int64_t height, bool hdr, bool chroma444,
                  std::optional<platform::ColorAttachments> hdrMetadata, Output output,
                  codec::DecodeSessionFactory sessions = codec::libavDecodeSessionFactory());

  // One access unit (AV1: one temporal unit). False when the decoder is
  // too far behind to take it (nothing was submitted). Throws
  // ZYLStreamReceiverError: decoderUnavailable(status) when the decoder
  // cannot be created or used, unsupportedFormat for any other failure.
  bool decode(std::span<const std::uint8_t> accessUnit, std::uint64_t timestampMicros);
  // The same for an access unit in pieces (a frame still in its receive slots).
  bool decode(codec::AccessUnitParts parts, std::uint64_t timestampMicros);

  codec::ZYLHardwareVideoDecoder decoder;
};

}  // namespace zyl::core
