/*
 * Checks which controls of the main window are enabled for a given state, and the short texts
 * shown beside them. Most tests start from idle(), change the few fields they are about, and
 * compare the flags availability returns; the tuning, cast and label functions are called directly
 * with plain values. Tests that compare translated text select the language first, because that
 * choice is shared by the process rather than held by a test.
 */
#include "stream-host/window/rules/control_availability.hpp"

#include <gtest/gtest.h>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

using Tuning = StreamEncoderTuning;

// The baseline has something to choose from in each list and can capture HDR, so a control that
// turns out disabled is so because of what the test changed. It is returned by value, and edits
// stay with the caller.
ControlState idle() {
  ControlState s;
  s.hdrCaptureAvailable = true;
  s.sourceCount = 2;
  s.microphoneCount = 1;
  s.outputCount = 1;
  return s;
}

TEST(ControlAvailability, StreamingAndTheEmulatorGateTheWindow) {
  // Each state is built by a lambda called on the spot. The check is a plain function pointer, so
  // its lambda cannot capture and sees only the result passed in.
  struct Case {
    const char* name;
    ControlState state;
    void (*check)(const ControlAvailability&);
  };
  const std::vector<Case> cases = {
      {"emulator idle",
       [] {
         auto s = idle();
         s.emulator = true;
         return s;
       }(),
       [](const ControlAvailability& a) {
         // The emulator closes the codec, encoder, destination and picture controls, yet it does
         // not count as streaming: the idle controls and the source menu stay open.
         EXPECT_FALSE(a.codecPopup);
         EXPECT_FALSE(a.encoderModePopup);
         EXPECT_FALSE(a.destinationControls);
         EXPECT_FALSE(a.cursorToggle);
         EXPECT_FALSE(a.tuningEditable);
         EXPECT_FALSE(a.displayConfigurationPopup);
         EXPECT_FALSE(a.chromaColourFEC);
         EXPECT_FALSE(a.hdrToggle);
         EXPECT_TRUE(a.idleControls);
         EXPECT_TRUE(a.sourcePopup);
       }},
      {"streaming",
       [] {
         auto s = idle();
         s.streaming = true;
         return s;
       }(),
       [](const ControlAvailability& a) {
         // A running stream locks the source, audio, code, tuning and scaling controls but leaves
         // the codec menu and the chroma, colour and FEC group open. Recovery test, audio analysis
         // and stop need the stream.
         EXPECT_TRUE(a.cursorToggle);
         EXPECT_TRUE(a.recoveryTest);
         EXPECT_TRUE(a.audioAnalysis);
         EXPECT_TRUE(a.stop);
         EXPECT_TRUE(a.castWhileStreaming);
         EXPECT_FALSE(a.idleControls);
         EXPECT_FALSE(a.sourcePopup);
         EXPECT_FALSE(a.audioPopup);
         EXPECT_FALSE(a.codeField);
         EXPECT_FALSE(a.tuningEditable);
         EXPECT_FALSE(a.scaling);
         EXPECT_TRUE(a.chromaColourFEC);
         EXPECT_TRUE(a.codecPopup);
       }},
      {"streaming a benchmark",
       [] {
         auto s = idle();
         // Streaming alone allows a cast, as the case above shows; the benchmark flag is what
         // takes it away.
         s.streaming = s.benchmarking = true;
         return s;
       }(),
       [](const ControlAvailability& a) { EXPECT_FALSE(a.castWhileStreaming); }},
      {"idle without sources or outputs",
       [] {
         auto s = idle();
         s.sourceCount = s.outputCount = 0;
         return s;
       }(),
       [](const ControlAvailability& a) {
         // An empty list closes its own menu only: the destination controls do not depend on
         // sources or outputs.
         EXPECT_FALSE(a.sourcePopup);
         EXPECT_FALSE(a.audioPopup);
         EXPECT_FALSE(a.recoveryTest);
         EXPECT_FALSE(a.stop);
         EXPECT_TRUE(a.destinationControls);
       }},
      {"window source",
       [] {
         auto s = idle();
         s.sourceMode = 2;
         // Matching is requested here, yet a window source refuses it and closes the menu. The
         // region case below makes the same request and gets it.
         s.displayConfiguration = 1;
         return s;
       }(),
       [](const ControlAvailability& a) {
         EXPECT_FALSE(a.displayConfigurationPopup);
         EXPECT_FALSE(a.matchingAllowed);
         EXPECT_FALSE(a.regionFields);
       }},
      {"region source matching",
       [] {
         auto s = idle();
         s.sourceMode = 3;
         s.displayConfiguration = 1;
         return s;
       }(),
       [](const ControlAvailability& a) {
         EXPECT_TRUE(a.displayConfigurationPopup);
         EXPECT_TRUE(a.matchingAllowed);
         EXPECT_TRUE(a.regionFields);
       }},
      {"no valid mode",
       [] {
         auto s = idle();
         s.sourceMode = 9;
         return s;
       }(),
       [](const ControlAvailability& a) {
         // A mode index outside the menu leaves the display configuration menu open but does not
         // allow matching.
         EXPECT_TRUE(a.displayConfigurationPopup);
         EXPECT_FALSE(a.matchingAllowed);
       }},
  };
  for (const auto& c : cases) {
    // The checks do not know their case, so without this trace a failure would not say which state
    // it belongs to.
    SCOPED_TRACE(c.name);
    c.check(availability(c.state));
  }
}

TEST(ControlAvailability, VideoItemsFollowCodecChromaRangeAndHDR) {
  // The first four numbers and the next two flags are input, the last four flags the expected
  // result. HDR needs 4:2:0, limited range, no upscaler and a source that can capture it. With HDR
  // on, its own toggle stays enabled so that it can be switched off again.
  struct Case {
    const char* name;
    int codec, chroma, processor, range;
    bool hdr, hdrCapture;
    bool chroma444Item, fullRangeItem, hdrToggle, hevcItem;
  };
  // Choices exclude each other in both directions: HEVC closes the 4:4:4 item, and 4:4:4 closes
  // the HEVC item. The automatic codec keeps 4:4:4 open, and index 7 behaves like index 0.
  const std::vector<Case> cases = {
      {"defaults", 0, 0, 0, 0, false, true, true, true, true, true},
      {"HEVC", 1, 0, 0, 0, false, true, false, true, true, true},
      {"4:4:4", 0, 1, 0, 0, false, true, true, true, false, false},
      {"HDR on", 1, 0, 0, 0, true, true, false, false, true, true},
      {"full range", 0, 0, 0, 1, false, true, true, true, false, true},
      {"upscaler", 0, 0, 1, 0, false, true, false, true, false, true},
      {"no HDR capture", 1, 0, 0, 0, false, false, false, true, false, true},
      {"automatic codec", 2, 0, 0, 0, false, true, true, true, true, true},
      {"codec index past the end", 7, 0, 0, 0, false, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    // A fresh state per row keeps one row's settings out of the next.
    auto s = idle();
    s.codec = c.codec;
    s.chromaSampling = c.chroma;
    s.scalingProcessor = c.processor;
    s.colorRange = c.range;
    s.hdr = c.hdr;
    s.hdrCaptureAvailable = c.hdrCapture;
    const auto a = availability(s);
    EXPECT_EQ(a.chroma444Item, c.chroma444Item) << c.name;
    EXPECT_EQ(a.fullRangeItem, c.fullRangeItem) << c.name;
    EXPECT_EQ(a.hdrToggle, c.hdrToggle) << c.name;
    EXPECT_EQ(a.hevcItem, c.hevcItem) << c.name;
  }
}

TEST(ControlAvailability, MicrophoneAndPreparationControls) {
  auto s = idle();
  // One microphone is listed, so it is the audio mode alone that closes the menu here. Mode 2
  // mixes the microphone in and opens it, until the list is empty.
  EXPECT_FALSE(availability(s).microphonePopup);
  s.audioMode = 2;
  EXPECT_TRUE(availability(s).microphonePopup);
  s.microphoneCount = 0;
  EXPECT_FALSE(availability(s).microphonePopup);

  EXPECT_FALSE(availability(s).applicationClear);
  EXPECT_FALSE(availability(s).applicationTimeout);
  s.application.helperPath = "/usr/share/applications/steam.desktop";
  s.application.finishBehavior = MacApplicationFinishBehavior::closeIfLaunched;
  EXPECT_TRUE(availability(s).applicationClear);
  EXPECT_TRUE(availability(s).applicationTimeout);
  // The helper path and finish behaviour are still set from above, so streaming alone must close
  // both controls.
  s.streaming = true;
  EXPECT_FALSE(availability(s).applicationClear);
  EXPECT_FALSE(availability(s).applicationTimeout);
}

TEST(ControlAvailability, TuningItemsFollowWhatTheEncoderSupports) {
  // The four item flags run in the order automatic, lowest latency, balanced, quality. The
  // optional index is the item to select instead, and is absent when the selection may stay. In
  // the second case index 1 is no longer supported, so 0 replaces it, while the menu stays open
  // because balanced is still a choice. With automatic alone there is nothing to choose and the
  // menu closes.
  struct Case {
    const char* name;
    std::set<Tuning> supported;
    int selected;
    bool editable;
    TuningState expected;
  };
  const std::set<Tuning> all = {Tuning::automatic, Tuning::lowestLatency, Tuning::balanced, Tuning::quality};
  const std::vector<Case> cases = {
      {"all", all, 3, true, {{true, true, true, true}, std::nullopt, true}},
      // Automatic codec where only H.264 offers the lowest latency.
      {"lowest latency lost", {Tuning::automatic, Tuning::balanced}, 1, true, {{true, false, true, false}, 0, true}},
      {"only automatic", {Tuning::automatic}, 0, true, {{true, false, false, false}, std::nullopt, false}},
      {"not editable", all, 2, false, {{false, false, false, false}, std::nullopt, false}},
      {"index past the end counts as automatic", {Tuning::automatic}, 9, true,
       {{true, false, false, false}, std::nullopt, false}},
  };
  for (const auto& c : cases) {
    const auto state = tuningState(c.supported, c.selected, c.editable);
    EXPECT_EQ(state.items, c.expected.items) << c.name;
    EXPECT_EQ(state.select, c.expected.select) << c.name;
    EXPECT_EQ(state.popup, c.expected.popup) << c.name;
  }
}

TEST(ControlAvailability, TheCastNeedsALocalDestinationAndAListedSource) {
  // The arguments are whether the destination is local, the source index and the number of
  // sources. The index must lie in 0 to count minus 1, so 2 of 2 fails just as -1 does.
  EXPECT_TRUE(castEnabled(true, 1, 2));
  EXPECT_FALSE(castEnabled(false, 0, 2));  // a television receiver
  EXPECT_FALSE(castEnabled(true, 2, 2));
  EXPECT_FALSE(castEnabled(true, -1, 2));
  EXPECT_FALSE(castEnabled(true, 0, 0));
}

TEST(ControlAvailability, ADisabledCastSaysWhatIsMissing) {
  // The language must be set before the catalog text is read on the next line, as that text is
  // compared with reasons produced later.
  HostLocalization::select(HostLanguagePreference::english);
  const std::string noSource = Tr("mac_status_select_source");
  struct Case {
    bool local;
    int source;
    std::size_t sources;
    std::optional<std::string> reason;
  };
  const std::vector<Case> cases = {
      {true, 1, 2, std::nullopt},
      {false, 0, 2, "Select a destination device."},
      {false, -1, 0, "Select a destination device."},  // the destination is asked for first
      {true, 2, 2, noSource},
      {true, -1, 2, noSource},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(castBlockedReason(c.local, c.source, c.sources), c.reason) << c.local << " " << c.source;
    // Ties the two functions together: a cast is enabled exactly when there is no reason against
    // it, so a new condition has to go into both.
    EXPECT_EQ(castEnabled(c.local, c.source, c.sources), !c.reason.has_value());
  }
}

TEST(ControlAvailability, ASearchNamesOnlyTheDestinationsACastCanUse) {
  const ZYLHostDestination tv{"tv-1", "Living room TV", "192.0.2.5", 48201, false};
  const ZYLHostDestination laptop{"p-1", "Laptop", "192.0.2.6", 28001, true};
  const ZYLHostDestination desk{"p-2", "Desk", "192.0.2.7", 28001, true};
  EXPECT_EQ(foundDestinationNames({}), "");
  EXPECT_EQ(foundDestinationNames({tv}), "");
  // The television's last field is false, so it is left out even between two usable entries; the
  // others keep their order. A search that found only the television reads like one that found
  // nothing.
  EXPECT_EQ(foundDestinationNames({laptop, tv, desk}), "Laptop, Desk");
}

TEST(ControlAvailability, DescriptionLabels) {
  HostLocalization::select(HostLanguagePreference::english);
  // Halves round up: 49.5 shows 50 while 49.4 shows 49.
  EXPECT_EQ(volumeText(49.5), "50%");
  EXPECT_EQ(volumeText(49.4), "49%");
  EXPECT_EQ(volumeText(0), "0%");
  EXPECT_EQ(routeText(false, std::nullopt), "IP Linux: —");
  EXPECT_EQ(routeText(false, std::string("192.168.1.20")), "IP Linux: 192.168.1.20");
  // With the first argument true the text describes the ADB route and the address does not appear
  // in it.
  EXPECT_EQ(routeText(true, std::string("192.168.1.20")), "ADB: 28000 → TV · TV → 48300/48301 Linux");

  EXPECT_EQ(qualityText(std::nullopt, std::nullopt),
            (QualityText{"Waiting for a capture source", "Waiting for a capture source"}));
  // Without a profile the source text, when there is one, replaces the waiting text in the
  // advanced line. Once a profile exists it is ignored, as the next comparison shows.
  EXPECT_EQ(qualityText(std::nullopt, std::string("Desktop utama · 1280×720")).advanced, "Desktop utama · 1280×720");
  StreamProfile p;
  p.width = 1920;
  p.height = 1080;
  p.fps = 60;
  p.bitrateMbps = 20;
  p.videoCodec = StreamVideoCodec::h264;
  p.videoFECPercentage = 20;
  EXPECT_EQ(qualityText(p, std::string("ignored")),
            (QualityText{"1920×1080 · 60 FPS · 20 Mbps · H.264 SDR",
                         "1920×1080 · 60 FPS · 20 Mbps · H.264 SDR · Native · 4:2:0 · Limited · FEC 20%"}));
  p.dynamicRange = StreamDynamicRange::hdr;
  p.chromaSampling = StreamChromaSampling::yuv444;
  p.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
  // videoCodec is still H.264 here; the HDR range decides that the text says HEVC HDR10.
  EXPECT_EQ(qualityText(p, std::nullopt).quality, "1920×1080 · 60 FPS · 20 Mbps · HEVC HDR10");
  EXPECT_NE(qualityText(p, std::nullopt).advanced.find("libswscale Bicubic · 4:4:4"), std::string::npos);
  // Sets the shared language again, so tests that run later in this process do not inherit English
  // from this one.
  HostLocalization::select(HostLanguagePreference::indonesian);
}

}  // namespace
}  // namespace zyl::host
