/*
 * Follows one desktop setting over D-Bus and hands each readable value to a callback. The
 * constructor subscribes to the change signal and then sends an asynchronous read; both paths
 * unwrap the value with colorScheme and end in take, which stores it before calling out.
 * signalled_ is the state they share: once a signal has delivered a value, the read's answer is
 * ignored.
 */
#include "stream-host/window/desktop_color_scheme.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariant>

#include <utility>

namespace zyl::host {
namespace {

// The portal wraps the value in one variant more.
std::optional<std::uint32_t> colorScheme(QVariant value) {
  // Only one layer is removed, and a value without the extra layer passes through unchanged. A
  // value that is no unsigned number gives nullopt.
  if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  bool ok = false;
  const auto scheme = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  return scheme;
}

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceGroup = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";

}  // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, Changed changed, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), changed_(std::move(changed)) {
  // The slot is found by its types' names: the variant's must be known first.
  qRegisterMetaType<QDBusVariant>();
  // Any sender: the portal's well-known name may be owned after we start.
  bus_.connect(QString(), kPortalPath, kPortalSettings, "SettingChanged", this,
               SLOT(settingChanged(QString, QString, QDBusVariant)));
  auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, "Read");
  message << QString(kAppearanceGroup) << QString(kColorSchemeKey);
  // The watcher is a child of this object, which is also the connection's context, so no answer
  // reaches a destroyed object. The call gives up after 1000 ms, which arrives as an error.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, 1000), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError() || signalled_) return;
    if (const auto scheme = colorScheme(reply.value().variant())) take(*scheme);
  });
}

DesktopColorScheme::~DesktopColorScheme() {
  bus_.disconnect(QString(), kPortalPath, kPortalSettings, "SettingChanged", this,
                  SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void DesktopColorScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  // The portal sends this signal for all its settings, so other groups and keys are dropped here.
  if (group != kAppearanceGroup || key != kColorSchemeKey) return;
  const auto scheme = colorScheme(value.variant());
  if (!scheme) return;
  // Set only after the value was readable: a malformed signal leaves the pending answer valid.
  signalled_ = true;
  take(*scheme);
}

void DesktopColorScheme::take(std::uint32_t scheme) {
  last_ = scheme;
  if (changed_) changed_(scheme);
}

}  // namespace zyl::host
