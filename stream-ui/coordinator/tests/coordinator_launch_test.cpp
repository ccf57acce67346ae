// Launching from a host card and the host's Steam library, against a
// scripted TLS line host that presents a trusted Android host's identity,
// as other systems' Android hosts answer these commands.
#include <memory>
#include <string>
#include <vector>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "tests/support/control_test_peer.hpp"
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

class CoordinatorLaunch : public test::CoordinatorFixture {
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

  void show(std::vector<core::ZYLDiscoveredHost> hosts) {
    core::ZYLDiscoverySnapshot snapshot;
    snapshot.hosts = std::move(hosts);
    T::setSnapshot(*coordinator, snapshot);
    T::apply(*coordinator, snapshot);
  }
  void select(std::optional<std::string> id) {
    auto record = *coordinator->presentation();
    record.selectedDeviceID = std::move(id);
    T::setPresentation(*coordinator, record);
  }
  ZYLDevicePresentation card(const std::string& id) const {
    for (const auto& device : coordinator->presentation()->devices)
      if (device.id() == id) return device;
    throw std::runtime_error("no card " + id);
  }
  const std::vector<ZYLSteamGamePresentation>& games() const { return coordinator->presentation()->steamGames; }
  std::optional<ZYLConnectionNotice> notice() const { return coordinator->presentation()->connectionNotice; }
  // The command the peer read, as JSON.
  Json nextCommand() {
    const auto raw = peer->nextRequest();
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

}  // namespace
}  // namespace zyl::ui
