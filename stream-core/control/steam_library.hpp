#pragma once
// The Steam library of a desktop host, asked by a receiver over the host's
// control port with one-line JSON commands: the installed games and the
// cover art of one of them. Stateless functions; the network calls block
// the calling thread (never an I/O thread of the transport).
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-core/discovery/discovery_datagrams.hpp"

namespace zyl::core {

class ZYLDeviceIdentity;
class ZYLTrustStore;

// One installed game; identified by id.
struct ZYLSteamGame {
  std::string id;     // Steam application number: 1-10 digits, the first not 0
  std::string title;  // never empty
  bool hasArtwork = false;

  friend bool operator==(const ZYLSteamGame&, const ZYLSteamGame&) = default;
};

namespace ZYLControlClient {

// The host's games in the order it sent them: of its first 500 entries,
// those with a valid id and title. A reply whose "status" is not "ok" is
// ZYLControlError::rejected(0, "Steam library unavailable"). Failures of the
// transport, of the trust check and of the reply's JSON pass through.
std::vector<ZYLSteamGame> steamGames(const ZYLDiscoveredHost& host, std::string_view receiverID,
                                     const ZYLDeviceIdentity& identity, std::shared_ptr<ZYLTrustStore> trustStore);

// The cover art of one game (image bytes as the host sent them), or nothing
// when the host has none to give. A malformed appID is
// ZYLControlError::invalidRequest before anything opens.
std::optional<platform::Bytes> steamArtwork(const ZYLDiscoveredHost& host, std::string_view receiverID,
                                            std::string_view appID, const ZYLDeviceIdentity& identity,
                                            std::shared_ptr<ZYLTrustStore> trustStore);

// The image of a "steamArtwork" reply: nothing unless "status" is "ok",
// then strict Base64 text of at most 749,900 bytes decoding to 1-600,000
// bytes. Anything else is ZYLControlError::invalidResponse.
std::optional<platform::Bytes> decodeSteamArtwork(const platform::Json& reply);

}  // namespace ZYLControlClient
}  // namespace zyl::core
