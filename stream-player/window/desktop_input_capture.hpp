#pragma once
// The description of the input surface that the session view keeps while
// the session shows video and has extensions: it makes the surface, updates
// it, and dismantles it. The mouse mode is fixed when the surface is made.
// GUI thread only.
#include <QWidget>
#include <memory>

#include "stream-player/extensions/desktop_extensions.hpp"
#include "stream-player/input/desktop_key_map.hpp"
#include "stream-player/window/desktop_input_view.hpp"

namespace zyl::player {

struct DesktopInputCapture {
  std::shared_ptr<DesktopExtensions> features;
  DesktopKeyMap::Size source;
  bool relative = false;

  // The surface, owned by the caller; it holds the extensions weakly.
  std::unique_ptr<DesktopInputView> make(QWidget* parent = nullptr, DesktopInputMapper::Sink sink = {}) const;
  // The extensions and the source only.
  void update(DesktopInputView& view) const;
  static void dismantle(DesktopInputView& view);
};

}  // namespace zyl::player
