// The host service's queries and bookkeeping: the input devices on offer,
// the tick's geometry cache, the desktop source, the activity and the
// passive receiver arm.
#include <algorithm>

#include "platform/hid/fake_virtual_hid.hpp"
#include "platform/input/recording_input_sink.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/service/receiver_profile.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"

namespace zyl::host::host_service_test {
namespace {

using HostServiceQueries = HostServiceFixture;
using platform::Json;

std::string smartCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const smart::ZYLSmartError& error) {
    return error.code();
  } catch (...) {
    return "other";
  }
  return "";
}

TEST_F(HostServiceQueries, InputDevicesOnOfferFollowArmConsoleTrustAndControllers) {
  struct Case {
    const char* name;
    bool arm;
    bool remoteInput;
    bool console;
    bool trusted;
    bool controllers;
    int expected;
  };
  const std::vector<Case> cases = {
      {"everything", true, true, true, true, true, 7},
      {"controllers only", true, true, true, false, true, 4},
      {"pointer and keyboard", true, true, true, true, false, 3},
      {"neither", true, true, true, false, false, 0},
      {"no console", true, true, false, true, true, 0},
      {"remote input off", true, false, true, true, true, 0},
      {"no arm", false, true, true, true, true, 0},
  };
  for (const auto& c : cases) {
    test::ScopedEnvironment gamepads("ZYL_FAKE_WORKER_GAMEPADS", c.controllers ? "ready" : "unavailable");
    service = HostService::create(options());
    console = c.console;
    trusted = c.trusted;
    auto profile = displayProfile();
    profile.remoteInputEnabled = c.remoteInput;
    if (c.arm) service->armForReceiver("ABCD", profile, ReceiverConnectionMode::physicalTV);
    service->start();
    ASSERT_TRUE(service->desktopInputListening()) << c.name;
    EXPECT_EQ(service->desktopInputsAvailable(), c.expected) << c.name;
    // The window says why a locked session takes none.
    EXPECT_TRUE(pumpUntil([&] { return service->state().current()->inputHeld == !c.console; })) << c.name;
    releaseService();
  }
}

TEST_F(HostServiceQueries, ALeasesInputGoesThroughTheInjectorTheOptionsMake) {
  struct Case {
    const char* name;
    bool console;  // as the given sink reports it
    const char* capture;
    std::vector<platform::RecordedInput> recorded;
  };
  const std::vector<Case> cases = {
      {"console there", true, "completed", {platform::RecordedInput::key(0x00, true)}},
      {"no console on the sink", false, "rejected", {}},
  };
  for (const auto& c : cases) {
    const auto sink = std::make_shared<platform::RecordingInputSink>();
    sink->setConsoleAvailable(c.console);
    int made = 0;
    auto settings = options();
    settings.system.inputInjector = [&] {
      ++made;
      return std::make_unique<MacInputInjector>(
          std::make_unique<MacVirtualGamepadManager>(MacGamepadProfileSelection::automatic,
                                                     std::make_shared<platform::FakeVirtualHidBackend>()),
          sink, lease_test::displays());
    };
    service = HostService::create(settings);
    service->armForReceiver("ABCD", displayProfile(), ReceiverConnectionMode::physicalTV);
    service->start();
    DesktopHostLease lease;
    lease.geometry = lease_test::record().geometry;
    lease.grantedInputs = 3;
    {
      const auto input = HostServiceDesktopTestAccess::makeInput(*service, lease);
      EXPECT_EQ(made, 1) << c.name;
      input->bind("channel");
      const Json captured = input->handle(
          Json{{"op", "capture"}, {"actionId", std::string(32, '1')}, {"owner", "user"}},
          {ExtensionWire::kControlRequest, 0, 0, 1}, "channel");
      EXPECT_EQ(captured["status"], c.capture) << c.name;
      // Scan code 0x1E is the A key, key code 0.
      input->handle(Json{{"op", "input"},
                         {"sourceGeneration", lease.geometry.generation()},
                         {"ownerEpoch", captured["ownerEpoch"]},
                         {"events", Json::array({Json{{"kind", "key"}, {"scan", 0x1E}, {"extended", false}, {"down", true}}})}},
                    {ExtensionWire::kInputRequest, 0, 0, 2}, "channel");
      EXPECT_EQ(sink->take(), c.recorded) << c.name;
    }
    releaseService();
  }
}

TEST_F(HostServiceQueries, TheTickReadsTheGeometryAgainOnlyAfterAReconfigurationOrAnotherDisplay) {
  service = HostService::create(options());
  EXPECT_FALSE(service->desktopGeometryForTick()) << "no arm, no geometry";
  EXPECT_EQ(geometryReads, 0);
  service->armForReceiver("ABCD", displayProfile(1), ReceiverConnectionMode::physicalTV);

  struct Step {
    const char* name;
    std::function<void()> change;
    bool present;
    int reads;  // total so far
  };
  const std::vector<Step> steps = {
      {"first read", [] {}, true, 1},
      {"same revision: cached", [] {}, true, 1},
      {"reconfiguration", [this] { revision = 2; }, true, 2},
      {"other display", [this] { service->armForReceiver("ABCD", displayProfile(2), ReceiverConnectionMode::physicalTV); }, true, 3},
      {"cached again", [] {}, true, 3},
      {"failing read clears the cache", [this] { geometryFails = true; revision = 3; }, false, 4},
      {"and is retried", [this] { geometryFails = false; }, true, 5},
      {"unwatched changes: read every time", [this] { revision.reset(); }, true, 6},
      {"still every time", [] {}, true, 7},
  };
  for (const auto& step : steps) {
    step.change();
    const auto geometry = service->desktopGeometryForTick();
    EXPECT_EQ(geometry.has_value(), step.present) << step.name;
    EXPECT_EQ(geometryReads, step.reads) << step.name;
  }
}

TEST_F(HostServiceQueries, TheDesktopSourceNeedsADisplayArm) {
  service = HostService::create(options());
  EXPECT_EQ(smartCode([&] { service->currentDesktopSource(); }), "desktop_not_ready");
  auto window = displayProfile();
  window.source.mode = StreamSourceMode::window;
  service->armForReceiver("ABCD", window, ReceiverConnectionMode::physicalTV);
  EXPECT_EQ(smartCode([&] { service->currentDesktopSource(); }), "desktop_not_ready");
  service->armForReceiver("ABCD", displayProfile(2), ReceiverConnectionMode::physicalTV);
  EXPECT_EQ(service->currentDesktopSource().display, 2u);
  service->armForReceiver("ABC", window, ReceiverConnectionMode::physicalTV);
  EXPECT_EQ(smartCode([&] { service->currentDesktopSource(); }), "desktop_not_ready");
}

TEST_F(HostServiceQueries, FinishingAndCommittingTheBoundActivity) {
  test::ScopedEnvironment events("ZYL_FAKE_WORKER_EVENTS", "1");
  service = HostService::create(options());
  service->setOnSessionStarted([] {});
  int changed = 0;
  service->setActivityChanged([&] { ++changed; });
  service->start();
  ASSERT_TRUE(pumpUntil([&] { return service->activity().has_value(); }));
  const std::string id = service->activity()->id;

  EXPECT_TRUE(service->canCommit(id));
  EXPECT_FALSE(service->canCommit("another"));

  changed = 0;
  service->finishActivity(std::string("another"));
  EXPECT_TRUE(service->activity()) << "a foreign id clears nothing";
  EXPECT_EQ(changed, 1) << "but still tells";

  service->finishActivity(id);
  EXPECT_FALSE(service->activity());
  EXPECT_FALSE(service->canCommit(id));
  EXPECT_EQ(changed, 2);
  EXPECT_FALSE(service->state().current()->activity);
}

TEST_F(HostServiceQueries, ThePassiveArmTellsTheWorkerWhatTheReceiverBrings) {
  service = HostService::create(options());
  service->start();
  const auto commandsOf = [&](const std::string& action) {
    std::vector<EngineIPCCommand> found;
    for (auto& command : workerCommands())
      if (command.action == action) found.push_back(command);
    return found;
  };

  service->updateAudio(0.5f, true);
  ASSERT_TRUE(pumpUntil([&] { return commandsOf("audio").size() == 1u; })) << "sent even without an arm";
  EXPECT_EQ(commandsOf("audio")[0].muted, true);

  service->armForReceiver("", displayProfile(), ReceiverConnectionMode::physicalTV);
  EXPECT_TRUE(commandsOf("arm").empty()) << "an empty code only remembers the arm";
  EXPECT_NO_THROW(service->currentDesktopSource());

  service->armForReceiver(" abcd\n", displayProfile(), ReceiverConnectionMode::adbEmulator);
  ASSERT_TRUE(pumpUntil([&] { return commandsOf("arm").size() == 1u; }));
  auto arms = commandsOf("arm");
  EXPECT_EQ(arms[0].token, sessionToken("ABCD"));
  ASSERT_TRUE(arms[0].profile);
  EXPECT_EQ(arms[0].profile->width, 1280);
  EXPECT_EQ(arms[0].profile->fps, 30);

  service->updateAudio(0.25f, false);
  ASSERT_TRUE(pumpUntil([&] { return commandsOf("audio").size() == 2u; }));
  service->restorePassiveArm();
  ASSERT_TRUE(pumpUntil([&] { return commandsOf("arm").size() == 2u; }));
  arms = commandsOf("arm");
  EXPECT_EQ(arms[1].profile->audioVolume, 0.25f) << "live audio changes the remembered arm";
  EXPECT_FALSE(arms[1].profile->audioMuted);

  auto window = displayProfile();
  window.source.mode = StreamSourceMode::window;
  service->armForReceiver("ABC", window, ReceiverConnectionMode::physicalTV);
  // The disarm goes to the worker off the caller's thread.
  EXPECT_TRUE(pumpUntil([&] { return commandsOf("disarm").size() == 1u; }));
  service->restorePassiveArm();
  EXPECT_EQ(commandsOf("arm").size(), 2u) << "nothing left to restore";
}

TEST_F(HostServiceQueries, EngineRequestsReturnAtOnceAndAnswerOnTheMainQueue) {
  service = HostService::create(options());
  service->start();
  std::optional<bool> configured;
  std::optional<MacGamepadBackendStatus> gamepads;
  std::optional<bool> profileSet;
  service->hasConfiguredSession([&](bool answer) { configured = answer; });
  service->gamepadStatus([&](MacGamepadBackendStatus status) { gamepads = std::move(status); });
  service->setGamepadProfile(MacGamepadProfileSelection::dualSense, [&](bool answer) { profileSet = answer; });
  service->resetGamepads();
  EXPECT_FALSE(configured || gamepads || profileSet) << "answers come on a later main-queue turn";

  ASSERT_TRUE(pumpUntil([&] { return configured && gamepads && profileSet; }));
  EXPECT_TRUE(pumpUntil([&] {
    const auto actions = workerActions();
    return std::find(actions.begin(), actions.end(), "resetGamepads") != actions.end();
  }));
}

}  // namespace
}  // namespace zyl::host::host_service_test
