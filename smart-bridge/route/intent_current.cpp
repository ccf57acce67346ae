#include "smart-bridge/route/intent_current.hpp"

#include <chrono>

#include "smart-bridge/route/peer_readiness.hpp"

namespace zyl::internet {

using platform::Json;

namespace {

constexpr std::size_t kPairingLimit = 256;

bool member_is(const Json& object, const char* key, const Json& expected) {
  const auto found = object.find(key);
  return found != object.end() && *found == expected;
}

bool lists_pairing(const StreamIntent& intent, const Json& pairings) {
  if (!pairings.is_array() || pairings.size() > kPairingLimit) return false;
  for (const Json& entry : pairings) {
    if (!entry.is_object()) continue;
    if (member_is(entry, "id", intent.pairing_id) && member_is(entry, "target_id", intent.host_id) &&
        member_is(entry, "requester_id", intent.player_id) && member_is(entry, "generation", intent.generation) &&
        member_is(entry, "revoked_at", nullptr) && member_is(entry, "internet_enabled", true))
      return true;
  }
  return false;
}

}  // namespace

bool current(const StreamIntent& intent, Role role, const Snapshot& snapshot, const Device& peer,
             const Json& pairings) {
  using namespace std::chrono_literals;
  if (snapshot.status != 2 || platform::monotonicNow() - snapshot.last_good_contact >= 45s) return false;
  if (role == Role::host && !snapshot.enabled) return false;
  if (!peer.host_initiated_requests || !peer.internet_allowed) return false;

  const bool host = role == Role::host;
  const std::string& own_id = host ? intent.host_id : intent.player_id;
  const std::string& other_id = host ? intent.player_id : intent.host_id;
  const std::string& own_native = host ? intent.host_native_id : intent.player_native_id;
  const std::string& other_native = host ? intent.player_native_id : intent.host_native_id;
  const std::string& own_fingerprint = host ? intent.host_fingerprint : intent.player_fingerprint;
  const std::string& other_fingerprint = host ? intent.player_fingerprint : intent.host_fingerprint;
  if (snapshot.device_id != own_id || peer.id != other_id || snapshot.native_id != own_native ||
      peer.native_id != other_native || snapshot.fingerprint != own_fingerprint ||
      peer.fingerprint != other_fingerprint)
    return false;

  if (!pilot::ready_native_peer(role, peer)) return false;
  return lists_pairing(intent, pairings);
}

}  // namespace zyl::internet
