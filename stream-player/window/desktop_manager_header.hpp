#pragma once
// The manager window's header bar, 48 high on `background`: the "Host" and
// "Player" role tabs, then the trusted-devices button, the sessions menu, a
// second trusted-devices button, the settings button and the more menu.
// Everything it reads comes from the player workspace and the shell at
// each redraw (on every change of either); it keeps no state. Main thread.
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/published.hpp"
#include "stream-player/window/rules/manager_chrome_presentation.hpp"

class QLabel;
class QMenu;

namespace zyl::player {

class ChromeButton;
class PlayerWorkspace;
class ShellContext;

class DesktopManagerHeader : public QWidget {
  Q_OBJECT

 public:
  DesktopManagerHeader(std::shared_ptr<PlayerWorkspace> player, std::shared_ptr<ShellContext> shell,
                       QWidget* parent = nullptr);

  void redraw();
  const SessionsMenu& shownSessions() const { return sessions_; }
  // The role whose tab is drawn selected ("" when neither).
  const std::string& shownRole() const { return role_; }

  ChromeButton* const hostTab;
  ChromeButton* const playerTab;
  ChromeButton* const trusted;
  ChromeButton* const sessions;
  ChromeButton* const trustedAgain;
  ChromeButton* const settings;
  ChromeButton* const more;
  QMenu* const sessionsMenu;
  QMenu* const moreMenu;

 private:
  void pressRole(const std::string& role);
  void pressSettings();

  std::weak_ptr<PlayerWorkspace> player_;
  std::shared_ptr<ShellContext> shell_;
  QLabel* sessionsLabel_ = nullptr;
  SessionsMenu sessions_;
  std::string role_;
  std::vector<platform::Published<std::uint64_t>::Subscription> changes_;
};

}  // namespace zyl::player
