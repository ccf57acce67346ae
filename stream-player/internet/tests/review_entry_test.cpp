// The three ways the coordinator opens a review panel: what blocks each,
// what a failed link or source read shows, and what each panel is opened with.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream-player/internet/tests/player_fixture.hpp"

namespace zyl::player::test {
namespace {

InternetDevice requestingPlayer(bool hostRequests = true) {
  InternetDevice device = playerDevice();
  device.nativeCapabilities = InternetDevice::Capabilities{.transportVersion = 1,
                                                           .nativeRole = "player",
                                                           .nativeID = "player-native",
                                                           .transportEngines = {"libwebrtc"},
                                                           .hostInitiatedRequests = hostRequests};
  return device;
}

class ReviewEntryTest : public PlayerCoordinatorTest {
 public:
  void SetUp() override {
    PlayerCoordinatorTest::SetUp();
    hostLists({requestingPlayer()});
    ASSERT_EQ(*hostClient->devices.current(), std::vector<InternetDevice>{requestingPlayer()});
    ASSERT_TRUE(hostClient->acceptingRequests());
    startPlayer();
    sessions->reviewHooks.openPanel = [this](InternetSessions&, ConnectReview::Opening opening,
                                             const std::any& parent) -> std::shared_ptr<InternetPanel> {
      openings.push_back(std::move(opening));
      parents.push_back(std::any_cast<int>(parent));
      return std::make_shared<StubPanel>();
    };
  }

  // The host client lists these players.
  void hostLists(const std::vector<InternetDevice>& devices) {
    Json snapshot = hostSnapshot();
    snapshot["revision"] = ++revision;
    snapshot["devices"] = Json::array();
    for (const auto& device : devices) snapshot["devices"].push_back(device.json());
    script->change([&](ScriptedEngine& s) { s.snapshot = snapshot; });
    refreshed(*hostClient);
    // The engine's snapshot is the player's again, as the fixture keeps it.
    playerSees(Json::array());
  }

  // Runs until a panel opened or `detail` reads `text`.
  bool settled(std::size_t panels, const std::string& text = "\x01") {
    return runUntil([&] { return openings.size() >= panels || detailText() == text; });
  }

  std::vector<ConnectReview::Opening> openings;
  std::vector<int> parents;
};

TEST_F(ReviewEntryTest, AHostReviewLinksTheAccountsAndCarriesTheSource) {
  sessions->setDetail("old");
  sessions->reviewHost(kPlayerID, 1);
  ASSERT_TRUE(settled(1));
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_EQ(links, 1);
  EXPECT_EQ(openings[0].direction, StreamingRequestDirection::host);
  EXPECT_EQ(openings[0].peer.id, kPlayerID);
  EXPECT_EQ(openings[0].source, *host->source);
  EXPECT_FALSE(openings[0].intent);
  EXPECT_FALSE(openings[0].expectedPair);
  EXPECT_EQ(openings[0].quality, workspace->preferences.current()->streaming);
  EXPECT_EQ(parents, std::vector<int>{1});
  EXPECT_EQ(detailText(), "");
  ASSERT_NE(sessions->panel, nullptr);
}

TEST_F(ReviewEntryTest, AHostReviewIsIgnoredSilently) {
  struct Case {
    const char* name;
    std::function<void(ReviewEntryTest&)> arrange;
    std::string device;
  };
  const std::vector<Case> cases{
      {"busy", [](ReviewEntryTest& t) { t.sessions->setBusy(true); }, kPlayerID},
      {"a visible panel", [](ReviewEntryTest& t) { t.sessions->panel = std::make_shared<StubPanel>(); }, kPlayerID},
      {"an unknown device", [](ReviewEntryTest&) {}, "00000000-0000-4000-8000-000000000000"},
      {"no capabilities", [](ReviewEntryTest& t) { t.hostLists({playerDevice()}); }, kPlayerID},
      {"no host requests", [](ReviewEntryTest& t) { t.hostLists({requestingPlayer(false)}); }, kPlayerID},
  };
  for (const auto& c : cases) {
    c.arrange(*this);
    sessions->setDetail("kept");
    sessions->reviewHost(c.device, 1);
    queue.runPending();
    EXPECT_TRUE(openings.empty()) << c.name;
    EXPECT_EQ(links, 0) << c.name;
    EXPECT_EQ(detailText(), "kept") << c.name;
    sessions->setBusy(false);
    sessions->panel.reset();
    hostLists({requestingPlayer()});
  }
}

TEST_F(ReviewEntryTest, AFailedLinkOrSourceShowsUnavailableWithoutAPanel) {
  linkFails = true;
  sessions->reviewHost(kPlayerID, 1);
  ASSERT_TRUE(settled(1, text("unavailable")));
  EXPECT_TRUE(openings.empty());

  linkFails = false;
  host->source.reset();
  sessions->setDetail("");
  sessions->reviewHost(kPlayerID, 1);
  ASSERT_TRUE(settled(1, text("unavailable")));
  EXPECT_TRUE(openings.empty());

  linkFails = true;
  sessions->setDetail("");
  sessions->review(kHostID, 1, std::nullopt);
  ASSERT_TRUE(settled(1, text("unavailable")));
  EXPECT_TRUE(openings.empty());
  EXPECT_EQ(sessions->panel, nullptr);
}

TEST_F(ReviewEntryTest, APlayerReviewOpensOnceAtATime) {
  const Json expected = pairing();
  sessions->setDetail("old");
  sessions->review(kHostID, 2, expected);
  ASSERT_TRUE(settled(1));
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_EQ(openings[0].direction, StreamingRequestDirection::player);
  EXPECT_EQ(openings[0].peer, hostDevice());
  EXPECT_EQ(openings[0].source, Json::object());
  EXPECT_EQ(openings[0].expectedPair, expected);
  EXPECT_EQ(detailText(), "");
  const auto first = sessions->panel;

  // While it shows, another review does nothing; once hidden, a new one opens.
  sessions->review(kHostID, 2, std::nullopt);
  queue.runPending();
  EXPECT_EQ(openings.size(), 1u);
  first->close();
  sessions->review(kHostID, 2, std::nullopt);
  ASSERT_TRUE(settled(2));
  EXPECT_EQ(openings.size(), 2u);
  EXPECT_NE(sessions->panel, first);

  // A host the player's list does not hold: nothing.
  sessions->panel->close();
  sessions->review(kPlayerID, 2, std::nullopt);
  queue.runPending();
  EXPECT_EQ(openings.size(), 2u);
}

TEST_F(ReviewEntryTest, AnInvitationOpensWithItsSourceWhateverShows) {
  sessions->panel = std::make_shared<StubPanel>();
  sessions->setBusy(true);
  sessions->setDetail("old");
  struct Case {
    Json intent;
    Json source;
  };
  const std::vector<Case> cases{
      {Json{{"id", "a"}, {"source", source()}}, source()},
      {Json{{"id", "b"}, {"source", "Display"}}, Json::object()},
      {Json{{"id", "c"}}, Json::object()},
  };
  for (const auto& c : cases) sessions->reviewIntent(c.intent, hostDevice(), 3);
  ASSERT_EQ(openings.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    EXPECT_EQ(openings[index].direction, StreamingRequestDirection::incomingHost);
    EXPECT_EQ(openings[index].intent, cases[index].intent);
    EXPECT_EQ(openings[index].source, cases[index].source);
  }
  EXPECT_EQ(detailText(), "");
  EXPECT_EQ(links, 0);
}

}  // namespace
}  // namespace zyl::player::test
