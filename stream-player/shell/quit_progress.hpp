#pragma once
// QuitProgress: the content of the quit's progress sheet. Under the
// heading it lists the snapshot's activities in snapshot order, each with
// its state as the coordinator records it ("Selesai", "Status belum
// diketahui", "Menunggu"), and follows the coordinator's changes while it
// lives. Main thread.
#include <QWidget>

#include <memory>
#include <vector>

#include "stream-player/quit/quit_coordinator.hpp"

class QLabel;

namespace zyl::player {

class QuitProgress : public QWidget {
 public:
  QuitProgress(std::vector<QuitActivity> activities, std::shared_ptr<QuitCoordinator> coordinator,
               QWidget* parent = nullptr);
  // The state shown on the row of the activity at `index`.
  QString status(std::size_t index) const;

 private:
  void refresh();

  const std::vector<QuitActivity> activities_;
  const std::shared_ptr<QuitCoordinator> coordinator_;
  std::vector<QLabel*> states_;
  QuitCoordinator::Token observation_;
};

}  // namespace zyl::player
