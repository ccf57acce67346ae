#include "smart-bridge/rtc/binding_checks.hpp"

#include <initializer_list>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "smart-bridge/rtc/local_config.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::internet::webrtc {

using platform::Json;

namespace {

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

// Equal values of the same kind: 5 and 5.0 are not the same member.
bool same(const Json& a, const Json& b) { return a == b && a.is_number_float() == b.is_number_float(); }

void matches(const Json& configuration, const Json& binding, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (!same(binding.at(name), configuration.at(name))) refuse("RTC_NATIVE_BINDING");
}

void localBinding(const Json& configuration, const Json& binding) {
  local_config(configuration);
  fields(binding,
         {"issuer", "version", "attempt_id", "host_native_id", "player_native_id", "host_fingerprint",
          "player_fingerprint", "native_session_id", "native_authorization_generation", "source_generation",
          "transport_engine", "session_lifetime", "rtc", "media", "scopes"},
         "windows_sign_in");
  if (binding.at("issuer") != "local") refuse("RTC_LOCAL_ISSUER");
  number(binding, "version", 1, 1);
  matches(configuration, binding,
          {"attempt_id", "host_native_id", "player_native_id", "host_fingerprint", "player_fingerprint",
           "native_session_id", "native_authorization_generation", "source_generation"});
}

void internetBinding(const Json& configuration, const Json& binding) {
  fields(binding,
         {"access_request_id", "host_device_id", "player_device_id", "host_native_id", "player_native_id",
          "host_fingerprint", "player_fingerprint", "pairing_generation", "native_session_id",
          "native_authorization_generation", "source_generation", "rtc", "media", "scopes", "expires_at",
          "transport_engine", "session_lifetime"},
         "windows_sign_in");
  matches(configuration, binding,
          {"access_request_id", "host_device_id", "player_device_id", "host_native_id", "player_native_id",
           "host_fingerprint", "player_fingerprint", "pairing_generation"});
}

}  // namespace

bool continuous_session(const Json& binding) {
  if (binding.at("transport_engine").get_ref<const std::string&>() != "libwebrtc")
    refuse("INTERNET_TRANSPORT_INVALID");
  if (binding.at("session_lifetime").get_ref<const std::string&>() != "host_consent") refuse("RTC_SESSION_LIFETIME");
  return true;
}

bool windows_sign_in(const Json& value) {
  if (!value.is_object()) return false;
  const auto flag = value.find("windows_sign_in");
  if (flag == value.end()) return false;
  if (*flag != true) refuse("RTC_SIGN_IN_PURPOSE");
  return true;
}

bool input_scope(const Json& scopes, bool sign_in) {
  if (!scopes.is_array()) refuse("RTC_SCOPES");
  std::set<std::string_view> granted;
  for (const Json& scope : scopes) {
    if (!scope.is_string() || !granted.insert(scope.get_ref<const std::string&>()).second) refuse("RTC_SCOPES");
  }
  using Set = std::set<std::string_view>;
  const bool allowed = sign_in ? granted == Set{"screen", "input"}
                               : granted == Set{"screen", "audio"} || granted == Set{"screen", "audio", "input"};
  if (!allowed) refuse("RTC_SCOPES");
  return granted.contains("input");
}

void issuer_binding(const Json& configuration, const Json& binding) {
  const bool sign_in = windows_sign_in(configuration);
  if (windows_sign_in(binding) != sign_in) refuse("RTC_SIGN_IN_PURPOSE");
  input_scope(binding.at("scopes"), sign_in);
  if (local_connection(configuration))
    localBinding(configuration, binding);
  else
    internetBinding(configuration, binding);
}

}  // namespace zyl::internet::webrtc
