#pragma once
// A moving synthetic picture whose number is written into its top rows as
// large black and white blocks, so that a decoded picture can be matched to
// the one that was sent and compared with it.
#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

namespace zyl::internet::webrtc::test {

// Fills a YUV 4:2:0 frame with pattern number `index`.
void paint_pattern(AVFrame& frame, std::uint32_t index);
// The number a picture carries, read back from its blocks.
std::uint32_t pattern_index(const AVFrame& frame);
// Luma PSNR in dB of `frame` against pattern `index`.
double pattern_psnr(const AVFrame& frame, std::uint32_t index);

}  // namespace zyl::internet::webrtc::test
