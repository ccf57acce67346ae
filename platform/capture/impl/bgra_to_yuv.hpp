#pragma once
// BT.709 conversion of BGRA pictures (alpha ignored) into 8-bit
// luma + interleaved CbCr planes: 4:2:0 (NV12, each chroma sample from the
// sum of its 2×2 pixels, the last column or row repeated at an odd edge) or
// 4:4:4 (NV24). Full range or video range, every value within one level of
// the exact formulas. The widest vector path the CPU has is chosen at run
// time (AVX-512BW, AVX2; 4:4:4 has no AVX-512 kernel of its own and runs the
// AVX2 one there); every path gives exactly the scalar path's bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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

enum class ConversionPath { scalar, avx2, avx512bw };

std::string_view conversionPathName(ConversionPath path);
// The paths this CPU can run, scalar first, the chosen one last.
std::vector<ConversionPath> availableConversionPaths();

void convertToNV12(const BgraPicture& source, const YuvPlanes& target, bool fullRange);
void convertToNV24(const BgraPicture& source, const YuvPlanes& target, bool fullRange);
// The same through one particular path, which must be available.
void convertToNV12With(ConversionPath path, const BgraPicture& source, const YuvPlanes& target, bool fullRange);
void convertToNV24With(ConversionPath path, const BgraPicture& source, const YuvPlanes& target, bool fullRange);

}  // namespace zyl::platform::x11
