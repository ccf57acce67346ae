#pragma once
// The desktop's colour-scheme preference, followed: asked once of the
// desktop portal (org.freedesktop.portal.Settings.Read of
// org.freedesktop.appearance "color-scheme": 0 no preference, 1 dark,
// 2 light), then taken from every SettingChanged signal the portal emits
// for it. Nothing waits: the answer and the signals arrive on the Qt event
// loop. Without a bus or a portal nothing is reported. Main thread only.
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "stream-host/window/rules/appearance_preference.hpp"

namespace zyl::host {

class DesktopColorScheme : public QObject {
  Q_OBJECT

 public:
  using Changed = std::function<void(std::uint32_t scheme)>;
  // Subscribes on `bus` and asks for the current value; `changed` gets it
  // and each later one. An answer that arrives after a signal is older than
  // the signal and is dropped.
  DesktopColorScheme(QDBusConnection bus, Changed changed, QObject* parent = nullptr);
  ~DesktopColorScheme() override;
  DesktopColorScheme(const DesktopColorScheme&) = delete;
  DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

  QString busName() const { return bus_.name(); }
  // The last value heard, if any.
  std::optional<std::uint32_t> last() const { return last_; }

 private Q_SLOTS:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void take(std::uint32_t scheme);
  QDBusConnection bus_;
  Changed changed_;
  std::optional<std::uint32_t> last_;
  bool signalled_ = false;
};

// apply() (zyl_style.hpp) with the desktop's preference followed on `bus`;
// apply() itself uses the session bus. For system, the application's
// palette then follows every later switch of the desktop until another
// choice is applied; light and dark follow nothing.
void apply(HostAppearancePreference preference, QDBusConnection bus);

}  // namespace zyl::host
