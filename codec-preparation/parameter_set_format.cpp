#include "codec-preparation/parameter_set_format.hpp"

#include "codec-preparation/hardware_decoder_error.hpp"
#include "codec-preparation/impl/parameter_set_records.hpp"

namespace zyl::codec {
namespace {

const std::vector<std::uint8_t>* firstOfType(std::span<const std::vector<std::uint8_t>> units, SessionCodec codec,
                                             int type) {
  for (const auto& unit : units) {
    if (unit.empty()) continue;
    const int unitType = codec == SessionCodec::hevc ? (unit[0] >> 1) & 0x3F : unit[0] & 0x1F;
    if (unitType == type) return &unit;
  }
  return nullptr;
}

}  // namespace

DecodeFormatDescription parameterSetFormat(SessionCodec codec,
                                           std::span<const std::vector<std::uint8_t>> parameterSets,
                                           std::int32_t width, std::int32_t height) {
  DecodeFormatDescription format;
  format.codec = codec;
  format.width = width;
  format.height = height;
  if (codec == SessionCodec::h264) {
    const auto* sps = firstOfType(parameterSets, codec, 7);
    const auto* pps = firstOfType(parameterSets, codec, 8);
    if (sps == nullptr || pps == nullptr) throw ZYLHardwareDecoderError::unsupportedFormat();
    format.extradata = impl::avcConfiguration(*sps, *pps);
  } else if (codec == SessionCodec::hevc) {
    const auto* vps = firstOfType(parameterSets, codec, 32);
    const auto* sps = firstOfType(parameterSets, codec, 33);
    const auto* pps = firstOfType(parameterSets, codec, 34);
    if (vps == nullptr || sps == nullptr || pps == nullptr) throw ZYLHardwareDecoderError::unsupportedFormat();
    format.extradata = impl::hevcConfiguration(*vps, *sps, *pps);
  } else {
    throw ZYLHardwareDecoderError::unsupportedFormat();
  }
  return format;
}

}  // namespace zyl::codec
