/*
 * Drives a real HostWindowController in Qt against a scripted host service and a synthetic audio
 * system, then reads its labels, popups and buttons to check what the window shows and which
 * controls it allows. A test builds the window with make(), changes the shared service object or
 * the controller's own fields, triggers an update and compares the result. Engine telemetry
 * arrives asynchronously, so a change to the script needs the ask, wait and ask-again sequence of
 * refresh() before it is visible. The other checks call one update method directly and look at the
 * widgets straight after it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>

#include <chrono>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/permissions.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/main_window_refresh.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"

namespace zyl::host {
namespace {

using test::ScriptedHostService;
using Tuning = StreamEncoderTuning;

// Grants every permission asked for here, so a disabled control in these tests has to come from
// the state the test set up and not from a refused permission.
struct FakePermissions final : platform::Permissions {
  bool screenCapturePreflight() override { return true; }
  bool accessibilityTrusted() override { return true; }
  bool microphoneAuthorized() override { return true; }
};

// The uid is built from the name, so "Speakers" gets "uid-Speakers". Two devices in one test
// therefore need different names as well as different ids to count as distinct.
platform::SyntheticAudioSystem::Device output(std::uint32_t id, const std::string& name) {
  platform::SyntheticAudioSystem::Device device;
  device.record.id = id;
  device.record.uid = "uid-" + name;
  device.record.name = name;
  device.record.outputChannels = 2;
  device.record.nominalSampleRate = 48000;
  return device;
}

std::string toneOf(const QLabel* label) { return label->property("zylTone").toString().toStdString(); }
std::string shown(const QLabel* label) { return label->text().toStdString(); }

// Popup entries are switched off one by one in the item model, which QComboBox::isEnabled does not
// reveal. A missing row or another kind of model also gives false, so an expected false proves
// more when a neighbouring row is expected to be true.
bool itemEnabled(const QComboBox* popup, int index) {
  const auto* model = qobject_cast<const QStandardItemModel*>(popup->model());
  return model && model->item(index) && model->item(index)->isEnabled();
}

// Leaves the remaining descriptor fields at their defaults. Tests put the result straight into
// sourceItems, because the source callback given by make() returns an empty list.
StreamSourceDescriptor display(std::uint32_t id, const std::string& title) {
  StreamSourceDescriptor source;
  source.displayID = id;
  source.title = title;
  return source;
}

// GoogleTest builds a new fixture for each test, so the service, audio system and tuning callback
// start fresh. The controller is a local of the test body and is destroyed before these members,
// which matters because its tuning callback holds the fixture's this pointer.
class HostWindowRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    HostLocalization::select(HostLanguagePreference::english);
    // A stored engine choice would outlive a test. Without it the window starts from its default,
    // which the "ZYL Native Engine" profile text in the dashboard test depends on.
    platform::UserDefaults::standard().remove(std::string(kStreamEngineKey));
    service->telemetry.backend = "FFmpeg libx264 software";
  }
  // The selected language is static state shared by the whole process, so English must not leak
  // into tests that run later and compare Indonesian text.
  void TearDown() override { HostLocalization::select(HostLanguagePreference::indonesian); }

  std::unique_ptr<HostWindowController> make() {
    HostWindowController::System system{permissions, audio, nullptr};
    system.sources = [](StreamSourceMode) { return std::vector<StreamSourceDescriptor>{}; };
    // The lambda looks up the tunings member at the time of the call instead of copying it. A test
    // can therefore assign a new function after make() and the same controller will use it for its
    // next question.
    system.tunings = [this](StreamVideoCodec codec, StreamEncoderMode) { return tunings(codec); };
    return std::make_unique<HostWindowController>(service, true, std::move(system));
  }
  // Lets the scripted answers (next main-queue turns) arrive.
  static void settle() {
    // Five waits of 10 ms keep the event loop turning for about 50 ms. Nothing here checks that an
    // answer came, so the scripted replies have to fit within that time.
    for (int i = 0; i < 5; ++i) QTest::qWait(10);
  }
  // Two refreshes: the first asks, the second shows the answers. Answers
  // still out from before arrive first.
  static void refresh(HostWindowController& controller) {
    settle();
    controller.refreshState();
    settle();
    controller.refreshState();
  }
  // Only the engine name and the smart flag are set, and the rest of the snapshot keeps its
  // defaults. Telemetry is a separate channel that tests write through service->telemetry.
  void publish(std::string engine, bool smartStreaming) {
    HostServiceSnapshot snapshot;
    snapshot.desktopEngineName = std::move(engine);
    snapshot.smartStreaming = smartStreaming;
    service->publish(std::move(snapshot));
  }

  // The controller receives this same object through make(), so changing a field here changes what
  // its next question returns, and calls lists what it has asked for.
  std::shared_ptr<ScriptedHostService> service = std::make_shared<ScriptedHostService>();
  std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
  std::shared_ptr<platform::SyntheticAudioSystem> audio = std::make_shared<platform::SyntheticAudioSystem>();
  // By default all four tunings are offered for whatever codec is asked about, so the encoder
  // places no limit on the tuning popup unless a test replaces this function.
  std::function<std::set<Tuning>(StreamVideoCodec)> tunings = [](StreamVideoCodec) {
    return std::set<Tuning>{Tuning::automatic, Tuning::lowestLatency, Tuning::balanced, Tuning::quality};
  };
};

// The same telemetry numbers are fed to each case, and only the engine and its state decide
// whether they appear. The smart engine reads "Streaming" although the worker state is "ready",
// and its six metrics stay dashes. The native engine shows numbers once its state is "streaming":
// 59.94 becomes "59.9", 3 becomes "3.0", and 1920 by 1080 becomes "1920×1080".
TEST_F(HostWindowRefreshTest, TheDashboardFollowsTheEngineInUse) {
  struct Case {
    const char* name;
    std::string engine;
    bool smartStreaming;
    std::string state;
    std::string shownEngine;
    std::vector<std::string> metrics;
    std::string phase, tone;
  };
  const std::vector<Case> cases = {
      {"native error, idle", "ZYL Native Engine", false, "error", "Engine error", std::vector<std::string>(6, "—"),
       Tr("mac_phase_ready"), "green"},
      {"smart streaming", "ZYL Smart Engine", true, "ready", "Streaming", std::vector<std::string>(6, "—"),
       Tr("mac_phase_ready"), "green"},
      {"native streaming", "ZYL Native Engine", false, "streaming", "Streaming",
       {"59.9", "19.5", "3.0", "4.0", "—", "1920×1080"}, Tr("mac_phase_live"), "accent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own window, but the service is shared and keeps its telemetry from the
    // case before. That is why the loop writes every field it depends on again.
    const auto controller = make();
    publish(c.engine, c.smartStreaming);
    service->telemetry.state = c.state;
    service->telemetry.width = 1920;
    service->telemetry.height = 1080;
    service->telemetry.receiverFPS = 59.94;
    service->telemetry.mediaBitrateMbps = 19.5;
    service->telemetry.rttMs = 3;
    service->telemetry.encodeAverageMs = 4;
    refresh(*controller);
    const auto& snapshot = controller->hostDashboardState;
    EXPECT_EQ(snapshot.engine, c.shownEngine);
    EXPECT_EQ(snapshot.encoder, "FFmpeg libx264 software");
    EXPECT_EQ(snapshot.metrics, c.metrics);
    EXPECT_EQ(snapshot.capabilities[0], "FFmpeg libx264 software");
    // The profile line names the native engine in the smart case too. It does not follow the
    // published engine name, unlike the engine field checked above.
    EXPECT_EQ(snapshot.profile, "ZYL Native Engine · — · 60 FPS");
    EXPECT_FALSE(snapshot.stopAvailable);
    EXPECT_EQ(shown(controller->phaseLabel), c.phase);
    EXPECT_EQ(toneOf(controller->phaseLabel), c.tone);
    // The expected text comes from the same formatter, so this checks that the label shows the
    // current telemetry, while the wording of the panel can change without touching this test.
    EXPECT_EQ(shown(controller->telemetryLabel), telemetryPanel(service->telemetry));
  }
}

TEST_F(HostWindowRefreshTest, ASilentWorkerNeverHoldsTheWindowAndLeavesTheLastValues) {
  const auto controller = make();
  service->telemetry.state = "streaming";
  service->telemetry.rttMs = 7;
  refresh(*controller);
  const auto panel = shown(controller->telemetryLabel);
  // Confirms that the saved panel holds a real reading. If it were still empty, the later
  // comparison for an unchanged panel would pass without proving anything.
  ASSERT_NE(panel.find("RTT 7.0 ms"), std::string::npos);

  service->engineAnswers = false;
  // A value that differs clearly from 7, so an answer that slipped through would change both the
  // panel and the metric checked at the end.
  service->telemetry.rttMs = 99;
  const auto asked = [&] { return std::count(service->calls.begin(), service->calls.end(), "engineTelemetry"); };
  // Counted after refresh(), whose last step is itself a refreshState. Questions asked while the
  // worker still answered are therefore already in this number.
  const auto before = asked();
  for (int tick = 0; tick < 20; ++tick) {
    const auto start = std::chrono::steady_clock::now();
    controller->refreshState();
    // Held by the silent worker, a refresh would take its whole wait; a
    // loaded machine still returns well within this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << tick;
    QTest::qWait(1);
  }
  // One question stays out; nothing piles up behind it.
  EXPECT_EQ(asked(), before + 1);
  EXPECT_EQ(shown(controller->telemetryLabel), panel);
  EXPECT_EQ(controller->hostDashboardState.metrics[2], "7.0");
}

// Walks one window through idle, connecting and live, using only what the worker reports. The
// order matters, because the later checks rely on the streaming flag that the first refresh set.
TEST_F(HostWindowRefreshTest, AConfiguredWorkerSessionMovesTheIdleWindowIntoStreaming) {
  const auto controller = make();
  service->configuredSession = true;
  refresh(*controller);
  EXPECT_TRUE(controller->streaming);
  EXPECT_EQ(shown(controller->phaseLabel), Tr("mac_phase_connecting"));
  EXPECT_EQ(controller->castButton->text().toStdString(), Tr("mac_stop_streaming"));
  EXPECT_TRUE(controller->hostDashboardState.stopAvailable);

  // The refresh never moves it back; the worker's stream makes it live.
  service->configuredSession = false;
  refresh(*controller);
  EXPECT_TRUE(controller->streaming);
  EXPECT_EQ(shown(controller->phaseLabel), Tr("mac_phase_connecting"));
  service->telemetry.state = "streaming";
  refresh(*controller);
  EXPECT_EQ(shown(controller->phaseLabel), Tr("mac_phase_live"));

  // A benchmark only turns it yellow.
  controller->benchmarkingTV = true;
  // The worker state drops back from "streaming" to "ready", yet the phase must still read live
  // while the benchmark flag is set. Only the tone of the label changes.
  service->telemetry.state = "ready";
  refresh(*controller);
  EXPECT_EQ(shown(controller->phaseLabel), Tr("mac_phase_live"));
  EXPECT_EQ(toneOf(controller->phaseLabel), "yellow");
}

// Checks the two conditions separately: first an unavailable backend in an idle window, then a
// ready backend, then the same ready backend with streaming on. The tooltip carries the backend's
// own summary, so the user can see why the button is off.
TEST_F(HostWindowRefreshTest, TheGamepadButtonNeedsAReadyBackendAndAnIdleWindow) {
  const auto controller = make();
  service->gamepads = MacGamepadBackendStatus::unavailable("Engine belum aktif");
  refresh(*controller);
  EXPECT_FALSE(controller->mainGamepadButton->isEnabled());
  EXPECT_EQ(controller->mainGamepadButton->toolTip().toStdString(), service->gamepads.dashboardSummary());
  service->gamepads = MacGamepadBackendStatus::ready();
  refresh(*controller);
  EXPECT_TRUE(controller->mainGamepadButton->isEnabled());
  controller->setStreamingUI(true);
  refresh(*controller);
  EXPECT_FALSE(controller->mainGamepadButton->isEnabled());
}

TEST_F(HostWindowRefreshTest, ANewOutputDeviceReloadsTheAudioMenuOnce) {
  audio->addDevice(output(1, "Speakers"));
  const auto controller = make();
  // The device list is filled in asynchronously. The second device may only be added once the
  // first list has arrived, or the window could pick up both at once and there would be no reload
  // to observe.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->audioPopup->count() == 1; }));
  audio->addDevice(output(2, "Headphones"));
  int changes = 0;
  // Connected after the first fill, so the counter sees only changes caused by the reload and by
  // the refreshes after it.
  QObject::connect(controller->audioPopup, &QComboBox::currentIndexChanged, [&] { ++changes; });
  controller->refreshState();
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->audioPopup->count() == 2; }));
  EXPECT_EQ(controller->audioOutputs.size(), 2u);
  // Clearing and refilling a combo box can emit more than one index change, so the count reached
  // is taken as a baseline. Three more refreshes with 100 ms between them must then add nothing to
  // it.
  const int reloaded = changes;
  for (int tick = 0; tick < 3; ++tick) {
    controller->refreshState();
    QTest::qWait(100);
  }
  EXPECT_EQ(changes, reloaded);
}

TEST_F(HostWindowRefreshTest, DesktopSessionsFillTheSessionLineAndTheStopButton) {
  const auto controller = make();
  // Builds an approved lease. Only an authorized one gets a session and generation, derived from
  // its name: "Laptop" gives "s-Laptop" and "g-Laptop", the pair that desktopSettingsTarget must
  // later hold.
  const auto lease = [](std::string name, bool authorized, bool stopping, bool audio) {
    DesktopHostLease made;
    made.name = std::move(name);
    made.peer.address = "192.0.2.7";
    made.state = DesktopLeaseState::approved;
    if (authorized) {
      made.authorization = DesktopEngineAuthorization{};
      made.authorization->session = "s-" + made.name;
      made.authorization->generation = "g-" + made.name;
    }
    made.stopping = stopping;
    made.audio = audio;
    return made;
  };
  service->leases = {lease("Laptop", true, true, true), lease("Tablet", false, false, false)};
  service->onDesktopChanged();
  // Neither lease counts as connected: Laptop is authorized but stopping, and Tablet has no
  // authorization. Laptop still supplies the peer name, the status line and the settings target,
  // while the stop button stays off because its session is already ending.
  EXPECT_EQ(controller->hostDashboardState.connected, 0);
  EXPECT_EQ(controller->hostDashboardState.peer, "Laptop");
  EXPECT_EQ(shown(controller->desktopStatusLabel), "Laptop · 192.0.2.7 · Status belum diketahui");
  EXPECT_EQ(shown(controller->receiverSummaryLabel), "Laptop · 192.0.2.7 · Status belum diketahui");
  EXPECT_EQ(controller->desktopSettingsTarget, std::make_pair(std::string("s-Laptop"), std::string("g-Laptop")));
  EXPECT_FALSE(controller->desktopStopButton->isEnabled());

  service->leases = {lease("Desk", true, false, false)};
  service->onDesktopChanged();
  EXPECT_EQ(controller->hostDashboardState.connected, 1);
  EXPECT_EQ(shown(controller->desktopStatusLabel), "Desk · 192.0.2.7 · Layar");
  EXPECT_TRUE(controller->desktopStopButton->isEnabled());

  // Gone: the summary keeps its last line.
  service->leases.clear();
  service->onDesktopChanged();
  EXPECT_EQ(shown(controller->desktopStatusLabel), "Belum ada sesi");
  EXPECT_EQ(shown(controller->receiverSummaryLabel), "Desk · 192.0.2.7 · Layar");
  EXPECT_FALSE(controller->desktopSettingsTarget.has_value());
  EXPECT_FALSE(controller->desktopStopButton->isEnabled());
  EXPECT_EQ(controller->hostDashboardState.peer, "No active sessions");
}

TEST_F(HostWindowRefreshTest, StreamingAndTheEmulatorGateTheControls) {
  const auto controller = make();
  controller->sourceItems = {display(1, "Desktop utama · 1280×720")};
  controller->setStreamingUI(true);
  EXPECT_TRUE(controller->stopButton->isEnabled());
  EXPECT_TRUE(controller->castButton->isEnabled());
  EXPECT_TRUE(controller->cursorToggle->isEnabled());
  EXPECT_TRUE(controller->recoveryTestButton->isEnabled());
  EXPECT_TRUE(controller->audioAnalysisButton->isEnabled());
  EXPECT_FALSE(controller->sourcePopup->isEnabled());
  EXPECT_FALSE(controller->sourceModePopup->isEnabled());
  EXPECT_FALSE(controller->codeField->isEnabled());
  EXPECT_FALSE(controller->encoderTuningPopup->isEnabled());
  // A benchmark takes the cast button away even during streaming, where it otherwise works as the
  // stop button. The flag has no effect on the widgets until setStreamingUI runs again.
  controller->benchmarkingTV = true;
  controller->setStreamingUI(true);
  EXPECT_FALSE(controller->castButton->isEnabled());
  controller->benchmarkingTV = false;

  controller->emulatorToggle->setChecked(true);
  controller->setStreamingUI(false);
  EXPECT_EQ(controller->castButton->text().toStdString(), Tr("mac_start_streaming"));
  EXPECT_FALSE(controller->stopButton->isEnabled());
  EXPECT_TRUE(controller->sourcePopup->isEnabled());
  // The source popup stays usable in emulator mode, but these controls do not. They have different
  // widget types, so the list names QWidget* explicitly to hold them together.
  for (QWidget* control : std::initializer_list<QWidget*>{controller->codecPopup, controller->encoderModePopup,
                                                          controller->destinationPicker, controller->benchmarkButton,
                                                          controller->stabilityButton, controller->cursorToggle,
                                                          controller->encoderTuningPopup}) {
    EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
  }
  controller->updateRouteDescription();
  EXPECT_EQ(shown(controller->hostRouteLabel), "ADB: 28000 → TV · TV → 48300/48301 Linux");
}

TEST_F(HostWindowRefreshTest, VideoItemsAreEnabledThroughTheModelWithoutChangingASelection) {
  const auto controller = make();
  controller->codecPopup->setCurrentIndex(1);  // HEVC
  controller->updateVideoControls();
  EXPECT_FALSE(itemEnabled(controller->chromaSamplingPopup, 1));
  EXPECT_TRUE(itemEnabled(controller->colorRangePopup, 1));

  // 4:4:4 chosen while on H.264: HEVC's item goes, nothing is reselected.
  controller->codecPopup->setCurrentIndex(0);
  controller->chromaSamplingPopup->setCurrentIndex(1);
  controller->updateVideoControls();
  EXPECT_FALSE(itemEnabled(controller->codecPopup, 1));
  EXPECT_TRUE(itemEnabled(controller->codecPopup, 0));
  EXPECT_EQ(controller->chromaSamplingPopup->currentIndex(), 1);

  // A window source leaves the display popups.
  controller->sourceModePopup->setCurrentIndex(2);
  // Index 1 stays selected through both updates below, so the source mode is the only difference
  // between the display popups being off and the refresh popup coming back on.
  controller->displayConfigurationPopup->setCurrentIndex(1);
  controller->updateVideoControls();
  EXPECT_FALSE(controller->displayConfigurationPopup->isEnabled());
  EXPECT_FALSE(controller->displayRefreshPopup->isEnabled());
  EXPECT_FALSE(controller->restoreDisplayToggle->isEnabled());
  controller->sourceModePopup->setCurrentIndex(0);
  controller->updateVideoControls();
  EXPECT_TRUE(controller->displayRefreshPopup->isEnabled());
}

TEST_F(HostWindowRefreshTest, TuningsFollowTheEncoderAndAreAskedOncePerCodecAndMode) {
  int asked = 0;
  // Installed before make(), so questions asked during construction are counted too.
  tunings = [&](StreamVideoCodec codec) {
    ++asked;
    if (codec == StreamVideoCodec::hevc) return std::set<Tuning>{Tuning::automatic, Tuning::balanced};
    return std::set<Tuning>{Tuning::automatic, Tuning::lowestLatency, Tuning::balanced};
  };
  const auto controller = make();
  controller->codecPopup->setCurrentIndex(2);  // automatic: both must offer it
  controller->encoderTuningPopup->setCurrentIndex(1);
  controller->updateVideoControls();
  // The automatic codec offers only what both codecs support. HEVC gives automatic and balanced,
  // the other codec adds lowestLatency, and the overlap is automatic and balanced. Row 1 is
  // therefore disabled, and since it was the selected one, the popup falls back to row 0.
  EXPECT_FALSE(itemEnabled(controller->encoderTuningPopup, 1));
  EXPECT_TRUE(itemEnabled(controller->encoderTuningPopup, 2));
  EXPECT_EQ(controller->encoderTuningPopup->currentIndex(), 0);
  EXPECT_TRUE(controller->encoderTuningPopup->isEnabled());
  const int askedOnce = asked;
  controller->setStreamingUI(false);
  controller->codecPopup->setCurrentIndex(1);
  controller->updateVideoControls();
  // HEVC was already asked about while the codec was automatic, so selecting it alone in the same
  // encoder mode has to use the remembered answer.
  EXPECT_EQ(asked, askedOnce);

  tunings = [&](StreamVideoCodec) { return std::set<Tuning>{Tuning::automatic}; };
  // Another encoder mode has no remembered answer, so the new function is consulted. With
  // automatic as the only tuning there is nothing to choose, and the whole popup is disabled.
  controller->encoderModePopup->setCurrentIndex(2);
  controller->updateVideoControls();
  EXPECT_FALSE(controller->encoderTuningPopup->isEnabled());
}

TEST_F(HostWindowRefreshTest, TheCastNeedsALocalDestinationAndASource) {
  const auto controller = make();
  controller->sourceItems = {display(1, "Desktop utama · 1280×720")};
  controller->sourcePopup->clear();
  controller->sourcePopup->addItem("Desktop utama · 1280×720");
  // The last field separates the two entries: false for tv-1, which must leave the button off, and
  // true for mac-1, which turns it on. The source is the same for both, so only the destination
  // can decide.
  controller->destinations = {{"tv-1", "Living room", "192.0.2.20", 28001, false},
                              {"mac-1", "Studio", "192.0.2.21", 28001, true}};
  for (const auto& [id, enabled] : std::vector<std::pair<std::string, bool>>{{"tv-1", false}, {"mac-1", true}}) {
    controller->destinationID = id;
    controller->updateDestinationMenu();
    controller->updatePrimaryActionAvailability();
    EXPECT_EQ(controller->castButton->isEnabled(), enabled) << id;
  }
}

TEST_F(HostWindowRefreshTest, DescriptionLabelsAndTheReceiverArm) {
  const auto controller = make();
  controller->destinationAddress = " not an address ";
  controller->updateRouteDescription();
  EXPECT_EQ(shown(controller->hostRouteLabel), "IP Linux: —");
  controller->destinationAddress = "127.0.0.1";
  controller->updateRouteDescription();
  EXPECT_EQ(shown(controller->hostRouteLabel), "IP Linux: 127.0.0.1");
  controller->volumeSlider->setValue(37);
  controller->updateVolumeDescription();
  EXPECT_EQ(shown(controller->volumeLabel), "37%");
  controller->updateQualityDescription();
  EXPECT_EQ(shown(controller->qualityLabel), Tr("mac_waiting_for_source"));

  // Before the host started nothing is armed; without a source the arm is cleared.
  service->calls.clear();
  controller->armReceiverSelection();
  EXPECT_TRUE(service->calls.empty());
  controller->hostEngineStarted = true;
  controller->armReceiverSelection();
  EXPECT_EQ(service->calls, (std::vector<std::string>{"clearPassiveArm", "disarmReceiverIfIdle"}));
  controller->sourceItems = {display(1, "Desktop utama · 1280×720")};
  // Qt selects row 0 when an item is added to an empty combo box, so the popup now points at the
  // matching entry of sourceItems and a source counts as chosen.
  controller->sourcePopup->clear();
  controller->sourcePopup->addItem("Desktop utama · 1280×720");
  service->calls.clear();
  controller->armReceiverSelection();
  EXPECT_EQ(service->calls, (std::vector<std::string>{"armForReceiver"}));
  controller->updateQualityDescription();
  EXPECT_EQ(shown(controller->qualityLabel), "Desktop utama · 1280×720");
}

}  // namespace
}  // namespace zyl::host
