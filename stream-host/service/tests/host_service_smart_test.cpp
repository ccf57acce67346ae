// Smart desktop sessions as the broker drives them: a paired local player's
// smart request is approved at once, the host opens its local session over
// the WebRTC library double and captures from a synthetic screen; the
// player is a local session of its own whose negotiation frames the broker
// carries to the host.
#include <future>
#include <thread>

#include "platform/capture/synthetic_screen_source.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/internet/tests/eventually.hpp"
#include "smart-client/local/smart_local_session.hpp"
#include "smart-client/session/tests/session_harness.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/secure-control/tests/paired_player.hpp"
#include "stream-host/capture/screen_capture.hpp"
#include "stream-host/service/smart_desktop_profile.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"

namespace zyl::host {
namespace host_service_test {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;
using smart::test::eventually;
using Access = HostServiceDesktopTestAccess;

// The snake_case media description a smart request carries. Only the codec varies, and the profile
// follows it: "h264" gets "high", any other codec gets "main". Size, frame rate and bitrate repeat
// those of mediaProfile, since requestSession sends both in one document for the same codec.
Json smartMedia(const std::string& codec) {
  return Json{{"width", 1280},        {"height", 720},         {"fps", 60},          {"fps_mode", "normal"},
              {"bitrate_mbps", 20},   {"codec", codec},        {"codec_profile", codec == "h264" ? "high" : "main"},
              {"bit_depth", 8},       {"chroma", "420"},       {"audio_codec", "opus"},
              {"audio_channels", 2},  {"audio_sample_rate", 48000}};
}

Json mediaProfile(const std::string& codec) {
  return Json{{"width", 1280}, {"height", 720}, {"fps", 60}, {"bitrateMbps", 20}, {"fpsMode", "normal"}, {"codec", codec}};
}

// One main display of 2560 by 1440 at the origin, under the same display id the lease helpers use.
platform::ShareableContent content() {
  platform::ShareableContent content;
  content.displays = {{lease_test::kDisplay, 2560, 1440, {0, 0, 2560, 1440}}};
  content.mainDisplayID = lease_test::kDisplay;
  return content;
}

class HostServiceSmart : public HostServiceFixture {
 protected:
  // The returned identity is dropped; the call is there for its effect, as the helpers below read
  // ZYLDeviceIdentity::loaded() directly.
  void SetUp() override {
    (void)test::loadedHostIdentity();
    screen->setContent(content());
  }
  // The player goes first: its carrier keeps a hold on the service's broker and would otherwise
  // still be able to send frames while the service is released.
  void TearDown() override {
    if (player) player->close();
    player.reset();
    releaseService();
  }

  // The profile under which smart starts succeed. The refusal cases begin with it and change a
  // single field, so that field alone explains a refusal.
  static StreamProfile smartProfile() {
    StreamProfile profile = displayProfile();
    profile.videoCodec = StreamVideoCodec::automatic;
    profile.audioLayout = StreamAudioLayout::stereo;
    return profile;
  }

  // May be called again within a test: the previous service is released first, while the screen,
  // the harness and the pairing record stay.
  void startService() {
    releaseService();
    auto settings = options();
    // The service has to present the loaded identity, because the player's configuration and its
    // TLS channels pin the hash of that very key.
    settings.identity = []() -> const ZYLDeviceIdentity& { return ZYLDeviceIdentity::loaded(); };
    // pair() opens its store without naming a root, so the service is pointed at the default one
    // to find the player accepted there.
    settings.localStoreRoot = ZYLLocalStore::defaultRoot();
    settings.desktop.selectedEngine = [] { return ZYLStreamEngine::smart; };
    settings.system.smartAvailable = [] { return true; };
    settings.system.smartCodecMask = [] { return std::uint16_t{10}; };
    auto capture = std::make_shared<ScreenCaptureSystem>();
    // The capture system shares the fixture's screen, which lets a test emit frames and count
    // running streams from outside the service.
    capture->screen = screen;
    settings.system.smartCapture = capture;
    service = HostService::create(std::move(settings));
    service->setOnSessionStarted([this] { ++sessionsStarted; });
    // Smart starts depend on this passive arm: the "no passive arm" case drops it and its start
    // fails.
    service->armForReceiver("ABCD", smartProfile(), ReceiverConnectionMode::physicalTV);
    service->start();
    // Pairing needs the host id, so it waits until the service exists. Later services in the same
    // test reuse the first record.
    if (!record) record = pair();
  }

  ZYLLocalRecord pair() {
    ZYLLocalStore store(service->hostID(), ZYLDeviceIdentity::loaded().publicKeyHash(), "host");
    return test::acceptPlayer(store, playerIdentity.fingerprint());
  }

  // Dereferences the pairing record, so startService() must have run before. The address is a
  // parameter for the case that passes a host name instead of an IP address.
  DesktopHostPeer peer(const std::string& address = "127.0.0.1") const {
    return DesktopHostPeer{"player-1", record->key, address, 0, "127.0.0.1", std::nullopt, *record, ""};
  }

  // A smart request, approved on arrival; its start is queued.
  Json requestSession(const std::string& codec = "h264", const std::string& address = "127.0.0.1") {
    Json document = wire::envelope("requestSession", "player-1");
    document["receiverName"] = "Laptop";
    // A fresh id per call keeps repeated requests apart.
    document["clientRequestId"] = wire::nonce();
    document["sourceId"] = "default";
    document["sourceGeneration"] = lease_test::record().geometry.generation();
    document["scopes"] = Json{{"video", true}, {"audio", true}, {"input", false}};
    document["media"] = mediaProfile(codec);
    document["localEngine"] = "smart";
    document["smartMedia"] = smartMedia(codec);
    return service->desktop()->handle(document, peer(address), false, 0);
  }

  // Passes through the lifecycle work twice: the first pass comes after what was already queued,
  // such as an approved request's start, the second after what that work queued in turn. Tests
  // read the lease or the session right afterwards.
  void settle() {
    Access::onLifecycle(*service, [] {});
    Access::onLifecycle(*service, [] {});
  }

  // The last lease in the broker's list. A missing one is recorded as a failure and answered with
  // a default lease, because back() on an empty list would be undefined.
  DesktopHostLease lease() {
    const auto leases = service->desktop()->snapshots(false);
    EXPECT_FALSE(leases.empty());
    return leases.empty() ? DesktopHostLease{} : leases.back();
  }

  // The player's side of the lease, its frames carried by the broker.
  void openPlayer() {
    const DesktopHostLease current = lease();
    // Must be read before the player's session is created: lastPeer() is the newest peer, which is
    // the host's here and the player's a few lines further down. The host's start must therefore
    // have run, so callers settle() first.
    hostPeer = harness.lastPeer();
    const Json grant = service->desktop()->grant(current);
    Json config = smartLocalConfiguration(
        current, SmartLocalInputs{service->hostID(), ZYLDeviceIdentity::loaded().publicKeyHash(), grant, Json()});
    // The configuration is built by the host's own function, so both ends agree on the session;
    // only the role is turned round and the host's list of video formats removed.
    config["role"] = "player";
    config.erase("video_formats");
    // Stands in for the control port: each negotiation frame is wrapped in an envelope, handed
    // straight to the broker as the paired player, and the host's frame is taken from the reply.
    // The peer is captured by value, so the carrier does not depend on the fixture's record. A
    // status other than "ok" becomes an exception for the session.
    auto carrier = [desktop = service->desktop(), who = peer()](const Json& frame) {
      Json document = wire::envelope("localRtcExchange", "player-1");
      document["exchange"] = frame;
      const Json reply = desktop->handle(document, who, false, 0);
      if (reply.value("status", "") != "ok") throw smart::ZYLSmartError("local_rtc_exchange", false, 0);
      return reply.at("exchange");
    };
    player = smart::ZYLSmartLocalSession::create(std::move(config), grant, smart::ZYLSmartFence::make(), {}, [] {},
                                                 carrier, {}, playerEvents.eventHandler(), playerEvents.streamHandler());
    playerPeer = harness.lastPeer();
  }

  // The library double tells only the far side that a stream closed; the
  // player's session hears it for its own streams here, so that it can
  // open more than its limit over a long test.
  void forgetClosedPlayerStreams() {
    // The list holds every close since the peer was made, so the counter remembers how many were
    // already reported. With 10 closes listed and 10 reported the loop does nothing; with 20
    // listed it reports the entries at index 10 to 19.
    const auto closes = smart::test::callsStartingWith(harness, playerPeer, "close_stream ");
    for (; playerStreamsForgotten < closes.size(); ++playerStreamsForgotten) {
      const std::string id = closes[playerStreamsForgotten].substr(std::string_view("close_stream ").size());
      harness.emit(playerPeer, R"({"event":"stream_closed","id":")" + id + "\"}");
    }
  }

  // A pinned TLS channel from the player over a fresh control stream.
  std::unique_ptr<smart::ZYLSmartTLSChannel> controlChannel() {
    // Needs openPlayer() to have run. The channel presents the player's certificate and accepts
    // only the host's loaded key. It is returned without being started: a test using it directly
    // calls start() itself.
    const auto stream = player->runtime()->openStream("control");
    return std::make_unique<smart::ZYLSmartTLSChannel>(
        stream, MacDesktopInputServer::smartIdentity(playerIdentity.identity()),
        ZYLDeviceIdentity::loaded().publicKeyHash(), false, "host", smart::ZYLSmartFence::make());
  }

  // The reply to `request` on a fresh control channel; nothing when the
  // host closed it without one.
  std::optional<Json> control(const Json& request) {
    auto channel = controlChannel();
    try {
      // Any exception counts as no reply, whether it came from the handshake, the sending or the
      // reading. A test that expects no value therefore learns that nothing was answered, not at
      // which step the exchange ended.
      return smart::ZYLSmartControl::request(request, *channel);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // Counts video calls on the host's peer alone, so it means something only once openPlayer() has
  // set that peer.
  std::size_t videoCalls() const { return smart::test::callsStartingWith(harness, hostPeer, "video ").size(); }

  smart::test::SessionHarness harness;
  smart::test::Recorder playerEvents;
  std::shared_ptr<smart::ZYLSmartLocalSession> player;
  // Handles that tell the two ends apart in the harness's call log, where both sessions are
  // recorded. They are not owned here.
  void* hostPeer = nullptr;
  void* playerPeer = nullptr;
  std::size_t playerStreamsForgotten = 0;
  std::shared_ptr<platform::SyntheticScreenSource> screen = std::make_shared<platform::SyntheticScreenSource>();
  test::HostIdentity playerIdentity;
  std::optional<ZYLLocalRecord> record;
  std::atomic<int> sessionsStarted = 0;
};

// Follows one session from approval to removal. The steps build on each other: the runtime
// obtained while streaming is used again after the stop, when the service no longer lists the
// session.
TEST_F(HostServiceSmart, ALocalSessionStreamsAnswersControlRequestsAndClosesEightSecondsAfterItsStop) {
  startService();
  EXPECT_EQ(service->desktopEngineName(), "ZYL Native Engine");
  ASSERT_EQ(requestSession().value("status", ""), "approved");
  settle();
  const DesktopHostLease current = lease();
  ASSERT_TRUE(current.authorization.has_value());
  const std::string generation = current.authorization->generation;
  ASSERT_TRUE(service->ownsSmartSession(generation));
  EXPECT_EQ(service->desktopEngineName(), "ZYL Smart Engine");
  EXPECT_EQ(service->state().current()->desktopEngineName, "ZYL Smart Engine");
  ASSERT_TRUE(service->activity().has_value());
  EXPECT_EQ(service->activity()->address, "127.0.0.1");

  // "media_ready" starts the capture; its frames reach the library.
  openPlayer();
  ASSERT_TRUE(playerEvents.waitForName("media_ready"));
  ASSERT_TRUE(eventually([&] { return screen->runningStreams() == 1; }));
  std::uint64_t frame = 0;
  // Each poll emits one more frame with the next number, so a frame the capture does not pass on
  // only costs another poll.
  ASSERT_TRUE(eventually([&] {
    screen->emitFrame(frame++);
    return videoCalls() >= 2;
  }));

  // The first encoded frame: the hooks run and the host reports streaming.
  EXPECT_FALSE(service->smartStreaming());
  // Fetched while the service still owns the session and kept, because its fence is examined after
  // the stop.
  const auto runtime = Access::smartRuntime(*service, generation);
  ASSERT_NE(runtime, nullptr);
  std::uint8_t bytes[3] = {0, 0, 1};
  // Raw frames have already reached the library by now, yet the host does not report streaming.
  // Handing the runtime an encoded frame is what changes that.
  zyl_webrtc_encoded encoded{bytes, 3, 90, 10, 1, 0};
  ASSERT_TRUE(runtime->encoded(encoded));
  EXPECT_TRUE(pumpUntil([&] { return sessionsStarted == 1 && service->state().current()->smartStreaming; }));
  EXPECT_TRUE(service->smartStreaming());

  // One status request is answered, then the channel ends.
  Json status = wire::envelope("sessionStatus", "player-1");
  status["requestId"] = current.requestID;
  {
    // Driven by hand instead of through control(), which opens a new channel per request: the
    // second request has to arrive on the same channel as the first.
    auto channel = controlChannel();
    channel->start();
    const std::string line = status.dump() + "\n";
    // A view that does not own its bytes; the line has to outlive both sends.
    const platform::ByteView bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    channel->send(bytes);
    const Json reply = smart::ZYLSmartControl::line(*channel, 65'536);
    EXPECT_EQ(reply.value("status", ""), "approved") << reply.dump();
    channel->send(bytes);
    // The repeated request must not yield even one byte: receive has to throw, with a deadline 2 s
    // ahead.
    EXPECT_ANY_THROW(channel->receive(1, platform::monotonicNow() + std::chrono::seconds(2)));
    channel->close();
  }
  // A stop naming another generation is dropped without an answer.
  Json stale = wire::envelope("stopSession", "player-1");
  // The session id is the right one, so the generation is the only reason for dropping this stop.
  stale.update({{"sessionId", current.authorization->session},
                {"authorizationGeneration", std::string(32, 'f')},
                {"actionId", wire::nonce()}});
  EXPECT_FALSE(control(stale).has_value());
  Json unknown = wire::envelope("desktopExtensions", "player-1");
  EXPECT_FALSE(control(unknown).has_value());
  // Neither dropped request may have touched the lease.
  EXPECT_EQ(lease().state, DesktopLeaseState::approved);

  // The stop: the capture ends and the entry goes at once, the session
  // itself only 8 s later.
  platform::ScopedTestClock clock;
  EXPECT_TRUE(Access::stop(*service, current));
  EXPECT_EQ(screen->runningStreams(), 0u);
  EXPECT_FALSE(service->ownsSmartSession(generation));
  EXPECT_FALSE(service->activity().has_value());
  EXPECT_EQ(service->desktopEngineName(), "ZYL Native Engine");
  // The time is walked up to the limit: after 7 s the fence is no longer current but the library
  // peer still exists, and one more second makes 8 and destroys it. The lifecycle pass after each
  // step gives work that has come due its chance to run.
  clock.advance(std::chrono::seconds(7));
  Access::onLifecycle(*service, [] {});
  EXPECT_FALSE(runtime->fence()->current());
  EXPECT_TRUE(smart::test::callsStartingWith(harness, hostPeer, "destroy").empty());
  clock.advance(std::chrono::seconds(1));
  Access::onLifecycle(*service, [] {});
  EXPECT_TRUE(eventually([&] { return !smart::test::callsStartingWith(harness, hostPeer, "destroy").empty(); }));
}

TEST_F(HostServiceSmart, ANinthControlChannelIsClosedAndOneOpenedAsTheEightCloseIsServed) {
  startService();
  ASSERT_EQ(requestSession().value("status", ""), "approved");
  settle();
  openPlayer();
  ASSERT_TRUE(playerEvents.waitForName("media_ready"));
  Json status = wire::envelope("sessionStatus", "player-1");
  status["requestId"] = lease().requestID;
  // Whether a slot is free at once depends on timing between the close and the exchange that
  // notices it, so the sequence is repeated.
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    // Eight channels whose handshakes never come keep their exchanges busy.
    std::vector<std::shared_ptr<smart::ZYLSmartByteStream>> idle;
    // Raw streams with no TLS on top: the host waits for a handshake on each, which fills all
    // eight places.
    for (int i = 0; i < 8; ++i) idle.push_back(player->runtime()->openStream("control"));
    // Without the cap this one would be served beside the idle ones.
    ASSERT_FALSE(control(status).has_value());
    // Their slots are free as soon as they close, not once their
    // exchanges have noticed.
    for (const auto& stream : idle) stream->close();
    const auto answer = control(status);
    ASSERT_TRUE(answer.has_value()) << "a control channel opened after the idle ones closed was refused";
    EXPECT_EQ(answer->value("status", ""), "approved");
    // Each round opens ten player streams, eight idle and two for control(), so 500 over the test.
    // Without this the player's own limit would stop the later rounds.
    forgetClosedPlayerStreams();
  }
}

TEST_F(HostServiceSmart, StartsThatCannotRunEndFalseAndLeaveNothing) {
  struct Case {
    const char* name;
    std::function<void(HostService&)> arrange;  // while the start waits
    std::string address = "127.0.0.1";
  };
  // Arms the service again with one field of the working profile changed. It runs after the
  // approval, so the start meets a profile the request was not approved under.
  const auto passive = [](std::function<void(StreamProfile&)> change) {
    return [change](HostService& service) {
      StreamProfile profile = smartProfile();
      change(profile);
      service.armForReceiver("ABCD", profile, ReceiverConnectionMode::physicalTV);
    };
  };
  // Four cases alter the armed profile, one drops the arm, one lets a cast take the binding. The
  // last arranges nothing and differs only in the address of its peer.
  const std::vector<Case> cases = {
      {"4:4:4", passive([](StreamProfile& p) { p.chromaSampling = StreamChromaSampling::yuv444; })},
      {"HDR", passive([](StreamProfile& p) { p.dynamicRange = StreamDynamicRange::hdr; })},
      {"upscaler", passive([](StreamProfile& p) { p.scalingProcessor = StreamScalingProcessor::metalFXSpatial; })},
      {"software only", passive([](StreamProfile& p) { p.encoderMode = StreamEncoderMode::softwareOnly; })},
      {"no passive arm", [](HostService& service) { Access::dropPassiveArm(service); }},
      {"cast bound",
       [](HostService& service) { Access::bind(service, HostSessionBinding{"cast", "10.0.0.9", "ABCD", "TV"}); }},
      {"host name", [](HostService&) {}, "player.local"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startService();
    std::promise<void> gate;
    // The gate has to be in place before the request: the approval comes back at once while the
    // start queues behind the gate, leaving time to arrange the obstacle.
    Access::block(*service, gate.get_future().share());
    const Json reply = requestSession("h264", c.address);
    ASSERT_EQ(reply.value("status", ""), "approved") << reply.dump();
    c.arrange(*service);
    int activityChanges = 0;
    service->setActivityChanged([&] { ++activityChanges; });
    gate.set_value();
    settle();
    // A second settling covers work that the failed start itself sets off, before the lease is
    // read.
    settle();
    const DesktopHostLease current = lease();
    EXPECT_NE(current.state, DesktopLeaseState::approved);
    // A lease may have lost its authorization by now, so it is not dereferenced unchecked.
    EXPECT_FALSE(service->ownsSmartSession(current.authorization ? current.authorization->generation : ""));
    // The harness is shared by all rounds, so a peer left by an earlier case would show here too.
    EXPECT_EQ(harness.livePeers(), 0u);
    const auto bound = service->activity();
    // The cast's own activity must survive the refused smart start.
    if (std::string(c.name) == "cast bound") {
      ASSERT_TRUE(bound.has_value());
      EXPECT_EQ(bound->id, "cast");
    } else {
      EXPECT_FALSE(bound.has_value());
    }
    // Only the host name got as far as recording (and then finishing) an activity.
    if (std::string(c.name) == "host name") {
      EXPECT_GE(activityChanges, 1);
    }
    // The callback refers to a counter that ends with this round, so it is removed before the main
    // queue is drained.
    service->setActivityChanged({});
    mainQueue.runPending();
  }
}

TEST_F(HostServiceSmart, MediaEndedFailsTheRequestAndItsStopRemovesTheSession) {
  startService();
  ASSERT_EQ(requestSession().value("status", ""), "approved");
  settle();
  const DesktopHostLease current = lease();
  const std::string generation = current.authorization->generation;
  // No player is opened in this test, so the newest peer is the host's.
  hostPeer = harness.lastPeer();
  harness.emit(hostPeer, R"({"event":"media_ended"})");
  ASSERT_TRUE(eventually([&] { return lease().state == DesktopLeaseState::failed; }));
  EXPECT_FALSE(service->ownsSmartSession(generation));
  EXPECT_FALSE(service->activity().has_value());
}

}  // namespace
}  // namespace host_service_test
}  // namespace zyl::host
