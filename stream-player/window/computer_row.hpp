#pragma once
// One computer of the list as a 124-point card (ComputerRowPresentation):
// platform tile, name and detail as the identity button, the status dot
// and text, the main button, the actions menu (disabled for internet
// computers), a context menu with "Edit komputer…" and the actions, the
// compatibility strip and the auto-join switch. refresh() redraws it from
// the workspace; the list calls it on every change. Main thread.
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "platform/main_task.hpp"
#include "stream-player/records/player_computer.hpp"
#include "stream-player/window/rules/computer_row_presentation.hpp"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace zyl::player {

class PlayerWorkspace;
class ShellContext;

class ComputerRow : public QWidget {
  Q_OBJECT

 public:
  ComputerRow(std::shared_ptr<PlayerWorkspace> workspace, std::shared_ptr<ShellContext> shell, PlayerComputer computer,
              QWidget* parent = nullptr);

  void setComputer(PlayerComputer computer);  // the computer's latest values, then refresh()
  void refresh();
  const PlayerComputer& computer() const { return computer_; }
  const ComputerRowPresentation& shown() const { return shown_; }
  // The context menu as it would open now.
  QMenu* contextMenu() const { return contextMenu_; }

  QPushButton* const identity;
  QLabel* const name;
  QLabel* const detail;
  QWidget* const dot;
  QLabel* const status;
  QPushButton* const main;
  QLabel* const mainTitle;
  QToolButton* const actions;
  std::vector<QToolButton*> capabilities;
  QCheckBox* const autoJoin;

 private:
  RowInternetSide internetSide() const;
  void pressMain();
  void changeAutoJoin(bool value);
  void edit();

  std::weak_ptr<PlayerWorkspace> workspace_;
  std::shared_ptr<ShellContext> shell_;
  PlayerComputer computer_;
  ComputerRowPresentation shown_;
  QWidget* tileSlot_ = nullptr;
  QWidget* tile_ = nullptr;
  QWidget* mainIcon_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  std::string tilePlatform_;
  std::string mainIconName_;
  std::optional<platform::MainTask<>> autoJoinChange_;  // the latest change; goes with the row
};

}  // namespace zyl::player
