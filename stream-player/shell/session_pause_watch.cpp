/*
 * Turns two login manager signals into calls of one callback. The sleep signal is connected at
 * once. The lock signal comes from a session object whose path has to be asked for first, so that
 * subscription is made when the answer arrives; if the question fails, sleep still pauses.
 */
#include "stream-player/shell/session_pause_watch.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

#include "platform/log.hpp"

namespace zyl::player {
namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";

}  // namespace

SessionPauseWatch::SessionPauseWatch(std::function<void()> pause) : pause_(std::move(pause)) {
  auto bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    platform::log::notice("shell", "no system bus: sleep and screen lock do not pause sessions");
    return;
  }
  bus.connect(kService, kManagerPath, kManager, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
  // The own session's path, asked without waiting on the main thread.
  auto ask = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, "GetSessionByPID");
  ask << static_cast<quint32>(::getpid());
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
  // With `this` as context and parent, an answer that comes after the object is gone runs nothing.
  // The reply holds its own reference to the result, so the watcher can be released first.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    call->deleteLater();
    if (reply.isError()) {
      platform::log::notice("shell", "no login session found: screen lock does not pause sessions");
      return;
    }
    QDBusConnection::systemBus().connect(kService, reply.value().path(), kSession, "Lock", this, SLOT(locked()));
  });
}

// The signal comes again with false on waking, which must not pause anything.
void SessionPauseWatch::prepareForSleep(bool starting) {
  if (starting && pause_) pause_();
}

void SessionPauseWatch::locked() {
  if (pause_) pause_();
}

}  // namespace zyl::player
