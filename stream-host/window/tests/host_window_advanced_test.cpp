// The advanced settings window, the settings handlers and the relabelling
// on a change of language.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTest>

#include <set>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/display/fake_display_service.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/control_binding.hpp"
#include "stream-host/window/host_window_controller.hpp"
#include "stream-host/window/rules/advanced_settings_pages.hpp"
#include "stream-host/window/settings_sidebar.hpp"
#include "stream-host/window/tests/helpers/scripted_host_service.hpp"
#include "stream-host/window/tests/qt_test_application.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

using platform::UserDefaults;
using test::ScriptedHostService;

// Screen capture and the microphone always count as granted, so accessibility trust is the one
// permission a test can vary. The fixture and the controller share the object, so a test can set
// trusted or read prompts while a controller is alive.
struct PermissionsSpy final : platform::Permissions {
  bool trusted = true;
  int prompts = 0;
  bool screenCapturePreflight() override { return true; }
  bool accessibilityTrusted() override { return trusted; }
  bool microphoneAuthorized() override { return true; }
  void promptAccessibility() override { ++prompts; }
};

// The user's gesture on a control: its action, as the control sends it.
void act(QWidget* control) {
  // Setting a value on a widget in code stands for the state the user left it in; the handler
  // under test runs through the binding. A fatal assertion in a helper returns from the helper
  // alone, so after a failed lookup the calling test goes on to its own checks.
  const auto* binding = ControlBinding::find(control);
  ASSERT_NE(binding, nullptr);
  binding->fire();
}

// Runs the Qt event loop for about 50 ms in five short waits, so that queued calls and timers get
// their turn. The time is fixed, which also makes it usable where a test expects that nothing more
// arrives.
void settle() {
  for (int i = 0; i < 5; ++i) QTest::qWait(10);
}

class HostWindowAdvancedTest : public ::testing::Test {
 protected:
  // The application object has to come first, because Qt can't create widgets without one. The
  // language and the stored defaults outlive a single test, so both are put back to a known start
  // before a controller reads them.
  void SetUp() override {
    test::testApplication();
    HostLocalization::select(HostLanguagePreference::indonesian);
    for (const auto* key : {"localStreamEngine.v1", "localMediaEncryption", "physicalTVAddress", "gamepadProfile",
                            "audioVolume", "videoFECPercentage", "remoteInput"}) {
      defaults().remove(key);
    }
  }
  // Some tests end in English; the selected language isn't part of the fixture and would otherwise
  // carry over into the next test.
  void TearDown() override { HostLocalization::select(HostLanguagePreference::indonesian); }

  // Each call builds a new controller on the same service, permissions and displays. Tests that
  // loop over cases rely on this: they set up the fakes, call make again and read the results from
  // the same fakes.
  std::unique_ptr<HostWindowController> make() {
    return std::make_unique<HostWindowController>(
        service, true,
        HostWindowController::System{permissions, std::make_shared<platform::SyntheticAudioSystem>(), nullptr,
                                     displays});
  }
  static UserDefaults defaults() { return UserDefaults::standard(); }
  // The result of the cast is dereferenced directly, so the controller must already have built its
  // sidebar, and it must be of this type.
  static ZYLSettingsSidebar& sidebar(const HostWindowController& c) {
    return *dynamic_cast<ZYLSettingsSidebar*>(c.advancedSidebar.data());
  }
  // Relies on the content host being laid out as a stack, whose current widget is the page on
  // show. Comparing it with an entry of advancedPages shows that the visible page really changed,
  // not just the stored index.
  static QWidget* shownPage(const HostWindowController& c) {
    return qobject_cast<QStackedLayout*>(c.advancedContentHost->layout())->currentWidget();
  }
  // The texts of the labels under a view, in creation order.
  static std::set<QString> labelTexts(QWidget* view) {
    // A set sorts the texts and drops duplicates, so callers can ask whether a text is present,
    // but not where it stands or how often it occurs.
    std::set<QString> texts;
    for (auto* label : view->findChildren<QLabel*>()) texts.insert(label->text());
    return texts;
  }

  std::shared_ptr<ScriptedHostService> service = std::make_shared<ScriptedHostService>();
  std::shared_ptr<PermissionsSpy> permissions = std::make_shared<PermissionsSpy>();
  // One active display with ID 1 at the origin, 1920 by 1080. The region test names this ID in its
  // source and gets its expected width and height from this size.
  std::shared_ptr<platform::FakeDisplayService> displays = std::make_shared<platform::FakeDisplayService>(
      std::vector{platform::FakeDisplayService::active(1, 0, 0, 1920, 1080)});
};

TEST_F(HostWindowAdvancedTest, TheWindowHoldsTheEightPagesBehindTheSidebar) {
  const auto c = make();
  auto* window = c->advancedWindowController.get();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(1152, 648));
  EXPECT_EQ(window->minimumSize(), QSize(760, 560));
  EXPECT_EQ(window->windowTitle().toStdString(), Tr("mac_advanced_window_title"));
  ASSERT_EQ(c->advancedPages.size(), 8u);
  EXPECT_EQ(sidebar(*c).width(), 184);
  EXPECT_GE(c->volumeSlider->minimumWidth(), 220);
  EXPECT_EQ(c->volumeLabel->width(), 48);

  std::vector<std::string> titles;
  // These titles are in sidebar order, which differs from the page order: the stream engine is the
  // fifth row here but has page index 7. The next test checks the mapping between the two.
  for (const auto& item : sidebar(*c).items()) titles.push_back(item.title);
  EXPECT_EQ(titles, (std::vector<std::string>{Tr("mac_page_audio"), Tr("mac_page_video"), Tr("mac_page_input"),
                                              Tr("mac_page_network"), Tr("stream_engine_title"),
                                              Tr("mac_page_encoder"), Tr("mac_page_applications"),
                                              Tr("mac_page_devices")}));

  // Each page names itself, and its icon carries its title for the screen reader.
  for (int page = 0; page < 8; ++page) {
    // The same index is used for kAdvancedPages and for the built pages, so the two must stay in
    // the same order. A page added to one of them at a different position would fail here with the
    // wrong title.
    const auto title = QString::fromStdString(Tr(kAdvancedPages[static_cast<std::size_t>(page)].titleKey));
    auto* view = c->advancedPages[static_cast<std::size_t>(page)].data();
    EXPECT_TRUE(labelTexts(view).contains(title)) << page;
    const auto labels = view->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->accessibleName() == title; }))
        << page;
  }

  // Literal rows and notes; "Steam" is no catalog key and shows as it is.
  EXPECT_TRUE(labelTexts(c->advancedPages[2]).contains("ZYL Virtual HID"));
  EXPECT_TRUE(labelTexts(c->advancedPages[2]).contains("Player 1–4"));
  EXPECT_TRUE(labelTexts(c->advancedPages[4]).contains("FFmpeg libavcodec"));
  EXPECT_TRUE(labelTexts(c->advancedPages[5]).contains("Steam"));
  EXPECT_TRUE(labelTexts(c->advancedPages[3]).contains("%"));

  // The engine page's menus.
  const auto items = [](QComboBox* popup) {
    QStringList entries;
    for (int i = 0; i < popup->count(); ++i) entries << popup->itemText(i);
    return entries;
  };
  EXPECT_EQ(items(c->streamEnginePopup), (QStringList{"ZYL Native Engine (Default)", "ZYL Smart Engine"}));
  EXPECT_EQ(items(c->internetEnginePopup), QStringList{"ZYL Smart Engine (Default)"});
  EXPECT_FALSE(c->internetEnginePopup->isEnabled());
  EXPECT_EQ(items(c->nativeEncryptionPopup), (QStringList{QString::fromStdString(Tr("local_media_unencrypted")),
                                                          QString::fromStdString(Tr("local_media_encrypted"))}));

  // The diagnostics button on the encoder page opens the diagnostics.
  const auto buttons = c->advancedPages[4]->findChildren<QPushButton*>();
  // The button is found by its translated text among the children of the page. The assertion on
  // the end iterator has to come before the iterator is dereferenced.
  const auto diagnostics = std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) {
    return b->text().toStdString() == Tr("mac_open_diagnostics");
  });
  ASSERT_NE(diagnostics, buttons.end());
  EXPECT_EQ(ControlBinding::find(*diagnostics)->action(), "showDiagnostics:");
}

TEST_F(HostWindowAdvancedTest, TheRegionFieldsFollowTheirLettersInOrder) {
  const auto c = make();
  // The row is walked item by item, with a marker pushed for each field and the text for each
  // label. Comparing the whole sequence catches a swapped pair, such as the Y field after the
  // letter X, as well as a missing letter.
  auto* layout = c->regionXField->parentWidget()->layout();
  std::vector<QString> order;
  for (int i = 0; i < layout->count(); ++i) {
    auto* view = layout->itemAt(i)->widget();
    // For a spacer or a nested layout widget() is null; the cast then gives null too and none of
    // the comparisons match, so such an item adds nothing to the order.
    if (auto* label = qobject_cast<QLabel*>(view)) order.push_back(label->text());
    if (view == c->regionXField.get()) order.push_back("x-field");
    if (view == c->regionYField.get()) order.push_back("y-field");
    if (view == c->regionWidthField.get()) order.push_back("w-field");
    if (view == c->regionHeightField.get()) order.push_back("h-field");
  }
  EXPECT_EQ(order, (std::vector<QString>{"X", "x-field", "Y", "y-field", "W", "w-field", "H", "h-field"}));
}

TEST_F(HostWindowAdvancedTest, SidebarRowsAndPagesFollowTheSidebarOrder) {
  const auto c = make();
  auto& bar = sidebar(*c);
  // The user's pick of the fifth row shows the stream engine page.
  bar.onSelection(4);
  EXPECT_EQ(c->selectedAdvancedPage, 7);
  EXPECT_EQ(shownPage(*c), c->advancedPages[7].data());

  // Choosing a page marks its row without calling back.
  int callbacks = 0;
  const auto original = bar.onSelection;
  // The counter wraps the original callback instead of replacing it, so a call would still have
  // its usual effect and would also be counted. Without this, a selection that loops back from
  // page to row to page could go unnoticed.
  bar.onSelection = [&](int row) {
    ++callbacks;
    original(row);
  };
  // Pairs of page and expected row; three of the four differ between the two orders, so passing a
  // page index straight through as a row would fail. The last pair leaves page 3 selected, which
  // the checks on pages outside the list build on.
  const std::array<std::pair<int, int>, 4> pageRow = {{{7, 4}, {4, 5}, {6, 7}, {3, 3}}};
  for (const auto& [page, row] : pageRow) {
    c->selectAdvancedPage(page);
    EXPECT_EQ(bar.selectedIndex(), row) << page;
    EXPECT_EQ(shownPage(*c), c->advancedPages[static_cast<std::size_t>(page)].data());
  }
  EXPECT_EQ(callbacks, 0);

  // A page outside the list changes nothing.
  for (const int outside : {-1, 8}) {
    // The two values lie just outside the range 0 to 7, one on each side.
    c->selectAdvancedPage(outside);
    EXPECT_EQ(c->selectedAdvancedPage, 3);
  }
  // The page by the sender's tag.
  QObject sender;
  sender.setProperty("tag", 5);
  c->selectAdvancedSettingsPage(&sender);
  EXPECT_EQ(c->selectedAdvancedPage, 5);
  // Page 5 sits in row 6, so the tag is read as a page index and the row is derived from it.
  EXPECT_EQ(bar.selectedIndex(), 6);
  // Without the content host nothing is selected.
  c->advancedContentHost = nullptr;
  c->selectAdvancedPage(1);
  EXPECT_EQ(c->selectedAdvancedPage, 5);
}

TEST_F(HostWindowAdvancedTest, OpeningTheSettings) {
  const auto c = make();
  auto* window = c->advancedWindowController.get();

  // The shell's callback shows the page in the shell's window, never ours.
  int shared = 0;
  c->openSharedSettings = [&] { ++shared; };
  c->streamEnginePopup->setCurrentIndex(1);  // an engine draft left open
  c->showAdvancedSettings(1);
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(c->selectedAdvancedPage, 1);
  EXPECT_FALSE(window->isVisible());
  // The draft was made by setting the index without the control's action, and SetUp removed the
  // stored engine. Opening the settings loads the menu again, which brings back index 0.
  EXPECT_EQ(c->streamEnginePopup->currentIndex(), 0) << "the stored engine is shown again";

  // Internet mode without a callback: nothing.
  c->internetMode = true;
  // The shell's callback is still set here, and the audio page still reaches it in internet mode:
  // the count goes from 1 to 2. The video options are held back, so the page stays 0 instead of
  // becoming 1.
  c->showAudioSettings();
  EXPECT_EQ(c->selectedAdvancedPage, 0);
  EXPECT_EQ(shared, 2);
  c->showHostVideoOptions();
  EXPECT_EQ(c->selectedAdvancedPage, 0);
  c->internetMode = false;

  // Without the shell: our window, on the asked page, at its size.
  c->openSharedSettings = nullptr;
  // The window is first given another size, so that the check can tell a restored size from one
  // that was never changed. The new size may take a few turns of the event loop to arrive on a
  // visible window, hence the wait.
  window->resize(900, 600);
  c->showGamepadSettings();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(c->selectedAdvancedPage, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(1152, 648); }));
  // The region options have no page of their own; they open page 1, the video page.
  c->showHostRegionOptions();
  EXPECT_EQ(c->selectedAdvancedPage, 1);
  window->hide();
}

// One case per menu of fixed entries: the selection kept across a change
// of language, the entries in the new language.
TEST_F(HostWindowAdvancedTest, ChangingTheLanguageRelabelsEverythingBound) {
  const auto c = make();
  std::vector<int> selected;
  for (int i = 0; i < HostWindowController::kFixedMenuCount; ++i) {
    // The cast from a counter requires the values of FixedMenu to run from 0 to kFixedMenuCount -
    // 1 without gaps. A menu without a popup would fail here, before it is used.
    auto* popup = c->fixedMenuPopup(static_cast<HostWindowController::FixedMenu>(i));
    ASSERT_NE(popup, nullptr) << i;
    // The last entry is chosen because a refilled combo box falls back to its first entry. With
    // index 0 the test couldn't tell a kept selection from a lost one.
    popup->setCurrentIndex(popup->count() - 1);
    selected.push_back(popup->currentIndex());
  }
  const auto indonesianCast = c->castButton->text();
  const auto indonesianTooltip = c->benchmarkButton->toolTip();
  // An address of blanks counts as no address, so after the change of language the summary shows
  // the translated text for no device.
  c->destinationAddress = "   ";
  // A message is plain text without a catalog key. There is nothing to translate it from, so it
  // has to survive the change of language word for word.
  c->showMessage("Sambungan gagal: timeout");
  // A label whose view went: its binding stays and does nothing.
  delete c->localizedField("mac_page_audio", false);

  HostLocalization::select(HostLanguagePreference::english);
  c->languageDidChange();

  for (int i = 0; i < HostWindowController::kFixedMenuCount; ++i) {
    const auto menu = static_cast<HostWindowController::FixedMenu>(i);
    auto* popup = c->fixedMenuPopup(menu);
    QStringList expected, shown;
    // The expected entries are asked for after the switch, so they are already in English; a menu
    // that kept its old texts would differ from them.
    for (const auto& entry : HostWindowController::fixedMenuEntries(menu)) expected << QString::fromStdString(entry);
    for (int j = 0; j < popup->count(); ++j) shown << popup->itemText(j);
    EXPECT_EQ(shown, expected) << "menu " << i;
    // The finish menu shows the stored application settings again.
    if (menu == HostWindowController::FixedMenu::applicationFinish) continue;
    EXPECT_EQ(popup->currentIndex(), selected[static_cast<std::size_t>(i)]) << "menu " << i;
  }
  EXPECT_EQ(c->castButton->text().toStdString(), Tr("mac_start_streaming"));
  EXPECT_NE(c->castButton->text(), indonesianCast);
  EXPECT_EQ(c->benchmarkButton->toolTip().toStdString(), Tr("mac_benchmark_tooltip"));
  EXPECT_NE(c->benchmarkButton->toolTip(), indonesianTooltip);
  EXPECT_EQ(c->advancedWindowController->windowTitle().toStdString(), Tr("mac_advanced_window_title"));
  EXPECT_EQ(sidebar(*c).items()[4].title, Tr("stream_engine_title"));
  EXPECT_EQ(sidebar(*c).width(), 184);
  EXPECT_TRUE(labelTexts(c->advancedPages[0]).contains(QString::fromStdString(Tr("mac_page_audio"))));
  EXPECT_EQ(c->receiverSummaryLabel->text().toStdString(), Tr("mac_no_device"));
  EXPECT_EQ(c->statusLabel->text(), "Sambungan gagal: timeout");

  // Embedded in the shell the window takes the shell's title; a keyed
  // status comes back with its argument; an address keeps the summary.
  c->embedded = true;
  c->destinationAddress = "10.0.0.9";
  c->receiverSummaryLabel->setText("Living room");
  // Unlike a plain message, this status is kept as a key with its arguments, so the sentence can
  // be built again in the new language with the same device name in it.
  c->showStatus("mac_default_output", {std::string("Speakers")});
  HostLocalization::select(HostLanguagePreference::indonesian);
  const auto indonesianStatus = c->statusLabel->text();
  HostLocalization::select(HostLanguagePreference::english);
  c->languageDidChange();
  EXPECT_EQ(c->advancedWindowController->windowTitle(), "ZYL Stream Settings");
  EXPECT_EQ(c->receiverSummaryLabel->text(), "Living room");
  EXPECT_EQ(c->statusLabel->text().toStdString(), HostLocalization::format("mac_default_output", {"Speakers"}));
  EXPECT_TRUE(c->statusLabel->text().contains("Speakers"));
}

TEST_F(HostWindowAdvancedTest, HdrTravelsWithHevc) {
  const auto c = make();
  c->hdrToggle->setChecked(true);
  // The three codec entries act differently on HDR: index 0 switches it off, index 1 is the one
  // HDR selects, and index 2 leaves it alone. The loop below therefore starts from both entries
  // that are not 1.
  c->codecPopup->setCurrentIndex(0);
  act(c->codecPopup);
  EXPECT_FALSE(c->hdrToggle->isChecked());

  for (const int codec : {0, 2}) {
    c->codecPopup->setCurrentIndex(codec);
    c->hdrToggle->setChecked(true);
    act(c->hdrToggle);
    EXPECT_EQ(c->codecPopup->currentIndex(), 1) << codec;
  }
  // The automatic codec leaves HDR as it is.
  c->codecPopup->setCurrentIndex(2);
  // HDR is still on from the last pass of the loop, so a handler that cleared it for each codec
  // other than index 1 would be caught here.
  act(c->codecPopup);
  EXPECT_TRUE(c->hdrToggle->isChecked());
}

TEST_F(HostWindowAdvancedTest, TheParityFieldIsClampedEverywhere) {
  const auto c = make();
  // 300 is above the upper limit and becomes 255 in the field, the stepper and the stored value
  // alike. The second half goes the other way, from the stepper to the field, so neither control
  // may be left behind.
  c->videoFECField->setText("300");
  act(c->videoFECField);
  EXPECT_EQ(c->videoFECField->text(), "255");
  EXPECT_EQ(c->videoFECStepper->value(), 255);
  EXPECT_EQ(defaults().integer("videoFECPercentage"), 255);

  c->videoFECStepper->setValue(30);
  act(c->videoFECStepper);
  EXPECT_EQ(c->videoFECField->text(), "30");
  EXPECT_EQ(defaults().integer("videoFECPercentage"), 30);
}

TEST_F(HostWindowAdvancedTest, ARegionSourceIsForcedInsideItsDisplay) {
  const auto c = make();
  StreamSourceDescriptor display;
  display.displayID = 1;
  // The source list and the popup are matched by index, so both are replaced together: entry 0 of
  // the popup must stand for descriptor 0.
  c->sourceItems = {display};
  c->sourcePopup->clear();
  c->sourcePopup->addItem("Display 1");
  c->sourceModePopup->setCurrentIndex(static_cast<int>(StreamSourceMode::region));
  for (const auto& [field, value] : {std::pair<QLineEdit*, const char*>{c->regionXField, "101"},
                                     {c->regionYField, "51"},
                                     {c->regionWidthField, "5000"},
                                     {c->regionHeightField, "5000"}}) {
    field->setText(value);
  }
  act(c->sourcePopup);
  EXPECT_EQ(c->regionXField->text(), "101");
  EXPECT_EQ(c->regionYField->text(), "51");
  // The origin is kept and the size is cut to what remains, rounded down to an even number: 1920 -
  // 101 = 1819 gives 1818, and 1080 - 51 = 1029 gives 1028.
  EXPECT_EQ(c->regionWidthField->text(), "1818");
  EXPECT_EQ(c->regionHeightField->text(), "1028");

  // Outside region mode the fields stay as they are.
  c->sourceModePopup->setCurrentIndex(0);
  c->regionWidthField->setText("5000");
  act(c->sourcePopup);
  EXPECT_EQ(c->regionWidthField->text(), "5000");
}

TEST_F(HostWindowAdvancedTest, TheEmulatorSwitchKeepsThePhysicalAddress) {
  struct Case {
    const char* address;
    const char* stored;  // physicalTVAddress after switching on
  };
  // A real address is trimmed and remembered. An empty one, one of blanks and the loopback address
  // don't name a television, so the address stored earlier stays in each of these cases.
  for (const auto& test : {Case{" 10.0.0.5 ", "10.0.0.5"}, Case{"", "10.1.1.1"}, Case{"  ", "10.1.1.1"},
                           Case{"127.0.0.1", "10.1.1.1"}}) {
    defaults().set("physicalTVAddress", "10.1.1.1");
    const auto c = make();
    // Changing the check mark in code doesn't stand for the user's action. The handler runs at
    // act, after the address is in place, so it sees the address that the switch is about to
    // replace.
    c->emulatorToggle->setChecked(false);
    c->destinationAddress = test.address;
    c->emulatorToggle->setChecked(true);
    act(c->emulatorToggle);
    EXPECT_EQ(defaults().string("physicalTVAddress"), test.stored) << test.address;
    EXPECT_EQ(c->destinationAddress, "127.0.0.1");
    EXPECT_EQ(c->localizedStatus->key, "mac_status_emulator_enabled");
    c->emulatorToggle->setChecked(false);
    act(c->emulatorToggle);
    // Switching back takes the address from the store, not the text typed before: the padded
    // address comes back trimmed, and the blank ones come back as the address stored earlier.
    EXPECT_EQ(c->destinationAddress, test.stored) << test.address;
    EXPECT_EQ(c->localizedStatus->key, "mac_status_physical_tv");
  }
  // Nothing stored: the built-in receiver address.
  defaults().remove("physicalTVAddress");
  const auto c = make();
  c->emulatorToggle->setChecked(false);
  act(c->emulatorToggle);
  EXPECT_EQ(c->destinationAddress, ZYL_DEFAULT_RECEIVER_ADDRESS);
}

TEST_F(HostWindowAdvancedTest, RemoteInputPromptsOnlyWhenSwitchedOnWithoutTrust) {
  struct Case {
    bool on, trusted;
    int prompts;
  };
  // Of the three cases, only switching on without trust prompts. The switch is stored in each of
  // them, so a user who has not granted the permission yet still keeps the choice.
  for (const auto& test : {Case{true, false, 1}, Case{true, true, 0}, Case{false, false, 0}}) {
    permissions->trusted = test.trusted;
    permissions->prompts = 0;
    const auto c = make();
    c->inputToggle->setChecked(test.on);
    act(c->inputToggle);
    EXPECT_EQ(permissions->prompts, test.prompts) << test.on << test.trusted;
    EXPECT_EQ(defaults().boolean("remoteInput"), test.on);
  }
}

TEST_F(HostWindowAdvancedTest, AGamepadProfileIsStoredOnlyOnceTheWorkerTakesIt) {
  struct Case {
    bool accepted, fenced;
    std::optional<std::string> stored;
  };
  // The profile is stored in the first case alone. A refused request reaches the service but
  // stores nothing; a fenced service gets no request at all, which is why the expected count below
  // is 0 there.
  for (const auto& test : {Case{true, false, "dualSense"}, Case{false, false, std::nullopt},
                           Case{true, true, std::nullopt}}) {
    defaults().remove("gamepadProfile");
    service->engineRequestsSucceed = test.accepted;
    const auto c = make();
    // Cleared after the controller is built, so that a profile sent during construction is not
    // counted as the user's choice. The fence also goes up only now, so construction runs without
    // it.
    service->gamepadProfiles.clear();
    service->fenced = test.fenced;
    c->gamepadProfilePopup->setCurrentIndex(3);
    act(c->gamepadProfilePopup);
    settle();
    EXPECT_EQ(defaults().string("gamepadProfile"), test.stored) << test.accepted << test.fenced;
    EXPECT_EQ(service->gamepadProfiles.size(), test.fenced ? 0u : 1u);
    // The popup keeps the user's choice even when nothing was stored; the handler doesn't set it
    // back.
    EXPECT_EQ(c->gamepadProfilePopup->currentIndex(), 3);
    service->fenced = false;
  }
}

TEST_F(HostWindowAdvancedTest, TheVolumeGoesToTheHostAtOnceAndADragIsCoalesced) {
  const auto c = make();
  settle();
  service->audioUpdates.clear();
  c->streaming = true;
  c->volumeSlider->setValue(35);
  act(c->volumeSlider);
  // There is no wait between the action and this check, so the first change has to reach the
  // service within the handler itself. The service gets a share of 1, 35 / 100 = 0.35, while the
  // defaults keep the slider's own 35.
  ASSERT_EQ(service->audioUpdates.size(), 1u);
  EXPECT_FLOAT_EQ(service->audioUpdates[0].first, 0.35f);
  EXPECT_FALSE(service->audioUpdates[0].second);
  EXPECT_EQ(defaults().real("audioVolume"), 35.0);
  // Lets the pause that follows an update run out. Otherwise the first move of the drag below
  // could be held back as part of the change above.
  settle();

  // Fifty moves in one go: the first goes, then only the last.
  service->audioUpdates.clear();
  // The loop gives the event loop no turn, so no timer can run in between. Value 1 goes out at
  // once as 0.01, the values 2 to 49 are overwritten while waiting, and after the wait 50 goes out
  // as 0.50.
  for (int value = 1; value <= 50; ++value) {
    c->volumeSlider->setValue(value);
    act(c->volumeSlider);
  }
  EXPECT_EQ(service->audioUpdates.size(), 1u);
  settle();
  ASSERT_EQ(service->audioUpdates.size(), 2u);
  EXPECT_FLOAT_EQ(service->audioUpdates[0].first, 0.01f);
  EXPECT_FLOAT_EQ(service->audioUpdates[1].first, 0.50f);
  EXPECT_EQ(defaults().real("audioVolume"), 50.0);
}

TEST_F(HostWindowAdvancedTest, TheEngineMenusOnlyDraft) {
  const auto c = make();
  int drafts = 0;
  c->draftChanged = [&] { ++drafts; };
  c->nativeEncryptionPopup->setCurrentIndex(1);
  act(c->nativeEncryptionPopup);
  c->streamEnginePopup->setCurrentIndex(1);
  act(c->streamEnginePopup);
  EXPECT_EQ(drafts, 2);
  // SetUp removed both keys, so an empty value proves that the menus wrote nothing. Each action
  // reports a changed draft once, which gives the count of 2.
  EXPECT_FALSE(defaults().string("localMediaEncryption").has_value());
  EXPECT_FALSE(defaults().string("localStreamEngine.v1").has_value());
  EXPECT_TRUE(c->engineDraftChanged());
}

TEST_F(HostWindowAdvancedTest, AnItemWithoutADestinationChangesNothing) {
  const auto c = make();
  c->destinationAddress = "10.0.0.7";
  c->destinations.clear();
  // With an empty list the menu still holds an entry to select. Its action must find no
  // destination behind it and leave the address alone.
  c->updateDestinationMenu();  // only the "no device" entry
  act(c->destinationPicker);
  EXPECT_EQ(c->destinationAddress, "10.0.0.7");

  c->destinations = {ZYLHostDestination{"tv-1", "Living room", "10.0.0.8"}};
  // The ID is set before the menu is refilled, because the refill uses it to select the matching
  // entry. The action then takes the address and the name from that destination.
  c->destinationID = "tv-1";
  c->updateDestinationMenu();
  act(c->destinationPicker);
  EXPECT_EQ(c->destinationAddress, "10.0.0.8");
  EXPECT_EQ(c->receiverSummaryLabel->text(), "Living room");
}

// The eight pages in both appearances and both languages.
TEST_F(HostWindowAdvancedTest, Screenshots) {
  for (const auto appearance : {HostAppearancePreference::light, HostAppearancePreference::dark}) {
    // The appearance and the language are chosen before the controller is built, so its widgets
    // are created with both in place.
    apply(appearance);
    for (const auto language : {HostLanguagePreference::indonesian, HostLanguagePreference::english}) {
      HostLocalization::select(language);
      const auto c = make();
      auto* window = c->advancedWindowController.get();
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
      // Starts as a null image, so the first page passes the comparison. After that each page must
      // differ from the one before it, which catches a stack that doesn't switch.
      QImage previous;
      for (int page = 0; page < 8; ++page) {
        c->selectAdvancedPage(page);
        QTest::qWait(20);
        const QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_NE(image, previous) << "page " << page << " looks like the one before";
        previous = image;
        test::saveScreenshot(image, "advanced-settings-" +
                                        std::string(language == HostLanguagePreference::english ? "en" : "id") + "-" +
                                        (appearance == HostAppearancePreference::dark ? "dark" : "light") +
                                        "-page-" + std::to_string(page));
      }
      window->hide();
    }
  }
  // The appearance isn't reset by TearDown, so the test puts it back itself for the tests that
  // follow.
  apply(HostAppearancePreference::light);
}

}  // namespace
}  // namespace zyl::host
