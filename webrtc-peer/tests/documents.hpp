/*
 * Builds the JSON configuration documents that the peer tests start from, one for a host reached
 * over the internet and one for a player on a local connection. Both take their media settings and
 * their single video format from the same two helpers, so they differ only in role, identity and
 * addressing. Each call returns a new value, so a test may erase or change members without
 * affecting another. The ids are fixed because tests compare them literally.
 */
#pragma once
// A valid internet and a valid local configuration document.
#include <string>

#include "platform/json.hpp"

namespace zyl::internet::webrtc::test {

// The codec and profile here must stay in step with h264(), which supplies the matching format.
inline platform::Json media() {
  return {{"width", 1920},        {"height", 1080},    {"fps", 60},          {"fps_mode", "normal"},
          {"bitrate_mbps", 20},   {"codec", "h264"},   {"codec_profile", "high"}, {"bit_depth", 8},
          {"chroma", "420"},      {"audio_codec", "opus"}, {"audio_channels", 2}, {"audio_sample_rate", 48000}};
}

// A high-profile H.264 format, as the granted "high" profile needs.
inline platform::Json h264() {
  return {{"name", "H264"},
          {"parameters", {{"profile-level-id", "640c1f"}, {"packetization-mode", "1"}, {"level-asymmetry-allowed", "1"}}}};
}

// Names the two ends by device id and has no connection_kind; the local document sets that member
// to "local".
inline platform::Json internet_document() {
  return {{"role", "host"},
          {"remaining_ms", 60000},
          {"transport_epoch", 1},
          {"pairing_generation", 1},
          {"access_request_id", "01234567-89ab-cdef-0123-456789abcdef"},
          {"room_id", "room-1"},
          {"host_device_id", "host-device"},
          {"player_device_id", "player-device"},
          {"media", media()},
          {"video_formats", {h264()}},
          {"ice_servers", platform::Json::array()}};
}

// Each id or fingerprint repeats its own digit or letter, so a mix-up shows in a comparison. Both
// address lists hold only loopback, and there are no ICE servers.
inline platform::Json local_document() {
  return {{"role", "player"},
          {"connection_kind", "local"},
          {"remaining_ms", 60000},
          {"transport_epoch", 1},
          {"attempt_id", "0123456789abcdef0123456789abcdef"},
          {"native_session_id", std::string(32, '1')},
          {"native_authorization_generation", std::string(32, '2')},
          {"source_generation", std::string(32, '3')},
          {"host_native_id", "host-native"},
          {"player_native_id", "player-native"},
          {"host_fingerprint", std::string(64, 'a')},
          {"player_fingerprint", std::string(64, 'b')},
          {"local_addresses", {"127.0.0.1"}},
          {"peer_addresses", {"127.0.0.1"}},
          {"media", media()},
          {"video_formats", {h264()}},
          {"ice_servers", platform::Json::array()}};
}

}  // namespace zyl::internet::webrtc::test
