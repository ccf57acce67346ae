#pragma once
// The decode probe's built-in key frames: one flat-colour key frame per
// codec (2 H.264 and 3 HEVC in Annex B, 4 AV1 as one temporal unit with its
// av1C record beside it), picture size and bit depth, and a second table of
// 8-bit H.264 High key frames like those of the real-time path. Constant
// data; the tables live for the whole program.
#include <cstdint>
#include <span>

namespace zyl::core {

struct CodecSample {
  std::uint8_t codec;
  int width;
  int height;
  int bitDepth;
  std::span<const std::uint8_t> accessUnit;
  std::span<const std::uint8_t> configuration;  // av1C; empty for H.264 and HEVC
};

std::span<const CodecSample> codecSamples();
std::span<const CodecSample> rtcHighSamples();

// The entry of exactly this codec, size and bit depth; null when there is none.
const CodecSample* findCodecSample(std::uint8_t codec, std::int64_t width, std::int64_t height, std::int64_t bitDepth);
const CodecSample* findRtcHighSample(std::int64_t width, std::int64_t height);

}  // namespace zyl::core
