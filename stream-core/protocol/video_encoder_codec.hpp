#pragma once
// The two codecs the phone and tablet host encodes natively. The video
// encoder names it as its Codec.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zyl::core {

enum class ZYLVideoEncoderCodec : std::uint8_t { h264, hevc };

// The codec numbers of stream hellos, codec records, codec inventory rows
// and the media policy.
namespace codec_number {
inline constexpr std::uint32_t kH264 = 2;
inline constexpr std::uint32_t kHEVC = 3;
inline constexpr std::uint32_t kAV1 = 4;
}  // namespace codec_number

constexpr std::uint32_t wireValue(ZYLVideoEncoderCodec codec) {
  return codec == ZYLVideoEncoderCodec::hevc ? codec_number::kHEVC : codec_number::kH264;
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
