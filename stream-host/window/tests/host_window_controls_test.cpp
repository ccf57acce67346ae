// The main window's controls, menus, status line, indicators and the
// diagnostics window, driven as a user drives them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/host_name.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/service/application_settings.hpp"
#include "stream-host/window/access_code_view.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/menu_position.hpp"
#include "stream-host/window/style_views.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

using test::ScriptedHostService;
using Tone = HostWindowController::Tone;

// Holds the permission answers as plain fields, so a test can change one between two refreshes of
// the same controller. All start as granted, so a test that sets nothing runs with full
// permissions.
struct FakePermissions final : platform::Permissions {
  bool screen = true;
  bool accessibility = true;
  bool microphone = true;
  bool screenCapturePreflight() override { return screen; }
  bool accessibilityTrusted() override { return accessibility; }
  bool microphoneAuthorized() override { return microphone; }
};

// Makes a stereo 48 kHz output whose uid is "uid-" followed by its name. The cases with a stored
// device rely on that pattern: "uid-Gamma" finds the device named Gamma, and "uid-Omega" finds
// none.
platform::SyntheticAudioSystem::Device output(std::uint32_t id, const std::string& name) {
  platform::SyntheticAudioSystem::Device device;
  device.record.id = id;
  device.record.uid = "uid-" + name;
  device.record.name = name;
  device.record.outputChannels = 2;
  device.record.nominalSampleRate = 48000;
  return device;
}

// Looks the key up in the language selected at the moment of the call. Expected texts must
// therefore be built after the language is chosen; a table filled earlier keeps the old words.
QString tr(std::string_view key) { return QString::fromStdString(Tr(key)); }
// Reads the tone back from the label's dynamic property. A label that never received a tone gives
// an empty string, which matches none of the expected names.
std::string toneOf(const QLabel* label) { return label->property("zylTone").toString().toStdString(); }

class HostWindowControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::testApplication();
    HostLocalization::select(HostLanguagePreference::indonesian);
    // The chosen output is kept in the user defaults, which outlive a test. A uid left there by
    // another test would change which device the audio menu selects.
    platform::UserDefaults::standard().remove("audioOutputUID");
  }
  // Puts back the state that outlives a controller. The hook matters most: a test may store a
  // lambda in it that refers to the test's local variables, which are gone by now.
  void TearDown() override {
    platform::UserDefaults::standard().remove("audioOutputUID");
    HostWindowController::privacyPaneHook() = nullptr;
    HostLocalization::select(HostLanguagePreference::indonesian);
    apply(HostAppearancePreference::light);
  }
  // Builds in review mode, so no timer or search changes the widgets between two checks. The
  // controller receives the audio pointer as it is at this call, so a test that replaces the
  // fixture's audio system has to do so first.
  std::unique_ptr<HostWindowController> make() {
    return std::make_unique<HostWindowController>(service, true, HostWindowController::System{permissions, audio, nullptr});
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(20);
  }
  static QStringList entries(const QComboBox* popup) {
    QStringList out;
    for (int i = 0; i < popup->count(); ++i) out << popup->itemText(i);
    return out;
  }

  std::shared_ptr<ScriptedHostService> service = std::make_shared<ScriptedHostService>();
  std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
  std::shared_ptr<platform::SyntheticAudioSystem> audio = std::make_shared<platform::SyntheticAudioSystem>();
};

// The picker looks for the destination whose id equals destinationID. If none matches, a "no
// device" entry is added at the end and selected: two devices and "tv-9" give three entries and
// index 2, while "tv-2" gives two entries and index 1.
TEST_F(HostWindowControlsTest, TheDestinationMenuSelectsTheChosenDeviceOrATrailingNoDevice) {
  const ZYLHostDestination living{"tv-1", "Living room", "192.168.1.20", 8080, false};
  const ZYLHostDestination bedroom{"tv-2", "Bedroom", "192.168.1.21", 8080, false};
  struct Case {
    const char* name;
    std::vector<ZYLHostDestination> destinations;
    std::string id;
    QStringList entries;
    int selected;
  };
  const std::vector<Case> cases = {
      {"none", {}, "", {tr("mac_no_device")}, 0},
      {"unmatched", {living, bedroom}, "tv-9", {"Living room", "Bedroom", tr("mac_no_device")}, 2},
      {"matched", {living, bedroom}, "tv-2", {"Living room", "Bedroom"}, 1},
  };
  // One controller goes through all the cases, so the menu has to be rebuilt on each update;
  // entries added to the old ones would fail from the second case on.
  const auto controller = make();
  for (const auto& c : cases) {
    controller->destinations = c.destinations;
    controller->destinationID = c.id;
    controller->updateDestinationMenu();
    EXPECT_EQ(entries(controller->destinationPicker), c.entries) << c.name;
    EXPECT_EQ(controller->destinationPicker->currentIndex(), c.selected) << c.name;
  }
  // Each destination's entry carries it and shows its address as a tooltip.
  EXPECT_EQ(controller->destinationPicker->itemData(1).value<ZYLHostDestination>(), bedroom);
  // Index 1 is still Bedroom from the last case in the table, so the order of the cases matters to
  // these two checks.
  EXPECT_EQ(controller->destinationPicker->itemData(1, Qt::ToolTipRole).toString(), "192.168.1.21");
}

// The default output is listed first with a " · default" mark, and the others follow by name. A
// stored or chosen device is found again by identity; if it is unknown, the first entry is
// selected. With no outputs the menu holds one placeholder and is disabled.
TEST_F(HostWindowControlsTest, ReloadingTheOutputsKeepsTheChosenDevice) {
  struct Case {
    const char* name;
    std::vector<std::string> devices;  // ids 1, 2, 3… in this order
    std::optional<std::uint32_t> defaultDevice;
    std::optional<std::string> stored;
    // Runs after the first list has been shown and is followed by a reload. Null means that the
    // first list is already the one to check.
    std::function<void(HostWindowController&, platform::SyntheticAudioSystem&)> change;
    QStringList entries;
    int selected;
    bool enabled;
    QString summary;
  };
  const auto automatic = tr("automatic");
  const std::vector<Case> cases = {
      {"the second of three after a reorder",
       {"Beta", "Delta", "Gamma"},
       1u,
       std::nullopt,
       [](HostWindowController& c, platform::SyntheticAudioSystem& system) {
         // The first list is Beta, Delta, Gamma, so index 1 is Delta. Once Gamma is the default
         // the order is Gamma, Beta, Delta, and Delta must be found at index 2; a selection kept
         // by index would have moved to Beta.
         c.audioPopup->setCurrentIndex(1);  // Delta
         system.setDefaultOutput(3u);       // Gamma moves to the front
       },
       {"Gamma · default", "Beta", "Delta"},
       2,
       true,
       "Delta · " + automatic},
      {"no default and nothing wanted", {"Beta", "Alpha"}, std::nullopt, std::nullopt, nullptr, {"Alpha", "Beta"}, 0,
       true, "Alpha · " + automatic},
      {"a stored device", {"Beta", "Alpha", "Gamma"}, 1u, "uid-Gamma", nullptr,
       {"Beta · default", "Alpha", "Gamma"}, 2, true, "Gamma · " + automatic},
      {"an unknown stored device", {"Beta", "Alpha"}, 1u, "uid-Omega", nullptr, {"Beta · default", "Alpha"}, 0, true,
       "Beta · " + automatic},
      {"no device", {}, std::nullopt, std::nullopt, nullptr, {tr("mac_default_macos")}, 0, false,
       tr("mac_default_audio_missing")},
      {"while streaming",
       {"Beta"},
       1u,
       std::nullopt,
       [](HostWindowController& c, platform::SyntheticAudioSystem&) { c.streaming = true; },
       {"Beta · default"},
       0,
       false,
       "Beta · " + automatic},
      {"a surround layout",
       {"Beta"},
       1u,
       std::nullopt,
       [](HostWindowController& c, platform::SyntheticAudioSystem&) { c.audioLayoutPopup->setCurrentIndex(2); },
       {"Beta · default"},
       0,
       true,
       "Beta · Surround 5.1"},
      {"a layout index above 3",
       {"Beta"},
       1u,
       std::nullopt,
       [](HostWindowController& c, platform::SyntheticAudioSystem&) {
         // The layout menu has four entries, 0 to 3, so the added one lands at index 4 and stands
         // for no layout. The summary then uses the automatic wording.
         c.audioLayoutPopup->addItem("later layout");
         c.audioLayoutPopup->setCurrentIndex(4);
       },
       {"Beta · default"},
       0,
       true,
       "Beta · " + automatic},
  };
  for (const auto& c : cases) {
    // A new audio system for each case keeps devices and the default from piling up. It has to be
    // in place before make(), which passes the current pointer on.
    audio = std::make_shared<platform::SyntheticAudioSystem>();
    // Ids follow the position in the list, starting at 1, so a default of 1 means the first name
    // in the case, whatever its place in the sorted menu.
    for (std::size_t i = 0; i < c.devices.size(); ++i) audio->addDevice(output(static_cast<std::uint32_t>(i + 1), c.devices[i]));
    audio->setDefaultOutput(c.defaultDevice);
    // Written before the controller is built, because the first list shown already selects by the
    // stored uid. The other branch removes a uid that the case before may have stored.
    if (c.stored) platform::UserDefaults::standard().set("audioOutputUID", *c.stored);
    else platform::UserDefaults::standard().remove("audioOutputUID");
    const auto controller = make();
    // The list is read off the main thread: it shows when the answer comes.
    QSignalSpy shown(controller.get(), &HostWindowController::audioOutputsShown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; })) << c.name;
    if (c.change) {
      c.change(*controller, *audio);
      controller->reloadAudioOutputs();
      // The same spy keeps counting, so 2 stands for the answer to the reload. Waiting for 1 again
      // would pass at once, on the old list.
      ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; })) << c.name;
    }
    EXPECT_EQ(entries(controller->audioPopup), c.entries) << c.name;
    EXPECT_EQ(controller->audioPopup->currentIndex(), c.selected) << c.name;
    EXPECT_EQ(controller->audioPopup->isEnabled(), c.enabled) << c.name;
    EXPECT_EQ(controller->audioSummaryLabel->text(), c.summary) << c.name;
  }
}

// An audio system whose output list answers only once the test lets it,
// as a busy sound server does.
class SlowOutputs final : public platform::AudioSystem {
 public:
  explicit SlowOutputs(std::shared_ptr<platform::SyntheticAudioSystem> inner) : inner_(std::move(inner)) {}
  // Opens the gate for good: reads that come later no longer wait. Call it once per object, since
  // a promise that already has its value throws on a second set_value().
  void answer() { gate_.set_value(); }
  // Atomic because the test polls it on the main thread while outputDevices() raises it on the
  // thread that reads the list.
  std::atomic<int> asked = 0;

  std::optional<std::vector<platform::AudioDeviceRecord>> outputDevices() override {
    // Counted before the wait, so the test can tell that a read has begun while its answer is
    // still held back.
    ++asked;
    // Bounded, so that a test that fails never leaves the thread behind.
    opened_.wait_for(std::chrono::seconds(30));
    return inner_->outputDevices();
  }
  // From here on, calls go straight to the inner system; only the list of outputs is held up.
  std::optional<std::uint32_t> defaultOutputDevice() override { return inner_->defaultOutputDevice(); }
  bool outputMuteSettable(std::uint32_t device) override { return inner_->outputMuteSettable(device); }
  std::optional<std::uint32_t> outputMute(std::uint32_t device) override { return inner_->outputMute(device); }
  bool setOutputMute(std::uint32_t device, std::uint32_t muted) override {
    return inner_->setOutputMute(device, muted);
  }
  std::unique_ptr<platform::AudioCapture> openOutputCapture(std::string_view uid) override {
    return inner_->openOutputCapture(uid);
  }
  std::unique_ptr<platform::AudioCapture> openMicrophoneCapture(const std::optional<std::string>& id,
                                                                int channels) override {
    return inner_->openMicrophoneCapture(id, channels);
  }

 private:
  std::shared_ptr<platform::SyntheticAudioSystem> inner_;
  std::promise<void> gate_;
  // Taken from gate_, which must stay declared above it: members are initialised in the order of
  // their declaration. A shared future can be waited on again, so a second read of the list works
  // too.
  std::shared_future<void> opened_ = gate_.get_future().share();
};

TEST_F(HostWindowControlsTest, TheWindowIsBuiltWhileTheOutputListIsStillBeingRead) {
  audio->addDevice(output(1, "Speakers"));
  audio->setDefaultOutput(1u);
  // Kept under its own type so that the test can reach asked and answer(). The controller is built
  // by hand below because make() would pass the fixture's plain audio system.
  const auto slow = std::make_shared<SlowOutputs>(audio);
  const auto controller =
      std::make_unique<HostWindowController>(service, true, HostWindowController::System{permissions, slow, nullptr});
  // Built, and the main queue still turns, while the list is being read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return slow->asked > 0; }));
  // The wait above shows that the read has started, and these turns of the loop show that it
  // blocks nothing. The menu must still be empty, without even a placeholder, until answer() is
  // called.
  settle();
  EXPECT_EQ(controller->audioPopup->count(), 0);
  slow->answer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->audioPopup->count() == 1; }));
  EXPECT_EQ(entries(controller->audioPopup), QStringList{"Speakers · default"});
}

TEST_F(HostWindowControlsTest, MicrophonesFillTheirMenuWhenTheAudioSystemAnswers) {
  // Given in the opposite order to the one expected, so a menu that merely copied the system's
  // list would fail.
  audio->setMicrophones({{"mic-b", "USB Mic"}, {"mic-a", "Array"}});
  const auto listed = make();
  settle();
  EXPECT_EQ(entries(listed->microphonePopup), (QStringList{"Array", "USB Mic"}));
  EXPECT_EQ(listed->microphones.size(), 2u);

  // With no microphone the menu shows one explanatory entry while microphones stays empty. The
  // menu's count is therefore no measure of how many devices there are.
  audio->setMicrophones({});
  const auto none = make();
  settle();
  EXPECT_EQ(entries(none->microphonePopup), QStringList{tr("mac_microphone_not_found")});
  EXPECT_TRUE(none->microphones.empty());
}

TEST_F(HostWindowControlsTest, EveryFixedMenuListsItsCasesInBothLanguages) {
  using Menu = HostWindowController::FixedMenu;
  struct Case {
    Menu menu;
    QStringList indonesian;
    QStringList english;
  };
  const std::vector<Case> cases = {
      {Menu::appearance, {"Sistem", "Terang", "Gelap"}, {"System", "Light", "Dark"}},
      {Menu::applicationProfile, {"Desktop", "Steam Big Picture", "Steam Game"},
       {"Desktop", "Steam Big Picture", "Steam Game"}},
      {Menu::codec, {"H.264", "HEVC", "Otomatis (HEVC untuk 1440p/4K)"}, {"H.264", "HEVC", "Automatic (HEVC for 1440p/4K)"}},
      {Menu::scalingProcessor, {"Native", "libswscale Bicubic"}, {"Native", "libswscale Bicubic"}},
      {Menu::chromaSampling, {"4:2:0", "4:4:4"}, {"4:2:0", "4:4:4"}},
      {Menu::gamepadProfile, {"Otomatis", "Xbox Series", "DualShock 4", "DualSense", "Generic HID"},
       {"Auto", "Xbox Series", "DualShock 4", "DualSense", "Generic HID"}},
      {Menu::audioLayout, {"Otomatis", "Stereo 2.0", "Surround 5.1", "Surround 7.1"},
       {"Automatic", "Stereo 2.0", "Surround 5.1", "Surround 7.1"}},
  };
  // The catalog's own words for the rest, and the count of each enumeration.
  const std::vector<std::pair<Menu, std::vector<std::string_view>>> catalogMenus = {
      {Menu::applicationFinish, {"mac_leave_running", "mac_close_if_opened"}},
      {Menu::sourceMode,
       {"mac_source_display", "mac_source_application", "mac_source_window", "mac_source_region",
        "mac_source_presenter", "mac_source_media"}},
      {Menu::encoderMode,
       {"mac_encoder_hardware_preferred", "mac_encoder_hardware_only", "mac_encoder_software_only"}},
      {Menu::displayConfiguration, {"mac_display_keep", "mac_display_match_stream"}},
      {Menu::displayRefresh, {"mac_display_refresh_keep", "mac_display_refresh_match"}},
      {Menu::encoderTuning,
       {"mac_encoder_tuning_automatic", "mac_encoder_tuning_lowest_latency", "mac_encoder_tuning_balanced",
        "mac_encoder_tuning_quality"}},
      {Menu::scaling, {"mac_scaling_fit", "mac_scaling_fill", "mac_scaling_stretch", "mac_scaling_pixel_perfect"}},
      {Menu::colorRange, {"mac_color_range_limited", "mac_color_range_full"}},
      {Menu::mouseMode, {"mac_mouse_absolute", "mac_mouse_relative"}},
      {Menu::touchControl, {"mac_touch_automatic", "mac_touch_direct", "mac_gamepad", "mac_touchpad", "mac_hidden"}},
      {Menu::audioMode, {"mac_audio_system", "mac_microphone", "mac_audio_mixed"}},
      {Menu::audioLocation, {"mac_audio_location_both", "mac_audio_location_tv"}},
  };
  // The two tables, 7 and 12 rows, have to add up to the number of fixed menus. A new menu without
  // a row stops the test here, before any texts are compared.
  ASSERT_EQ(cases.size() + catalogMenus.size(), static_cast<std::size_t>(HostWindowController::kFixedMenuCount));
  for (const auto language : {HostLanguagePreference::indonesian, HostLanguagePreference::english}) {
    HostLocalization::select(language);
    const auto controller = make();
    const bool english = language == HostLanguagePreference::english;
    for (const auto& c : cases) {
      EXPECT_EQ(entries(controller->fixedMenuPopup(c.menu)), english ? c.english : c.indonesian)
          << static_cast<int>(c.menu);
    }
    for (const auto& [menu, keys] : catalogMenus) {
      QStringList expected;
      // Looked up inside the loop, after the language was selected, so one list of keys serves
      // both passes. This checks which keys a menu uses and their order, not the wording of the
      // catalog.
      for (const auto key : keys) expected << tr(key);
      EXPECT_EQ(entries(controller->fixedMenuPopup(menu)), expected) << static_cast<int>(menu);
    }
  }
}

// menuPosition() gives the place of a case in its menu, and menuCase() goes the other way. With
// four audio layouts, 0 to 3 are valid; 4 gives no value, and neither does -1, the index of a Qt
// combo box with nothing selected.
TEST(MenuPositionTest, MenuIndicesArePositionsNotRawValues) {
  // Both enumerations carry wire numbers as raw values.
  EXPECT_EQ(menuPosition(StreamVideoCodec::h264), 0);
  EXPECT_EQ(menuPosition(StreamVideoCodec::automatic), 2);
  EXPECT_EQ(menuPosition(StreamAudioLayout::surround51), 2);
  EXPECT_EQ(menuCase<StreamVideoCodec>(1), StreamVideoCodec::hevc);
  EXPECT_EQ(menuCase<StreamAudioLayout>(3), StreamAudioLayout::surround71);
  EXPECT_EQ(menuCase<StreamAudioLayout>(4), std::nullopt);
  EXPECT_EQ(menuCase<StreamAudioLayout>(-1), std::nullopt);
  // Checked by the compiler, so menuPosition() has to stay usable in constant expressions.
  static_assert(menuPosition(StreamTouchControlMode::hidden) == 4);
}

TEST_F(HostWindowControlsTest, AUsersGestureOnEachControlReachesItsAction) {
  // Two outputs and two microphones are needed because the Down key changes a menu, and so
  // triggers its action, only if another entry lies below the selected one.
  audio->addDevice(output(1, "Beta"));
  audio->addDevice(output(2, "Gamma"));
  audio->setMicrophones({{"mic-a", "Array"}, {"mic-b", "USB Mic"}});
  // A prepared application, so that clearing is open to the user (the
  // time-out opens once the finish menu's gesture chooses closing).
  auto defaults = platform::UserDefaults::standard();
  // The settings are saved for all three profiles because a gesture below moves the profile menu.
  // With only one prepared, the clear button could be disabled by the time its row comes.
  for (const auto profile : {MacApplicationProfile::desktop, MacApplicationProfile::steamBigPicture,
                             MacApplicationProfile::steamGame}) {
    MacApplicationSettings{"/apps/a.desktop", "a.desktop", "A", MacApplicationFinishBehavior::leaveRunning, 5}.save(
        profile, defaults);
  }
  const auto controller = make();
  std::vector<std::string> anchors;
  // Collects the anchors requested by the three settings buttons, which are compared at the end in
  // the order of their rows.
  HostWindowController::privacyPaneHook() = [&](const std::string& anchor) { anchors.push_back(anchor); };
  controller->destinations = {{"a", "A", "10.0.0.1", 1, false}, {"b", "B", "10.0.0.2", 1, false}};
  controller->updateDestinationMenu();
  // Gives the Down key on the source menu an entry to move to.
  controller->sourcePopup->addItem("Second source");
  // The microphone menu opens only in the modes that mix a microphone.
  controller->microphonePopup->setEnabled(true);
  // The region fields open only for a region source, the refresh policy
  // and the restore switch only while the display follows the stream.
  controller->sourceModePopup->setCurrentIndex(3);
  controller->displayConfigurationPopup->setCurrentIndex(1);
  // Setting an index from code is not a user's gesture and does not bring the dependent controls
  // up to date. Without these two calls the region fields and the display refresh controls would
  // still be closed to the gestures below.
  controller->updateSourceControls();
  controller->updateVideoControls();
  controller->window()->show();
  controller->diagnosticsWindowController->show();
  settle();

  enum class Gesture { click, down, type, left, up };
  struct Case {
    QWidget* control;
    Gesture gesture;
    QString action;
  };
  const std::vector<Case> cases = {
      // First: the handlers below decide again whether a stream may start.
      {controller->castButton, Gesture::click, "primaryAction"},
      {controller->appearancePopup, Gesture::down, "appearanceChanged"},
      {controller->applicationProfilePopup, Gesture::down, "applicationProfileChanged"},
      {controller->applicationFinishPopup, Gesture::down, "applicationSettingChanged"},
      {controller->applicationTimeoutField, Gesture::type, "applicationSettingChanged"},
      {controller->applicationChooseButton, Gesture::click, "choosePreparationApplication"},
      {controller->applicationClearButton, Gesture::click, "clearPreparationApplication"},
      {controller->sourcePopup, Gesture::down, "sourceChanged"},
      {controller->refreshSourceButton, Gesture::click, "showTrustedDevices"},
      {controller->regionXField, Gesture::type, "regionChanged"},
      {controller->regionHeightField, Gesture::type, "regionChanged"},
      {controller->codecPopup, Gesture::down, "codecChanged"},
      {controller->encoderModePopup, Gesture::down, "videoSettingChanged"},
      {controller->displayRefreshPopup, Gesture::down, "videoSettingChanged"},
      {controller->restoreDisplayToggle, Gesture::click, "videoSettingChanged"},
      {controller->colorRangePopup, Gesture::down, "videoSettingChanged"},
      {controller->videoFECField, Gesture::type, "videoFECChanged"},
      {controller->videoFECStepper, Gesture::up, "videoFECStepperChanged"},
      {controller->cursorToggle, Gesture::click, "videoSettingChanged"},
      {controller->inputToggle, Gesture::click, "inputSettingChanged"},
      {controller->gamepadProfilePopup, Gesture::down, "gamepadProfileChanged"},
      {controller->mouseModePopup, Gesture::down, "inputSettingChanged"},
      {controller->touchControlPopup, Gesture::down, "inputSettingChanged"},
      {controller->captureSettingsButton, Gesture::click, "openCaptureSettings"},
      {controller->inputSettingsButton, Gesture::click, "openInputSettings"},
      {controller->microphoneSettingsButton, Gesture::click, "openMicrophoneSettings"},
      {controller->gamepadTestButton, Gesture::click, "testGamepad"},
      {controller->gamepadResetButton, Gesture::click, "resetGamepad"},
      {controller->loginToggle, Gesture::click, "loginItemChanged"},
      {controller->audioPopup, Gesture::down, "audioModeChanged"},
      {controller->audioModePopup, Gesture::down, "audioModeChanged"},
      {controller->audioLayoutPopup, Gesture::down, "audioModeChanged"},
      {controller->audioLocationPopup, Gesture::down, "audioModeChanged"},
      {controller->microphonePopup, Gesture::down, "passiveProfileChanged"},
      {controller->volumeSlider, Gesture::left, "audioChanged"},
      {controller->muteToggle, Gesture::click, "audioChanged"},
      // The trailing "no device" entry is selected: the user goes up.
      {controller->destinationPicker, Gesture::up, "addressChanged"},
      {controller->codeField, Gesture::type, "passiveProfileChanged"},
      {controller->discoverButton, Gesture::click, "discoverTV"},
      {controller->networkTestButton, Gesture::click, "testNetwork"},
      {controller->benchmarkButton, Gesture::click, "benchmarkTV"},
      {controller->audioAnalysisButton, Gesture::click, "analyzeAudio"},
      {controller->speakerTestButton, Gesture::click, "testSpeakers"},
      {controller->diagnosticGamepadButton, Gesture::click, "testGamepad"},
      {controller->stabilityButton, Gesture::click, "benchmarkStability"},
      {controller->recoveryTestButton, Gesture::click, "testRecovery"},
      {controller->encoderProbeButton, Gesture::click, "probeEncoders"},
      {controller->emulatorToggle, Gesture::click, "emulatorModeChanged"},
      {controller->mainAudioButton, Gesture::click, "showAudioSettings"},
      {controller->diagnosticsButton, Gesture::click, "showDiagnostics"},
      {controller->hostOptionsButton, Gesture::click, "showHostVideoOptions"},
      {controller->regionButton, Gesture::click, "showHostRegionOptions"},
      // The dashboard's test button tests the controllers.
      {controller->mainGamepadButton, Gesture::click, "testGamepad"},
      // Last: a new mode reloads the sources and closes the controls that
      // depend on the mode meanwhile.
      {controller->sourceModePopup, Gesture::down, "sourceModeChanged"},
  };
  // All rows share one controller, so what a gesture changes stays in force for the rows after it.
  // Moving a row can leave its control disabled when its turn comes; the notes in the table mark
  // the places where order matters.
  for (const auto& c : cases) {
    ASSERT_TRUE(c.control) << c.action.toStdString();
    // A settings page shows its controls only while it is the selected one.
    for (std::size_t page = 0; page < controller->advancedPages.size(); ++page) {
      // A control that is on no settings page falls through this loop untouched and is used where
      // it is.
      if (!controller->advancedPages[page]->isAncestorOf(c.control)) continue;
      controller->selectAdvancedPage(static_cast<int>(page));
      settle();
      // The control may lie outside the visible part of its page. The settle() after this lets the
      // scrolling take effect before the gesture is sent.
      controller->advancedPages[page]->findChild<QScrollArea*>()->ensureWidgetVisible(c.control);
      settle();
    }
    // Shows the control's window if no step so far has done so, or if an earlier gesture hid it.
    if (!c.control->window()->isVisible()) {
      c.control->window()->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(c.control->window()));
    }
    // A new spy for each row, attached after the page change and the scrolling, so only actions
    // from the gesture itself are recorded.
    QSignalSpy actions(controller.get(), &HostWindowController::actionPerformed);
    switch (c.gesture) {
      case Gesture::click:
        if (qobject_cast<QCheckBox*>(c.control)) {
          // Clicks 8 pixels from the left edge, on the box itself. A check box can be wider than
          // its box and label, and a click in the middle would then land beside them and toggle
          // nothing.
          QTest::mouseClick(c.control, Qt::LeftButton, {}, QPoint(8, c.control->height() / 2));
        } else {
          QTest::mouseClick(c.control, Qt::LeftButton);
        }
        break;
      case Gesture::down:
        QTest::keyClick(c.control, Qt::Key_Down);
        break;
      case Gesture::type: {
        auto* field = qobject_cast<QLineEdit*>(c.control);
        // A control that is not itself a line edit is typed into through the first one inside it.
        if (!field) field = c.control->findChildren<QLineEdit*>().value(0);
        ASSERT_TRUE(field) << c.action.toStdString();
        QTest::keyClicks(field, "7");
        // A plain field gets Return to finish the edit. A control that wraps its line edit must
        // report its action from the typing alone.
        if (c.control == field) QTest::keyClick(field, Qt::Key_Return);
        break;
      }
      case Gesture::left:
        QTest::keyClick(c.control, Qt::Key_Left);
        break;
      case Gesture::up:
        QTest::keyClick(c.control, Qt::Key_Up);
        break;
    }
    // One gesture may set off more than one action, so the count has only a lower bound and the
    // name is taken from the first. The ASSERT also guards first(), which must not be called on an
    // empty list.
    ASSERT_GE(actions.count(), 1) << c.action.toStdString();
    EXPECT_EQ(actions.first().first().toString(), c.action);
    // The chooser's sheet would take the window's input from the next controls.
    for (auto* panel : controller->advancedWindowController->findChildren<QFileDialog*>()) {
      panel->reject();
      settle();
    }
  }
  EXPECT_EQ(anchors, (std::vector<std::string>{"Privacy_ScreenCapture", "Privacy_Accessibility", "Privacy_Microphone"}));

  // Disabled controls take no gesture.
  QSignalSpy ignored(controller.get(), &HostWindowController::actionPerformed);
  // Neither control is enabled in a window that has just been built. One spy covers both clicks
  // and has to stay at zero.
  for (QWidget* disabled : std::initializer_list<QWidget*>{controller->stopButton, controller->hdrToggle}) {
    disabled->window()->show();
    QTest::mouseClick(disabled, Qt::LeftButton, {}, QPoint(8, disabled->height() / 2));
  }
  EXPECT_EQ(ignored.count(), 0);
  for (auto* control : {static_cast<QWidget*>(controller->stopButton), static_cast<QWidget*>(controller->hdrToggle)}) {
    control->window()->hide();
  }
}

TEST_F(HostWindowControlsTest, ReturnStartsTheCastWhereverTheButtonIsShown) {
  const auto controller = make();
  auto* window = controller->window();
  window->show();
  window->activateWindow();
  // The key is sent to the window and not to the button, and window-wide keys work only in an
  // active window. Waiting for the window to be exposed would not be enough.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QSignalSpy actions(controller.get(), &HostWindowController::actionPerformed);
  QTest::keyClick(window, Qt::Key_Return);
  ASSERT_EQ(actions.count(), 1);
  EXPECT_EQ(actions.first().first().toString(), "primaryAction");

  // A disabled button starts nothing.
  controller->castButton->setEnabled(false);
  QTest::keyClick(window, Qt::Key_Return);
  // The spy still holds the first action, so an unchanged count of 1 shows that the second Return
  // did nothing.
  EXPECT_EQ(actions.count(), 1);
}

TEST_F(HostWindowControlsTest, TheControlsStartAsTheWindowFirstShowsThem) {
  // A new controller for each language, and tr() is called within the pass, so the same lines
  // check both sets of words.
  for (const auto language : {HostLanguagePreference::indonesian, HostLanguagePreference::english}) {
    HostLocalization::select(language);
    const auto controller = make();
    EXPECT_FALSE(controller->cursorToggle->isChecked());
    EXPECT_TRUE(controller->inputToggle->isChecked());
    EXPECT_FALSE(controller->stopButton->isEnabled());
    EXPECT_FALSE(controller->hdrToggle->isEnabled());
    // The tooltip tells the user why the switch cannot be used, so it belongs with the disabled
    // state checked above.
    EXPECT_EQ(controller->hdrToggle->toolTip(), tr("mac_hdr_unavailable_tooltip"));
    EXPECT_FALSE(controller->loginToggle->isChecked());
    EXPECT_EQ(controller->titleLabel->text(), tr("mac_unified_share"));
    EXPECT_EQ(controller->subtitleLabel->text().toStdString(), platform::localizedHostName() + " · Linux");
    EXPECT_EQ(controller->videoFECField->placeholderText(), "20");
    EXPECT_EQ(controller->videoFECField->width(), 58);
    EXPECT_EQ(controller->regionWidthField->placeholderText(), "0");
    EXPECT_EQ(controller->applicationTimeoutField->placeholderText(), "5");
    EXPECT_EQ(controller->videoFECStepper->minimum(), 0);
    EXPECT_EQ(controller->videoFECStepper->maximum(), 255);
    EXPECT_EQ(controller->videoFECStepper->singleStep(), 1);
    EXPECT_EQ(controller->hostOptionsButton->parentWidget(), controller->hostDashboard);
    EXPECT_EQ(controller->stabilityButton->toolTip(), tr("mac_stability_tooltip"));
    EXPECT_EQ(controller->captureSettingsButton->toolTip(), tr("mac_open_screen_recording"));
    EXPECT_EQ(controller->emulatorToggle->text(), tr("mac_adb_emulator"));
    EXPECT_EQ(controller->sourcePlaceholderKey, "mac_waiting_for_source");
    // 23 titles, 12 tooltips, the title label and the eight diagnostic cards' two texts,
    // then the settings pages: 8 section titles and subtitles, 48 row labels, 8 page
    // titles and icons, 2 notes' two texts, 2 labels and the diagnostics button.
    EXPECT_EQ(controller->languageBindings.size(), 23u + 12u + 1u + 16u + 16u + 48u + 16u + 4u + 2u + 1u);
  }
}

// Words of failure win over words of success: the first case contains "ditemukan", which makes the
// second one green, yet it must be red. Letter case does not matter, as "READY" shows, and a text
// with neither kind of word, the empty one included, gets the accent tone.
TEST_F(HostWindowControlsTest, TheStatusLineTakesTheColourOfItsWords) {
  const std::vector<std::pair<std::string, Tone>> cases = {
      {"Perangkat tidak ditemukan", Tone::red},
      {"TV ditemukan", Tone::green},
      {"READY", Tone::green},
      {"", Tone::accent},
      {"Stream FAILED: connected then lost", Tone::red},
      {"Menunggu izin", Tone::accent},
  };
  const auto controller = make();
  for (const auto& [status, tone] : cases) {
    EXPECT_EQ(HostWindowController::statusTone(status), tone) << status;
    controller->displayStatus(status);
    EXPECT_EQ(controller->statusLabel->text().toStdString(), status);
  }
  controller->displayStatus("Perangkat tidak ditemukan");
  EXPECT_EQ(toneOf(controller->statusLabel), "red");
  // Checks the colour that is really painted, not just the name stored on the label; the two could
  // drift apart.
  EXPECT_EQ(controller->statusLabel->palette().color(QPalette::WindowText), QColor(255, 59, 48));
}

TEST_F(HostWindowControlsTest, CatalogStatusesAreRememberedAndMessagesAreNot) {
  const auto controller = make();
  // Changed after the controller was built in Indonesian, so the status has to take its words from
  // the catalog when it is shown and not at construction.
  HostLocalization::select(HostLanguagePreference::english);
  controller->showStatus("mac_status_remote_cast", {std::string("Kitchen TV")});
  ASSERT_TRUE(controller->localizedStatus);
  EXPECT_EQ(controller->localizedStatus->key, "mac_status_remote_cast");
  EXPECT_EQ(controller->statusLabel->text().toStdString(),
            HostLocalization::format("mac_status_remote_cast", {std::string("Kitchen TV")}));
  // A free message has no key, so the remembered one must go; otherwise it would belong to a text
  // that has been replaced.
  controller->showMessage("Worker engine tidak merespons");
  EXPECT_FALSE(controller->localizedStatus);
  EXPECT_EQ(controller->statusLabel->text(), "Worker engine tidak merespons");

  int beeps = 0;
  controller->beep = [&] { ++beeps; };
  controller->beep();
  EXPECT_EQ(beeps, 1);
}

TEST_F(HostWindowControlsTest, TheIndicatorsFollowThePermissionsAndTheEngine) {
  struct Case {
    const char* name;
    bool screen, accessibility, microphone;
    // An index into the audio menu: 0 system sound, 1 microphone, 2 both. A missing microphone
    // permission counts only when the mode uses it: with 0 the row reads "unused" and the summary
    // stays green, while with 2 the row and the summary turn orange.
    int audioMode;
    // Matters when the screen preflight fails. An engine that is already streaming shows that
    // capture works, so the row reads enabled; with "ready" the row asks for a trial cast and the
    // summary turns orange.
    std::string engineState;
    QString capture, input, mic;
    std::string micTone;
    QString readiness;
    std::string readinessTone;
  };
  // Builds the expected summary in the order screen, input, audio, with the separator used by the
  // label.
  const auto join = [](std::initializer_list<std::string_view> keys) {
    QStringList parts;
    for (const auto key : keys) parts << tr(key);
    return parts.join(" · ");
  };
  const std::vector<Case> cases = {
      {"no microphone, system audio", true, true, false, 0, "ready", tr("mac_permission_enabled"),
       tr("mac_permission_enabled"), tr("mac_permission_unused"), "secondary",
       join({"mac_readiness_screen_ready", "mac_readiness_input_ready", "mac_readiness_audio_ready"}), "green"},
      {"no microphone, mixed audio", true, true, false, 2, "ready", tr("mac_permission_enabled"),
       tr("mac_permission_enabled"), tr("mac_permission_required"), "orange",
       join({"mac_readiness_screen_ready", "mac_readiness_input_ready", "mac_readiness_microphone"}), "orange"},
      {"no preflight but streaming", false, true, true, 1, "streaming", tr("mac_permission_enabled"),
       tr("mac_permission_enabled"), tr("mac_permission_enabled"), "green",
       join({"mac_readiness_screen_ready", "mac_readiness_input_ready", "mac_readiness_audio_ready"}), "green"},
      {"no preflight, idle engine, no XTEST", false, false, true, 0, "ready", tr("mac_permission_verify_cast"),
       tr("mac_permission_accessibility"), tr("mac_permission_enabled"), "green",
       join({"mac_readiness_screen_verify", "mac_readiness_accessibility", "mac_readiness_audio_ready"}), "orange"},
  };
  for (const auto& c : cases) {
    *permissions = FakePermissions{};
    permissions->screen = c.screen;
    permissions->accessibility = c.accessibility;
    permissions->microphone = c.microphone;
    // Set before the refresh, which only sends the question. The answer arrives through the event
    // loop, so the labels are read after settle().
    service->telemetry.state = c.engineState;
    const auto controller = make();
    // An index set from code triggers no action, so the refresh below is called explicitly to take
    // the new mode into account.
    controller->audioModePopup->setCurrentIndex(c.audioMode);
    controller->refreshPermissions();
    settle();  // the engine's answer
    EXPECT_EQ(controller->capturePermissionLabel->text(), c.capture) << c.name;
    EXPECT_EQ(controller->inputPermissionLabel->text(), c.input) << c.name;
    EXPECT_EQ(controller->microphonePermissionLabel->text(), c.mic) << c.name;
    EXPECT_EQ(toneOf(controller->microphonePermissionLabel), c.micTone) << c.name;
    EXPECT_EQ(controller->mainCaptureStatus->text(), c.capture) << c.name;
    EXPECT_EQ(controller->mainMicrophoneStatus->text(), c.mic) << c.name;
    EXPECT_EQ(controller->readinessSummaryLabel->text(), c.readiness) << c.name;
    EXPECT_EQ(toneOf(controller->readinessSummaryLabel), c.readinessTone) << c.name;
  }
}

TEST_F(HostWindowControlsTest, TheControllerIndicatorsFollowTheBackend) {
  struct Case {
    const char* name;
    MacGamepadBackendStatus status;
    // Streaming blocks the test buttons but not the reset: a ready backend that is streaming has
    // test off and reset on. A backend that is not ready disables both.
    bool streaming;
    // An index into the gamepad profile menu; -1 means that no entry is selected, and the
    // dashboard then shows the backend's summary without a profile name.
    int profile;
    bool testEnabled, resetEnabled;
    std::string tone;
  };
  const std::vector<Case> cases = {
      {"ready while streaming", MacGamepadBackendStatus::ready(), true, 0, false, true, "green"},
      {"ready and idle", MacGamepadBackendStatus::ready(), false, 1, true, true, "green"},
      {"ready without a profile", MacGamepadBackendStatus::ready(), false, -1, true, true, "green"},
      {"unavailable", MacGamepadBackendStatus::unavailable("no uhid"), false, 0, false, false, "orange"},
      {"failed", MacGamepadBackendStatus::error("device busy"), false, 0, false, false, "red"},
  };
  for (const auto& c : cases) {
    service->gamepads = c.status;
    const auto controller = make();
    controller->streaming = c.streaming;
    controller->gamepadProfilePopup->setCurrentIndex(c.profile);
    controller->refreshPermissions();
    settle();
    EXPECT_EQ(controller->gamepadTestButton->isEnabled(), c.testEnabled) << c.name;
    EXPECT_EQ(controller->diagnosticGamepadButton->isEnabled(), c.testEnabled) << c.name;
    EXPECT_EQ(controller->gamepadResetButton->isEnabled(), c.resetEnabled) << c.name;
    EXPECT_EQ(controller->gamepadStatusLabel->text().toStdString(), c.status.settingsSummary()) << c.name;
    EXPECT_EQ(toneOf(controller->mainGamepadSummaryLabel), c.tone) << c.name;
    const auto dashboard = controller->mainGamepadSummaryLabel->text().toStdString();
    // The lower bound also protects the lookup below: -1 cast to an unsigned index would reach far
    // outside the list.
    if (c.status.isReady() && c.profile >= 0) {
      const auto name = HostWindowController::fixedMenuEntries(HostWindowController::FixedMenu::gamepadProfile)
          [static_cast<std::size_t>(c.profile)];
      EXPECT_EQ(dashboard, HostLocalization::format("mac_gamepad_dashboard_ready_profile", {name})) << c.name;
    } else {
      EXPECT_EQ(dashboard, c.status.dashboardSummary()) << c.name;
    }
  }
}

TEST_F(HostWindowControlsTest, RefreshingNeverAsksTheEngineTwiceAtOnce) {
  permissions->screen = false;
  const auto controller = make();
  // Drops what construction recorded, so the counts below belong to the refreshes alone.
  service->calls.clear();
  controller->refreshPermissions();
  // The loop has not turned since the first refresh, so its answers are still pending and this one
  // must send no second question. Both counts below stay at 1.
  controller->refreshPermissions();
  EXPECT_EQ(std::count(service->calls.begin(), service->calls.end(), "engineTelemetry"), 1);
  EXPECT_EQ(std::count(service->calls.begin(), service->calls.end(), "gamepadStatus"), 1);
  // Delivers the answers, which allows questions again; the next refresh brings the gamepad count
  // from 1 to 2.
  settle();
  controller->refreshPermissions();
  EXPECT_EQ(std::count(service->calls.begin(), service->calls.end(), "gamepadStatus"), 2);
  // With the screen allowed the engine's state is not asked for.
  permissions->screen = true;
  // Lets the last request finish before the calls are cleared. If it were still pending, the
  // refresh below would ask nothing for that reason, and a count of 0 would prove nothing about
  // the permission.
  settle();
  service->calls.clear();
  controller->refreshPermissions();
  EXPECT_EQ(std::count(service->calls.begin(), service->calls.end(), "engineTelemetry"), 0);
}

TEST_F(HostWindowControlsTest, TheDiagnosticsWindowReopensAtItsOwnSizeInTheCentre) {
  const auto controller = make();
  auto* window = controller->diagnosticsWindowController.get();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), tr("mac_diagnostics_window_title"));
  std::vector<QWidget*> cards;
  for (auto* child : window->findChildren<QWidget*>()) {
    // The cards are picked out by their C++ type and kept in the order of the window's child list,
    // on which the checks of the first and last card rely.
    if (dynamic_cast<ZYLCardView*>(child)) cards.push_back(child);
  }
  ASSERT_EQ(cards.size(), 8u);
  for (auto* button : {controller->networkTestButton.get(), controller->encoderProbeButton.get()}) {
    EXPECT_GE(button->minimumWidth(), 190);
    EXPECT_EQ(button->height(), 40);
  }
  // The cards in their order: network first, encoders last.
  EXPECT_TRUE(cards.front()->isAncestorOf(controller->networkTestButton));
  EXPECT_TRUE(cards.back()->isAncestorOf(controller->encoderProbeButton));

  controller->showDiagnostics();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  settle();
  window->resize(900, 620);  // the user's resize
  settle();
  // Closing hides the window but does not destroy it, so the pointer stays valid. The next
  // showDiagnostics() sets 760 × 700 again in place of the user's 900 × 620.
  window->close();
  EXPECT_FALSE(window->isVisible());
  controller->showDiagnostics();
  settle();
  EXPECT_EQ(window->size(), QSize(760, 700));
  const auto centre = window->screen()->availableGeometry().center();
  // Measured on the frame, title bar included. Centres are whole pixels, so halving an odd size
  // can shift each axis by one; the limit of 2 is the sum over both axes.
  EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 2);

  // Already visible: brought forward as it is.
  window->resize(800, 640);
  settle();
  controller->showDiagnostics();
  settle();
  EXPECT_EQ(window->size(), QSize(800, 640));
  window->hide();
}

TEST_F(HostWindowControlsTest, Screenshots) {
  audio->addDevice(output(1, "Beta"));
  audio->setDefaultOutput(1u);
  for (const auto language : {HostLanguagePreference::indonesian, HostLanguagePreference::english}) {
    for (const auto appearance : {HostAppearancePreference::light, HostAppearancePreference::dark}) {
      HostLocalization::select(language);
      // Language and look are both set before make(), so the widgets are built with them. TearDown
      // puts the light look back after the last dark pass.
      apply(appearance);
      const auto controller = make();
      controller->displayStatus(Tr("mac_status_ready_for_tv"));
      // Gives each of the four combinations its own file name, for example "dark-en"; without it a
      // later pass would reuse the name of an earlier one.
      const std::string suffix = std::string(appearance == HostAppearancePreference::dark ? "dark" : "light") + "-" +
                                 (language == HostLanguagePreference::english ? "en" : "id");
      auto* main = controller->window();
      main->resize(1152, 600);
      main->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
      settle();
      const QImage mainImage = main->grab().toImage();
      // A grabbed image is measured in device pixels: at a ratio of 2 the 1152 × 600 window gives
      // 2304 × 1200. Only the size is asserted here, so a change in the drawing does not fail the
      // test.
      EXPECT_EQ(mainImage.size(), main->size() * mainImage.devicePixelRatio());
      test::saveScreenshot(mainImage, "host-window-main-" + suffix);

      controller->showDiagnostics();
      auto* diagnostics = controller->diagnosticsWindowController.get();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(diagnostics));
      settle();
      const QImage diagnosticsImage = diagnostics->grab().toImage();
      // The size is written out because showDiagnostics() opens a hidden window at 760 × 700, and
      // this controller is new in each pass.
      EXPECT_EQ(diagnosticsImage.size(), QSize(760, 700) * diagnosticsImage.devicePixelRatio());
      test::saveScreenshot(diagnosticsImage, "host-window-diagnostics-" + suffix);
    }
  }
}

}  // namespace
}  // namespace zyl::host
