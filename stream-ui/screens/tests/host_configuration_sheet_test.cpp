/*
 * Tests the sheet that edits a working copy of the host configuration and hands it back only
 * through Apply. The fixture builds the inputs and records both outlets: applied_ receives
 * configurations, and completions_ keeps the callbacks of benchmark requests. A test answers a
 * benchmark by calling a stored completion and then running queue_, because the result reaches the
 * sheet through the main queue. Controls are found by their position in the page, so the helpers
 * depend on the order of blocks and items.
 */
#include "stream-ui/screens/host_configuration_sheet.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "platform/main_queue.hpp"
#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/look/tests/support/look_fixture.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"
#include "stream-ui/screens/host_benchmark_section.hpp"
#include "stream-ui/settings/picker.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/section.hpp"
#include "stream-ui/settings/settings_page_view.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

// The starting point that expected values are built from. Tests vary the codec and resolution,
// while the rate, audio route and response stay fixed, so a comparison with stored() shows exactly
// which fields an edit changed.
ZYLHostConfiguration stored(ZYLVideoCodec codec = ZYLVideoCodec::h264,
                            ZYLResolution resolution = ZYLResolution::p1080) {
  ZYLHostConfiguration configuration;
  configuration.codec = codec;
  configuration.resolution = resolution;
  configuration.framesPerSecond = 60;
  configuration.audio = ZYLHostAudioRoute::device;
  configuration.response = ZYLFramePacing::balanced;
  return configuration;
}

class HostConfigurationSheet : public test::LookFixture {
 protected:
  void TearDown() override {
    // Sheets go before the queue their completions post to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }

  // Fills the inputs by position, so the order here must follow the order of the struct's fields.
  // The three summary texts are fixed and do not follow the configuration passed in: a sheet
  // opened at 360p still shows "1080p · 60 FPS" unless the test replaces initial.
  ZYLHostConfigurationSheetInputs inputs(ZYLHostConfiguration configuration, bool editable = true,
                                         bool benchmarkEnabled = true) {
    const ZYLDashboardPresentation presentation = test::PresentationFixture().withHostConfiguration(configuration);
    return {ZYLHostSettingsPresentation("1080p · 60 FPS", "Device audio", "Balanced"),
            [this](const ZYLHostConfiguration& applied) { applied_.push_back(applied); },
            benchmarkEnabled,
            [this](std::function<void(ZYLFramePacing)> completion) { completions_.push_back(std::move(completion)); },
            editable,
            ZYLGeneralSettings(presentation, [] {}, [](bool) {}),
            configuration};
  }
  // Ownership stays with the sheet, which is destroyed after Apply or Cancel. The QPointer then
  // reads as null, so check it before use once either has been clicked and settled.
  QPointer<ZYLHostConfigurationSheet> open(ZYLHostConfigurationSheetInputs given) {
    QPointer<ZYLHostConfigurationSheet> sheet = new ZYLHostConfigurationSheet(std::move(given));
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    return sheet;
  }
  static void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }

  // Blocks are counted from the top of the page: 0 is Video, 1 is Output, 3 is the Apply button
  // and 4 the general settings. Adding or moving a block shifts these numbers, and at() throws
  // when the index is past the end.
  static ZYLSettingsSection* section(ZYLHostConfigurationSheet& sheet, std::size_t block) {
    auto* found = dynamic_cast<ZYLSettingsSection*>(sheet.page()->blockWidgets().at(block));
    EXPECT_NE(found, nullptr) << "block " << block;
    return found;
  }
  // Finds an item inside a section and checks its type. In block 0, item 0 is the resolution row
  // and item 2 the codec picker; in block 1, item 0 is audio and item 2 the response picker.
  template <typename Widget>
  static Widget* item(ZYLHostConfigurationSheet& sheet, std::size_t block, std::size_t index) {
    auto* found = dynamic_cast<Widget*>(section(sheet, block)->itemWidgets().at(index));
    EXPECT_NE(found, nullptr) << "block " << block << " item " << index;
    return found;
  }
  static ZYLSettingsPicker* codec(ZYLHostConfigurationSheet& sheet) { return item<ZYLSettingsPicker>(sheet, 0, 2); }
  static ZYLSettingsPicker* audio(ZYLHostConfigurationSheet& sheet) { return item<ZYLSettingsPicker>(sheet, 1, 0); }
  static ZYLSettingsPicker* response(ZYLHostConfigurationSheet& sheet) {
    return item<ZYLSettingsPicker>(sheet, 1, 2);
  }
  static ZYLPrimaryButton* applyButton(ZYLHostConfigurationSheet& sheet) {
    return dynamic_cast<ZYLPrimaryButton*>(sheet.page()->blockWidgets().at(3));
  }
  static void choose(ZYLSettingsPicker* picker, const QString& choice) {
    const int index = picker->choices()->findText(choice);
    ASSERT_GE(index, 0) << choice.toStdString();
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
    // signal is emitted directly to act as a user's pick. The lookup is by shown text, which means
    // the choice must be given in the current language.
    emit picker->choices()->activated(index);
    QApplication::processEvents();
  }
  // A hidden note counts as no note, whatever text its label still holds.
  static std::string note(ZYLSettingsPicker* picker) {
    return picker->noteLabel()->isVisible() ? picker->noteLabel()->text().toStdString() : "";
  }

  // Holds posted work until runPending is called, which returns how many jobs it ran. This lets a
  // test look at the sheet between a benchmark's completion and its effect.
  platform::TestMainQueue queue_;
  std::vector<ZYLHostConfiguration> applied_;
  // One entry for each benchmark started. The entries outlive the sheet, so a test can also
  // deliver a result after the sheet has closed.
  std::vector<std::function<void(ZYLFramePacing)>> completions_;
};

TEST_F(HostConfigurationSheet, ABenchmarkResultMovesTheResponsePickerAndIsAppliedOnlyWithApply) {
  auto sheet = open(inputs(stored()));
  EXPECT_EQ(response(*sheet)->choices()->currentText(), "Balanced");
  QTest::mouseClick(sheet->benchmark()->button(), Qt::LeftButton);
  ASSERT_EQ(completions_.size(), 1u);

  completions_[0](ZYLFramePacing::smoothest);
  EXPECT_EQ(response(*sheet)->choices()->currentText(), "Balanced") << "the result waits for the main queue";
  // Exactly one job was posted by the completion; the picker moves only when it runs.
  EXPECT_EQ(queue_.runPending(), 1u);
  QApplication::processEvents();
  EXPECT_EQ(response(*sheet)->choices()->currentText(), "Smoothest video");
  EXPECT_TRUE(applied_.empty());

  QTest::mouseClick(applyButton(*sheet), Qt::LeftButton);
  settle();
  ASSERT_EQ(applied_.size(), 1u);
  // The response is the one field the benchmark may change, so the rest is compared with the
  // stored values.
  ZYLHostConfiguration expected = stored();
  expected.response = ZYLFramePacing::smoothest;
  EXPECT_EQ(applied_[0], expected);
  EXPECT_TRUE(sheet.isNull()) << "Apply closes the sheet";

  // A late result finds no sheet and changes nothing.
  completions_[0](ZYLFramePacing::lowestLatency);
  // The job is still posted and run although the sheet is gone, so it has to notice that by
  // itself. The count of applied configurations stays at the one from Apply.
  EXPECT_EQ(queue_.runPending(), 1u);
  EXPECT_EQ(applied_.size(), 1u);
}

TEST_F(HostConfigurationSheet, ApplyHandsTheEditedCopyOnceAndCancelDropsIt) {
  auto sheet = open(inputs(stored()));
  choose(codec(*sheet), "HEVC");
  choose(audio(*sheet), "Device + microphone");
  choose(response(*sheet), "Lowest latency");
  EXPECT_TRUE(applied_.empty()) << "editing applies nothing";
  QTest::mouseClick(applyButton(*sheet), Qt::LeftButton);
  settle();
  ZYLHostConfiguration expected = stored();
  expected.codec = ZYLVideoCodec::hevc;
  expected.audio = ZYLHostAudioRoute::mixed;
  expected.response = ZYLFramePacing::lowestLatency;
  ASSERT_EQ(applied_.size(), 1u);
  // The comparison takes in the whole configuration: three edited fields, plus 1080p and 60 FPS,
  // which were not touched.
  EXPECT_EQ(applied_[0], expected) << "resolution and rate pass through";
  EXPECT_TRUE(sheet.isNull());

  // Cancel, then Escape, close and drop the copy; the next sheet starts from the stored one.
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "escape" : "cancel");
    sheet = open(inputs(stored()));
    EXPECT_EQ(codec(*sheet)->choices()->currentText(), "H.264");
    choose(codec(*sheet), "HEVC");
    if (escape) {
      QTest::keyClick(sheet->stack(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    }
    settle();
    EXPECT_TRUE(sheet.isNull());
    // The single entry is the one from Apply above; neither way of closing may add a second.
    EXPECT_EQ(applied_.size(), 1u);
  }
}

TEST_F(HostConfigurationSheet, StoredAv1IsUnsupportedAndApplyWaitsForAnotherCodec) {
  auto sheet = open(inputs(stored(ZYLVideoCodec::av1)));
  // An index of -1 means that no choice is selected. The stored codec is not replaced by one of
  // the three on offer; the picker stays empty until the user decides.
  EXPECT_EQ(codec(*sheet)->choices()->currentIndex(), -1) << "AV1 is never offered";
  EXPECT_EQ(codec(*sheet)->choices()->count(), 3);
  EXPECT_EQ(note(codec(*sheet)), "Unsupported");
  EXPECT_FALSE(applyButton(*sheet)->isEnabled());
  // A click on a disabled button is dropped by Qt, so this checks that the gate holds as well as
  // how it looks.
  QTest::mouseClick(applyButton(*sheet), Qt::LeftButton);
  EXPECT_TRUE(applied_.empty());

  choose(codec(*sheet), "Auto");
  EXPECT_EQ(note(codec(*sheet)), "");
  EXPECT_TRUE(applyButton(*sheet)->isEnabled());
  QTest::mouseClick(applyButton(*sheet), Qt::LeftButton);
  // The callback runs during the click itself, so no settling is needed before looking at the
  // result.
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(applied_[0].codec, ZYLVideoCodec::automatic);
}

TEST_F(HostConfigurationSheet, AnAutomaticResolutionIsUnsupportedWhateverTheCodec) {
  // Here the resolution is the obstacle. Going through every codec on offer shows that none of
  // them clears the note or enables Apply.
  auto sheet = open(inputs(stored(ZYLVideoCodec::h264, ZYLResolution::automatic)));
  for (const auto* choice : {"Auto", "H.264", "HEVC"}) {
    choose(codec(*sheet), choice);
    EXPECT_EQ(note(codec(*sheet)), "Unsupported") << choice;
    EXPECT_FALSE(applyButton(*sheet)->isEnabled()) << choice;
  }
}

// The benchmark button needs both flags, while the pickers and Apply follow editable alone. With
// editable true and the benchmark off, the controls column is true and the benchmark column false.
TEST_F(HostConfigurationSheet, EditableAndTheBenchmarkGateTheControlsWhileCancelStillCloses) {
  const struct {
    const char* name;
    bool editable;
    bool benchmarkEnabled;
    bool controls;
    bool benchmark;
  } cases[] = {
      {"editable", true, true, true, true},
      {"streaming or host starting", false, true, false, false},
      {"no screen broadcast", true, false, true, false},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    auto sheet = open(inputs(stored(), entry.editable, entry.benchmarkEnabled));
    EXPECT_EQ(codec(*sheet)->isEnabled(), entry.controls);
    EXPECT_EQ(section(*sheet, 1)->isEnabled(), entry.controls) << "Output as a whole";
    EXPECT_EQ(audio(*sheet)->isEnabled(), entry.controls);
    EXPECT_EQ(response(*sheet)->choices()->isEnabled(), entry.controls);
    EXPECT_EQ(response(*sheet)->shownOpacity() < 1, !entry.controls) << "a locked picker looks locked";
    EXPECT_EQ(sheet->benchmark()->button()->isEnabled(), entry.benchmark);
    EXPECT_EQ(applyButton(*sheet)->isEnabled(), entry.editable);
    QTest::mouseClick(sheet->benchmark()->button(), Qt::LeftButton);
    EXPECT_EQ(completions_.size(), entry.benchmark ? 1u : 0u);
    completions_.clear();
    QTest::mouseClick(applyButton(*sheet), Qt::LeftButton);
    settle();
    EXPECT_EQ(applied_.size(), entry.editable ? 1u : 0u);
    applied_.clear();
    // After a successful Apply the sheet is already gone and the pointer is null. Only the locked
    // case gets here with an open sheet, and it must still close through Cancel.
    if (sheet) {
      QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
      settle();
    }
    EXPECT_TRUE(sheet.isNull());
  }
}

TEST_F(HostConfigurationSheet, NewInputsReachTheGatesButNeverTheCopy) {
  auto sheet = open(inputs(stored()));
  choose(codec(*sheet), "HEVC");
  // Differs from the first inputs in codec, resolution and editable, so anything that leaked into
  // the working copy would show. HEVC comes from the edit and 1080p from the first inputs; both
  // must survive.
  auto later = inputs(stored(ZYLVideoCodec::automatic, ZYLResolution::p360), false, true);
  // Replaces the fixed summary texts, which the resolution row and the benchmark row are expected
  // to pick up.
  later.initial = ZYLHostSettingsPresentation("360p · 60 FPS", "Muted", "Capped");
  sheet->apply(std::move(later));
  QApplication::processEvents();
  EXPECT_EQ(sheet->workingCopy().codec, ZYLVideoCodec::hevc);
  EXPECT_EQ(sheet->workingCopy().resolution, ZYLResolution::p1080);
  EXPECT_FALSE(codec(*sheet)->isEnabled());
  EXPECT_FALSE(applyButton(*sheet)->isEnabled());
  EXPECT_EQ(item<ZYLSettingsRowLabel>(*sheet, 0, 0)->noteLabel()->text(), "360p · 60 FPS");
  EXPECT_EQ(sheet->benchmark()->row()->noteLabel()->text(), "Current runtime response: Capped");
}

TEST_F(HostConfigurationSheet, ALanguageChosenOnAGeneralPageReachesThePageAndTheBar) {
  // The general settings have to be copied out before given is moved into the sheet.
  auto given = inputs(stored());
  ZYLGeneralSettings general = given.generalSettings;  // copies share their inputs
  auto sheet = open(std::move(given));
  choose(codec(*sheet), "HEVC");
  language(true);
  // The presentation is the same as before; applying it again makes the sheet read its texts anew
  // in the language just set.
  general.apply(general.presentation());
  QApplication::processEvents();
  EXPECT_EQ(sheet->page()->titleLabel()->text(), "Pengaturan Host");
  EXPECT_EQ(sheet->cancelButton()->text(), "Batal");
  EXPECT_EQ(sheet->benchmark()->headerLabel()->text(), "BENCHMARK PERFORMA");
  EXPECT_EQ(sheet->benchmark()->button()->text(), "Jalankan benchmark");
  EXPECT_EQ(response(*sheet)->choices()->currentText(), "Seimbang");
  EXPECT_EQ(sheet->workingCopy().codec, ZYLVideoCodec::hevc) << "the copy stays";
}

TEST_F(HostConfigurationSheet, ScreenshotsInBothLanguages) {
  const struct {
    std::string name;
    ZYLHostConfiguration configuration;
    bool editable;
  } states[] = {
      {"editable", stored(), true},
      {"locked-unsupported", stored(ZYLVideoCodec::av1), false},
  };
  for (const bool indonesian : {false, true}) {
    language(indonesian);
    for (const auto& state : states) {
      SCOPED_TRACE(state.name + suffix());
      // Built directly instead of through open, because showAndGrab shows the sheet itself at the
      // size of the picture.
      QPointer<ZYLHostConfigurationSheet> sheet = new ZYLHostConfigurationSheet(inputs(state.configuration, state.editable));
      const QImage shot = test::showAndGrab(*sheet, QSize(430, 1180));
      EXPECT_EQ(sheet->page()->titleLabel()->text(), indonesian ? "Pengaturan Host" : "Host Settings");
      EXPECT_EQ(sheet->cancelButton()->text(), indonesian ? "Batal" : "Cancel");
      EXPECT_EQ(section(*sheet, 0)->headerLabel()->text(), "VIDEO");
      EXPECT_EQ(section(*sheet, 1)->headerLabel()->text(), "OUTPUT");
      EXPECT_EQ(sheet->benchmark()->headerLabel()->text(), indonesian ? "BENCHMARK PERFORMA" : "PERFORMANCE BENCHMARK");
      EXPECT_EQ(item<ZYLSettingsRowLabel>(*sheet, 0, 0)->titleLabel()->text(), indonesian ? "Resolusi" : "Resolution");
      EXPECT_EQ(codec(*sheet)->titleLabel()->text(), indonesian ? "Codec video" : "Video codec");
      EXPECT_EQ(audio(*sheet)->choices()->currentText(), indonesian ? "Audio perangkat" : "Device audio");
      EXPECT_EQ(response(*sheet)->titleLabel()->text(), indonesian ? "Mode respons" : "Response mode");
      EXPECT_EQ(sheet->benchmark()->row()->noteLabel()->text(),
                indonesian ? "Respons runtime saat ini: Balanced" : "Current runtime response: Balanced");
      EXPECT_EQ(sheet->benchmark()->button()->text(), indonesian ? "Jalankan benchmark" : "Run benchmark");
      EXPECT_EQ(applyButton(*sheet)->titleLabel()->text(),
                indonesian ? "Terapkan pengaturan Host" : "Apply Host settings");
      EXPECT_EQ(applyButton(*sheet)->height(), ZYLPrimaryButton::kMinimumHeight) << "a title that fits keeps one line";
      EXPECT_EQ(note(codec(*sheet)), state.editable ? "" : (indonesian ? "Tidak didukung" : "Unsupported"));
      EXPECT_EQ(dynamic_cast<ZYLSettingsSection*>(sheet->page()->blockWidgets().at(4)) != nullptr, true)
          << "the general settings come last";
      EXPECT_TRUE(test::saveScreenshot(shot, ZYL_SCREENSHOT_DIR, "host-configuration-sheet-" + state.name + suffix()));
      // Deleted at once, without Apply or Cancel, so nothing is applied and the next state starts
      // with no other sheet on screen.
      delete sheet.data();
    }
  }
}

}  // namespace
}  // namespace zyl::ui
