/*
 * Keeps a display view at the picture's aspect ratio inside a black host widget. The host makes
 * the view through its representable and runs update and layout again on each change of input; a
 * resize only repeats the layout. The two subclasses store the current inputs and build a whole
 * new representable from them, so a setter must store its value before it calls apply.
 */
#include "stream-ui/view/video_surface.hpp"

#include <cmath>

namespace zyl::ui {
namespace impl {

RepresentableHost::RepresentableHost(ZYLPixelBufferRepresentable representable, double aspectRatio, QWidget* parent)
    : QWidget(parent), representable_(std::move(representable)), aspectRatio_(aspectRatio) {
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  view_ = representable_.make();
  view_->setParent(this);
  representable_.update(*view_);
  layoutView();
  view_->show();
}

// The view is owned here, not by Qt: take it out of the widget tree first.
RepresentableHost::~RepresentableHost() {
  // Comes first because dismantle still works on the live view and detaches it from the display.
  representable_.dismantle(*view_);
  view_->setParent(nullptr);
}

void RepresentableHost::apply(ZYLPixelBufferRepresentable representable, double aspectRatio) {
  representable_ = std::move(representable);
  aspectRatio_ = aspectRatio;
  representable_.update(*view_);
  layoutView();
}

void RepresentableHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutView();
}

void RepresentableHost::layoutView() {
  // With an aspect ratio of 2 in an 800x600 host, fit gives 800x400 at y 100, and fill gives
  // 1200x600 at x -200, which Qt clips to the host.
  const VideoRect place = placeVideo(aspectRatio_, width(), height(), gravityFor(representable_.stretch));
  view_->setGeometry(static_cast<int>(std::lround(place.x)), static_cast<int>(std::lround(place.y)),
                     static_cast<int>(std::lround(place.width)), static_cast<int>(std::lround(place.height)));
}

}  // namespace impl

// The base is built before the members, so display is copied into it and only then moved into
// display_.
ZYLVideoSurface::ZYLVideoSurface(std::shared_ptr<ZYLVideoDisplay> display, ZYLVideoFormat format, bool stretch,
                                 QWidget* parent)
    : RepresentableHost({nullptr, stretch, display}, surfaceAspectRatio(format), parent),
      display_(std::move(display)),
      format_(format),
      stretch_(stretch) {}

ZYLPixelBufferRepresentable ZYLVideoSurface::representable() const { return {nullptr, stretch_, display_}; }

void ZYLVideoSurface::setFormat(ZYLVideoFormat format) {
  format_ = format;
  apply(representable(), surfaceAspectRatio(format_));
}

void ZYLVideoSurface::setStretch(bool stretch) {
  stretch_ = stretch;
  apply(representable(), surfaceAspectRatio(format_));
}

ZYLVideoPresentation::ZYLVideoPresentation(core::ZYLVideoFrame::Ptr frame, bool stretch, QWidget* parent)
    : RepresentableHost({frame, stretch, nullptr}, presentationAspectRatio(frame.get()), parent),
      frame_(std::move(frame)),
      stretch_(stretch) {}

ZYLPixelBufferRepresentable ZYLVideoPresentation::representable() const { return {frame_, stretch_, nullptr}; }

void ZYLVideoPresentation::setFrame(core::ZYLVideoFrame::Ptr frame) {
  frame_ = std::move(frame);
  apply(representable(), presentationAspectRatio(frame_.get()));
}

void ZYLVideoPresentation::setStretch(bool stretch) {
  stretch_ = stretch;
  apply(representable(), presentationAspectRatio(frame_.get()));
}

}  // namespace zyl::ui
