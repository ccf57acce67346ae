#pragma once
// The stand-in for a video composition's layer: a decoded picture turned by
// the track's transform (to the nearest quarter turn, mirrored or not) and
// scaled uniformly into the frame size, centred over black, as NV12 ('420v').
#include <cstdint>
#include <vector>

#include "platform/pixel_buffer.hpp"
#include "stream-core/device-host/media_file_streamer.hpp"

struct AVFrame;
struct SwsContext;

namespace zyl::core::media_file {

// Where the fitted picture lies in the frame: even offsets and sizes, so the
// chroma of NV12 lines up.
struct FittedRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// The largest rectangle of the picture's aspect inside width × height, centred.
FittedRect fitInside(int pictureWidth, int pictureHeight, int width, int height);

class PictureFitter {
 public:
  PictureFitter(const ZYLVideoTransform& transform, int width, int height);
  ~PictureFitter();
  PictureFitter(const PictureFitter&) = delete;
  PictureFitter& operator=(const PictureFitter&) = delete;

  // A new frame of the fitted picture; an empty buffer when the library
  // cannot convert the source's pixels.
  platform::PixelBuffer fit(const AVFrame& source);

 private:
  // The picture copied into a black frame at `rect`.
  platform::PixelBuffer placed(const platform::PixelBuffer& picture, const FittedRect& rect) const;
  // The quarter-turn matrix nearest the transform, entries -1, 0 or 1.
  int a_, b_, c_, d_;
  int width_, height_;
  SwsContext* scale_ = nullptr;  // the source into the turn's input, or straight into the frame
  SwsContext* place_ = nullptr;  // the turned picture into the frame
  std::vector<std::uint8_t> unturned_;
  std::vector<std::uint8_t> turned_;
};

}  // namespace zyl::core::media_file
