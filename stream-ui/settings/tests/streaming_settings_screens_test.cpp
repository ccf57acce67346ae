/*
 * Checks that each tried control on the video, audio and display pages writes the shared draft
 * once and changes only its own fields. The pages are bound to a counting draft in the fixture, so
 * an edit is judged by its number of writes and by the keys that differ from the start. The codec
 * report loads through a main queue that the tests pump by hand: they wait until checking has
 * begun and then until it has ended, since waiting for the end alone could pass before the load
 * started. Other tests hold a probe to look at the recheck button, follow a section's task through
 * showing, hiding and rebuilding, and save pictures in both languages.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/settings/audio_settings_view.hpp"
#include "stream-ui/settings/display_settings_view.hpp"
#include "stream-ui/settings/picker.hpp"
#include "stream-ui/settings/rules/tests/support/codec_inventory_fixture.hpp"
#include "stream-ui/settings/rules/tests/support/counted_binding.hpp"
#include "stream-ui/settings/rules/tests/support/draft_changes.hpp"
#include "stream-ui/settings/rules/tests/support/settings_capabilities.hpp"
#include "stream-ui/settings/rules/tests/support/signalled_main_queue.hpp"
#include "stream-ui/settings/section.hpp"
#include "stream-ui/settings/section_text.hpp"
#include "stream-ui/settings/slider.hpp"
#include "stream-ui/settings/text_button.hpp"
#include "stream-ui/settings/toggle.hpp"
#include "stream-ui/settings/token_label.hpp"
#include "stream-ui/settings/video_settings_view.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using core::ZYLDeviceCodecCapabilities;
using Draft = ZYLStreamingSettingsDraft;

class StreamingSettingsScreens : public test::LookFixture {
 protected:
  void TearDown() override {
    // Views go before the inventory and the queue they use.
    shown_.clear();
  }

  // Takes ownership and returns a reference that is valid until shown_ is cleared. The view itself
  // stays where it is when shown_ grows, because the vector moves only the pointers.
  template <typename View>
  View& show(std::unique_ptr<View> view) {
    shot_ = test::showAndGrab(*view, {390, 1100});
    auto& result = *view;
    shown_.push_back(std::move(view));
    return result;
  }
  std::unique_ptr<ZYLVideoSettingsView> video() {
    // The callback counts the request and then starts a real recheck, so a test can check both the
    // click and the loading that follows.
    return std::make_unique<ZYLVideoSettingsView>(draft_.binding(), capabilities_, [this] {
      ++rechecks_;
      ZYLDeviceCodecCapabilities::recheck(ZYLVideoSettings::referenceProfile());
    });
  }
  // processEvents() alone can leave widgets marked with deleteLater() in place, so their deletion
  // is forced. The second round of events lets the layout settle without them, and the fixed
  // format makes the picture independent of the platform's.
  QImage regrab(QWidget& widget) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }
  void save(QWidget& widget, const std::string& name) {
    EXPECT_TRUE(test::saveScreenshot(regrab(widget), ZYL_SCREENSHOT_DIR, name + suffix()));
  }
  static QWidget* item(ZYLSettingsPageView& page, std::size_t section, std::size_t index) {
    auto* card = dynamic_cast<ZYLSettingsSection*>(page.blockWidgets().at(section));
    return card == nullptr ? nullptr : card->itemWidgets().at(index);
  }
  // Reports a wrong type together with its position but still returns null. click() and choose()
  // stop on that null, while other callers use the pointer directly.
  template <typename Widget>
  static Widget* itemAs(ZYLSettingsPageView& page, std::size_t section, std::size_t index) {
    auto* widget = dynamic_cast<Widget*>(item(page, section, index));
    EXPECT_NE(widget, nullptr) << "section " << section << " item " << index;
    return widget;
  }

  // Runs each edit on a fresh copy of `start`, drawn anew, and checks that
  // it wrote the draft once, changing exactly `keys`.
  struct Edit {
    std::string name;
    // Receives the page and looks up its control when it runs, because the rebuild before each
    // edit may have replaced the widgets.
    std::function<void(ZYLSettingsPageView&)> act;
    // Compared as a list, so the order has to match what changedKeys returns. An empty list means
    // that no write is expected.
    std::vector<std::string> keys;
  };
  void expectEachWritesItsFields(ZYLSettingsPageView& page, const Draft& start, const std::vector<Edit>& edits) {
    for (const auto& edit : edits) {
      SCOPED_TRACE(edit.name);
      // Set directly and not through a control, and the counter is cleared after it, so writes
      // counts the edit alone.
      draft_.value = start;
      draft_.writes = 0;
      // Without the rebuild the page would still show the previous edit's state, and a click on a
      // switch would turn it the other way.
      page.rebuild();
      regrab(page);
      edit.act(page);
      // Counts writes, not fields: the unlock edit changes two keys and still has to arrive as one
      // write.
      EXPECT_EQ(draft_.writes, edit.keys.empty() ? 0 : 1);
      EXPECT_EQ(test::changedKeys(start, draft_.value), edit.keys);
    }
  }

  // A failed ASSERT leaves only this helper. The edit then makes no write, and the count in
  // expectEachWritesItsFields fails as well.
  static void click(ZYLSettingsToggle* toggle) {
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle->switchButton(), Qt::LeftButton);
  }
  // Emits the signal Qt sends when a person picks an entry, so no popup has to be opened. Setting
  // the index in code would not emit it.
  static void choose(ZYLSettingsPicker* picker, int index) {
    ASSERT_NE(picker, nullptr);
    emit picker->choices()->activated(index);
  }

  test::CodecInventory inventory_;
  test::SignalledMainQueue queue_;
  test::Counted<Draft> draft_;
  ZYLMobileCapabilities capabilities_ = test::fullCapabilities();
  int rechecks_ = 0;
  QImage shot_;
  std::vector<std::unique_ptr<QWidget>> shown_;
};

TEST_F(StreamingSettingsScreens, EveryVideoControlWritesOnlyItsOwnFields) {
  test::CodecInventory::publish({});
  Draft start;
  // The start values make every edit below a real change. With the frame rate at 120 and unlocked,
  // turning the unlock off also changes framesPerSecond, which is why that edit lists two keys.
  start.automaticBitrate = false;
  start.unlockFrameRate = true;
  start.framesPerSecond = 120;
  draft_.value = start;
  auto& page = show(video());
  // The load has to be over before the edits begin, so that its redraw cannot fall between an edit
  // and its checks.
  ASSERT_TRUE(queue_.runUntil([&] { return page.screen()->checking(); }));
  ASSERT_TRUE(queue_.runUntil([&] { return !page.screen()->checking(); }));
  expectEachWritesItsFields(
      page, start,
      {
          {"resolution", [](auto& p) { choose(itemAs<ZYLSettingsPicker>(p, 1, 0), 3); }, {"resolution"}},
          {"frame rate", [](auto& p) { choose(itemAs<ZYLSettingsPicker>(p, 1, 2), 4); }, {"framesPerSecond"}},
          {"automatic bitrate", [](auto& p) { click(itemAs<ZYLSettingsToggle>(p, 1, 4)); }, {"automaticBitrate"}},
          {"maximum bitrate",
           [](auto& p) {
             // One step from the current value, since a slider sends no signal when it is set to
             // the value it already has.
             auto* slider = itemAs<ZYLSettingsSlider>(p, 1, 6)->slider();
             slider->setValue(slider->value() + 1);
           },
           {"bitrateMbps"}},
          {"hdr", [](auto& p) { click(itemAs<ZYLSettingsToggle>(p, 2, 0)); }, {"hdr"}},
          {"codec", [](auto& p) { choose(itemAs<ZYLSettingsPicker>(p, 2, 2), 2); }, {"codec"}},
          {"unlock", [](auto& p) { click(itemAs<ZYLSettingsToggle>(p, 2, 4)); }, {"framesPerSecond", "unlockFrameRate"}},
          {"frame pacing", [](auto& p) { choose(itemAs<ZYLSettingsPicker>(p, 2, 6), 3); }, {"framePacing"}},
          {"recheck", [](auto& p) { QTest::mouseClick(itemAs<ZYLSettingsTextButton>(p, 0, 1), Qt::LeftButton); }, {}},
      });
  // The recheck edit lists no keys, so this count is what shows that its click arrived.
  EXPECT_EQ(rechecks_, 1);
  // start never sets the bitrate, so 20.0 is the draft's default. The slider edit's value would
  // still be here if the copy had not been restored.
  EXPECT_EQ(draft_.value.bitrateMbps, 20.0) << "the recheck edit started from the copy";
}

TEST_F(StreamingSettingsScreens, EveryAudioAndDisplayControlWritesOnlyItsOwnField) {
  auto& audio = show(std::make_unique<ZYLAudioSettingsView>(draft_.binding(), capabilities_));
  expectEachWritesItsFields(
      audio, Draft{},
      {
          {"channels", [](auto& p) { choose(itemAs<ZYLSettingsPicker>(p, 0, 0), 1); }, {"audioChannels"}},
          {"equalizer", [](auto& p) { click(itemAs<ZYLSettingsToggle>(p, 0, 2)); }, {"equalizer"}},
          {"play on computer", [](auto& p) { click(itemAs<ZYLSettingsToggle>(p, 0, 4)); }, {"playAudioOnComputer"}},
      });

  auto& display = show(std::make_unique<ZYLDisplaySettingsView>(draft_.binding(), capabilities_));
  // Listed in the order of the rows, so a key's position gives its switch.
  const std::vector<std::string> keys{"pictureInPicture", "reduceRefreshRate", "hideWarnings",      "showLatency",
                                      "fullRange",        "stretchVideo",      "performanceOverlay"};
  std::vector<Edit> edits;
  for (std::size_t row = 0; row < keys.size(); ++row) {
    // Dividers double the index: row 3, showLatency, is item 6. row is captured by value because
    // the edits run after this loop has ended.
    edits.push_back({keys[row], [row](auto& p) { click(itemAs<ZYLSettingsToggle>(p, 0, 2 * row)); }, {keys[row]}});
  }
  expectEachWritesItsFields(display, Draft{}, edits);
}

// A page shown as the client shows it, in both languages.
TEST_F(StreamingSettingsScreens, ScreenshotsOfTheThreePages) {
  std::vector<core::ZYLDeviceCodecResult> rows;
  const auto reference = ZYLVideoSettings::referenceProfile();
  rows.push_back({2, "Decode", "Supported", "libavcodec h264 decoded the fixture", reference, {}, std::nullopt});
  rows.push_back({3, "Encode", "Supported", "libx265 encoded the fixture", reference, {}, std::nullopt});
  // Published before the pages are made, so the load that starts on showing finds these rows.
  test::CodecInventory::publish(rows);
  // Turned off so that the pages show their notes for unavailable features. The views receive the
  // capabilities when they are made, so this has to come first.
  capabilities_.supportsHDR = false;
  capabilities_.supportsAV1 = false;
  capabilities_.supportsSurround = false;
  capabilities_.supportsEqualizer = false;
  capabilities_.supportsPictureInPicture = false;
  draft_.value.automaticBitrate = false;
  for (const bool indonesian : {false, true}) {
    // Set before the pages are built, so they are drawn in this language from the start.
    language(indonesian);
    auto& videoPage = show(video());
    ASSERT_TRUE(queue_.runUntil([&] { return videoPage.screen()->checking(); }));
    ASSERT_TRUE(queue_.runUntil([&] { return !videoPage.screen()->checking(); }));
    EXPECT_EQ(videoPage.titleLabel()->text(), "Video");
    auto* report = itemAs<ZYLSettingsText>(videoPage, 0, 0);
    ASSERT_NE(report, nullptr);
    // Built from the same rows that were published, so the page has to show their report
    // unchanged.
    EXPECT_EQ(report->label()->text().toStdString(), ZYLVideoSettings::reportText(rows));
    EXPECT_EQ(itemAs<ZYLSettingsToggle>(videoPage, 2, 0)->noteLabel()->text(),
              indonesian ? "Tidak tersedia pada perangkat ini" : "Not available on this device");
    save(videoPage, "video");

    auto& audioPage = show(std::make_unique<ZYLAudioSettingsView>(draft_.binding(), capabilities_));
    EXPECT_EQ(audioPage.titleLabel()->text(), "Audio");
    EXPECT_EQ(itemAs<ZYLSettingsToggle>(audioPage, 0, 2)->noteLabel()->text(),
              indonesian ? "Sesi equalizer sistem tidak tersedia pada Linux"
                         : "System equalizer sessions are unavailable on Linux");
    save(audioPage, "audio");

    auto& displayPage = show(std::make_unique<ZYLDisplaySettingsView>(draft_.binding(), capabilities_));
    EXPECT_EQ(displayPage.titleLabel()->text(), indonesian ? "Tampilan" : "Display");
    EXPECT_EQ(itemAs<ZYLSettingsToggle>(displayPage, 0, 0)->titleLabel()->text(), "Picture in Picture");
    save(displayPage, "display");
    // Drops this round's pages so that the next language starts with new ones.
    shown_.clear();
  }
}

TEST_F(StreamingSettingsScreens, TheRecheckButtonReadsCheckingWhileTheWaitIsHeld) {
  // From here a probe run does not finish until release() is called, which keeps the checking
  // state in place long enough to look at it.
  inventory_.hold();
  auto& page = show(video());
  // Shown, the codec section loads once; nothing is probing yet, so it ends.
  ASSERT_TRUE(queue_.runUntil([&] { return page.screen()->checking(); }));
  ASSERT_TRUE(queue_.runUntil([&] { return !page.screen()->checking(); }));
  // This pointer is used to the end of the test, across a redraw and a rebuild, so the page has to
  // update the button in place.
  auto* button = itemAs<ZYLSettingsTextButton>(page, 0, 1);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->titleLabel()->text(), "Recheck");
  EXPECT_TRUE(button->isEnabled());

  // Recheck starts the probe run the test holds, then a load that waits on it.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(rechecks_, 1);
  ASSERT_TRUE(queue_.runUntil([&] { return page.screen()->checking(); }));
  regrab(page);
  EXPECT_EQ(button->titleLabel()->text(), "Checking");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->shownOpacity(), ZYLSettingsTextButton::kDisabledOpacity);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(rechecks_, 1) << "a disabled button does nothing";
  save(page, "video-checking");
  language(true);
  page.rebuild();
  // The same word is expected in both languages.
  EXPECT_EQ(button->titleLabel()->text(), "Checking");
  save(page, "video-checking");
  language(false);

  // Lets the held run finish. The load waiting on it can then end, and the button goes back to its
  // first text.
  inventory_.release();
  ASSERT_TRUE(queue_.runUntil([&] { return !page.screen()->checking(); }));
  regrab(page);
  EXPECT_EQ(button->titleLabel()->text(), "Recheck");
  EXPECT_TRUE(button->isEnabled());
  const auto probed = ZYLDeviceCodecCapabilities::results(ZYLVideoSettings::referenceProfile());
  // An empty result would make the comparison below pass without showing that the probe delivered
  // anything.
  ASSERT_FALSE(probed.empty());
  EXPECT_EQ(itemAs<ZYLSettingsText>(page, 0, 0)->label()->text().toStdString(), ZYLVideoSettings::reportText(probed));
}

// Counts its start, then waits on a value that the test never supplies, so it can end only by
// being cancelled. The counters are pointers and must outlive the task. The cancellation is caught
// here, so the task ends normally after counting it.
platform::MainTask<> parked(int* started, int* cancelled, platform::OneShot<bool> never) {
  ++*started;
  try {
    co_await never;
  } catch (const platform::CancellationError&) {
    ++*cancelled;
  }
}

TEST_F(StreamingSettingsScreens, ASectionsTaskRunsWhileThePageShowsASectionOfItsId) {
  int started = 0;
  int cancelled = 0;
  bool extraRow = false;
  bool present = true;
  const platform::OneShot<bool> never;
  // The function runs again at each rebuild and reads extraRow and present by reference, so
  // changing a flag and rebuilding gives the page a new model.
  auto page = std::make_unique<ZYLSettingsPageView>([&] {
    ZYLSettingsPageModel model{"Video", {}};
    if (!present) return model;
    // The id "codecs" is the same in every model that has the section, and it is what ties a
    // running task to the section across rebuilds.
    Section section{"codecs", "Codecs", {SectionText{"report", "H.264"}}};
    if (extraRow) section.items.emplace_back(TextButton{"recheck", "Recheck"});
    // A function that makes the task, not a running task. Each model carries a new one, but the
    // page calls it only when the section begins to be shown, so a rebuild does not raise started.
    section.task = [&] { return parked(&started, &cancelled, never); };
    model.blocks.emplace_back(std::move(section));
    return model;
  });
  queue_.runPending();
  EXPECT_EQ(started, 0) << "not before the page is shown";

  auto& shown = show(std::move(page));
  queue_.runPending();
  EXPECT_EQ(started, 1);
  extraRow = true;  // the section's widgets are made anew; its task stays
  shown.rebuild();
  queue_.runPending();
  // One build for the first showing and one for the added row.
  EXPECT_EQ(shown.structureBuilds(), 2);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(cancelled, 0);

  shown.hide();
  // The cancelled task has to be resumed to reach its catch, so the queue is run before the count
  // is read.
  queue_.runPending();
  EXPECT_EQ(cancelled, 1);
  shown.show();
  queue_.runPending();
  // Showing the page again starts a new task; the cancelled one is not resumed.
  EXPECT_EQ(started, 2);

  present = false;
  shown.rebuild();
  queue_.runPending();
  // Removing the section from the model ends its task just as hiding the page does.
  EXPECT_EQ(cancelled, 2);
  present = true;
  shown.rebuild();
  queue_.runPending();
  EXPECT_EQ(started, 3);
  // Destroys the page while the flags and counters that its function and task refer to still
  // exist. At the end, three starts are matched by three cancellations.
  shown_.clear();
  queue_.runPending();
  EXPECT_EQ(cancelled, 3) << "the page took its task with it";
}

}  // namespace
}  // namespace zyl::ui
