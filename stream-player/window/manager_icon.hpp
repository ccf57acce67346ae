#pragma once
// An icon of the manager pages: "<name>.svg" from the installation's
// "Manager/" folder, else from the source tree's icon set, read anew each
// time the view is built, in a frame `width` (or `size`) wide and `size`
// high. Every icon is a template in the foreground colour except
// "android-quon", which keeps its own colours. When neither file loads the
// view is hidden and takes no space. Main thread.
#include <optional>
#include <string>

#include "stream-player/window/icon_view.hpp"

namespace zyl::player {

class ManagerIcon : public IconView {
  Q_OBJECT

 public:
  ManagerIcon(std::string name, qreal size, std::optional<qreal> width = std::nullopt, QWidget* parent = nullptr);

  // The first candidate that loads; the empty image when none does.
  static PlayerImage load(const std::string& name);
};

}  // namespace zyl::player
