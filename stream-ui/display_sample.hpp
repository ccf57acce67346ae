#pragma once
// Display samples: a decoded picture packaged for a view together with a
// description of its shape, marked to be shown at once (it carries no
// timing). Nothing is copied: the sample shares the picture's planes.
#include <memory>
#include <optional>

#include "platform/media_time.hpp"
#include "platform/pixel_buffer.hpp"
#include "stream-core/receiver/receiver_records.hpp"

namespace zyl::ui {

// What a view needs to know to draw pictures of one shape.
struct ZYLDisplayFormatDescription {
  int width = 0;
  int height = 0;
  platform::FourCC pixelFormat = 0;
  int bitDepth = 8;  // 10 for 'x420'

  // None for an empty picture or a pixel format no view can draw
  // (only '420v', 'x420' and 'BGRA' can be).
  static std::shared_ptr<const ZYLDisplayFormatDescription> forImageBuffer(const platform::PixelBuffer& pixelBuffer);
  bool matches(const platform::PixelBuffer& pixelBuffer) const;
};

struct ZYLDisplaySample {
  platform::PixelBuffer pixelBuffer;
  std::shared_ptr<const ZYLDisplayFormatDescription> format;
  bool displayImmediately = true;
  platform::MediaTime presentationTime = platform::MediaTime::invalid();
  platform::MediaTime decodeTime = platform::MediaTime::invalid();
  platform::MediaTime duration = platform::MediaTime::invalid();
};

// A sample to show at once; none when the picture is empty, the
// description is missing or does not describe the picture.
std::optional<ZYLDisplaySample> zylDisplaySampleBuffer(const platform::PixelBuffer& pixelBuffer,
                                                       std::shared_ptr<const ZYLDisplayFormatDescription> format);

// Makes samples for one view, describing the shape again only when width,
// height or pixel format change. Main thread (the view's).
class ZYLDisplaySampleFactory {
 public:
  // None when no description can be made for the frame; the last good
  // description then stays cached.
  std::optional<ZYLDisplaySample> sampleBuffer(const core::ZYLVideoFrame& frame);
  const std::shared_ptr<const ZYLDisplayFormatDescription>& cachedFormat() const { return format_; }

 private:
  std::shared_ptr<const ZYLDisplayFormatDescription> format_;
  int width_ = 0;
  int height_ = 0;
  platform::FourCC pixelFormat_ = 0;
};

}  // namespace zyl::ui
