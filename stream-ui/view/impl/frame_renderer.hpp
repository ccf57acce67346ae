#pragma once
// What draws display samples inside a ZYLSampleBufferDisplayView: textures
// and a shader where OpenGL is available, libswscale and QImage where it is
// not. Main thread only.
#include <memory>

#include "stream-ui/display_sample.hpp"
#include "stream-ui/video_geometry.hpp"

class QWidget;

namespace zyl::ui::impl {

class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  // The widget that draws; its parent owns it.
  virtual QWidget* widget() = 0;
  virtual void setGravity(ZYLVideoGravity gravity) = 0;
  // Shows the sample at the next paint. A sample that cannot be drawn
  // leaves the previous image and puts the renderer in the failed state.
  virtual void enqueue(ZYLDisplaySample sample) = 0;
  // Leaves the failed state, dropping what drawing state it kept.
  virtual void flush() = 0;
  virtual void flushAndRemoveImage() = 0;
  virtual bool failed() const = 0;
  virtual bool hasImage() const = 0;
};

// True when this process can draw with OpenGL (checked once).
bool gpuPathAvailable();
std::unique_ptr<FrameRenderer> makeGpuRenderer();
std::unique_ptr<FrameRenderer> makeCpuRenderer();

}  // namespace zyl::ui::impl
