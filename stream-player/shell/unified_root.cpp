#include "stream-player/shell/unified_root.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/main_queue.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-player/shell/common_settings_view.hpp"
#include "stream-player/shell/host_viewport.hpp"
#include "stream-player/shell/shared_settings_footer.hpp"
#include "stream-player/shell/unified_shell_context.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/window/computer_list_view.hpp"
#include "stream-player/window/internet_access_overlay.hpp"
#include "stream-player/window/internet_route_selector.hpp"
#include "stream-player/window/player_settings_view.hpp"
#include "stream-player/window/desktop_manager_footer.hpp"
#include "stream-player/window/desktop_manager_header.hpp"

namespace zyl::player {
namespace {

// An empty place of a view that is not built yet.
QWidget* emptyPlace(const char* name, int width, int height, QWidget* parent) {
  auto* place = new QWidget(parent);
  place->setObjectName(name);
  if (width > 0) place->setFixedWidth(width);
  if (height > 0) place->setFixedHeight(height);
  return place;
}

// The footers' About: the host role's.
std::function<void()> hostAbout(std::weak_ptr<UnifiedWorkspace> weak) {
  return [weak] {
    const auto alive = weak.lock();
    if (alive && alive->host) alive->host->showAbout();
  };
}

}  // namespace

UnifiedRoot::UnifiedRoot(std::shared_ptr<UnifiedWorkspace> app, bool settings, QWidget* parent)
    : QWidget(parent),
      settings(settings),
      header(settings ? nullptr
                      : new DesktopManagerHeader(app->player, std::make_shared<UnifiedShellContext>(app), this)),
      footer(settings ? new SharedSettingsFooter(app, this) : nullptr),
      app_(app) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  if (header) {
    header->setFixedWidth(kMainWindow.width);
    layout_->addWidget(header);
  }
  if (settings) {
    setMinimumSize(kSettingsWindow.minimumWidth, kSettingsWindow.minimumHeight);
  } else {
    setFixedSize(kMainWindow.width, kMainWindow.height);
  }
  rebuild();
  if (footer) layout_->addWidget(footer);
  const QPointer<UnifiedRoot> self(this);
  changes_ = app->observeChanges([self] {
    if (self) self->rebuild();
  });
}

std::string UnifiedRoot::wanted() const {
  const auto app = app_.lock();
  if (!app) return {};
  if (settings) {
    switch (settingsContent(*app->section.current())) {
      case SettingsContent::host:
        return "host";
      case SettingsContent::player:
        return "player";
      case SettingsContent::general:
        break;
    }
    return "general";
  }
  if (mainContent(*app->role.current()) == MainContent::host) return "host";
  return *app->internetMode.current() ? "player:internet" : "player:local";
}

void UnifiedRoot::rebuild() {
  const auto app = app_.lock();
  if (!app) return;
  const auto key = wanted();
  if (key != shown_) {
    shown_ = key;
    if (content_) {
      layout_->removeWidget(content_);
      content_->hide();
      content_->deleteLater();
    }
    content_ = makeContent();
    layout_->insertWidget(header ? 1 : 0, content_, 1);
    content_->show();
  }
  // The host's page stays across a change of route: its selector follows.
  if (auto* route = content_->findChild<InternetRouteSelector*>()) route->setInternet(*app->internetMode.current());
  showOverlay(*app);
  // Every update of the tree lays the host's views out again.
  if (app->host) app->host->layout();
}

void UnifiedRoot::showOverlay(UnifiedWorkspace& app) {
  // Over the whole main window, only with a host internet client.
  const bool wanted = !settings && *app.internetDialog.current() && app.internetHost;
  if (!wanted) {
    if (overlay_) overlay_->deleteLater();
    overlay_ = nullptr;
    return;
  }
  if (!overlay_) {
    const std::weak_ptr<UnifiedWorkspace> weak = app_;
    overlay_ = new InternetAccessOverlay(std::make_shared<UnifiedShellContext>(weak), app.internetHost, [weak] {
      if (const auto alive = weak.lock()) alive->setInternetDialog(false);
    }, this);
    overlay_->show();
  }
  overlay_->raise();
}

QWidget* UnifiedRoot::makeContent() {
  const auto app = app_.lock();
  const std::weak_ptr<UnifiedWorkspace> weak = app;
  auto layoutHost = [weak] {
    const auto alive = weak.lock();
    if (alive && alive->host) alive->host->layout();
  };
  auto selectMode = [weak](bool internet) {
    const auto alive = weak.lock();
    if (!alive) return;
    alive->setInternetMode(internet);
    alive->updateInternetBrowse();
  };
  if (settings) {
    switch (settingsContent(*app->section.current())) {
      case SettingsContent::host:
        return hostRoleView(app->host->settingsView(), layoutHost, this);
      case SettingsContent::player:
        return new PlayerQuitGuard(app->player, new PlayerSettingsView(app->player, true), this);
      case SettingsContent::general:
        break;
    }
    return new CommonSettingsView(app, this);
  }
  if (mainContent(*app->role.current()) == MainContent::host) {
    auto* page = new QWidget(this);
    page->setObjectName("hostPage");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* viewport = hostRoleView(app->host->mainView(), layoutHost, page);
    viewport->setFixedHeight(kHostViewHeight);
    column->addWidget(viewport);
    // The route selector over the view's top trailing corner.
    auto* selector = emptyPlace("routeSelector", 240, 32, viewport);
    auto* route = new InternetRouteSelector(*app->internetMode.current(), selectMode, selector);
    route->move(selector->width() - route->width(), 0);
    selector->move(kMainWindow.width - 12 - 240, 4);
    selector->raise();
    auto* footer = new DesktopManagerFooter(hostAbout(weak), UnifiedShellContext(weak).version(), page);
    app->host->showStatusIn(*footer->status);
    auto* inset = new QVBoxLayout;
    inset->setContentsMargins(12, 10, 12, 12);
    inset->addWidget(footer);
    column->addLayout(inset, 1);
    return page;
  }
  auto* list = new ComputerListView(app->player, std::make_shared<UnifiedShellContext>(weak), hostAbout(weak),
                                    *app->internetMode.current(), selectMode);
  return new PlayerQuitGuard(app->player, list, this);
}

}  // namespace zyl::player
