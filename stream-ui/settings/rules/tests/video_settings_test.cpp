/*
 * Pins the behaviour of the video settings page: which sections and rows it builds, which choices
 * a device's capabilities leave enabled, how edits reach the draft, and how the codec report is
 * loaded and rechecked. The layout tests set the fixture's draft, capabilities or language, build
 * a page and look its rows up by id; after a change they build the page again. The report tests
 * work on a screen they keep, publish or hold results in the codec inventory, and run the main
 * queue until the load reaches the state they want to see.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/settings/rules/tests/support/codec_inventory_fixture.hpp"
#include "stream-ui/settings/rules/tests/support/counted_binding.hpp"
#include "stream-ui/settings/rules/tests/support/page_lookup.hpp"
#include "stream-ui/settings/rules/tests/support/settings_capabilities.hpp"
#include "stream-ui/settings/rules/tests/support/signalled_main_queue.hpp"
#include "stream-ui/settings/rules/video_settings.hpp"

namespace zyl::ui {
namespace {

using namespace settings;
using core::ZYLDeviceCodecCapabilities;
using core::ZYLDeviceCodecProfile;
using core::ZYLDeviceCodecResult;
using Draft = ZYLStreamingSettingsDraft;
using test::findItem;
using test::findSection;

// Shared setup for the tests. They change draft_.value and capabilities_ directly and then call
// page() or screen(), so a change has to come before the build that should show it. Language,
// inventory and queue are declared ahead of the draft and capabilities, and so are built before
// them and destroyed after them.
class VideoSettings : public ::testing::Test {
 protected:
  // Starts each test in English, whatever language an earlier one stored; the expected texts
  // depend on it.
  void SetUp() override { language_.store(platform::Json("english")); }
  void indonesian() { language_.store(platform::Json("indonesian")); }

  // The default recheck does nothing, which suits tests that never press the button; the recheck
  // test passes its own to record the call and start a probe.
  std::shared_ptr<ZYLVideoSettings> screen(std::function<void()> recheck = [] {}) {
    return ZYLVideoSettings::make(draft_.binding(), capabilities_, std::move(recheck));
  }
  // Makes a new screen for each call and keeps no pointer to it. Rows taken from the result must
  // therefore read and write the draft without the test holding the screen.
  ZYLSettingsPageModel page() { return screen()->page(); }

  test::ClientLanguage language_;
  test::CodecInventory inventory_;
  test::SignalledMainQueue queue_;
  // Counts the writes made through the binding besides holding the value, which lets a test tell
  // one combined write from two.
  test::Counted<Draft> draft_;
  ZYLMobileCapabilities capabilities_ = test::fullCapabilities();
};

TEST_F(VideoSettings, ThePageHoldsItsThreeSectionsInOrder) {
  const auto shown = page();
  EXPECT_EQ(shown.title, "Video");
  ASSERT_EQ(shown.blocks.size(), 3u);
  EXPECT_EQ(std::get<Section>(shown.blocks[0]).title, "Device codec capabilities");
  EXPECT_EQ(test::itemIds(*findSection(shown, "codecs")), (std::vector<std::string>{"report", "recheck"}));
  EXPECT_EQ(std::get<Section>(shown.blocks[1]).title, "Quality");
  // The untouched draft has automatic bitrate on, so the section ends at that switch and has no
  // slider. The "-" entries are what itemIds gives for the separators between rows.
  EXPECT_EQ(test::itemIds(*findSection(shown, "quality")),
            (std::vector<std::string>{"resolution", "-", "frameRate", "-", "automaticBitrate"}));
  EXPECT_EQ(std::get<Section>(shown.blocks[2]).title, "Format");
  EXPECT_EQ(test::itemIds(*findSection(shown, "format")),
            (std::vector<std::string>{"hdr", "-", "codec", "-", "unlockFrameRate", "-", "framePacing"}));
  EXPECT_EQ(findItem<SectionText>(shown, "report")->size, 12);
  EXPECT_EQ(findItem<SectionText>(shown, "report")->weight, ZYLFontWeight::regular);
  // Checks only that the section carries a task, not what the task does.
  EXPECT_TRUE(findSection(shown, "codecs")->task);
}

TEST_F(VideoSettings, IndonesianTitlesAndTheLiteralsThatStay) {
  indonesian();
  const auto shown = page();
  EXPECT_EQ(shown.title, "Video");
  EXPECT_EQ(std::get<Section>(shown.blocks[0]).title, "Dukungan codec perangkat");
  EXPECT_EQ(std::get<Section>(shown.blocks[1]).title, "Kualitas");
  EXPECT_EQ(std::get<Section>(shown.blocks[2]).title, "Format");
  EXPECT_EQ(findItem<TextButton>(shown, "recheck")->title, "Periksa ulang");
  EXPECT_EQ(findItem<Picker>(shown, "resolution")->title, "Resolusi");
  EXPECT_EQ(findItem<Picker>(shown, "resolution")->note, "Ukuran stream yang diminta");
  // Index 4 is 1080p because Auto takes index 0 and the sizes follow from small to large: 360,
  // 480, 720, 1080.
  EXPECT_EQ(findItem<Picker>(shown, "resolution")->choices.labels[4], "1920 \u00D7 1080");
  EXPECT_EQ(findItem<Picker>(shown, "frameRate")->title, "Frame rate");
  EXPECT_EQ(findItem<Toggle>(shown, "automaticBitrate")->title, "Bitrate otomatis");
  EXPECT_EQ(findItem<Toggle>(shown, "automaticBitrate")->note, "Mengikuti profil sesi");
  EXPECT_EQ(findItem<Toggle>(shown, "hdr")->title, "HDR");
  EXPECT_EQ(findItem<Picker>(shown, "codec")->title, "Codec video");
  EXPECT_EQ(findItem<Picker>(shown, "codec")->choices.labels, (std::vector<std::string>{"Auto", "H.264", "HEVC", "AV1"}));
  EXPECT_EQ(findItem<Toggle>(shown, "unlockFrameRate")->title, "Buka batas frame rate");
  EXPECT_EQ(findItem<Picker>(shown, "framePacing")->title, "Frame pacing");
  EXPECT_EQ(findItem<Picker>(shown, "framePacing")->choices.labels,
            (std::vector<std::string>{"Latensi terendah", "Seimbang", "Dibatasi", "Video paling mulus"}));
  // The limit row exists only while automatic bitrate is off, so the draft changes first and the
  // next line looks the row up in a newly built page.
  draft_.value.automaticBitrate = false;
  EXPECT_EQ(findItem<Slider>(page(), "maximumBitrate")->title, "Batas bitrate");
}

// The unlock decides which rates are listed, the device maximum which of them can be chosen. A
// rate above the maximum stays in the list, disabled.
TEST_F(VideoSettings, FrameRateChoicesFollowTheUnlockAndTheDeviceMaximum) {
  const std::vector<std::string> unlocked{"24 FPS", "25 FPS", "30 FPS", "50 FPS", "60 FPS",
                                          "90 FPS", "120 FPS", "144 FPS", "240 FPS"};
  struct Case {
    bool unlock;
    int maximum;
    std::vector<std::string> labels;
    std::vector<bool> enabled;
  };
  // With the unlock on and a maximum of 60, the five rates from 24 to 60 are enabled and the four
  // from 90 to 240 are not. With it off and a maximum of 30, 60 FPS is still listed but disabled.
  const std::vector<Case> cases{
      {false, 60, {"30 FPS", "60 FPS"}, {true, true}},
      {false, 30, {"30 FPS", "60 FPS"}, {true, false}},
      {true, 60, unlocked, {true, true, true, true, true, false, false, false, false}},
      {true, 240, unlocked, std::vector<bool>(9, true)},
  };
  for (const auto& sample : cases) {
    SCOPED_TRACE(testing::Message() << "unlock " << sample.unlock << ", maximum " << sample.maximum);
    draft_.value.unlockFrameRate = sample.unlock;
    capabilities_.maximumFramesPerSecond = sample.maximum;
    // Kept in a named variable because the pointer from findItem is used over several statements
    // and must not outlive the page it was looked up in.
    const auto drawn = page();
    const auto* rate = findItem<Picker>(drawn, "frameRate");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->choices.labels, sample.labels);
    EXPECT_EQ(rate->choices.enabled, sample.enabled);
    EXPECT_EQ(rate->note, std::nullopt);
  }
}

TEST_F(VideoSettings, ResolutionChoicesAreAllSevenAutoAlwaysEnabled) {
  struct Case {
    std::set<ZYLResolution> supported;
    std::vector<bool> enabled;
  };
  // Flags are in label order. The empty set leaves just Auto enabled; 720p and 4K add index 3 and
  // index 6.
  const std::vector<Case> cases{
      {{}, {true, false, false, false, false, false, false}},
      {{ZYLResolution::p720, ZYLResolution::p4K}, {true, false, false, true, false, false, true}},
  };
  for (const auto& sample : cases) {
    capabilities_.supportedResolutions = sample.supported;
    const auto drawn = page();
    const auto* resolution = findItem<Picker>(drawn, "resolution");
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->choices.labels,
              (std::vector<std::string>{"Auto", "640 \u00D7 360", "854 \u00D7 480", "1280 \u00D7 720",
                                        "1920 \u00D7 1080", "2560 \u00D7 1440", "3840 \u00D7 2160"}));
    EXPECT_EQ(resolution->choices.enabled, sample.enabled);
    EXPECT_EQ(resolution->note, "Requested stream size");
  }
  // Auto on a device without any resolution can be chosen back.
  capabilities_.supportedResolutions = {};
  draft_.value.resolution = ZYLResolution::p1080;
  // The stored 1080p stays selected at index 4 although the empty set disables it. Choosing index
  // 0 returns true and writes Auto to the draft, as the last line confirms. Each lookup builds its
  // own page, which lives to the end of that statement.
  EXPECT_EQ(findItem<Picker>(page(), "resolution")->choices.selected, 4u);
  EXPECT_TRUE(findItem<Picker>(page(), "resolution")->choices.choose(0));
  EXPECT_EQ(draft_.value.resolution, ZYLResolution::automatic);
}

// Auto and H.264 are enabled in all four cases; index 2 follows supportsHEVC and index 3
// supportsAV1. One missing decoder is enough to bring up the note, and with both present there is
// none.
TEST_F(VideoSettings, CodecChoicesFollowTheDecoders) {
  const std::string note = "Unavailable codecs remain disabled for this device";
  struct Case {
    bool hevc;
    bool av1;
    std::optional<std::string> note;
    std::vector<bool> enabled;
  };
  const std::vector<Case> cases{
      {true, false, note, {true, true, true, false}},
      {true, true, std::nullopt, {true, true, true, true}},
      {false, true, note, {true, true, false, true}},
      {false, false, note, {true, true, false, false}},
  };
  for (const auto& sample : cases) {
    SCOPED_TRACE(testing::Message() << "hevc " << sample.hevc << ", av1 " << sample.av1);
    capabilities_.supportsHEVC = sample.hevc;
    capabilities_.supportsAV1 = sample.av1;
    const auto drawn = page();
    const auto* codec = findItem<Picker>(drawn, "codec");
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->note, sample.note);
    EXPECT_EQ(codec->choices.enabled, sample.enabled);
  }
  indonesian();
  // The last case left supportsHEVC false as well, so the page has a note to translate.
  capabilities_.supportsAV1 = false;
  EXPECT_EQ(findItem<Picker>(page(), "codec")->note,
            "Codec yang tidak tersedia tetap dinonaktifkan untuk perangkat ini");
}

// The switch is enabled when HDR is supported or is already on, so a stored choice can still be
// turned off on a device that lacks it. The note gives the reason only when support is missing.
TEST_F(VideoSettings, HDRWithoutSupportExplainsWhyAndOnlyTurnsOff) {
  struct Case {
    bool supported;
    bool on;
    std::string reason;
    bool indonesian;
    std::optional<std::string> note;
    bool enabled;
  };
  // The stock reason is translated: in Indonesian it becomes "Tidak tersedia pada perangkat ini".
  // Another reason, such as "Needs an HDR display", is shown word for word in either language.
  const std::vector<Case> cases{
      {true, false, "Not available on this device", false, std::nullopt, true},
      {false, false, "Not available on this device", false, "Not available on this device", false},
      {false, true, "Not available on this device", false, "Not available on this device", true},
      {false, false, "Not available on this device", true, "Tidak tersedia pada perangkat ini", false},
      {false, false, "Needs an HDR display", true, "Needs an HDR display", false},
      {false, false, "", false, "", false},
  };
  for (const auto& sample : cases) {
    SCOPED_TRACE(testing::Message() << "supported " << sample.supported << ", on " << sample.on << ", "
                                    << sample.reason);
    language_.store(platform::Json(sample.indonesian ? "indonesian" : "english"));
    capabilities_.supportsHDR = sample.supported;
    capabilities_.unavailableReason = sample.reason;
    draft_.value.hdr = sample.on;
    const auto drawn = page();
    const auto* hdr = findItem<Toggle>(drawn, "hdr");
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(hdr->note, sample.note);
    EXPECT_EQ(hdr->enabled, sample.enabled);
  }
  // A stored HDR choice on a device without it: off once, then no way back.
  language_.store(platform::Json("english"));
  capabilities_.supportsHDR = false;
  draft_.value.hdr = true;
  // Turning the switch off goes through the row's binding into the draft. The page built after
  // that finds HDR both off and unsupported, hence a disabled switch.
  findItem<Toggle>(page(), "hdr")->value.set(false);
  EXPECT_FALSE(draft_.value.hdr);
  EXPECT_FALSE(findItem<Toggle>(page(), "hdr")->enabled);
}

TEST_F(VideoSettings, TheBitrateSliderShowsOnlyWhileTheBitrateIsManual) {
  EXPECT_EQ(test::itemIds(*findSection(page(), "quality")).back(), "automaticBitrate");

  struct Case {
    double megabits;
    std::string valueText;
    std::optional<std::string> note;
  };
  // The label drops the fraction instead of rounding: 12.7 reads "12 Mbps", not 13. A stored 2.0
  // lies under the slider's lower end of 3; it is shown as it is, with a note asking for at least
  // 3, and isn't raised silently.
  const std::vector<Case> cases{
      {20.0, "20 Mbps", std::nullopt},
      {12.7, "12 Mbps", std::nullopt},
      {100.0, "100 Mbps", std::nullopt},
      {2.0, "2 Mbps", "Select at least 3 Mbps or turn on Automatic bitrate."},
  };
  draft_.value.automaticBitrate = false;
  for (const auto& sample : cases) {
    SCOPED_TRACE(sample.megabits);
    draft_.value.bitrateMbps = sample.megabits;
    const auto shown = page();
    EXPECT_EQ(test::itemIds(*findSection(shown, "quality")),
              (std::vector<std::string>{"resolution", "-", "frameRate", "-", "automaticBitrate", "-",
                                        "maximumBitrate"}));
    const auto* slider = findItem<Slider>(shown, "maximumBitrate");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->title, "Maximum bitrate");
    EXPECT_EQ(slider->valueText, sample.valueText);
    EXPECT_EQ(slider->note, sample.note);
    // Range and step are the same for every stored value, including the 2.0 that falls outside
    // them.
    EXPECT_EQ(slider->range.lower, 3);
    EXPECT_EQ(slider->range.upper, 100);
    EXPECT_EQ(slider->step, 1);
  }
  indonesian();
  EXPECT_EQ(findItem<Slider>(page(), "maximumBitrate")->note, "Pilih minimal 3 Mbps atau aktifkan Bitrate otomatis.");
}

// The standard list is 30 and 60, so on turning the unlock off a rate outside it becomes 60,
// whether it was higher (120) or lower (24), while 30 and 60 stay. Turning the unlock on, or
// setting it on again, leaves the rate alone.
TEST_F(VideoSettings, TurningTheUnlockOffKeepsTheRateInTheStandardList) {
  struct Case {
    bool from;
    std::int64_t rate;
    bool to;
    std::int64_t expected;
  };
  const std::vector<Case> cases{
      {true, 120, false, 60}, {true, 30, false, 30}, {true, 60, false, 60},
      {true, 24, false, 60},  {false, 60, true, 60}, {true, 120, true, 120},
  };
  for (const auto& sample : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << sample.rate << " unlock to " << sample.to);
    draft_.value.unlockFrameRate = sample.from;
    draft_.value.framesPerSecond = sample.rate;
    // The draft is shared by all passes of the loop, so the count starts again just before the
    // flip being measured.
    draft_.writes = 0;
    const auto drawn = page();
    const auto* unlock = findItem<Toggle>(drawn, "unlockFrameRate");
    ASSERT_NE(unlock, nullptr);
    EXPECT_EQ(unlock->value.get(), sample.from);
    unlock->value.set(sample.to);
    // Flag and rate must arrive in a single write. With two, a reader of the draft could see the
    // unlock off together with 120 FPS.
    EXPECT_EQ(draft_.writes, 1);
    EXPECT_EQ(draft_.value.unlockFrameRate, sample.to);
    EXPECT_EQ(draft_.value.framesPerSecond, sample.expected);
  }
}

// The rows of a published inventory: two of the reference profile, one of
// another size and one of the RTP High-profile test, which the report skips.
std::vector<ZYLDeviceCodecResult> fixtureRows() {
  // Built from the screen's own reference profile, so that the first and third rows match it. The
  // expected text below spells out size and rate, and has to change along with that profile.
  const auto reference = ZYLVideoSettings::referenceProfile();
  // A copy that differs in width and height alone, which makes size the only reason for the fourth
  // row to be left out.
  auto smaller = reference;
  smaller.width = 1280;
  smaller.height = 720;
  return {
      {2, "Decode", "Supported", "decoded in software", reference.decoderProfile(), {}, std::nullopt},
      {2, "Decode", "Supported", "high profile", reference.decoderProfile(), {}, true},
      {3, "Encode", "Unsupported", "no encoder session", reference, {}, std::nullopt},
      {4, "Encode", "Supported", "other size", smaller, {}, std::nullopt},
  };
}

// Each reported result takes two lines, the profile with its status and then the detail text. Four
// rows go in and two come out: "high profile" and "other size" are absent. The decode row carries
// decoderProfile() and still counts as the reference profile.
constexpr const char* kFixtureReport =
    "Decode \u00B7 H.264 \u00B7 FFmpeg \u00B7 1920 \u00D7 1080 \u00B7 60 FPS \u00B7 8-bit \u00B7 Supported\n"
    "decoded in software\n"
    "Encode \u00B7 HEVC / H.265 \u00B7 FFmpeg \u00B7 1920 \u00D7 1080 \u00B7 60 FPS \u00B7 8-bit \u00B7 Unsupported\n"
    "no encoder session";

TEST_F(VideoSettings, TheReportJoinsTheStoredResultsOfTheReferenceProfile) {
  test::CodecInventory::publish(fixtureRows());
  // The screen is made after the rows are published, so it shows their report at once, before any
  // load.
  const auto shown = screen();
  EXPECT_EQ(shown->codecReport(), kFixtureReport);
  EXPECT_FALSE(shown->checking());
  EXPECT_EQ(findItem<SectionText>(shown->page(), "report")->text, kFixtureReport);

  auto load = shown->loadCodecReport();
  // The load advances on turns of the main queue, so the queue is run until done() holds. Loading
  // again over stored results must give the same text and leave checking off.
  ASSERT_TRUE(queue_.runUntil([&] { return load.done(); }));
  EXPECT_EQ(shown->codecReport(), kFixtureReport);
  EXPECT_FALSE(shown->checking());
}

TEST_F(VideoSettings, AnEmptyInventoryReportsWhyAfterTheLoad) {
  struct Case {
    std::optional<std::string> failure;
    std::string report;
  };
  // Without a recorded failure the report uses a general reason, otherwise the failure's own text
  // follows "Unsupported". Nothing in the loop clears a failure once it is set, so the case
  // without one goes first.
  const std::vector<Case> cases{
      {std::nullopt, "Unsupported \u00B7 No complete native codec report"},
      {"report could not be built", "Unsupported \u00B7 report could not be built"},
  };
  for (const auto& sample : cases) {
    SCOPED_TRACE(sample.report);
    if (sample.failure) test::CodecInventory::fail(*sample.failure);
    const auto shown = screen();
    // Before a load, an empty inventory gives no text at all; the reason appears only once the
    // load has ended.
    EXPECT_EQ(shown->codecReport(), "");
    indonesian();  // the same in both languages
    auto load = shown->loadCodecReport();
    ASSERT_TRUE(queue_.runUntil([&] { return load.done(); }));
    EXPECT_EQ(shown->codecReport(), sample.report);
    EXPECT_FALSE(shown->checking());
    language_.store(platform::Json("english"));
  }
}

TEST_F(VideoSettings, RecheckAsksForAProbeFirstThenShowsCheckingUntilTheWaitEnds) {
  // Holding the inventory keeps the probe from ending, which gives the test time to look at the
  // page while checking is on.
  inventory_.hold();
  std::vector<std::string> order;
  // Declared before it is assigned because the callback captures it by reference and asks it for
  // checking(). The callback runs only on the button press, when the screen exists.
  std::shared_ptr<ZYLVideoSettings> shown;
  shown = screen([&] {
    // Records the state at the moment of the call. "recheck while checking" would mean that the
    // load had started before the probe was asked for, and could have ended without waiting for
    // it.
    order.push_back(shown->checking() ? "recheck while checking" : "recheck");
    ZYLDeviceCodecCapabilities::recheck(ZYLVideoSettings::referenceProfile());
  });
  int changes = 0;
  shown->setChanged([&] { ++changes; });

  const auto before = shown->page();
  const auto* button = findItem<TextButton>(before, "recheck");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->title, "Recheck");
  EXPECT_TRUE(button->enabled);
  // The action calls the callback before it returns, so the order can be checked right away; the
  // load itself comes later.
  button->action();
  EXPECT_EQ(order, (std::vector<std::string>{"recheck"}));
  EXPECT_FALSE(shown->checking()) << "the load starts on the main queue's next turn";

  ASSERT_TRUE(queue_.runUntil([&] { return shown->checking(); }));
  EXPECT_TRUE(ZYLDeviceCodecCapabilities::inspectionChecking());
  // The page drawn earlier keeps its old button, so the state during the wait is read from a new
  // one.
  const auto during = shown->page();
  const auto* checking = findItem<TextButton>(during, "recheck");
  EXPECT_EQ(checking->title, "Checking");
  EXPECT_FALSE(checking->enabled);
  indonesian();
  EXPECT_EQ(findItem<TextButton>(shown->page(), "recheck")->title, "Checking");

  inventory_.release();
  ASSERT_TRUE(queue_.runUntil([&] { return !shown->checking(); }));
  EXPECT_EQ(order.size(), 1u);
  // One change when checking turns on and one when the load ends with its report.
  EXPECT_EQ(changes, 2);
  // Compared through reportText with whatever the probe stored, so no particular result is
  // assumed. The check for an empty list keeps two blank reports from passing as equal.
  const auto probed = ZYLDeviceCodecCapabilities::results(ZYLVideoSettings::referenceProfile());
  ASSERT_FALSE(probed.empty());
  EXPECT_EQ(shown->codecReport(), ZYLVideoSettings::reportText(probed));
  EXPECT_EQ(findItem<TextButton>(shown->page(), "recheck")->title, "Periksa ulang");
}

// Closing the screen during a wait must destroy it at once and silence its hook, while the load
// still runs to its end.
TEST_F(VideoSettings, AScreenClosedDuringTheWaitIsNeverTouchedAgain) {
  inventory_.hold();
  ZYLDeviceCodecCapabilities::recheck(ZYLVideoSettings::referenceProfile());
  int changes = 0;
  auto shown = screen();
  shown->setChanged([&changes] { ++changes; });
  auto load = shown->loadCodecReport();
  ASSERT_TRUE(queue_.runUntil([&] { return shown->checking(); }));
  // This is the change for checking turning on. A finished load on a living screen would add a
  // second, so the count of 1 at the end shows that nothing was reported after the reset.
  EXPECT_EQ(changes, 1);

  std::weak_ptr<ZYLVideoSettings> gone = shown;
  // Drops the only strong pointer the test holds. If the load kept another, the weak pointer would
  // not be expired on the next line.
  shown.reset();
  EXPECT_TRUE(gone.expired()) << "the load holds the screen weakly";
  inventory_.release();
  ASSERT_TRUE(queue_.runUntil([&] { return load.done(); }));
  EXPECT_EQ(changes, 1);
}

TEST_F(VideoSettings, ACancelledLoadDropsItsResultAndTheLastLoadToFinishWins) {
  inventory_.hold();
  ZYLDeviceCodecCapabilities::recheck(ZYLVideoSettings::referenceProfile());
  auto shown = screen();
  auto first = shown->loadCodecReport();
  ASSERT_TRUE(queue_.runUntil([&] { return shown->checking(); }));
  // The cancelled load ends while the probe is still held. It leaves the report empty and checking
  // on, because it touches nothing on the screen after the cancel; a later load has to turn
  // checking off.
  first.cancel();
  ASSERT_TRUE(queue_.runUntil([&] { return first.done(); }));
  EXPECT_TRUE(shown->checking());
  EXPECT_EQ(shown->codecReport(), "");

  // With results stored, the second load can finish although the inventory is still held, and it
  // clears the checking state the first one left behind.
  test::CodecInventory::publish(fixtureRows());
  auto second = shown->loadCodecReport();
  ASSERT_TRUE(queue_.runUntil([&] { return second.done(); }));
  EXPECT_EQ(shown->codecReport(), kFixtureReport);
  EXPECT_FALSE(shown->checking());

  // A load that waits on the held run too ends with the dropped one.
  ZYLDeviceCodecCapabilities::publish(std::nullopt);
  auto third = shown->loadCodecReport();
  // Gives the third load its turn to start without waiting for its end, which can't come before
  // the release.
  queue_.runPending();
  EXPECT_TRUE(shown->checking());
  inventory_.release();
  ASSERT_TRUE(queue_.runUntil([&] { return third.done(); }));
  EXPECT_FALSE(shown->checking());
  // Only shows that the old report was replaced; the new text isn't fixed here.
  EXPECT_NE(shown->codecReport(), kFixtureReport);
}

}  // namespace
}  // namespace zyl::ui
