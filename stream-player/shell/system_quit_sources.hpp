#pragma once
// The system's requests to terminate, handed to the shell as quit sources
// that carry a quit reason: the session manager's commit request (a logout
// that may be cancelled asks the person; one that may not is a shutdown),
// and logind's PrepareForShutdown(true) on the system bus (a shutdown or
// restart: nobody to ask). Without a system bus only the first is watched.
// Main thread; the watches end with the object.
#include <QObject>

#include <functional>

#include "stream-player/shell/rules/quit_gate.hpp"

class QSessionManager;

namespace zyl::player {

class SystemQuitSources : public QObject {
  Q_OBJECT

 public:
  using Request = std::function<void(QuitSource)>;
  explicit SystemQuitSources(Request request, QObject* parent = nullptr);

  // logind's signal, also for tests that send it on a bus of their own.
  void prepareForShutdown(bool start);
  // The session manager's commit request.
  void commitData(QSessionManager& manager);

 private Q_SLOTS:
  void onPrepareForShutdown(bool start);

 private:
  Request request_;
};

}  // namespace zyl::player
