/*
 * Forwards access units to the hardware decoder and translates what it throws, so the receiver can
 * treat unusable input and an unusable decoder differently. Both `decode` forms meet in the one
 * taking pieces, which holds all the translation.
 */
#include "stream-core/receiver/video_decoder.hpp"

#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::core {

ZYLVideoDecoder::ZYLVideoDecoder(std::uint8_t codec, std::int64_t width, std::int64_t height, bool hdr,
                                 bool chroma444, std::optional<platform::ColorAttachments> hdrMetadata, Output output,
                                 codec::DecodeSessionFactory sessions)
    : decoder(codec, width, height, hdr, chroma444, std::move(hdrMetadata), std::move(output), std::move(sessions)) {}

bool ZYLVideoDecoder::decode(std::span<const std::uint8_t> accessUnit, std::uint64_t timestampMicros) {
  // A one-element array makes the whole unit a list of pieces without copying it; it stays alive
  // until the call returns.
  const std::span<const std::uint8_t> whole[] = {accessUnit};
  return decode(codec::AccessUnitParts(whole), timestampMicros);
}

bool ZYLVideoDecoder::decode(codec::AccessUnitParts parts, std::uint64_t timestampMicros) {
  try {
    return decoder.decode(parts, timestampMicros);
  } catch (const codec::ZYLHardwareDecoderError& error) {
    if (error.kind() == codec::ZYLHardwareDecoderError::Kind::decoderUnavailable)
      throw ZYLStreamReceiverError::decoderUnavailable(error.status());
    throw ZYLStreamReceiverError::unsupportedFormat();
  } catch (const std::bad_alloc&) {
    // Caught first because the handler below would otherwise report running out of memory as an
    // unsupported format.
    throw;
  } catch (const std::exception&) {
    throw ZYLStreamReceiverError::unsupportedFormat();
  }
}

}  // namespace zyl::core
