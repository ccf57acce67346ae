#include "smart-bridge/rtc/local_config.hpp"

#include <string>

#include <gtest/gtest.h>

#include "code_of.hpp"
#include "smart-bridge/rtc/tests/support/local_configuration.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using test::code_of;

const std::string kAttempt = "0123456789abcdef0123456789abcdef";

Json localConfig() {
  Json config = zyl::test::localConfiguration("player");
  config.update({{"attempt_id", kAttempt}, {"relay_only", false}, {"peer_addresses", {"192.168.1.30", "fe80::1%en0"}}});
  return config;
}

Json with(Json object, const char* key, Json value) {
  object[key] = std::move(value);
  return object;
}

Json without(Json object, const char* key) {
  object.erase(key);
  return object;
}

Json addresses(std::size_t count) {
  Json list = Json::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back("10.0.0." + std::to_string(i + 1));
  return list;
}

TEST(LocalConfig, OneRowPerRefusal) {
  struct Case {
    const char* name;
    Json configuration;
    const char* expected;
  };
  const Case cases[] = {
      {"valid", localConfig(), "ok"},
      {"relay_only absent", without(localConfig(), "relay_only"), "ok"},
      {"unknown member", with(localConfig(), "label", "anything"), "ok"},
      {"connection_kind absent", without(localConfig(), "connection_kind"), "RTC_CONNECTION_KIND"},
      {"connection_kind internet", with(localConfig(), "connection_kind", "internet"), "RTC_CONNECTION_KIND"},
      {"connection_kind other", with(localConfig(), "connection_kind", "lan"), "RTC_CONNECTION_KIND"},
      {"attempt_id with dashes", with(localConfig(), "attempt_id", "01234567-89ab-cdef-0123-456789abcdef"),
       "RTC_ATTEMPT"},
      {"attempt_id upper case", with(localConfig(), "attempt_id", "0123456789ABCDEF0123456789ABCDEF"), "RTC_ATTEMPT"},
      {"attempt_id 31 digits", with(localConfig(), "attempt_id", kAttempt.substr(1)), "RTC_ATTEMPT"},
      {"native_session_id upper case", with(localConfig(), "native_session_id", std::string(32, 'A')),
       "RTC_LOCAL_IDENTITY"},
      {"source_generation 33 digits", with(localConfig(), "source_generation", std::string(33, '3')),
       "RTC_LOCAL_IDENTITY"},
      {"equal native ids", with(localConfig(), "player_native_id", "host-native"), "RTC_LOCAL_IDENTITY"},
      {"native id with a TAB", with(localConfig(), "host_native_id", "host\tnative"), "RTC_LOCAL_IDENTITY"},
      {"native id with DEL", with(localConfig(), "player_native_id", "player\x7f"), "RTC_LOCAL_IDENTITY"},
      {"native id of 257 bytes", with(localConfig(), "host_native_id", std::string(257, 'h')), "RTC_LOCAL_IDENTITY"},
      {"empty native id", with(localConfig(), "player_native_id", ""), "RTC_LOCAL_IDENTITY"},
      {"native id with a UTF-8 letter", with(localConfig(), "host_native_id", "h\xC3\xB4te"), "ok"},
      {"equal fingerprints", with(localConfig(), "player_fingerprint", std::string(64, 'a')), "RTC_LOCAL_IDENTITY"},
      {"upper-case fingerprint", with(localConfig(), "host_fingerprint", std::string(64, 'A')), "RTC_LOCAL_IDENTITY"},
      {"one ICE server", with(localConfig(), "ice_servers", Json::array({Json{{"urls", "stun:stun.example.org"}}})),
       "RTC_LOCAL_NETWORK"},
      {"ice_servers not an array", with(localConfig(), "ice_servers", Json::object()), "RTC_LOCAL_NETWORK"},
      {"relay only", with(localConfig(), "relay_only", true), "RTC_LOCAL_NETWORK"},
      {"16 local addresses", with(localConfig(), "local_addresses", addresses(16)), "ok"},
      {"17 local addresses", with(localConfig(), "local_addresses", addresses(17)), "RTC_LOCAL_NETWORK"},
      {"no local address", with(localConfig(), "local_addresses", Json::array()), "RTC_LOCAL_NETWORK"},
      {"address with a space", with(localConfig(), "local_addresses", {"10.0.0.1 "}), "RTC_LOCAL_NETWORK"},
      {"peer address with LF", with(localConfig(), "peer_addresses", {"10.0.0.1\n"}), "RTC_LOCAL_NETWORK"},
      {"peer address with TAB", with(localConfig(), "peer_addresses", {"10.0.\t1"}), "RTC_LOCAL_NETWORK"},
      {"address of 129 bytes", with(localConfig(), "peer_addresses", {std::string(129, 'a')}), "RTC_LOCAL_NETWORK"},
      {"empty address", with(localConfig(), "peer_addresses", {""}), "RTC_LOCAL_NETWORK"},
      {"room_id null", with(localConfig(), "room_id", nullptr), "RTC_LOCAL_ISSUER"},
      {"access_request_id", with(localConfig(), "access_request_id", kAttempt), "RTC_LOCAL_ISSUER"},
      {"pairing_generation", with(localConfig(), "pairing_generation", 1), "RTC_LOCAL_ISSUER"},
      {"profile", with(localConfig(), "profile", Json::object()), "RTC_SCHEMA"},
      // The JSON library's own errors: a required member missing, or read as the wrong type.
      {"ice_servers absent", without(localConfig(), "ice_servers"), "json"},
      {"peer_addresses absent", without(localConfig(), "peer_addresses"), "json"},
      {"relay_only as text", with(localConfig(), "relay_only", "false"), "json"},
      {"native_session_id a number", with(localConfig(), "native_session_id", 1), "json"},
      {"connection_kind a number", with(localConfig(), "connection_kind", 1), "json"},
      {"not an object", Json::array(), "RTC_CONNECTION_KIND"},
      // Two faults: the earlier one in the order of the checks is reported.
      {"attempt and profile", with(with(localConfig(), "profile", "x"), "attempt_id", "x"), "RTC_ATTEMPT"},
      {"issuer and relay", with(with(localConfig(), "room_id", "r"), "relay_only", true), "RTC_LOCAL_NETWORK"},
      {"fingerprint and native id", with(with(localConfig(), "host_fingerprint", "x"), "player_native_id", ""),
       "RTC_LOCAL_IDENTITY"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of([&] { local_config(c.configuration); }), c.expected) << c.name;
}

TEST(LocalConfig, ConnectionKind) {
  EXPECT_TRUE(local_connection(localConfig()));
  EXPECT_FALSE(local_connection(Json::object()));
  EXPECT_FALSE(local_connection(Json{{"connection_kind", "internet"}}));
  EXPECT_EQ(code_of([] { local_connection(Json{{"connection_kind", "Local"}}); }), "RTC_CONNECTION_KIND");
}

TEST(LocalConfig, AttemptId) {
  EXPECT_EQ(attempt_id(localConfig()), kAttempt);
  // Dashes go only from an internet access request id.
  const Json internet{{"access_request_id", "01234567-89ab-cdef-0123-456789abcdef"}};
  EXPECT_EQ(attempt_id(internet), kAttempt);
  EXPECT_EQ(attempt_id(with(internet, "connection_kind", "internet")), kAttempt);
  struct Case {
    const char* name;
    Json configuration;
    const char* expected;
  };
  const Case cases[] = {
      {"internet upper-case UUID", Json{{"access_request_id", "01234567-89AB-CDEF-0123-456789ABCDEF"}}, "RTC_ATTEMPT"},
      {"internet short UUID", Json{{"access_request_id", "01234567-89ab-cdef-0123-456789abcde"}}, "RTC_ATTEMPT"},
      {"internet reads no attempt_id", Json{{"attempt_id", kAttempt}}, "json"},
      {"local reads no access_request_id",
       Json{{"connection_kind", "local"}, {"access_request_id", "01234567-89ab-cdef-0123-456789abcdef"}}, "json"},
      {"local with dashes", with(localConfig(), "attempt_id", "01234567-89ab-cdef-0123-456789abcdef"), "RTC_ATTEMPT"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of([&] { attempt_id(c.configuration); }), c.expected) << c.name;
}

}  // namespace
}  // namespace zyl::internet::webrtc
