// Two real peers bound to one native permission binding after their first
// negotiation, and the faults that end a binding session.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "two_peers.hpp"
#include "webrtc-peer/binding_document.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using test::api;
using test::find_event;
using test::has;
using test::inside;
using test::Pair;
using test::Side;
using namespace std::chrono_literals;

// The sha-256 certificate digest a side announced in its first description.
std::string dtls_digest(Side& side) {
  for (const auto& event : side.events()) {
    if (event.at("event") != "description") continue;
    const auto sdp = event.at("sdp").get<std::string>();
    const auto at = sdp.find("a=fingerprint:sha-256 ");
    if (at == std::string::npos) break;
    std::string digest;
    for (auto i = at + 22; i < sdp.size() && sdp[i] != '\r' && sdp[i] != '\n'; ++i) {
      if (sdp[i] != ':') digest += static_cast<char>(std::tolower(static_cast<unsigned char>(sdp[i])));
    }
    return digest;
  }
  throw std::runtime_error("no fingerprint announced");
}

Json binding_for(Pair& pair, const Json& document, const Json& scopes) {
  return {{"issuer", "local"},
          {"version", 1},
          {"attempt_id", document.at("attempt_id")},
          {"host_native_id", document.at("host_native_id")},
          {"player_native_id", document.at("player_native_id")},
          {"host_fingerprint", document.at("host_fingerprint")},
          {"player_fingerprint", document.at("player_fingerprint")},
          {"native_session_id", document.at("native_session_id")},
          {"native_authorization_generation", document.at("native_authorization_generation")},
          {"source_generation", document.at("source_generation")},
          {"transport_engine", "libwebrtc"},
          {"session_lifetime", "host_consent"},
          {"rtc",
           {{"version", 12},
            {"stack", "libwebrtc"},
            {"transport_epoch", 1},
            {"host_dtls_sha256", dtls_digest(pair.host)},
            {"player_dtls_sha256", dtls_digest(pair.player)}}},
          {"media", document.at("media")},
          {"scopes", scopes}};
}

std::string binding_text(const Json& binding) {
  return platform::writeJsonSorted({{"binding", binding}, {"binding_digest", binding_digest(binding)}});
}

std::int32_t bind(Side& side, const std::string& text, std::int32_t answer = 1) {
  side.host.verify_answer = answer;
  return api().zyl_webrtc_bind(side.handle, text.data(), static_cast<std::uint32_t>(text.size()));
}

// The bootstrap channel takes writes once both sides announced it. Until
// the binding a write is refused (-1); before that it is "not now" (0).
void await_bootstrap(Side& side) {
  const auto id = test::role("player").at("attempt_id").get<std::string>();
  for (int tries = 0; tries < 1'000; ++tries) {
    if (api().zyl_webrtc_write(side.handle, id.c_str(), "x", 1) == -1) return;
    std::this_thread::sleep_for(10ms);
  }
  throw std::runtime_error("bootstrap channel never became writable");
}

void connect(Pair& pair) {
  pair.negotiate(1);
  await_bootstrap(pair.player);
  await_bootstrap(pair.host);
}

int count(const std::vector<Json>& events, const std::string& name) {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Json& e) { return e.at("event") == name; }));
}

using BindingInNetns = test::PeersInNetns;

TEST_F(BindingInNetns, BothPeersBindAndThePlayerOffersAgain) {
  inside(*where_, [] {
    Pair pair;
    connect(pair);
    const auto text = binding_text(binding_for(pair, test::role("player"), {"audio", "screen"}));
    ASSERT_EQ(bind(pair.host, text), 1);
    ASSERT_EQ(bind(pair.player, text), 1);
    ASSERT_TRUE(pair.host.host.wait_until(has("bound")));
    ASSERT_TRUE(pair.player.host.wait_until(has("bound")));
    const auto expected = Json{{"event", "bound"},
                               {"binding_digest", binding_digest(platform::parseJson(text).at("binding"))},
                               {"media_negotiation_epoch", 2}};
    for (Side* side : {&pair.host, &pair.player}) {
      const auto events = side->events();
      EXPECT_EQ(events.at(static_cast<std::size_t>(find_event(events, "bound"))), expected);
      EXPECT_EQ(side->host.verify_calls, 1);
    }
    // The player's offer after both digests matched, and the host's answer.
    const auto second = [](const std::vector<std::string>& texts) {
      for (const auto& t : texts) {
        const auto e = platform::parseJson(t);
        if (e.at("event") == "description" && e.at("negotiation_epoch") == 2) return true;
      }
      return false;
    };
    ASSERT_TRUE(pair.player.host.wait_until(second));
    ASSERT_TRUE(pair.host.host.wait_until(second));
    EXPECT_TRUE(pair.host.host.wait_until(has("media_ready")));
    EXPECT_TRUE(pair.player.host.wait_until(has("media_ready")));
    std::this_thread::sleep_for(200ms);
    for (Side* side : {&pair.host, &pair.player}) {
      const auto events = side->events();
      EXPECT_EQ(count(events, "bound"), 1);
      EXPECT_EQ(count(events, "media_ready"), 1);
      EXPECT_EQ(count(events, "stream_open"), 0);  // no input channels unless asked for
      EXPECT_EQ(find_event(events, "closed"), -1);
    }
  });
}

TEST_F(BindingInNetns, AndroidTvPlayerWithInputOpensBothInputChannels) {
  inside(*where_, [] {
    auto player = test::role("player");
    player["android_tv"] = true;
    Pair pair(player);
    connect(pair);
    const auto text = binding_text(binding_for(pair, player, {"audio", "input", "screen"}));
    ASSERT_EQ(bind(pair.host, text), 1);
    ASSERT_EQ(bind(pair.player, text), 1);
    ASSERT_TRUE(pair.player.host.wait_until(has("stream_open", 2)));
    std::vector<std::string> kinds;
    for (const auto& event : pair.player.events()) {
      if (event.at("event") == "stream_open") kinds.push_back(event.at("kind").get<std::string>());
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"input", "input-ordered"}));
    EXPECT_EQ(find_event(pair.player.events(), "closed"), -1);
  });
}

TEST_F(BindingInNetns, RefusedBindingsEndTheSession) {
  const Json failed = {{"event", "closed"}, {"reason", "RTC_OPERATION_FAILED"}, {"operation", "bind"}};
  inside(*where_, [&] {
    // Before any description: nothing to bind the certificates to.
    Side early("host");
    ASSERT_EQ(bind(early, "{}"), 1);
    EXPECT_EQ(early.closed(), failed);
    EXPECT_EQ(early.host.verify_calls, 0);
  });
  inside(*where_, [&] {
    Pair pair;
    connect(pair);
    const auto text = binding_text(binding_for(pair, test::role("player"), {"audio", "screen"}));
    ASSERT_EQ(bind(pair.player, text, 0), 1);  // the application does not vouch for it
    EXPECT_EQ(pair.player.closed(), failed);
  });
  inside(*where_, [&] {
    Pair pair;
    connect(pair);
    const auto text = binding_text(binding_for(pair, test::role("player"), {"audio", "screen"}));
    ASSERT_EQ(bind(pair.host, text), 1);
    ASSERT_TRUE(pair.host.host.wait_until(has("bound")));
    ASSERT_EQ(bind(pair.host, text), 1);
    EXPECT_EQ(pair.host.closed(), failed);
    EXPECT_EQ(count(pair.host.events(), "bound"), 1);
  });
}

}  // namespace
}  // namespace zyl::internet::webrtc
