#pragma once
// The shape of the frames a display shows, as its owner is told of it.
#include <cstdint>

#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::ui {

struct ZYLVideoFormat {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t pixelFormat = 0;  // the pixel buffer's four-character code
  bool isHDR = false;

  static ZYLVideoFormat of(const core::ZYLVideoFrame& frame) {
    return {frame.width(), frame.height(), frame.pixelBuffer.format(), frame.isHDR};
  }

  friend bool operator==(const ZYLVideoFormat&, const ZYLVideoFormat&) = default;
};

}  // namespace zyl::ui
