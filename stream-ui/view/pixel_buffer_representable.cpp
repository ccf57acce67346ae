/*
 * Feeds a display view either from one fixed frame or from a shared display, whose attach callback
 * pushes later frames into the same view until dismantle detaches it.
 */
#include "stream-ui/view/pixel_buffer_representable.hpp"

#include <QPointer>

namespace zyl::ui {

std::unique_ptr<ZYLSampleBufferDisplayView> ZYLPixelBufferRepresentable::make() const {
  auto view = std::make_unique<ZYLSampleBufferDisplayView>();
  view->resize(0, 0);
  return view;
}

void ZYLPixelBufferRepresentable::update(ZYLSampleBufferDisplayView& view) const {
  view.setStretch(stretch);
  view.setVideoGravity(gravityFor(stretch));
  if (!display) {
    view.display(frame, stretch);
    return;
  }
  if (display->isAttached(&view)) return;  // frames arrive through the target
  // The QPointer turns a delivery after the view's end into nothing, and stretch is read at
  // delivery, so later updates count.
  const auto latest = display->attach(&view, [weak = QPointer<ZYLSampleBufferDisplayView>(&view)](
                                                 const core::ZYLVideoFrame::Ptr& delivered) {
    if (weak) weak->display(delivered, weak->stretch());
  });
  view.display(latest, view.stretch());
}

void ZYLPixelBufferRepresentable::dismantle(ZYLSampleBufferDisplayView& view) const {
  if (display) display->detach(&view);
  view.flushAndRemoveImage();
}

}  // namespace zyl::ui
