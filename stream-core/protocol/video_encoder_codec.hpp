#pragma once
// The two codecs the phone and tablet host encodes natively. The video
// encoder names it as its Codec.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zyl::core {

enum class ZYLVideoEncoderCodec : std::uint8_t { h264, hevc };

// The codec number of stream hellos, codec records and the media policy:
// 2 H.264, 3 HEVC.
constexpr std::uint32_t wireValue(ZYLVideoEncoderCodec codec) {
  return codec == ZYLVideoEncoderCodec::hevc ? 3 : 2;
}

// The word of JSON documents: "h264" or "hevc".
constexpr std::string_view rawValue(ZYLVideoEncoderCodec codec) {
  return codec == ZYLVideoEncoderCodec::hevc ? "hevc" : "h264";
}

// The codec a word names exactly; nothing for any other text.
constexpr std::optional<ZYLVideoEncoderCodec> videoEncoderCodec(std::string_view word) {
  if (word == "h264") return ZYLVideoEncoderCodec::h264;
  if (word == "hevc") return ZYLVideoEncoderCodec::hevc;
  return std::nullopt;
}

}  // namespace zyl::core
