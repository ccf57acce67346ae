/*
 * Pins the exact text that registration_message builds from a payload and a challenge, and the
 * kind of error it gives for input it refuses. The small builders return valid documents; a test
 * changes one and compares the whole result, so a moved tab or newline fails.
 */
#include "smart-bridge/account/registration_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "smart-bridge/contract/origins.hpp"
#include "smart-bridge/records/tests/outcome.hpp"

namespace zyl::internet {
namespace {

using platform::Json;
using test::outcome;

constexpr const char* kHostKey = "aG9zdC1rZXk=";        // "host-key"
constexpr const char* kPlayerKey = "cGxheWVyLWtleQ==";  // "player-key"
// These digests stand in the message in place of the public keys, so a changed key constant needs
// its digest changed too.
constexpr const char* kHostDigest = "09f10e4bdc37a471382a5aa37101705b258c9b246fbcfa1e8727723214f1a738";
constexpr const char* kPlayerDigest = "36506becd5da392cfeab01d8328fd66bf9fe422fc3d605f7d5cc3ac5b9658ab2";
constexpr const char* kChallengeId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// 43 characters long and containing both - and _. The nonce cases below lengthen it by one or swap
// its first character.
constexpr const char* kNonce = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z";

Json host_role() { return {{"role", "host"}, {"native_id", "native-host"}, {"public_key", kHostKey}}; }
Json player_role() { return {{"role", "player"}, {"native_id", "native-player"}, {"public_key", kPlayerKey}}; }

// The platform is fixed to match the one in head(), so the expected text does not depend on where
// the test runs.
Json payload(Json roles) { return {{"label", "Workstation"}, {"platform", "linux"}, {"roles", std::move(roles)}}; }
Json challenge() { return {{"challenge_id", kChallengeId}, {"nonce", kNonce}}; }

// The first six lines, the last being the label in base64. It ends without a newline: each role
// line brings its own in front, so the message has none at the end.
std::string head() {
  return "ZYL Stream device-registration v1\n" + std::string(origin) + "\n" + kChallengeId + "\n" + kNonce +
         "\nlinux\nV29ya3N0YXRpb24=";
}

TEST(RegistrationText, OneRoleHasSevenLines) {
  EXPECT_EQ(registration_message(payload({player_role()}), challenge()),
            head() + "\nplayer\tnative-player\t" + kPlayerDigest);
}

TEST(RegistrationText, TwoRolesListTheHostFirstWhateverTheOrderGiven) {
  const std::string expected =
      head() + "\nhost\tnative-host\t" + kHostDigest + "\nplayer\tnative-player\t" + kPlayerDigest;
  EXPECT_EQ(registration_message(payload({host_role(), player_role()}), challenge()), expected);
  EXPECT_EQ(registration_message(payload({player_role(), host_role()}), challenge()), expected);
}

TEST(RegistrationText, LongestLabelGivesA216CharacterLine) {
  Json document = payload({host_role()});
  document["label"] = std::string(160, 'L');
  const std::string text = registration_message(document, challenge());
  std::size_t start = 0;
  for (int line = 1; line < 6; ++line) start = text.find('\n', start) + 1;
  // Base64 turns each started group of 3 bytes into 4 characters: 160 bytes make 54 groups, and 54
  // * 4 = 216. The role line that follows supplies the closing newline.
  EXPECT_EQ(text.find('\n', start) - start, 216u);
}

TEST(RegistrationText, RefusesWhatCannotBeSigned) {
  struct Case {
    const char* name;
    std::function<void(Json& payload, Json& challenge)> bend;
    const char* expected;
  };
  // The expected word depends on the kind of defect: a missing nonce or a numeric label gives
  // "json", while other bad values split between "authentication" and "plain". Two cases sit right
  // at a limit: 161 bytes is one more than the label accepted above, and the key that is not
  // base64 is kHostKey without its final =.
  const Case cases[] = {
      {"three roles", [](Json& p, Json&) { p["roles"].push_back(host_role()); }, "authentication"},
      {"no roles", [](Json& p, Json&) { p["roles"] = Json::array(); }, "authentication"},
      {"roles not an array", [](Json& p, Json&) { p["roles"] = host_role(); }, "authentication"},
      {"two hosts", [](Json& p, Json&) { p["roles"][1]["role"] = "host"; }, "authentication"},
      {"shared key", [](Json& p, Json&) { p["roles"][1]["public_key"] = kHostKey; }, "authentication"},
      {"unknown role", [](Json& p, Json&) { p["roles"][1]["role"] = "both"; }, "authentication"},
      {"TAB in native id", [](Json& p, Json&) { p["roles"][0]["native_id"] = "a\tb"; }, "authentication"},
      {"44-character nonce", [](Json&, Json& c) { c["nonce"] = std::string(kNonce) + "A"; }, "authentication"},
      {"+ in nonce", [](Json&, Json& c) { c["nonce"] = "+" + std::string(kNonce).substr(1); }, "authentication"},
      {"/ in nonce", [](Json&, Json& c) { c["nonce"] = "/" + std::string(kNonce).substr(1); }, "authentication"},
      {"upper-case challenge id", [](Json&, Json& c) { c["challenge_id"] = "0F8FAD5B-D9CB-469F-A165-70867728950E"; },
       "authentication"},
      {"161-byte label", [](Json& p, Json&) { p["label"] = std::string(161, 'L'); }, "plain"},
      {"LF in platform", [](Json& p, Json&) { p["platform"] = "lin\nux"; }, "plain"},
      {"129-byte native id", [](Json& p, Json&) { p["roles"][0]["native_id"] = std::string(129, 'n'); }, "plain"},
      {"key not base64", [](Json& p, Json&) { p["roles"][0]["public_key"] = "aG9zdC1rZXk"; }, "plain"},
      {"no nonce", [](Json&, Json& c) { c.erase("nonce"); }, "json"},
      {"label a number", [](Json& p, Json&) { p["label"] = 7; }, "json"},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, so changes do not add up. The host is at index 0 and the player at
    // index 1, which the cases rely on.
    Json p = payload({host_role(), player_role()});
    Json ch = challenge();
    c.bend(p, ch);
    EXPECT_EQ(outcome([&] { registration_message(p, ch); }), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zyl::internet
