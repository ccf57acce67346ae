// Casting from the window and the host role's local operations, against the
// scripted host service: what the request panel is offered, what the start
// step asks of the service, the stops, the receiver credentials and the
// profile the window's controls describe.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "platform/display/fake_display_service.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using test::ScriptedHostService;

// Waits up to about 5 seconds, 500 times 10 ms, but returns as soon as the condition holds. The
// predicate runs many times, and once more for the result, so it must not change what it looks at.
template <class Predicate>
bool eventually(Predicate predicate) {
  for (int i = 0; i < 500 && !predicate(); ++i) QTest::qWait(10);
  return predicate();
}

// A fixed wait of about 100 ms for cases where there is no condition to wait for, such as showing
// that a call or a second offer does not come.
void settle() {
  for (int i = 0; i < 5; ++i) QTest::qWait(20);
}

// An exception pointer can't be inspected directly, so it is thrown again and caught by type. Null
// gives an empty string and a foreign exception gives "other", so a test can tell success, the
// expected code and a wrong kind of error apart.
std::string codeOf(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const smart::ZYLSmartError& failure) {
    return failure.code();
  } catch (...) {
    return "other";
  }
  return "";
}

std::exception_ptr smartFailure(const char* code) {
  return std::make_exception_ptr(smart::ZYLSmartError(code, false, 0));
}

// The last field separates the two: the player can be reached through local access, the television
// can't, and casting to it is refused. The player's port is the same 28001 that the host role uses
// for its own requests.
const ZYLHostDestination kPlayer{"player-1", "Study", "192.168.1.30", 28001, true};
const ZYLHostDestination kTelevision{"tv-1", "Living room", "192.168.1.20", 8080, false};

// The address deliberately differs from the player's. When a request carries both a destination
// and a record, a test can then see which of them the address was taken from.
ZYLLocalRecord recordFor(const std::string& id, int inputs) {
  ZYLLocalRecord record;
  record.id = id;
  record.address = "192.168.1.31";
  record.inputDevices = inputs;
  return record;
}

// What the shell's request panel was handed.
struct Offer {
  ZYLHostDestination destination;
  std::string source;
  std::string profile;
  int inputs = 0;
  bool sendNow = false;
  // The step is moved out of the callback and kept here, so a test can run it later, even after
  // the controller that made the offer is gone.
  HostWindowController::LocalRequestStart start;
};

class HostWindowCastTest : public ::testing::Test {
 protected:
  // The service starts with three inputs, one full display as its source, and no local access
  // handler. A test that needs local access has to call prepareLocalAccess itself.
  void SetUp() override {
    test::testApplication();
    HostLocalization::select(HostLanguagePreference::english);
    service->desktopInputs = 3;
    service->desktopSource.display = 1;
    service->desktopSource.width = 1920;
    service->desktopSource.height = 1080;
    service->desktopSource.dpi = 96;
    service->authority = std::shared_ptr<ZYLLocalAccess>();
  }

  std::unique_ptr<HostWindowController> make() {
    HostWindowController::System system;
    system.displays = displays;
    auto controller = std::make_unique<HostWindowController>(service, true, std::move(system));
    // The callback writes into the fixture and not into the controller, so the offers stay
    // readable after the controller is destroyed.
    controller->openLocalRequest = [this](const ZYLHostDestination& destination, const std::string& source,
                                          const std::string& profile, int inputs, bool sendNow,
                                          HostWindowController::LocalRequestStart start) {
      offers.push_back({destination, source, profile, inputs, sendNow, std::move(start)});
    };
    return controller;
  }

  // The destination chosen and one source of `mode` selected.
  static void choose(HostWindowController& controller, const ZYLHostDestination& destination,
                     StreamSourceMode mode = StreamSourceMode::display) {
    // The list and the ID must be in place before the menu is refilled, since the refill selects
    // by ID. The source list and the popup are then replaced together, because an index in the
    // popup stands for the same index in the list.
    controller.destinations = {destination};
    controller.destinationID = destination.id;
    controller.updateDestinationMenu();
    StreamSourceDescriptor source;
    source.mode = mode;
    source.displayID = 1;
    controller.sourceItems = {source};
    controller.sourcePopup->clear();
    controller.sourcePopup->addItem("Display 1");
    controller.sourcePopup->setCurrentIndex(0);
  }

  static std::string status(const HostWindowController& controller) {
    return controller.statusLabel->text().toStdString();
  }

  // A local access handler stands for "prepared"; the scripted records
  // answer only then.
  void prepareLocalAccess() {
    store = std::make_shared<ZYLLocalStore>("host-1", std::string(64, 'a'), "host", folder.path());
    service->authority = std::make_shared<ZYLLocalAccess>(store);
  }

  // Declared before the store and the service, so it is destroyed after them: members go in
  // reverse order, and the folder outlives what keeps files in it.
  zyl::test::TempFolder folder;
  std::shared_ptr<ZYLLocalStore> store;
  std::shared_ptr<ScriptedHostService> service = std::make_shared<ScriptedHostService>();
  std::shared_ptr<platform::FakeDisplayService> displays = std::make_shared<platform::FakeDisplayService>();
  std::vector<Offer> offers;
};

TEST_F(HostWindowCastTest, CastingOffersTheDisplayToALocalPlayerOrSaysWhatIsMissing) {
  struct Case {
    const char* what;
    bool internet;
    std::optional<ZYLHostDestination> destination;
    StreamSourceMode mode;
    bool prepared;
    std::vector<ZYLLocalRecord> records;
    std::exception_ptr recordsFailure;
    int available;
    // An offer was made with these, or the status line shows `shown`.
    std::optional<int> inputs;
    bool sendNow;
    // An empty text together with no inputs means that nothing at all may happen: no offer, and a
    // status line that still shows "before".
    std::string shown;
  };
  // An ordinary exception rather than one with a code, so its own text is what the status line has
  // to show.
  const auto unreadable = std::make_exception_ptr(std::runtime_error("store unreadable"));
  // The two cases with an offer show where the inputs come from. Without a record for this player
  // the offer holds the 3 available inputs and waits for the user; with a matching record it holds
  // the record's 5 of the 7 available and may be sent at once.
  const std::vector<Case> cases = {
      {"internet mode", true, kPlayer, StreamSourceMode::display, true, {}, nullptr, 7, std::nullopt, false, ""},
      {"not a local-access destination", false, kTelevision, StreamSourceMode::display, true, {}, nullptr, 7,
       std::nullopt, false, "Select a destination device."},
      {"no destination", false, std::nullopt, StreamSourceMode::display, true, {}, nullptr, 7, std::nullopt, false,
       "Select a destination device."},
      {"no record", false, kPlayer, StreamSourceMode::display, true, {recordFor("other", 7)}, nullptr, 3, 3, false,
       ""},
      {"a matching record", false, kPlayer, StreamSourceMode::display, true,
       {recordFor("other", 1), recordFor(kPlayer.id, 5)}, nullptr, 7, 5, true, ""},
      {"a window source", false, kPlayer, StreamSourceMode::window, true, {}, nullptr, 7, std::nullopt, false,
       errorDescription(smartFailure("desktop_not_ready"))},
      {"local access not prepared", false, kPlayer, StreamSourceMode::display, false, {}, nullptr, 7, std::nullopt,
       false, errorDescription(smartFailure("local_not_ready"))},
      {"unreadable records", false, kPlayer, StreamSourceMode::display, true, {}, unreadable, 7, std::nullopt, false,
       "store unreadable"},
  };
  for (const auto& c : cases) {
    offers.clear();
    // The service is shared by all the cases, so the handler of the previous case has to go first;
    // otherwise the case without local access would still find one.
    service->authority.reset();
    if (c.prepared) prepareLocalAccess();
    service->records = c.records;
    service->recordsFailure = c.recordsFailure;
    service->desktopInputs = c.available;
    // The service refuses a source that is not a whole display.
    service->desktopSourceFailure =
        c.mode == StreamSourceMode::display ? nullptr : smartFailure("desktop_not_ready");
    const auto controller = make();
    // A known text in the status line makes an unchanged line visible.
    controller->showMessage("before");
    controller->internetMode = c.internet;
    if (c.destination) choose(*controller, *c.destination, c.mode);
    else {
      choose(*controller, kPlayer, c.mode);
      // The menu is refilled with an ID that is not in the list. The player is listed but not
      // chosen, so this tests a missing choice and not an empty list.
      controller->destinationID = "gone";
      controller->updateDestinationMenu();
    }
    controller->primaryAction();
    // The records are read off the main thread: wait for what the case
    // expects; a case that expects nothing to happen gets a short settle.
    if (c.inputs) {
      EXPECT_TRUE(eventually([&] { return !offers.empty(); })) << c.what;
    } else if (!c.shown.empty()) {
      EXPECT_TRUE(eventually([&] { return status(*controller) == c.shown; })) << c.what;
    }
    // Runs even after the expected result has come, so that a second offer or a late status
    // message would still be caught by the checks below.
    settle();
    if (c.inputs) {
      ASSERT_EQ(offers.size(), 1u) << c.what;
      EXPECT_EQ(offers[0].destination, *c.destination) << c.what;
      EXPECT_EQ(offers[0].source, "Display 1") << c.what;
      EXPECT_EQ(offers[0].profile, "") << c.what;
      EXPECT_EQ(offers[0].inputs, *c.inputs) << c.what;
      EXPECT_EQ(offers[0].sendNow, c.sendNow) << c.what;
      // A successful offer leaves the status line alone; from here on the request panel does the
      // talking.
      EXPECT_EQ(status(*controller), "before") << c.what;
    } else {
      EXPECT_TRUE(offers.empty()) << c.what;
      EXPECT_EQ(status(*controller), c.shown.empty() ? "before" : c.shown) << c.what;
    }
  }
}

TEST_F(HostWindowCastTest, TheStartStepAsksForTheStreamWithWhatCastSawAndOutlivesTheWindow) {
  prepareLocalAccess();
  const auto record = recordFor(kPlayer.id, 7);
  service->records = {record};
  // Casting sees 7 inputs here, while the start step is later called with 3. The two numbers
  // differ so that the check on the request shows which one was used.
  service->desktopInputs = 7;
  auto controller = make();
  choose(*controller, kPlayer);
  controller->cast();
  ASSERT_TRUE(eventually([&] { return offers.size() == 1; }));
  // The window goes; the shell's panel still starts and hears the outcome.
  controller.reset();
  service->localFailure = smartFailure("scope_denied");
  const auto fence = smart::ZYLSmartFence::make();
  // The optional tells "not answered yet" from "answered"; the pointer inside tells success, which
  // is null, from failure. A bare exception pointer couldn't show the difference between waiting
  // and success.
  std::optional<std::exception_ptr> outcome;
  offers[0].start(fence, 3, [&](std::exception_ptr error) { outcome = error; });
  ASSERT_TRUE(eventually([&] { return outcome.has_value(); }));
  EXPECT_EQ(codeOf(*outcome), "scope_denied");
  ASSERT_TRUE(service->lastLocalRequest);
  const auto& asked = *service->lastLocalRequest;
  // The address and the port come from the chosen destination, while the record travels along as
  // it was read when casting. The record's own address is a different one, so a mix-up would show
  // here.
  EXPECT_EQ(asked.address, kPlayer.address);
  EXPECT_EQ(asked.port, kPlayer.port);
  EXPECT_EQ(asked.expected, record);
  EXPECT_EQ(asked.expectedID, kPlayer.id);
  EXPECT_EQ(asked.expectedSource, service->desktopSource.generation());
  // The inputs are those passed to the step, so a choice narrowed in the panel from 7 to 3 is what
  // reaches the service.
  EXPECT_EQ(asked.inputs, 3);
  EXPECT_EQ(asked.fence, fence);
}

TEST_F(HostWindowCastTest, StoppingLeavesStreamingWhateverTheServiceAnswers) {
  for (const bool stops : {true, false}) {
    const auto controller = make();
    controller->stop();  // nothing bound: nothing happens
    settle();
    EXPECT_EQ(service->count("stopForQuit"), 0);

    HostServiceSnapshot snapshot;
    snapshot.activity = HostServiceSnapshot::Activity{"6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", "Study", "", false};
    // The session to stop is taken from the published snapshot, so this has to happen before the
    // action. Without it the stop ends early, as the call above shows.
    service->publish(snapshot);
    service->quitAnswers = stops;
    // While streaming, the primary action stops instead of casting; the two share one entry point.
    controller->setStreamingUI(true);
    controller->activeProfile = StreamProfile{};
    controller->primaryAction();
    // Checked before the event loop runs, so the button must go off within the action itself. A
    // second click can't send another stop while the answer is outstanding.
    EXPECT_FALSE(controller->stopButton->isEnabled());
    ASSERT_TRUE(eventually([&] { return !controller->streaming; })) << stops;
    EXPECT_EQ(service->stoppedID, snapshot.activity->id);
    EXPECT_FALSE(controller->activeProfile) << stops;
    if (stops) {
      EXPECT_EQ(status(*controller), Tr("mac_status_streaming_stopped"));
      ASSERT_TRUE(controller->localizedStatus);
      EXPECT_EQ(controller->localizedStatus->key, "mac_status_streaming_stopped");
    } else {
      // This text is shown without a catalog key, so no localized status is kept for it. After a
      // clean stop the key is kept and the line can follow a change of language.
      EXPECT_EQ(status(*controller), "Status belum diketahui");
      EXPECT_FALSE(controller->localizedStatus);
    }
    service->publish(HostServiceSnapshot{});
    // The next pass expects a count of 0 for the stop, so it needs a service that hasn't been
    // stopped yet. The controller of this pass still holds the old one until the end of the block.
    service = std::make_shared<ScriptedHostService>();
  }
}

TEST_F(HostWindowCastTest, AFailedDesktopStopSaysTheStatusIsUnknown) {
  const auto controller = make();
  controller->stopDesktopSession();
  settle();
  // Without a target there is no session to name, so the service must not be called at all.
  EXPECT_EQ(service->count("stopDesktopFromUI"), 0);
  controller->desktopSettingsTarget = std::pair<std::string, std::string>{"session-1", "generation-1"};
  service->desktopStops = false;
  // Enabled by hand, because a button that was off from the start would make the next check pass
  // without proving anything.
  controller->desktopStopButton->setEnabled(true);
  controller->stopDesktopSession();
  EXPECT_FALSE(controller->desktopStopButton->isEnabled());
  ASSERT_TRUE(eventually([&] { return status(*controller) == "Status belum diketahui"; }));
}

TEST_F(HostWindowCastTest, ReceiverCredentialsNeedAnAddressAndAFourCharacterCode) {
  const auto controller = make();
  int beeps = 0;
  // The sound is replaced by a counter, which gives one beep for each refused entry and none for a
  // valid one.
  controller->beep = [&] { ++beeps; };
  controller->destinationAddress = " 192.168.1.5\n";
  controller->codeField->setStringValue("abcd");
  // Blanks and the line break around the address are trimmed and the code is turned into capitals,
  // so "abcd" becomes "ABCD".
  EXPECT_EQ(controller->receiverCredentials(), (std::pair<std::string, std::string>{"192.168.1.5", "ABCD"}));
  EXPECT_EQ(beeps, 0);

  controller->codeField->setStringValue("abc");
  EXPECT_EQ(controller->receiverCredentials(), std::nullopt);
  EXPECT_EQ(beeps, 1);
  ASSERT_TRUE(controller->localizedStatus);
  EXPECT_EQ(controller->localizedStatus->key, "mac_status_enter_address_code");

  controller->codeField->setStringValue("abcd");
  // The code is valid this time, so the refusal rests on the blank address alone. Together with
  // the three-character code above, each condition is shown to be enough by itself.
  controller->destinationAddress = "  ";
  EXPECT_EQ(controller->receiverCredentials(), std::nullopt);
  EXPECT_EQ(beeps, 2);
}

TEST_F(HostWindowCastTest, ARegionIsCountedInTheDisplaysPixels) {
  for (const double scale : {2.0, 1.0}) {
    auto display = platform::FakeDisplayService::active(1, 0, 0, 1000, 600);
    // The display measures 1000 by 600 in its own coordinates in both passes; only its pixel count
    // changes, to 2000 by 1200 at scale 2.
    display.pixelsWide = static_cast<std::uint32_t>(1000 * scale);
    display.pixelsHigh = static_cast<std::uint32_t>(600 * scale);
    displays->set({display});
    const auto controller = make();
    choose(*controller, kPlayer, StreamSourceMode::region);
    controller->regionXField->setText("0");
    controller->regionYField->setText("0");
    controller->regionWidthField->setText("1000");
    controller->regionHeightField->setText("500");
    const auto profile = controller->selectedProfile();
    // At scale 2 the region of 1000 by 500 covers 2000 by 1000 pixels. That is more than 1920
    // wide, so both sides shrink by 0.96 to 1920 by 960 and the shape is kept. At scale 1 the 1000
    // by 500 pixels fit and stay as they are.
    EXPECT_EQ(profile.width, scale == 2.0 ? 1920 : 1000) << scale;
    EXPECT_EQ(profile.height, scale == 2.0 ? 960 : 500) << scale;
    // The region itself stays in the display's coordinates at either scale; only the size of the
    // stream is counted in pixels.
    EXPECT_EQ(profile.source.region, (StreamRegion{0, 0, 1000, 500})) << scale;
  }
}

class HostRoleLocalTest : public HostWindowCastTest {
 protected:
  // The codec and identity steps are replaced by empty functions, so building a role loads
  // neither. The role brings its own controller, which tests reach through controller(), and works
  // on the fixture's service.
  std::unique_ptr<ZYLHostRole> role(bool review = false) {
    ZYLHostRole::Dependencies dependencies;
    dependencies.service = service;
    dependencies.prepareCodecs = [] {};
    dependencies.loadIdentity = [] {};
    return std::make_unique<ZYLHostRole>(review, std::move(dependencies));
  }

  // The internet flag sets the address and the authority together, so a lease never mixes the two
  // kinds. The inputs are what the player asked for, not what the host can give.
  static DesktopHostLease lease(const std::string& id, DesktopLeaseState state, bool internet, int inputs) {
    DesktopHostLease made;
    made.requestID = id;
    made.name = "Player " + id;
    made.state = state;
    made.requestedInputs = inputs;
    made.peer.address = internet ? "internet:access" : "192.168.1.40";
    if (internet) made.peer.internet = DesktopInternetAuthority{"access", "{}", 4};
    made.geometry.display = 2;
    made.geometry.width = 1280;
    made.geometry.height = 720;
    return made;
  }
};

TEST_F(HostRoleLocalTest, LocalSessionsArePendingLocalRequestsWithTheInputsAvailableNow) {
  // Each of the last two leases misses one condition: "b" is pending but came over the internet,
  // and "c" is local but already approved. That leaves "a" as the one session to list.
  service->leases = {lease("a", DesktopLeaseState::pending, false, 7), lease("b", DesktopLeaseState::pending, true, 7),
                     lease("c", DesktopLeaseState::approved, false, 7)};
  service->desktopInputs = 3;
  const auto sessions = role()->localSessions();
  ASSERT_EQ(sessions.size(), 1u);
  const auto& expected = service->leases[0];
  EXPECT_EQ(sessions[0], (Json{{"requestId", "a"},
                               {"name", "Player a"},
                               {"address", "192.168.1.40"},
                               {"source", expected.geometry.snapshot()},
                               {"inputs", 3}}));
}

TEST_F(HostRoleLocalTest, AStreamRequestOffersTheRecordsInputsTheHostCanInjectNow) {
  service->desktopInputs = 3;
  std::optional<std::exception_ptr> outcome;
  const auto fence = smart::ZYLSmartFence::make();
  // The record allows 7 and the host has 3, so 3 are asked for. A record carries no port here, so
  // the role supplies 28001 by itself.
  const auto record = recordFor("player-1", 7);
  const auto made = role();
  made->requestLocalStream(record, fence, [&](std::exception_ptr error) { outcome = error; });
  ASSERT_TRUE(eventually([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, nullptr);
  ASSERT_TRUE(service->lastLocalRequest);
  EXPECT_EQ(service->lastLocalRequest->address, record.address);
  EXPECT_EQ(service->lastLocalRequest->port, 28001);
  EXPECT_EQ(service->lastLocalRequest->expected, record);
  EXPECT_EQ(service->lastLocalRequest->inputs, 3);

  service->localFailure = smartFailure("request_ended");
  // Cleared before the second call; the answer of the first would otherwise end the wait at once.
  outcome.reset();
  made->pairLocal("192.168.1.50", fence, [&](std::exception_ptr error) { outcome = error; });
  ASSERT_TRUE(eventually([&] { return outcome.has_value(); }));
  EXPECT_EQ(codeOf(*outcome), "request_ended");
  EXPECT_EQ(service->lastLocalRequest->port, 28001);
  EXPECT_EQ(service->lastLocalRequest->address, "192.168.1.50");
}

TEST_F(HostRoleLocalTest, FailuresPassOnUnchangedAndLocalAccessNeedsPreparing) {
  const auto made = role();
  // The lambda turns a thrown exception into a pointer that codeOf can read. If nothing is thrown
  // it returns null, the code is empty, and the comparison fails as it should.
  EXPECT_EQ(codeOf([&] {
              try {
                made->localAccess();
              } catch (...) {
                return std::current_exception();
              }
              return std::exception_ptr();
            }()),
            "local_not_ready");
  // The role already exists at this point, so it has to ask the service again on each call and may
  // not keep the earlier refusal.
  prepareLocalAccess();
  EXPECT_EQ(made->localAccess(), service->authority);

  service->decideFailure = std::make_exception_ptr(smart::ZYLSmartError("invalid_request", false, 0));
  // The refusal comes from the service and not from the role: the decision is recorded with its
  // request ID although the call throws.
  EXPECT_THROW(made->decideLocalSession("a", true, std::nullopt), smart::ZYLSmartError);
  ASSERT_EQ(service->decisions.size(), 1u);
  EXPECT_EQ(service->decisions[0].request, "a");
  // The user's answer to an internet request that ended meanwhile is dropped.
  EXPECT_NO_THROW(made->internetDecision(nullptr, "b", true));

  service->desktopSourceFailure = smartFailure("desktop_not_ready");
  EXPECT_THROW(made->sourceSnapshot(), smart::ZYLSmartError);
  service->desktopSourceFailure = nullptr;
  EXPECT_EQ(made->sourceSnapshot(), service->desktopSource.snapshot());
}

TEST_F(HostRoleLocalTest, TheSearchForDestinationsWaitsOutAStream) {
  const auto made = role();
  // Lets the work queued while the role was built finish before the searches are counted.
  settle();
  int searches = 0;
  made->setFindDevices([&] { ++searches; });
  // Both ways to start a search are tried in both states. While streaming neither may run;
  // afterwards each runs once, which gives 2.
  made->controller().setStreamingUI(true);
  made->refreshLocalDiscovery();
  made->controller().discoverTV();
  EXPECT_EQ(searches, 0);
  made->controller().setStreamingUI(false);
  made->refreshLocalDiscovery();
  made->controller().discoverTV();
  EXPECT_EQ(searches, 2);

  // A role built with the flag set doesn't search even though no stream is running, so the count
  // stays at 2.
  const auto reviewed = role(true);
  reviewed->setFindDevices([&] { ++searches; });
  reviewed->refreshLocalDiscovery();
  EXPECT_EQ(searches, 2);
}

TEST_F(HostRoleLocalTest, NewDestinationsKeepTheAddressUnlessTheChosenOneIsListed) {
  const auto made = role();
  auto& controller = made->controller();
  // The chosen ID is missing from the first list, so the address entered by hand stays. The second
  // list contains it, and then the address and the picker follow the listed destination.
  controller.destinationID = kPlayer.id;
  controller.destinationAddress = "192.168.1.99";
  made->destinations({kTelevision});
  EXPECT_EQ(controller.destinationAddress, "192.168.1.99");
  EXPECT_EQ(controller.destinations, std::vector<ZYLHostDestination>{kTelevision});
  made->destinations({kTelevision, kPlayer});
  EXPECT_EQ(controller.destinationAddress, kPlayer.address);
  EXPECT_EQ(controller.destinationPicker->currentText().toStdString(), kPlayer.name);
}

TEST_F(HostRoleLocalTest, TheMainWindowStreamsAfterAScriptedSessionStart) {
  prepareLocalAccess();
  service->records = {recordFor(kPlayer.id, 3)};
  const auto made = role();
  QMainWindow main;
  main.setCentralWidget(made->mainView());
  // The view is placed in the window first; then the role is attached to that same window.
  made->attach(&main, nullptr);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  std::optional<std::exception_ptr> outcome;
  // The shell's panel sends at once with what it was offered.
  made->setOpenLocalRequest([&](const ZYLHostDestination&, const std::string&, const std::string&, int inputs, bool,
                                ZYLHostRole::LocalRequestStart start) {
    start(smart::ZYLSmartFence::make(), inputs, [&](std::exception_ptr error) { outcome = error; });
  });
  auto& controller = made->controller();
  choose(controller, kPlayer);
  controller.primaryAction();
  ASSERT_TRUE(eventually([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, nullptr);
  // The player connects and the service reports the session.
  HostServiceSnapshot snapshot;
  snapshot.activity = HostServiceSnapshot::Activity{"6f1c2b9e-0d4a-4c3b-9a8e-7f6d5c4b3a21", kPlayer.name,
                                                    kPlayer.address, false};
  // The snapshot goes first, so that the activity is already known when the session is reported as
  // started. The window then turns to streaming by way of the event loop, hence the wait.
  service->publish(snapshot);
  service->onSessionStarted();
  ASSERT_TRUE(eventually([&] { return controller.streaming; }));
  EXPECT_TRUE(controller.stopButton->isEnabled());
  test::saveScreenshot(main.grab().toImage(), "host-window-streaming");
}

}  // namespace
}  // namespace zyl::host
