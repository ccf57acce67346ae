#pragma once
// The general page's updates card over the update client: the installed
// version, check (or retry), the automatic-updates switch of the settings
// draft, the help line, the client's message with its version and percent,
// a bar while downloading, and download or install while a release is
// available or ready. Install marks the update for the next quit and
// quits now only with nothing unapplied and nothing running. Follows the
// client's and the workspace's changes. Main thread.
#include <QWidget>

#include <memory>

#include "platform/published.hpp"
#include "stream-player/update/desktop_updater.hpp"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace zyl::player {

class UnifiedWorkspace;

class DesktopUpdatesCard : public QWidget {
  Q_OBJECT

 public:
  DesktopUpdatesCard(std::shared_ptr<UnifiedWorkspace> app, std::shared_ptr<DesktopUpdater> updater,
                     QWidget* parent = nullptr);

  QLabel* const title;
  QLabel* const installed;
  QPushButton* const checkButton;
  QCheckBox* const automatic;
  QLabel* const help;
  QLabel* const message;
  QProgressBar* const progress;
  QPushButton* const actionButton;

  // Follows the client and the workspace now.
  void refresh();

 private:
  void act();

  std::weak_ptr<UnifiedWorkspace> app_;
  std::shared_ptr<DesktopUpdater> updater_;
  platform::Published<std::uint64_t>::Subscription changes_;
  platform::Published<DesktopUpdater::State>::Subscription state_;
};

}  // namespace zyl::player
