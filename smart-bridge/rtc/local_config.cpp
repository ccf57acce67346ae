#include "smart-bridge/rtc/local_config.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace zyl::internet::webrtc {

using platform::Json;

namespace {

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

const std::string& text(const Json& object, std::string_view name) {
  return object.at(name).get_ref<const std::string&>();
}

bool lowerHex(std::string_view value, std::size_t length) {
  return value.size() == length && std::all_of(value.begin(), value.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// 1..256 bytes, none below 0x20 and no 0x7F; bytes of UTF-8 letters pass.
bool nativeText(std::string_view value) {
  return !value.empty() && value.size() <= 256 && std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool addresses(const Json& list) {
  if (!list.is_array() || list.empty() || list.size() > 16) return false;
  return std::all_of(list.begin(), list.end(), [](const Json& entry) {
    const auto& address = entry.get_ref<const std::string&>();
    return !address.empty() && address.size() <= 128 && address.find_first_of("\r\n\t ") == std::string::npos;
  });
}

void identity(const Json& configuration) {
  for (const char* name : {"native_session_id", "native_authorization_generation", "source_generation"})
    if (!lowerHex(text(configuration, name), 32)) refuse("RTC_LOCAL_IDENTITY");
  const auto& hostNative = text(configuration, "host_native_id");
  if (!nativeText(hostNative)) refuse("RTC_LOCAL_IDENTITY");
  const auto& playerNative = text(configuration, "player_native_id");
  if (!nativeText(playerNative) || playerNative == hostNative) refuse("RTC_LOCAL_IDENTITY");
  const auto& hostKey = text(configuration, "host_fingerprint");
  if (!lowerHex(hostKey, 64)) refuse("RTC_LOCAL_IDENTITY");
  const auto& playerKey = text(configuration, "player_fingerprint");
  if (!lowerHex(playerKey, 64) || playerKey == hostKey) refuse("RTC_LOCAL_IDENTITY");
}

void network(const Json& configuration) {
  const Json& servers = configuration.at("ice_servers");
  if (!servers.is_array() || !servers.empty()) refuse("RTC_LOCAL_NETWORK");
  if (configuration.contains("relay_only") && configuration.at("relay_only").get<bool>()) refuse("RTC_LOCAL_NETWORK");
  if (!addresses(configuration.at("local_addresses"))) refuse("RTC_LOCAL_NETWORK");
  if (!addresses(configuration.at("peer_addresses"))) refuse("RTC_LOCAL_NETWORK");
}

}  // namespace

bool local_connection(const Json& configuration) {
  if (!configuration.contains("connection_kind")) return false;
  const auto& kind = text(configuration, "connection_kind");
  if (kind == "local") return true;
  if (kind == "internet") return false;
  refuse("RTC_CONNECTION_KIND");
}

std::string attempt_id(const Json& configuration) {
  std::string id;
  if (local_connection(configuration)) {
    id = text(configuration, "attempt_id");
  } else {
    id = text(configuration, "access_request_id");
    std::erase(id, '-');
  }
  if (!lowerHex(id, 32)) refuse("RTC_ATTEMPT");
  return id;
}

void local_config(const Json& configuration) {
  if (!local_connection(configuration)) refuse("RTC_CONNECTION_KIND");
  attempt_id(configuration);
  identity(configuration);
  network(configuration);
  for (const char* issuer : {"access_request_id", "room_id", "host_device_id", "player_device_id", "pairing_generation"})
    if (configuration.contains(issuer)) refuse("RTC_LOCAL_ISSUER");
  if (configuration.contains("profile")) refuse("RTC_SCHEMA");
}

}  // namespace zyl::internet::webrtc
