/*
 * Turns pending local requests into role-prefixed keys and picks the role whose window should open
 * for them. localRequestKeys builds the two key lists; nextLocalPresentation compares them with
 * the caller's set of seen keys. That set only loses keys here, so the caller must add a key once
 * its window has opened, or the same request is picked again.
 */
#include "stream-player/shell/rules/local_request_presenter.hpp"

#include <algorithm>

#include "stream-player/shell/rules/trusted_devices_state.hpp"

namespace zyl::player {

LocalRequestKeys localRequestKeys(const std::vector<host::ZYLLocalPending>& hostPending,
                                  const std::vector<platform::Json>& hostSessions,
                                  const std::vector<host::ZYLLocalPending>& playerPending) {
  LocalRequestKeys keys;
  for (const auto& request : hostPending) keys.host.push_back("Host:" + request.requestId());
  for (const auto& session : hostSessions) {
    const auto id = session.find("requestId");
    // The end check comes first, so a missing entry is never dereferenced; a missing or non-string
    // id leaves the bare key "Host:".
    keys.host.push_back("Host:" + (id != session.end() && id->is_string() ? id->get<std::string>() : std::string()));
  }
  for (const auto& request : playerPending) keys.player.push_back("Player:" + request.requestId());
  return keys;
}

std::optional<LocalPresentation> nextLocalPresentation(std::set<std::string>& seen, const LocalRequestKeys& keys,
                                                       const std::optional<std::string>& visible) {
  auto listed = [&](const std::string& key) {
    return std::ranges::find(keys.host, key) != keys.host.end() ||
           std::ranges::find(keys.player, key) != keys.player.end();
  };
  // Pruning runs on every call, even one that returns nothing, so an id that goes away and comes
  // back counts as unseen again.
  std::erase_if(seen, [&](const std::string& key) { return !listed(key); });
  auto unseen = [&](const std::vector<std::string>& list) {
    return std::ranges::any_of(list, [&](const std::string& key) { return !seen.contains(key); });
  };
  const std::vector<std::string>* list = nullptr;
  std::string role;
  if (unseen(keys.host)) {
    list = &keys.host;
    role = "Host";
  } else if (unseen(keys.player)) {
    list = &keys.player;
    role = "Player";
  } else {
    return std::nullopt;
  }
  // An unseen host key settles the role before this test, so while another window blocks it the
  // player's requests wait too.
  if (visible && *visible != trustedIdentifier(role)) return std::nullopt;
  // The first key of the role is the request the window shows first.
  return LocalPresentation{role, list->front()};
}

}  // namespace zyl::player
