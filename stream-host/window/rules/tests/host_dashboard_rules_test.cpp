/*
 * Checks the rules that decide how the host dashboard looks: colours, frames, visibility, button
 * state and the contents of the player popup. The functions take plain values and return plain
 * results, so the tests need no window and mostly run through tables of cases. Snapshot access is
 * the exception that depends on the build: a metric list of the wrong length is padded when NDEBUG
 * is defined and ends the process otherwise.
 */
#include <gtest/gtest.h>

#include "stream-host/window/rules/host_dashboard_rules.hpp"

namespace zyl::host::HostDashboardRules {
namespace {

TEST(HostDashboardRules, CapabilityValuesAreColouredByTextAndRow) {
  struct Case {
    std::size_t row;
    std::string text;
    CapabilityTone tone;
  };
  // Row 0 holds the encoder's name, so its text is green unless it is "Unknown". The other rows go
  // by exact text: "Supported" is green, "Needs setup" takes the accent, and the rest is
  // secondary, including "supported" in lower case.
  const std::vector<Case> cases = {
      {0, "libx264 (software)", CapabilityTone::green},
      {0, "VideoToolbox", CapabilityTone::green},
      {0, "Unknown", CapabilityTone::secondary},
      {0, "Needs setup", CapabilityTone::green},  // any known backend name in row 0
      {3, "Supported", CapabilityTone::green},
      {1, "Supported", CapabilityTone::green},
      {2, "Needs setup", CapabilityTone::accent},
      {4, "Not supported", CapabilityTone::secondary},
      {1, "Unknown", CapabilityTone::secondary},
      {2, "supported", CapabilityTone::secondary},
  };
  for (const auto& c : cases) EXPECT_EQ(capabilityTone(c.row, c.text), c.tone) << c.row << " " << c.text;
}

TEST(HostDashboardRules, SessionLinesMoveIntoTheCardOnceAPlayerIsConnected) {
  EXPECT_EQ(countText(0), "0 connected");
  EXPECT_EQ(countText(2), "2 connected");
  const auto none = sessionLines(0);
  EXPECT_FALSE(none.cardVisible);
  EXPECT_EQ(none.peer, (Frame{24, 380, 490, 20}));
  EXPECT_EQ(none.incoming, (Frame{24, 400, 490, 16}));
  // A negative count is treated like zero, so the card stays hidden.
  EXPECT_FALSE(sessionLines(-1).cardVisible);
  const auto two = sessionLines(2);
  EXPECT_TRUE(two.cardVisible);
  // With the card shown, both lines move 12 points in from x 24 to 36 and narrow from 490 to 420,
  // so they fit inside it.
  EXPECT_EQ(two.peer, (Frame{36, 396, 420, 20}));
  EXPECT_EQ(two.incoming, (Frame{36, 420, 420, 16}));
}

TEST(HostDashboardRules, CastButtonTurnsIntoStopWhileTheWindowStreams) {
  EXPECT_EQ(castLook(true).background, (Rgb{255, 146, 155}));
  EXPECT_EQ(castLook(true).symbol, "host-stop");
  EXPECT_EQ(castLook(false).background, (Rgb{255, 187, 0}));
  EXPECT_EQ(castLook(false).symbol, "host-play");
}

TEST(HostDashboardRules, ModesArrangeTheCastRow) {
  // The first flag picks internet mode, the second says whether a cast is running. Local mode
  // shows the encoder it was given and ignores the online and route texts.
  const auto local = arrangeMode(false, true, "Online", "Relay", "libx264 (software)");
  EXPECT_EQ(local.optionsX, 605);
  EXPECT_EQ(local.castWidth, 569);
  EXPECT_TRUE(local.destinationVisible && local.discoverVisible && local.castVisible);
  EXPECT_FALSE(local.internetControlsVisible || local.internetStartVisible);
  // An empty optional, not an empty string: local mode supplies no identity text at all.
  EXPECT_FALSE(local.identityText);
  EXPECT_EQ(local.encoderText, "libx264 (software)");

  const auto idle = arrangeMode(true, false, "Online", "Relay", "libx264 (software)");
  EXPECT_EQ(idle.optionsX, 553);
  EXPECT_EQ(idle.castWidth, 480);
  EXPECT_FALSE(idle.destinationVisible || idle.discoverVisible || idle.castVisible);
  EXPECT_TRUE(idle.internetControlsVisible && idle.internetStartVisible);
  // In internet mode the online text goes into the identity line, and the route text takes the
  // place of the encoder name.
  EXPECT_EQ(idle.identityText, "Internet · Online");
  EXPECT_EQ(idle.encoderText, "Relay");

  // Once casting, the start button gives way to the cast button, while the narrower internet width
  // of 480 stays.
  const auto casting = arrangeMode(true, true, "Online", "Direct", "x");
  EXPECT_FALSE(casting.internetStartVisible);
  EXPECT_TRUE(casting.castVisible);
  EXPECT_EQ(casting.castWidth, 480);
}

TEST(HostDashboardRules, PeerPopupIsRebuiltOnlyWhenNamesOrIdsDiffer) {
  const std::vector<Peer> peers = {{"a", "Den"}, {"b", "Office"}};
  struct Case {
    std::string what;
    std::vector<PopupItem> items;
    std::optional<std::string> noted;
    std::vector<Peer> peers;
    // In the selection, no value means there is nothing to select, an index points into the new
    // peers, and -1 means the noted player is no longer among them.
    PopupReconciliation expected;
  };
  // Items are title then id, peers are id then name. In "reordered" the noted "b" sits at index 1
  // of the peers, so the rebuilt popup selects 1, although the old popup had it at 0.
  const std::vector<Case> cases = {
      {"same", {{"Den", "a"}, {"Office", "b"}}, "b", peers, {false, std::nullopt}},
      {"reordered", {{"Office", "b"}, {"Den", "a"}}, "b", peers, {true, 1}},
      {"renamed", {{"Den", "a"}, {"Study", "b"}}, "a", peers, {true, 0}},
      {"id changed", {{"Den", "a"}, {"Office", "c"}}, std::nullopt, peers, {true, std::nullopt}},
      {"item without id", {{"Den", std::nullopt}, {"Office", "b"}}, std::nullopt, peers, {true, std::nullopt}},
      {"selected gone", {{"Den", "a"}, {"Office", "b"}}, "b", {{"a", "Den"}}, {true, -1}},
      {"emptied", {{"Den", "a"}}, "a", {}, {true, -1}},
      {"both empty", {}, std::nullopt, {}, {false, std::nullopt}},
  };
  for (const auto& c : cases) {
    const auto result = reconcilePeers(c.items, c.noted, c.peers);
    EXPECT_EQ(result.rebuild, c.expected.rebuild) << c.what;
    EXPECT_EQ(result.selection, c.expected.selection) << c.what;
  }
}

TEST(HostDashboardRules, StartNeedsReadinessAndASelectedPlayer) {
  struct Case {
    bool enabled, busy, ready, selection, start;
  };
  // After the one case that may start, each row breaks a single condition, so a failure points at
  // the condition that was lost.
  const std::vector<Case> cases = {
      {true, false, true, true, true},   {true, true, true, true, false},  {false, false, true, true, false},
      {true, false, false, true, false}, {true, false, true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startEnabled(internetReady(c.enabled, c.busy, c.ready), c.selection), c.start)
        << c.enabled << c.busy << c.ready << c.selection;
  }
  EXPECT_EQ(startOpacity(true), 1.0);
  EXPECT_EQ(startOpacity(false), 0.45);
}

TEST(HostDashboardRules, SnapshotDefaultsCarrySixMetricsAndFiveCapabilities) {
  const HostDashboardSnapshot snapshot;
  EXPECT_EQ(snapshot.metrics, std::vector<std::string>(6, "—"));
  EXPECT_EQ(snapshot.capabilities, std::vector<std::string>(5, "Unknown"));
  // Index 5 is the last of the six metrics, the one that holds the picture size.
  EXPECT_EQ(metricAt(snapshot, 5), "—");
  HostDashboardSnapshot filled;
  filled.metrics = {"60.0", "20.0", "3.1", "4.2", "—", "1920×1080"};
  EXPECT_EQ(metricAt(filled, 5), "1920×1080");
}

#ifdef NDEBUG
// NDEBUG decides which of the two tests below is compiled, since the same short list cannot be
// both padded and refused in one build.
TEST(HostDashboardRules, AShortSnapshotIsPaddedInRelease) {
  HostDashboardSnapshot shortOne;
  shortOne.metrics = {"1"};
  shortOne.capabilities = {};
  EXPECT_EQ(metricAt(shortOne, 3), "—");
  EXPECT_EQ(capabilityAt(shortOne, 0), "Unknown");
}
#else
TEST(HostDashboardRulesDeathTest, AShortSnapshotIsRefusedInDebug) {
  HostDashboardSnapshot shortOne;
  shortOne.metrics = {"1"};
  // Index 0 exists in the list, yet the call must still die: the length of the list is checked,
  // not the index. The text is a pattern matched against what the dying process writes to stderr.
  EXPECT_DEATH(metricAt(shortOne, 0), "six metrics");
}
#endif

}  // namespace
}  // namespace zyl::host::HostDashboardRules
