#pragma once
// The bar below every section of the settings window, 72 high: whether the
// draft is applied, "Reset kategori…" (not in "Umum"), "Tutup" (Escape: the
// window's own close, which asks about a draft) and "Terapkan" (Return).
// The whole bar is off while a quit stops activities. It follows every
// change the workspace publishes. Main thread.
#include <QWidget>

#include <memory>

#include "platform/published.hpp"

class QLabel;
class QPushButton;

namespace zyl::player {

class UnifiedWorkspace;

class SharedSettingsFooter : public QWidget {
  Q_OBJECT

 public:
  explicit SharedSettingsFooter(std::shared_ptr<UnifiedWorkspace> app, QWidget* parent = nullptr);

  QLabel* const state;
  QPushButton* const resetButton;
  QPushButton* const closeButton;
  QPushButton* const applyButton;

  // Follows the workspace now (its changes arrive by themselves).
  void refresh();

 private:
  std::weak_ptr<UnifiedWorkspace> app_;
  platform::Published<std::uint64_t>::Subscription changes_;
};

}  // namespace zyl::player
