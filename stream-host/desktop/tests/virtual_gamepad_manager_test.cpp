// The controller manager on a recording HID backend: which devices the
// system sees, the reports they get, what games send back, failures and
// the self-test.
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/hid/fake_virtual_hid.hpp"
#include "stream-host/desktop/virtual_gamepad_manager.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using Backend = platform::FakeVirtualHidBackend;
using Bytes = std::vector<std::uint8_t>;
using Selection = MacGamepadProfileSelection;
using Status = MacGamepadBackendStatus;
using platform::HidGetReportStatus;
using platform::HidReportType;

RemoteInputEvent controller(std::uint8_t player, std::uint8_t kind, std::uint8_t action, std::uint16_t code,
                            std::int32_t x = 0) {
  RemoteInputEvent event;
  event.playerID = player;
  event.kind = kind;
  event.action = action;
  event.code = code;
  event.valueX = x;
  return event;
}

RemoteInputEvent press(std::uint8_t player, std::uint16_t code) { return controller(player, 4, 1, code); }
RemoteInputEvent type(std::uint8_t player, std::uint8_t controllerType) { return controller(player, 8, controllerType, 0); }

// The live device of a player (by its serial number).
std::shared_ptr<Backend::Record> device(const Backend& backend, int player) {
  const std::string prefix = "ZYL-MAC-P" + std::to_string(player) + "-";
  for (const auto& record : backend.liveDevices()) {
    if (record->properties().serialNumber.starts_with(prefix)) return record;
  }
  return nullptr;
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

Bytes neutralGeneric() {
  Bytes report(15, 0);
  report[2] = 8;
  return report;
}

TEST(VirtualGamepadManager, WithoutABackendNothingIsCreated) {
  const auto backend = std::make_shared<Backend>(false);
  MacVirtualGamepadManager manager(Selection::automatic, backend);
  EXPECT_EQ(manager.backendStatus(), Status::unavailable("entitlement Apple tidak disertakan"));
  EXPECT_TRUE(backend->devices().empty());
  EXPECT_TRUE(manager.setProfileSelection(Selection::dualSense));
  EXPECT_FALSE(manager.test());
  EXPECT_FALSE(manager.inject(press(1, 1)));
  EXPECT_EQ(manager.testGeneration(), 0u);
}

TEST(VirtualGamepadManager, FourGenericControllersStartNeutral) {
  const auto backend = std::make_shared<Backend>();
  MacVirtualGamepadManager manager(Selection::automatic, backend);
  ASSERT_EQ(manager.backendStatus(), Status::ready());
  const auto devices = backend->liveDevices();
  ASSERT_EQ(devices.size(), 4u);
  for (int player = 1; player <= 4; ++player) {
    const auto& properties = devices[player - 1]->properties();
    EXPECT_EQ(properties.product, "ZYL Virtual Controller Player " + std::to_string(player));
    EXPECT_EQ(properties.manufacturer, "ZYL Stream");
    EXPECT_EQ(properties.serialNumber, "ZYL-MAC-P" + std::to_string(player) + "-0");
    EXPECT_EQ(properties.transport, "Virtual");
    EXPECT_EQ(properties.vendorID, 0x5A59u);
    EXPECT_EQ(properties.productID, 0x4D40u);
    EXPECT_EQ(properties.versionNumber, 0x0100u);
    EXPECT_EQ(properties.primaryUsagePage, 1u);
    EXPECT_EQ(properties.primaryUsage, 5u);
    EXPECT_EQ(properties.reportDescriptor.size(), 95u);
    EXPECT_EQ(devices[player - 1]->reports(), std::vector<Bytes>{neutralGeneric()});
  }
}

TEST(VirtualGamepadManager, ControllerTypeChoosesTheProfileUnderAutomatic) {
  const auto backend = std::make_shared<Backend>();
  MacVirtualGamepadManager manager(Selection::automatic, backend);
  const auto generic = device(*backend, 2);

  ASSERT_TRUE(manager.inject(type(2, 4)));
  EXPECT_FALSE(generic->live());
  const auto dualSense = device(*backend, 2);
  ASSERT_TRUE(dualSense);
  EXPECT_EQ(dualSense->properties().product, "DualSense Wireless Controller Player 2");
  EXPECT_EQ(dualSense->properties().manufacturer, "Sony Interactive Entertainment");
  EXPECT_EQ(dualSense->properties().serialNumber, "ZYL-MAC-P2-3");
  EXPECT_EQ(dualSense->properties().productID, 0x0CE6u);
  EXPECT_EQ(dualSense->properties().reportDescriptor.size(), 187u);

  // The new device's counter starts at 0 and wraps at 256.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(manager.inject(controller(2, 5, 1, 1, i)));
  const auto reports = dualSense->reports();
  ASSERT_EQ(reports.size(), 257u);
  EXPECT_EQ(reports[0].size(), 64u);
  EXPECT_EQ(reports[0][7], 0);
  EXPECT_EQ(reports[255][7], 255);
  EXPECT_EQ(reports[256][7], 0);
  EXPECT_EQ(device(*backend, 1)->reports().size(), 1u);

  // A fixed selection ignores the type: the device stays.
  MacVirtualGamepadManager fixed(Selection::xboxSeries, backend);
  ASSERT_EQ(fixed.backendStatus(), Status::ready());
  const auto created = backend->devices().size();
  const auto xbox = backend->devices()[created - 3];
  EXPECT_EQ(xbox->properties().product, "Xbox Wireless Controller Player 2");
  ASSERT_TRUE(fixed.inject(type(2, 4)));
  EXPECT_EQ(backend->devices().size(), created);
  EXPECT_TRUE(xbox->live());
  EXPECT_EQ(xbox->lastReport()->size(), 17u);
}

TEST(VirtualGamepadManager, ChangingTheSelectionReplacesEveryDevice) {
  const auto backend = std::make_shared<Backend>();
  MacVirtualGamepadManager manager(Selection::automatic, backend);
  ASSERT_TRUE(manager.inject(press(3, 1)));
  ASSERT_TRUE(manager.setProfileSelection(Selection::dualShock4));
  const auto live = backend->liveDevices();
  ASSERT_EQ(live.size(), 4u);
  for (const auto& record : live) {
    EXPECT_TRUE(record->properties().product.starts_with("Wireless Controller Player "));
    EXPECT_EQ(record->properties().vendorID, 0x054Cu);
    EXPECT_EQ(record->properties().productID, 0x09CCu);
    EXPECT_EQ(record->reports().size(), 1u);
  }
  // Player 3 keeps holding its button on the new device.
  EXPECT_EQ(device(*backend, 3)->lastReport()->at(5) & 0x20, 0x20);
}

TEST(VirtualGamepadManager, EventsOutsideThePlayersOrRangesChangeNothing) {
  const auto backend = std::make_shared<Backend>();
  MacVirtualGamepadManager manager(Selection::automatic, backend);
  EXPECT_FALSE(manager.inject(press(0, 1)));
  EXPECT_FALSE(manager.inject(press(5, 1)));
  EXPECT_FALSE(manager.inject(press(1, 17)));
  EXPECT_FALSE(manager.inject(controller(1, 5, 1, 1, -32768)));
  EXPECT_FALSE(manager.inject(type(1, 5)));
  for (const auto& record : backend->devices()) EXPECT_EQ(record->reports().size(), 1u);
  EXPECT_EQ(manager.backendStatus(), Status::ready());
}

TEST(VirtualGamepadManager, ARefusedReportEndsTheBackendForGood) {
  const auto backend = std::make_shared<Backend>();
  MacVirtualGamepadManager manager(Selection::automatic, backend);
  device(*backend, 1)->failReports(EIO);
  EXPECT_FALSE(manager.inject(press(1, 1)));
  EXPECT_EQ(manager.backendStatus(), Status::error("Virtual controller gagal mengirim report (-5)"));

  device(*backend, 1)->failReports(0);
  EXPECT_FALSE(manager.inject(press(2, 1)));
  EXPECT_FALSE(manager.test());
  EXPECT_FALSE(manager.setProfileSelection(Selection::generic));
  EXPECT_EQ(device(*backend, 2)->reports().size(), 1u);
}

TEST(VirtualGamepadManager, DeviceCreationFailures) {
  {
    // One of the four at start: no controllers at all.
    const auto backend = std::make_shared<Backend>();
    backend->refuseCreation([](const auto& properties) { return properties.serialNumber == "ZYL-MAC-P3-0"; });
    MacVirtualGamepadManager manager(Selection::automatic, backend);
    EXPECT_EQ(manager.backendStatus(), Status::error("virtual controller Player 3 gagal dibuat"));
    EXPECT_TRUE(backend->liveDevices().empty());
    EXPECT_FALSE(manager.setProfileSelection(Selection::automatic));
  }
  {
    // A profile change later: the old device stays, the backend fails.
    const auto backend = std::make_shared<Backend>();
    MacVirtualGamepadManager manager(Selection::automatic, backend);
    backend->refuseCreation([](const auto& properties) { return properties.productID == 0x0CE6; });
    EXPECT_FALSE(manager.inject(type(2, 4)));
    EXPECT_EQ(manager.backendStatus(), Status::error("profil controller Player 2 gagal dibuat"));
    EXPECT_EQ(device(*backend, 2)->properties().serialNumber, "ZYL-MAC-P2-0");
  }
}

TEST(VirtualGamepadManager, GameOutputReachesTheQueueFromEachProfile) {
  const auto backend = std::make_shared<Backend>();
  MacVirtualGamepadManager manager(Selection::automatic, backend);
  ASSERT_TRUE(manager.inject(type(1, 2)));  // DualShock 4
  ASSERT_TRUE(manager.inject(type(2, 4)));  // DualSense
  ASSERT_TRUE(manager.inject(type(3, 1)));  // Xbox Series

  // Numbered Sony reports arrive without their id, which is put back.
  Bytes ds4(31, 0);
  ds4[0] = 0x01;
  ds4[3] = 0x7F;
  EXPECT_TRUE(device(*backend, 1)->setReport(HidReportType::output, 0x05, ds4));
  Bytes sense(47, 0);
  sense[1] = 0x10;
  sense[43] = 0x04;
  EXPECT_TRUE(device(*backend, 2)->setReport(HidReportType::output, 0x02, sense));
  const Bytes xbox{0x02, 0, 0, 100, 0, 1, 0, 0};
  EXPECT_TRUE(device(*backend, 3)->setReport(HidReportType::output, 0, xbox));
  // Generic devices and feature reports give nothing.
  EXPECT_TRUE(device(*backend, 4)->setReport(HidReportType::output, 0, xbox));
  EXPECT_TRUE(device(*backend, 1)->setReport(HidReportType::feature, 0x05, ds4));

  auto& outputs = manager.outputs();
  EXPECT_EQ(outputs.poll(), (MacGamepadOutput{1, MacGamepadOutput::Kind::rumble, 0, 0x7F * 257, 0, {}}));
  EXPECT_EQ(outputs.poll(), (MacGamepadOutput{2, MacGamepadOutput::Kind::playerLEDs, 0x04, 0, 0, {}}));
  EXPECT_EQ(outputs.poll(), (MacGamepadOutput{3, MacGamepadOutput::Kind::rumble, 65535, 0, 0, {}}));
  EXPECT_EQ(outputs.poll(), (MacGamepadOutput{3, MacGamepadOutput::Kind::triggerRumble, 0, 0, 0, {}}));
  EXPECT_FALSE(outputs.poll());

  // A reset drops pending output.
  EXPECT_TRUE(device(*backend, 3)->setReport(HidReportType::output, 0, xbox));
  manager.resetAll();
  EXPECT_FALSE(outputs.poll());
}

TEST(VirtualGamepadManager, FeatureRequests) {
  const auto backend = std::make_shared<Backend>();
  MacVirtualGamepadManager manager(Selection::dualShock4, backend);
  const auto pad = device(*backend, 2);
  Bytes buffer(64, 0xEE);
  auto result = pad->getReport(HidReportType::feature, 0x12, buffer);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, HidGetReportStatus::success);
  ASSERT_EQ(result->length, 16u);
  EXPECT_EQ((Bytes(buffer.begin(), buffer.begin() + 3)), (Bytes{0x12, 2, 2}));

  Bytes small(15, 0);
  EXPECT_EQ(pad->getReport(HidReportType::feature, 0x12, small)->status, HidGetReportStatus::noSpace);
  EXPECT_EQ(pad->getReport(HidReportType::feature, 0x05, buffer)->status, HidGetReportStatus::unsupported);
  EXPECT_EQ(pad->getReport(HidReportType::input, 0x01, buffer)->status, HidGetReportStatus::unsupported);
}

bool holdsButtonOne(const std::shared_ptr<Backend::Record>& record) {
  const auto report = record->lastReport();
  return report && (*report)[0] == 1;
}

TEST(VirtualGamepadManager, SelfTestWalksButtonOneThroughThePlayers) {
  platform::ScopedTestClock clock;
  const auto backend = std::make_shared<Backend>();
  MacVirtualGamepadManager manager(Selection::generic, backend);
  std::vector<std::shared_ptr<Backend::Record>> pads;
  for (int player = 1; player <= 4; ++player) pads.push_back(device(*backend, player));

  ASSERT_TRUE(manager.test());
  EXPECT_TRUE(holdsButtonOne(pads[0]));
  for (std::size_t step = 1; step < 4; ++step) {
    EXPECT_FALSE(holdsButtonOne(pads[step]));
    clock.advance(150ms);
    ASSERT_TRUE(eventually([&] { return holdsButtonOne(pads[step]); })) << step;
    EXPECT_EQ(pads[step - 1]->lastReport(), neutralGeneric());
  }
  clock.advance(150ms);
  ASSERT_TRUE(eventually([&] { return pads[3]->lastReport() == neutralGeneric(); }));
  const auto sent = pads[3]->reports().size();
  clock.advance(1s);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(pads[3]->reports().size(), sent);
}

TEST(VirtualGamepadManager, AResetEndsTheSelfTest) {
  platform::ScopedTestClock clock;
  const auto backend = std::make_shared<Backend>();
  MacVirtualGamepadManager manager(Selection::generic, backend);
  const auto second = device(*backend, 2);
  const auto third = device(*backend, 3);

  ASSERT_TRUE(manager.test());
  clock.advance(150ms);
  ASSERT_TRUE(eventually([&] { return holdsButtonOne(second); }));
  const auto generation = manager.testGeneration();
  manager.resetAll();
  EXPECT_EQ(manager.testGeneration(), generation + 1);
  for (const auto& record : backend->liveDevices()) EXPECT_EQ(record->lastReport(), neutralGeneric());

  const auto sent = third->reports().size();
  clock.advance(1s);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(third->reports().size(), sent);
  EXPECT_EQ(second->lastReport(), neutralGeneric());
}

TEST(VirtualGamepadManager, ResetKeepsTheControllerType) {
  const auto backend = std::make_shared<Backend>();
  MacVirtualGamepadManager manager(Selection::automatic, backend);
  ASSERT_TRUE(manager.inject(type(1, 1)));
  ASSERT_TRUE(manager.inject(press(1, 9)));
  ASSERT_TRUE(manager.inject(controller(1, 6, 0, 0)));
  const auto xbox = device(*backend, 1);
  EXPECT_EQ(xbox->properties().product, "Xbox Wireless Controller Player 1");
  EXPECT_EQ(xbox->lastReport()->at(15), 0);
  EXPECT_EQ(xbox->reports().size(), 3u);
}

}  // namespace
}  // namespace zyl::host
