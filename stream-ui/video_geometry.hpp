#pragma once
// Where a picture lands in a view: fit (the whole picture, with bars) or
// fill (the whole view, cropping the picture), and the aspect ratios the
// surfaces size their views with.
#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/video_format.hpp"

namespace zyl::ui {

enum class ZYLVideoGravity { resizeAspect, resizeAspectFill };

inline ZYLVideoGravity gravityFor(bool stretch) {
  return stretch ? ZYLVideoGravity::resizeAspectFill : ZYLVideoGravity::resizeAspect;
}

struct VideoRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const VideoRect&, const VideoRect&) = default;
};

// The rectangle, relative to the bounds' origin, that a picture with
// `aspectRatio` (width / height) occupies: inside the bounds for fit, over
// them (centred, the excess cropped) for fill. Empty bounds give an empty
// rectangle; a ratio of 0 or less fills the bounds.
VideoRect placeVideo(double aspectRatio, double boundsWidth, double boundsHeight, ZYLVideoGravity gravity);

// width / height of the format; a side of 0 or less counts as 1.
double surfaceAspectRatio(const ZYLVideoFormat& format);
// width / height of the frame's picture; a side below 1 counts as 1.
double presentationAspectRatio(const core::ZYLVideoFrame* frame);

}  // namespace zyl::ui
