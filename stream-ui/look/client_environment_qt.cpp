/*
 * Stores display settings on a root widget and tells the widgets under it when they change. The
 * holder is a child object of the root, so it dies with it; reading walks up the parents to the
 * nearest holder and gives defaults when there is none. ZYLDesktopEnvironment feeds this store
 * from the desktop portal: ask() sends one asynchronous read, and a usable reply changes one field
 * through setClientEnvironment().
 */
#include "stream-ui/look/client_environment_qt.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QWidget>

#include <cstring>

namespace zyl::ui {
namespace {

// The environment a root widget holds, as its child object.
class EnvironmentHolder : public QObject {
 public:
  explicit EnvironmentHolder(QWidget* root) : QObject(root) {}
  ZYLClientEnvironment environment;
};

EnvironmentHolder* holderOf(const QWidget* widget) {
  // No meta-object of its own: found by its type among the direct children.
  for (auto* child : widget->children()) {
    if (auto* holder = dynamic_cast<EnvironmentHolder*>(child)) return holder;
  }
  return nullptr;
}

constexpr const char* kInterfaceNamespace = "org.gnome.desktop.interface";

}  // namespace

QEvent::Type clientEnvironmentChangedEvent() {
  // Registered once, on first use; a second registration would give another number, and handlers
  // comparing types would miss the event.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void setClientEnvironment(QWidget* root, const ZYLClientEnvironment& environment) {
  if (root == nullptr) return;
  auto* holder = holderOf(root);
  // A first call sends the event even when the values equal the defaults.
  if (holder == nullptr) holder = new EnvironmentHolder(root);
  else if (holder->environment == environment) return;
  // Stored before sending, because sendEvent() runs handlers at once and they may read the
  // environment.
  holder->environment = environment;
  QEvent changed(clientEnvironmentChangedEvent());
  QApplication::sendEvent(root, &changed);
  for (auto* widget : root->findChildren<QWidget*>()) QApplication::sendEvent(widget, &changed);
}

ZYLClientEnvironment clientEnvironment(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (const auto* holder = holderOf(widget)) return holder->environment;
  }
  return {};
}

ZYLDesktopEnvironment::ZYLDesktopEnvironment(QWidget* root, QDBusConnection bus)
    : QObject(root), root_(root), bus_(std::move(bus)) {}

ZYLDesktopEnvironment* ZYLDesktopEnvironment::fromDesktop(QWidget* root, QDBusConnection bus) {
  auto* desktop = new ZYLDesktopEnvironment(root, std::move(bus));
  desktop->ask("text-scaling-factor");
  desktop->ask("enable-animations");
  return desktop;
}

void ZYLDesktopEnvironment::ask(const char* key) {
  if (!bus_.isConnected()) return;
  auto message = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                "org.freedesktop.portal.Settings", "Read");
  message << QString(kInterfaceNamespace) << QString(key);
  // The call gives up after 1000 ms and then finishes as an error, which leaves the environment as
  // it was.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, 1000), this);
  const bool scaling = std::strcmp(key, "text-scaling-factor") == 0;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, scaling](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError() || !root_) return;
    // The portal wraps the value in one variant more.
    QVariant value = reply.value().variant();
    if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    // Read again at reply time, so the two replies can land in either order without undoing each
    // other's field.
    auto environment = clientEnvironment(root_);
    if (scaling) {
      bool ok = false;
      const double factor = value.toDouble(&ok);
      if (!ok) return;
      environment.textSize = nearestTextSize(factor);
    } else {
      if (value.typeId() != QMetaType::Bool) return;
      // The setting says whether animations are on, so false becomes reduceMotion true.
      environment.reduceMotion = !value.toBool();
    }
    setClientEnvironment(root_, environment);
  });
}

}  // namespace zyl::ui
