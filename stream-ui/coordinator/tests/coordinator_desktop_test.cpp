// Local desktop sessions run by the coordinator over scripted sessions, with
// its real receiver service listening (sessions bind to it) in the test
// process's own network: the start's refusals, the session task's failures,
// the fence, the stop, the sign-in keyboard and a replaced preparation; and
// sessions whose media the stream receiver takes from the fake host, for
// the ends that need a running stream.
#include <cmath>
#include <limits>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "stream-ui/coordinator/tests/host_stream_support.hpp"
#include "stream-ui/coordinator/tests/scripted_desktop_session.hpp"
#include "stream-ui/coordinator/tests/silent_listener.hpp"
#include "tests/support/private_network.hpp"

namespace zyl::ui {
namespace {

using T = ZYLMobileCoordinatorTesting;
using test::ScriptedDesktopSession;
using End = core::ZYLLocalDesktopEnd;

// Wraps the error in an exception pointer and asks the coordinator's own controlMessage for its
// text. The tests therefore check which error was shown, and a change of wording does not break
// them.
template <class E>
std::string messageOf(E error) {
  return ZYLMobileCoordinator::controlMessage(std::make_exception_ptr(std::move(error)));
}

// A request the coordinator refuses before any stream starts (this device
// shows no HDR), so the decision is rejected without a host.
core::ZYLLocalDesktopMedia refusedMedia() {
  core::ZYLLocalDesktopMedia media;
  media.request.hostAddress = "127.0.0.1";
  media.request.enginePort = 9;
  media.request.clientID = "desk-1";
  media.request.hostName = "Desk";
  media.request.width = 1280;
  media.request.height = 720;
  media.request.framesPerSecond = 30;
  media.request.hostPlatform = "linux";
  // This is the field that causes the refusal; the failure test expects the reason
  // "unsupported_stream_format" for it.
  media.request.hdr = true;
  return media;
}

using Script = ScriptedDesktopSession::Script;
// A start held until released, or until its task stops it.
Script heldStart() {
  // Keeps a session in its connecting stage for as long as a test needs to look at it.
  Script made;
  made.holdStart = true;
  return made;
}
// The function runs as the session's start: it can return media, or throw to make the start fail.
Script startingWith(std::function<core::ZYLLocalDesktopMedia()> start) {
  Script made;
  made.start = std::move(start);
  return made;
}

// Only the sessions are scripted here; the coordinator, the trust store and the receiver service
// are real. A test queues a script with sessions.add(), starts a session, and runs the main queue
// with runUntil() until the expected state shows. The attempt stays installed until its finish has
// run, so a test waits for it to clear before it checks the final state.
class CoordinatorDesktop : public test::CoordinatorFixture {
 protected:
  void SetUp() override {
    if (!zyl::test::inPrivateNetwork()) GTEST_SKIP() << "the receiver's fixed ports need a network of the test's own";
    pair = storedPair();
    auto made = environment();
    // Just the session factory is replaced; the rest of the environment stays as the shared
    // fixture makes it.
    made.localDesktopSessions = sessions.factory();
    coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, startingRecord(), defaults(), trust,
                                               scripted.scanner(), std::move(made));
    settle(coordinator);
    core::ZYLDiscoverySnapshot snapshot;
    snapshot.hosts = {host};
    // The host has to be in the snapshot and applied to the presentation, because the tests read
    // its card as devices.at(0).
    T::setSnapshot(*coordinator, snapshot);
    T::apply(*coordinator, snapshot);
    T::startReceiver(*coordinator);
    // Sessions bind to the receiver service, so no test may start one before the service is ready.
    runUntil([&] { return coordinator->presentation()->receiverState == ZYLReceiverState::ready; });
  }
  void TearDown() override {
    // A skipped SetUp leaves the coordinator null, and TearDown still runs after a skip.
    if (!coordinator) return;
    // No session outlives the test: its task and any held call end.
    if (T::localDesktopAttempt(*coordinator)) {
      coordinator->stop();
      // stop() only begins the end. The attempt is cleared by work on the main queue, which has to
      // run before the members are destroyed.
      runUntil([&] { return !T::localDesktopAttempt(*coordinator); });
    }
  }

  // Stores a player-side pair for the host and returns the record as the trust store gives it
  // back, which is the value the sessions' peer is compared with. The epoch and the binding are
  // read at the time of the call, so it can be called again after a revocation.
  core::ZYLLocalTrustRecord storedPair() {
    core::ZYLLocalTrustRecord record;
    record.id = "desk-1";
    record.key = std::string(64, 'c');
    record.name = "Desk";
    record.address = "127.0.0.1";
    record.platform = "linux";
    record.localRole = core::ZYLLocalRole::player;
    record.pairID = std::string(32, '1');
    record.revision = std::string(32, '2');
    record.remoteRevision = std::string(32, '3');
    record.epoch = trust->authorizationEpoch();
    trust->storeLocal(record, record.key, trust->localBinding(record.id, record.localRole));
    return *trust->localRecord(record.id, record.localRole);
  }

  std::optional<ZYLConnectionNotice> notice() const { return coordinator->presentation()->connectionNotice; }
  // A failed notice that is already showing satisfies this at once, so a loop has to reject its
  // notice before the next pass.
  void untilFailed() {
    runUntil([&] { return notice() && notice()->kind() == ZYLConnectionNoticeKind::failed; });
  }
  // Starts a session scripted by `script` and waits until its start was called.
  std::shared_ptr<ScriptedDesktopSession> started(ScriptedDesktopSession::Script script) {
    // The script must be queued before the start, because the factory takes its session from the
    // queue and fails when the queue is empty.
    auto session = sessions.add(std::move(script));
    T::startLocalDesktop(*coordinator, host);
    runUntil([&] { return session->called("start"); });
    return session;
  }
  // Changes a copy of the presentation and puts the whole record back. Streaming becomes true even
  // when the generation is nullopt.
  void setSignIn(std::optional<core::UUID> generation) {
    auto record = *coordinator->presentation();
    record.windowsSignInSession = generation;
    record.streaming = true;
    T::setPresentation(*coordinator, record);
  }

  core::ZYLDiscoveredHost host = test::host("desk-1", "Desk", "linux", "online", "127.0.0.1");
  test::ScriptedDesktopSessions sessions;
  core::ZYLLocalTrustRecord pair;
  std::shared_ptr<ZYLMobileCoordinator> coordinator;
};

TEST(CoordinatorDesktopRequest, SettingsBecomeTheStartsArgumentsOrAreRefused) {
  const auto nan = std::numeric_limits<double>::quiet_NaN();
  // A row without an expected request is one that must be refused.
  const struct Row {
    const char* what;
    ZYLResolution resolution;
    ZYLVideoCodec codec;
    bool automaticBitrate;
    double bitrate;
    bool hdr;
    ZYLAudioChannels audio;
    std::optional<ZYLMobileCoordinator::LocalDesktopRequest> expected;
  } rows[] = {
      {"automatic", ZYLResolution::automatic, ZYLVideoCodec::automatic, true, 20.7, false, ZYLAudioChannels::stereo,
       ZYLMobileCoordinator::LocalDesktopRequest{1920, 1080, 60, std::nullopt, "auto", true}},
      {"720p hevc, 20.7 Mbit/s", ZYLResolution::p720, ZYLVideoCodec::hevc, false, 20.7, false,
       ZYLAudioChannels::stereo, ZYLMobileCoordinator::LocalDesktopRequest{1280, 720, 60, 20, "hevc", false}},
      {"360p h264", ZYLResolution::p360, ZYLVideoCodec::h264, false, 3.0, false, ZYLAudioChannels::stereo,
       ZYLMobileCoordinator::LocalDesktopRequest{640, 360, 60, 3, "h264", false}},
      {"480p av1", ZYLResolution::p480, ZYLVideoCodec::av1, false, 8.0, false, ZYLAudioChannels::stereo,
       ZYLMobileCoordinator::LocalDesktopRequest{854, 480, 60, 8, "av1", false}},
      {"1440p", ZYLResolution::p1440, ZYLVideoCodec::h264, true, 20, false, ZYLAudioChannels::stereo,
       ZYLMobileCoordinator::LocalDesktopRequest{2560, 1440, 60, std::nullopt, "h264", false}},
      {"4K", ZYLResolution::p4K, ZYLVideoCodec::h264, true, 20, false, ZYLAudioChannels::stereo,
       ZYLMobileCoordinator::LocalDesktopRequest{3840, 2160, 60, std::nullopt, "h264", false}},
      {"HDR", ZYLResolution::p1080, ZYLVideoCodec::hevc, true, 20, true, ZYLAudioChannels::stereo, std::nullopt},
      {"5.1", ZYLResolution::p1080, ZYLVideoCodec::hevc, true, 20, false, ZYLAudioChannels::surround51, std::nullopt},
      {"7.1", ZYLResolution::p1080, ZYLVideoCodec::hevc, true, 20, false, ZYLAudioChannels::surround71, std::nullopt},
      {"NaN bitrate", ZYLResolution::p1080, ZYLVideoCodec::hevc, false, nan, false, ZYLAudioChannels::stereo,
       std::nullopt},
      {"NaN bitrate, automatic", ZYLResolution::p1080, ZYLVideoCodec::hevc, true, nan, false,
       ZYLAudioChannels::stereo, std::nullopt},
      {"2^63 Mbit/s", ZYLResolution::p1080, ZYLVideoCodec::hevc, false, 9223372036854775808.0, false,
       ZYLAudioChannels::stereo, std::nullopt},
  };
  // A chosen bitrate is cut to whole megabits, so 20.7 becomes 20, while an automatic one is sent
  // as no value. NaN is refused even when the bitrate is automatic. 2^63 is the first value past
  // the largest signed 64-bit integer, so it must be refused before any conversion. Only the row
  // with the automatic codec expects a true last field.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ZYLStreamingSettingsDraft settings;
    settings.resolution = row.resolution;
    settings.codec = row.codec;
    settings.automaticBitrate = row.automaticBitrate;
    settings.bitrateMbps = row.bitrate;
    settings.hdr = row.hdr;
    settings.audioChannels = row.audio;
    if (row.expected) {
      EXPECT_EQ(ZYLMobileCoordinator::localDesktopRequest(settings), *row.expected);
    } else {
      // The cast to void marks the result as unused on purpose; only the exception matters.
      EXPECT_THROW((void)ZYLMobileCoordinator::localDesktopRequest(settings), core::ZYLControlError);
    }
  }
}

TEST_F(CoordinatorDesktop, UnacceptableSettingsAreRefusedBeforeAnySessionIsMade) {
  for (const auto* what : {"HDR", "5.1", "NaN"}) {
    SCOPED_TRACE(what);
    auto settings = coordinator->presentation()->streamingSettings;
    if (std::string(what) == "HDR") settings.hdr = true;
    if (std::string(what) == "5.1") settings.audioChannels = ZYLAudioChannels::surround51;
    if (std::string(what) == "NaN") settings.bitrateMbps = std::nan("");
    // With a session ready in the queue, a count of zero created sessions shows that the settings
    // were refused first, and not that the factory had nothing to give.
    sessions.add({});
    T::startLocalDesktop(*coordinator, host, std::nullopt, settings);
    // The queue is not run before this check: the refusal must already be showing when
    // startLocalDesktop returns.
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->title(), "Cannot connect");
    EXPECT_EQ(notice()->message(), messageOf(core::ZYLControlError::invalidRequest()));
    EXPECT_EQ(sessions.created(), 0u);
    EXPECT_FALSE(T::localDesktopAttempt(*coordinator));
  }
}

TEST_F(CoordinatorDesktop, AStartThatCannotGoAheadShowsWhyAndInstallsNothing) {
  const struct Row {
    const char* what;
    std::function<void()> before;
    // The pair the caller believes it is starting with. If it differs from the stored one, as with
    // the pairID of nines below, the start is refused as stale.
    std::optional<core::ZYLLocalTrustRecord> expected;
    std::string message;
  } rows[] = {
      {"the pair revoked", [&] { trust->revokeLocal(pair); }, std::nullopt,
       messageOf(core::ZYLSecurityError::staleAuthorization())},
      {"the pair replaced", [] {}, [&] {
         auto other = pair;
         other.pairID = std::string(32, '9');
         return other;
       }(), messageOf(core::ZYLSecurityError::staleAuthorization())},
      {"the session's creation fails", [&] { sessions.state->queued.clear(); }, std::nullopt,
       messageOf(core::ZYLControlError::invalidRequest())},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The first row revokes the pair, so each pass stores it afresh. The lambdas capture by
    // reference and therefore act on this new record.
    pair = storedPair();
    // A refused start may leave its session in the queue, so each pass begins with exactly one.
    sessions.state->queued.clear();
    sessions.add({});
    row.before();
    // Taken before the start, so that the check below shows the card returned to the state it had
    // and did not stay at connecting.
    const auto card = coordinator->presentation()->devices.at(0).state();
    T::startLocalDesktop(*coordinator, host, row.expected);
    untilFailed();
    EXPECT_EQ(notice()->title(), "Cannot connect");
    EXPECT_EQ(notice()->message(), row.message);
    EXPECT_FALSE(T::localDesktopAttempt(*coordinator));
    EXPECT_EQ(coordinator->presentation()->devices.at(0).state(), card);
    // Removes the failed notice; otherwise the next pass's untilFailed() would return at once with
    // this row's message.
    coordinator->rejectConnectionNotice(*notice());
  }
}

TEST_F(CoordinatorDesktop, ABoundServiceRefusesTheStartAndKeepsItsSession) {
  const auto service = T::service(*coordinator);
  // This session does not come from the factory. It is bound to the service directly, to hold the
  // place that the coordinator's own session needs.
  ScriptedDesktopSession other(77, {});
  ASSERT_TRUE(service->bindDesktopSession(other.boundSession()));
  const auto session = sessions.add({});
  T::startLocalDesktop(*coordinator, host);
  untilFailed();
  EXPECT_EQ(notice()->message(), messageOf(core::ZYLControlError::busy("Desk")));
  EXPECT_FALSE(T::localDesktopAttempt(*coordinator));
  // The refused session saw no call at all, neither a start nor a stop.
  EXPECT_TRUE(session->calls().empty());
  // Still bound: another bind is refused until it is unbound.
  EXPECT_FALSE(service->bindDesktopSession(session->boundSession()));
  // Unbinding names the session that holds the place, after which another can bind.
  service->unbindDesktopSession(other.boundSession());
  EXPECT_TRUE(service->bindDesktopSession(session->boundSession()));
  service->unbindDesktopSession(session->boundSession());
}

// The rows fail at different stages. In the first the start itself throws; in the second it
// returns media, which the stream receiver then turns down. Both must end with the attempt
// cleared, one stop request and a free service.
TEST_F(CoordinatorDesktop, AFailedSessionIsStoppedOnceAndShowsItsMessage) {
  const struct Row {
    const char* what;
    ScriptedDesktopSession::Script script;
    std::string message;
  } rows[] = {
      {"the start fails",
       startingWith([]() -> core::ZYLLocalDesktopMedia { throw core::ZYLControlError::rejected(0, "busy"); }),
       messageOf(core::ZYLControlError::rejected(0, "busy"))},
      {"the receiver rejects the media", startingWith(refusedMedia),
       messageOf(core::ZYLControlError::rejected(0, "unsupported_stream_format"))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto session = sessions.add(row.script);
    T::startLocalDesktop(*coordinator, host);
    untilFailed();
    EXPECT_EQ(notice()->title(), "Cannot connect");
    EXPECT_EQ(notice()->message(), row.message);
    EXPECT_FALSE(T::localDesktopAttempt(*coordinator));
    EXPECT_FALSE(T::stoppingDesktop(*coordinator));
    EXPECT_FALSE(T::launching(*coordinator));
    EXPECT_EQ(session->count("stop"), 1);
    // Media that was never accepted must not be reported to the host as ready.
    EXPECT_FALSE(session->called("markMediaReady"));
    EXPECT_EQ(coordinator->presentation()->devices.at(0).state(), ZYLDeviceState::online);
    // Unbound: the next session binds.
    EXPECT_TRUE(T::service(*coordinator)->bindDesktopSession(session->boundSession()));
    T::service(*coordinator)->unbindDesktopSession(session->boundSession());
    coordinator->rejectConnectionNotice(*notice());
  }
}

TEST_F(CoordinatorDesktop, AnInstalledSessionShowsItsNoticeAndTwoStopsSendOneStopRequest) {
  // The held start leaves time to check everything the user sees while the host has not yet
  // answered.
  const auto session = started(heldStart());
  ASSERT_EQ(T::localDesktopAttempt(*coordinator), session);
  ASSERT_TRUE(notice());
  EXPECT_EQ(notice()->id(), session->connectionID());
  EXPECT_EQ(notice()->kind(), ZYLConnectionNoticeKind::connecting);
  EXPECT_EQ(notice()->title(), "Connecting to Desk");
  EXPECT_EQ(notice()->message(), "Waiting for Host approval.");
  EXPECT_EQ(coordinator->presentation()->devices.at(0).state(), ZYLDeviceState::connecting);
  ASSERT_EQ(sessions.created(), 1u);
  // The session is made with the stored pair as its peer and with this device's own ID.
  EXPECT_EQ(sessions.state->creations[0].peer, pair);
  EXPECT_EQ(sessions.state->creations[0].localID, T::localDeviceID(*coordinator));
  const auto asked = session->started();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->codec, "auto");
  EXPECT_FALSE(asked->resume);

  // The first call marks the session as stopping before it returns. The two later ones, one of
  // them through the public stop(), find that mark and send nothing more.
  T::stopLocalDesktop(*coordinator);
  EXPECT_TRUE(T::stoppingDesktop(*coordinator));
  T::stopLocalDesktop(*coordinator);
  coordinator->stop();
  runUntil([&] { return !T::localDesktopAttempt(*coordinator); });
  EXPECT_EQ(session->count("stop"), 1);
  EXPECT_FALSE(T::stoppingDesktop(*coordinator));
  EXPECT_FALSE(notice()) << "its own notice goes, and a stop shows nothing";
  EXPECT_FALSE(session->called("markMediaReady")) << "the held start ended with the task";
}

TEST_F(CoordinatorDesktop, TheFenceClosesThePermissionFirstAndClearsOnlyItsOwnSignIn) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "the sign-in names the session" : "the sign-in names another session");
    const auto session = started(heldStart());
    core::UUID another;
    // A generation that is not the session's own stands for a sign-in that belongs to another
    // session, which the fence must leave alone.
    another.bytes.fill(0xee);
    // This also sets streaming to true. Without it the check of the order at the fence would have
    // nothing to observe.
    setSignIn(own ? session->generation() : another);
    bool stoppingAtFence = false;
    bool streamingAtFence = false;
    // Runs inside the session's fence call and records what the coordinator shows at that moment.
    // Stopping must already be set and streaming not yet cleared.
    session->onFence = [&] {
      stoppingAtFence = T::stoppingDesktop(*coordinator);
      streamingAtFence = coordinator->presentation()->streaming;
    };
    T::fenceLocalDesktop(*coordinator, session);
    EXPECT_TRUE(stoppingAtFence);
    EXPECT_TRUE(streamingAtFence) << "the permission closes before the presentation changes";
    EXPECT_FALSE(coordinator->presentation()->streaming);
    EXPECT_EQ(coordinator->presentation()->windowsSignInSession, own ? std::nullopt : std::optional(another));
    // The exact list shows that fencing alone sends no stop request to the host.
    EXPECT_EQ(session->calls(), (std::vector<std::string>{"start", "fence"}));
    // The callback refers to locals of this pass, so it is removed before they go out of scope.
    session->onFence = nullptr;
    // A fenced session's user stop does nothing more; its finish ends it.
    T::stopLocalDesktop(*coordinator);
    EXPECT_EQ(session->count("stop"), 0);
    // The test runs the finish itself, as a cancelled end, which clears the attempt and leaves no
    // notice.
    const auto finishing = T::finishLocalDesktop(*coordinator, session, End::cancelled);
    runUntil([&] { return finishing.done(); });
    EXPECT_FALSE(T::localDesktopAttempt(*coordinator));
    EXPECT_FALSE(T::stoppingDesktop(*coordinator));
    EXPECT_FALSE(notice());
    setSignIn(std::nullopt);
    // Lets the held start return, so that no call of this pass is still waiting when the next one
    // begins.
    session->releaseStart();
  }
}

TEST_F(CoordinatorDesktop, TheKeyboardReachesOnlyTheCurrentSignInSession) {
  const auto session = started(heldStart());
  core::UUID older;
  older.bytes.fill(0x11);
  // Only an answer that holds a bool and is true counts as delivered; an error or a false both
  // count as refused.
  const auto ask = [&](core::UUID generation) {
    const auto answer = finish(coordinator->windowsKeyboard(generation, "show", std::nullopt, false));
    return std::holds_alternative<bool>(answer) && std::get<bool>(answer);
  };
  EXPECT_FALSE(ask(session->generation())) << "no sign-in screen";
  // The presentation and the request agree on the older generation here, so only a comparison with
  // the running session can refuse it.
  setSignIn(older);
  EXPECT_FALSE(ask(older)) << "an older session's generation";
  setSignIn(session->generation());
  EXPECT_TRUE(ask(session->generation()));
  EXPECT_EQ(session->count("keyboard show"), 1);
  T::stopLocalDesktop(*coordinator);
  // Set again after the stop, so that a sign-in cleared by the stop cannot be what refuses the
  // request.
  setSignIn(session->generation());
  EXPECT_FALSE(ask(session->generation())) << "while stopping";
  // The count is still 1, so none of the refused requests reached the session.
  EXPECT_EQ(session->count("keyboard show"), 1);
  runUntil([&] { return !T::localDesktopAttempt(*coordinator); });
}

TEST_F(CoordinatorDesktop, ASecondLaunchDuringPreparationLeavesTheFirstResultUnused) {
  // The first preparation connects here and is kept waiting, which leaves it unfinished when the
  // second launch comes.
  test::SilentListener silent;
  auto first = host;
  first.controlPort = silent.port;
  T::prepareLocalDesktop(*coordinator, first);
  const auto waiting = notice();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->title(), "Connecting to Desk");
  EXPECT_EQ(waiting->message(), "Waiting for Host approval.");
  EXPECT_EQ(coordinator->presentation()->devices.at(0).state(), ZYLDeviceState::connecting);
  // The first connection must exist before the second launch, or there would be none whose closing
  // could be seen.
  runUntil([&] { return silent.accepted(); });

  auto second = host;
  second.controlPort = 9;  // nothing listens: it fails at once
  T::prepareLocalDesktop(*coordinator, second);
  // The first preparation's connection is closed by its stop token.
  runUntil([&] { return silent.closedByPeer(0); });
  untilFailed();
  EXPECT_EQ(notice()->title(), "Cannot connect");
  // The failure carries a new ID, so it belongs to the second launch and is not the first one's
  // notice changed in place.
  EXPECT_NE(notice()->id(), waiting->id());
  // Neither preparation got as far as a session: the first was replaced and the second could not
  // connect.
  EXPECT_EQ(sessions.created(), 0u);
  EXPECT_EQ(coordinator->presentation()->devices.at(0).state(), ZYLDeviceState::online);
}

// The pair's permission that always holds, pinned to the fake host's key.
class HeldPermission : public core::ZYLLocalDesktopPermission {
 public:
  explicit HeldPermission(core::ZYLLocalTrustRecord peer) : peer_(std::move(peer)) {}
  // The answer stays true even after close(), which does nothing here, so a stream in these tests
  // never ends because its permission was withdrawn.
  bool permits() override { return true; }
  bool permitsCached() override { return true; }
  void close() override {}
  // The reference points into this object and is valid only as long as the permission lives.
  const core::ZYLLocalTrustRecord& peer() const override { return peer_; }

 private:
  core::ZYLLocalTrustRecord peer_;
};

// Here the sessions are still scripted, but the media is real: the stream receiver connects to a
// fake host process. A script's start hands over the media, its observe is held while the stream
// runs, and releasing observe gives the end under test.
class CoordinatorDesktopMedia : public test::HostStreamFixture {
 protected:
  void SetUp() override {
    HostStreamFixture::SetUp();
    // A skip in the base SetUp returns from that function only, so it has to be checked here
    // before anything is built on it.
    if (IsSkipped()) return;
    auto record = startingRecord();
    record.deviceName = "Test Tablet";
    auto made = environment();
    made.localDesktopSessions = sessions.factory();
    coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, std::move(record), defaults(), trust,
                                               scripted.scanner(), std::move(made));
    // The fake host is started with this identity's fingerprint, so the tests need it before they
    // can launch one.
    deviceIdentity = std::get<0>(finish(T::identity(*coordinator)));
    pair.id = "desk-1";
    // The key is the real fingerprint of the fake host's identity, since an actual stream is made
    // with this pair.
    pair.key = hostIdentity->fingerprint();
    pair.name = "Desk";
    pair.address = "127.0.0.1";
    pair.platform = "linux";
    pair.localRole = core::ZYLLocalRole::player;
    pair.pairID = std::string(32, '1');
    pair.revision = std::string(32, '2');
    pair.remoteRevision = std::string(32, '3');
    pair.epoch = trust->authorizationEpoch();
    trust->storeLocal(pair, pair.key, trust->localBinding(pair.id, pair.localRole));
    pair = *trust->localRecord(pair.id, pair.localRole);
    T::startReceiver(*coordinator);
    runUntil([&] { return coordinator->presentation()->receiverState == ZYLReceiverState::ready; });
  }
  void TearDown() override {
    // The session ends before the base class takes down what it runs on. The base TearDown is
    // called in every case, also after a skip.
    if (coordinator && T::localDesktopAttempt(*coordinator)) {
      coordinator->stop();
      runUntil([&] { return !T::localDesktopAttempt(*coordinator); });
    }
    HostStreamFixture::TearDown();
  }

  // The media the fake host on `port` streams, as a session negotiates it.
  core::ZYLLocalDesktopMedia media(std::uint16_t port, bool keyboardOnly) const {
    core::ZYLLocalDesktopMedia made;
    made.request.hostAddress = "127.0.0.1";
    made.request.enginePort = port;
    made.request.clientID = "desk-1";
    made.request.hostName = "Desk";
    made.request.width = 1280;
    made.request.height = 720;
    made.request.framesPerSecond = 30;
    made.request.hostPlatform = "linux";
    made.request.touchControlMode = "touchpad";
    made.request.transportToken = 42;
    // Each call makes a new permission with its own copy of the pair, so sessions do not share
    // one.
    made.permission = std::make_shared<HeldPermission>(pair);
    made.codec = core::ZYLHello::codecH264;
    made.keyboardOnly = keyboardOnly;
    return made;
  }
  // A session whose stream runs until the test lets its observe end with `end`.
  std::shared_ptr<ScriptedDesktopSession> streaming(const test::FakeHostProcess& host, End end, bool keyboardOnly,
                                                    std::optional<LocalDesktopSessionPort::UnlockedSession> unlocked) {
    Script script;
    // The media is built now and captured by value, so the start needs neither the host object nor
    // this function's arguments later.
    script.start = [made = media(host.port, keyboardOnly)] { return made; };
    script.holdObserve = true;
    // This is what observe returns once the test releases it; until then the session counts as
    // running.
    script.observed = end;
    script.unlocked = std::move(unlocked);
    auto session = sessions.add(std::move(script));
    T::startLocalDesktop(*coordinator, test::host("desk-1", "Desk", "linux", "online", "127.0.0.1"));
    // Two waits are needed: observe shows that the session's task has got past the start, and
    // streaming shows that the presentation has followed.
    runUntil([&] { return session->called("observe"); });
    runUntil([&] { return coordinator->presentation()->streaming; });
    return session;
  }

  test::ScriptedDesktopSessions sessions;
  core::ZYLLocalTrustRecord pair;
  std::shared_ptr<ZYLMobileCoordinator> coordinator;
};

TEST_F(CoordinatorDesktopMedia, AnUnconfirmedEndSaysTheStatusIsUnknown) {
  test::FakeHostProcess host(hostKeychain, deviceIdentity->fingerprint(), {"--seconds", "60", "--linger", "1"});
  const auto session = streaming(host, End::unknown, false, std::nullopt);
  EXPECT_TRUE(session->called("markMediaReady"));
  // The media was made with keyboardOnly false, so the running stream must not be shown as a
  // sign-in screen.
  EXPECT_FALSE(coordinator->presentation()->windowsSignInSession) << "a session with audio";
  EXPECT_EQ(coordinator->presentation()->selectedDeviceID, "desk-1");
  // From here the session ends by itself with End::unknown, without any stop from the user.
  session->releaseObserve();
  runUntil([&] { return !T::localDesktopAttempt(*coordinator); });
  const auto now = coordinator->presentation();
  ASSERT_TRUE(now->connectionNotice);
  EXPECT_EQ(now->connectionNotice->title(), "Session status unknown");
  EXPECT_EQ(now->connectionNotice->message(), "The Host did not confirm the session ended.");
  EXPECT_FALSE(now->streaming);
  EXPECT_EQ(session->count("stop"), 0) << "the session's own end needs no stop request";
}

TEST_F(CoordinatorDesktopMedia, AnUnlockedSignInResumesWithTheSameSettingsAndSource) {
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another ? "another session installed meanwhile" : "nothing else installed");
    test::FakeHostProcess host(hostKeychain, deviceIdentity->fingerprint(),
                               {"--seconds", "60", "--linger", "1", "--audio-channels", "0"});
    // The source's text is only carried along; the test compares it unchanged with what the
    // resumed session is asked for.
    const LocalDesktopSessionPort::UnlockedSession source{"{\"id\":\"display-1\"}", false};
    const auto session = streaming(host, End::windowsUnlocked, true, source);
    // With keyboardOnly true the presentation names this session's generation as the sign-in.
    EXPECT_EQ(coordinator->presentation()->windowsSignInSession, session->generation());
    // Queued before observe is released, because the first session's finish asks the factory for
    // the session that resumes.
    const auto resumed = sessions.add(heldStart());
    if (another) {
      // A newer session took the place by the time the first one's finish ran.
      const auto other = std::make_shared<ScriptedDesktopSession>(99, Script{});
      // The fence is part of the first session's finish, so the swap happens after that finish has
      // begun and before it could resume. The lambda holds its own reference to the other session.
      session->onFence = [this, other] { T::localDesktopAttempt(*coordinator) = other; };
      session->releaseObserve();
      // The attempt does not become empty in this case, since the other session holds it, so the
      // wait is for the launch task to be done.
      runUntil([&] { return T::launchDone(*coordinator); });
      EXPECT_EQ(sessions.created(), 1u) << "no resumed session";
      EXPECT_FALSE(resumed->called("start"));
      // The other session was put in by hand and has no task that would clear it. Left in place,
      // it would make TearDown wait for an end that nothing brings about.
      T::localDesktopAttempt(*coordinator).reset();
      // The resumed session was never taken, so its script is still queued and has to be removed.
      sessions.state->queued.clear();
      sessions.state->creations.clear();
      continue;
    }
    session->releaseObserve();
    runUntil([&] { return resumed->called("start"); });
    EXPECT_FALSE(coordinator->presentation()->windowsSignInSession);
    // The first creation is the session that streamed and the second is the resumed one, which
    // must be made with the same pair.
    ASSERT_EQ(sessions.created(), 2u);
    EXPECT_EQ(sessions.state->creations[1].peer, pair);
    const auto asked = resumed->started();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->resume, source);
    // Codec and width are compared with the first session's own start arguments, so the resume
    // repeats that request.
    EXPECT_EQ(asked->codec, session->started()->codec);
    EXPECT_EQ(asked->width, session->started()->width);
    EXPECT_EQ(T::localDesktopAttempt(*coordinator), resumed);
    const auto now = coordinator->presentation();
    ASSERT_TRUE(now->connectionNotice);
    // The end by unlocking is not reported as a failure; the notice on screen already belongs to
    // the resumed session.
    EXPECT_EQ(now->connectionNotice->id(), resumed->connectionID()) << "no failure notice, the new session's own";
    coordinator->stop();
    runUntil([&] { return !T::localDesktopAttempt(*coordinator); });
    // The next pass expects exactly one creation, so this pass's two are dropped.
    sessions.state->creations.clear();
  }
}

}  // namespace
}  // namespace zyl::ui
