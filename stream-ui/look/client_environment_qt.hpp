#pragma once
// The client's environment in the widget tree: set on the client's root
// widget, found by any widget up its parent chain, and re-applied to the
// whole subtree when it changes (every widget below receives the event of
// clientEnvironmentChangedEvent() and redraws from the new value). Main
// thread only.
#include <QDBusConnection>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include "stream-ui/look/rules/client_environment.hpp"

class QWidget;

namespace zyl::ui {

QEvent::Type clientEnvironmentChangedEvent();

// Keeps `environment` on `root`; when it differs from what `root` held,
// sends the change event to `root` and every widget below it.
void setClientEnvironment(QWidget* root, const ZYLClientEnvironment& environment);
// The nearest environment up the parent chain (the widget's own first);
// the default one when none is set.
ZYLClientEnvironment clientEnvironment(const QWidget* widget);

// The desktop's text size and reduce-motion setting, asked of the desktop
// portal's settings (text-scaling-factor, enable-animations) with
// asynchronous calls: `root` keeps its environment until the answers come,
// and each answer that arrives changes only its own field. Nothing blocks
// the GUI thread; without a session bus or a portal nothing changes. The
// object is a child of `root`.
class ZYLDesktopEnvironment : public QObject {
 public:
  // Starts both calls at once on `bus` (the session bus unless a test
  // gives its own).
  static ZYLDesktopEnvironment* fromDesktop(QWidget* root, QDBusConnection bus = QDBusConnection::sessionBus());

 private:
  ZYLDesktopEnvironment(QWidget* root, QDBusConnection bus);
  void ask(const char* key);
  QPointer<QWidget> root_;
  QDBusConnection bus_;
};

}  // namespace zyl::ui
