#pragma once
// Fills a menu with a computer's actions each time it is about to show, so
// its titles and enabled states follow the workspace (ComputerActionsModel);
// `before` may put items of the caller's first. Main thread.
#include <functional>
#include <memory>
#include <string>

class QMenu;

namespace zyl::player {

class PlayerWorkspace;

namespace ComputerActions {

void attach(QMenu& menu, std::weak_ptr<PlayerWorkspace> workspace, std::string hostID,
            std::function<void(QMenu&)> before = {});
// The menu's items now (what attach() puts there on show).
void fill(QMenu& menu, const std::shared_ptr<PlayerWorkspace>& workspace, const std::string& hostID);

}  // namespace ComputerActions
}  // namespace zyl::player
