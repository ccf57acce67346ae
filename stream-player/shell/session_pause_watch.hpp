#pragma once
// The machine going to sleep (logind's PrepareForSleep(true)) and this
// login session being locked (its Lock signal), over the system bus: each
// calls `pause`. Without a system bus nothing arrives, which is logged
// once. Main thread; the watch ends with the object.
#include <QObject>

#include <functional>

namespace zyl::player {

class SessionPauseWatch : public QObject {
  Q_OBJECT

 public:
  explicit SessionPauseWatch(std::function<void()> pause);

 private Q_SLOTS:
  void prepareForSleep(bool starting);
  void locked();

 private:
  std::function<void()> pause_;
};

}  // namespace zyl::player
