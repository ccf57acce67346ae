/*
 * Maps two system events to quit requests for one callback. The session manager's signal is
 * handled directly, because its manager has to be answered before the handler returns; the
 * shutdown signal needs no answer.
 */
#include "stream-player/shell/system_quit_sources.hpp"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSessionManager>

namespace zyl::player {

SystemQuitSources::SystemQuitSources(Request request, QObject* parent) : QObject(parent), request_(std::move(request)) {
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& manager) { commitData(manager); }, Qt::DirectConnection);
  }
  auto bus = QDBusConnection::systemBus();
  if (bus.isConnected()) {
    bus.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                "PrepareForShutdown", this, SLOT(onPrepareForShutdown(bool)));
  }
}

void SystemQuitSources::onPrepareForShutdown(bool start) { prepareForShutdown(start); }

void SystemQuitSources::prepareForShutdown(bool start) {
  // false: a shutdown was called off; nothing to do.
  if (start && request_) request_(QuitSource::shutdown);
}

void SystemQuitSources::commitData(QSessionManager& manager) {
  if (!request_) return;
  // Without permission to interact nobody can be asked, so this counts as a shutdown and the
  // logout is not cancelled.
  if (!manager.allowsInteraction()) return request_(QuitSource::shutdown);
  // The gate refuses the first request: the logout waits for the review.
  request_(QuitSource::sessionManager);
  // The request goes out first; then the logout is cancelled and the permission to interact given
  // back.
  manager.cancel();
  manager.release();
}

}  // namespace zyl::player
