#pragma once
// The player's page of computers (ComputerListPresentation): the 40-high
// heading (the route selector's place over its top trailing corner only
// with `selectMode`), the 656 × 462 card with its 48-high toolbar and the
// scrolling rows, the network panel beside it, the footer below, and the
// add sheet. The route selector sits at the trailing end of its frame.
// Redrawn on every change
// of the workspace and of the shell (which relays its internet client's).
// Main thread.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QWidget>

#include "platform/published.hpp"
#include "stream-player/window/qt_player_windows.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zyl::player {

class ComputerRow;
class PlayerWorkspace;
class ShellContext;

class ComputerListView : public QWidget {
  Q_OBJECT

 public:
  ComputerListView(std::shared_ptr<PlayerWorkspace> workspace, std::shared_ptr<ShellContext> shell,
                   std::function<void()> about = {}, bool internetMode = false,
                   std::function<void(bool)> selectMode = {}, QWidget* parent = nullptr);

  // The "manager" window's content: the page alone, no hooks, in its guard.
  static QtPlayerWindows::ContentFactory managerContent(std::weak_ptr<PlayerWorkspace> workspace);

  void redraw();
  const ComputerListPresentation& shown() const { return shown_; }
  std::vector<ComputerRow*> rows() const;

  QWidget* const heading;
  QWidget* const routeSelector;  // null without selectMode
  QWidget* const card;
  QLabel* const title;
  QPushButton* const refresh;
  QPushButton* const add;
  QPushButton* const connectCode;
  QLabel* const emptyTitle;
  QLabel* const emptyDetail;
  QWidget* const networkPanel;
  QWidget* const footer;

 private:
  void pressRefresh();
  void pressAdd();

  std::weak_ptr<PlayerWorkspace> workspace_;
  std::shared_ptr<ShellContext> shell_;
  std::function<void()> about_;
  const bool internetMode_;
  std::function<void(bool)> selectMode_;
  ComputerListPresentation shown_;
  QVBoxLayout* rowsLayout_ = nullptr;
  std::map<std::string, ComputerRow*> rows_;
  std::vector<std::string> order_;
  std::vector<platform::Published<std::uint64_t>::Subscription> changes_;
  QWidget* sheet_ = nullptr;
};

// Its content, disabled while the workspace quits.
class PlayerQuitGuard : public QWidget {
  Q_OBJECT

 public:
  PlayerQuitGuard(std::shared_ptr<PlayerWorkspace> workspace, QWidget* content, QWidget* parent = nullptr);
  QWidget* const content;

 private:
  platform::Published<std::uint64_t>::Subscription quitting_;
};

}  // namespace zyl::player
