#pragma once
// The shell's menus in Qt, built from the toolkit-free models: menus of
// items whose triggers go to one handler, the menu bar of a shell window
// (its shortcuts that window's own, so Control reaches a host from a
// session window) and the status item on the system tray.
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "stream-player/shell/rules/shell_menus.hpp"

class QMainWindow;
class QSystemTrayIcon;
class QWidget;

namespace zyl::player {

using MenuHandler = std::function<void(const ShellMenuItem&)>;

// Appends `items` to `menu`; each enabled item's trigger calls `run` with
// a copy of the item.
void fillMenu(QMenu& menu, const std::vector<ShellMenuItem>& items, const MenuHandler& run);

// The main menu on `window`'s menu bar, replacing what it held. The
// windows menu lists `openWindows()` below its own items each time it is
// about to show; choosing one brings it to the front.
void installMenuBar(QMainWindow& window, const std::vector<ShellMenu>& menus, const MenuHandler& run,
                    std::function<std::vector<QWidget*>()> openWindows);

// The status item: a tray icon with the 20 × 20 logo when the desktop has a
// tray, and the menu either way (replaced whole by every setMenu()).
class ShellStatusItem final : public QObject {
 public:
  static constexpr int kIconSize = 20;
  explicit ShellStatusItem(QObject* parent = nullptr);
  ~ShellStatusItem() override;

  void setMenu(const std::vector<ShellMenuItem>& items, const MenuHandler& run);
  QMenu* menu() const { return menu_; }
  QSystemTrayIcon* tray() const { return tray_; }

 private:
  QSystemTrayIcon* tray_ = nullptr;
  QPointer<QMenu> menu_;
};

}  // namespace zyl::player
