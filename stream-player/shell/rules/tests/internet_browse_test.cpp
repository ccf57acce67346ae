/*
 * Checks which role's client should browse, which devices are offered as peers and what the host
 * panel shows. The helpers build devices in memory and a lookup that marks its output, so each
 * expectation follows from values set in the test itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream-player/shell/rules/internet_browse.hpp"

namespace zyl::player::InternetBrowse {
namespace {

// The prefix proves a text went through the lookup; a raw key in the panel would fail the
// comparison.
std::string keyed(std::string_view key) { return "text:" + std::string(key); }

InternetDevice device(std::string id, std::string kind, bool online, std::optional<bool> hostRequests) {
  InternetDevice made;
  made.id = id;
  made.label = "Label " + id;
  made.kind = std::move(kind);
  made.online = online;
  // No value leaves nativeCapabilities empty, which is a different case from capabilities that say
  // false. The emplace must come before the write through the arrow.
  if (hostRequests) {
    made.nativeCapabilities.emplace();
    made.nativeCapabilities->hostInitiatedRequests = *hostRequests;
  }
  return made;
}

TEST(InternetBrowse, OnlyTheShownRolesClientBrowsesInInternetMode) {
  EXPECT_EQ(wanted(true, "Host"), (Wanted{true, false}));
  EXPECT_EQ(wanted(true, "Player"), (Wanted{false, true}));
  EXPECT_EQ(wanted(false, "Host"), (Wanted{false, false}));
  EXPECT_EQ(wanted(false, "Player"), (Wanted{false, false}));
  // Section names are case-sensitive: "player" matches neither role.
  EXPECT_EQ(wanted(true, "player"), (Wanted{false, false}));
}

TEST(InternetBrowse, PeersAreOnlinePlayersThatTakeHostStartedStreams) {
  // Each rejected device fails for one reason: both-off is offline, both-bare has no capabilities,
  // player-no declines host requests and host has the wrong kind.
  const std::vector<InternetDevice> devices{
      device("both-on", "both", true, true),      device("both-off", "both", false, true),
      device("both-bare", "both", true, std::nullopt), device("player-no", "player", true, false),
      device("host", "host", true, true),         device("player-on", "player", true, true),
  };
  const auto listed = peers(devices);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, "both-on");
  EXPECT_EQ(listed[0].name, "Label both-on");
  EXPECT_EQ(listed[1].id, "player-on") << "in the client's order";
}

TEST(InternetBrowse, ThePanelIsReadyOnlyWhileAFreshCheckMeetsSupport) {
  HostClient client;
  client.status = InternetStatus::connected;
  client.checked = 1000;
  client.supported = true;
  client.enabled = true;
  client.busy = true;
  // The check was made at 1000, so 1044.9 is 44.9 old and still fresh, while 1045 is 45 old and
  // reads "unavailable" although the status is connected. Missing support removes ready but leaves
  // the status text.
  const struct {
    double uptime;
    bool supported;
    InternetStatus status;
    bool ready;
    const char* key;
  } cases[] = {
      {1044.9, true, InternetStatus::connected, true, "connected"},
      {1045, true, InternetStatus::connected, false, "unavailable"},
      {1010, false, InternetStatus::connected, false, "connected"},
      {1010, true, InternetStatus::connecting, false, "connecting"},
      {1010, true, InternetStatus::authFailed, false, "auth_failed"},
      {1010, true, InternetStatus::inactive, false, "inactive"},
  };
  for (const auto& c : cases) {
    client.supported = c.supported;
    client.status = c.status;
    const auto panel = hostPanel(true, client, c.uptime, keyed);
    EXPECT_EQ(panel.ready, c.ready) << c.uptime << " " << c.key;
    EXPECT_EQ(panel.status, std::string("text:") + c.key) << c.uptime;
    EXPECT_EQ(panel.transport, "text:transport");
    EXPECT_TRUE(panel.active);
    EXPECT_TRUE(panel.enabled);
    EXPECT_TRUE(panel.busy);
  }
  client.checked.reset();
  client.status = InternetStatus::connected;
  // Without a check time there is no age to measure, so the panel can't be ready even with a
  // connected status.
  EXPECT_FALSE(hostPanel(false, client, 1000, keyed).ready) << "never checked";
  EXPECT_FALSE(hostPanel(false, client, 1000, keyed).active);
}

}  // namespace
}  // namespace zyl::player::InternetBrowse
