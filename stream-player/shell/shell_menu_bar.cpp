/*
 * Turns menu models into Qt menus whose triggers carry the model's item to one handler. fillMenu()
 * is the shared builder: the menu bar and the status item both go through it, and it calls itself
 * for submenus. A windows menu gets a further part that list() rebuilds each time the menu is
 * about to show. The status item works without a tray as well: the menu is then built and kept,
 * but not attached to an icon.
 */
#include "stream-player/shell/shell_menu_bar.hpp"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include "platform/log.hpp"
#include "stream-player/window/rules/player_assets.hpp"

namespace zyl::player {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// The windows menu's own entries carry this; the listed windows do not.
constexpr const char* kListedWindow = "zylListedWindow";

// The property marks the separator and the windows added by the last call. Removing the marked
// ones first keeps the menu's own items and prevents duplicates.
void list(QMenu& menu, const std::vector<QWidget*>& windows) {
  // actions() returns a copy of the list, so removing from the menu does not disturb the loop.
  for (auto* action : menu.actions()) {
    if (action->property(kListedWindow).toBool()) {
      menu.removeAction(action);
      action->deleteLater();
    }
  }
  if (windows.empty()) return;
  auto* separator = menu.addSeparator();
  separator->setProperty(kListedWindow, true);
  for (auto* window : windows) {
    auto* action = menu.addAction(window->windowTitle());
    action->setProperty(kListedWindow, true);
    action->setCheckable(true);
    action->setChecked(window->isActiveWindow());
    // The window is the connection's context, so the entry of a destroyed window triggers nothing.
    QObject::connect(action, &QAction::triggered, window, [window] {
      window->show();
      // Clearing this one bit restores a minimised window and leaves a maximised one maximised.
      window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
      window->raise();
      window->activateWindow();
    });
  }
}

QImage logo() {
  const auto path = PlayerStyle::asset("logo.png", "windows-host/assets/host-ui");
  if (!path) return {};
  return QImageReader(QString::fromStdString(path->string())).read();
}

}  // namespace

void fillMenu(QMenu& menu, const std::vector<ShellMenuItem>& items, const MenuHandler& run) {
  for (const auto& item : items) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    // An item without an action becomes a submenu even when its list is empty, so it cannot
    // trigger the handler.
    if (!item.submenu.empty() || item.action == ShellAction::none) {
      auto* inner = menu.addMenu(text(item.title));
      inner->setEnabled(item.enabled);
      fillMenu(*inner, item.submenu, run);
      continue;
    }
    auto* action = menu.addAction(text(item.title));
    action->setEnabled(item.enabled);
    // Unchecked items stay plain: they are not checkable, so a click does not put a mark on them
    // before the menu is built again.
    if (item.checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (!item.key.empty()) {
      // The model holds the bare key: "Q" becomes "Ctrl+Q".
      action->setShortcut(QKeySequence(text("Ctrl+" + item.key)));
      // Only while this window is active: a session window's Control keys
      // belong to the host.
      action->setShortcutContext(Qt::WindowShortcut);
    }
    // Handler and item are copied into the lambda, because the menu outlives the lists it was
    // built from.
    QObject::connect(action, &QAction::triggered, &menu, [run, item] {
      if (run) run(item);
    });
  }
}

void installMenuBar(QMainWindow& window, const std::vector<ShellMenu>& menus, const MenuHandler& run,
                    std::function<std::vector<QWidget*>()> openWindows) {
  auto* bar = new QMenuBar(&window);
  for (const auto& shape : menus) {
    auto* menu = bar->addMenu(text(shape.title));
    menu->setObjectName(text(shape.title));
    fillMenu(*menu, shape.items, run);
    // Shortcuts of a menu bar's actions reach the window only when the
    // window holds them too.
    window.addActions(menu->actions());
    if (shape.windows && openWindows) {
      // The windows are asked for at each opening, so titles and the active mark are current.
      QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, openWindows] { list(*menu, openWindows()); });
    }
  }
  window.setMenuBar(bar);
}

ShellStatusItem::ShellStatusItem(QObject* parent) : QObject(parent) {
  // Without a tray `tray_` stays null, which setMenu() checks before attaching.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    platform::log::notice("shell", "ZYL Stream: this desktop has no system tray; the status menu has no icon");
    return;
  }
  tray_ = new QSystemTrayIcon(this);
  const auto image = logo();
  if (!image.isNull()) {
    tray_->setIcon(QIcon(QPixmap::fromImage(
        image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
  }
  tray_->setToolTip("ZYL Stream");
  tray_->show();
}

// The menu has no parent and the tray icon does not own it, so it is deleted here; null is fine.
ShellStatusItem::~ShellStatusItem() { delete menu_; }

void ShellStatusItem::setMenu(const std::vector<ShellMenuItem>& items, const MenuHandler& run) {
  auto* made = new QMenu;
  made->setObjectName("status-menu");
  made->setAccessibleName("ZYL Stream");
  fillMenu(*made, items, run);
  // The tray gets the new menu before the old one is released.
  if (tray_) tray_->setContextMenu(made);
  // The old menu may be the one whose item is being triggered now.
  if (menu_) menu_->deleteLater();
  menu_ = made;
}

}  // namespace zyl::player
