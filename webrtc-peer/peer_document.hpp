#pragma once
// The configuration document a peer is created from, and the other texts that
// cross the library's boundary: bounded C strings and event envelopes. Pure
// functions; any thread. Linked into libzyl_webrtc and into its tests.
//
// Refusals are std::invalid_argument carrying one upper-case code. A member
// that is missing or of the wrong JSON type where the rules name no code is
// the JSON library's own error.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::internet::webrtc {

// What a peer keeps of its document besides the document itself.
struct PeerDocument {
  bool is_host = false;
  bool is_sign_in = false;
  std::chrono::milliseconds remaining{0};
  bool local = false;
  std::string attempt_id;
  Media media;
};

// The construction checks, first failure wins: "role" (missing: JSON error),
// "windows_sign_in", "remaining_ms" 1..120000; a role other than "host" or
// "player" or a missing required callback ("RTC_CONFIG"); a "profile"
// ("RTC_SCHEMA"); "transport_epoch"; the local block, or the internet
// "pairing_generation" and the presence of "room_id", "host_device_id" and
// "player_device_id" ("RTC_SCHEMA"); the attempt id; the media record; an
// "android_tv" that is not a boolean ("RTC_SCHEMA").
PeerDocument read_peer_document(const platform::Json& document, bool required_callbacks);

struct VideoFormat {
  std::string name;  // "H264", "H265" or "AV1"
  std::map<std::string, std::string> parameters;
};

// "video_formats": 1..16 entries of exactly {"name", "parameters"}
// ("RTC_SCHEMA"); names and parameters as "RTC_FORMATS" allows.
std::vector<VideoFormat> video_formats(const platform::Json& document);

struct IceServer {
  std::vector<std::string> urls;
  std::string username;
  std::string credential;
};

// "ice_servers": at most 32 entries, each 1..32 stun/stuns/turn/turns URLs
// and bounded credentials ("RTC_ICE_CONFIG").
std::vector<IceServer> ice_servers(const platform::Json& document);

// "relay_only", false when absent.
bool relay_only(const platform::Json& document);

// The text before the NUL of a C string of 1..maximum bytes, else
// "RTC_STRING". Reads at most maximum + 1 bytes.
std::string bounded(const char* text, std::size_t maximum);

// Events are at most this long on an internet and on a local connection.
inline constexpr std::size_t kInternetEventLimit = 65'536;
inline constexpr std::size_t kLocalEventLimit = 1'048'576;

// One event as the host receives it: compact, "event" first, strict UTF-8
// (else platform::JsonError); longer than the connection's limit is
// "RTC_EVENT_LIMIT".
std::string event_text(const platform::Json& event, bool local);

}  // namespace zyl::internet::webrtc
