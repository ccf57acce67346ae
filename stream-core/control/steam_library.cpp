/*
 * Sends a one-line command for the game list or for one cover, then checks the reply member by
 * member before handing data on. The two replies are treated differently: the list drops single
 * bad entries and keeps the rest, while a malformed cover reply throws. Size limits apply to the
 * reply, the Base64 text and the decoded image in turn.
 */
#include "stream-core/control/steam_library.hpp"

#include <algorithm>

#include "platform/base64.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core::ZYLControlClient {
namespace {

constexpr std::int64_t kGamesReplyLimit = 300'000;
constexpr std::int64_t kArtworkReplyLimit = 750'000;
constexpr std::size_t kMostGames = 500;
constexpr std::size_t kLongestImageText = 749'900;
constexpr std::size_t kLargestImage = 600'000;

// Returns nothing for an unusable entry, so the caller can skip it. The id must be text: "570" is
// accepted, the number 570 is not. A mistyped hasArtwork merely reads as false.
std::optional<ZYLSteamGame> gameFrom(const platform::Json& entry) {
  const auto id = entry.find("id");
  const auto title = entry.find("title");
  const auto artwork = entry.find("hasArtwork");
  if (id == entry.end() || !id->is_string() || !isSteamAppNumber(id->get_ref<const std::string&>()))
    return std::nullopt;
  if (title == entry.end() || !title->is_string() || title->get_ref<const std::string&>().empty()) return std::nullopt;
  return ZYLSteamGame{id->get<std::string>(), title->get<std::string>(),
                      artwork != entry.end() && artwork->is_boolean() && artwork->get<bool>()};
}

}  // namespace

std::vector<ZYLSteamGame> steamGames(const ZYLDiscoveredHost& host, std::string_view receiverID,
                                     const ZYLDeviceIdentity& identity, std::shared_ptr<ZYLTrustStore> trustStore) {
  const auto reply = hostCommand(host, receiverID, {{"command", "steamGames"}}, kGamesReplyLimit, identity,
                                 std::move(trustStore));
  const auto status = reply.find("status");
  if (status == reply.end() || !status->is_string() || status->get_ref<const std::string&>() != "ok")
    throw ZYLControlError::rejected(0, "Steam library unavailable");

  // A missing or malformed "games" member yields this empty list, not an error, once the status is
  // "ok".
  std::vector<ZYLSteamGame> games;
  const auto entries = reply.find("games");
  // One element that is not an object spoils the whole list.
  if (entries == reply.end() || !entries->is_array() ||
      !std::all_of(entries->begin(), entries->end(), [](const platform::Json& e) { return e.is_object(); }))
    return games;
  // The limit counts entries looked at, not games kept: with 20 bad ones among the first 500, at
  // most 480 are returned and entry 501 is not tried.
  const auto considered = std::min(entries->size(), kMostGames);
  for (std::size_t i = 0; i < considered; ++i)
    if (auto game = gameFrom((*entries)[i])) games.push_back(std::move(*game));
  return games;
}

std::optional<platform::Bytes> steamArtwork(const ZYLDiscoveredHost& host, std::string_view receiverID,
                                            std::string_view appID, const ZYLDeviceIdentity& identity,
                                            std::shared_ptr<ZYLTrustStore> trustStore) {
  if (!isSteamAppNumber(appID)) throw ZYLControlError::invalidRequest();
  const auto reply = hostCommand(host, receiverID, {{"command", "steamArtwork"}, {"appId", std::string(appID)}},
                                 kArtworkReplyLimit, identity, std::move(trustStore));
  return decodeSteamArtwork(reply);
}

std::optional<platform::Bytes> decodeSteamArtwork(const platform::Json& reply) {
  // A reply that is not an object takes the end iterator, so it fails the next test like a missing
  // status.
  const auto status = reply.is_object() ? reply.find("status") : reply.end();
  if (status == reply.end() || !status->is_string()) throw ZYLControlError::invalidResponse();
  // Any other status text means no cover, which is a normal outcome.
  if (status->get_ref<const std::string&>() != "ok") return std::nullopt;
  const auto image = reply.find("image");
  // The length is checked before decoding, so oversized text costs no decoding work.
  if (image == reply.end() || !image->is_string() || image->get_ref<const std::string&>().size() > kLongestImageText)
    throw ZYLControlError::invalidResponse();
  auto bytes = platform::base64Decode(image->get_ref<const std::string&>());
  if (!bytes || bytes->empty() || bytes->size() > kLargestImage) throw ZYLControlError::invalidResponse();
  return std::move(*bytes);
}

}  // namespace zyl::core::ZYLControlClient
