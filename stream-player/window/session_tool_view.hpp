#pragma once
// The content of a session tool window: the tool's title (looked up) over
// the computer's name, the two kinds of sharing a session carries, and the
// session's status as the workspace words it (not looked up), in
// `secondary`; redrawn on every change of the workspace. Main thread.
#include <memory>
#include <string>

#include <QWidget>

#include "platform/published.hpp"
#include "stream-player/model/review_session_state.hpp"
#include "stream-player/window/qt_player_windows.hpp"

class QLabel;

namespace zyl::player {

class PageHeading;
class PlayerWorkspace;

class SessionToolView : public QWidget {
  Q_OBJECT

 public:
  SessionToolView(std::shared_ptr<PlayerWorkspace> workspace, PlayerTool tool, std::string hostID,
                  QWidget* parent = nullptr);

  // The "tool:" window's content.
  static QtPlayerWindows::ContentFactory content(std::weak_ptr<PlayerWorkspace> workspace);

  void redraw();

  PageHeading* const heading;
  QLabel* const screen;
  QLabel* const devices;
  QLabel* const status;

 private:
  const std::weak_ptr<PlayerWorkspace> workspace_;
  const std::string hostID_;
  platform::Published<std::uint64_t>::Subscription changes_;
};

}  // namespace zyl::player
