#include "webrtc-peer/channel_messages.hpp"

#include <algorithm>
#include <stdexcept>

#include "smart-bridge/rtc/local_config.hpp"
#include "webrtc-peer/channel_names.hpp"

namespace zyl::internet::webrtc {

using platform::Json;

namespace {

bool lower_hex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

Json stream_metadata(const Json& config, std::string_view kind, std::string_view stream_id, bool is_host) {
  Json document = {{"version", 3},
                   {"kind", kind},
                   {"id", stream_id},
                   {"transport_epoch", config.at("transport_epoch")}};
  if (local_connection(config)) {
    document["issuer"] = "local";
    for (const char* name : {"attempt_id", "native_session_id", "native_authorization_generation"}) {
      document[name] = config.at(name);
    }
    document["from"] = config.at(is_host ? "host_native_id" : "player_native_id");
    document["to"] = config.at(is_host ? "player_native_id" : "host_native_id");
  } else {
    for (const char* name : {"access_request_id", "room_id", "pairing_generation"}) document[name] = config.at(name);
    document["from"] = config.at(is_host ? "host_device_id" : "player_device_id");
    document["to"] = config.at(is_host ? "player_device_id" : "host_device_id");
  }
  return document;
}

Json expected_metadata(Json own) {
  std::swap(own.at("from"), own.at("to"));
  return own;
}

MetadataVerdict accept_metadata(const Json& expected, std::string_view message, bool input_packets) {
  if (input_packets && (message.empty() || message.front() != '{')) return MetadataVerdict::kIgnored;
  if (message.size() > kLargestMetadata) return MetadataVerdict::kMismatch;
  Json received;
  try {
    received = platform::parseJson(message);
  } catch (const platform::JsonError&) {
    return MetadataVerdict::kMismatch;
  }
  // The JSON library compares numbers by value across integer and floating kinds.
  return received == expected ? MetadataVerdict::kMatch : MetadataVerdict::kMismatch;
}

Json bootstrap_request(std::string_view message) {
  if (message.size() > kLargestBootstrapMessage) throw std::invalid_argument("RTC_BOOTSTRAP_LIMIT");
  auto request = platform::parseJson(message);
  if (request.at("op").get<std::string>() != "bound") return request;
  if (request.size() != 2 || !request.contains("binding_digest")) throw std::invalid_argument("RTC_SCHEMA");
  const auto& digest = request.at("binding_digest");
  if (!digest.is_string() || !lower_hex(digest.get_ref<const std::string&>(), 64)) {
    throw std::invalid_argument("RTC_SCHEMA");
  }
  return request;
}

bool valid_input_packet(std::string_view kind, const std::uint8_t* bytes, std::size_t length, bool at_host) {
  if (bytes == nullptr || length < kSmallestInputPacket || length > kLargestInputPacket) return false;
  if (kind == "input-ordered") return bytes[4] == 5;
  if (kind == "input") return bytes[4] == (at_host ? 3 : 4);
  return false;
}

}  // namespace zyl::internet::webrtc
