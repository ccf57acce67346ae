#include "smart-bridge/account/registration_text.hpp"

#include <algorithm>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-bridge/records/base64_text.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet {

using platform::Json;

namespace {

constexpr std::string_view kHeader = "ZYL Stream device-registration v1";

bool urlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

struct RoleLine {
  std::string role;
  const Json* entry;
};

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string registration_message(const Json& payload, const Json& challenge) {
  const std::string label = bounded(payload, "label", 160);
  const std::string platform = bounded(payload, "platform", 160);
  const std::string challenge_id = bounded(challenge, "challenge_id", 160);
  const std::string nonce = bounded(challenge, "nonce", 160);
  if (!uuid(challenge_id)) throw Error(true);
  if (nonce.size() != 43 || !std::all_of(nonce.begin(), nonce.end(), urlCharacter)) throw Error(true);

  const Json& roles = payload.at("roles");
  if (!roles.is_array() || roles.empty() || roles.size() > 2) throw Error(true);
  std::vector<RoleLine> sorted;
  for (const Json& entry : roles) sorted.push_back({bounded(entry, "role", 160), &entry});
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const RoleLine& a, const RoleLine& b) { return a.role < b.role; });

  std::string text;
  for (const std::string_view line : {kHeader, origin, std::string_view(challenge_id), std::string_view(nonce),
                                      std::string_view(platform)}) {
    text.append(line);
    text.push_back('\n');
  }
  text.append(base64(bytesOf(label)));

  std::set<std::string> seen_roles;
  std::set<std::string> seen_digests;
  for (const auto& [role, entry] : sorted) {
    if (role != "host" && role != "player") throw Error(true);
    const std::string native_id = bounded(*entry, "native_id", 128);
    if (native_id.find('\t') != std::string::npos) throw Error(true);
    const Bytes key = unbase64(bounded(*entry, "public_key", 2048));
    std::string digest = public_digest(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    if (!seen_roles.insert(role).second || !seen_digests.insert(digest).second) throw Error(true);
    text.push_back('\n');
    text.append(role).append("\t").append(native_id).append("\t").append(digest);
  }
  return text;
}

}  // namespace zyl::internet
