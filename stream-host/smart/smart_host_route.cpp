/*
 * Reads an internet session's attempt snapshot once, at construction, and keeps the player's
 * identity and granted extras as fixed fields. Later peers are compared with those fields, while
 * liveness is read from a fresh snapshot each time. The bound intent and the set of presented
 * requests change afterwards and share one lock.
 */
#include "stream-host/smart/smart_host_route.hpp"

#include <limits>
#include <utility>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"

namespace zyl::host {
namespace {

using platform::Json;
namespace Wire = smart::DesktopWire;

constexpr std::size_t kLongestText = 128;
// The upper bound keeps the generation within a positive 32-bit signed integer, 2147483647,
// although it is stored in 64 bits.
constexpr std::int64_t kLargestGeneration = std::numeric_limits<std::int32_t>::max();

Json snapshotOf(const smart::ZYLSmartInternetSession& session) {
  return session.attempt()->call(Json{{"op", "snapshot"}});
}

}  // namespace

ZYLSmartHostRoute::ZYLSmartHostRoute(std::shared_ptr<smart::ZYLSmartInternetSession> session,
                                     std::shared_ptr<smart::ZYLSmartBroker> broker, std::string label)
    : session_(std::move(session)), broker_(std::move(broker)), label_(std::move(label)) {
  const Json snapshot = snapshotOf(*session_);
  // True when the key exists and holds an object, so the at() calls below cannot fail on a missing
  // key.
  const auto object = [&](const char* key) {
    const auto found = snapshot.find(key);
    return found != snapshot.end() && found->is_object();
  };
  if (!snapshot.is_object() || !object("config") || !object("rtc"))
    throw smart::ZYLSmartError("internet_host_identity", false, 0);
  const Json& config = snapshot.at("config");
  const auto role = config.find("role");
  if (role == config.end() || !role->is_string() || role->get<std::string>() != "host")
    throw smart::ZYLSmartError("internet_host_identity", false, 0);

  rtc_ = snapshot.at("rtc");
  // The result is unused: the call is made for its error, which leaves the constructor before any
  // identity is stored.
  smart::ZYLSmartJSON::checked(Json{{"op", "rtc_identity"}, {"rtc", rtc_}});

  access_ = Wire::text(snapshot, "access_request_id", kLongestText);
  peerID_ = Wire::text(config, "player_native_id", kLongestText);
  peerKey_ = Wire::text(config, "player_fingerprint", kLongestText);
  generation_ = static_cast<std::uint64_t>(Wire::integer(snapshot, "pairing_generation", 1, kLargestGeneration));

  // An absent list is asked as an empty one, which the services refuse.
  const auto scopes = snapshot.find("requested_scopes");
  const Json asked = scopes != snapshot.end() ? *scopes : Json::array();
  const Json input = smart::ZYLSmartJSON::checked(Json{{"op", "scopes"}, {"scopes", asked}});
  // Input is granted on a literal true alone; false or a non-boolean answer leaves the extras at 0
  // and the route is still built.
  extras_ = input.is_boolean() && input.get<bool>() ? Wire::kInputScope : 0;

  inputDevices_ = static_cast<int>(Wire::integer(snapshot, "input_devices", 0, 7));
}

// The stored fields are compared first, so a peer that differs is refused without asking the
// engine for a snapshot. The catch turns an error from the snapshot or the rtc comparison into
// false, which noexcept would otherwise make a termination.
bool ZYLSmartHostRoute::matches(const DesktopHostPeer& peer) const noexcept {
  try {
    if (peer.id != peerID_ || peer.fingerprint != peerKey_ || peer.epoch != generation_) return false;
    if (!peer.internet || peer.internet->access != access_ || peer.internet->extras != extras_) return false;
    if (peer.internet->rtc() != rtc_) return false;
    return liveAndReady();
  } catch (...) {
    return false;
  }
}

// A missing or non-boolean "live" or "ready" counts as false.
bool ZYLSmartHostRoute::liveAndReady() const {
  const Json snapshot = snapshotOf(*session_);
  if (!snapshot.is_object()) return false;
  const auto live = snapshot.find("live");
  if (live == snapshot.end() || !live->is_boolean() || !live->get<bool>()) return false;
  const auto ready = snapshot.find("ready");
  return ready != snapshot.end() && ready->is_boolean() && ready->get<bool>();
}

DesktopHostPeer ZYLSmartHostRoute::peer() const {
  DesktopHostPeer peer;
  peer.id = peerID_;
  peer.fingerprint = peerKey_;
  peer.address = "internet:" + access_;
  peer.epoch = generation_;
  peer.localAddress = "";
  peer.internet = DesktopInternetAuthority{access_, smart::ZYLSmartJSON::text(rtc_), extras_};
  // The lock covers the intent alone, because the other fields do not change after construction.
  const std::lock_guard hold(lock_);
  peer.intent = intent_;
  return peer;
}

void ZYLSmartHostRoute::bindIntent(const std::string& intent, const std::string& client) {
  const std::lock_guard hold(lock_);
  // An empty intent means unbound. After binding ("a", "x"), ("a", "x") passes again, but ("a",
  // "y") and ("b", "x") both throw and leave the first pair in place.
  if (!intent_.empty() && (intent != intent_ || client != intentClient_))
    throw smart::ZYLSmartError("request_conflict", false, 0);
  intent_ = intent;
  intentClient_ = client;
}

void ZYLSmartHostRoute::close() { session_->close(); }

std::string ZYLSmartHostRoute::intent() const {
  std::lock_guard guard(lock_);
  return intent_;
}

bool ZYLSmartHostRoute::presentOnce(const std::string& request) {
  std::lock_guard guard(lock_);
  // With an intent bound, the && stops before insert(), so the request is not recorded. Otherwise
  // insert().second is true the first time and false for a repeat.
  return intent_.empty() && presented_.insert(request).second;
}

}  // namespace zyl::host
