/*
 * Builds the bar of tabs, buttons and menus, turns clicks into calls on the shell, and redraws
 * from the workspace and the shell. The constructor subscribes to both, and their notifications
 * lead to redraw(), which repaints the two tabs and rebuilds the sessions menu from current
 * values. The click handlers do not touch the bar's look themselves, so a pressed tab is drawn
 * selected once the shell's role has changed and a redraw has run.
 */
#include "stream-player/window/desktop_manager_header.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/window/manager_chrome_parts.hpp"
#include "stream-player/window/manager_icon.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/shell_context.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {
namespace {

// Each name serves as tab caption, as object name suffix ("tabHost") and as the value set on and
// compared with the shell's role, so changing the text changes those comparisons too.
constexpr const char* kHost = "Host";
constexpr const char* kPlayer = "Player";

// Moves shell notifications to the main thread, where widgets may be touched.
void onMain(std::function<void()> task) { platform::MainQueue::async(std::move(task)); }

QString lookedUp(std::string_view text) {
  return QString::fromStdString(host::ZYLHostRoleText::localizedCopy(text));
}

QLabel* text(const QString& value, QWidget* parent) {
  auto* shown = new QLabel(value, parent);
  shown->setFont(PlayerStyle::font("Outfit-Medium", 14));
  return shown;
}

ChromeButton* roleTab(const char* role, const char* icon, QWidget* parent) {
  auto* tab = new ChromeButton(QSize(148, 48), parent);
  tab->setObjectName(QString("tab") + role);
  tab->add(new ManagerIcon(icon, 24));
  tab->add(text(role, nullptr));
  return tab;
}

// The icon button and menu look: `card` filled, `border` outlined.
ChromeButton* iconButton(const char* icon, QWidget* parent) {
  auto* button = new ChromeButton(QSize(48, 48), parent);
  button->setLook(PlayerToken::card, PlayerToken::border);
  button->add(new ManagerIcon(icon, 28));
  return button;
}

// The selected tab's texts and icons stay black in both appearances.
void paintTab(ChromeButton& tab, bool selected) {
  tab.setLook(selected ? std::optional(PlayerToken::accent) : std::nullopt, std::nullopt);
  for (auto* part : tab.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (selected) {
      keepTokenColors(*part, {});
      QPalette black = part->palette();
      black.setColor(QPalette::WindowText, Qt::black);
      part->setPalette(black);
    } else {
      // Drops the black left from being selected before the text token takes over.
      part->setPalette(QPalette());
      keepTokenColors(*part, {{QPalette::WindowText, PlayerToken::text}});
    }
    part->update();
  }
}

}  // namespace

DesktopManagerHeader::DesktopManagerHeader(std::shared_ptr<PlayerWorkspace> player,
                                           std::shared_ptr<ShellContext> shell, QWidget* parent)
    : QWidget(parent),
      hostTab(roleTab(kHost, "cast", this)),
      playerTab(roleTab(kPlayer, "player", this)),
      trusted(iconButton("lock-keyhole", this)),
      sessions(new ChromeButton(QSize(90, 48), this)),
      trustedAgain(iconButton("lock-keyhole", this)),
      settings(iconButton("settings", this)),
      more(iconButton("more", this)),
      sessionsMenu(new QMenu(this)),
      moreMenu(new QMenu(this)),
      player_(player),
      shell_(shell ? std::move(shell) : std::make_shared<ShellContext>()) {
  // shell_ is non-null from here on, a missing shell being replaced by an empty context, whereas
  // the workspace is held weakly and may disappear.
  setObjectName("managerHeader");
  paintTokenSurface(*this, {PlayerToken::background, std::nullopt, 0});
  keepTokenColors(*this, {{QPalette::WindowText, PlayerToken::text}});
  setFont(PlayerStyle::font("Outfit-Medium", 14));
  // 48 for the controls inside paddings of 12 above and 10 below.
  setFixedHeight(12 + 48 + 10);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 10);
  row->setSpacing(6);
  auto* tabs = new QHBoxLayout;
  tabs->setSpacing(4);
  tabs->addWidget(hostTab);
  tabs->addWidget(playerTab);
  row->addLayout(tabs);
  row->addStretch(1);
  for (auto* control : {trusted, sessions, trustedAgain, settings, more}) row->addWidget(control);

  sessions->setLook(PlayerToken::card, PlayerToken::border);
  sessionsLabel_ = text({}, nullptr);
  sessions->add(sessionsLabel_);
  sessions->setMenu(sessionsMenu);
  more->setMenu(moreMenu);

  trusted->setToolTip(lookedUp("Trusted devices"));
  trusted->setAccessibleName(lookedUp("Trusted devices"));
  // The resource text, shown as written; no label of its own.
  trustedAgain->setToolTip("Trusted devices");
  settings->setToolTip(lookedUp("Pengaturan"));

  connect(hostTab, &QAbstractButton::clicked, this, [this] { pressRole(kHost); });
  connect(playerTab, &QAbstractButton::clicked, this, [this] { pressRole(kPlayer); });
  for (auto* button : {trusted, trustedAgain}) {
    connect(button, &QAbstractButton::clicked, this, [this] { shell_->showTrustedDevices(); });
  }
  connect(settings, &QAbstractButton::clicked, this, [this] { pressSettings(); });
  connect(moreMenu->addAction(QStringLiteral("Tentang ZYL Stream")), &QAction::triggered, this,
          [this] { shell_->showAbout(); });
  connect(moreMenu->addAction(lookedUp("Diagnostik")), &QAction::triggered, this,
          [this] { shell_->showDiagnostics(); });

  // A notification may arrive after the header is gone; the guarded pointer then makes it do
  // nothing.
  const QPointer<DesktopManagerHeader> self(this);
  auto later = [self] {
    if (self) self->redraw();
  };
  if (player) changes_.push_back(player->observeChanges(later));
  if (auto* shellChanges = shell_->changes()) {
    changes_.push_back(shellChanges->observe(onMain, [later](const auto&) { later(); }));
  }
  redraw();
}

void DesktopManagerHeader::redraw() {
  const std::string role = shell_->role();
  // A role that is neither of the two is kept as an empty string, and both tabs are drawn
  // unselected.
  role_ = role == kHost || role == kPlayer ? role : std::string();
  paintTab(*hostTab, role == kHost);
  paintTab(*playerTab, role == kPlayer);
  const auto player = player_.lock();
  // The namespace is spelled out because the member sessionsMenu hides the function of that name.
  // Without a workspace the function gets empty lists, while the host's state is still passed.
  sessions_ = player ? zyl::player::sessionsMenu(*player->computers.current(), player->state.current()->sessions,
                                                  shell_->hostActive())
                     : zyl::player::sessionsMenu({}, {}, shell_->hostActive());
  sessionsLabel_->setText(QString::fromStdString(sessions_.label));
  // Deletes the menu's own actions and with them their connections, so a redraw does not pile up
  // entries.
  sessionsMenu->clear();
  for (const SessionsMenuItem& item : sessions_.items) {
    // Keeps the action from holding the workspace alive; the id is copied because sessions_ is
    // replaced on redraw.
    const std::weak_ptr<PlayerWorkspace> weak = player;
    // Qt reads a single & as a shortcut mark, so "R&D" is passed as "R&&D" and shown as "R&D".
    connect(sessionsMenu->addAction(QString::fromStdString(item.name).replace('&', "&&")), &QAction::triggered, this,
            [weak, id = item.id] {
              if (const auto alive = weak.lock()) alive->openSession(id);
            });
  }
  if (sessions_.placeholder) sessionsMenu->addAction(QString::fromStdString(*sessions_.placeholder));
}

void DesktopManagerHeader::pressRole(const std::string& role) {
  // The role is set first, since showRole() is not told which one to show.
  shell_->setRole(role);
  shell_->showRole();
}

void DesktopManagerHeader::pressSettings() {
  if (shell_->quitting()) return;
  // While the host section is open, its settings are refreshed first; layout and toolbars follow,
  // and the settings are presented last.
  if (shell_->section() == kHost) shell_->refreshHostSettings();
  shell_->layoutHost();
  shell_->refreshToolbars();
  shell_->presentSettings();
}

}  // namespace zyl::player
