// Applying the streaming settings and the host configuration, the receiver
// settings derived from a draft, and the codec start-up and recheck.
#include <fstream>

#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

using core::ZYLDeviceCodecResult;
using test::CoordinatorFixture;
using T = ZYLMobileCoordinatorTesting;

// Most of these tests use the scripted codecs in place of a real probe. Where the receiver role
// must start, makeWithoutIdentity lets it run into an early, recognisable error that marks the end
// of the start-up.
class CoordinatorSettings : public CoordinatorFixture {
 protected:
  // The published inventory belongs to the whole process, not to a coordinator. Without this
  // reset, the rows of one test would decide the capabilities seen by the next.
  void TearDown() override { core::ZYLDeviceCodecCapabilities::publish(std::nullopt); }

  // A coordinator whose identity cannot be made: the receiver role's start
  // shows as "Secure identity unavailable." and opens no port.
  std::shared_ptr<ZYLMobileCoordinator> makeWithoutIdentity(ZYLDashboardPresentation presentation) {
    // The keychain is given a path where an ordinary file stands, so it cannot create its folder
    // there. The path is a sibling of the default root, which itself stays untouched.
    const auto blocked = platform::Keychain::defaultRoot().parent_path() / "blocked";
    std::filesystem::create_directories(blocked.parent_path());
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // coordinator is created.
    std::ofstream(blocked) << "not a folder";
    return ZYLMobileCoordinator::create(ZYLUIRole::player, std::move(presentation), defaults(), trust,
                                        scripted.scanner(), environment(platform::Keychain(blocked)));
  }
};

// Builds one inventory row. As the tests below use them, codec 2 decides H.264 support, 3 HEVC and
// 4 AV1. The summary and the reason later appear as separate lines of the decoder report.
ZYLDeviceCodecResult decodeResult(std::uint32_t codec, std::string support, std::string reason) {
  const auto profile = ZYLMobileCoordinator::referenceDecodeProfile().decoderProfile();
  return {codec, "Decode", std::move(support), std::move(reason), profile, {}, std::nullopt};
}

TEST(CoordinatorReceiverSettings, EveryFieldFollowsTheDraft) {
  ZYLStreamingSettingsDraft draft;
  draft.resolution = ZYLResolution::p480;
  draft.framesPerSecond = 30;
  draft.automaticBitrate = false;
  // The fraction is dropped, not rounded: 12.9 becomes 12 in the expected settings.
  draft.bitrateMbps = 12.9;
  draft.codec = ZYLVideoCodec::av1;
  draft.hdr = true;
  draft.stretchVideo = true;
  draft.audioChannels = ZYLAudioChannels::surround51;
  draft.playAudioOnComputer = true;
  draft.touchscreenTrackpad = false;
  draft.desktopMouseMode = true;
  draft.unlockFrameRate = true;
  draft.fullRange = true;
  draft.framePacing = ZYLFramePacing::capped;
  const auto settings = ZYLMobileCoordinator::receiverSettings(draft);
  // Starts from the type's defaults and is compared as a whole, so a field that the derivation
  // changes but this list omits also fails the test.
  core::ZYLReceiverStreamingSettings expected;
  // The 480p size is 854 wide, an even number near 480 * 16 / 9 = 853.3.
  expected.width = 854;
  expected.height = 480;
  expected.framesPerSecond = 30;
  expected.bitrateMbps = 12;
  expected.automaticBitrate = false;
  expected.automaticResolution = false;
  expected.codec = "av1";
  expected.hdr = true;
  expected.stretch = true;
  expected.audioChannels = 6;
  expected.playAudioOnComputer = true;
  expected.touchscreenTrackpad = false;
  expected.desktopMouse = true;
  expected.unlockFrameRate = true;
  expected.fullRange = true;
  expected.framePacing = "limited";
  EXPECT_EQ(settings, expected);

  // The defaults: an automatic size is advertised as 1920 x 1080.
  const auto automatic = ZYLMobileCoordinator::receiverSettings(ZYLStreamingSettingsDraft());
  // An automatic resolution still carries a concrete size, and only the flag tells it from a
  // chosen 1080p, which has the same 1920 x 1080 but a false flag in the next test.
  EXPECT_EQ(automatic.width, 1920);
  EXPECT_EQ(automatic.height, 1080);
  EXPECT_TRUE(automatic.automaticResolution);
  EXPECT_EQ(automatic.codec, "auto");
  EXPECT_EQ(automatic.bitrateMbps, 20);
  EXPECT_EQ(automatic.audioChannels, 2);
  EXPECT_EQ(automatic.framePacing, "latency");
}

// Each table varies one field of a fresh draft, so a wrong word points to one mapping. The 480p
// size is missing here because the test above covers it.
TEST(CoordinatorReceiverSettings, WordsForEverySizeCodecPacingAndLayout) {
  const struct {
    ZYLResolution resolution;
    std::int64_t width, height;
  } sizes[] = {{ZYLResolution::p360, 640, 360},    {ZYLResolution::p720, 1280, 720},
               {ZYLResolution::p1080, 1920, 1080}, {ZYLResolution::p1440, 2560, 1440},
               {ZYLResolution::p4K, 3840, 2160}};
  for (const auto& row : sizes) {
    ZYLStreamingSettingsDraft draft;
    draft.resolution = row.resolution;
    const auto settings = ZYLMobileCoordinator::receiverSettings(draft);
    EXPECT_EQ(settings.width, row.width) << row.resolution.rawValue();
    EXPECT_EQ(settings.height, row.height) << row.resolution.rawValue();
    EXPECT_FALSE(settings.automaticResolution) << row.resolution.rawValue();
  }
  // The words are not the enumerator names: capped becomes "limited", lowestLatency "latency" and
  // smoothest "smooth". Renaming an enumerator must leave these words as they are.
  const struct {
    ZYLFramePacing pacing;
    const char* word;
  } pacings[] = {{ZYLFramePacing::lowestLatency, "latency"},
                 {ZYLFramePacing::balanced, "balanced"},
                 {ZYLFramePacing::capped, "limited"},
                 {ZYLFramePacing::smoothest, "smooth"}};
  for (const auto& row : pacings) {
    ZYLStreamingSettingsDraft draft;
    draft.framePacing = row.pacing;
    EXPECT_EQ(ZYLMobileCoordinator::receiverSettings(draft).framePacing, row.word);
  }
  // The counts include the low-frequency channel: 5.1 gives 6 and 7.1 gives 8.
  const struct {
    ZYLAudioChannels channels;
    std::int64_t count;
  } layouts[] = {{ZYLAudioChannels::stereo, 2}, {ZYLAudioChannels::surround51, 6}, {ZYLAudioChannels::surround71, 8}};
  for (const auto& row : layouts) {
    ZYLStreamingSettingsDraft draft;
    draft.audioChannels = row.channels;
    EXPECT_EQ(ZYLMobileCoordinator::receiverSettings(draft).audioChannels, row.count);
  }
  const struct {
    ZYLVideoCodec codec;
    const char* word;
  } codecs[] = {{ZYLVideoCodec::automatic, "auto"},
                {ZYLVideoCodec::h264, "h264"},
                {ZYLVideoCodec::hevc, "hevc"},
                {ZYLVideoCodec::av1, "av1"}};
  for (const auto& row : codecs) {
    ZYLStreamingSettingsDraft draft;
    draft.codec = row.codec;
    EXPECT_EQ(ZYLMobileCoordinator::receiverSettings(draft).codec, row.word);
  }
  ZYLStreamingSettingsDraft draft;
  // Close enough to 100 that rounding to nearest would give 100; the expected 99 shows that the
  // fraction is cut off.
  draft.bitrateMbps = 99.99;
  EXPECT_EQ(ZYLMobileCoordinator::receiverSettings(draft).bitrateMbps, 99) << "toward zero";
}

TEST_F(CoordinatorSettings, AnUnsupportedDraftIsNeitherStoredNorPublished) {
  const auto coordinator = make();
  settle(coordinator);
  const auto before = coordinator->presentation()->streamingSettings;
  ZYLStreamingSettingsDraft draft;
  draft.framesPerSecond = 90;  // only with unlockFrameRate
  coordinator->applyStreamingSettings(draft);
  // Writes to the defaults may still be under way when the call returns. After the flush, an
  // absent key means that nothing was written, not that it was read too early.
  flushDefaults();
  EXPECT_EQ(coordinator->presentation()->streamingSettings, before);
  EXPECT_EQ(defaults().string(ZYLMobileCoordinator::kStreamingSettingsKey), std::nullopt);

  // Only the frame rate changes from the refused draft, so the refusal came from 90 fps without
  // the unlock and from nothing else.
  draft.framesPerSecond = 30;
  coordinator->applyStreamingSettings(draft);
  flushDefaults();
  EXPECT_EQ(coordinator->presentation()->streamingSettings, draft);
  EXPECT_EQ(defaults().string(ZYLMobileCoordinator::kStreamingSettingsKey), draft.encoded());
}

TEST_F(CoordinatorSettings, AHostConfigurationIsAppliedOnlyWhenTheProductAllowsIt) {
  const auto coordinator = make();
  settle(coordinator);
  const ZYLHostConfiguration initial = coordinator->presentation()->hostConfiguration;
  // Each row breaks one rule: AV1 comes with an ordinary 30 fps, and 120 fps comes with H.264. A
  // refused configuration must leave both the presentation and the stored value as they were.
  const struct {
    const char* what;
    ZYLVideoCodec codec;
    std::int64_t framesPerSecond;
  } refused[] = {{"AV1", ZYLVideoCodec::av1, 30}, {"120 fps", ZYLVideoCodec::h264, 120}};
  for (const auto& row : refused) {
    ZYLHostConfiguration configuration;
    configuration.codec = row.codec;
    configuration.framesPerSecond = row.framesPerSecond;
    coordinator->applyHostConfiguration(configuration);
    flushDefaults();
    EXPECT_EQ(coordinator->presentation()->hostConfiguration, initial) << row.what;
    EXPECT_EQ(defaults().string(ZYLMobileCoordinator::kHostConfigurationKey), std::nullopt) << row.what;
  }

  ZYLHostConfiguration configuration;
  configuration.codec = ZYLVideoCodec::h264;
  configuration.resolution = ZYLResolution::p1080;
  configuration.framesPerSecond = 60;
  configuration.audio = ZYLHostAudioRoute::muted;
  configuration.response = ZYLFramePacing::smoothest;
  coordinator->applyHostConfiguration(configuration);
  flushDefaults();
  const auto now = coordinator->presentation();
  EXPECT_EQ(now->hostConfiguration, configuration);
  // The host's summary texts are derived again from the applied configuration: muted audio gives
  // "Muted" and smoothest pacing "Smoothest video". The first text reads "Follows Player settings"
  // even though 1080p at 60 fps was set.
  EXPECT_EQ(now->hostSettings, ZYLHostSettingsPresentation("Follows Player settings", "Muted", "Smoothest video"));
  EXPECT_EQ(defaults().string(ZYLMobileCoordinator::kHostConfigurationKey), configuration.encoded());
}

TEST_F(CoordinatorSettings, TheStartUpReportsThePreparedInventoryAndThenStartsTheReceiver) {
  // The inventory's rows decide the capabilities; the wait's answer the report.
  const std::vector<ZYLDeviceCodecResult> rows{decodeResult(3, "Supported", "decoded"),
                                               decodeResult(4, "Unsupported", "no AV1 decoder")};
  core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"test|1", rows});
  auto record = startingRecord();
  // Both flags start opposite to what the rows prove, so HEVC must turn on and AV1 must turn off.
  // A start-up that ignored the inventory would fail on either.
  record.capabilities.supportsHEVC = false;
  record.capabilities.supportsAV1 = true;
  ZYLHostConfiguration configuration;
  configuration.resolution = ZYLResolution::p1080;
  configuration.framesPerSecond = 60;
  record.hostConfiguration = configuration;
  const auto coordinator = makeWithoutIdentity(record);
  // The scripted answer is released before the start, so the start-up's wait for the codecs has
  // something to return.
  codecs.release(rows);
  coordinator->start();
  // The receiver role starts after the codec report, so its error is the last thing to wait for;
  // the capabilities and the diagnostic are settled by then.
  runUntil([&] { return coordinator->presentation()->receiverState == ZYLReceiverState::error; });

  const auto now = coordinator->presentation();
  EXPECT_TRUE(now->capabilities.supportsHEVC);
  EXPECT_FALSE(now->capabilities.supportsAV1);
  EXPECT_TRUE(T::mediaCapabilities(*coordinator).hevcSupported);
  EXPECT_EQ(T::mediaCapabilities(*coordinator).displayWidth, kDisplayWidth) << "the display's own size";
  EXPECT_EQ(T::mediaCapabilities(*coordinator).displayHeight, kDisplayHeight);
  // Each row gives two lines, its summary and its reason, and the rows follow one another in
  // inventory order: four lines for these two rows.
  EXPECT_EQ(T::decoderDiagnostic(*coordinator),
            rows[0].summary() + "\ndecoded\n" + rows[1].summary() + "\nno AV1 decoder");
  EXPECT_EQ(now->searchMessage, "Secure identity unavailable.") << "the receiver role was started";
  EXPECT_EQ(codecs.prepares(), 1);
  // Two different profiles go to the codecs: the selected one comes from the host configuration at
  // its own resolution, here 1080p, and the asked one is the fixed reference.
  EXPECT_EQ(codecs.read(&test::ScriptedCodecs::State::selected), configuration.mediaProfile(configuration.resolution));
  EXPECT_EQ(codecs.read(&test::ScriptedCodecs::State::asked), ZYLMobileCoordinator::referenceDecodeProfile());
  EXPECT_FALSE(T::service(*coordinator));
}

TEST_F(CoordinatorSettings, AnEmptyInventorySaysSoAndTheReceiverStillStarts) {
  const auto coordinator = makeWithoutIdentity(startingRecord());
  // Released without rows. The start-up must put a sentence in place of the missing report and go
  // on to the receiver instead of stopping there.
  codecs.release({});
  coordinator->start();
  runUntil([&] { return coordinator->presentation()->receiverState == ZYLReceiverState::error; });
  EXPECT_EQ(T::decoderDiagnostic(*coordinator),
            "Unsupported \u00B7 Native codec preparation did not produce a report.");
  EXPECT_EQ(coordinator->presentation()->searchMessage, "Secure identity unavailable.");
  EXPECT_FALSE(coordinator->presentation()->capabilities.supportsHEVC);
}

// A start-up whose wait ran out while the run went on (a loaded machine)
// takes the run's report once it ends, instead of keeping what it had.
TEST_F(CoordinatorSettings, AStartUpWaitThatRanOutTakesTheRunsReportWhenItEnds) {
  const std::vector<ZYLDeviceCodecResult> proven{decodeResult(2, "Supported", "decoded")};
  // An inventory exists but proves nothing yet, so H.264 support can come only from the rows
  // published during the second wait.
  core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"test|3", {}});
  {
    // The scripted state is shared with the code that waits, hence the lock. The inner block
    // releases it before the coordinator starts, so a wait does not find it held.
    std::lock_guard lock(codecs.state->mutex);
    codecs.state->checkingUntil = 2;
    codecs.state->onWait = [&proven](int wait) {
      using Capabilities = core::ZYLDeviceCodecCapabilities;
      // Publishing only on wait 2 stands for the run ending during the second wait. `proven` is
      // captured by reference and is declared first in the test, so it outlives the coordinator.
      if (wait == 2) Capabilities::publish(Capabilities::Snapshot{"test|4", proven});
    };
  }
  const auto coordinator = makeWithoutIdentity(startingRecord());
  codecs.release({});
  coordinator->start();
  // The receiver's start ends in its own time (here: without an identity).
  runUntil([&] {
    // The late codec report and the receiver's failure may come in either order, so both must have
    // happened before the checks.
    return T::mediaCapabilities(*coordinator).h264Supported &&
           coordinator->presentation()->receiverState == ZYLReceiverState::error;
  });
  EXPECT_TRUE(T::mediaCapabilities(*coordinator).h264Supported);
  EXPECT_EQ(codecs.waits(), 2) << "asked again once, until the run ended";
  EXPECT_EQ(coordinator->presentation()->searchMessage, "Secure identity unavailable.")
      << "the receiver started after the first wait";
}

TEST_F(CoordinatorSettings, ARecheckProbesOnlyWithoutAStreamOrHostStart) {
  // Either flag alone is enough to hold the probe back. Only the last row, with both false, lets
  // it through.
  const struct {
    bool streaming, hostStarting;
    int rechecks;
  } rows[] = {{true, false, 0}, {false, true, 0}, {true, true, 0}, {false, false, 1}};
  codecs.release({});
  for (const auto& row : rows) {
    const auto coordinator = make();
    settle(coordinator);
    auto record = *coordinator->presentation();
    record.streaming = row.streaming;
    record.hostStarting = row.hostStarting;
    T::setPresentation(*coordinator, record);
    // The scripted codecs are shared by all four rows and their counters keep growing, so each row
    // compares with the counts taken just before its call.
    const int before = codecs.rechecks();
    const int waitsBefore = codecs.waits();
    coordinator->recheckDeviceCodecs();
    if (row.rechecks == 1) {
      // A recheck without results leaves the diagnostic empty, unlike the start-up, which turns an
      // empty answer into a sentence.
      runUntil([&] { return T::decoderDiagnostic(*coordinator).empty(); });
      EXPECT_EQ(codecs.read(&test::ScriptedCodecs::State::rechecked),
                record.hostConfiguration.mediaProfile(record.hostConfiguration.resolution));
    } else {
      // Lets anything the call may have queued run first; otherwise an unwanted wait could start
      // after the count was read.
      mainQueue.runPending();
      EXPECT_EQ(codecs.waits(), waitsBefore) << row.streaming << row.hostStarting;
    }
    EXPECT_EQ(codecs.rechecks() - before, row.rechecks) << row.streaming << row.hostStarting;
  }
}

TEST_F(CoordinatorSettings, ARecheckReportsItsResultsWithoutStartingTheReceiver) {
  const std::vector<ZYLDeviceCodecResult> rows{decodeResult(2, "Supported", "decoded")};
  core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"test|2", rows});
  auto made = environment();
  // Turned since the start: the recheck reads the display again.
  made.mainDisplay = [] { return ZYLDisplayPixels{1600, 2560}; };
  const auto coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, startingRecord(), defaults(), trust,
                                                        scripted.scanner(), std::move(made));
  settle(coordinator);
  codecs.release(rows);
  coordinator->recheckDeviceCodecs();
  // The report has the start-up's form, summary then reason, with no trailing line break after the
  // last row.
  runUntil([&] { return T::decoderDiagnostic(*coordinator) == rows[0].summary() + "\ndecoded"; });
  EXPECT_TRUE(T::mediaCapabilities(*coordinator).h264Supported);
  EXPECT_EQ(T::mediaCapabilities(*coordinator).displayWidth, 1600);
  EXPECT_EQ(T::mediaCapabilities(*coordinator).displayHeight, 2560);
  // Only the recheck was called, not start, so the state is still the one the record began with.
  EXPECT_EQ(coordinator->presentation()->receiverState, ZYLReceiverState::starting);
  EXPECT_FALSE(T::streamReceiver(*coordinator)) << "a recheck builds no receiver role";
}

}  // namespace
}  // namespace zyl::ui
