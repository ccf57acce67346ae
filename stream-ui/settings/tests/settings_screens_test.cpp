/*
 * Drives the settings pages with simulated mouse and key input and checks what reaches their
 * owner: revocations, switch flips, the stored language and opened addresses. The fixture gives
 * the pages callbacks that only write into vectors, and it sends main-queue tasks through the Qt
 * event loop, so a task's effect shows only after that loop has run. Widgets are reached by block
 * index and then by item index, where dividers take up places too. A recording workspace replaces
 * the system's opener; launches reach it from another thread, so its list sits behind a mutex. The
 * last test saves pictures of the pages in both languages.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/look/code_boxes.hpp"
#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"
#include "stream-ui/settings/about_view.hpp"
#include "stream-ui/settings/general_settings.hpp"
#include "stream-ui/settings/help_view.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/section.hpp"
#include "stream-ui/settings/this_device_view.hpp"
#include "stream-ui/settings/toggle.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/settings/trusted_devices_view.hpp"
#include "stream-ui/settings/website_opener.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using platform::Json;

// Records what the pages open, from whichever thread the launch runs on;
// with `fail` set every open reports an error.
class RecordingWorkspace final : public platform::MacApplicationWorkspace {
 public:
  explicit RecordingWorkspace(bool fail = false) : fail_(fail) {}
  // Reports success at once and records nothing, so urls() holds opened addresses only.
  void openApplication(const std::filesystem::path&, platform::OpenCompletion completion) override {
    completion(nullptr, std::nullopt);
  }
  // The address is recorded for failing opens too, and before the completion runs. That is why
  // waitFor(1) also returns in the failed-launch test.
  void openURL(const std::string& url, platform::OpenCompletion completion) override {
    {
      // The inner scope gives up the lock before the completion is called. The mutex is not
      // recursive, so a completion that read urls() under the lock would block on itself.
      std::lock_guard lock(mutex_);
      urls_.push_back(url);
    }
    if (fail_) completion(nullptr, platform::DomainError{"test", 1, "no browser"});
    else completion(nullptr, std::nullopt);
  }
  platform::ApplicationHandle runningApplication(const std::string&) override { return nullptr; }
  // Returns a copy made under the lock, so a caller can compare it or take its last entry while
  // another launch is adding one.
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
  }
  // Waits on the launches themselves, never on a guess of their time.
  bool waitFor(std::size_t count) const {
    // qWaitFor keeps handling events while it polls, so work queued for the GUI thread still runs.
    // It gives up after 10000 ms and returns false, so callers assert on it. The count is a total
    // since construction: after one open, the next wait has to ask for 2.
    return QTest::qWaitFor([&] { return urls().size() >= count; }, 10000);
  }

 private:
  // Written only by the constructor, so openURL reads it without the lock.
  bool fail_;
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
};

// The first entry is the website that opened addresses are checked against, and the third is the
// line shown in the About header. The About test also builds a page with an empty third entry and
// expects no such line.
const ZYLProductLinks kLinks{"https://zyl.example", "help@zyl.example", "Made by the ZYL team"};

// The trust record attached to the TV, the one sample device that has a record. Its autoJoin flag
// is what the TV's switch shows.
core::ZYLLocalTrustRecord androidHost(bool autoJoin) {
  core::ZYLLocalTrustRecord peer;
  peer.id = "tv";
  peer.name = "Android TV";
  peer.platform = "android";
  peer.localRole = core::ZYLLocalRole::player;
  peer.autoJoin = autoJoin;
  return peer;
}

// Devices come in the order of their rows: Studio is item 0 and the TV is item 2. The TV's switch
// follows at item 3.
std::vector<ZYLTrustedDevicePresentation> sampleDevices(bool autoJoin = false) {
  return {{"studio", "Studio PC", "2 minutes ago"},
          {"tv", "Android TV", "yesterday", androidHost(autoJoin)},
          {"laptop", "Travel laptop", "last week"}};
}

// The callbacks handed to views capture this fixture. The views are locals of a test body, so they
// are gone before the vectors the callbacks write to.
class SettingsScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets need a QApplication, so this comes before a page is built. The language is then set
    // outright, because the tests compare against English texts.
    test::ensureLookApplication();
    language_.store(Json("english"));
  }
  // Only stores the choice. The article test rebuilds its page afterwards, and the screenshot test
  // builds its pages after the call.
  void speak(bool indonesian) { language_.store(Json(indonesian ? "indonesian" : "english")); }

  // Gives null for a block that is not a section, such as the header card that is block 0 of the
  // About page.
  static ZYLSettingsSection* section(ZYLSettingsPageView& page, std::size_t index) {
    return dynamic_cast<ZYLSettingsSection*>(page.blockWidgets().at(index));
  }
  // The block must be a section, since the result of section() is used unchecked. An item of
  // another type than Widget gives null. With dividers in between, the rows of a plain list sit at
  // 0, 2, 4 and so on.
  template <typename Widget>
  static Widget* item(ZYLSettingsPageView& page, std::size_t block, std::size_t index) {
    return dynamic_cast<Widget*>(section(page, block)->itemWidgets().at(index));
  }
  // Gives null when the current page is not a settings page, as with the plain QWidget used as a
  // root in the failed-launch test.
  static ZYLSettingsPageView* top(ZYLNavigationStack& stack) {
    return dynamic_cast<ZYLSettingsPageView*>(stack.currentPage());
  }
  static std::string title(ZYLSettingsPageView* page) { return page->titleLabel()->text().toStdString(); }
  void shoot(QWidget& widget, QSize size, const std::string& name) {
    EXPECT_TRUE(test::saveScreenshot(test::showAndGrab(widget, size), ZYL_SCREENSHOT_DIR, name));
  }

  // The callbacks note the request and leave the list alone, so what a page shows changes only
  // when a test applies new inputs. Inputs made by separate calls write to the same two vectors,
  // so a test that calls apply() keeps one record throughout.
  ZYLTrustedDevicesInputs trustedInputs(std::vector<ZYLTrustedDevicePresentation> devices) {
    return {std::move(devices), [this](const ZYLTrustedDevicePresentation& d) { revoked.push_back(d.id()); },
            [this](const ZYLTrustedDevicePresentation& d, bool on) { flips.emplace_back(d.id(), on); }, true};
  }

  // Ids in the order the requests came, so a request sent twice would appear twice.
  std::vector<std::string> revoked;
  std::vector<std::pair<std::string, bool>> flips;
  test::ClientLanguage language_;
  // The launches come back through the Qt event loop.
  platform::MainQueue::ScopedExecutor mainQueue_{[](platform::MainQueue::Task task) {
    // A queued connection delays the task even when it is posted from the GUI thread, so it never
    // runs inside the call that posts it. qApp is read at posting time, which matters because
    // SetUp, where the application is ensured, runs after this member is built.
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  }};
};

TEST_F(SettingsScreens, ATappedRowAsksToRevokeAndTheAlertSurvivesANewList) {
  ZYLTrustedDevicesView view(trustedInputs(sampleDevices()));
  // Shown first so that the rows are laid out: mouseClick aims at the centre of a widget.
  test::showAndGrab(view, {390, 844});
  EXPECT_EQ(view.alert(), nullptr);
  // Rows: Studio, divider, TV, divider, its switch, ... the TV row is third.
  auto* tv = item<ZYLSettingsRowLabel>(*view.page(), 0, 2);
  ASSERT_NE(tv, nullptr);
  EXPECT_EQ(tv->titleLabel()->text(), "Android TV");
  QTest::mouseClick(tv, Qt::LeftButton);
  // A QPointer becomes null when the alert is deleted, so the last check of this test can be made
  // whether the alert was deleted or just hidden.
  QPointer<ZYLAlert> alert = view.alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->windowTitle(), "Revoke this device?");

  // The owner refreshes the list meanwhile: the same alert stays open.
  view.apply(trustedInputs({sampleDevices()[0]}));
  EXPECT_EQ(view.alert(), alert);
  ASSERT_EQ(alert->buttonWidgets().size(), 2u);
  EXPECT_EQ(alert->buttonWidgets()[1]->text(), "Revoke");
  QTest::mouseClick(alert->buttonWidgets()[1], Qt::LeftButton);
  // The applied list holds only Studio, so the id "tv" cannot come from it. It has to come from
  // the request kept since the tap.
  EXPECT_EQ(revoked, (std::vector<std::string>{"tv"}));
  EXPECT_EQ(view.alert(), nullptr);
  EXPECT_FALSE(view.screen().pendingRevoke().has_value());
  // Lets a delayed close or deletion of the alert happen before looking; either outcome is
  // accepted below.
  QApplication::processEvents();
  EXPECT_TRUE(alert.isNull() || !alert->isVisible());
}

TEST_F(SettingsScreens, EscapeAndEveryOtherDismissalClearWithoutRevoking) {
  ZYLTrustedDevicesView view(trustedInputs(sampleDevices()));
  test::showAndGrab(view, {390, 844});
  auto* studio = item<ZYLSettingsRowLabel>(*view.page(), 0, 0);
  QTest::mouseClick(studio, Qt::LeftButton);
  ASSERT_NE(view.alert(), nullptr);
  QTest::keyClick(view.alert(), Qt::Key_Escape);
  EXPECT_FALSE(view.screen().pendingRevoke().has_value());
  EXPECT_EQ(view.alert(), nullptr);

  // The same row pointer is clicked again, so the row has to live through the alert's opening and
  // its dismissal.
  QTest::mouseClick(studio, Qt::LeftButton);
  ASSERT_NE(view.alert(), nullptr);
  // Closed by something other than its buttons.
  view.alert()->done(0);
  // done(0) ends the dialog with no button pressed and no key sent, so the request must be cleared
  // by the dialog finishing, not by a button's handler alone.
  EXPECT_FALSE(view.screen().pendingRevoke().has_value());
  EXPECT_EQ(view.alert(), nullptr);
  EXPECT_TRUE(revoked.empty());

  // A later tap asks again.
  QTest::mouseClick(studio, Qt::LeftButton);
  EXPECT_NE(view.alert(), nullptr);
  EXPECT_EQ(view.screen().pendingRevoke()->id(), "studio");
  // Dismissed so that the test does not end with an alert still open.
  QTest::keyClick(view.alert(), Qt::Key_Escape);
}

TEST_F(SettingsScreens, TheAutoJoinSwitchShowsThePublishedFlagOnly) {
  ZYLTrustedDevicesView view(trustedInputs(sampleDevices(false)));
  test::showAndGrab(view, {390, 844});
  // The switch is fetched again after the click and after apply(), so the test does not depend on
  // this widget surviving a redraw.
  auto* toggle = item<ZYLSettingsToggle>(*view.page(), 0, 3);
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->switchButton()->isChecked());
  QTest::mouseClick(toggle->switchButton(), Qt::LeftButton);
  // The click asks the owner for true, while the list still says false. The switch moves only once
  // a list with the flag set is applied.
  EXPECT_EQ(flips, (std::vector<std::pair<std::string, bool>>{{"tv", true}}));
  // Not stored yet: the switch is back at false.
  toggle = item<ZYLSettingsToggle>(*view.page(), 0, 3);
  EXPECT_FALSE(toggle->switchButton()->isChecked());
  view.apply(trustedInputs(sampleDevices(true)));
  EXPECT_TRUE(item<ZYLSettingsToggle>(*view.page(), 0, 3)->switchButton()->isChecked());
  // Flipping the switch must not count as a tap on the TV's row, which would ask to revoke it.
  EXPECT_EQ(view.alert(), nullptr);
}

TEST_F(SettingsScreens, GeneralRowsPushTheirScreensAndPushedPagesFollowTheOwner) {
  std::vector<bool> requirements;
  int runs = 0;
  ZYLDashboardPresentation presentation = test::PresentationFixture();
  presentation.requiresConnectionCode = false;
  presentation.connectionCode = "AB";
  ZYLGeneralSettings general(presentation, [&] { ++runs; }, [&](bool on) { requirements.push_back(on); });
  // The model function runs again at each rebuild and reads general by reference. general is
  // declared before the stack, so it is destroyed after it and is still there for the pages the
  // stack shows.
  auto* root = new ZYLSettingsPageView([&] { return ZYLSettingsPageModel{"Settings", {general.body()}}; });
  // Rebuilds the root from general's current body when general reports a change.
  auto redrawRoot = general.observe([root] { root->rebuild(); });
  ZYLNavigationStack stack(root);
  test::showAndGrab(stack, {390, 844});

  struct Case {
    std::size_t row;
    const char* title;
  };
  // Rows sit at even items because of the dividers. Each pass pops its page, so the depth is back
  // at 1 before the next click and 2 after it.
  for (const Case& c : {Case{0, "This device"}, Case{2, "Language"}, Case{4, "Diagnostics"}, Case{6, "Help"},
                        Case{8, "About & Legal"}}) {
    QTest::mouseClick(item<ZYLSettingsNavigationRow>(*root, 0, c.row), Qt::LeftButton);
    ASSERT_EQ(stack.depth(), 2) << c.title;
    EXPECT_EQ(title(top(stack)), c.title);
    stack.pop();
  }

  // Diagnostics shows each record the owner applies.
  QTest::mouseClick(item<ZYLSettingsNavigationRow>(*root, 0, 4), Qt::LeftButton);
  auto* diagnostics = top(stack);
  // Blocks 0 and 1 are the sections read below; block 2 is the widget that starts a run.
  QTest::mouseClick(diagnostics->blockWidgets().at(2), Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  // Starts from the current presentation so that only the changed fields differ. The same object
  // is edited and applied again further down.
  auto next = general.presentation();
  next.diagnostics = {"Wi-Fi 10.0.0.7", "Host answers in 4 ms", "", "FFmpeg", "None"};
  general.apply(next);
  // The page was opened before apply() and is not rebuilt by the test, so it has to follow the
  // owner by itself. The second text lands in block 0; the empty third one gives an empty note in
  // block 1, and its row stays.
  EXPECT_EQ(item<ZYLSettingsRowLabel>(*diagnostics, 0, 2)->noteLabel()->text(), "Host answers in 4 ms");
  EXPECT_EQ(item<ZYLSettingsRowLabel>(*diagnostics, 1, 0)->noteLabel()->text(), "");
  stack.pop();

  // This device: the switch from the presentation at opening; the card
  // follows it, the code follows the owner.
  QTest::mouseClick(item<ZYLSettingsNavigationRow>(*root, 0, 0), Qt::LeftButton);
  auto* device = top(stack);
  // One block only: the presentation says no code is required, so there is no card yet.
  ASSERT_EQ(device->blockWidgets().size(), 1u);
  auto* requireCode = item<ZYLSettingsToggle>(*device, 0, 2);
  QTest::mouseClick(requireCode->switchButton(), Qt::LeftButton);
  EXPECT_EQ(requirements, (std::vector<bool>{true}));
  // The card appears although the presentation still says false. Once open, the page goes by its
  // own switch.
  ASSERT_EQ(device->blockWidgets().size(), 2u);
  // A code shorter than the four tiles, an empty one and one too long: "ABCDE" fills the tiles
  // with A, B, C and D and its E is not shown.
  for (const std::string code : {"AB", "", "ABCDE"}) {
    next.connectionCode = code;
    // next still has requiresConnectionCode false, so each apply() also checks that the owner's
    // value does not take the card away.
    general.apply(next);
    // Looked up on every pass, because apply() may have replaced the block.
    auto* card = dynamic_cast<ZYLCodeCardView*>(device->blockWidgets().at(1));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->heading()->text(), "DEVICE CODE");
    EXPECT_EQ(card->boxes()->tiles().characters, codeTiles(code).characters) << code;
    EXPECT_LE(card->boxes()->width(), ZYLCodeCardView::kMaximumBoxesWidth);
  }
  EXPECT_EQ(codeTiles("ABCDE").characters, (std::array<std::string, 4>{"A", "B", "C", "D"}));
  QTest::mouseClick(item<ZYLSettingsToggle>(*device, 0, 2)->switchButton(), Qt::LeftButton);
  EXPECT_EQ(requirements, (std::vector<bool>{true, false}));
  EXPECT_EQ(device->blockWidgets().size(), 1u);
  stack.pop();

  // Made afresh it starts from the presentation again, with no call.
  next.requiresConnectionCode = true;
  general.apply(next);
  QTest::mouseClick(item<ZYLSettingsNavigationRow>(*root, 0, 0), Qt::LeftButton);
  EXPECT_EQ(top(stack)->blockWidgets().size(), 2u);
  // Still the two entries from the clicks above; opening the page adds none.
  EXPECT_EQ(requirements.size(), 2u);
  stack.pop();

  // A language chosen on the language page reaches the owner's page.
  QTest::mouseClick(item<ZYLSettingsNavigationRow>(*root, 0, 2), Qt::LeftButton);
  auto* language = top(stack);
  // Item 4 is Indonesian and item 2 is English, the language stored in SetUp. The trailing label
  // marks the chosen row, so it has to move from item 2 to item 4.
  QTest::mouseClick(item<ZYLSettingsRowLabel>(*language, 0, 4), Qt::LeftButton);
  EXPECT_EQ(language_.defaults().string("app-language"), "indonesian");
  EXPECT_EQ(title(language), "Bahasa");
  EXPECT_TRUE(item<ZYLSettingsRowLabel>(*language, 0, 4)->trailingLabel()->isVisible());
  EXPECT_FALSE(item<ZYLSettingsRowLabel>(*language, 0, 2)->trailingLabel()->isVisible());
  // The root lies beneath the language page at this point, so it has to be redrawn while it is not
  // the current page.
  EXPECT_EQ(section(*root, 0)->headerLabel()->text(), "UMUM");
  EXPECT_EQ(item<ZYLSettingsNavigationRow>(*root, 0, 2)->noteLabel()->text(), "Bahasa Indonesia");
}

TEST_F(SettingsScreens, AboutOpensOnlyTheWebsitesAddressesOffTheGuiThread) {
  auto workspace = std::make_shared<RecordingWorkspace>();
  auto* about = makeAboutPage("2.3.1", workspace, kLinks);
  ZYLNavigationStack stack(about);
  test::showAndGrab(stack, {390, 844});
  auto* header = dynamic_cast<ZYLAboutHeaderCard*>(about->blockWidgets().at(0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->versionLine()->text(), "Version 2.3.1");
  ASSERT_NE(header->makerLine(), nullptr);
  EXPECT_EQ(header->makerLine()->text(), "Made by the ZYL team");

  auto* website = item<ZYLSettingsRowLabel>(*about, 1, 0);
  // The row shows the host without its scheme, while the click opens the full address.
  EXPECT_EQ(website->noteLabel()->text(), "zyl.example");
  QTest::mouseClick(website, Qt::LeftButton);
  ASSERT_TRUE(workspace->waitFor(1));
  // Each open runs on a queue of its own: one click at a time keeps their order.
  std::size_t opened = 1;
  // These rows push a page whose block 1 opens the document. Row 0 opens the website directly and
  // pushes nothing, which is why the depth is 2 here and not 3.
  for (const std::size_t row : {2u, 4u, 6u}) {
    QTest::mouseClick(item<ZYLSettingsNavigationRow>(*about, 1, row), Qt::LeftButton);
    ASSERT_EQ(stack.depth(), 2);
    QTest::mouseClick(top(stack)->blockWidgets().at(1), Qt::LeftButton);
    // Popped before the wait, so the launch has to go through even after its page has left the
    // stack.
    stack.pop();
    ASSERT_TRUE(workspace->waitFor(++opened));
  }
  EXPECT_EQ(workspace->urls(),
            (std::vector<std::string>{"https://zyl.example", "https://zyl.example/privacy/", "https://zyl.example/terms/",
                                      "https://zyl.example/third-party-software/"}));

  // Outside the website nothing is launched at all.
  EXPECT_FALSE(openWebsiteAddress(workspace, kLinks, "https://zyl.example.attacker.test/"));
  // The right host over plain http is refused as well, so the scheme counts and not just the host.
  EXPECT_FALSE(openWebsiteAddress(workspace, kLinks, "http://zyl.example/privacy/"));
  EXPECT_TRUE(openWebsiteAddress(workspace, kLinks, "https://zyl.example/"));
  // Four opens came from the page itself, so the fifth recorded address has to be the one allowed
  // here.
  ASSERT_TRUE(workspace->waitFor(5));
  EXPECT_EQ(workspace->urls().back(), "https://zyl.example/");

  // An empty version and no maker's line.
  auto* bare = makeAboutPage("", workspace, {"https://zyl.example", "", ""});
  auto* bareHeader = dynamic_cast<ZYLAboutHeaderCard*>(bare->blockWidgets().at(0));
  // With no version the text before it stays, including its trailing space.
  EXPECT_EQ(bareHeader->versionLine()->text(), "Version ");
  EXPECT_EQ(bareHeader->makerLine(), nullptr);
  // This page was never given to a stack, so the test deletes it.
  delete bare;
}

TEST_F(SettingsScreens, AFailedLaunchIsLoggedAndThePageStays) {
  auto workspace = std::make_shared<RecordingWorkspace>(true);
  auto* legal = makeLegalInfoPage(ZYLLegalInfo::documents()[1], workspace, kLinks);
  // A plain root beneath the page makes a wrong pop visible: the depth would fall from 2 to 1.
  ZYLNavigationStack stack(new QWidget);
  stack.push(legal);
  test::showAndGrab(stack, {390, 844});
  QTest::mouseClick(legal->blockWidgets().at(1), Qt::LeftButton);
  ASSERT_TRUE(workspace->waitFor(1));
  // The address is recorded before the error is reported. Handling events here lets a queued
  // result reach the page before the page is checked.
  QApplication::processEvents();
  EXPECT_EQ(stack.depth(), 2);
  EXPECT_EQ(stack.currentPage(), legal);
  EXPECT_EQ(title(legal), "Terms");
}

TEST_F(SettingsScreens, AnArticleWrapsEveryParagraphAndKeepsItsTexts) {
  auto* help = makeHelpPage();
  ZYLNavigationStack stack(help);
  test::showAndGrab(stack, {390, 844});
  // Thirteen items are seven topics with six dividers between them. Item 4 is therefore the topic
  // at index 2, the same one read from ZYLHelpTopic::english() at the end.
  EXPECT_EQ(section(*help, 0)->itemWidgets().size(), 13u);
  QTest::mouseClick(item<ZYLSettingsNavigationRow>(*help, 0, 4), Qt::LeftButton);
  auto* article = top(stack);
  ASSERT_NE(article, nullptr);
  // Shown again so that the pushed page is laid out before its paragraph heights are measured.
  test::showAndGrab(stack, {390, 844});
  EXPECT_EQ(title(article), "Picture and sound");
  auto* card = dynamic_cast<ZYLHelpArticleCard*>(article->blockWidgets().at(0));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->heading()->text(), "Picture and sound");
  ASSERT_EQ(card->paragraphs().size(), 3u);
  for (auto* paragraph : card->paragraphs()) {
    EXPECT_TRUE(paragraph->wordWrap());
    // Never cut: as tall as its lines need at its width.
    EXPECT_GE(paragraph->height(), paragraph->heightForWidth(paragraph->width()));
    // Taller than two lines of its font, so the text really wrapped and the height check above was
    // not met by a single line.
    EXPECT_GT(paragraph->height(), 2 * QFontMetrics(paragraph->font()).height());
  }
  speak(true);
  article->rebuild();
  // The article stays in English after the switch to Indonesian, title included. The card is read
  // again after the rebuild, so the rebuild has to keep that widget.
  EXPECT_EQ(title(article), "Picture and sound");
  EXPECT_EQ(card->paragraphs()[0]->text().toStdString(), ZYLHelpTopic::english()[2].paragraphs[0]);
}

TEST_F(SettingsScreens, Screenshots) {
  for (const bool indonesian : {false, true}) {
    speak(indonesian);
    const std::string suffix = indonesian ? "-id" : "-en";
    {
      ZYLTrustedDevicesView view(trustedInputs(sampleDevices(true)));
      shoot(view, {430, 700}, "trusted-devices" + suffix);
      QTest::mouseClick(item<ZYLSettingsRowLabel>(*view.page(), 0, 0), Qt::LeftButton);
      ASSERT_NE(view.alert(), nullptr);
      EXPECT_TRUE(QTest::qWaitForWindowExposed(view.alert()));
      // The alert over its page, as the person sees both.
      QImage shot = test::showAndGrab(view, {430, 700});
      // The alert is a window of its own and is not part of a grab of the view, so the two
      // pictures are put together by hand.
      QPainter painter(&shot);
      // Black at alpha 110 of 255 darkens the page by about 43 percent.
      painter.fillRect(shot.rect(), QColor(0, 0, 0, 110));
      const QImage alert = view.alert()->grab().toImage();
      // Centred by halving the space left over: an alert 300 wide on a shot 430 wide starts at x =
      // 65.
      painter.drawImage((shot.width() - alert.width()) / 2, (shot.height() - alert.height()) / 2, alert);
      // The painter has to let go of the image before it is saved.
      painter.end();
      EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "trusted-devices-alert" + suffix));
      QTest::keyClick(view.alert(), Qt::Key_Escape);
      ZYLTrustedDevicesView empty(trustedInputs({}));
      shoot(empty, {430, 500}, "trusted-devices-empty" + suffix);
    }
    ZYLDashboardPresentation presentation = test::PresentationFixture();
    presentation.connectionCode = "K7QM";
    presentation.requiresConnectionCode = true;
    presentation.diagnostics = {"Wi-Fi · 192.168.1.20", "Studio PC · 3 ms", "60 FPS · 0.1% loss",
                                "FFmpeg · HEVC Main", indonesian ? "1 terhubung" : "1 connected"};
    // The workspace only records, so an address opened from these pages would not start a browser.
    ZYLGeneralSettings general(presentation, [] {}, [](bool) {}, std::make_shared<RecordingWorkspace>(), kLinks);
    // The title is read inside the function, so it is in the language stored when the page is
    // built.
    auto* root = new ZYLSettingsPageView([&] { return ZYLSettingsPageModel{ZYLCopy::settings(), {general.body()}}; });
    ZYLNavigationStack stack(root);
    shoot(stack, {430, 700}, "general" + suffix);
    struct Page {
      std::size_t row;
      const char* name;
      int height;
    };
    for (const Page& page : {Page{0, "this-device", 700}, Page{2, "language", 600}, Page{4, "diagnostics", 900},
                             Page{6, "help", 1000}, Page{8, "about", 700}}) {
      QTest::mouseClick(item<ZYLSettingsNavigationRow>(*root, 0, page.row), Qt::LeftButton);
      shoot(stack, {430, page.height}, std::string(page.name) + suffix);
      // Item 8 is the fifth topic. The article is popped here so that the pop at the end of the
      // loop takes the help page and returns to the root.
      if (std::string(page.name) == "help") {
        QTest::mouseClick(item<ZYLSettingsNavigationRow>(*top(stack), 0, 8), Qt::LeftButton);
        shoot(stack, {430, 800}, "help-article" + suffix);
        stack.pop();
      }
      if (std::string(page.name) == "about") {
        QTest::mouseClick(item<ZYLSettingsNavigationRow>(*top(stack), 1, 2), Qt::LeftButton);
        shoot(stack, {430, 600}, "legal" + suffix);
        stack.pop();
      }
      stack.pop();
    }
  }
}

}  // namespace
}  // namespace zyl::ui
