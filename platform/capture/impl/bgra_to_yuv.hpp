#pragma once
// BT.709 conversion of BGRA pictures (alpha ignored) into 8-bit
// luma + interleaved CbCr planes: 4:2:0 (NV12, each chroma sample the mean
// of its 2×2 pixels, the last column or row repeated at an odd edge) or
// 4:4:4 (NV24). Full range or video range. AVX2 where the CPU has it,
// chosen at run time; plain loops otherwise and for the rows' tails.
#include <cstddef>
#include <cstdint>

namespace zyl::platform::x11 {

struct BgraPicture {
  const std::uint8_t* pixels;
  std::size_t stride;
  int width;
  int height;
};

struct YuvPlanes {
  std::uint8_t* luma;
  std::size_t lumaStride;
  std::uint8_t* chroma;  // Cb, Cr interleaved
  std::size_t chromaStride;
};

void convertToNV12(const BgraPicture& source, const YuvPlanes& target, bool fullRange);
void convertToNV24(const BgraPicture& source, const YuvPlanes& target, bool fullRange);

}  // namespace zyl::platform::x11
