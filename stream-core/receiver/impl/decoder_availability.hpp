#pragma once
// Whether this machine can decode a codec at all: libavcodec has a decoder
// for it (the one the decode sessions use). Codec numbers 2 H.264, 3 HEVC,
// anything else AV1.
#include <cstdint>

namespace zyl::core::impl {

bool decoderAvailable(std::uint32_t codec);

}  // namespace zyl::core::impl
