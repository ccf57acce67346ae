#pragma once
// Puts a captured BGRA picture into a stream picture of the configured size
// and format: fitted with black bars, stretched, or 1:1 at the top left;
// then converted (libswscale) to the target's format. Keeps its scalers and
// its canvas between calls. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/capture/screen_source.hpp"

struct SwsContext;

namespace zyl::platform::x11 {

// Where a source of w × h lands in a target of W × H.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const Placement&, const Placement&) = default;
};
Placement placeSource(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, bool scalesToFit,
                      bool preservesAspectRatio);

class FrameScaler {
 public:
  FrameScaler() = default;
  ~FrameScaler();
  FrameScaler(const FrameScaler&) = delete;
  FrameScaler& operator=(const FrameScaler&) = delete;

  // False when the target's format is not one the scaler writes.
  bool draw(const std::uint8_t* bgra, int width, int height, std::size_t stride, const CaptureConfiguration& layout,
            const PixelBuffer& target);

 private:
  SwsContext* scale_ = nullptr;
  SwsContext* convert_ = nullptr;
  std::vector<std::uint8_t> canvas_;
};

}  // namespace zyl::platform::x11
