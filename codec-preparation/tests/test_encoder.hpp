#pragma once
// Small encoded streams made at test time with libavcodec's encoders.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zyl::codec::test {

struct EncodedStream {
  std::vector<std::vector<std::uint8_t>> units;  // one access unit per frame
  std::vector<std::uint8_t> extradata;           // the encoder's global header, when asked for
};

// `pixelFormat` is a libavutil pixel format name ("yuv420p", "yuv420p10le").
// Throws std::runtime_error when the encoder is missing or fails.
EncodedStream encodeFrames(const std::string& encoder, int width, int height, const std::string& pixelFormat,
                           int frames, const std::map<std::string, std::string>& options = {},
                           bool globalHeader = false);

EncodedStream encodeH264(int width, int height, int frames);
EncodedStream encodeHEVC(int width, int height, int frames, bool tenBit = false);
EncodedStream encodeAV1(int width, int height, int frames, bool globalHeader = false);

}  // namespace zyl::codec::test
