#include "stream-player/window/computer_actions.hpp"

#include <QMenu>

#include "stream-player/window/rules/computer_actions_model.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player::ComputerActions {

void fill(QMenu& menu, const std::shared_ptr<PlayerWorkspace>& workspace, const std::string& hostID) {
  const std::weak_ptr<PlayerWorkspace> weak = workspace;
  for (const ComputerActionItem& item : ComputerActionsModel::items(*workspace, hostID)) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    // An ampersand in a title ("Details & capabilities") is text, not a mnemonic.
    QAction* action = menu.addAction(QString::fromStdString(item.title).replace('&', "&&"));
    action->setEnabled(item.enabled);
    // Queued: the menu closes before a sheet or window of the action opens.
    QObject::connect(
        action, &QAction::triggered, &menu,
        [weak, hostID, chosen = item.action] {
          if (const auto alive = weak.lock()) ComputerActionsModel::perform(*alive, chosen, hostID);
        },
        Qt::QueuedConnection);
  }
}

void attach(QMenu& menu, std::weak_ptr<PlayerWorkspace> workspace, std::string hostID,
            std::function<void(QMenu&)> before) {
  QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, workspace, hostID, before] {
    menu.clear();
    const auto alive = workspace.lock();
    if (!alive) return;
    if (before) before(menu);
    fill(menu, alive, hostID);
  });
}

}  // namespace zyl::player::ComputerActions
