#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outcome.hpp"
#include "platform/clock.hpp"
#include "smart-bridge/route/route.hpp"
#include "smart-bridge/route/scope_vocabulary.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace zyl::internet::pilot {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::outcome;
using zyl::test::backend::GrantDocuments;

const platform::WallTime kNow = std::chrono::sys_days{std::chrono::January / 5 / 2026} + 10h;

// One parse of a grant as the player (or host) receives it, after a change.
struct Attempt {
  GrantDocuments documents{kNow};
  Role role = Role::player;
  Snapshot snapshot;
  Device peer;
  std::string id;
  Json document;
  std::chrono::microseconds clockShift{0};
  platform::Nanoseconds deadline = platform::monotonicNow() + 1h;

  void build() {
    snapshot = documents.account(role);
    peer = documents.listed(role == Role::host ? Role::player : Role::host);
    id = documents.access_request_id;
    document = documents.grant(role);
  }
  Json& grant() { return document["grant"]; }
  Json& session() { return document["native_session"]; }
  Route parse() const {
    const auto shift = clockShift;
    return Route::parse(document, role, snapshot, peer, id, deadline, [shift] { return kNow + shift; });
  }
};

using Change = std::function<void(Attempt&)>;

// A token of `length` characters with two dots.
std::string token(std::size_t length) {
  std::string text(length, 'a');
  text[1] = '.';
  text[length - 2] = '.';
  return text;
}

Json servers(std::size_t count, std::size_t urlsEach) {
  Json list = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    Json urls = Json::array();
    for (std::size_t u = 0; u < urlsEach; ++u) urls.push_back("stun:stun" + std::to_string(i * 100 + u) + ".example.net");
    list.push_back({{"urls", urlsEach == 1 ? urls[0] : urls}});
  }
  return list;
}

Json stunUrl(std::string url) { return Json::array({{{"urls", std::move(url)}}}); }

// Without relay servers the grant's own expiry is the only one.
Change stunOnly(Change then) {
  return [then](Attempt& a) {
    a.documents.relay = false;
    a.build();
    then(a);
  };
}

Change withDocuments(std::function<void(GrantDocuments&)> setup) {
  return [setup](Attempt& a) {
    setup(a.documents);
    a.build();
  };
}

TEST(GrantParse, EveryCheckRefusesItsDefectInOrder) {
  // Held still: an expiry 2 s and 1 us ahead leaves the route 1 us to live.
  platform::ScopedTestClock steady;
  struct Case {
    const char* name;
    Change change;
    const char* expected;
  };
  const std::string longUrl = "stun:" + std::string(2'043, 'h');
  const Case cases[] = {
      {"valid grant", [](Attempt&) {}, "ok"},
      // Steps 1 to 4: the request and the signaling server.
      {"request id in upper case", [](Attempt& a) { a.id = "3F0C9A52-7D41-4E8B-9C36-5A1E2B7D8F90"; }, "plain"},
      {"another request", [](Attempt& a) { a.document["access_request_id"] = "3f0c9a52-7d41-4e8b-9c36-5a1e2b7d8f91"; }, "plain"},
      {"request id missing", [](Attempt& a) { a.document.erase("access_request_id"); }, "json"},
      {"request id a number", [](Attempt& a) { a.document["access_request_id"] = 7; }, "json"},
      {"another slug", [](Attempt& a) { a.document["slug"] = "tavorin-dev"; }, "plain"},
      {"socket url with a slash", [](Attempt& a) { a.document["socket_url"] = a.document["socket_url"].get<std::string>() + "/"; }, "plain"},
      {"socket url over http", [](Attempt& a) { a.document["socket_url"] = "http://127.0.0.1:8080"; }, "plain"},
      {"another socket path", [](Attempt& a) { a.document["socket_path"] = "/socket.io/"; }, "plain"},
      {"host session grant true", [](Attempt& a) { a.document["host_session_grant"] = true; }, "plain"},
      {"host session grant 0", [](Attempt& a) { a.document["host_session_grant"] = 0; }, "plain"},
      // Steps 5 and 6: the two devices.
      {"own id not a UUID", [](Attempt& a) { a.snapshot.device_id = "player"; }, "plain"},
      {"peer is this device", [](Attempt& a) { a.peer.id = a.snapshot.device_id; }, "plain"},
      {"own fingerprint upper case", [](Attempt& a) { a.snapshot.fingerprint = std::string(64, 'A'); }, "plain"},
      {"peer fingerprint short", [](Attempt& a) { a.peer.fingerprint.pop_back(); }, "plain"},
      {"own native id invalid", [](Attempt& a) { a.snapshot.native_id = "player one"; }, "plain"},
      {"peer on transport 11", [](Attempt& a) { a.peer.transport_version = 11; }, "plain"},
      {"peer in the same role", [](Attempt& a) { a.peer.native_role = "player"; }, "plain"},
      // Steps 7 to 12: the signaling grant.
      {"room id of 42", [](Attempt& a) { a.grant()["roomId"] = std::string(42, 'R'); }, "plain"},
      {"room id of 44", [](Attempt& a) { a.grant()["roomId"] = std::string(44, 'R'); }, "plain"},
      {"room id with +", [](Attempt& a) { a.grant()["roomId"] = std::string(42, 'R') + "+"; }, "plain"},
      {"generation 0", [](Attempt& a) { a.grant()["generation"] = 0; }, "plain"},
      {"generation 2^31", [](Attempt& a) { a.grant()["generation"] = 2'147'483'648LL; }, "plain"},
      {"generation as text", [](Attempt& a) { a.grant()["generation"] = "7"; }, "plain"},
      {"endpoint is the peer", [](Attempt& a) { a.grant()["endpointId"] = a.peer.id; }, "plain"},
      {"peer endpoint is this device", [](Attempt& a) { a.grant()["peerEndpointId"] = a.snapshot.device_id; }, "plain"},
      {"token type bearer", [](Attempt& a) { a.grant()["tokenType"] = "bearer"; }, "plain"},
      {"signaling scopes reversed", [](Attempt& a) { a.grant()["scopes"] = {"signaling:send", "signaling:connect"}; }, "plain"},
      {"token with one dot", [](Attempt& a) { a.grant()["token"] = "header.payload"; }, "plain"},
      {"token with three dots", [](Attempt& a) { a.grant()["token"] = "a.b.c.d"; }, "plain"},
      {"token of 16384", [](Attempt& a) { a.grant()["token"] = token(16'384); }, "ok"},
      {"token of 16385", [](Attempt& a) { a.grant()["token"] = token(16'385); }, "plain"},
      // Step 13: the grant's expiry, 60 s after the backend's now.
      {"expiry exactly 2 s ahead", stunOnly([](Attempt& a) { a.clockShift = 58s; }), "plain"},
      {"expiry 2 s and 1 us ahead", stunOnly([](Attempt& a) { a.clockShift = 58s - 1us; }), "ok"},
      {"expiry exactly 122 s ahead", stunOnly([](Attempt& a) { a.clockShift = -62s; }), "ok"},
      {"expiry 122 s and 1 us ahead", stunOnly([](Attempt& a) { a.clockShift = -62s - 1us; }), "plain"},
      {"expiry passed", stunOnly([](Attempt& a) { a.clockShift = 61s; }), "plain"},
      {"expiry not a time", [](Attempt& a) { a.grant()["expiresAt"] = "soon"; }, "plain"},
      // Step 14: ICE servers.
      {"32 servers of one URL", stunOnly([](Attempt& a) { a.grant()["iceServers"] = servers(32, 1); }), "ok"},
      {"33 servers", stunOnly([](Attempt& a) { a.grant()["iceServers"] = servers(33, 1); }), "plain"},
      {"two servers of 16 URLs", stunOnly([](Attempt& a) { a.grant()["iceServers"] = servers(2, 16); }), "ok"},
      {"two servers of 17 URLs", stunOnly([](Attempt& a) { a.grant()["iceServers"] = servers(2, 17); }), "plain"},
      {"no servers", stunOnly([](Attempt& a) { a.grant()["iceServers"] = Json::array(); }), "ok"},
      {"servers not an array", stunOnly([](Attempt& a) { a.grant()["iceServers"] = servers(1, 1)[0]; }), "plain"},
      {"empty URL list", stunOnly([](Attempt& a) { a.grant()["iceServers"] = Json::array({{{"urls", Json::array()}}}); }), "plain"},
      {"URL of 2048", stunOnly([&](Attempt& a) { a.grant()["iceServers"] = stunUrl(longUrl); }), "ok"},
      {"URL of 2049", stunOnly([&](Attempt& a) { a.grant()["iceServers"] = stunUrl(longUrl + "h"); }), "plain"},
      {"URL with #", stunOnly([](Attempt& a) { a.grant()["iceServers"] = stunUrl("stun:stun.example.net#x"); }), "plain"},
      {"URL with a line feed", stunOnly([](Attempt& a) { a.grant()["iceServers"] = stunUrl("stun:stun.example.net\n"); }), "plain"},
      {"URL over https", stunOnly([](Attempt& a) { a.grant()["iceServers"] = stunUrl("https://stun.example.net"); }), "plain"},
      {"URL a number", stunOnly([](Attempt& a) { a.grant()["iceServers"] = Json::array({{{"urls", {3478}}}}); }), "plain"},
      {"stuns URL", stunOnly([](Attempt& a) { a.grant()["iceServers"] = stunUrl("stuns:stun.example.net:5349"); }), "ok"},
      {"turn URL with @", [](Attempt& a) { a.grant()["iceServers"][1]["urls"][0] = "turn:user@relay.example.net"; }, "plain"},
      {"turn without username", [](Attempt& a) { a.grant()["iceServers"][1].erase("username"); }, "json"},
      {"turn username of 513", [](Attempt& a) { a.grant()["iceServers"][1]["username"] = std::string(513, 'u'); }, "plain"},
      {"turn credential of 1025", [](Attempt& a) { a.grant()["iceServers"][1]["credential"] = std::string(1'025, 'c'); }, "plain"},
      // Step 15: relay credentials and their expiry, 50 s after the backend's now.
      {"stun only but ephemeral", stunOnly([](Attempt& a) { a.grant()["credentialType"] = "ephemeral"; }), "plain"},
      {"turns with stun_only", [](Attempt& a) { a.grant()["credentialType"] = "stun_only"; }, "plain"},
      {"relay without ICE expiry", [](Attempt& a) { a.grant()["iceExpiresAt"] = nullptr; }, "plain"},
      {"ICE expiry after the grant's",
       [](Attempt& a) { a.grant()["iceExpiresAt"] = GrantDocuments::time_text(kNow + 61s); }, "plain"},
      {"ICE expiry equal to the grant's",
       [](Attempt& a) { a.grant()["iceExpiresAt"] = GrantDocuments::time_text(kNow + 60s); }, "ok"},
      {"ICE expiry exactly 2 s ahead", [](Attempt& a) { a.clockShift = 48s; }, "plain"},
      {"ICE expiry 2 s and 1 us ahead", [](Attempt& a) { a.clockShift = 48s - 1us; }, "ok"},
      {"stun only with an ICE expiry",
       stunOnly([](Attempt& a) { a.grant()["iceExpiresAt"] = GrantDocuments::time_text(kNow + 50s); }), "plain"},
      {"stun only without the ICE member", stunOnly([](Attempt& a) { a.grant().erase("iceExpiresAt"); }), "json"},
      // Steps 16 to 21: the native session.
      {"transport 11", [](Attempt& a) { a.session()["transport_version"] = 11; }, "plain"},
      {"transport 12.0", [](Attempt& a) { a.session()["transport_version"] = 12.0; }, "plain"},
      {"pairing id upper case", [](Attempt& a) { a.session()["pairing_id"] = "B2E4C6D8-1A3F-4B5C-8D7E-9F0A1B2C3D4E"; }, "plain"},
      {"pairing generation differs", [](Attempt& a) { a.session()["pairing_generation"] = 8; }, "plain"},
      {"input devices 8", [](Attempt& a) { a.session()["input_devices"] = 8; }, "plain"},
      {"sign-in with a keyboard", withDocuments([](GrantDocuments& d) { d.requested_scopes = {"screen", "input"}; d.input_devices = 2; }), "ok"},
      {"sign-in without a keyboard", withDocuments([](GrantDocuments& d) { d.requested_scopes = {"screen", "input"}; d.input_devices = 1; }), "plain"},
      {"audio video", [](Attempt& a) { a.session()["requested_scopes"] = {"audio", "video"}; }, "runtime internet_backend"},
      {"input twice", [](Attempt& a) { a.session()["requested_scopes"] = {"input", "input", "screen"}; }, "runtime internet_backend"},
      {"engine webrtc", [](Attempt& a) { a.session()["transport_engine"] = "webrtc"; }, "INTERNET_TRANSPORT_INVALID"},
      {"engine the peer lacks", [](Attempt& a) { a.peer.transport_engines.clear(); }, "plain"},
      // Steps 22 and 23: both sides name the devices.
      {"host native id of 129", [](Attempt& a) { a.session()["host_native_id"] = std::string(129, 'h'); }, "plain"},
      {"host native id of another", [](Attempt& a) { a.session()["host_native_id"] = "host-other"; }, "plain"},
      {"own fingerprint differs", [](Attempt& a) { a.session()["player_fingerprint"] = std::string(64, 'f'); }, "plain"},
      {"sides swapped",
       [](Attempt& a) {
         std::swap(a.session()["host_native_id"], a.session()["player_native_id"]);
         std::swap(a.session()["host_fingerprint"], a.session()["player_fingerprint"]);
       },
       "plain"},
      // Step 24: the phase.
      {"phase closing", [](Attempt& a) { a.session()["phase"] = "closing"; }, "plain"},
      {"setup with a binding", [](Attempt& a) { a.session()["binding"] = a.documents.binding(); }, "plain"},
      {"setup with a digest", [](Attempt& a) { a.session()["binding_digest"] = std::string(64, '0'); }, "plain"},
      {"active", withDocuments([](GrantDocuments& d) { d.active = true; }), "ok"},
      {"active with a wrong digest",
       [](Attempt& a) {
         a.documents.active = true;
         a.build();
         a.session()["binding_digest"] = std::string(64, '0');
       },
       "plain"},
      // Step 25: the caller's own deadline.
      {"caller's deadline passed", [](Attempt& a) { a.deadline = platform::monotonicNow(); }, "plain"},
  };
  for (const auto& c : cases) {
    Attempt attempt;
    attempt.build();
    c.change(attempt);
    EXPECT_EQ(outcome([&] { attempt.parse(); }), c.expected) << c.name;
  }
}

TEST(GrantParse, EitherSideReadsTheSameRoute) {
  GrantDocuments documents(kNow);
  const auto clock = [] { return kNow; };
  const auto deadline = platform::monotonicNow() + 1h;
  const Route asPlayer = Route::parse(documents.grant(Role::player), Role::player, documents.account(Role::player),
                                      documents.listed(Role::host), documents.access_request_id, deadline, clock);
  const Route asHost = Route::parse(documents.grant(Role::host), Role::host, documents.account(Role::host),
                                    documents.listed(Role::player), documents.access_request_id, deadline, clock);
  for (const Route* route : {&asPlayer, &asHost}) {
    EXPECT_EQ(route->access_request_id, documents.access_request_id);
    EXPECT_EQ(route->room_id, documents.room_id);
    EXPECT_EQ(route->pairing_id, documents.pairing_id);
    EXPECT_EQ(route->generation, 7);
    EXPECT_EQ(route->input_devices, 3);
    EXPECT_EQ(route->scopes, kInputScope);
    EXPECT_FALSE(route->windows_sign_in);
    EXPECT_EQ(route->host.device_id, documents.listed(Role::host).id);
    EXPECT_EQ(route->host.native_id, documents.listed(Role::host).native_id);
    EXPECT_EQ(route->player.fingerprint, documents.listed(Role::player).fingerprint);
    EXPECT_EQ(route->transport_engine, "libwebrtc");
    EXPECT_TRUE(route->binding.is_null());
    EXPECT_TRUE(route->binding_digest.empty());
  }
  EXPECT_EQ(asPlayer.role, Role::player);
  EXPECT_EQ(asHost.role, Role::host);
  EXPECT_EQ(asPlayer.grant, documents.grant(Role::player)["grant"]);
  // A grant addressed to the host does not open a route for the player.
  EXPECT_EQ(outcome([&] {
              Route::parse(documents.grant(Role::host), Role::player, documents.account(Role::player),
                           documents.listed(Role::host), documents.access_request_id, deadline, clock);
            }),
            "plain");
}

TEST(GrantParse, DeadlineIsTheEarliestOfCallerGrantAndRelayExpiry) {
  platform::ScopedTestClock steady;
  const platform::Nanoseconds now = steady.now();
  struct Case {
    const char* name;
    bool relay;
    platform::Nanoseconds callerDeadline;
    platform::Nanoseconds expected;
  };
  const Case cases[] = {
      {"stun only: grant expiry", false, now + 1h, now + 58s},
      {"relay: ICE expiry", true, now + 1h, now + 48s},
      {"stun only: caller", false, now + 30s, now + 30s},
      {"relay: caller", true, now + 30s, now + 30s},
  };
  for (const auto& c : cases) {
    GrantDocuments documents(kNow);
    documents.relay = c.relay;
    const Route route =
        Route::parse(documents.grant(Role::player), Role::player, documents.account(Role::player),
                     documents.listed(Role::host), documents.access_request_id, c.callerDeadline, [] { return kNow; });
    EXPECT_EQ(route.deadline, c.expected) << c.name;
  }
}

TEST(GrantParse, ActiveGrantArrivesActivatedWithTheBindingsExpiry) {
  platform::ScopedTestClock steady;
  GrantDocuments documents(kNow);
  documents.active = true;
  documents.binding_lifetime = 20s;
  const Route route =
      Route::parse(documents.grant(Role::host), Role::host, documents.account(Role::host),
                   documents.listed(Role::player), documents.access_request_id, steady.now() + 1h, [] { return kNow; });
  EXPECT_EQ(route.binding, documents.binding());
  EXPECT_EQ(route.binding_digest, documents.descriptor()["binding_digest"]);
  EXPECT_EQ(route.deadline, steady.now() + 18s);
}

}  // namespace
}  // namespace zyl::internet::pilot
