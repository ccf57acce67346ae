#pragma once
// Widgets that size a ZYLSampleBufferDisplayView to the picture's aspect
// ratio inside themselves (fit: the largest such rectangle inside, with
// black around it; fill: the smallest one covering them, cropped).
// ZYLVideoSurface shows what a ZYLVideoDisplay delivers; ZYLVideoPresentation
// shows one given frame. Main thread only.
#include <QWidget>
#include <memory>

#include "stream-ui/video_display.hpp"
#include "stream-ui/video_format.hpp"
#include "stream-ui/view/pixel_buffer_representable.hpp"
#include "stream-ui/view/sample_buffer_display_view.hpp"

namespace zyl::ui {

namespace impl {

// Hosts the adapter's view and keeps it at the given aspect ratio.
class RepresentableHost : public QWidget {
 public:
  ~RepresentableHost() override;
  ZYLSampleBufferDisplayView& view() const { return *view_; }

 protected:
  explicit RepresentableHost(ZYLPixelBufferRepresentable representable, double aspectRatio, QWidget* parent);
  void apply(ZYLPixelBufferRepresentable representable, double aspectRatio);
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutView();

  ZYLPixelBufferRepresentable representable_;
  double aspectRatio_;
  std::unique_ptr<ZYLSampleBufferDisplayView> view_;
};

}  // namespace impl

class ZYLVideoSurface : public impl::RepresentableHost {
 public:
  ZYLVideoSurface(std::shared_ptr<ZYLVideoDisplay> display, ZYLVideoFormat format, bool stretch,
                  QWidget* parent = nullptr);
  void setFormat(ZYLVideoFormat format);
  void setStretch(bool stretch);

 private:
  ZYLPixelBufferRepresentable representable() const;
  std::shared_ptr<ZYLVideoDisplay> display_;
  ZYLVideoFormat format_;
  bool stretch_;
};

class ZYLVideoPresentation : public impl::RepresentableHost {
 public:
  ZYLVideoPresentation(core::ZYLVideoFrame::Ptr frame, bool stretch, QWidget* parent = nullptr);
  void setFrame(core::ZYLVideoFrame::Ptr frame);
  void setStretch(bool stretch);

 private:
  ZYLPixelBufferRepresentable representable() const;
  core::ZYLVideoFrame::Ptr frame_;
  bool stretch_;
};

}  // namespace zyl::ui
