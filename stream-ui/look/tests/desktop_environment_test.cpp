#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::ui {
namespace {

// The desktop portal's settings on a private bus: Read answers from a
// table, doubly wrapped as the portal does, and counts the calls.
class FakePortalSettings : public QDBusVirtualObject {
 public:
  explicit FakePortalSettings(std::map<QString, QVariant> values) : values_(std::move(values)) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false makes Qt answer with an error for anything but a settings read.
    if (message.interface() != "org.freedesktop.portal.Settings" || message.member() != "Read") return false;
    // Counted before the lookup, so a read that ends in an error counts too.
    ++calls;
    const auto arguments = message.arguments();
    // The size is checked first, because both arguments are then indexed.
    const auto found = arguments.size() == 2 && arguments[0].toString() == "org.gnome.desktop.interface"
                           ? values_.find(arguments[1].toString())
                           : values_.end();
    if (found == values_.end()) {
      connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such key"));
    } else {
      // The value sits in an inner variant, and the outer one is the reply's single argument.
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(found->second))))));
    }
    return true;
  }
  int calls = 0;

 private:
  std::map<QString, QVariant> values_;
};

class DesktopEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureLookApplication();
    const QString program = QStandardPaths::findExecutable("dbus-daemon");
    ASSERT_FALSE(program.isEmpty()) << "dbus-daemon is not installed";
    // The daemon prints its address on standard output, where readLine() picks it up, and without
    // forking it stays the process that daemon_ holds.
    daemon_ = std::make_unique<zyl::test::ChildProcess>(
        program.toStdString(), std::vector<std::string>{"--session", "--nofork", "--print-address=1"});
    const auto address = daemon_->readLine(std::chrono::seconds(30));
    ASSERT_TRUE(address) << "dbus-daemon gave no address (is it installed?)";
    address_ = QString::fromStdString(*address);
  }
  void TearDown() override {
    // Qt keeps connections by name for the whole process; left open, the next test would get this
    // one's bus back under the same name.
    QDBusConnection::disconnectFromBus("zyl-portal");
    QDBusConnection::disconnectFromBus("zyl-client");
  }
  QDBusConnection portal(FakePortalSettings* settings) {
    auto bus = QDBusConnection::connectToBus(address_, "zyl-portal");
    EXPECT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
    EXPECT_TRUE(bus.registerVirtualObject("/org/freedesktop/portal/desktop", settings));
    return bus;
  }
  QDBusConnection client() { return QDBusConnection::connectToBus(address_, "zyl-client"); }

 private:
  std::unique_ptr<zyl::test::ChildProcess> daemon_;
  QString address_;
};

TEST_F(DesktopEnvironment, AnswersChangeTheirFieldsAndTheDefaultsHoldUntilThen) {
  FakePortalSettings settings({{"text-scaling-factor", 2.0}, {"enable-animations", false}});
  portal(&settings);
  QWidget root;
  ZYLDesktopEnvironment::fromDesktop(&root, client());
  // Nothing has run the event loop yet, so no answer has been applied.
  EXPECT_EQ(clientEnvironment(&root), ZYLClientEnvironment{});
  EXPECT_TRUE(QTest::qWaitFor([&] { return clientEnvironment(&root).reduceMotion; }, 30000))
      << "the enable-animations answer never arrived";
  // Waited for separately, as the two replies need not be handled together.
  EXPECT_TRUE(QTest::qWaitFor([&] { return clientEnvironment(&root).textSize == ZYLTextSize::accessibility2; }, 30000))
      << "the text-scaling-factor answer never arrived";
}

TEST_F(DesktopEnvironment, AnErrorOrAWrongTypeChangesNothing) {
  // A string where a bool belongs, and no text-scaling-factor at all, which gives an error reply.
  FakePortalSettings settings({{"enable-animations", QString("no")}});
  portal(&settings);
  QWidget root;
  // Differs from the defaults in its text size, so a fall back to them would show.
  setClientEnvironment(&root, {ZYLTextSize::small, false});
  auto* desktop = ZYLDesktopEnvironment::fromDesktop(&root, client());
  // Each call's watcher goes once its reply has been handled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->findChildren<QDBusPendingCallWatcher*>().isEmpty(); }, 30000))
      << "the portal's replies never arrived";
  // Both settings were asked for, so the unchanged environment is not due to a lack of requests.
  EXPECT_EQ(settings.calls, 2);
  EXPECT_EQ(clientEnvironment(&root), (ZYLClientEnvironment{ZYLTextSize::small, false}));
}

TEST(DesktopEnvironmentWithoutBus, ADisconnectedBusChangesNothing) {
  test::ensureLookApplication();
  QWidget root;
  // No socket exists at this path, so the connection is never made.
  ZYLDesktopEnvironment::fromDesktop(&root, QDBusConnection::connectToBus(QString("unix:path=/nonexistent"), "zyl-none"));
  QCoreApplication::processEvents();
  EXPECT_EQ(clientEnvironment(&root), ZYLClientEnvironment{});
  QDBusConnection::disconnectFromBus("zyl-none");
}

}  // namespace
}  // namespace zyl::ui
