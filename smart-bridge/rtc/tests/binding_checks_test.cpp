#include "smart-bridge/rtc/binding_checks.hpp"

#include <string>

#include <gtest/gtest.h>

#include "code_of.hpp"
#include "smart-bridge/rtc/tests/support/local_configuration.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using test::code_of;

Json with(Json object, const char* key, Json value) {
  object[key] = std::move(value);
  return object;
}

Json without(Json object, const char* key) {
  object.erase(key);
  return object;
}

Json sides() {
  return Json{{"host_native_id", "host-native"},
              {"player_native_id", "player-native"},
              {"host_fingerprint", std::string(64, 'a')},
              {"player_fingerprint", std::string(64, 'b')}};
}

Json localConfig() {
  return zyl::test::localConfiguration("host");
}

// The members both transcripts share that the configuration does not decide.
Json session() {
  return Json{{"native_session_id", std::string(32, '1')},
              {"native_authorization_generation", std::string(32, '2')},
              {"source_generation", std::string(32, '3')},
              {"transport_engine", "libwebrtc"},
              {"session_lifetime", "host_consent"},
              {"rtc", Json::object()},
              {"media", Json::object()},
              {"scopes", {"screen", "audio"}}};
}

Json localBinding() {
  Json binding = sides();
  binding.update(session());
  binding.update({{"issuer", "local"}, {"version", 1}, {"attempt_id", std::string(32, '0')}});
  return binding;
}

Json internetConfig() {
  Json config = sides();
  config.update({{"connection_kind", "internet"},
                 {"access_request_id", "88888888-8888-4888-8888-888888888888"},
                 {"host_device_id", "99999999-9999-4999-8999-999999999999"},
                 {"player_device_id", "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"},
                 {"pairing_generation", 4}});
  return config;
}

Json internetBinding() {
  Json binding = sides();
  binding.update(session());
  binding.update({{"access_request_id", "88888888-8888-4888-8888-888888888888"},
                  {"host_device_id", "99999999-9999-4999-8999-999999999999"},
                  {"player_device_id", "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"},
                  {"pairing_generation", 4},
                  {"expires_at", "2026-01-02T03:04:05Z"}});
  return binding;
}

Json signIn(Json object) { return with(std::move(object), "windows_sign_in", true); }

TEST(IssuerBinding, Local) {
  struct Case {
    const char* name;
    Json configuration;
    Json binding;
    const char* expected;
  };
  const Json signInBinding = signIn(with(localBinding(), "scopes", {"input", "screen"}));
  const Case cases[] = {
      {"valid", localConfig(), localBinding(), "ok"},
      {"with input", localConfig(), with(localBinding(), "scopes", {"audio", "input", "screen"}), "ok"},
      {"sign-in on both sides", signIn(localConfig()), signInBinding, "ok"},
      {"sign-in in the binding only", localConfig(), signInBinding, "RTC_SIGN_IN_PURPOSE"},
      {"sign-in in the configuration only", signIn(localConfig()), with(localBinding(), "scopes", {"input", "screen"}),
       "RTC_SIGN_IN_PURPOSE"},
      {"sign-in false", signIn(localConfig()), with(signInBinding, "windows_sign_in", false), "RTC_SIGN_IN_PURPOSE"},
      {"sign-in with audio", signIn(localConfig()), signIn(localBinding()), "RTC_SCOPES"},
      {"repeated scope", localConfig(), with(localBinding(), "scopes", {"screen", "screen", "audio"}), "RTC_SCOPES"},
      {"a 16th member", localConfig(), with(localBinding(), "note", 1), "RTC_SCHEMA"},
      {"media missing", localConfig(), without(localBinding(), "media"), "RTC_SCHEMA"},
      {"issuer internet", localConfig(), with(localBinding(), "issuer", "internet"), "RTC_LOCAL_ISSUER"},
      {"version 2", localConfig(), with(localBinding(), "version", 2), "RTC_RANGE"},
      {"version 1.0", localConfig(), with(localBinding(), "version", 1.0), "RTC_RANGE"},
      {"another attempt", localConfig(), with(localBinding(), "attempt_id", std::string(32, '9')),
       "RTC_NATIVE_BINDING"},
      {"another host key", localConfig(), with(localBinding(), "host_fingerprint", std::string(64, 'c')),
       "RTC_NATIVE_BINDING"},
      {"another source generation", localConfig(), with(localBinding(), "source_generation", std::string(32, '4')),
       "RTC_NATIVE_BINDING"},
      {"player native id as a number", localConfig(), with(localBinding(), "player_native_id", 7),
       "RTC_NATIVE_BINDING"},
      {"configuration refused", with(localConfig(), "profile", "x"), localBinding(), "RTC_SCHEMA"},
      {"configuration with a relay", with(localConfig(), "relay_only", true), localBinding(), "RTC_LOCAL_NETWORK"},
      {"internet transcript", localConfig(), internetBinding(), "RTC_SCHEMA"},
      {"scopes missing", localConfig(), without(localBinding(), "scopes"), "json"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(code_of([&] { issuer_binding(c.configuration, c.binding); }), c.expected) << c.name;
}

TEST(IssuerBinding, Internet) {
  struct Case {
    const char* name;
    Json configuration;
    Json binding;
    const char* expected;
  };
  const Case cases[] = {
      {"valid", internetConfig(), internetBinding(), "ok"},
      {"connection kind absent", without(internetConfig(), "connection_kind"), internetBinding(), "ok"},
      {"sign-in on both sides", signIn(internetConfig()), signIn(with(internetBinding(), "scopes", {"screen", "input"})),
       "ok"},
      {"an 18th member", internetConfig(), with(internetBinding(), "issuer", "local"), "RTC_SCHEMA"},
      {"expires_at missing", internetConfig(), without(internetBinding(), "expires_at"), "RTC_SCHEMA"},
      {"local transcript", internetConfig(), localBinding(), "RTC_SCHEMA"},
      {"another generation", internetConfig(), with(internetBinding(), "pairing_generation", 5), "RTC_NATIVE_BINDING"},
      {"generation 4.0", internetConfig(), with(internetBinding(), "pairing_generation", 4.0), "RTC_NATIVE_BINDING"},
      {"another player device", internetConfig(),
       with(internetBinding(), "player_device_id", "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"), "RTC_NATIVE_BINDING"},
      {"another access request", internetConfig(),
       with(internetBinding(), "access_request_id", "88888888-8888-4888-8888-888888888889"), "RTC_NATIVE_BINDING"},
      {"another connection kind", with(internetConfig(), "connection_kind", "lan"), internetBinding(),
       "RTC_CONNECTION_KIND"},
      {"scopes with video", internetConfig(), with(internetBinding(), "scopes", {"screen", "audio", "video"}),
       "RTC_SCOPES"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(code_of([&] { issuer_binding(c.configuration, c.binding); }), c.expected) << c.name;
}

TEST(BindingChecks, InputScope) {
  struct Case {
    const char* name;
    Json scopes;
    bool sign_in;
    const char* expected;
    bool input;
  };
  const Case cases[] = {
      {"audio and screen", {"audio", "screen"}, false, "ok", false},
      {"with input, any order", {"input", "screen", "audio"}, false, "ok", true},
      {"sign-in", {"input", "screen"}, true, "ok", true},
      {"repeated screen", {"screen", "screen", "audio"}, false, "RTC_SCOPES", false},
      {"sign-in with audio", {"screen", "audio", "input"}, true, "RTC_SCOPES", false},
      {"sign-in without input", {"screen"}, true, "RTC_SCOPES", false},
      {"input without sign-in or audio", {"screen", "input"}, false, "RTC_SCOPES", false},
      {"screen alone", {"screen"}, false, "RTC_SCOPES", false},
      {"unknown scope", {"screen", "audio", "video"}, false, "RTC_SCOPES", false},
      {"a number", Json::array({"screen", "audio", 4}), false, "RTC_SCOPES", false},
      {"empty", Json::array(), false, "RTC_SCOPES", false},
      {"not an array", "screen", false, "RTC_SCOPES", false},
  };
  for (const auto& c : cases) {
    bool input = false;
    EXPECT_EQ(code_of([&] { input = input_scope(c.scopes, c.sign_in); }), c.expected) << c.name;
    EXPECT_EQ(input, c.input) << c.name;
  }
}

TEST(BindingChecks, WindowsSignIn) {
  EXPECT_FALSE(windows_sign_in(Json("windows_sign_in")));
  EXPECT_FALSE(windows_sign_in(Json::object()));
  EXPECT_TRUE(windows_sign_in(Json{{"windows_sign_in", true}}));
  for (const Json& value : {Json(false), Json(1), Json(nullptr), Json("true")})
    EXPECT_EQ(code_of([&] { windows_sign_in(Json{{"windows_sign_in", value}}); }), "RTC_SIGN_IN_PURPOSE") << value;
}

TEST(BindingChecks, ContinuousSession) {
  EXPECT_TRUE(continuous_session(internetBinding()));
  struct Case {
    const char* name;
    Json binding;
    const char* expected;
  };
  const Case cases[] = {
      {"engine webrtc", with(internetBinding(), "transport_engine", "webrtc"), "INTERNET_TRANSPORT_INVALID"},
      {"fixed lifetime", with(internetBinding(), "session_lifetime", "fixed"), "RTC_SESSION_LIFETIME"},
      {"both wrong", with(with(internetBinding(), "session_lifetime", "x"), "transport_engine", "x"),
       "INTERNET_TRANSPORT_INVALID"},
      {"lifetime missing", without(internetBinding(), "session_lifetime"), "json"},
      {"engine not text", with(internetBinding(), "transport_engine", 1), "json"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of([&] { continuous_session(c.binding); }), c.expected) << c.name;
}

}  // namespace
}  // namespace zyl::internet::webrtc
