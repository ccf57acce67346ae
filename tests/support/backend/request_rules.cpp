#include "tests/support/backend/request_rules.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <regex>
#include <set>

#include "platform/base64.hpp"
#include "tests/support/backend/backend_time.hpp"

namespace zyl::test::backend {

namespace {

using platform::Json;
using namespace std::chrono_literals;

constexpr std::array<std::uint8_t, 26> kP256Header{0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                                   0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                                   0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::set<std::string> word_set(const Json& words) {
  std::set<std::string> set;
  if (!words.is_array()) return set;
  for (const Json& word : words) {
    if (!word.is_string() || !set.insert(word.get<std::string>()).second) return {};
  }
  return set;
}

bool names(const Json& binding, const char* key, const BindingSide& host, const BindingSide& player,
           std::string BindingSide::*field) {
  const std::string base(key);
  return binding.at("host_" + base) == Json(host.*field) && binding.at("player_" + base) == Json(player.*field);
}

}  // namespace

bool exact_members(const Json& object, std::initializer_list<std::string_view> required,
                   std::initializer_list<std::string_view> optional) {
  if (!object.is_object()) return false;
  for (const std::string_view name : required)
    if (!object.contains(name)) return false;
  for (const auto& [name, value] : object.items()) {
    const auto among = [&name](std::initializer_list<std::string_view> list) {
      return std::find(list.begin(), list.end(), name) != list.end();
    };
    if (!among(required) && !among(optional)) return false;
  }
  return true;
}

bool lower_uuid(const Json& value) {
  static const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  return value.is_string() && std::regex_match(value.get<std::string>(), kUuid);
}

bool bounded_text(const Json& value, std::size_t limit) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return !text.empty() && text.size() <= limit && text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

bool known_platform(const Json& word) {
  static const std::set<std::string> kWords{"windows", "android", "macos", "linux", "ios"};
  return word.is_string() && kWords.contains(word.get<std::string>());
}

bool p256_public_key(const Json& text) {
  if (!text.is_string()) return false;
  const auto der = platform::base64Decode(text.get<std::string>());
  if (!der || der->size() != kP256Header.size() + 65 || !std::equal(kP256Header.begin(), kP256Header.end(), der->begin()) ||
      (*der)[kP256Header.size()] != 0x04)
    return false;
  // The header names the curve; the parse checks the point lies on it.
  const unsigned char* cursor = der->data();
  const std::unique_ptr<EVP_PKEY, FreeKey> key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der->size())));
  return key != nullptr && cursor == der->data() + der->size();
}

bool valid_scopes(const Json& scopes) {
  const std::set<std::string> set = word_set(scopes);
  return set.size() == scopes.size() && (set == std::set<std::string>{"audio", "screen"} ||
                                         set == std::set<std::string>{"audio", "input", "screen"} ||
                                         sign_in_scopes(scopes));
}

bool sign_in_scopes(const Json& scopes) {
  return scopes.is_array() && scopes.size() == 2 && word_set(scopes) == std::set<std::string>{"input", "screen"};
}

bool capabilities_fit(const Json& body, const std::string& kind, const std::string& native_id) {
  if (!exact_members(body, {"transport_version", "native_role", "native_id", "transport_engines",
                            "host_initiated_requests"}))
    return false;
  const Json& role = body["native_role"];
  const bool own_role = role == Json(kind) || (kind == "both" && (role == Json("host") || role == Json("player")));
  return body["transport_version"].is_number_integer() && body["transport_version"] == 12 && own_role &&
         !native_id.empty() && body["native_id"] == Json(native_id) &&
         body["transport_engines"] == Json::array({"libwebrtc"}) && body["host_initiated_requests"].is_boolean();
}

bool binding_fits(const Json& binding, const BindingTerms& terms) {
  const std::initializer_list<std::string_view> members{
      "access_request_id", "host_device_id", "player_device_id", "host_native_id",  "player_native_id",
      "host_fingerprint",  "player_fingerprint", "pairing_generation", "native_session_id",
      "native_authorization_generation", "source_generation", "rtc", "media", "scopes", "expires_at",
      "transport_engine", "session_lifetime"};
  if (!exact_members(binding, members, {"windows_sign_in"})) return false;
  if (binding.contains("windows_sign_in") != terms.sign_in) return false;
  if (terms.sign_in && binding["windows_sign_in"] != Json(true)) return false;
  if (binding["access_request_id"] != Json(terms.access_request_id) ||
      !names(binding, "device_id", terms.host, terms.player, &BindingSide::device_id) ||
      !names(binding, "native_id", terms.host, terms.player, &BindingSide::native_id) ||
      !names(binding, "fingerprint", terms.host, terms.player, &BindingSide::fingerprint))
    return false;
  if (!binding["pairing_generation"].is_number_integer() || binding["pairing_generation"] != terms.generation)
    return false;
  if (binding["transport_engine"] != Json("libwebrtc") || binding["transport_engine"] != Json(terms.transport_engine) ||
      binding["session_lifetime"] != Json("host_consent"))
    return false;
  const auto expires = bounded_text(binding["expires_at"], 160)
                           ? read_time(binding["expires_at"].get_ref<const std::string&>())
                           : std::nullopt;
  return expires && *expires > terms.now + 2s && *expires <= terms.now + 122s;
}

}  // namespace zyl::test::backend
