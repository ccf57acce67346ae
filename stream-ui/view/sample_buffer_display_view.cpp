/*
 * Wraps one renderer, chosen at construction and kept for the view's life, and turns frames into
 * samples for it. display sets the gravity first, then either clears the image or makes a sample
 * and enqueues it. The renderer's widget covers the whole view, and the renderer places the
 * picture inside it.
 */
#include "stream-ui/view/sample_buffer_display_view.hpp"

#include <QResizeEvent>

#include "stream-ui/view/impl/frame_renderer.hpp"

namespace zyl::ui {

ZYLSampleBufferDisplayView::ZYLSampleBufferDisplayView(QWidget* parent) : QWidget(parent) {
  rendererKind_ = impl::gpuPathAvailable() ? Renderer::gpu : Renderer::cpu;
  renderer_ = rendererKind_ == Renderer::gpu ? impl::makeGpuRenderer() : impl::makeCpuRenderer();
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  renderer_->widget()->setParent(this);
  renderer_->widget()->show();
  renderer_->setGravity(gravity_);
}

// The renderer's widget is a child: take it out of Qt's ownership first.
ZYLSampleBufferDisplayView::~ZYLSampleBufferDisplayView() {
  if (renderer_) renderer_->widget()->setParent(nullptr);
}

void ZYLSampleBufferDisplayView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  renderer_->widget()->setGeometry(rect());
}

void ZYLSampleBufferDisplayView::setVideoGravity(ZYLVideoGravity gravity) {
  gravity_ = gravity;
  renderer_->setGravity(gravity);
}

void ZYLSampleBufferDisplayView::display(const core::ZYLVideoFrame::Ptr& frame, bool stretch) {
  setVideoGravity(gravityFor(stretch));
  extendedDynamicRange_ = frame && frame->isHDR;
  if (!frame) {
    renderer_->flushAndRemoveImage();
    return;
  }
  auto sample = sampleFactory_.sampleBuffer(*frame);
  if (!sample) return;
  // The failed state lasts until a flush, so it is cleared here to give the new sample a fresh
  // start. The GPU renderer learns of a failed upload while painting, after enqueue has returned.
  if (renderer_->failed()) renderer_->flush();
  renderer_->enqueue(std::move(*sample));
}

void ZYLSampleBufferDisplayView::flushAndRemoveImage() { renderer_->flushAndRemoveImage(); }

bool ZYLSampleBufferDisplayView::hasImage() const { return renderer_->hasImage(); }

}  // namespace zyl::ui
