#include "platform/capture/impl/bgra_to_yuv.hpp"

#include <algorithm>
#include <cmath>

namespace zyl::platform::x11 {
namespace {

// Fixed-point weights with 16 fractional bits; offsets already scaled.
struct Weights {
  std::int32_t yb, yg, yr, yOffset;
  std::int32_t ub, ug, ur, vb, vg, vr, cOffset;
};

constexpr std::int32_t fixed(double value) {
  return static_cast<std::int32_t>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
}

constexpr Weights weightsFor(bool fullRange) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  const double ys = fullRange ? 1.0 : 219.0 / 255.0;
  const double cs = fullRange ? 1.0 : 224.0 / 255.0;
  const double cb = cs / (2 * (1 - kb));
  const double cr = cs / (2 * (1 - kr));
  // Rounding folded into the offsets: + one half before the shift.
  return {fixed(ys * kb),
          fixed(ys * kg),
          fixed(ys * kr),
          (fullRange ? 0 : 16 << 16) + (1 << 15),
          fixed(cb * (1 - kb)),
          fixed(-cb * kg),
          fixed(-cb * kr),
          fixed(-cr * kb),
          fixed(-cr * kg),
          fixed(cr * (1 - kr)),
          (128 << 16) + (1 << 15)};
}

constexpr Weights kFull = weightsFor(true);
constexpr Weights kVideo = weightsFor(false);

inline std::uint8_t clampByte(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

[[gnu::always_inline]] inline void lumaRow(const std::uint8_t* __restrict source, std::uint8_t* __restrict luma,
                                           int width, const Weights& w) {
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = source + 4 * x;
    luma[x] = clampByte((w.yb * p[0] + w.yg * p[1] + w.yr * p[2] + w.yOffset) >> 16);
  }
}

// Sums of 2×2 blocks carry two more bits: the weights shift by 18.
[[gnu::always_inline]] inline void chromaRow420(const std::uint8_t* __restrict top,
                                                const std::uint8_t* __restrict bottom,
                                                std::uint8_t* __restrict chroma, int pairs, const Weights& w) {
  const std::int32_t offset = (128 << 18) + (1 << 17);
  for (int x = 0; x < pairs; ++x) {
    const std::uint8_t* a = top + 8 * x;
    const std::uint8_t* b = bottom + 8 * x;
    const std::int32_t sb = a[0] + a[4] + b[0] + b[4];
    const std::int32_t sg = a[1] + a[5] + b[1] + b[5];
    const std::int32_t sr = a[2] + a[6] + b[2] + b[6];
    chroma[2 * x] = clampByte((w.ub * sb + w.ug * sg + w.ur * sr + offset) >> 18);
    chroma[2 * x + 1] = clampByte((w.vb * sb + w.vg * sg + w.vr * sr + offset) >> 18);
  }
}

[[gnu::always_inline]] inline void chromaRow444(const std::uint8_t* __restrict source,
                                                std::uint8_t* __restrict chroma, int width, const Weights& w) {
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = source + 4 * x;
    chroma[2 * x] = clampByte((w.ub * p[0] + w.ug * p[1] + w.ur * p[2] + w.cOffset) >> 16);
    chroma[2 * x + 1] = clampByte((w.vb * p[0] + w.vg * p[1] + w.vr * p[2] + w.cOffset) >> 16);
  }
}

// The odd last column's chroma: its pixel stands for both of the pair.
inline void chromaEdge420(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* chroma,
                          const Weights& w) {
  const std::uint8_t pair[2][8] = {{top[0], top[1], top[2], top[3], top[0], top[1], top[2], top[3]},
                                   {bottom[0], bottom[1], bottom[2], bottom[3], bottom[0], bottom[1], bottom[2],
                                    bottom[3]}};
  chromaRow420(pair[0], pair[1], chroma, 1, w);
}

[[gnu::always_inline]] inline void nv12Picture(const BgraPicture& s, const YuvPlanes& t, const Weights& w) {
  const int pairs = s.width / 2;
  for (int y = 0; y < s.height; y += 2) {
    const std::uint8_t* top = s.pixels + static_cast<std::size_t>(y) * s.stride;
    const std::uint8_t* bottom = y + 1 < s.height ? top + s.stride : top;
    lumaRow(top, t.luma + static_cast<std::size_t>(y) * t.lumaStride, s.width, w);
    if (y + 1 < s.height) lumaRow(bottom, t.luma + static_cast<std::size_t>(y + 1) * t.lumaStride, s.width, w);
    std::uint8_t* chroma = t.chroma + static_cast<std::size_t>(y / 2) * t.chromaStride;
    chromaRow420(top, bottom, chroma, pairs, w);
    if (s.width % 2 != 0) chromaEdge420(top + 8 * pairs, bottom + 8 * pairs, chroma + 2 * pairs, w);
  }
}

[[gnu::always_inline]] inline void nv24Picture(const BgraPicture& s, const YuvPlanes& t, const Weights& w) {
  for (int y = 0; y < s.height; ++y) {
    const std::uint8_t* row = s.pixels + static_cast<std::size_t>(y) * s.stride;
    lumaRow(row, t.luma + static_cast<std::size_t>(y) * t.lumaStride, s.width, w);
    chromaRow444(row, t.chroma + static_cast<std::size_t>(y) * t.chromaStride, s.width, w);
  }
}

[[gnu::target("avx2")]] void nv12Avx2(const BgraPicture& s, const YuvPlanes& t, const Weights& w) {
  nv12Picture(s, t, w);
}
void nv12Baseline(const BgraPicture& s, const YuvPlanes& t, const Weights& w) { nv12Picture(s, t, w); }
[[gnu::target("avx2")]] void nv24Avx2(const BgraPicture& s, const YuvPlanes& t, const Weights& w) {
  nv24Picture(s, t, w);
}
void nv24Baseline(const BgraPicture& s, const YuvPlanes& t, const Weights& w) { nv24Picture(s, t, w); }

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

}  // namespace

void convertToNV12(const BgraPicture& source, const YuvPlanes& target, bool fullRange) {
  if (source.width <= 0 || source.height <= 0) return;
  const Weights& w = fullRange ? kFull : kVideo;
  if (hasAvx2()) nv12Avx2(source, target, w);
  else nv12Baseline(source, target, w);
}

void convertToNV24(const BgraPicture& source, const YuvPlanes& target, bool fullRange) {
  if (source.width <= 0 || source.height <= 0) return;
  const Weights& w = fullRange ? kFull : kVideo;
  if (hasAvx2()) nv24Avx2(source, target, w);
  else nv24Baseline(source, target, w);
}

}  // namespace zyl::platform::x11
