// What a window shows until the view that belongs there is built: its
// title, in the player's font, at the window's size.
#include <QLabel>

#include "stream-player/window/player_style.hpp"
#include "stream-player/window/qt_player_windows.hpp"

namespace zyl::player {

QWidget* QtPlayerWindows::placeholder(const WindowRequest& request) {
  auto* label = new QLabel(QString::fromStdString(request.title));
  label->setObjectName("placeholder");
  label->setAlignment(Qt::AlignCenter);
  label->setFont(PlayerStyle::font("Outfit-SemiBold", 23));
  label->resize(request.size.width, request.size.height);
  return label;
}

QtPlayerWindows::Contents QtPlayerWindows::placeholders() {
  return {placeholder, placeholder, placeholder, placeholder, placeholder};
}

}  // namespace zyl::player
