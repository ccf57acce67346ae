/*
 * Computes aspect ratios and centres a picture in a view by matching one side and deriving the
 * other.
 */
#include "stream-ui/video_geometry.hpp"

#include <algorithm>

namespace zyl::ui {

VideoRect placeVideo(double aspectRatio, double boundsWidth, double boundsHeight, ZYLVideoGravity gravity) {
  if (boundsWidth <= 0 || boundsHeight <= 0) return {};
  if (aspectRatio <= 0) return {0, 0, boundsWidth, boundsHeight};
  const double byWidth = boundsWidth / aspectRatio;  // height when the width is matched
  // A 2:1 picture in 1000 × 800 has byWidth 500. Fit matches the width: 1000 × 500 at y 150. Fill
  // matches the height: 1600 × 800 at x -300, the negative offset cropping both sides equally.
  const bool matchWidth = gravity == ZYLVideoGravity::resizeAspect ? byWidth <= boundsHeight : byWidth >= boundsHeight;
  const double width = matchWidth ? boundsWidth : boundsHeight * aspectRatio;
  const double height = matchWidth ? byWidth : boundsHeight;
  return {(boundsWidth - width) / 2, (boundsHeight - height) / 2, width, height};
}

double surfaceAspectRatio(const ZYLVideoFormat& format) {
  const double width = format.width > 0 ? static_cast<double>(format.width) : 1.0;
  const double height = format.height > 0 ? static_cast<double>(format.height) : 1.0;
  return width / height;
}

// Without a frame both sides count as 1, giving a square ratio.
double presentationAspectRatio(const core::ZYLVideoFrame* frame) {
  const double width = frame ? std::max(1.0, static_cast<double>(frame->width())) : 1.0;
  const double height = frame ? std::max(1.0, static_cast<double>(frame->height())) : 1.0;
  return width / height;
}

}  // namespace zyl::ui
