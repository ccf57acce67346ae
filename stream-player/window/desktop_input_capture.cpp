/*
 * Copies the description's fields into the mapper of a new or existing input view.
 */
#include "stream-player/window/desktop_input_capture.hpp"

#include <utility>

namespace zyl::player {

std::unique_ptr<DesktopInputView> DesktopInputCapture::make(QWidget* parent, DesktopInputMapper::Sink sink) const {
  auto view = std::make_unique<DesktopInputView>(std::move(sink), parent);
  view->mapper().features = features;
  view->mapper().source = source;
  view->mapper().relative = relative;
  return view;
}

// relative is left out: the view takes the grab when it enters a window, not when the mode
// changes.
void DesktopInputCapture::update(DesktopInputView& view) const {
  view.mapper().features = features;
  view.mapper().source = source;
}

void DesktopInputCapture::dismantle(DesktopInputView& view) { view.restoreCursor(); }

}  // namespace zyl::player
