#pragma once
// The settings window's general page, "Umum": appearance and interface
// language, start at login with the login item's status, the updates card,
// and what each role needs of the system. Every control edits the
// workspace's settings draft; the footer applies it. The page is built
// again when the interface language changes; other changes of the
// workspace only set its controls and statuses. Main thread.
#include <QWidget>

#include <memory>
#include <optional>

#include "platform/published.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace zyl::player {

class DesktopUpdatesCard;
class UnifiedWorkspace;

class CommonSettingsView : public QWidget {
  Q_OBJECT

 public:
  explicit CommonSettingsView(std::shared_ptr<UnifiedWorkspace> app, QWidget* parent = nullptr);

  QScrollArea* const scroll;
  QLabel* heading() const { return heading_; }
  QComboBox* appearance() const { return appearance_; }
  QComboBox* language() const { return language_; }
  QCheckBox* startup() const { return startup_; }
  QLabel* startupStatus() const { return startupStatus_; }
  // Shown only while the login item waits for approval.
  QPushButton* approval() const { return approval_; }
  DesktopUpdatesCard* updates() const { return updates_; }
  QLabel* screenStatus() const { return screenStatus_; }
  QLabel* inputStatus() const { return inputStatus_; }

  // Follows the workspace now (its changes arrive by themselves).
  void refresh();

 private:
  void build();
  QWidget* permissionRow(std::string_view title, std::string_view detail, QLabel*& status, QWidget* parent);

  std::weak_ptr<UnifiedWorkspace> app_;
  QLabel* heading_ = nullptr;
  QComboBox* appearance_ = nullptr;
  QComboBox* language_ = nullptr;
  QCheckBox* startup_ = nullptr;
  QLabel* startupStatus_ = nullptr;
  QPushButton* approval_ = nullptr;
  DesktopUpdatesCard* updates_ = nullptr;
  QLabel* screenStatus_ = nullptr;
  QLabel* inputStatus_ = nullptr;
  std::optional<bool> shownIndonesian_;
  platform::Published<std::uint64_t>::Subscription changes_;
};

}  // namespace zyl::player
