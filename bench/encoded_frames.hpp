#pragma once
// What the encoder benchmarks share: a moving picture to encode and the
// per-frame times reported as mean and p95 counters.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/pixel_buffer.hpp"

namespace zyl::bench {

// A moving desktop-like 'BGRA' picture: a gradient with a sliding bar.
inline platform::PixelBuffer movingPicture(int width, int height, int index) {
  platform::PixelBuffer picture = platform::PixelBuffer::create(platform::kPixelFormatBGRA, width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.plane(0) + y * picture.stride(0);
    for (int x = 0; x < width; ++x) {
      const bool bar = ((x + index * 16) / 64) % 8 == 0;
      row[x * 4 + 0] = static_cast<std::uint8_t>(bar ? 240 : x / 8);
      row[x * 4 + 1] = static_cast<std::uint8_t>(bar ? 240 : y / 5);
      row[x * 4 + 2] = static_cast<std::uint8_t>(bar ? 240 : (x + y) / 12);
      row[x * 4 + 3] = 255;
    }
  }
  return picture;
}

// The counters "mean_ms" and "p95_ms" of the frames' times.
inline void reportFrameTimes(benchmark::State& state, std::vector<double> milliseconds) {
  if (milliseconds.empty()) return;
  std::sort(milliseconds.begin(), milliseconds.end());
  double sum = 0;
  for (const double ms : milliseconds) sum += ms;
  state.counters["mean_ms"] = sum / static_cast<double>(milliseconds.size());
  state.counters["p95_ms"] = milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 95 / 100)];
}

}  // namespace zyl::bench
