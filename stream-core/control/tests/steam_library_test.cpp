#include "stream-core/control/steam_library.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream-core/protocol/tests/support/thrown_error.hpp"

#include "platform/base64.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "tests/support/control_test_peer.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using platform::Json;

Json game(std::string id, std::string title, bool artwork = false) {
  return Json{{"id", std::move(id)}, {"title", std::move(title)}, {"hasArtwork", artwork}};
}

Json gamesReply(const Json& games) { return Json{{"status", "ok"}, {"games", games}}; }

std::vector<ZYLSteamGame> numberedGames(int count) {
  std::vector<ZYLSteamGame> games;
  for (int i = 1; i <= count; ++i) games.push_back({std::to_string(1000 + i), "Game " + std::to_string(i), i % 2 == 0});
  return games;
}

Json asReply(const std::vector<ZYLSteamGame>& games) {
  Json list = Json::array();
  for (const auto& g : games) list.push_back(game(g.id, g.title, g.hasArtwork));
  return gamesReply(list);
}

// A desktop host's control port served by a scripted line peer.
class ControlClientLineCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.id = "desk-1";
    host_.address = "127.0.0.1";
    test::trustDevice(*peers_.clientStore, peers_.server.fingerprint(), host_.id);
    host_.controlPort = peer_.port();
  }

  void reply(const Json& object) { peer_.respond(object.dump() + "\n"); }

  // The command line the peer last read, parsed.
  Json sentCommand() {
    const auto line = peer_.nextRequest();
    if (!line || !line->ends_with('\n') || line->find('\n') != line->size() - 1) return nullptr;
    return platform::parseJson(*line);
  }

  std::vector<ZYLSteamGame> games() {
    return ZYLControlClient::steamGames(host_, "tv-9", peers_.client, peers_.clientStore);
  }

  test::TlsPeers peers_;
  test::ControlPeer peer_{test::ControlPeer::Mode::line, peers_.server, peers_.client};
  ZYLDiscoveredHost host_;
};

TEST_F(ControlClientLineCommands, CommandCarriesTheEnvelopeAndItsOwnMembersWin) {
  reply(gamesReply(Json::array()));
  EXPECT_TRUE(games().empty());
  EXPECT_EQ(sentCommand(), (Json{{"product", "ZYL Stream Receiver"},
                                 {"protocolVersion", 3},
                                 {"receiverId", "tv-9"},
                                 {"command", "steamGames"}}));

  reply(Json{{"status", "ok"}, {"extra", 1}});
  const auto answer = ZYLControlClient::hostCommand(host_, "tv-9", {{"command", "networkTest"}, {"receiverId", "tv-0"}},
                                                    1000, peers_.client, peers_.clientStore);
  EXPECT_EQ(answer, (Json{{"status", "ok"}, {"extra", 1}}));
  EXPECT_EQ(sentCommand(), (Json{{"product", "ZYL Stream Receiver"},
                                 {"protocolVersion", 3},
                                 {"receiverId", "tv-0"},
                                 {"command", "networkTest"}}));
}

TEST_F(ControlClientLineCommands, BadRepliesFail) {
  const auto command = [&](std::int64_t limit) {
    ZYLControlClient::hostCommand(host_, "tv-9", {{"command", "steamGames"}}, limit, peers_.client,
                                  peers_.clientStore);
  };
  peer_.respond("[1,2]\n");
  EXPECT_EQ(controlErrorOf([&] { command(1000); }), ZYLControlError::invalidResponse());
  peer_.respond("{\"status\":\n");
  EXPECT_THROW(command(1000), platform::JsonError);
  peer_.respond(R"({"status":"ok","padding":"0123456789"})" "\n");
  EXPECT_THROW(command(20), ZYLSecureTransportError);
  peer_.respond(R"({"status":"ok"})");  // closed before the line ended
  EXPECT_THROW(command(1000), ZYLSecureTransportError);
}

TEST_F(ControlClientLineCommands, SteamGamesKeepsValidEntriesOfTheFirstFiveHundred) {
  auto withThreeBad = asReply(numberedGames(503));
  withThreeBad["games"][10]["id"] = "0570";
  withThreeBad["games"][20]["title"] = "";
  withThreeBad["games"][499].erase("id");
  auto expectedOf497 = numberedGames(500);
  for (const int dropped : {499, 20, 10}) expectedOf497.erase(expectedOf497.begin() + dropped);
  const auto first500 = numberedGames(500);

  struct Case {
    const char* label;
    Json reply;
    std::vector<ZYLSteamGame> expected;
  } cases[] = {
      {"no games member", Json{{"status", "ok"}}, {}},
      {"games not an array", Json{{"status", "ok"}, {"games", Json::object()}}, {}},
      {"one element not an object", gamesReply(Json::array({game("570", "Dota"), "730"})), {}},
      {"id and artwork forms",
       gamesReply(Json::array({game("0570", "Leading zero"), game("12345678901", "Eleven digits"),
                               Json{{"id", 570}, {"title", "Number id"}}, game("570", ""),
                               Json{{"id", "571"}},
                               Json{{"id", "9999999999"}, {"title", "Max"}, {"hasArtwork", "true"}},
                               Json{{"id", "7"}, {"title", "Seven"}}, game("1", "One", true)})),
       {{"9999999999", "Max", false}, {"7", "Seven", false}, {"1", "One", true}}},
      {"600 games", asReply(numberedGames(600)), first500},
      {"three bad among the first 500", withThreeBad, expectedOf497},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    reply(c.reply);
    EXPECT_EQ(games(), c.expected);
  }
}

TEST_F(ControlClientLineCommands, SteamGamesWithoutStatusOkIsRejected) {
  for (const auto& answer : {Json{{"status", "unavailable"}, {"games", Json::array()}}, Json::object(),
                             Json{{"status", true}}}) {
    SCOPED_TRACE(answer.dump());
    reply(answer);
    EXPECT_EQ(controlErrorOf([&] { games(); }), ZYLControlError::rejected(0, "Steam library unavailable"));
  }
}

TEST_F(ControlClientLineCommands, SteamArtworkChecksTheIdBeforeConnecting) {
  for (const auto appID : {"0", "0570", "", "12345678901", "57a", "+570"}) {
    SCOPED_TRACE(appID);
    EXPECT_EQ(controlErrorOf([&] {
                ZYLControlClient::steamArtwork(host_, "tv-9", appID, peers_.client, peers_.clientStore);
              }),
              ZYLControlError::invalidRequest());
  }
  EXPECT_FALSE(peer_.nextRequest(300ms));

  const platform::Bytes png{0x89, 'P', 'N', 'G', 0, 1, 2};
  reply(Json{{"status", "ok"}, {"image", platform::base64Encode(png)}});
  EXPECT_EQ(ZYLControlClient::steamArtwork(host_, "tv-9", "9999999999", peers_.client, peers_.clientStore), png);
  const auto sent = sentCommand();
  EXPECT_EQ(sent["command"], "steamArtwork");
  EXPECT_EQ(sent["appId"], "9999999999");

  reply(Json{{"status", "missing"}});
  EXPECT_EQ(ZYLControlClient::steamArtwork(host_, "tv-9", "1", peers_.client, peers_.clientStore), std::nullopt);
}

TEST(ControlClientSteamArtwork, DecodesOnlyAStrictBoundedImage) {
  const auto imageOf = [](std::size_t bytes) { return platform::base64Encode(platform::Bytes(bytes, 0xAB)); };
  const auto ok = [](Json image) { return Json{{"status", "ok"}, {"image", std::move(image)}}; };
  // 562,425 bytes is the most whose Base64 text fits in 749,900 bytes.
  const auto largest = imageOf(562'425);
  ASSERT_EQ(largest.size(), 749'900u);
  EXPECT_EQ(ZYLControlClient::decodeSteamArtwork(ok(largest)), platform::Bytes(562'425, 0xAB));
  EXPECT_EQ(ZYLControlClient::decodeSteamArtwork(Json{{"status", "none"}}), std::nullopt);

  const struct Case {
    const char* label;
    Json reply;
  } invalid[] = {
      {"no status", Json{{"image", imageOf(3)}}},
      {"status not text", Json{{"status", 1}, {"image", imageOf(3)}}},
      {"no image", Json{{"status", "ok"}}},
      {"image not text", ok(Json::array())},
      {"empty image", ok("")},
      {"not Base64", ok("@@@@")},
      {"line break inside", ok("AAAA\nAAAA")},
      {"missing padding", ok("QUI")},
      {"749,901 characters", ok(largest + "A")},
      {"749,904 characters of valid Base64", ok(imageOf(562'428))},
      {"600,000 bytes (text over the limit)", ok(imageOf(600'000))},
      {"600,001 bytes", ok(imageOf(600'001))},
      {"not an object", Json::array()},
  };
  for (const auto& c : invalid) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(controlErrorOf([&] { ZYLControlClient::decodeSteamArtwork(c.reply); }),
              ZYLControlError::invalidResponse());
  }
}

TEST(ControlClientValidators, CodesLaunchModesAndSizes) {
  using namespace ZYLControlClient;
  const struct {
    const char* code;
    bool valid;
  } codes[] = {{"AB3D", true}, {"ZZ99", true}, {"ab3d", false}, {"AO3D", false}, {"A03D", false},
               {"AI3D", false}, {"A13D", false}, {"AB3", false},  {"AB3DE", false}, {"", false}};
  for (const auto& c : codes) EXPECT_EQ(validCode(c.code), c.valid) << c.code;

  const struct {
    const char* mode;
    bool valid;
  } modes[] = {{"desktop", true},
               {"steam_big_picture", true},
               {"steam_game:1", true},
               {"steam_game:9", true},
               {"steam_game:9999999999", true},
               {"Desktop", false},
               {"steam_game:", false},
               {"steam_game:0", false},
               {"steam_game:0570", false},
               {"steam_game:12345678901", false},
               {"steam_game:570\n", false},
               {"steam_big_picture ", false}};
  for (const auto& m : modes) EXPECT_EQ(isLaunchMode(m.mode), m.valid) << m.mode;

  EXPECT_TRUE(validDeviceID(std::string(160, 'd')));
  EXPECT_FALSE(validDeviceID(std::string(161, 'd')));
  EXPECT_TRUE(validName(std::string(120, 'n')));
  EXPECT_FALSE(validName(std::string(121, 'n')));
}

}  // namespace
}  // namespace zyl::core
