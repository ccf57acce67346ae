#pragma once
// Makes the Qt event loop the main queue (platform::MainQueue) while alive.
// Create it on the GUI thread after the QApplication, destroy it before.
#include "platform/main_queue.hpp"

namespace zyl::ui {

class QtMainQueue {
 public:
  QtMainQueue();

 private:
  platform::MainQueue::ScopedExecutor executor_;
};

}  // namespace zyl::ui
