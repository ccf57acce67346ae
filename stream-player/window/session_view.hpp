#pragma once
// The whole content of a session window: on black, the state card or the
// session's video with the input surface over it, the floating toolbar at
// the top (at the bottom with `toolbarBottom`) and the status strip at the
// opposite edge, which lets every mouse event through; the review notice
// below. It keeps nothing but the computer's id: every reading comes from
// the workspace, redrawn on its changes, and every press is a call on it.
// Main thread.
#include <memory>
#include <string>

#include <QWidget>

#include "platform/published.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/rules/session_presentation.hpp"

class QLabel;

namespace zyl::player {

class DesktopExtensions;
class DesktopInputView;
class DesktopPresentation;
class DesktopVideoView;
class PlayerWorkspace;
class ReviewNotice;
class SessionStateCard;
class SessionToolbar;

// The input text on the left, the status word on the right, on black at
// 60 %; transparent to the mouse.
class SessionStatusStrip : public QWidget {
  Q_OBJECT

 public:
  explicit SessionStatusStrip(QWidget* parent = nullptr);
  void apply(const SessionPresentation& shown);

  QLabel* const input;
  QLabel* const status;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class SessionView : public QWidget {
  Q_OBJECT

  // First: the layers below are made over them.
  const std::weak_ptr<PlayerWorkspace> workspace_;
  const std::string hostID_;
  QWidget* const area_;

 public:
  SessionView(std::shared_ptr<PlayerWorkspace> workspace, std::string hostID, QWidget* parent = nullptr);
  ~SessionView() override;

  // The "session:" window's content.
  static QtPlayerWindows::ContentFactory content(std::weak_ptr<PlayerWorkspace> workspace);

  void redraw();
  const SessionPresentation& shown() const { return shown_; }
  const std::string& hostID() const { return hostID_; }

  // The layers now shown; card, video and capture are null when absent.
  QWidget* area() const { return area_; }
  SessionStateCard* card() const { return card_; }
  DesktopVideoView* video() const { return video_; }
  DesktopInputView* capture() const { return capture_.get(); }
  SessionToolbar* const toolbar;
  SessionStatusStrip* const strip;
  ReviewNotice* const notice;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showContent(const PlayerWorkspace& workspace);
  void showCapture(const PlayerWorkspace& workspace);
  void place();

  SessionPresentation shown_;
  SessionStateCard* card_ = nullptr;
  DesktopVideoView* video_ = nullptr;
  std::unique_ptr<DesktopInputView> capture_;
  std::shared_ptr<DesktopExtensions> captureFeatures_;
  platform::Published<std::uint64_t>::Subscription changes_;
};

}  // namespace zyl::player
