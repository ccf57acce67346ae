#pragma once
// Places a ZYLSampleBufferDisplayView into a widget tree and keeps it fed:
// either with one given frame or, with a display, with every frame the
// display delivers. A value: the hosting widget builds one whenever its
// inputs change and calls make once, update on every change and dismantle
// before the view goes away. Main thread only.
#include <memory>

#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/video_display.hpp"
#include "stream-ui/view/sample_buffer_display_view.hpp"

namespace zyl::ui {

struct ZYLPixelBufferRepresentable {
  core::ZYLVideoFrame::Ptr frame;
  bool stretch = false;
  std::shared_ptr<ZYLVideoDisplay> display;

  std::unique_ptr<ZYLSampleBufferDisplayView> make() const;
  // Without a display shows `frame`; with one attaches the view on its
  // first update and shows the display's newest frame at once.
  void update(ZYLSampleBufferDisplayView& view) const;
  void dismantle(ZYLSampleBufferDisplayView& view) const;
};

}  // namespace zyl::ui
