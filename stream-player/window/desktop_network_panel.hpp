#pragma once
// The panel beside the computer list, 448 × 462 on `card`: the local
// network's or the internet account's state (title, status dot and line,
// the network picture when it loads, the detail box, two summary cards)
// and, in internet mode, the activate or trusted-devices button with the
// coordinator's detail. Redrawn on every change of the workspace and the
// shell, reading the uptime then; no timer. Main thread.
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/published.hpp"
#include "stream-player/window/rules/manager_chrome_presentation.hpp"

class QLabel;
class QPushButton;

namespace zyl::player {

class IconView;
class PlayerWorkspace;
class ShellContext;

class DesktopNetworkPanel : public QWidget {
  Q_OBJECT

 public:
  // Internet mode needs the shell's player client; without one the panel
  // shows the local network.
  DesktopNetworkPanel(std::shared_ptr<PlayerWorkspace> workspace, std::shared_ptr<ShellContext> shell,
                      bool internetMode, QWidget* parent = nullptr);

  void redraw();
  const NetworkPanelPresentation& shown() const { return shown_; }
  bool internet() const { return internet_; }

  QLabel* const title;
  QWidget* const dot;
  QLabel* const status;
  QWidget* const pictureFrame;  // hidden when the picture does not load
  IconView* const picture;
  QLabel* const detail;
  QLabel* const firstValue;
  QLabel* const firstCaption;
  QLabel* const secondValue;
  QLabel* const secondCaption;
  QPushButton* const action;  // hidden in local mode
  QLabel* const actionDetail;

 private:
  void pressAction();

  std::weak_ptr<PlayerWorkspace> workspace_;
  std::shared_ptr<ShellContext> shell_;
  const bool internetMode_;
  bool internet_ = false;
  bool activated_ = false;
  NetworkPanelPresentation shown_;
  std::vector<platform::Published<std::uint64_t>::Subscription> changes_;
};

}  // namespace zyl::player
