// Fencing a pairing's sessions: the host session and the player's desktop
// session whose attempts name the pairing are fenced, nothing else.
#include <gtest/gtest.h>

#include <string>

#include "stream-player/internet/tests/player_fixture.hpp"
#include "stream-player/session/desktop_session_context.hpp"

namespace zyl::player::test {
namespace {

using FencePairTest = PlayerCoordinatorTest;

TEST_F(FencePairTest, TheHostAndPlayerSessionsOfThePairingAreFenced) {
  // The host's access is kAccess, the player's kOtherAccess; both name kPairing.
  attemptSnapshot = [this](const std::string& access) {
    if (access == kAccess) return hostAttemptSnapshot(access);
    Json snapshot = playerAttemptSnapshot(access);
    snapshot["pairing_id"] = kPairing;
    return snapshot;
  };
  startPlayer();
  brokers->host.events.push_back(Json::array({entry(kAccess, Json{{"event", "started"}})}));
  tick();
  ASSERT_EQ(opened.size(), 1u);
  const auto hostSession = opened.front();
  sessions->connect(kHostID, std::nullopt, 3, std::nullopt, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return !*sessions->busy.current(); }));
  brokers->player.events.push_back(
      Json::array({entry(kOtherAccess, Json{{"event", "started"}}, hostDevice().json())}));
  tick();
  const auto record = workspace->desktop->context("internet:" + kHostID);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->internet, nullptr);

  sessions->fencePair("00000000-0000-4000-8000-000000000000");
  EXPECT_TRUE(hostSession->fence()->current()) << "another pairing's fence leaves the host session";
  EXPECT_TRUE(record->internet->fence()->current()) << "another pairing's fence leaves the player session";

  sessions->fencePair(kPairing);
  EXPECT_FALSE(hostSession->fence()->current());
  EXPECT_FALSE(record->internet->fence()->current());
}

}  // namespace
}  // namespace zyl::player::test
