// Desktop peers' internet authority and input tickets.
#include <regex>

#include <gtest/gtest.h>

#include "stream-host/desktop/desktop_host_peer.hpp"

namespace zyl::host {
namespace {

using platform::Json;

TEST(DesktopPeers, TheRouteIdentityReadsAsAnObjectOrNothing) {
  const struct {
    const char* rtcJSON;
    Json rtc;
  } cases[] = {
      {R"({"stack":"libwebrtc","version":12})", Json{{"stack", "libwebrtc"}, {"version", 12}}},
      {"{broken", Json::object()},
      {"[1,2]", Json::object()},
      {"7", Json::object()},
      {"", Json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rtcJSON);
    EXPECT_EQ((DesktopInternetAuthority{"access-1", c.rtcJSON, 4}.rtc()), c.rtc);
  }
}

TEST(DesktopPeers, EachTicketHasAFreshRandomChannel) {
  const auto first = DesktopInputTicket::issued("s", "g", "f");
  const auto second = DesktopInputTicket::issued("s", "g", "f");
  const std::regex uuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first.channel, uuidV4)) << first.channel;
  EXPECT_NE(first.channel, second.channel);
  EXPECT_EQ(first.session, "s");
  EXPECT_EQ(first.fingerprint, "f");
}

}  // namespace
}  // namespace zyl::host
