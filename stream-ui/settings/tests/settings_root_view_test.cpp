/*
 * Runs the whole settings screen as a person would, from the root page through the streaming home
 * to its category pages, with recorded callbacks in place of the owner. Edits go into a draft held
 * by the root; the home's Apply hands it to the owner, while discard and reset go through alerts.
 * One presentation, changed by the test and passed to apply(), plays the part of news from the
 * owner. The tests check what reaches the owner, which pages survive a publish, and when closing
 * is refused, questioned or immediate. Sheets and alerts disappear through deferred deletion, so
 * those events are delivered by hand before looking.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"
#include "stream-ui/settings/button_stack.hpp"
#include "stream-ui/settings/picker.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/rules/tests/support/codec_inventory_fixture.hpp"
#include "stream-ui/settings/rules/tests/support/signalled_main_queue.hpp"
#include "stream-ui/settings/section.hpp"
#include "stream-ui/settings/settings_root_view.hpp"
#include "stream-ui/settings/settings_sheet.hpp"
#include "stream-ui/settings/streaming_settings_home_view.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/settings/trusted_devices_view.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using Draft = ZYLStreamingSettingsDraft;

// Passed by the tests that build the root view themselves; the sheets are made without it.
const ZYLProductLinks kLinks{"https://zyl.example", "help@zyl.example", ""};

// An owner that records what the settings hand it.
struct RecordingOwner {
  // A copy of each applied draft in order, so the size also tells how often Apply got through.
  std::vector<Draft> applied;
  int diagnosticsRuns = 0;
};

// Supplies the inputs for the two forms of the settings and helpers that find widgets by position
// or by title.
class SettingsRootView : public test::LookFixture {
 protected:
  void SetUp() override {
    test::LookFixture::SetUp();
    // Publishes an empty inventory before a view is made, so a test does not begin with codecs
    // published by an earlier one.
    test::CodecInventory::publish({});
  }
  // Runs when the test's own locals are gone but the fixture's members still exist, which is the
  // last moment a sheet waiting for deletion can still reach them.
  void TearDown() override {
    // Sheets go before the inventory and the queue they use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }

  // Sets playerConnection, which gives the form titled "Player Settings" with the streaming row in
  // block 0. The callbacks capture the fixture, so a view made from these inputs must not outlive
  // it.
  ZYLSettingsRootInputs phone(ZYLDashboardPresentation presentation) {
    ZYLSettingsRootInputs inputs{.presentation = std::move(presentation)};
    inputs.applyStreamingSettings = [this](const Draft& d) { owner.applied.push_back(d); };
    inputs.recheckCodecs = [] {};
    inputs.runDiagnostics = [this] { ++owner.diagnosticsRuns; };
    inputs.setRequiresConnectionCode = [](bool) {};
    inputs.playerConnection = ZYLBinding<bool>::constant(false);
    return inputs;
  }
  // Starts from the phone inputs, takes playerConnection away and adds stopCameraSharing. The root
  // is then titled "Settings" and its streaming row is in block 1.
  ZYLSettingsRootInputs television(ZYLDashboardPresentation presentation) {
    auto inputs = phone(std::move(presentation));
    inputs.playerConnection.reset();
    inputs.stopCameraSharing = [] {};
    return inputs;
  }

  static ZYLSettingsSection* section(ZYLSettingsPageView& page, std::size_t index) {
    return dynamic_cast<ZYLSettingsSection*>(page.blockWidgets().at(index));
  }
  // The message names the block and item, because a wrong index is the usual reason for a wrong
  // kind. Dividers count as items, so with dividers between them the second row is item 2.
  template <typename Widget>
  static Widget* item(ZYLSettingsPageView& page, std::size_t block, std::size_t index) {
    auto* found = dynamic_cast<Widget*>(section(page, block)->itemWidgets().at(index));
    EXPECT_NE(found, nullptr) << "block " << block << " item " << index;
    return found;
  }
  // The page on top may be a page view itself or a screen that holds one. The plain page is tried
  // first, then the home and the trusted devices; another kind gives null.
  static ZYLSettingsPageView* topPage(ZYLSettingsRootView& view) {
    auto* page = dynamic_cast<ZYLSettingsPageView*>(view.stack()->currentPage());
    if (page != nullptr) return page;
    if (auto* home = dynamic_cast<ZYLStreamingSettingsHomeView*>(view.stack()->currentPage())) return home->page();
    if (auto* trusted = dynamic_cast<ZYLTrustedDevicesView*>(view.stack()->currentPage())) return trusted->page();
    return nullptr;
  }
  static std::string title(ZYLSettingsPageView* page) { return page->titleLabel()->text().toStdString(); }
  static ZYLButtonStack* actions(ZYLStreamingSettingsHomeView& home) {
    return dynamic_cast<ZYLButtonStack*>(home.page()->blockWidgets().at(1));
  }
  // Apply's state and the text buttons' titles, as drawn.
  static std::vector<std::string> shown(ZYLStreamingSettingsHomeView& home) {
    // Lets pending redraws finish, so the titles are those on screen. An enabled Apply with both
    // text buttons reads "apply", "Reset to defaults", "Discard changes"; a disabled Apply starts
    // the list with "-".
    QApplication::processEvents();
    auto* stack = actions(home);
    std::vector<std::string> texts{stack->primary()->isEnabled() ? "apply" : "-"};
    for (auto* button : stack->buttons()) texts.push_back(button->titleLabel()->text().toStdString());
    return texts;
  }
  // Opens the streaming home from the root page's streaming row.
  static ZYLStreamingSettingsHomeView* openHome(ZYLSettingsRootView& view, std::size_t block, std::size_t index) {
    // Clicks the row as a person would. The position depends on the inputs: block 0 for the phone
    // form, block 1 for the television form.
    QTest::mouseClick(item<ZYLSettingsNavigationRow>(*view.rootPage(), block, index), Qt::LeftButton);
    return view.home();
  }
  // Matches the drawn title exactly, so the title must be given in the current language. A miss is
  // recorded as a failure and returns null.
  static ZYLSettingsPicker* picker(ZYLSettingsPageView& page, const std::string& pickerTitle) {
    // The picker has no meta-object of its own: find it among all widgets.
    for (auto* widget : page.findChildren<QWidget*>()) {
      auto* found = dynamic_cast<ZYLSettingsPicker*>(widget);
      if (found != nullptr && found->titleLabel()->text().toStdString() == pickerTitle) return found;
    }
    ADD_FAILURE() << "no picker " << pickerTitle;
    return nullptr;
  }
  static void choose(ZYLSettingsPageView& page, const std::string& pickerTitle, const QString& choice) {
    // The picker has no meta-object of its own: find it among all widgets.
    for (auto* widget : page.findChildren<QWidget*>()) {
      auto* picker = dynamic_cast<ZYLSettingsPicker*>(widget);
      if (picker == nullptr || picker->titleLabel()->text().toStdString() != pickerTitle) continue;
      const int index = picker->choices()->findText(choice);
      // findText gives -1 for an entry that is not there, and the text in the message says which
      // one was asked for.
      ASSERT_GE(index, 0) << choice.toStdString();
      // Takes the path of a choice by the person. The function returns right after it, because the
      // edit can rebuild the page and leave the list of widgets out of date.
      emit picker->choices()->activated(index);
      return;
    }
    ADD_FAILURE() << "no picker " << pickerTitle;
  }
  // Finds the button by its visible text and returns straight after the click, which may close the
  // alert whose buttons are being walked.
  static void press(ZYLAlert* alert, const QString& title) {
    ASSERT_NE(alert, nullptr);
    for (auto* button : alert->buttonWidgets()) {
      if (button->text() == title) return QTest::mouseClick(button, Qt::LeftButton);
    }
    ADD_FAILURE() << "no button " << title.toStdString();
  }
  static void save(QImage shot, const std::string& name) {
    EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, name + suffix()));
  }
  // `alert` drawn over its window, dimmed, as the person sees both.
  static QImage withAlert(QWidget& window, ZYLAlert* alert) {
    // The alert is a window of its own and is missing from the picture of the window below, so it
    // is painted on top here. It has to be exposed before it is grabbed.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(alert));
    QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&shot);
    painter.fillRect(shot.rect(), QColor(0, 0, 0, 110));
    const QImage picture = alert->grab().toImage();
    // Centres the alert: on a picture 430 wide an alert 300 wide starts at x 65.
    painter.drawImage((shot.width() - picture.width()) / 2, (shot.height() - picture.height()) / 2, picture);
    return shot;
  }

  RecordingOwner owner;
  test::CodecInventory inventory_;
  test::SignalledMainQueue queue_;
};

TEST_F(SettingsRootView, AnEditOnTheVideoPageIsAppliedFromTheHomeAndTheSheetThenClosesAtOnce) {
  // The sheet has no parent and the test never deletes it; closing must do that. QPointer turns
  // null once it is gone, which is how the test sees it.
  QPointer<ZYLSettingsSheet> sheet = new ZYLSettingsSheet(nullptr, phone(test::PresentationFixture()));
  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  auto& view = *sheet->view();
  EXPECT_EQ(title(view.rootPage()), "Player Settings");

  auto* home = openHome(view, 0, 0);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(title(home->page()), "Streaming settings");
  // Nothing has been edited: Apply is disabled and there is no discard button.
  EXPECT_EQ(shown(*home), (std::vector<std::string>{"-", "Reset to defaults"}));
  QTest::mouseClick(item<ZYLSettingsNavigationRow>(*home->page(), 0, 0), Qt::LeftButton);
  ASSERT_EQ(view.stack()->depth(), 3);
  EXPECT_EQ(title(topPage(view)), "Video");
  // The choice goes into the root's draft only. The owner hears of it after Apply, further down.
  choose(*topPage(view), "Frame rate", "30 FPS");
  EXPECT_EQ(view.root().draft().framesPerSecond, 30);

  // Escape pops the video page; at the home, escape and closing are refused.
  QTest::mouseClick(view.stack()->backButton(), Qt::LeftButton);
  ASSERT_EQ(view.stack()->depth(), 2);
  EXPECT_EQ(shown(*home), (std::vector<std::string>{"apply", "Reset to defaults", "Discard changes"}));
  EXPECT_FALSE(view.root().interactiveDismissAllowed());

  QTest::mouseClick(actions(*home)->primary(), Qt::LeftButton);
  ASSERT_EQ(owner.applied.size(), 1u);
  EXPECT_EQ(owner.applied[0].framesPerSecond, 30);
  // Applying makes the draft the new applied state, so the home looks unedited again and the
  // discard button is gone.
  EXPECT_EQ(shown(*home), (std::vector<std::string>{"-", "Reset to defaults"}));

  view.stack()->pop();
  QTest::mouseClick(view.closeButton(), Qt::LeftButton);
  // With nothing left to apply, the close button must not ask first.
  EXPECT_EQ(view.alert(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sheet.isNull());
}

TEST_F(SettingsRootView, EscapeAndTheCloseButtonWaitWhileChangesAreUnapplied) {
  const ZYLDashboardPresentation published = test::PresentationFixture();
  QPointer<ZYLSettingsSheet> sheet = new ZYLSettingsSheet(nullptr, phone(published));
  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  auto* home = openHome(*sheet->view(), 0, 0);
  ASSERT_NE(home, nullptr);
  // Writes the draft directly through the home's binding, without a control, since only the
  // unapplied change matters here.
  fieldBinding(home->screen().inputs().draft, &Draft::showLatency).set(true);
  sheet->view()->stack()->pop();

  // The stand-ins of the swipe down do nothing.
  QTest::keyClick(sheet->view()->stack(), Qt::Key_Escape);
  sheet->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The events just delivered would have deleted the sheet if Escape or close() had been accepted,
  // so a living pointer proves the refusal.
  ASSERT_FALSE(sheet.isNull());
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->view()->alert(), nullptr);

  // The close button asks; Escape on the alert keeps editing.
  QTest::mouseClick(sheet->view()->closeButton(), Qt::LeftButton);
  ASSERT_NE(sheet->view()->alert(), nullptr);
  QTest::keyClick(sheet->view()->alert(), Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(sheet->view()->alert(), nullptr);
  // Escape must also clear the root's own flag and not just remove the alert, and the edited draft
  // has to survive.
  EXPECT_FALSE(sheet->view()->root().showDiscardWarning());
  EXPECT_TRUE(sheet->view()->root().draft().showLatency);

  QTest::mouseClick(sheet->view()->closeButton(), Qt::LeftButton);
  press(sheet->view()->alert(), "Discard and close");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sheet.isNull());
  EXPECT_TRUE(owner.applied.empty());

  // The next opening starts from the published settings; Escape then closes it.
  sheet = new ZYLSettingsSheet(nullptr, phone(published));
  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  // A new sheet is made from the same presentation, so a true here would mean the discarded draft
  // had leaked into the next opening.
  EXPECT_FALSE(sheet->view()->root().draft().showLatency);
  // The same key that was refused above now closes the sheet, because the draft is unchanged.
  QTest::keyClick(sheet->view()->stack(), Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sheet.isNull());
}

TEST_F(SettingsRootView, ANewPresentationRedrawsThePagesAndKeepsTheDraftAndThePushedPages) {
  // The test's own copy: changing it does nothing to the view until it is passed to apply().
  ZYLDashboardPresentation presentation = test::PresentationFixture();
  ZYLSettingsRootView view(television(presentation), nullptr, kLinks);
  test::showAndGrab(view, {430, 800});
  EXPECT_EQ(title(view.rootPage()), "Settings");
  EXPECT_EQ(item<ZYLSettingsNavigationRow>(*view.rootPage(), 0, 2)->noteLabel()->text(), "0");
  EXPECT_EQ(view.stack()->palette().color(QPalette::Window), qtColor(ZYLDesign::backgroundEnd));
  EXPECT_EQ(view.closeButton()->accessibleName(), "Cancel");
  EXPECT_EQ(view.stack()->currentToolbarItems(), (std::vector<QWidget*>{view.closeButton()}));

  // Diagnostics open while the owner publishes a record: it shows at once.
  QTest::mouseClick(item<ZYLSettingsNavigationRow>(*view.rootPage(), 1, 4), Qt::LeftButton);
  auto* diagnostics = topPage(view);
  EXPECT_EQ(title(diagnostics), "Diagnostics");
  presentation.diagnostics = {"Wi-Fi 10.0.0.7", "Host answers in 4 ms", "", "FFmpeg", "None"};
  presentation.trustedDevices = test::PresentationFixture().withTrustedDevices().record().trustedDevices;
  view.apply(presentation);
  // Read through the page pointer taken before the publish, so the open page is updated and not
  // replaced. The root beneath it is checked as well, by its count of trusted devices.
  EXPECT_EQ(item<ZYLSettingsRowLabel>(*diagnostics, 0, 2)->noteLabel()->text(), "Host answers in 4 ms");
  EXPECT_EQ(item<ZYLSettingsNavigationRow>(*view.rootPage(), 0, 2)->noteLabel()->text(),
            QString::number(presentation.trustedDevices.size()));
  view.stack()->pop();

  // The trusted devices screen follows the list.
  QTest::mouseClick(item<ZYLSettingsNavigationRow>(*view.rootPage(), 0, 2), Qt::LeftButton);
  auto* trusted = dynamic_cast<ZYLTrustedDevicesView*>(view.stack()->currentPage());
  ASSERT_NE(trusted, nullptr);
  EXPECT_EQ(trusted->screen().inputs().devices, presentation.trustedDevices);
  EXPECT_TRUE(trusted->screen().inputs().includesInternet);
  // A shorter list has to arrive too, not only a longer one.
  presentation.trustedDevices.pop_back();
  view.apply(presentation);
  EXPECT_EQ(trusted->screen().inputs().devices, presentation.trustedDevices);
  view.stack()->pop();

  // The home keeps its applied copy and the root its draft across a publish.
  auto* home = openHome(view, 1, 0);
  ASSERT_NE(home, nullptr);
  fieldBinding(home->screen().inputs().draft, &Draft::hdr).set(true);
  // The write went past the page's controls, so the page is rebuilt by hand before its buttons are
  // read.
  home->page()->rebuild();
  // The draft has changed, so it can be discarded, but HDR is not supported yet and Apply stays
  // disabled. The publish below sets supportsHDR, and the same draft then becomes applicable.
  EXPECT_EQ(shown(*home), (std::vector<std::string>{"-", "Reset to defaults", "Discard changes"}));
  presentation.capabilities.supportsHDR = true;
  presentation.streamingSettings.showLatency = true;
  view.apply(presentation);
  EXPECT_EQ(view.stack()->depth(), 2);
  EXPECT_EQ(view.stack()->currentPage(), home);
  EXPECT_TRUE(view.root().draft().hdr);
  // The published showLatency is true by now, but the root compares against the copy it started
  // with, so a publish does not move the applied state under an open edit.
  EXPECT_FALSE(view.root().applied().showLatency);
  EXPECT_EQ(shown(*home), (std::vector<std::string>{"apply", "Reset to defaults", "Discard changes"}));

  // A pushed category page follows the owner too; the home's copy stays.
  QTest::mouseClick(item<ZYLSettingsNavigationRow>(*home->page(), 0, 4), Qt::LeftButton);
  auto* input = topPage(view);
  ASSERT_EQ(title(input), "Input & Controllers");
  // Without a controller the first item is not a row label; after the publish the controller's row
  // takes that place.
  EXPECT_EQ(dynamic_cast<ZYLSettingsRowLabel*>(section(*input, 0)->itemWidgets().at(0)), nullptr);
  presentation.controllers = {{"pad-1", "DualSense Wireless Controller", "PlayStation · USB"}};
  view.apply(presentation);
  ASSERT_EQ(view.stack()->currentPage(), input);
  EXPECT_EQ(item<ZYLSettingsRowLabel>(*input, 0, 0)->titleLabel()->text(), "DualSense Wireless Controller");
  view.stack()->pop();
  // The home lay under the input page during the publish and must have received the controllers
  // all the same.
  EXPECT_EQ(home->screen().inputs().controllers, presentation.controllers);

  // The video page follows the device's capabilities.
  QTest::mouseClick(item<ZYLSettingsNavigationRow>(*home->page(), 0, 0), Qt::LeftButton);
  auto* video = topPage(view);
  ASSERT_EQ(title(video), "Video");
  // Looks the picker up afresh each time, since a publish may have rebuilt the page. A missing
  // picker, model or entry counts as not enabled.
  const auto av1Enabled = [video] {
    auto* codec = picker(*video, "Video codec");
    if (codec == nullptr) return false;
    auto* model = dynamic_cast<QStandardItemModel*>(codec->choices()->model());
    const int index = codec->choices()->findText("AV1");
    return model != nullptr && index >= 0 && model->item(index)->isEnabled();
  };
  // On first and then off, so support that is withdrawn must disable the entry again.
  for (const bool av1 : {true, false}) {
    presentation.capabilities.supportsAV1 = av1;
    view.apply(presentation);
    EXPECT_EQ(av1Enabled(), av1);
  }
  view.stack()->pop();

  // Reset and discard through their alerts.
  QTest::mouseClick(actions(*home)->buttons().at(0), Qt::LeftButton);
  press(home->alert(), "Reset");
  EXPECT_EQ(view.root().draft(), Draft());
  QTest::mouseClick(actions(*home)->buttons().at(0), Qt::LeftButton);
  QTest::keyClick(home->alert(), Qt::Key_Escape);
  EXPECT_FALSE(home->screen().showReset());
  // Makes the draft differ from the applied state, because the discard button, second after reset,
  // exists only then.
  fieldBinding(home->screen().inputs().draft, &Draft::hdr).set(true);
  home->page()->rebuild();
  QTest::mouseClick(actions(*home)->buttons().at(1), Qt::LeftButton);
  press(home->alert(), "Discard");
  EXPECT_EQ(view.root().draft(), view.root().applied());
  EXPECT_EQ(shown(*home), (std::vector<std::string>{"-", "Reset to defaults"}));
  // Reset and discard change the draft alone; nothing in this test may have reached the owner.
  EXPECT_TRUE(owner.applied.empty());
}

TEST_F(SettingsRootView, Screenshots) {
  for (const bool indonesian : {false, true}) {
    // Set before a view is made, so its texts are built in the right language.
    language(indonesian);
    ZYLDashboardPresentation presentation = test::PresentationFixture().withTrustedDevices();
    {
      ZYLSettingsRootView full(television(presentation), nullptr, kLinks);
      save(test::showAndGrab(full, {430, 760}), "settings-root-full");
    }
    ZYLSettingsRootView player(phone(presentation), nullptr, kLinks);
    save(test::showAndGrab(player, {430, 760}), "settings-root-player");
    auto* home = openHome(player, 0, 0);
    ASSERT_NE(home, nullptr);
    const QImage unchanged = test::showAndGrab(player, {430, 620});
    save(unchanged, "streaming-home");
    const auto draft = home->screen().inputs().draft;
    // The same home is pictured in three states: as published, at 240 frames with the rate
    // unlocked, and at 30. The binding is kept in draft and reused, with a rebuild after each
    // change to draw it.
    fieldBinding(draft, &Draft::unlockFrameRate).set(true);
    fieldBinding(draft, &Draft::framesPerSecond).set(240);
    home->page()->rebuild();
    save(test::showAndGrab(player, {430, 620}), "streaming-home-unsupported");
    fieldBinding(draft, &Draft::framesPerSecond).set(30);
    home->page()->rebuild();
    const QImage changed = test::showAndGrab(player, {430, 620});
    save(changed, "streaming-home-changes");
    // Apply is drawn disabled (a border-grey fill) until the draft changes, then gold.
    const auto applyFill = [&](const QImage& shot) {
      // Apply's place is looked up when the check runs, after the last picture. This fits the
      // earlier picture too, as both were taken at 430 by 620.
      const QRect place = test::placeIn(player, *actions(*home)->primary());
      // Samples 14 in from the left edge at half height, where the fill shows and the centred
      // title does not reach.
      return test::pixelAt(shot, QPointF(place.left() + 14, place.center().y()));
    };
    EXPECT_TRUE(test::near(applyFill(unchanged), qtColor(ZYLDesign::border), 8))
        << applyFill(unchanged).name().toStdString();
    EXPECT_TRUE(test::near(applyFill(changed), qtColor(ZYLDesign::gold), 8)) << applyFill(changed).name().toStdString();
    // Goes back to the root with the change still unapplied, so the close button has to raise the
    // alert that is pictured next.
    player.stack()->pop();
    QTest::mouseClick(player.closeButton(), Qt::LeftButton);
    ASSERT_NE(player.alert(), nullptr);
    save(withAlert(player, player.alert()), "settings-discard-alert");
    QTest::keyClick(player.alert(), Qt::Key_Escape);
    // Lets the closed alert be deleted while its view still exists, before the next language
    // begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace zyl::ui
