/*
 * Turns the session's JSON document into checked settings. read_peer_document() covers the general
 * part, while the format, ICE and relay readers each take their own section from the same
 * document. A broken rule throws invalid_argument with the error code as its text; a missing key
 * or wrong type met through at() or get() surfaces as the JSON library's own exception. bounded()
 * and event_text() apply size limits to text coming in and going out.
 */
#include "webrtc-peer/peer_document.hpp"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "smart-bridge/rtc/binding_checks.hpp"
#include "smart-bridge/rtc/local_config.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

constexpr std::int64_t kLargestPositive = std::numeric_limits<std::int32_t>::max();

// SDP is line-based, so a line break inside a format parameter could begin a line of its own.
bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

VideoFormat video_format(const Json& entry) {
  // Must precede the lookups below: operator[] on a const Json does not check that the key exists.
  fields(entry, {"name", "parameters"});
  const Json& name = entry["name"];
  if (!name.is_string()) refuse("RTC_FORMATS");
  VideoFormat format{name.get<std::string>(), {}};
  // The match is exact, so "h264" is refused.
  if (format.name != "H264" && format.name != "H265" && format.name != "AV1") refuse("RTC_FORMATS");
  const Json& parameters = entry["parameters"];
  if (!parameters.is_object() || parameters.size() > 16) refuse("RTC_FORMATS");
  for (const auto& [key, value] : parameters.items()) {
    if (!value.is_string()) refuse("RTC_FORMATS");
    const auto& text = value.get_ref<const std::string&>();
    if (key.empty() || key.size() > 64 || text.size() > 128 || has_line_break(key) ||
        has_line_break(text)) {
      refuse("RTC_FORMATS");
    }
    format.parameters.emplace(key, text);
  }
  return format;
}

// Looks only at the length and a lower-case scheme: "turn:" plus a host passes, "TURN:" does not,
// and the rest is not parsed.
bool ice_url(std::string_view url) {
  if (url.size() > 2048) return false;
  for (std::string_view scheme : {"stun:", "stuns:", "turn:", "turns:"}) {
    if (url.starts_with(scheme)) return true;
  }
  return false;
}

IceServer ice_server(const Json& entry) {
  const Json& urls = entry.at("urls");
  if (!urls.is_array()) {
    urls.get<std::vector<std::string>>();  // the JSON library's type error
  }
  if (urls.empty() || urls.size() > 32) refuse("RTC_ICE_CONFIG");
  IceServer server;
  for (const Json& url : urls) {
    server.urls.push_back(url.get<std::string>());
    if (!ice_url(server.urls.back())) refuse("RTC_ICE_CONFIG");
  }
  // The default stands in only for an absent key, as with a STUN server that needs no login; a
  // value that is not a string throws.
  server.username = entry.value("username", std::string());
  server.credential = entry.value("credential", std::string());
  if (server.username.size() > 512 || server.credential.size() > 1024) refuse("RTC_ICE_CONFIG");
  return server;
}

}  // namespace

// The order of the checks decides which error is reported: with both an unknown role and a bad
// remaining_ms, the latter is reported.
PeerDocument read_peer_document(const Json& document, bool required_callbacks) {
  PeerDocument peer;
  const auto role = document.at("role").get<std::string>();
  peer.is_sign_in = windows_sign_in(document);
  // At most two minutes; the Peer constructor turns this into its deadline.
  peer.remaining = std::chrono::milliseconds(number(document, "remaining_ms", 1, 120'000));
  if ((role != "host" && role != "player") || !required_callbacks) refuse("RTC_CONFIG");
  peer.is_host = role == "host";
  if (document.contains("profile")) refuse("RTC_SCHEMA");
  number(document, "transport_epoch", 1, kLargestPositive);
  peer.local = local_connection(document);
  if (peer.local) {
    local_config(document);
  } else {
    number(document, "pairing_generation", 1, kLargestPositive);
    // Every channel's metadata names the room and both devices: a document
    // without them would fail only once the first channel opens.
    for (const char* key : {"room_id", "host_device_id", "player_device_id"})
      if (!document.contains(key)) refuse("RTC_SCHEMA");
  }
  peer.attempt_id = attempt_id(document);
  peer.media = Media::parse(document.at("media"));
  // Read when the binding is applied; the same holds for it.
  if (const auto android_tv = document.find("android_tv"); android_tv != document.end() && !android_tv->is_boolean())
    refuse("RTC_SCHEMA");
  return peer;
}

std::vector<VideoFormat> video_formats(const Json& document) {
  const auto entries = document.find("video_formats");
  // Between 1 and 16 formats are required, whereas ice_servers() accepts an empty list. Both keep
  // the document's order.
  if (entries == document.end() || !entries->is_array() || entries->empty() || entries->size() > 16) {
    refuse("RTC_FORMATS");
  }
  std::vector<VideoFormat> formats;
  for (const Json& entry : *entries) formats.push_back(video_format(entry));
  return formats;
}

std::vector<IceServer> ice_servers(const Json& document) {
  const auto entries = document.find("ice_servers");
  if (entries == document.end() || !entries->is_array() || entries->size() > 32) refuse("RTC_ICE_CONFIG");
  std::vector<IceServer> servers;
  for (const Json& entry : *entries) servers.push_back(ice_server(entry));
  return servers;
}

bool relay_only(const Json& document) { return document.value("relay_only", false); }

std::string bounded(const char* text, std::size_t maximum) {
  if (text == nullptr) refuse("RTC_STRING");
  // The extra byte leaves room for the NUL. With a maximum of 3, "abc" has its NUL at index 3 and
  // passes; "abcd" has none in the four bytes searched and is refused.
  const void* end = std::memchr(text, '\0', maximum + 1);
  // memchr may stop early, so it never reads past the terminating NUL.
  if (end == nullptr || end == text) refuse("RTC_STRING");
  return std::string(text, static_cast<const char*>(end));
}

std::string event_text(const Json& event, bool local) {
  auto text = platform::writeJsonWithLeading(event, {"event"});
  // Measured in bytes of the finished text, and a text exactly at the limit passes. When a posted
  // task emits a longer event, the throw ends the session through post().
  if (text.size() > (local ? kLocalEventLimit : kInternetEventLimit)) refuse("RTC_EVENT_LIMIT");
  return text;
}

}  // namespace zyl::internet::webrtc
