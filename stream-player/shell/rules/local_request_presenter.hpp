#pragma once
// Which pending local request opens the trusted devices window next. Keys
// are "Host:" or "Player:" followed by a request id; the host's come first
// (its local access requests, then its desktop-session requests). Pure
// functions; any thread.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-host/secure-control/local_pending.hpp"

namespace zyl::player {

struct LocalRequestKeys {
  std::vector<std::string> host;
  std::vector<std::string> player;
};
LocalRequestKeys localRequestKeys(const std::vector<host::ZYLLocalPending>& hostPending,
                                  const std::vector<platform::Json>& hostSessions,
                                  const std::vector<host::ZYLLocalPending>& playerPending);

struct LocalPresentation {
  std::string role;  // "Host" or "Player": the window to open automatically
  std::string key;   // marked seen once it opened
  friend bool operator==(const LocalPresentation&, const LocalPresentation&) = default;
};
// Prunes `seen` to the keys still pending and picks the role with an unseen
// key, the host first; none when every key is seen or a visible window of
// the other role (`visible`: its identifier, "" for none; nothing when no
// window is visible) must be left alone.
std::optional<LocalPresentation> nextLocalPresentation(std::set<std::string>& seen, const LocalRequestKeys& keys,
                                                       const std::optional<std::string>& visible);

}  // namespace zyl::player
