#pragma once
// A widget that shows decoded pictures ('420v', 'x420', 'BGRA') on a black
// background, fitted with bars or filling the view and cropped. Pictures go
// to the GPU as textures and are converted there; where this process has
// no OpenGL (Qt's offscreen platform) libswscale converts them instead.
// Main thread only.
#include <QWidget>
#include <memory>

#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/display_sample.hpp"
#include "stream-ui/video_geometry.hpp"

namespace zyl::ui {

namespace impl {
class FrameRenderer;
}

class ZYLSampleBufferDisplayView : public QWidget {
 public:
  enum class Renderer { gpu, cpu };

  explicit ZYLSampleBufferDisplayView(QWidget* parent = nullptr);
  ~ZYLSampleBufferDisplayView() override;

  // Shows `frame` (null clears the image). A frame that cannot be made into
  // a sample is not shown and the previous image stays.
  void display(const core::ZYLVideoFrame::Ptr& frame, bool stretch);

  bool stretch() const { return stretch_; }
  void setStretch(bool stretch) { stretch_ = stretch; }
  void setVideoGravity(ZYLVideoGravity gravity);
  ZYLVideoGravity videoGravity() const { return gravity_; }
  // Kept for the picture's HDR flag; PQ pictures are drawn as they are.
  bool wantsExtendedDynamicRangeContent() const { return extendedDynamicRange_; }
  void flushAndRemoveImage();

  Renderer renderer() const { return rendererKind_; }
  bool hasImage() const;
  const ZYLDisplaySampleFactory& sampleFactory() const { return sampleFactory_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<impl::FrameRenderer> renderer_;
  Renderer rendererKind_;
  ZYLDisplaySampleFactory sampleFactory_;
  ZYLVideoGravity gravity_ = ZYLVideoGravity::resizeAspect;
  bool stretch_ = false;
  bool extendedDynamicRange_ = false;
};

}  // namespace zyl::ui
