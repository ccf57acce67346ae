/*
 * Builds the key under which an auto-join choice is stored, reading the client's data and changing
 * nothing. The overload for a computer turns the catalog id into a device id, finds that device in
 * the client's current list and hands it to the overload for a device, which walks the snapshot's
 * pairings. The snapshot is untyped JSON, so each field is tested for presence and type before its
 * text is read; a mismatch skips the pairing or gives no key.
 */
#include "platform/text.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

using platform::Json;

namespace {

constexpr std::size_t kInternetPrefixCharacters = 9;  // "internet:"

// 8-4-4-4-12 hexadecimal digits, either case.
bool isUUIDText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    // The hyphens follow from the group lengths: 8, then 8 + 1 + 4 = 13, 18 and 23.
    if (index == 8 || index == 13 || index == 18 || index == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

bool isTextEqual(const Json& object, std::string_view key, std::string_view expected) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

// Both texts and equal, or both missing.
bool sameRequester(const Json& pairing, const Json& snapshot) {
  const auto requester = pairing.find("requester_id");
  const auto device = snapshot.find("device_id");
  // One field missing on its own is a mismatch. A JSON null counts as present here and fails the
  // text test below.
  if (requester == pairing.end() || device == snapshot.end()) return requester == pairing.end() && device == snapshot.end();
  return requester->is_string() && device->is_string() && *requester == *device;
}

// A pairing without "revoked_at" is not live: the field must be there and hold null.
bool isLive(const Json& pairing) {
  const auto revoked = pairing.find("revoked_at");
  return revoked != pairing.end() && revoked->is_null();
}

}  // namespace

std::optional<std::string> PlayerWorkspace::internetJoinKey(const InternetDevice& device,
                                                            const InternetClient& internet) {
  if (!device.nativeCapabilities) return std::nullopt;
  const Json& snapshot = internet.snapshot;
  if (!snapshot.is_object()) return std::nullopt;
  const auto pairings = snapshot.find("pairings");
  if (pairings == snapshot.end() || !pairings->is_array()) return std::nullopt;
  // One entry that is no object voids the whole list, even when a matching pairing stands before
  // it.
  if (!std::all_of(pairings->begin(), pairings->end(), [](const Json& pairing) { return pairing.is_object(); }))
    return std::nullopt;
  for (const Json& pairing : *pairings) {
    if (!isTextEqual(pairing, "target_id", device.id) || !sameRequester(pairing, snapshot) || !isLive(pairing))
      continue;
    // The first live pairing decides, even when its id is unusable.
    const auto id = pairing.find("id");
    if (id == pairing.end() || !id->is_string() || !isUUIDText(id->get_ref<const std::string&>()))
      return std::nullopt;
    // A changed fingerprint or native id gives another key, so a choice stored under the old one
    // no longer applies. The id keeps its letter case, which therefore matters too.
    return id->get<std::string>() + ":" + device.fingerprint + ":" + device.nativeCapabilities->nativeID;
  }
  return std::nullopt;
}

std::optional<std::string> PlayerWorkspace::internetJoinKey(const PlayerComputer& computer,
                                                            const InternetClient& internet) {
  // The prefix is counted in characters but cut off by its size in bytes: "internet:7f" leaves
  // "7f". The view points into computer.id, not into the temporary prefix.
  const std::string prefix = platform::graphemePrefix(computer.id, kInternetPrefixCharacters);
  const std::string_view deviceID = std::string_view(computer.id).substr(prefix.size());
  const auto devices = internet.devices.current();
  for (const InternetDevice& device : *devices) {
    if (device.id == deviceID) return internetJoinKey(device, internet);
  }
  return std::nullopt;
}

}  // namespace zyl::player
