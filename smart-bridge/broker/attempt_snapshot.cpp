#include <chrono>

#include "smart-bridge/broker/mac_broker_runtime.hpp"
#include "smart-bridge/route/scope_vocabulary.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::internet::pilot {

using platform::Json;

namespace {

// The grant's ICE servers, every member kept, "urls" always an array.
Json iceServers(const Json& grant) {
  Json servers = Json::array();
  for (const Json& server : grant.at("iceServers")) {
    Json copy = server;
    if (copy.at("urls").is_string()) copy["urls"] = Json::array({copy["urls"]});
    servers.push_back(std::move(copy));
  }
  return servers;
}

Json configurationOf(const Route& route, std::uint16_t codec_mask) {
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(route.deadline - platform::monotonicNow());
  return Json{{"role", std::string(role_name(route.role))},
              {"remaining_ms", remaining.count()},
              {"access_request_id", route.access_request_id},
              {"room_id", route.room_id},
              {"pairing_generation", route.generation},
              {"transport_epoch", 1},
              {"host_device_id", route.host.device_id},
              {"player_device_id", route.player.device_id},
              {"host_native_id", route.host.native_id},
              {"player_native_id", route.player.native_id},
              {"host_fingerprint", route.host.fingerprint},
              {"player_fingerprint", route.player.fingerprint},
              {"ice_servers", iceServers(route.grant)},
              {"relay_only", false},
              {"media", webrtc::bootstrap_media_ceiling().json()},
              {"video_formats", webrtc::rtp_formats(codec_mask)}};
}

}  // namespace

Json MacBrokerRuntime::configuration() const { return configurationOf(snapshot(), codec_mask); }

Json MacBrokerRuntime::snapshot_json() const {
  const Route route = snapshot();
  const bool isLive = live();
  return Json{{"live", isLive},
              {"ready", isLive && identity_bound},
              {"established", isLive && continuous},
              {"active", permitted()},
              {"access_request_id", route.access_request_id},
              {"pairing_id", route.pairing_id},
              {"pairing_generation", route.generation},
              {"requested_scopes", scopes(route.scopes, false)},
              {"input_devices", route.input_devices},
              {"rtc", identity()},
              {"response", offer()},
              {"config", configurationOf(route, codec_mask)}};
}

}  // namespace zyl::internet::pilot
