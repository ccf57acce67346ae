// Launching from a host card and the host's Steam library, against a
// scripted TLS line host that presents a trusted Android host's identity,
// as other systems' Android hosts answer these commands; inviting hosts
// against the system's own host invitation service, and a scripted one for
// the recommendations that service never makes.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base64.hpp"
#include "platform/clock.hpp"
#include "platform/keychain.hpp"
#include "platform/unique_fd.hpp"
#include "stream-core/device-services/host_invitation_service.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"
#include "stream-ui/coordinator/tests/free_control_port.hpp"
#include "stream-ui/coordinator/tests/incoming_stream_support.hpp"
#include "stream-ui/coordinator/tests/scripted_hosts.hpp"
#include "tests/support/control_test_peer.hpp"
#include "tests/support/loopback_address.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::ui {
namespace {

using platform::Json;
using T = ZYLMobileCoordinatorTesting;
using namespace std::chrono_literals;

template <class E>
std::string messageOf(E error) {
  return ZYLMobileCoordinator::controlMessage(std::make_exception_ptr(std::move(error)));
}

class CoordinatorLaunch : public test::IncomingStreamFixture {
 protected:
  void SetUp() override {
    coordinator = make();
    settle(coordinator);
    auto outcome = finish(T::identity(*coordinator));
    ASSERT_TRUE(std::holds_alternative<ZYLMobileCoordinator::Identity>(outcome));
    identity = std::get<ZYLMobileCoordinator::Identity>(outcome);
    peer = std::make_unique<zyl::test::ControlPeer>(zyl::test::ControlPeer::Mode::line, hostIdentity, *identity);
    zyl::test::trustDevice(*trust, hostIdentity.fingerprint(), "phone-1");
    phone = test::host("phone-1", "Phone", "android", "online", "127.0.0.1");
    phone.controlPort = peer->port();
    phone.launchModes = {"desktop", "steam_game", "steam_big_picture"};
    show({phone, desk});
    select("phone-1");
  }

  void show(std::vector<core::ZYLDiscoveredHost> hosts, ZYLMobileCoordinator* on = nullptr) {
    core::ZYLDiscoverySnapshot snapshot;
    snapshot.hosts = std::move(hosts);
    T::setSnapshot(on ? *on : *coordinator, snapshot);
    T::apply(on ? *on : *coordinator, snapshot);
  }
  void select(std::optional<std::string> id) {
    auto record = *coordinator->presentation();
    record.selectedDeviceID = std::move(id);
    T::setPresentation(*coordinator, record);
  }
  // The settings the coordinator started with, changed by `change`; the notice cleared.
  void useSettings(ZYLMobileCoordinator& on, const std::function<void(ZYLStreamingSettingsDraft&)>& change) const {
    auto record = *on.presentation();
    record.streamingSettings = startingRecord().streamingSettings;
    change(record.streamingSettings);
    record.connectionNotice.reset();
    T::setPresentation(on, record);
  }
  ZYLDevicePresentation card(const std::string& id, const ZYLMobileCoordinator* on = nullptr) const {
    for (const auto& device : (on ? *on : *coordinator).presentation()->devices)
      if (device.id() == id) return device;
    throw std::runtime_error("no card " + id);
  }
  const std::vector<ZYLSteamGamePresentation>& games() const { return coordinator->presentation()->steamGames; }
  std::optional<ZYLConnectionNotice> notice(const ZYLMobileCoordinator* on = nullptr) const {
    return (on ? *on : *coordinator).presentation()->connectionNotice;
  }
  // The command the peer read, as JSON. The main queue runs meanwhile: the
  // task that sends it starts there, on a later turn.
  Json nextCommand() {
    std::optional<std::string> raw;
    runUntil([&] { return (raw = peer->nextRequest(5ms)).has_value(); });
    if (!raw) return Json();
    return Json::parse(raw->substr(0, raw->find('\n')), nullptr, false);
  }
  void untilFailed() {
    runUntil([&] { return notice() && notice()->kind() == ZYLConnectionNoticeKind::failed; });
  }
  void untilLaunchDone() {
    runUntil([&] { return T::launchDone(*coordinator); });
  }
  // Three games, the second with an id the client drops.
  void loadThreeGames() {
    peer->respond(Json{{"status", "ok"},
                       {"games",
                        {{{"id", "440"}, {"title", "Fortress"}, {"hasArtwork", true}},
                         {{"id", "012"}, {"title", "Dropped"}, {"hasArtwork", true}},
                         {{"id", "570"}, {"title", "Ancients"}, {"hasArtwork", false}}}}}
                      .dump() +
                  "\n");
    coordinator->loadSteamGames(card("phone-1"));
    runUntil([&] { return games().size() == 2; });
  }

  zyl::test::TempFolder folder;
  core::ZYLDeviceIdentity hostIdentity{"test.line-host", platform::Keychain(folder.path() / "line-host")};
  std::shared_ptr<ZYLMobileCoordinator> coordinator;
  ZYLMobileCoordinator::Identity identity;
  std::unique_ptr<zyl::test::ControlPeer> peer;
  core::ZYLDiscoveredHost phone;
  core::ZYLDiscoveredHost desk = test::host("desk-1", "Desk", "windows", "online", "127.0.0.1");
};

TEST_F(CoordinatorLaunch, TheGamesComeInTheHostsOrderWithTheirDetails) {
  loadThreeGames();
  EXPECT_EQ(nextCommand().value("command", ""), "steamGames");
  ASSERT_EQ(games().size(), 2u);
  EXPECT_EQ(games()[0], ZYLSteamGamePresentation("440", "Fortress", "Steam", true, std::nullopt));
  EXPECT_EQ(games()[1], ZYLSteamGamePresentation("570", "Ancients", "Steam", false, std::nullopt));
}

TEST_F(CoordinatorLaunch, GamesArrivingAfterAnotherSelectionAreNotShown) {
  peer->respond(Json{{"status", "ok"}, {"games", {{{"id", "440"}, {"title", "Fortress"}}}}}.dump() + "\n");
  // The task loadSteamGames starts, kept here to see its end.
  const auto loading = T::steamGamesTask(*coordinator, phone);
  select("desk-1");
  runUntil([&] { return loading.done(); });
  EXPECT_TRUE(games().empty());
  EXPECT_EQ(nextCommand().value("command", ""), "steamGames");
}

TEST_F(CoordinatorLaunch, AHostWithoutSteamEmptiesTheListAtOnceAndIsNotAsked) {
  loadThreeGames();
  ASSERT_TRUE(nextCommand().is_object());
  auto plain = phone;
  plain.launchModes = {"desktop"};
  show({plain, desk});
  coordinator->loadSteamGames(card("phone-1"));
  EXPECT_TRUE(games().empty());
  EXPECT_FALSE(peer->nextRequest(200ms));
}

TEST_F(CoordinatorLaunch, ArtworkAGameDoesNotHaveIsNeverAsked) {
  loadThreeGames();
  ASSERT_TRUE(nextCommand().is_object());
  coordinator->loadSteamArtwork(card("phone-1"), games()[1]);
  EXPECT_FALSE(T::steamArtworkFetching(*coordinator, "phone-1:570"));
  EXPECT_FALSE(peer->nextRequest(200ms));
}

TEST_F(CoordinatorLaunch, InTheHostRoleNothingIsLaunched) {
  const auto hosting = make(ZYLUIRole::host);
  settle(hosting);
  core::ZYLDiscoverySnapshot snapshot;
  snapshot.hosts = {phone};
  T::setSnapshot(*hosting, snapshot);
  hosting->launch(card("phone-1"), ZYLLaunchMode::desktop, std::nullopt);
  const auto shown = hosting->presentation()->connectionNotice;
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title(), "Connection unavailable");
  EXPECT_FALSE(peer->nextRequest(200ms));
}

TEST_F(CoordinatorLaunch, AnAndroidHostWithALocalPairIsRefusedAndItsCardComesBack) {
  core::ZYLLocalTrustRecord record;
  record.id = "phone-1";
  record.key = hostIdentity.fingerprint();
  record.name = "Phone";
  record.address = "127.0.0.1";
  record.platform = "android";
  record.localRole = core::ZYLLocalRole::player;
  record.pairID = std::string(32, '1');
  record.revision = std::string(32, '2');
  record.remoteRevision = std::string(32, '3');
  record.epoch = trust->authorizationEpoch();
  trust->storeLocal(record, record.key, trust->localBinding(record.id, record.localRole));
  coordinator->launch(card("phone-1"), ZYLLaunchMode::steam, std::nullopt);
  untilFailed();
  EXPECT_EQ(notice()->message(), messageOf(core::ZYLControlError::invalidRequest()));
  EXPECT_EQ(card("phone-1").state(), ZYLDeviceState::online);
  EXPECT_FALSE(peer->nextRequest(200ms)) << "nothing was sent";
}

TEST_F(CoordinatorLaunch, ACastSendsItsLaunchModeAndShowsTheHostsRefusal) {
  struct Row {
    std::optional<ZYLSteamGamePresentation> game;
    std::string launchMode;
    Json reply;
    std::string message;
  };
  const std::vector<Row> rows{
      {ZYLSteamGamePresentation("440", "Fortress", "Steam", true, std::nullopt), "steam_game:440",
       Json{{"status", "busy"}, {"activeReceiver", "Den"}}, "The Host is streaming to Den."},
      {std::nullopt, "steam_big_picture", Json{{"status", "unavailable"}, {"message", "Steam is closed"}},
       "Steam is closed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.launchMode);
    peer->respond(row.reply.dump() + "\n");
    coordinator->launch(card("phone-1"), ZYLLaunchMode::steam, row.game);
    EXPECT_EQ(card("phone-1").state(), ZYLDeviceState::connecting);
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->message(), "Waiting for the Host to start the stream.");
    const auto command = nextCommand();
    ASSERT_TRUE(command.is_object()) << (notice() ? notice()->message() : "no notice");
    EXPECT_EQ(command.value("command", ""), "startCast");
    EXPECT_EQ(command.value("launchMode", ""), row.launchMode);
    EXPECT_EQ(command.value("receiverAccessCode", ""), T::accessCode(*coordinator));
    untilLaunchDone();
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->kind(), ZYLConnectionNoticeKind::failed);
    EXPECT_EQ(notice()->title(), "Cannot connect");
    EXPECT_EQ(notice()->message(), row.message);
    EXPECT_EQ(card("phone-1").state(), ZYLDeviceState::online);
  }
}

TEST_F(CoordinatorLaunch, AnAcceptedCastWithoutAStreamFailsAfterTwentySecondsOnTheClock) {
  platform::ScopedTestClock clock;
  test::ScriptedLineHost host(hostIdentity, Json{{"status", "accepted"}});
  phone.controlPort = host.port();
  show({phone, desk});
  coordinator->launch(card("phone-1"), ZYLLaunchMode::desktop, std::nullopt);
  // The exchange's own connect and read limits run on the same clock: it
  // moves only once the client has closed its connection.
  runUntil([&] { return host.closed() == 1; });
  ASSERT_EQ(host.commands().at(0).value("launchMode", ""), "desktop");
  auto waited = 0ms;
  runUntil([&] {
    if (notice() && notice()->kind() == ZYLConnectionNoticeKind::failed) return true;
    clock.advance(250ms);
    waited += 250ms;
    return false;
  });
  EXPECT_GE(waited, 20s);
  EXPECT_EQ(notice()->title(), "Cannot connect");
  EXPECT_EQ(notice()->message(), messageOf(core::ZYLSecureTransportError::timeout()));
  EXPECT_EQ(card("phone-1").state(), ZYLDeviceState::online);
}

TEST_F(CoordinatorLaunch, ASecondLaunchCancelsTheFirstWhoseLateEndChangesNothing) {
  platform::ScopedTestClock clock;
  peer->respond(Json{{"status", "accepted"}}.dump() + "\n");
  coordinator->launch(card("phone-1"), ZYLLaunchMode::steam,
                      ZYLSteamGamePresentation("440", "Fortress", "Steam", true, std::nullopt));
  ASSERT_EQ(nextCommand().value("launchMode", ""), "steam_game:440");
  peer->respond(Json{{"status", "unavailable"}, {"message", "Second refused"}}.dump() + "\n");
  coordinator->launch(card("phone-1"), ZYLLaunchMode::steam, std::nullopt);
  ASSERT_EQ(nextCommand().value("launchMode", ""), "steam_big_picture");
  untilLaunchDone();
  ASSERT_TRUE(notice());
  EXPECT_EQ(notice()->message(), "Second refused");
  // The first would have timed out waiting for its stream by now.
  clock.advance(30s);
  mainQueue.runPending();
  EXPECT_EQ(notice()->message(), "Second refused");
  EXPECT_EQ(card("phone-1").state(), ZYLDeviceState::online);
}

TEST_F(CoordinatorLaunch, TheLaunchTableRefusesWhatAHostCannotDo) {
  struct Row {
    std::string name;
    std::string device;
    bool hdr;
    ZYLAudioChannels channels;
    std::string title;  // empty: a cast request goes out; "-": nothing at all
    std::string message;
  };
  const std::vector<Row> rows{
      {"windows without a receiver service", "desk-1", false, ZYLAudioChannels::stereo, "-", ""},
      {"hdr and 5.1 to android", "phone-1", true, ZYLAudioChannels::surround51, "", ""},
      {"vanished host", "gone-1", false, ZYLAudioChannels::stereo, "Connection unavailable",
       "The Host is no longer available."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto record = *coordinator->presentation();
    record.streamingSettings.hdr = row.hdr;
    record.streamingSettings.audioChannels = row.channels;
    record.connectionNotice.reset();
    T::setPresentation(*coordinator, record);
    const auto device = row.device == "gone-1" ? card("desk-1") : card(row.device);
    if (row.device == "gone-1") show({phone});
    peer->respond(Json{{"status", "unavailable"}, {"message", "cast sent"}}.dump() + "\n");
    coordinator->launch(device, ZYLLaunchMode::desktop, std::nullopt);
    if (row.title.empty()) {
      EXPECT_EQ(nextCommand().value("command", ""), "startCast");
      untilLaunchDone();
      ASSERT_TRUE(notice());
      EXPECT_EQ(notice()->message(), "cast sent");
    } else if (row.title == "-") {
      untilLaunchDone();
      EXPECT_FALSE(notice());
    } else {
      ASSERT_TRUE(notice());
      EXPECT_EQ(notice()->title(), row.title);
      EXPECT_EQ(notice()->message(), row.message);
    }
  }
}

TEST_F(CoordinatorLaunch, GarbageArtworkIsNotKeptAndAPictureIsKeptAcrossARebuild) {
  loadThreeGames();
  ASSERT_TRUE(nextCommand().is_object());
  const std::string garbage = "not a picture";
  peer->respond(Json{{"status", "ok"}, {"image", platform::base64Encode(platform::asBytes(garbage))}}.dump() + "\n");
  coordinator->loadSteamArtwork(card("phone-1"), games()[0]);
  coordinator->loadSteamArtwork(card("phone-1"), games()[0]);
  EXPECT_EQ(nextCommand().value("appId", ""), "440");
  runUntil([&] { return !T::steamArtworkFetching(*coordinator, "phone-1:440"); });
  EXPECT_FALSE(games()[0].artwork());
  EXPECT_FALSE(peer->nextRequest(200ms)) << "two calls while one fetch ran: one request";

  // A 1x1 PNG.
  const std::vector<std::uint8_t> png = platform::base64Decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")
                                            .value();
  peer->respond(Json{{"status", "ok"}, {"image", platform::base64Encode(png)}}.dump() + "\n");
  coordinator->loadSteamArtwork(card("phone-1"), games()[0]);
  EXPECT_EQ(nextCommand().value("appId", ""), "440") << "asked again after garbage";
  runUntil([&] { return games()[0].artwork().has_value(); });
  EXPECT_EQ(*games()[0].artwork(), png);

  loadThreeGames();
  EXPECT_EQ(games()[0].artwork(), png) << "filled from the cache";
  ASSERT_TRUE(nextCommand().is_object());
  auto bare = games();
  bare[0] = ZYLSteamGamePresentation("440", "Fortress", "Steam", true, std::nullopt);
  auto record = *coordinator->presentation();
  record.steamGames = bare;
  T::setPresentation(*coordinator, record);
  coordinator->loadSteamArtwork(card("phone-1"), games()[0]);
  EXPECT_EQ(games()[0].artwork(), png) << "a cache hit installs at once";
  EXPECT_FALSE(peer->nextRequest(200ms));
}

TEST_F(CoordinatorLaunch, ArtworkArrivingAfterAnotherSelectionIsDroppedAndAskedForAgain) {
  loadThreeGames();
  ASSERT_TRUE(nextCommand().is_object());
  const std::vector<std::uint8_t> png = platform::base64Decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")
                                            .value();
  peer->respond(Json{{"status", "ok"}, {"image", platform::base64Encode(png)}}.dump() + "\n");
  coordinator->loadSteamArtwork(card("phone-1"), games()[0]);
  select("desk-1");
  EXPECT_EQ(nextCommand().value("appId", ""), "440");
  runUntil([&] { return !T::steamArtworkFetching(*coordinator, "phone-1:440"); });
  EXPECT_FALSE(games()[0].artwork());

  select("phone-1");
  coordinator->loadSteamArtwork(card("phone-1"), games()[0]);
  EXPECT_EQ(nextCommand().value("appId", ""), "440") << "nothing was cached";
  runUntil([&] { return games()[0].artwork().has_value(); });
  EXPECT_EQ(*games()[0].artwork(), png);
}

// A loopback port bound and never listened on: a connection there is refused at once.
struct RefusingPort {
  platform::UniqueFd fd{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::uint16_t port = 0;
  RefusingPort() {
    const auto address = zyl::test::loopbackAddress(0);
    if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("bind");
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length);
    port = ntohs(local.sin_port);
  }
};

TEST_F(CoordinatorLaunch, ADesktopHostTakesOnlyADesktopLaunchInStereoWithoutHDR) {
  test::HeldListening listening;
  const auto built = makeBuilt(listening, startingRecord());
  const RefusingPort refusing;
  desk.controlPort = refusing.port;
  show({phone, desk}, built.get());
  const auto fortress = ZYLSteamGamePresentation("440", "Fortress", "Steam", true, std::nullopt);
  struct Row {
    std::string name;
    ZYLLaunchMode mode;
    std::optional<ZYLSteamGamePresentation> game;
    std::function<void(ZYLStreamingSettingsDraft&)> settings;
    bool prepares;  // else refused with the invalidRequest message
  };
  const auto plain = [](ZYLStreamingSettingsDraft&) {};
  const std::vector<Row> rows{
      {"a steam game", ZYLLaunchMode::steam, fortress, plain, false},
      {"steam big picture", ZYLLaunchMode::steam, std::nullopt, plain, false},
      {"hdr", ZYLLaunchMode::desktop, std::nullopt, [](ZYLStreamingSettingsDraft& s) { s.hdr = true; }, false},
      {"5.1", ZYLLaunchMode::desktop, std::nullopt, [](ZYLStreamingSettingsDraft& s) { s.audioChannels = ZYLAudioChannels::surround51; },
       false},
      {"an endless bitrate", ZYLLaunchMode::desktop, std::nullopt,
       [](ZYLStreamingSettingsDraft& s) { s.bitrateMbps = std::numeric_limits<double>::infinity(); }, false},
      {"a bitrate past 2^63", ZYLLaunchMode::desktop, std::nullopt, [](ZYLStreamingSettingsDraft& s) { s.bitrateMbps = 1e19; }, false},
      {"a stereo desktop", ZYLLaunchMode::desktop, std::nullopt, plain, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    useSettings(*built, row.settings);
    built->launch(card("desk-1", built.get()), row.mode, row.game);
    ASSERT_TRUE(notice(built.get()));
    if (row.prepares) {
      // The local desktop preparation: its pairing then meets the refused port.
      EXPECT_EQ(notice(built.get())->kind(), ZYLConnectionNoticeKind::connecting);
      EXPECT_EQ(notice(built.get())->title(), "Connecting to Desk");
      EXPECT_EQ(card("desk-1", built.get()).state(), ZYLDeviceState::connecting);
      runUntil([&] { return T::launchDone(*built); });
      EXPECT_EQ(card("desk-1", built.get()).state(), ZYLDeviceState::online);
    } else {
      EXPECT_EQ(notice(built.get())->kind(), ZYLConnectionNoticeKind::failed);
      EXPECT_EQ(notice(built.get())->title(), "Cannot connect");
      EXPECT_EQ(notice(built.get())->message(), messageOf(core::ZYLControlError::invalidRequest()));
      EXPECT_EQ(card("desk-1", built.get()).state(), ZYLDeviceState::online);
      EXPECT_FALSE(T::launching(*built));
    }
  }
  listening.release();
  runUntil([&] { return T::service(*built) == nullptr; });
}

// The system's own host invitation service as an inviting host; the test
// plays its owner.
class CoordinatorInvite : public CoordinatorLaunch {
 protected:
  void SetUp() override {
    CoordinatorLaunch::SetUp();
    zyl::test::trustDevice(*trust, inviteIdentity.fingerprint(), "inv-1");
    zyl::test::trustDevice(*hostStore, identity->fingerprint(), T::localDeviceID(*coordinator));
    inviting = test::host("inv-1", "Tablet", "android", "online", "127.0.0.1");
    inviting.mode = "invite";
  }
  void TearDown() override {
    if (service) service->stop();
  }

  void startService() {
    const std::uint16_t controlPort = test::freeControlPort();
    const std::shared_ptr<const core::ZYLDeviceIdentity> serving(std::shared_ptr<void>(), &inviteIdentity);
    const auto log = [this](std::string event) {
      const std::lock_guard lock(mutex);
      events.push_back(std::move(event));
    };
    service = core::ZYLHostInvitationService::create(
        serving, hostStore, "inv-1", "Tablet", "WXYZ", true, controlPort, 48300, true, core::ZYLDeviceCodecProfile{},
        core::ZYLVideoEncoderCodec::hevc, [](const core::ZYLLocalPairingReview&) {}, [](const std::string&) {},
        [this, log](const core::ZYLHostInvitationRequest& request) {
          {
            const std::lock_guard lock(mutex);
            invited = request;
          }
          log("invite:" + request.id);
        },
        [log](const core::ZYLHostInvitationRequest& request) { log("cancel:" + request.id); }, "127.0.0.1");
    service->start();
    inviting.controlPort = controlPort;
    show({phone, desk, inviting});
  }
  std::vector<std::string> owner() {
    const std::lock_guard lock(mutex);
    return events;
  }
  std::optional<core::ZYLHostInvitationRequest> invitation() {
    const std::lock_guard lock(mutex);
    return invited;
  }

  core::ZYLDeviceIdentity inviteIdentity{"test.invite-host", platform::Keychain(folder.path() / "invite-host")};
  std::shared_ptr<core::ZYLTrustStore> hostStore = core::ZYLTrustStore::create("test.invite-host");
  core::ZYLDiscoveredHost inviting;
  std::shared_ptr<core::ZYLHostInvitationService> service;
  std::mutex mutex;
  std::vector<std::string> events;
  std::optional<core::ZYLHostInvitationRequest> invited;
};

TEST_F(CoordinatorInvite, TheHostIsInvitedAndItsOwnersCancelEndsTheLaunchWithoutAFailure) {
  startService();
  useSettings(*coordinator, [](ZYLStreamingSettingsDraft& s) { s.framesPerSecond = 30; });
  coordinator->launch(card("inv-1"), ZYLLaunchMode::desktop, std::nullopt);
  ASSERT_TRUE(notice());
  EXPECT_EQ(notice()->title(), "Connecting to Tablet");
  EXPECT_EQ(card("inv-1").state(), ZYLDeviceState::connecting);
  runUntil([&] { return invitation().has_value(); });
  const auto request = *invitation();
  const auto size = ZYLMobileCoordinator::requestSize(coordinator->presentation()->streamingSettings.resolution);
  EXPECT_EQ(request.receiverID, T::localDeviceID(*coordinator));
  EXPECT_EQ(request.receiverName, coordinator->presentation()->deviceName);
  EXPECT_EQ(request.width, size.width);
  EXPECT_EQ(request.height, size.height);
  EXPECT_EQ(request.framesPerSecond, 30);
  EXPECT_EQ(notice()->kind(), ZYLConnectionNoticeKind::connecting) << "still waiting for the owner";

  service->cancel(request.id);
  untilLaunchDone();
  EXPECT_FALSE(notice());
  EXPECT_EQ(card("inv-1").state(), ZYLDeviceState::online);
  EXPECT_EQ(owner(), (std::vector<std::string>{"invite:" + request.id, "cancel:" + request.id}));
}

TEST_F(CoordinatorInvite, ABusyHostShowsWhomItStreamsTo) {
  startService();
  service->setBusy(true);
  coordinator->launch(card("inv-1"), ZYLLaunchMode::desktop, std::nullopt);
  untilFailed();
  EXPECT_EQ(notice()->title(), "Cannot connect");
  EXPECT_EQ(notice()->message(), "The Host is streaming to Tablet.");
  EXPECT_EQ(card("inv-1").state(), ZYLDeviceState::online);
  EXPECT_TRUE(owner().empty());
}

TEST_F(CoordinatorInvite, ARecommendationAsksTheUserAndTheAnswerReachesTheHost) {
  const Json recommendation{{"status", "recommendation"}, {"width", 1280}, {"height", 720}, {"fps", 30}};
  struct Row {
    std::string name;
    bool earlierDecision;  // one already waits for the user
    bool accept;
    std::vector<std::string> paths;
    std::optional<std::string> failure;
  };
  const std::string invite = "/v1/host-invite";
  const std::string status = invite + "/status";
  const std::string decision = invite + "/decision";
  const std::vector<Row> rows{
      {"accepted, then the host fails", true, true, {invite, status, decision, status},
       "The Android Host could not start streaming."},
      {"rejected", false, false, {invite, status, decision}, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::ScriptedInviteHost host(inviteIdentity, {recommendation, Json{{"status", "failed"}}});
    inviting.controlPort = host.controlPort();
    show({phone, desk, inviting});
    useSettings(*coordinator, [](ZYLStreamingSettingsDraft&) {});
    std::optional<ZYLMobileCoordinator::Task<bool>> earlier;
    if (row.earlierDecision) earlier = T::requestResolution(*coordinator, "Den", {1920, 1080, 60});
    coordinator->launch(card("inv-1"), ZYLLaunchMode::desktop, std::nullopt);
    runUntil([&] {
      return notice() && notice()->kind() == ZYLConnectionNoticeKind::resolutionAdjusted &&
             notice()->message().starts_with("Tablet");
    });
    EXPECT_EQ(notice()->message(), "Tablet recommends 1280\u00D7720 at 30 FPS for this session.");
    if (earlier) {
      const auto answered = finish(*earlier);
      ASSERT_TRUE(std::holds_alternative<bool>(answered));
      EXPECT_FALSE(std::get<bool>(answered)) << "the earlier decision is answered no";
    }
    if (row.accept) {
      coordinator->acceptConnectionNotice(*notice());
    } else {
      coordinator->rejectConnectionNotice(*notice());
    }
    untilLaunchDone();
    EXPECT_EQ(host.paths(), row.paths);
    const auto requests = host.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[2].body.value("accept", !row.accept), row.accept);
    EXPECT_EQ(card("inv-1").state(), ZYLDeviceState::online);
    if (row.failure) {
      ASSERT_TRUE(notice());
      EXPECT_EQ(notice()->title(), "Cannot connect");
      EXPECT_EQ(notice()->message(), *row.failure);
    } else {
      EXPECT_FALSE(notice());
    }
  }
}

}  // namespace
}  // namespace zyl::ui
