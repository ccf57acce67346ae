/*
 * Walks the snapshot's pairings in order and returns a copy of the first record that names the
 * peer on one side, this device on the other, and is live. The direction only swaps which id key
 * belongs to which side. A snapshot that is not an object, or has no pairings array, gives none.
 */
#include "stream-player/window/rules/live_pairing.hpp"

#include "stream-player/records/json_text.hpp"

namespace zyl::player {
namespace {

using platform::Json;

// The pairing's own side names the snapshot's device; both absent match too.
bool sameOwnID(const Json& pairing, const char* key, const Json& snapshot) {
  const auto* theirs = textAt(pairing, key);
  const auto* own = textAt(snapshot, "device_id");
  if (!theirs || !own) return !theirs && !own;
  return *theirs == *own;
}

// Both keys must be present: a record without "revoked_at" is not live, and neither is one whose
// "internet_enabled" is 1 rather than true.
bool live(const Json& pairing) {
  const auto revoked = pairing.find("revoked_at");
  const auto enabled = pairing.find("internet_enabled");
  return revoked != pairing.end() && revoked->is_null() && enabled != pairing.end() && enabled->is_boolean() &&
         enabled->get<bool>();
}

}  // namespace

std::optional<Json> livePairing(const Json& snapshot, StreamingRequestDirection direction, const std::string& peerID) {
  if (!snapshot.is_object()) return std::nullopt;
  const auto pairings = snapshot.find("pairings");
  if (pairings == snapshot.end() || !pairings->is_array()) return std::nullopt;
  const bool host = direction == StreamingRequestDirection::host;
  const char* peerKey = host ? "requester_id" : "target_id";
  const char* ownKey = host ? "target_id" : "requester_id";
  for (const auto& pairing : *pairings) {
    if (!pairing.is_object()) continue;
    const auto* peer = textAt(pairing, peerKey);
    if (peer && *peer == peerID && sameOwnID(pairing, ownKey, snapshot) && live(pairing)) return pairing;
  }
  return std::nullopt;
}

}  // namespace zyl::player
