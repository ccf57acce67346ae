#pragma once
// One request the host makes of a player on the local network ("requestPairing",
// "requestFirstStream" or "requestStream"), and the follow-ups that reuse its
// id and nonce: polls, the commit and the cancel. Every round trip is one
// ZYLLocalExchange pinned to the player's key, so it blocks its caller for
// up to about 18 s; call it off the main thread. A plain value; any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "stream-host/desktop/desktop_display_geometry.hpp"

namespace zyl::host {

// The player a request goes to, and who asks.
struct LocalPlayer {
  std::string address;  // dotted IPv4
  std::uint16_t port = 0;
  std::string hostID;  // the host store's own id, sent as "initiatorId"
  std::string id;      // the player's id
  std::string key;     // the player's key fingerprint; every envelope is pinned to it
};

class LocalPlayerRequest {
 public:
  // A new request with a fresh id and nonce.
  static LocalPlayerRequest fresh(LocalPlayer player, bool firstStream);
  // A request already sent under that id and nonce.
  LocalPlayerRequest(LocalPlayer player, std::string requestId, std::string nonce, bool firstStream);

  const std::string& requestId() const { return requestId_; }
  const std::string& nonce() const { return nonce_; }
  bool firstStream() const { return firstStream_; }

  // Sends `command` under this request's id and nonce with the command's own
  // members, and returns the player's checked reply. The exchange's errors
  // pass through.
  platform::Json send(std::string_view command, const platform::Json& members,
                      const smart::ZYLSmartFence& fence) const;
  // Withdraws the request at the player: "cancelFirstStream" for a first
  // stream, else "cancelPairing", through a fence of its own so that it goes
  // out after the caller's closed. Its reply and any failure are ignored.
  void cancel() const noexcept;

 private:
  LocalPlayer player_;
  std::string requestId_;
  std::string nonce_;
  bool firstStream_ = false;
};

// The reply's "state" word; empty when it has none.
std::string localReplyState(const platform::Json& reply);
// "sourceId", "sourceGeneration", "sourceName", "sourceWidth" and
// "sourceHeight" of the display a stream would show.
platform::Json localSourceMembers(const DesktopDisplayGeometry& source);

}  // namespace zyl::host
