/*
 * Runs local sessions against a harness that counts the WebRTC library's live peers, records the
 * calls made on them and emits events in their name. The tests follow a session through its life:
 * lease checks, set-up, negotiation, binding, refusals and the ways it can end. Progress happens
 * on the pump and on the WebRTC queue, so results are polled with a time limit. Recorders, flags
 * and promises that callbacks use are declared before the sessions, so that they outlive them.
 * Most endings are also checked for peers left behind.
 */
#include "smart-client/local/smart_local_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/local/tests/local_fixture.hpp"
#include "smart-client/session/tests/session_harness.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "smart-client/streams/tests/support/test_identity.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "stream-host/smart/smart_video_backend.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::LocalPair;
using test::Recorder;
using test::SessionHarness;
using zyl::test::smart::IdentityKind;
using zyl::test::smart::sharedIdentity;

// How `action` ends: "ok", the ZYLSmartError's code or the DesktopWire word.
std::string outcome(const std::function<void()>& action) {
  try {
    action();
    return "ok";
  } catch (const ZYLSmartError& error) {
    return error.code();
  } catch (const DesktopWire::Failure& failure) {
    // An exception of another type passes through, and the test fails on it instead of comparing a
    // code.
    return failure.what();
  }
}

// Peers may go away on another thread after close() returns, so this polls for at least ten
// seconds (10'000 sleeps of 1 ms) before it gives up. Where a test reads livePeers() directly
// instead, it expects that no peer was made in the first place.
bool noPeerLeft(const SessionHarness& harness) {
  for (int i = 0; i < 10'000 && harness.livePeers() != 0; ++i) std::this_thread::sleep_for(1ms);
  return harness.livePeers() == 0;
}

std::size_t count(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// The predicate runs once more after the loop, so it has to give the same answer when asked again
// and must take whatever lock its data needs.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 10'000 && !done(); ++i) std::this_thread::sleep_for(1ms);
  return done();
}

// Opens a control stream from the player and runs one request over pinned TLS.
void runControlRequest(LocalPair& pair) {
  // The player opens the stream and the host learns of it through its recorder, so the host's end
  // is available only after the wait below.
  const auto playerStream = pair.player->runtime()->openStream("control");
  ASSERT_TRUE(eventually([&] { return !pair.hostEvents.streams().empty(); }));
  // Identity 1 plays the host and identity 0 the player. Each channel gets its own identity and
  // the other's fingerprint, so swapping one of them would break the pinning.
  const auto& hostIdentity = sharedIdentity(IdentityKind::device, 1);
  const auto& playerIdentity = sharedIdentity(IdentityKind::device, 0);
  ZYLSmartTLSChannel server(pair.hostEvents.streams().front(), hostIdentity.identity, playerIdentity.fingerprint, true,
                            "player", ZYLSmartFence::make());
  ZYLSmartTLSChannel client(playerStream, playerIdentity.identity, hostIdentity.fingerprint, false, "host",
                            ZYLSmartFence::make());
  // The serving end needs a thread of its own, because the request made below waits for the reply
  // that this task writes.
  auto served = std::async(std::launch::async, [&] {
    server.start();
    const Json request = ZYLSmartControl::line(server, 16'384);
    // The reply repeats the operation it was asked for, so the client's comparison shows that the
    // content crossed in both directions and not merely that some line came back.
    const std::string reply = platform::writeJsonSorted(Json{{"ok", true}, {"asked", request.at("op")}}) + "\n";
    server.send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
    return request;
  });
  EXPECT_EQ(ZYLSmartControl::request(Json{{"op", "status"}}, client), (Json{{"ok", true}, {"asked", "status"}}));
  // get() also joins the serving task and rethrows what it threw, so the server channel is no
  // longer in use there when its peer's fingerprint is read.
  EXPECT_EQ(served.get(), (Json{{"op", "status"}}));
  EXPECT_EQ(server.peerFingerprint(), playerIdentity.fingerprint);
}

// Records, when the player's "ready" is delivered, how many binds it had
// made; the player's peer is the last one made.
struct ReadyWatch {
  // Starts at -1, which no count can give, so the later comparison with 0 fails as well when
  // "ready" was never delivered.
  std::atomic<int> bindsAtReady = -1;
  std::function<void(const Json&)> hook(const SessionHarness& harness) {
    // The closure keeps pointers to this object and to the harness, so both must outlive the pair
    // that it is installed in.
    return [this, &harness](const Json& event) {
      if (event.value("event", "") != "ready") return;
      bindsAtReady = static_cast<int>(test::callsStartingWith(harness, harness.lastPeer(), "bind ").size());
    };
  }
};

// Both sides reached "media_ready", each bound once, the player's "ready"
// came before the host's binding, and no relayed message reached an owner.
void expectEstablished(const SessionHarness& harness, LocalPair& pair, const ReadyWatch& watch) {
  // A failed ASSERT leaves just this helper; the calling test carries on with its next statement.
  ASSERT_TRUE(pair.hostEvents.waitForName("media_ready"));
  ASSERT_TRUE(pair.playerEvents.waitForName("media_ready"));
  EXPECT_EQ(test::callsStartingWith(harness, pair.hostPeer, "bind ").size(), 1u);
  EXPECT_EQ(test::callsStartingWith(harness, pair.playerPeer, "bind ").size(), 1u);
  EXPECT_EQ(watch.bindsAtReady, 0);
  for (const auto* events : {&pair.hostEvents, &pair.playerEvents}) {
    const auto names = events->names();
    EXPECT_EQ(count(names, "description"), 0u);
    // Exactly one "ready" is expected, so this check has to run before a test emits another one by
    // hand.
    EXPECT_EQ(count(names, "ready"), 1u);
    for (const auto& name : names) EXPECT_FALSE(name.starts_with("closed")) << name;
  }
}

void closeBoth(const SessionHarness& harness, LocalPair& pair) {
  pair.player->close();
  pair.host->close();
  // An ordinary close is reported with the reason "rtc_closed", which tells it apart from the two
  // "local_rtc_..." reasons of a session that ended itself after a failure.
  EXPECT_TRUE(pair.hostEvents.waitForName("closed:rtc_closed"));
  EXPECT_TRUE(pair.playerEvents.waitForName("closed:rtc_closed"));
  EXPECT_TRUE(noPeerLeft(harness));
}

TEST(LocalSession, HostAndPlayerNegotiateBindOnceAndCarryPinnedTLS) {
  SessionHarness harness;
  ReadyWatch watch;
  std::mutex repliesLock;
  std::vector<Json> replies;
  // The carrier reaches the host once the test knows it; until then the
  // player's first frame waits.
  std::promise<std::weak_ptr<ZYLSmartLocalSession>> hostMade;
  // A shared future, because the carrier asks for the host again with each frame and a plain
  // future gives its value once. It also keeps the carrier copyable, as std::function requires.
  auto host = hostMade.get_future().share();
  LocalPair::Options options;
  options.harness = &harness;
  options.playerHook = watch.hook(harness);
  options.carrier = [&, host](const Json& request) {
    const auto session = host.get().lock();
    if (session == nullptr) throw ZYLSmartError("local_rtc_exchange", false, 0);
    // The key has to be the player fingerprint that the host's configuration names;
    // ExchangeFrameAsksTheAuthorityAndTheNegotiation shows that another one is refused with
    // "invalid_contract".
    Json reply = session->exchangeFrame(request, std::string(64, 'b'));
    // Taken only after the host has answered, so the test's own reads of the replies never wait
    // for a negotiation step.
    const std::lock_guard hold(repliesLock);
    replies.push_back(reply);
    return reply;
  };
  // This returns although the player's first frame is still waiting for the promise, because the
  // carrier runs on the pump and not inside create(). Waiting for a reply during set-up would
  // deadlock here.
  LocalPair pair(std::move(options));
  hostMade.set_value(pair.host);

  expectEstablished(harness, pair, watch);
  runControlRequest(pair);

  // A second binding reaches the player while it recovers: neither side
  // binds again.
  const auto repliesSoFar = [&] {
    const std::lock_guard hold(repliesLock);
    return replies.size();
  };
  const auto bindings = [&] {
    const std::lock_guard hold(repliesLock);
    // Keeps the highest sequence instead of counting messages, so a binding that several replies
    // repeat is not taken for a new one. If the first binding had sequence 3, only one with 4 or
    // more would end the wait below.
    std::size_t found = 0;
    for (const auto& reply : replies)
      for (const auto& message : reply.at("messages"))
        if (message.at("event").at("event") == "binding") found = std::max<std::size_t>(found, message.at("sequence"));
    return found;
  };
  const auto firstBinding = bindings();
  // A second "ready" from the host's peer makes the host push a fresh binding although it has
  // already bound.
  harness.emit(pair.hostPeer, R"({"event":"ready","local_dtls_sha256":")" + std::string(64, 'b') +
                                  R"(","remote_dtls_sha256":")" + std::string(64, 'a') + R"(","route":"direct"})");
  ASSERT_TRUE(eventually([&] { return count(pair.hostEvents.names(), "ready") == 2; }));
  harness.emit(pair.playerPeer, R"({"event":"recovering"})");
  ASSERT_TRUE(eventually([&] { return bindings() > firstBinding; }));
  const auto seen = repliesSoFar();
  // The carrier records a reply before the player has handled it. The pump carries one frame at a
  // time, so two further replies show that it has moved past the one with the second binding
  // before the binds are counted.
  ASSERT_TRUE(eventually([&] { return repliesSoFar() >= seen + 2; }));
  EXPECT_EQ(test::callsStartingWith(harness, pair.hostPeer, "bind ").size(), 1u);
  EXPECT_EQ(test::callsStartingWith(harness, pair.playerPeer, "bind ").size(), 1u);
  for (const auto& name : pair.playerEvents.names()) EXPECT_FALSE(name.starts_with("closed")) << name;

  closeBoth(harness, pair);
}

TEST(LocalSession, TheNegotiationCrossesAMutualTLSControlConnection) {
  SessionHarness harness;
  const zyl::test::HostIdentity hostIdentity;
  const zyl::test::HostIdentity playerIdentity;
  auto connection = zyl::test::connectPair(playerIdentity, hostIdentity, hostIdentity.fingerprint());
  // The serving task passes this fingerprint to exchangeFrame, so it is checked first that the
  // connection really authenticated the player's certificate.
  ASSERT_EQ(connection.server->peerFingerprint(), playerIdentity.fingerprint());

  LocalPair::Options options;
  options.harness = &harness;
  // Both configurations must name the certificates in use, since the host compares the
  // authenticated key with the player fingerprint it was given.
  for (auto* config : {&options.hostConfig, &options.playerConfig}) {
    (*config)["host_fingerprint"] = hostIdentity.fingerprint();
    (*config)["player_fingerprint"] = playerIdentity.fingerprint();
  }
  std::mutex carrying;
  options.carrier = [&](const Json& request) {
    Json command = DesktopWire::envelope("localRtcExchange", "player-native");
    command["exchange"] = request;
    const std::string line = command.dump() + "\n";
    // Held from the request to its reply, so that two frames can never mix up their answers on the
    // one connection.
    const std::lock_guard hold(carrying);
    connection.client->send(zyl::test::bytesOf(line), 5s);
    const Json reply = platform::parseJson(zyl::test::textOf(connection.client->readLine(DesktopWire::rtcLimit, 5s)));
    if (reply.value("status", "") != "ok") throw ZYLSmartError("local_rtc_exchange", false, 0);
    return reply.at("exchange");
  };
  std::promise<std::shared_ptr<ZYLSmartLocalSession>> hostMade;
  // The host's control handling: one "localRtcExchange" per line, answered
  // with the key the connection authenticated.
  auto serving = std::async(std::launch::async, [&, host = hostMade.get_future()]() mutable {
    const auto session = host.get();
    try {
      // The loop has no exit of its own; it ends when a read or a write throws, which the outer
      // catch takes as the end of the connection.
      for (;;) {
        const Json command = platform::parseJson(zyl::test::textOf(connection.server->readLine(DesktopWire::rtcLimit, 30s)));
        Json reply{{"status", "ok"}};
        try {
          if (command.at("command") != "localRtcExchange") throw ZYLSmartError("unsupported", false, 0);
          reply["exchange"] = session->exchangeFrame(command.at("exchange"), *connection.server->peerFingerprint());
        } catch (const ZYLSmartError& error) {
          // A refusal with a ZYLSmartError becomes a status and the connection stays usable; the
          // carrier turns a status other than "ok" into a failed exchange.
          reply = Json{{"status", error.code()}};
        }
        connection.server->send(zyl::test::bytesOf(reply.dump() + "\n"), 5s);
      }
    } catch (...) {
      // The player hung up.
    }
  });
  // The player's first frame waits in the connection until the host is known.
  LocalPair pair(std::move(options));
  hostMade.set_value(pair.host);

  ASSERT_TRUE(pair.hostEvents.waitForName("media_ready"));
  ASSERT_TRUE(pair.playerEvents.waitForName("media_ready"));
  EXPECT_EQ(test::callsStartingWith(harness, pair.hostPeer, "bind ").size(), 1u);
  EXPECT_EQ(test::callsStartingWith(harness, pair.playerPeer, "bind ").size(), 1u);
  runControlRequest(pair);

  closeBoth(harness, pair);
  // The connection is cancelled only after both sessions have closed, so that their end is
  // reported as "rtc_closed" and not as a failed exchange. It must also come before get(), because
  // the serving task sits in a read that may last 30 s.
  connection.client->cancel();
  connection.server->cancel();
  serving.get();
}

TEST(LocalSession, LeasesThatDoNotMatchTheConfigurationLeaveNothingRunning) {
  SessionHarness harness;
  const Json host = test::localSessionConfig("host");
  const Json player = test::localSessionConfig("player");
  const auto signIn = [](Json config) {
    config["windows_sign_in"] = true;
    return config;
  };
  const auto withoutMedia = [](Json config) {
    config.erase("media");
    return config;
  };
  // Each row starts from a lease that fits its own configuration and bends it, or starts from a
  // configuration that cannot be served. With a budget of 30'000 ms, a lease of 29'999 ms is one
  // short and gives "local_rtc_grant". An expected "invalid_request" marks a lease refused as
  // unreadable or malformed, before it is compared with the configuration.
  const struct {
    const char* name;
    Json config;
    std::function<void(Json&)> bend;
    const char* expected;
    // Cleared only by the last row, whose lease is left untouched, so that the missing encoder
    // factory is the one thing wrong.
    bool encoder = true;
  } cases[] = {
      {"expiresInMs 0", player, [](Json& lease) { lease["expiresInMs"] = 0; }, "invalid_request"},
      {"expiresInMs below remaining_ms", player, [](Json& lease) { lease["expiresInMs"] = 29'999; }, "local_rtc_grant"},
      {"remaining_ms 0", [&] { Json c = player; c["remaining_ms"] = 0; return c; }(), [](Json&) {}, "local_rtc_grant"},
      {"no audio", player, [](Json& lease) { lease["grantedScopes"]["audio"] = false; }, "local_rtc_grant"},
      {"sign-in with audio", signIn(player), [](Json& lease) { lease["grantedScopes"]["input"] = true; },
       "invalid_request"},
      {"sign-in on the host", signIn(host),
       [](Json& lease) { lease["grantedScopes"] = {{"video", true}, {"audio", false}, {"input", true}}; },
       "local_rtc_grant"},
      {"sign-in without input", signIn(player),
       [](Json& lease) { lease["grantedScopes"] = {{"video", true}, {"audio", false}, {"input", false}}; },
       "invalid_request"},
      {"no media against a non-empty smartMedia", withoutMedia(player), [&](Json& lease) {
         // Without media in the configuration leaseFor() grants an empty smartMedia, so the row
         // puts the player's media back to make the two differ.
         lease["smartMedia"] = player.at("media");
       }, "local_rtc_grant"},
      {"no media against an empty smartMedia", withoutMedia(player),
       [](Json& lease) { lease["smartMedia"] = Json::object(); }, "invalid_contract"},
      {"other media", player, [](Json& lease) { lease["smartMedia"]["fps"] = 30; }, "local_rtc_grant"},
      {"not the smart engine", player, [](Json& lease) { lease.erase("localEngine"); lease.erase("smartMedia"); },
       "invalid_request"},
      {"another host", player, [](Json& lease) { lease["hostId"] = "host-other"; }, "local_rtc_grant"},
      {"another attempt", player, [](Json& lease) { lease["clientRequestId"] = std::string(32, '5'); },
       "local_rtc_grant"},
      {"another session", player, [](Json& lease) { lease["sessionId"] = std::string(32, '5'); }, "local_rtc_grant"},
      {"another generation", player, [](Json& lease) { lease["authorizationGeneration"] = std::string(32, '5'); },
       "local_rtc_grant"},
      {"another source", player, [](Json& lease) { lease["source"]["generation"] = std::string(32, '5'); },
       "local_rtc_grant"},
      {"a session id that is no id", player, [](Json& lease) { lease["sessionId"] = "1"; }, "invalid_request"},
      {"a host without an encoder", host, [](Json&) {}, "invalid_contract", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json lease = test::leaseFor(c.config);
    c.bend(lease);
    Recorder recorder;
    EXPECT_EQ(outcome([&] {
                // A carrier is passed for every row, because a player without one fails with
                // "local_rtc_exchange" and would hide the result of the lease check. Its own code,
                // "unused", is expected by no row.
                ZYLSmartLocalSession::create(
                    c.config, lease, ZYLSmartFence::make(), {}, [] {},
                    [](const Json&) -> Json { throw ZYLSmartError("unused", false, 0); },
                    c.encoder ? host::ZYLSmartVideoBackend::factory() : ZYLSmartSession::MakeEncoder{},
                    recorder.eventHandler(), recorder.streamHandler());
              }),
              c.expected);
    // Read at once instead of polled: a lease has to be refused before a peer is made, not after
    // one was made and closed again.
    EXPECT_EQ(harness.livePeers(), 0u);
  }
}

TEST(LocalSession, AMatchingLeaseApprovesItsScopes) {
  SessionHarness harness;
  Recorder recorder;
  for (const bool input : {false, true}) {
    const Json config = test::localSessionConfig("host");
    const auto session = ZYLSmartLocalSession::create(config, test::leaseFor(config, input), ZYLSmartFence::make(), {},
                                                      [] {}, {}, host::ZYLSmartVideoBackend::factory(),
                                                      recorder.eventHandler(), recorder.streamHandler());
    // The lease's "video" appears as the scope "screen", and "input" is added last and only when
    // it was granted. The comparison fixes the order as well as the names.
    EXPECT_EQ(session->scopes(), input ? std::vector<std::string>({"screen", "audio", "input"})
                                       : std::vector<std::string>({"screen", "audio"}));
    session->close();
  }
  EXPECT_TRUE(noPeerLeft(harness));
}

TEST(LocalSession, SetUpFailuresAfterTheLeaseLeaveNoPeer) {
  SessionHarness harness;
  Recorder recorder;
  // A player cannot work without a carrier, so an empty one fails the set-up itself and not the
  // first exchange.
  EXPECT_EQ(outcome([&] { test::makePlayer(recorder, nullptr); }), "local_rtc_exchange");
  EXPECT_TRUE(noPeerLeft(harness));

  // Scripts the library's offer call to answer 0, which makes set-up fail after the peer exists,
  // so the peer has to be cleaned up again.
  harness.script("offer", 0);
  EXPECT_EQ(outcome([&] { test::makePlayer(recorder, [](const Json& request) { return request; }); }), "rtc_offer");
  EXPECT_TRUE(noPeerLeft(harness));
  harness.forget();

  const Json config = test::localSessionConfig("host");
  EXPECT_EQ(outcome([&] {
              ZYLSmartLocalSession::create(config, test::leaseFor(config), ZYLSmartFence::make(), {},
                                           [] { throw ZYLSmartError("revoked", false, 0); }, {},
                                           host::ZYLSmartVideoBackend::factory(), recorder.eventHandler(),
                                           recorder.streamHandler());
            }),
            "revoked");
  // The authority refuses before a peer is created, hence the direct read without polling.
  EXPECT_EQ(harness.livePeers(), 0u);
  // The recorder served all three failures and stayed empty: a failed set-up speaks through its
  // exception alone, with no "closed" event beside it.
  EXPECT_TRUE(recorder.events().empty());
}

TEST(LocalSession, DescriptionsArePushedWithoutTheirDigestAndNotPassedOn) {
  SessionHarness harness;
  Recorder recorder;
  std::mutex lock;
  std::vector<Json> requests;
  const auto config = test::localSessionConfig("player");
  const auto player = test::makePlayer(recorder, [&](const Json& request) {
    const std::lock_guard hold(lock);
    requests.push_back(request);
    // A valid answer that acknowledges nothing and carries no messages, so the pump keeps running
    // while the test looks at its requests.
    return Json{{"version", 1}, {"attempt_id", config.at("attempt_id")}, {"acknowledged", 0},
                {"messages", Json::array()}};
  });
  const auto peer = harness.lastPeer();
  // The changed "sdp" tells this description from the one made during set-up. The digest is
  // present here and absent from the object expected below, which is compared whole, so the other
  // fields must arrive unchanged.
  harness.emit(peer, R"({"event":"description","type":"offer","sdp":"v=0 again","negotiation_epoch":1,"dtls_sha256":")" +
                         std::string(64, 'e') + R"("})");
  const auto relayed = [&]() -> std::optional<Json> {
    const std::lock_guard hold(lock);
    for (const auto& request : requests)
      for (const auto& message : request.at("messages"))
        if (message.at("event").at("sdp") == "v=0 again") return message.at("event");
    return std::nullopt;
  };
  ASSERT_TRUE(eventually([&] { return relayed().has_value(); }));
  EXPECT_EQ(*relayed(), (Json{{"event", "description"}, {"type", "offer"}, {"sdp", "v=0 again"},
                              {"negotiation_epoch", 1}}));
  EXPECT_EQ(count(recorder.names(), "description"), 0u);
  player->close();
  EXPECT_TRUE(noPeerLeft(harness));
}

TEST(LocalSession, EventsOffTheDirectRouteCloseTheSession) {
  const std::string digests = R"("local_dtls_sha256":")" + std::string(64, 'b') + R"(","remote_dtls_sha256":")" +
                              std::string(64, 'a') + R"(")";
  // The cases are a "ready" over a relay, a "ready" that names no route, and a later change to a
  // relay. The last is wrapped in std::string because the list needs a single element type, and
  // the other two are strings already.
  for (const auto& event : {R"({"event":"ready",)" + digests + R"(,"route":"relay"})",
                            R"({"event":"ready",)" + digests + "}", std::string(R"({"event":"route","route":"relay"})")}) {
    SCOPED_TRACE(event);
    SessionHarness harness;
    Recorder recorder;
    const auto host = test::makeHost(recorder);
    harness.emit(harness.lastPeer(), event);
    ASSERT_TRUE(recorder.waitForName("closed:local_rtc_binding_failed"));
    EXPECT_FALSE(host->fence()->current());
    EXPECT_TRUE(noPeerLeft(harness));
    // The owner hears only of the closing; the event that caused it is held back.
    EXPECT_EQ(count(recorder.names(), "ready") + count(recorder.names(), "route"), 0u);
  }
}

TEST(LocalSession, CloseAndFenceEndEverythingOnce) {
  SessionHarness harness;
  Recorder recorder;
  const auto host = test::makeHost(recorder);
  // An empty object is enough, because a fenced session refuses before it looks into the frame;
  // unfenced, it would fail on its content instead.
  const auto frame = Json::object();
  host->fenceEffects();
  EXPECT_EQ(outcome([&] { host->exchangeFrame(frame, std::string(64, 'b')); }), "local_rtc_permission");
  // Fencing does not tear down, so the first close() after it still has to close the peer, while
  // the second must do nothing.
  host->close();
  host->close();
  host->fenceEffects();
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  EXPECT_TRUE(noPeerLeft(harness));
  // Gives a second "closed" event time to arrive; counting straight after the first would miss it.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(count(recorder.names(), "closed:rtc_closed"), 1u);
  EXPECT_EQ(outcome([&] { host->exchangeFrame(frame, std::string(64, 'b')); }), "local_rtc_permission");
}

TEST(LocalSession, ExchangeFrameAsksTheAuthorityAndTheNegotiation) {
  SessionHarness harness;
  Recorder recorder;
  std::atomic<bool> allowed = true;
  const Json config = test::localSessionConfig("host");
  const auto host = ZYLSmartLocalSession::create(
      config, test::leaseFor(config), ZYLSmartFence::make(), {},
      [&] {
        if (!allowed) throw ZYLSmartError("revoked", false, 0);
      },
      {}, host::ZYLSmartVideoBackend::factory(), recorder.eventHandler(), recorder.streamHandler());
  const Json request{{"version", 1},
                     {"acknowledged", 0},
                     {"messages", Json::array()},
                     {"attempt_id", config.at("attempt_id")},
                     {"native_session_id", config.at("native_session_id")},
                     {"native_authorization_generation", config.at("native_authorization_generation")},
                     {"source_generation", config.at("source_generation")}};
  const Json reply = host->exchangeFrame(request, std::string(64, 'b'));
  EXPECT_EQ(reply.at("attempt_id"), config.at("attempt_id"));
  // The same frame as above under another key, so the key alone decides the refusal.
  EXPECT_EQ(outcome([&] { host->exchangeFrame(request, std::string(64, 'c')); }), "invalid_contract");
  allowed = false;
  // The authority is asked again for each frame, so a permission withdrawn after set-up takes
  // effect on the next one.
  EXPECT_EQ(outcome([&] { host->exchangeFrame(request, std::string(64, 'b')); }), "revoked");
  // A refused frame is the caller's to answer: the session goes on.
  EXPECT_TRUE(host->fence()->current());
  host->close();
  EXPECT_TRUE(noPeerLeft(harness));
}

TEST(LocalSession, FailuresAfterSetUpCloseTheSessionAndSaySo) {
  SessionHarness harness;
  {
    Recorder recorder;
    const auto player = test::makePlayer(recorder, [](const Json&) -> Json {
      // The carrier's own error code is not passed on; the owner sees the pump's general reason.
      throw ZYLSmartError("local_rtc_exchange", false, 0);
    });
    ASSERT_TRUE(recorder.waitForName("closed:local_rtc_exchange_failed"));
    EXPECT_FALSE(player->fence()->current());
    EXPECT_TRUE(noPeerLeft(harness));
  }
  {
    // The authority withdrawn after set-up stops the next exchange.
    Recorder recorder;
    std::atomic<bool> allowed = true;
    const Json config = test::localSessionConfig("player");
    const auto player = ZYLSmartLocalSession::create(
        config, test::leaseFor(config), ZYLSmartFence::make(), {},
        [&] {
          if (!allowed) throw ZYLSmartError("revoked", false, 0);
        },
        [&](const Json&) {
          return Json{{"version", 1}, {"attempt_id", config.at("attempt_id")}, {"acknowledged", 0},
                      {"messages", Json::array()}};
        },
        {}, recorder.eventHandler(), recorder.streamHandler());
    // Withdrawn only now, since create() asks the authority too and would have thrown. The carrier
    // answers properly throughout, which leaves the authority as the cause of the failure.
    allowed = false;
    ASSERT_TRUE(recorder.waitForName("closed:local_rtc_exchange_failed"));
    EXPECT_TRUE(noPeerLeft(harness));
  }
  {
    // A reply that is no answer frame.
    Recorder recorder;
    // The carrier succeeds here and the content of its reply is at fault, yet the owner gets the
    // same reason as for a frame that could not be carried.
    const auto player = test::makePlayer(recorder, [](const Json&) { return Json{{"version", 2}}; });
    ASSERT_TRUE(recorder.waitForName("closed:local_rtc_exchange_failed"));
    EXPECT_TRUE(noPeerLeft(harness));
  }
  {
    // The authority withdrawn before the peer is ready.
    Recorder recorder;
    std::atomic<bool> allowed = true;
    const Json config = test::localSessionConfig("host");
    const auto host = ZYLSmartLocalSession::create(
        config, test::leaseFor(config), ZYLSmartFence::make(), {},
        [&] {
          if (!allowed) throw ZYLSmartError("revoked", false, 0);
        },
        {}, host::ZYLSmartVideoBackend::factory(), recorder.eventHandler(), recorder.streamHandler());
    allowed = false;
    // The host has no pump failure to report, so the withdrawn authority shows up while "ready" is
    // handled and the reason is the binding's.
    harness.emit(harness.lastPeer(), R"({"event":"ready","local_dtls_sha256":")" + std::string(64, 'b') +
                                         R"(","remote_dtls_sha256":")" + std::string(64, 'a') + R"(","route":"direct"})");
    ASSERT_TRUE(recorder.waitForName("closed:local_rtc_binding_failed"));
    EXPECT_TRUE(noPeerLeft(harness));
  }
}

TEST(LocalSession, EndsFromInsideItsOwnCallbacksAndWhenDropped) {
  SessionHarness harness;
  {
    // close() on the pump's thread, inside the carrier.
    Recorder recorder;
    // The promise carries a weak pointer, because the session owns the carrier, and a strong
    // pointer inside it would keep the session alive for good.
    std::promise<std::weak_ptr<ZYLSmartLocalSession>> made;
    auto known = made.get_future().share();
    std::atomic<bool> returned = false;
    const auto player = test::makePlayer(recorder, [&, known](const Json& request) {
      if (const auto self = known.get().lock()) self->close();
      returned = true;
      // Whatever the carrier returns after close() must be ignored; the count of
      // "local_rtc_exchange_failed" below would show it if the pump still judged this reply.
      return request;
    });
    made.set_value(player);
    ASSERT_TRUE(eventually([&] { return returned.load(); }));
    EXPECT_TRUE(recorder.waitForName("closed:rtc_closed"));
    EXPECT_EQ(count(recorder.names(), "closed:local_rtc_exchange_failed"), 0u);
    EXPECT_TRUE(noPeerLeft(harness));
  }
  {
    // close() on the WebRTC session's queue, inside the owner's event sink.
    Recorder recorder;
    std::promise<std::weak_ptr<ZYLSmartLocalSession>> made;
    auto known = made.get_future().share();
    // The name is checked before the future is read, so events other than "route" never wait for a
    // session that the test has not published yet.
    recorder.hook = [known](const Json& event) {
      if (event.value("event", "") == "route")
        if (const auto self = known.get().lock()) self->close();
    };
    const auto host = test::makeHost(recorder);
    made.set_value(host);
    harness.emit(harness.lastPeer(), R"({"event":"route","route":"direct"})");
    EXPECT_TRUE(recorder.waitForName("closed:rtc_closed"));
    EXPECT_TRUE(noPeerLeft(harness));
  }
  {
    // The owner's last reference dropped without close().
    Recorder recorder;
    auto host = test::makeHost(recorder);
    // Nothing else holds the session strongly, so this runs the destructor, which has to cancel
    // the pump and close the peer by itself.
    host.reset();
    EXPECT_TRUE(noPeerLeft(harness));
  }
}

}  // namespace
}  // namespace zyl::smart
