#pragma once
// The application's key-down monitor: an event filter on the application
// that reads each key press by its key code (under Control the text is a
// control character) and hands it to `deliver`, which consumes it or lets
// it go on. Main thread.
#include <QObject>

#include <functional>
#include <string>

#include "stream-player/workspace/player_windows.hpp"

class QKeyEvent;

namespace zyl::player {

class SessionKeyFilter : public QObject {
 public:
  using KeyWindow = std::function<std::string()>;
  using Deliver = std::function<bool(const PlayerKeyEvent&)>;

  // Installs itself on the application; removed when destroyed.
  SessionKeyFilter(KeyWindow keyWindow, Deliver deliver);
  ~SessionKeyFilter() override;

  // The event as the session shortcuts read it.
  static PlayerKeyEvent read(const QKeyEvent& event, std::string keyWindow, bool applicationActive);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyWindow keyWindow_;
  Deliver deliver_;
};

}  // namespace zyl::player
