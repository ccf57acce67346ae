/*
 * Drives the scope, local configuration and binding operations through the C entry and compares
 * whole replies as JSON values. The binding tests share one flow: config(), identity() and kScopes
 * go into local_binding, and the transcript it answers is then given to validate_binding, intact
 * or with one thing changed. Both requests take their configuration from config(), so the
 * unchanged transcript must match.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/protocol/zyl_mac.h"
#include "smart-bridge/rtc/tests/support/local_configuration.hpp"

namespace {

using zyl::platform::Json;

struct StringFree {
  void operator()(char* text) const { zyl_mac_string_free(text); }
};

// The reply is parsed before comparison, so member order and spacing do not count here.
// Json::parse builds its own value from the text, and only then does the unique_ptr hand the
// buffer back to the library's free function.
Json protocol(const Json& request) {
  const std::unique_ptr<char, StringFree> reply(zyl_mac_protocol(zyl::platform::writeJsonSorted(request).c_str()));
  return Json::parse(reply.get());
}

// The two refusals differ in shape as well as in code: an internet::Error carries "authentication"
// and "status", an invalid_contract reply does not, so comparing whole objects tells them apart.
const Json kEmptyCode{{"ok", false}, {"authentication", false}, {"status", 0}, {"code", ""}};
const Json kInvalidContract{{"ok", false}, {"code", "invalid_contract"}};

Json ok(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }

Json media() {
  return Json{{"width", 1920},         {"height", 1080},           {"fps", 60},       {"fps_mode", "normal"},
              {"bitrate_mbps", 20},    {"codec", "h264"},          {"codec_profile", "high"},
              {"bit_depth", 8},        {"chroma", "420"},          {"audio_codec", "opus"},
              {"audio_channels", 2},   {"audio_sample_rate", 48000}};
}

Json identity() {
  return Json{{"version", 12},
              {"stack", "libwebrtc"},
              {"transport_epoch", 1},
              {"host_dtls_sha256", std::string(64, 'c')},
              {"player_dtls_sha256", std::string(64, 'd')}};
}

// The media is overwritten so that the tests know exactly which values the binding has to repeat.
Json config() {
  Json config = zyl::test::localConfiguration("host");
  config["media"] = media();
  return config;
}

const Json kScopes{"screen", "audio"};

Json localBinding(const Json& configuration) {
  return protocol(Json{{"op", "local_binding"}, {"config", configuration}, {"rtc", identity()}, {"scopes", kScopes}});
}

// No "rtc" is sent: the identity reaches the operation only inside the transcript, while media and
// scopes come a second time for comparison.
Json validate(const Json& transcript, const Json& scopes = kScopes) {
  return protocol(Json{{"op", "validate_binding"}, {"transcript", transcript}, {"config", config()}, {"scopes", scopes}});
}

// In these rows the scopes answer is true when "input" is present and false without it, in
// whatever order the words come. A repeated word is refused, not merged, and with windows_sign_in
// "audio" is no longer accepted.
TEST(BindingService, LocalConfigAndScopes) {
  Json relayed = config();
  relayed["relay_only"] = true;
  const struct {
    Json request;
    Json reply;
  } cases[] = {
      {Json{{"op", "local_config"}, {"config", config()}}, ok(true)},
      {Json{{"op", "local_config"}, {"config", relayed}}, kInvalidContract},
      {Json{{"op", "scopes"}, {"scopes", {"audio", "screen"}}}, ok(false)},
      {Json{{"op", "scopes"}, {"scopes", {"input", "audio", "screen"}}}, ok(true)},
      {Json{{"op", "scopes"}, {"scopes", {"screen", "screen", "audio"}}}, kInvalidContract},
      {Json{{"op", "scopes"}, {"scopes", {"screen", "input"}}, {"windows_sign_in", true}}, ok(true)},
      {Json{{"op", "scopes"}, {"scopes", {"screen", "audio", "input"}}, {"windows_sign_in", true}}, kInvalidContract},
  };
  for (const auto& c : cases) EXPECT_EQ(protocol(c.request), c.reply) << c.request;
}

TEST(BindingService, LocalBindingIsTheFifteenMembersWithTheirDigest) {
  const Json reply = localBinding(config());
  ASSERT_EQ(reply.at("ok"), true) << reply;
  const Json& binding = reply.at("value").at("binding");
  EXPECT_EQ(binding.size(), 15u);
  EXPECT_EQ(binding.at("issuer"), "local");
  EXPECT_EQ(binding.at("rtc"), identity());
  EXPECT_EQ(binding.at("media"), media());
  EXPECT_EQ(binding.at("source_generation"), std::string(32, '3'));
  // The digest must equal what the "hash" operation gives for the same binding, which ties both to
  // one canonical text.
  EXPECT_EQ(reply.at("value").at("binding_digest"), protocol(Json{{"op", "hash"}, {"value", binding}}).at("value"));

  Json noGeneration = config();
  noGeneration.erase("source_generation");
  Json badMedia = config();
  badMedia["media"]["fps"] = 23;
  for (const Json& refused : {noGeneration, badMedia}) EXPECT_EQ(localBinding(refused), kInvalidContract);
}

TEST(BindingService, ValidateBindingAcceptsOnlyTheBindingThisSideWouldBuild) {
  const Json transcript = localBinding(config()).at("value");
  EXPECT_EQ(validate(transcript), ok(true));

  Json thirdMember = transcript;
  thirdMember["extra"] = 1;
  Json spacedDigest = transcript;
  // Same binding, but hashed from indented text: the JSON value is equal and the digest is not.
  spacedDigest["binding_digest"] = zyl::internet::public_digest(transcript.at("binding").dump(2));
  Json otherMedia = transcript;
  otherMedia["binding"]["media"]["bitrate_mbps"] = 30;
  Json otherAttempt = transcript;
  // The digest is left as it was here too, yet the expected reply is invalid_contract and not the
  // empty code that a stale digest or other media gets.
  otherAttempt["binding"]["attempt_id"] = std::string(32, 'f');
  Json shortLived = transcript;
  shortLived["binding"]["session_lifetime"] = "attempt";
  const struct {
    const char* name;
    Json transcript;
    Json scopes;
    Json reply;
  } cases[] = {
      {"a third transcript member", thirdMember, kScopes, kEmptyCode},
      {"scopes in another order", transcript, Json{"audio", "screen"}, kEmptyCode},
      {"digest over text with whitespace", spacedDigest, kScopes, kEmptyCode},
      {"media other than the configuration's", otherMedia, kScopes, kEmptyCode},
      {"another attempt", otherAttempt, kScopes, kInvalidContract},
      {"another session lifetime", shortLived, kScopes, kInvalidContract},
  };
  for (const auto& c : cases) EXPECT_EQ(validate(c.transcript, c.scopes), c.reply) << c.name;
}

}  // namespace
