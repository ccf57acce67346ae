/*
 * Runs a private session bus with a fake desktop portal on it and checks that application windows
 * follow the portal's colour scheme only under the system choice. A switch travels from the portal
 * as a SettingChanged signal over the bus to the followers on the application's connection, and is
 * then read back from window pixels. To prove that a signal was ignored, the tests send a later
 * one that must be heard and wait for it, in place of a fixed delay. The appearance is
 * process-wide, so the fixture puts it back to light.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>

#include <memory>
#include <vector>

#include "stream-host/window/desktop_color_scheme.hpp"
#include "stream-host/window/style_views.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "tests/support/session_bus.hpp"

namespace zyl::host {
namespace {

// The type matters as well as the value: QVariant::fromValue sends these as unsigned integers over
// D-Bus.
constexpr std::uint32_t kDark = 1;
constexpr std::uint32_t kLight = 2;

// The desktop portal's Settings as a desktop runs it: answers Read of the
// colour scheme with its current value and emits SettingChanged when it
// switches.
class FakePortal : public QDBusVirtualObject {
 public:
  FakePortal(const QString& address, std::uint32_t scheme)
      : bus_(QDBusConnection::connectToBus(address, "zyl-test-portal")), scheme_(scheme) {
    EXPECT_TRUE(bus_.isConnected());
    EXPECT_TRUE(bus_.registerService("org.freedesktop.portal.Desktop"));
    EXPECT_TRUE(bus_.registerVirtualObject("/org/freedesktop/portal/desktop", this));
  }
  ~FakePortal() override {
    bus_.unregisterObject("/org/freedesktop/portal/desktop");
    // Connections are kept by name for the whole process; without this, the next test's portal
    // would get the old connection in place of one to its own bus.
    QDBusConnection::disconnectFromBus("zyl-test-portal");
  }

  // Switches and tells, as the portal does.
  void switchTo(std::uint32_t scheme) {
    // Stored before the signal goes out, so a Read handled afterwards already answers with the new
    // scheme.
    scheme_ = scheme;
    emitSetting("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(scheme));
  }
  void emitSetting(const QString& group, const QString& key, const QVariant& value) {
    auto signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                             "SettingChanged");
    // The signal wraps its value in one variant, while the answer to Read below wraps it in two.
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    EXPECT_TRUE(bus_.send(signal));
  }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false leaves the call unhandled, so Qt answers it with an error.
    if (message.interface() != "org.freedesktop.portal.Settings" || message.member() != "Read") return false;
    // The scheme sits in a variant inside another variant, the shape that the portal's Read gives,
    // so the client has to unwrap twice.
    const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_)));
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
    return true;
  }

 private:
  QDBusConnection bus_;
  std::uint32_t scheme_;
};

class DesktopColorSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    // Each test starts from light, so windows that turn dark can only have done so by the test's
    // own steps.
    apply(HostAppearancePreference::light);
    client_ = QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), "zyl-test-application");
    ASSERT_TRUE(client_.isConnected());
    // Two open windows, as the host's and the player's.
    for (auto& window : windows_) {
      // The windows exist before any test changes the choice, so a switch has to restyle open
      // windows and not just new ones.
      window = std::make_unique<ZYLBackgroundView>();
      window->resize(200, 120);
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
  }
  void TearDown() override {
    // Light follows no desktop, so the choice is changed before the connection it may be using is
    // dropped.
    apply(HostAppearancePreference::light);
    QDBusConnection::disconnectFromBus("zyl-test-application");
  }

  // Every open window draws dark (or light), as its pixels show.
  bool everyWindowDraws(bool dark) {
    const QColor expected = (dark ? ZYLStyle::darkPalette() : ZYLStyle::lightPalette()).color(QPalette::Window);
    for (const auto& window : windows_) {
      if (ZYLStyle::isDark(*window) != dark) return false;
      // The point (100, 60) is the middle of a 200 by 120 window. The pixel is compared exactly,
      // so a changed palette without a repaint does not pass.
      if (window->grab().toImage().pixelColor(100, 60) != expected) return false;
    }
    return true;
  }
  bool drawsWithin(bool dark, int milliseconds = 30000) {
    return QTest::qWaitFor([&] { return everyWindowDraws(dark); }, milliseconds);
  }
  // A second follower on the application's bus that records what it hears:
  // the bus delivers one sender's signals in order, so once it heard a
  // later signal, every follower has had the earlier ones.
  std::unique_ptr<DesktopColorScheme> recorder(std::vector<std::uint32_t>& heard) {
    // The callback keeps a reference to heard, so the caller's vector must be declared before the
    // follower and outlive it.
    auto made = std::make_unique<DesktopColorScheme>(client_, [&heard](std::uint32_t scheme) { heard.push_back(scheme); });
    // Waits for the answer to the first Read, so heard starts with the portal's current scheme and
    // later counts include that one entry.
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() == 1; }, 30000)) << "the portal never answered";
    return made;
  }
  static bool heardWithin(const std::vector<std::uint32_t>& heard, std::size_t count) {
    const bool done = QTest::qWaitFor([&] { return heard.size() >= count; }, 30000);
    // Handles what is still queued after the count is reached, so that other followers act on the
    // signal and a surplus value shows up in heard.
    QApplication::processEvents();
    return done;
  }

  zyl::test::SessionBus bus_;
  // QDBusConnection has no default constructor; SetUp() replaces this placeholder with the real
  // connection.
  QDBusConnection client_{QString()};
  std::unique_ptr<ZYLBackgroundView> windows_[2];
};

TEST_F(DesktopColorSchemeTest, WithTheSystemChoiceEveryWindowFollowsEachSwitchOfTheDesktop) {
  FakePortal portal(QString::fromStdString(bus_.address()), kDark);
  apply(HostAppearancePreference::system, client_);
  ASSERT_TRUE(drawsWithin(true)) << "the portal's first answer (dark) was never taken";
  portal.switchTo(kLight);
  EXPECT_TRUE(drawsWithin(false)) << "the switch to light was not followed";
  portal.switchTo(kDark);
  EXPECT_TRUE(drawsWithin(true)) << "the switch back to dark was not followed";
  // Applied again (the settings saved), the desktop's last word stands at once.
  apply(HostAppearancePreference::system, client_);
  // Checked without waiting: the known scheme has to be applied within the call, not after another
  // round trip to the portal.
  EXPECT_TRUE(everyWindowDraws(true));
}

TEST_F(DesktopColorSchemeTest, OtherSettingsAndValuesThatAreNoSchemeAreNotHeard) {
  FakePortal portal(QString::fromStdString(bus_.address()), kLight);
  std::vector<std::uint32_t> heard;
  const auto follower = recorder(heard);
  struct Case {
    const char* name;
    QString group, key;
    QVariant value;
  };
  // Each case differs from a real switch in one respect: the key, the group or the type of the
  // value.
  const std::vector<Case> cases = {
      {"another key", "org.freedesktop.appearance", "accent-color", QVariant::fromValue(kDark)},
      {"another group", "org.gnome.desktop.interface", "color-scheme", QVariant::fromValue(kDark)},
      {"a text", "org.freedesktop.appearance", "color-scheme", QVariant(QString("prefer-dark"))},
  };
  for (const auto& c : cases) portal.emitSetting(c.group, c.key, c.value);
  // Sent last as a marker. It is a valid scheme value that differs from kLight, so hearing it
  // shows that the three signals before it have been delivered.
  portal.switchTo(0);
  ASSERT_TRUE(heardWithin(heard, 2)) << "the switch after the others was never heard";
  // The exact list matters: the first answer and the marker, with nothing from the three cases in
  // between.
  EXPECT_EQ(heard, (std::vector<std::uint32_t>{kLight, 0}));
}

TEST_F(DesktopColorSchemeTest, ALightOrDarkChoiceFollowsNoSwitch) {
  FakePortal portal(QString::fromStdString(bus_.address()), kLight);
  // Starts out following the desktop, so the fixed choices below have to end a following that is
  // really under way.
  apply(HostAppearancePreference::system, client_);
  ASSERT_TRUE(drawsWithin(false));
  struct Case {
    HostAppearancePreference choice;
    bool dark;
    std::uint32_t desktop;
  };
  // Each case leaves the desktop at the opposite of the choice, so a window that still followed
  // would draw the wrong colour.
  for (const Case c : {Case{HostAppearancePreference::dark, true, kLight},
                       Case{HostAppearancePreference::light, false, kDark}}) {
    apply(c.choice, client_);
    std::vector<std::uint32_t> heard;
    const auto follower = recorder(heard);
    // Two switches, so that the desktop really changes and still ends at c.desktop. For the dark
    // choice the portal goes from light to dark and back to light.
    portal.switchTo(c.desktop == kLight ? kDark : kLight);
    portal.switchTo(c.desktop);
    // Three entries: the first answer and the two switches. By then an application follower would
    // have had them too.
    ASSERT_TRUE(heardWithin(heard, 3)) << "the switches were never heard";
    EXPECT_TRUE(everyWindowDraws(c.dark)) << rawValue(c.choice);
  }
}

}  // namespace
}  // namespace zyl::host
