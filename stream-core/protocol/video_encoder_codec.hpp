#pragma once
// The two codecs the phone and tablet host encodes natively. The video
// encoder names it as its Codec.
#include <cstdint>

namespace zyl::core {

enum class ZYLVideoEncoderCodec : std::uint8_t { h264, hevc };

}  // namespace zyl::core
