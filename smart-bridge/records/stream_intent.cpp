#include "smart-bridge/records/stream_intent.hpp"

#include <array>
#include <chrono>
#include <limits>
#include <string_view>

#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/display_source.hpp"
#include "smart-bridge/records/timestamp.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet {

using platform::Json;

namespace {

constexpr std::array<std::string_view, 14> kMembers{
    "id",         "pairing_id",         "generation", "host_id",       "player_id",
    "host_native_id", "player_native_id", "host_fingerprint", "player_fingerprint", "source",
    "input_devices", "state",           "access_id",  "expires_at"};

constexpr std::array<std::string_view, 7> kStates{"pending",     "accepted",  "declined", "cancelled",
                                                  "expired",     "invalidated", "consumed"};

bool knownState(std::string_view state) {
  for (const auto known : kStates)
    if (state == known) return true;
  return false;
}

}  // namespace

StreamIntent StreamIntent::parse(const Json& json) {
  pilot::keys(json, kMembers);
  StreamIntent intent;
  intent.raw = json;
  intent.id = bounded(json, "id", 160);
  intent.pairing_id = bounded(json, "pairing_id", 160);
  intent.host_id = bounded(json, "host_id", 160);
  intent.player_id = bounded(json, "player_id", 160);
  intent.host_native_id = bounded(json, "host_native_id", 128);
  intent.player_native_id = bounded(json, "player_native_id", 128);
  intent.host_fingerprint = bounded(json, "host_fingerprint", 64);
  intent.player_fingerprint = bounded(json, "player_fingerprint", 64);
  intent.state = bounded(json, "state", 160);
  if (!json.at("access_id").is_null()) intent.access_id = bounded(json, "access_id", 160);
  intent.generation = pilot::integer(json, "generation", 1, std::numeric_limits<std::int32_t>::max());
  intent.input_devices = pilot::integer(json, "input_devices", 0, 7);
  intent.expires_at = timestamp(bounded(json, "expires_at", 160));
  intent.source = json.at("source");

  if (!uuid(intent.id) || !uuid(intent.pairing_id) || !uuid(intent.host_id) || !uuid(intent.player_id) ||
      intent.host_id == intent.player_id)
    throw Error(false);
  if (!pilot::native_id(intent.host_native_id) || !pilot::native_id(intent.player_native_id)) throw Error(false);
  if (!lower_hex(intent.host_fingerprint, 64) || !lower_hex(intent.player_fingerprint, 64)) throw Error(false);
  if (!intent.access_id.empty() && !uuid(intent.access_id)) throw Error(false);
  if (!knownState(intent.state) || !source::valid(intent.source)) throw Error(false);
  return intent;
}

bool StreamIntent::pending() const {
  if (state != "pending" && state != "accepted") return false;
  const platform::WallTime now = platform::wallNow();
  return now < expires_at && expires_at - now < std::chrono::seconds(123);
}

bool StreamIntent::same_binding(const StreamIntent& other) const {
  return id == other.id && pairing_id == other.pairing_id && generation == other.generation &&
         host_id == other.host_id && player_id == other.player_id && host_native_id == other.host_native_id &&
         player_native_id == other.player_native_id && host_fingerprint == other.host_fingerprint &&
         player_fingerprint == other.player_fingerprint && source == other.source &&
         input_devices == other.input_devices;
}

}  // namespace zyl::internet
