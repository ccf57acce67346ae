/*
 * Builds settings pages from models, shows them at a fixed size, and checks the geometry, the
 * pixels and how often a value was written. A test passes a builder lambda that captures its
 * locals by reference, then changes a local and calls rebuild(), or clicks and lets the page build
 * again by itself. Counted values supply the bindings and count writes, which separates drawing
 * from editing. Widgets are found by position: the block in the page, then the item in its
 * section, with dividers counted. The last tests put pages on a navigation stack to cover pushed
 * screens and save pictures in both languages.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QComboBox>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/tests/support/look_screenshot.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/settings/empty_state.hpp"
#include "stream-ui/settings/picker.hpp"
#include "stream-ui/settings/rules/tests/support/counted_binding.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/section.hpp"
#include "stream-ui/settings/settings_page_view.hpp"
#include "stream-ui/settings/slider.hpp"
#include "stream-ui/settings/toggle.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/settings/widget_view.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using platform::Json;
using test::near;
using test::pixelAt;

using test::Counted;

// Records the links the page opens instead of opening them.
class RecordingWorkspace final : public platform::MacApplicationWorkspace {
 public:
  // Completes at once, before returning, so a caller that waits for the completion is never left
  // hanging.
  void openApplication(const std::filesystem::path&, platform::OpenCompletion completion) override {
    completion(nullptr, std::nullopt);
  }
  // The address is stored before the completion runs, so code reached from the completion already
  // finds it in urls.
  void openURL(const std::string& url, platform::OpenCompletion completion) override {
    urls.push_back(url);
    completion(nullptr, std::nullopt);
  }
  platform::ApplicationHandle runningApplication(const std::string&) override { return nullptr; }
  std::vector<std::string> urls;
};

// Holds what the pages of one test share: the workspace they open links through, the picture taken
// when a page was shown, and the language. GoogleTest makes a new fixture for each test, so
// recorded links and a switched language start afresh.
class SettingsPage : public ::testing::Test {
 protected:
  // The application must exist before a widget is created, so it comes first. The language is then
  // set explicitly, which makes text looked up through ZYLCopy start out in English whatever the
  // test does later.
  void SetUp() override {
    test::ensureLookApplication();
    language_.store(Json("english"));
  }
  void indonesian() { language_.store(Json("indonesian")); }

  // Shows the page, keeps its first picture in shot_ and hands ownership to the test. The builder
  // runs again at each rebuild, so whatever it captures by reference has to outlive the last one.
  // A rebuild leaves shot_ as it was; use regrab() for a later look. The default 390 wide window
  // is narrower than the column's limit of 840.
  std::unique_ptr<ZYLSettingsPageView> view(ZYLSettingsPageView::Builder build, QSize size = {390, 844}) {
    auto page = std::make_unique<ZYLSettingsPageView>(std::move(build), workspace_);
    shot_ = test::showAndGrab(*page, size);
    return page;
  }
  // Pending layout and paint events run first, so the picture shows the state after the latest
  // change. Its coordinates are the widget's own, not the page's.
  QImage regrab(QWidget& widget) {
    QApplication::processEvents();
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }
  // Gives null when the block is of another kind, such as a button or a custom view, and throws
  // from at() when the page has fewer blocks.
  static ZYLSettingsSection* section(ZYLSettingsPageView& page, std::size_t index) {
    return dynamic_cast<ZYLSettingsSection*>(page.blockWidgets().at(index));
  }
  // A widget's rectangle in the page's coordinates.
  static QRect inPage(QWidget* widget, QWidget& page) {
    // mapTo needs the page to be an ancestor of the widget. A row at (0, 20) in a card at (16,
    // 100) of the page gives left 16 and top 120.
    return QRect(widget->mapTo(&page, QPoint(0, 0)), widget->size());
  }

  // Shared between the fixture and its pages, so a test can still read the recorded links after a
  // click has gone through the page.
  std::shared_ptr<RecordingWorkspace> workspace_ = std::make_shared<RecordingWorkspace>();
  // The picture taken by the latest view() call, in page coordinates; inPage() gives the matching
  // rectangles.
  QImage shot_;

 private:
  test::ClientLanguage language_;
};

// One card holds a plain row (item 0), a row with a three-line note (2), a toggle (4) and a picker
// (5), with dividers at 1 and 3. The heights are lower limits: the plain row sits exactly on 64
// and the long note must push its row past it.
TEST_F(SettingsPage, RowsKeepTheirMinimumHeightsAndGrowWithTheirText) {
  Counted<bool> on{true};
  Counted<int> choice{0};
  auto page = view([&] {
    Picker picker = Picker::of<int>("Frame rate", std::nullopt, {30, 60}, [](const int& v) { return std::to_string(v); },
                                    choice.binding());
    return ZYLSettingsPageModel{
        "Video",
        {Section{"", "Video",
                 {RowLabel{"plain", "Resolution", std::nullopt, "display"}, Divider{},
                  RowLabel{"long", "Codec", "One line of the note\nand a second\nand a third", "cpu"}, Divider{},
                  Toggle{"hdr", "HDR", std::nullopt, true, on.binding()}, picker}},
         PrimaryButton{"apply", "Apply", "checkmark", true, [] {}},
         EmptyState{"empty", "desktopcomputer", "No devices", "Nothing has been found yet."}}};
  });
  auto* card = section(*page, 0);
  // Stops here on a wrong block kind, since the pointer is dereferenced on the next step.
  ASSERT_NE(card, nullptr);
  const auto& items = card->itemWidgets();
  EXPECT_EQ(items[0]->height(), 64);
  EXPECT_GT(items[2]->height(), 64);
  // The title is white, the note mist, inside the row's button.
  const auto* plain = static_cast<ZYLSettingsRowLabel*>(items[2]);
  // The colour is read through the role the label draws with, so the check holds even if a label
  // uses a role other than WindowText.
  EXPECT_EQ(plain->titleLabel()->palette().color(plain->titleLabel()->foregroundRole()), QColor(Qt::white));
  EXPECT_EQ(plain->noteLabel()->palette().color(plain->noteLabel()->foregroundRole()), qtColor(ZYLDesign::mist));
  EXPECT_GE(items[4]->height(), 58);
  EXPECT_GE(items[5]->height(), 58);

  // The divider: 1 high, the line from 56 onwards, the card before it.
  auto* divider = items[1];
  EXPECT_EQ(divider->height(), 1);
  EXPECT_EQ(divider->width(), card->width());
  const QRect line = inPage(divider, *page);
  // Three pixels pin the line down: 56 in from the left it has begun, at 55 the card still shows,
  // and one pixel lower the card is back. A line that is too long, shifted or two pixels thick
  // fails one of them.
  EXPECT_TRUE(near(pixelAt(shot_, QPointF(line.left() + 56, line.top())), qtColor(ZYLDesign::border)));
  EXPECT_TRUE(near(pixelAt(shot_, QPointF(line.left() + 55, line.top())), qtColor(ZYLDesign::card)));
  EXPECT_TRUE(near(pixelAt(shot_, QPointF(line.left() + 56, line.top() + 1)), qtColor(ZYLDesign::card)));

  // The button fills the column inside its padding; the empty state is 220.
  auto* button = page->blockWidgets()[1];
  EXPECT_GE(button->height(), ZYLPrimaryButton::kMinimumHeight);
  // The padding is 16 on both sides, so at this window width the button is 390 - 32 = 358 wide,
  // the same as the card.
  EXPECT_EQ(button->width(), page->column()->width() - 2 * 16);
  EXPECT_EQ(button->width(), card->width());
  EXPECT_EQ(page->blockWidgets()[2]->height(), 220);
  EXPECT_EQ(page->blockWidgets()[2]->width(), card->width());
}

// Guards against a title that is wrapped although there is room for it, which would also make the
// button taller than its minimum.
TEST_F(SettingsPage, APrimaryTitleThatFitsKeepsOneLine) {
  auto page = view([] { return ZYLSettingsPageModel{"", {PrimaryButton{"apply", "Terapkan pengaturan Host", "checkmark"}}}; });
  auto* button = static_cast<ZYLPrimaryButton*>(page->blockWidgets()[0]);
  // With practically unlimited width the text needs no wrapping, so heightForWidth gives the
  // one-line height to compare with.
  EXPECT_EQ(button->titleLabel()->height(), button->titleLabel()->heightForWidth(QWIDGETSIZE_MAX));
  EXPECT_EQ(button->height(), ZYLPrimaryButton::kMinimumHeight);
}

// Covers three different headers: a real title, an empty string and no title at all. The empty
// string still makes a header, which is pure padding; only nullopt leaves it out.
TEST_F(SettingsPage, SectionHeadersAreUpperCasedGoldAndAnEmptyTitleStillPads) {
  auto page = view([] {
    return ZYLSettingsPageModel{"Settings",
                                {Section{"titled", "Video", {RowLabel{"a", "A", std::nullopt, "display"}}},
                                 Section{"empty", "", {RowLabel{"b", "B", std::nullopt, "display"}}},
                                 Section{"none", std::nullopt, {RowLabel{"c", "C", std::nullopt, "display"}}}}};
  });
  auto* titled = section(*page, 0);
  EXPECT_EQ(titled->headerLabel()->text(), "VIDEO");
  // The colour comes from the palette and not from a rendered picture, so no tolerance is needed
  // and 0 is passed.
  EXPECT_TRUE(near(titled->headerLabel()->palette().color(QPalette::WindowText), qtColor(ZYLDesign::gold), 0));
  EXPECT_GT(titled->header()->height(), 20);
  // The empty title takes 20 of height and moves the first item down to y 20; with nullopt, below,
  // there is no header widget and the item starts at 0.
  EXPECT_EQ(section(*page, 1)->header()->height(), 20);
  EXPECT_EQ(section(*page, 1)->itemWidgets()[0]->y(), 20);
  EXPECT_EQ(section(*page, 2)->header(), nullptr);
  EXPECT_EQ(section(*page, 2)->itemWidgets()[0]->y(), 0);
  // Title to first section: 8 below the title plus the stack's 12.
  EXPECT_EQ(titled->y() - (page->titleLabel()->y() + page->titleLabel()->height()), 12);
  EXPECT_EQ(section(*page, 1)->y() - (titled->y() + titled->height()), 12);
}

// The limit and the centring show in the wide case: 1000 - 840 leaves 160, so 80 on each side, and
// the card starts at 80 + 24 = 104. At 390 the column takes the whole width and the card starts at
// 16.
TEST_F(SettingsPage, TheColumnIsCentredAtMost840WideWithPaddingByShape) {
  struct Case {
    QSize size;
    int left, padding, width;
  };
  for (const Case& c : {Case{{1000, 600}, 80, 24, 840}, Case{{390, 844}, 0, 16, 390}}) {
    auto page = view([] { return ZYLSettingsPageModel{"Settings", {Section{"s", "Video", {Divider{}}}}}; }, c.size);
    const QRect column = inPage(page->column(), *page);
    EXPECT_EQ(column.left(), c.left) << c.size.width();
    EXPECT_EQ(column.width(), c.width) << c.size.width();
    EXPECT_EQ(inPage(page->blockWidgets()[0], *page).left(), c.left + c.padding) << c.size.width();
    EXPECT_EQ(page->titleLabel()->y(), 18);
    // The gradient lies under the side margins too.
    if (c.left > 0) {
      // At x 10 the point lies in the 80 wide margin beside the column, where the card colour must
      // not show. The narrow case has no margin, so the check is skipped there.
      EXPECT_FALSE(near(pixelAt(shot_, {10, 300}), qtColor(ZYLDesign::card), 6));
    }
  }
}

// Putting a value into a Qt control can emit the same change signals as an edit. The start values
// are chosen to provoke that: 7 is no entry of the picker and 2.0 is below the slider's lowest
// value, 3, so neither control can show what is stored.
TEST_F(SettingsPage, DrawingNeverWritesABinding) {
  Counted<bool> on{true};
  Counted<int> choice{7};  // not among the values
  Counted<double> gain{2.0};  // below the range
  int builds = 0;
  auto page = view([&] {
    ++builds;
    Picker picker = Picker::of<int>("Frame rate", "", {30, 60}, [](const int& v) { return std::to_string(v); },
                                    choice.binding());
    return ZYLSettingsPageModel{
        "Input",
        {Section{"s", "Input",
                 {Toggle{"t", "Haptics", "", true, on.binding()}, picker,
                  Slider{"g", "Sensitivity", std::nullopt, "2.0", {3, 100}, 1, gain.binding()}}}}};
  });
  for (int redraw = 0; redraw < 10; ++redraw) page->rebuild();
  QApplication::processEvents();
  // One build when the page was made plus ten rebuilds. A larger number would mean that drawing
  // had set off further builds.
  EXPECT_EQ(builds, 11);
  EXPECT_EQ(on.writes + choice.writes + gain.writes, 0);
  // The slider rests on its minimum while the stored 2.0 stays untouched; writing the clamped
  // value back would change a setting nobody edited.
  EXPECT_EQ(gain.value, 2.0);
  const auto& items = section(*page, 0)->itemWidgets();
  auto* slider = static_cast<ZYLSettingsSlider*>(items[2]);
  EXPECT_EQ(slider->slider()->value(), slider->slider()->minimum());
  // Qt's index for no selection: an unknown value leaves the picker blank and does not pick the
  // nearest or first entry.
  EXPECT_EQ(static_cast<ZYLSettingsPicker*>(items[1])->choices()->currentIndex(), -1);
  // The present, empty notes of controls are shown.
  EXPECT_TRUE(static_cast<ZYLSettingsToggle*>(items[0])->noteLabel()->isVisible());
  // The slider's note is nullopt, which hides the label, while the toggle's note is an empty
  // string, which counts as present. Row labels differ: there an empty note is hidden too.
  EXPECT_FALSE(static_cast<ZYLSettingsSlider*>(items[2])->noteLabel()->isVisible());
}

// Comparing the widget pointer before and after tells an update from a replacement. A new title
// keeps the widget; a new row id counts as a new structure.
TEST_F(SettingsPage, AnUnchangedStructureIsUpdatedInPlace) {
  std::string title = "Resolution";
  std::string rowID = "resolution";
  auto page = view([&] {
    return ZYLSettingsPageModel{"Video", {Section{"s", "Video", {RowLabel{rowID, title, std::nullopt, "display"}}}}};
  });
  QWidget* row = section(*page, 0)->itemWidgets()[0];
  title = "Resolusi";
  page->rebuild();
  // The first showing counts as build 1, so the title change must leave the count at 1 and the id
  // change raises it to 2. After that second build the old row pointer is not used again.
  EXPECT_EQ(page->structureBuilds(), 1);
  EXPECT_EQ(section(*page, 0)->itemWidgets()[0], row);
  EXPECT_EQ(static_cast<ZYLSettingsRowLabel*>(row)->titleLabel()->text(), "Resolusi");
  rowID = "other";
  page->rebuild();
  EXPECT_EQ(page->structureBuilds(), 2);
}

// The titles and the value text are computed from the stored values, so seeing them change proves
// that the page was built again after the write, not merely that the control moved.
TEST_F(SettingsPage, AUserChangeWritesOnceAndTheOwnerBuildsAgain) {
  Counted<bool> on{false};
  Counted<int> codec{0};
  Counted<double> gain{10};
  auto page = view([&] {
    // The last lambda decides which values can be chosen and refuses 2, AV1. The label lambda
    // indexes a list of three without a check, so the values must stay within 0 to 2.
    Picker picker = Picker::of<int>(
        "Codec", std::nullopt, {0, 1, 2}, [](const int& v) { return std::vector<std::string>{"H.264", "HEVC", "AV1"}[v]; },
        codec.binding(), [](const int& v) { return v != 2; });
    return ZYLSettingsPageModel{
        "Video",
        {Section{"s", "Video",
                 {Toggle{"t", on.value ? "On" : "Off", std::nullopt, true, on.binding()}, picker,
                  Slider{"g", "Gain", std::nullopt, std::to_string(static_cast<int>(gain.value)), {3, 100}, 1,
                         gain.binding()}}}}};
  });
  // The items are kept across three edits. That works because no edit changes an id or adds an
  // item, so the widgets are updated in place.
  const auto& items = section(*page, 0)->itemWidgets();
  auto* toggle = static_cast<ZYLSettingsToggle*>(items[0]);
  QTest::mouseClick(toggle->switchButton(), Qt::LeftButton);
  EXPECT_EQ(on.writes, 1);
  EXPECT_TRUE(on.value);
  EXPECT_EQ(toggle->titleLabel()->text(), "On");

  auto* picker = static_cast<ZYLSettingsPicker*>(items[1]);
  auto* model = static_cast<QStandardItemModel*>(picker->choices()->model());
  EXPECT_FALSE(model->item(2)->isEnabled());
  // Qt emits activated for a choice made by the person and not for setCurrentIndex, so emitting it
  // takes the path of a real choice. The refused value must be dropped before the binding, and the
  // picker must go on showing entry 0.
  emit picker->choices()->activated(2);  // a disabled entry reached anyway
  EXPECT_EQ(codec.writes, 0);
  EXPECT_EQ(picker->choices()->currentIndex(), 0);
  emit picker->choices()->activated(1);
  EXPECT_EQ(codec.writes, 1);
  EXPECT_EQ(codec.value, 1);

  auto* slider = static_cast<ZYLSettingsSlider*>(items[2]);
  // One slider position is one step of 1, so 10 becomes 11 in a single write. The label's "11" is
  // made by the builder from the stored value.
  slider->slider()->setValue(slider->slider()->value() + 1);  // as a key press would
  EXPECT_EQ(gain.writes, 1);
  EXPECT_EQ(gain.value, 11);
  EXPECT_EQ(slider->valueLabel()->text(), "11");
}

// The toggle belongs to the section that its own click changes, so the page has to replace widgets
// while that click is still being handled. The custom view beside it must come through untouched.
TEST_F(SettingsPage, AnEditThatChangesTheStructureRebuildsAndKeepsCustomViews) {
  Counted<bool> advanced{false};
  int videos = 0;
  auto page = view([&] {
    Section section{"s", "Input", {Toggle{"advanced", "Advanced", std::nullopt, true, advanced.binding()}}};
    // Once the toggle is on, the section has two items where one was drawn; this makes the
    // structure differ and forces new widgets.
    if (advanced.value) section.items.push_back(RowLabel{"extra", "Deadzone", std::nullopt, "scope"});
    return ZYLSettingsPageModel{"Input",
                                {Custom{"video", widgetFactory([&] {
                                          // Counts runs of the factory, not of the builder: the
                                          // builder runs again after the click, but the view it
                                          // describes must be made only once.
                                          ++videos;
                                          return new QLabel("video");
                                        })},
                                 section}};
  });
  QWidget* video = page->blockWidgets()[0];
  auto* toggle = static_cast<ZYLSettingsToggle*>(section(*page, 1)->itemWidgets()[0]);
  // The click's own widget is replaced while its signal runs.
  QTest::mouseClick(toggle->switchButton(), Qt::LeftButton);
  // Widgets given up with deleteLater wait for the event loop. Delivering those events here lets
  // them go before the checks, which then look the section up again and do not use the toggle
  // pointer from before the click.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(advanced.writes, 1);
  EXPECT_EQ(section(*page, 1)->itemWidgets().size(), 2u);
  EXPECT_EQ(page->blockWidgets()[0], video);
  EXPECT_EQ(videos, 1);
}

// The text size is changed on a page already shown, with no rebuild call, so the widgets have to
// pick it up themselves.
TEST_F(SettingsPage, TextFollowsTheEnvironmentsTextSize) {
  auto page = view([] {
    return ZYLSettingsPageModel{"Video", {Section{"s", "Video", {RowLabel{"r", "Resolution", "1920 × 1080", "display"}}}}};
  });
  auto* row = static_cast<ZYLSettingsRowLabel*>(section(*page, 0)->itemWidgets()[0]);
  // Read before the change, so the check asks for a larger font and does not depend on an exact
  // pixel size.
  const int before = row->titleLabel()->font().pixelSize();
  setClientEnvironment(page.get(), {ZYLTextSize::accessibility3, false});
  EXPECT_GT(row->titleLabel()->font().pixelSize(), before);
  // The new size climbs the nested layouts over a few event rounds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->height() > 64; }, 10000));
}

// Both the switch and the row around it are clicked while disabled, since either could lead to a
// write. After the rebuild the same toggle pointer is used again, because only its enabled state
// has changed.
TEST_F(SettingsPage, ADisabledToggleIsInertAndDimmed) {
  Counted<bool> on{false};
  bool enabled = false;
  auto page = view([&] {
    return ZYLSettingsPageModel{"Input", {Section{"s", std::nullopt, {Toggle{"t", "Mouse", "", enabled, on.binding()}}}}};
  });
  auto* toggle = static_cast<ZYLSettingsToggle*>(section(*page, 0)->itemWidgets()[0]);
  QTest::mouseClick(toggle->switchButton(), Qt::LeftButton);
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_EQ(on.writes, 0);
  EXPECT_FALSE(toggle->switchButton()->isChecked());
  EXPECT_DOUBLE_EQ(toggle->shownOpacity(), ZYLSettingsToggle::kDisabledOpacity);
  enabled = true;
  page->rebuild();
  EXPECT_DOUBLE_EQ(toggle->shownOpacity(), 1.0);
  QTest::mouseClick(toggle->switchButton(), Qt::LeftButton);
  EXPECT_EQ(on.writes, 1);
}

// The button is switched off by a rebuild that keeps its widget. The two enabled clicks must give
// exactly two runs, and the count must stay at 2 after the disabled attempts.
TEST_F(SettingsPage, ThePrimaryButtonActsOncePerClickAndNeverWhileDisabled) {
  int runs = 0;
  bool enabled = true;
  auto page = view([&] {
    return ZYLSettingsPageModel{"Home", {PrimaryButton{"apply", "Apply", "checkmark", enabled, [&] { ++runs; }}}};
  });
  auto* button = page->blockWidgets()[0];
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(runs, 2);
  const QImage on = regrab(*button);
  // The sample lies at half the width and 3 below the top edge, away from the corners and the
  // title, so it shows the plain fill: gold when enabled, border colour when disabled.
  EXPECT_TRUE(near(pixelAt(on, {button->width() / 2.0, 3}), qtColor(ZYLDesign::gold), 3));

  enabled = false;
  page->rebuild();
  QTest::mouseClick(button, Qt::LeftButton);
  button->setFocus();
  // Space presses a focused button in Qt, so the keyboard way is tried as well as the mouse.
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(runs, 2);
  const QImage off = regrab(*button);
  EXPECT_TRUE(near(pixelAt(off, {button->width() / 2.0, 3}), qtColor(ZYLDesign::border), 3));
}

// The destination is made by the click and not by drawing the row: made is still 0 once the page
// is on screen. Each click makes a new one, also after a failed attempt.
TEST_F(SettingsPage, ANavigationRowMakesItsDestinationWhenChosenAndPushesIt) {
  int made = 0;
  bool fail = false;
  auto* root = new ZYLSettingsPageView(
      [&] {
        return ZYLSettingsPageModel{
            "Settings",
            {Section{"s", std::nullopt,
                     {NavigationRow{"video", "Video", std::nullopt, "display", [&]() -> std::unique_ptr<ZYLView> {
                                      // Counted before the throw, so a failed attempt shows as
                                      // well: made goes to 1 while the stack stays at depth 1.
                                      ++made;
                                      if (fail) throw std::runtime_error("no screen");
                                      return std::make_unique<ZYLWidgetView>(new QWidget);
                                    }}}}}};
      },
      workspace_);
  ZYLNavigationStack stack(root);
  test::showAndGrab(stack, {390, 844});
  auto* row = static_cast<ZYLSettingsRowLabel*>(section(*root, 0)->itemWidgets()[0]);
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(row->trailingLabel()->isVisible());

  fail = true;
  // The factory throws while the click is handled. The exception has to be caught before it
  // reaches Qt, which does not support exceptions leaving an event handler, and the row must still
  // work for the next click.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 80, row->height() / 2));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(stack.depth(), 1);

  fail = false;
  // The empty middle between the title and the chevron.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 80, row->height() / 2));
  EXPECT_EQ(made, 2);
  EXPECT_EQ(stack.depth(), 2);
  EXPECT_NE(stack.currentPage(), root);
}

TEST_F(SettingsPage, RowsRunTheirActionOrOpenTheirLinkFromAnywhereInTheRow) {
  int runs = 0;
  auto page = view([&] {
    RowLabel action{"a", "Revoke", std::nullopt, "trash", std::nullopt, std::nullopt, [&] { ++runs; }};
    action.destructive = true;
    RowLabel link{"l", "Website", std::nullopt, "safari", std::nullopt, "arrow.up.right"};
    link.link = "https://example.invalid/";
    return ZYLSettingsPageModel{"About", {Section{"s", std::nullopt, {action, Divider{}, link}}}};
  });
  const auto& items = section(*page, 0)->itemWidgets();
  // Near the top right corner, 30 from the edge and 5 down, far from the title: the whole row has
  // to react, not just its text.
  QTest::mouseClick(items[0], Qt::LeftButton, {}, QPoint(items[0]->width() - 30, 5));
  EXPECT_EQ(runs, 1);
  QTest::mouseClick(items[2], Qt::LeftButton, {}, QPoint(items[2]->width() / 2, items[2]->height() / 2));
  // Comparing the whole list also shows that the link was opened once and that the action row
  // opened nothing.
  EXPECT_EQ(workspace_->urls, std::vector<std::string>{"https://example.invalid/"});
}

TEST_F(SettingsPage, IconBoxesFallBackForUnknownSymbolsAndMissingAssets) {
  auto page = view([] {
    return ZYLSettingsPageModel{
        "Devices",
        {Section{"s", std::nullopt,
                 {RowLabel{"u", "Unknown", "", "no.such.symbol"},
                  RowLabel{"m", "Missing", std::nullopt, "display", std::string("no_such_asset")},
                  RowLabel{"n", "Note", "", "display"}}}}};
  });
  const auto& items = section(*page, 0)->itemWidgets();
  // Counts the pixels that are not fully transparent. A box without a picture gives an empty
  // image, the loops do not run and the result is 0.
  const auto opaquePixels = [](const QLabel* box) {
    const QImage image = box->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    }
    return count;
  };
  EXPECT_EQ(opaquePixels(static_cast<ZYLSettingsRowLabel*>(items[0])->iconBox()), 0);
  // The "photo" symbol in its place, inset to 22.
  auto* missing = static_cast<ZYLSettingsRowLabel*>(items[1])->iconBox();
  EXPECT_GT(opaquePixels(missing), 0);
  // The device independent size is used because a pixmap on a screen with scale 2 has 44 real
  // pixels for a width of 22.
  EXPECT_LE(missing->pixmap().deviceIndependentSize().width(), 22);
  // An empty note is left out of a row label.
  EXPECT_FALSE(static_cast<ZYLSettingsRowLabel*>(items[2])->noteLabel()->isVisible());
  // Back at the minimum height: the empty note is not only invisible but takes no room.
  EXPECT_EQ(items[2]->height(), 64);
}

// Describes one page with many kinds of block, including a disabled toggle and the primary button
// in both states. It is called for every build and its bindings refer to the caller's counters, so
// those must live as long as the page may rebuild.
ZYLSettingsPageModel samplePage(Counted<bool>& hdr, Counted<int>& codec, Counted<double>& bitrate, bool& pushed) {
  // Picks the language at the moment of the build, so a page built after the switch comes out in
  // Indonesian.
  const auto t = [](const char* english, const char* indonesian) { return ZYLCopy::text(english, indonesian); };
  Picker picker = Picker::of<int>(
      t("Codec", "Codec"), t("AV1 is not supported here.", "AV1 tidak didukung di sini."), {0, 1, 2},
      [](const int& v) { return std::vector<std::string>{"H.264", "HEVC", "AV1"}[v]; }, codec.binding(),
      [](const int& v) { return v != 2; });
  RowLabel checked{"trusted", t("Trusted devices", "Perangkat tepercaya"), t("2 devices", "2 perangkat"),
                   "checkmark.shield"};
  checked.trailing = "checkmark";
  return {t("Streaming settings", "Pengaturan streaming"),
          {Section{"video", "Video",
                   {RowLabel{"resolution", t("Resolution", "Resolusi"), "1920 × 1080", "display"}, Divider{},
                    NavigationRow{"audio", "Audio", t("Device audio", "Audio perangkat"), "speaker.wave.2",
                                  widgetFactory([&pushed] {
                                    // Tells the test that the click really reached the factory.
                                    pushed = true;
                                    return new QWidget;
                                  })},
                    Divider{}, checked, Divider{},
                    RowLabel{"asset", "Windows", std::nullopt, "photo", std::string("tv_windows")}}},
           Section{"controls", t("Controls", "Kontrol"),
                   {Toggle{"hdr", "HDR", t("Needs an HDR display.", "Butuh layar HDR."), true, hdr.binding()},
                    Divider{},
                    Toggle{"mouse", t("Mouse", "Mouse"), t("Not available on this device", "Tidak tersedia di perangkat ini"),
                           false, ZYLBinding<bool>::constant(false)},
                    Divider{}, picker, Divider{},
                    Slider{"bitrate", t("Bitrate", "Bitrate"), t("Higher looks better.", "Lebih tinggi lebih bagus."),
                           std::to_string(static_cast<int>(bitrate.value)) + " Mbps", {3, 100}, 1, bitrate.binding()}}},
           Card{"report", {Text{"", t("Codec report", "Laporan codec"), 15, ZYLFontWeight::semibold},
                           Text{"", "H.264 · HEVC", 13, ZYLFontWeight::regular, TextTone::mist}}},
           PrimaryButton{"apply", t("Apply", "Terapkan"), "checkmark", true, [] {}},
           PrimaryButton{"applyOff", t("Apply", "Terapkan"), "checkmark", false, [] {}},
           EmptyState{"empty", "desktopcomputer", t("No devices", "Tidak ada perangkat"),
                      t("Devices on this network appear here.", "Perangkat di jaringan ini muncul di sini.")}}};
}

TEST_F(SettingsPage, Screenshots) {
  for (const bool indonesianText : {false, true}) {
    // Switched before the page is made, because its texts are chosen while it is built.
    if (indonesianText) indonesian();
    const std::string suffix = indonesianText ? "-id" : "-en";
    Counted<bool> hdr{true};
    Counted<int> codec{1};
    Counted<double> bitrate{40};
    bool pushed = false;
    auto* root = new ZYLSettingsPageView([&] { return samplePage(hdr, codec, bitrate, pushed); }, workspace_);
    ZYLNavigationStack stack(root);
    const QImage page = test::showAndGrab(stack, {430, 1500});
    EXPECT_TRUE(test::saveScreenshot(page, ZYL_SCREENSHOT_DIR, "settings-page" + suffix));
    const QImage wide = test::showAndGrab(stack, {1100, 1400});
    EXPECT_TRUE(test::saveScreenshot(wide, ZYL_SCREENSHOT_DIR, "settings-page-wide" + suffix));
    // Neither the first showing nor the change of size may write a value.
    EXPECT_EQ(hdr.writes + codec.writes + bitrate.writes, 0);

    // Item 2 is the navigation row: the resolution row is 0 and the divider after it 1.
    auto* navigation = section(*root, 0)->itemWidgets()[2];
    QTest::mouseClick(navigation, Qt::LeftButton);
    ASSERT_TRUE(pushed);
    ASSERT_EQ(stack.depth(), 2);
    // Returns to the root, so the audio page pushed next is again the second page.
    stack.pop();

    // A pushed page over its back bar, with a trailing toolbar item.
    Counted<bool> stereo{false};
    auto* audio = new ZYLSettingsPageView(
        [&] {
          return ZYLSettingsPageModel{
              "Audio",
              {Section{"route", ZYLCopy::text("Output", "Keluaran"),
                       {Toggle{"stereo", ZYLCopy::text("Stereo only", "Hanya stereo"), std::nullopt, true,
                               stereo.binding()}}}}};
        },
        workspace_);
    auto* save = new QLabel(QString::fromStdString(ZYLCopy::save()));
    save->setFont(qtFont(ZYLDesign::font(16, ZYLFontWeight::semibold)));
    QPalette gold = save->palette();
    // WindowText is the role a QLabel draws its text with by default.
    gold.setColor(QPalette::WindowText, qtColor(ZYLDesign::gold));
    save->setPalette(gold);
    stack.push(audio, {save});
    const QImage pushedPage = test::showAndGrab(stack, {430, 500});
    EXPECT_TRUE(test::saveScreenshot(pushedPage, ZYL_SCREENSHOT_DIR, "settings-pushed" + suffix));
    EXPECT_TRUE(stack.backButton()->isVisible());
    EXPECT_EQ(stack.backButton()->accessibleName().toStdString(), ZYLCopy::text("Back", "Kembali"));
    // The stack must report the very widget that was pushed with the page, and no other item.
    EXPECT_EQ(stack.currentToolbarItems(), std::vector<QWidget*>{save});
  }
}

}  // namespace
}  // namespace zyl::ui
