#include "smart-bridge/account/device_activation.hpp"

#include <chrono>
#include <set>
#include <string_view>
#include <utility>

#include "platform/clock.hpp"
#include "smart-bridge/account/registration_text.hpp"
#include "smart-bridge/contract/engine_text.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/base64_text.hpp"
#include "smart-bridge/records/timestamp.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet {

using platform::Json;
using std::chrono::microseconds;

namespace {

constexpr microseconds kShortestChallenge{2'000'001};
constexpr microseconds kLongestChallenge{62'000'000};

// Every account call waits here; a stop between calls ends the exchange.
template <typename Call>
Json ask(std::stop_token stop, Call call) {
  if (stop.stop_requested()) throw Error(false);
  return call().get();
}

std::string_view text(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The one device of `kind` in the reply, checked against the role it must describe.
const Json& matchedDevice(const Json& devices, const std::string& kind, const std::string& platform,
                          const std::string& digest, std::set<std::string>& used_ids) {
  const Json* match = nullptr;
  for (const Json& device : devices) {
    if (bounded(device, "kind", 160) != kind) continue;
    if (match != nullptr) throw Error(true);
    match = &device;
  }
  if (match == nullptr) throw Error(true);
  const std::string id = bounded(*match, "id", 160);
  if (bounded(*match, "platform", 160) != platform || bounded(*match, "fingerprint", 64) != digest || !uuid(id) ||
      !used_ids.insert(id).second)
    throw Error(true);
  return *match;
}

}  // namespace

Json activate_installation(const std::vector<std::shared_ptr<Client>>& accounts, const std::string& label,
                           const std::string& platform, std::stop_token stop) {
  if (accounts.empty() || accounts.size() > 2) throw Error(false);
  for (const auto& account : accounts)
    if (!account) throw Error(false);

  Json roles = Json::array();
  for (const auto& account : accounts)
    roles.push_back(ask(stop, [&] { return account->registration_identity(stop); }));
  const Json payload{{"label", label}, {"platform", platform}, {"roles", roles}};

  const Json challenge = ask(
      stop, [&] { return accounts.front()->registration_public("/v1/devices/registration-challenges", payload, stop); });
  const auto lead = timestamp(bounded(challenge, "expires_at", 160)) - platform::wallNow();
  if (lead < kShortestChallenge || lead > kLongestChallenge) throw Error(false);
  const std::string expected = registration_message(payload, challenge);
  if (text(unbase64(bounded(challenge, "message", 8192))) != expected) throw Error(true);

  const Json sign_request{{"payload", payload}, {"challenge", challenge}};
  Json signatures = Json::object();
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const Json reply = ask(stop, [&] { return accounts[i]->registration_sign(sign_request, stop); });
    signatures[bounded(roles[i], "role", 160)] = reply.at("signature");
  }

  Json reply = ask(stop, [&] {
    return accounts.front()->registration_public(
        "/v1/devices/register",
        Json{{"challenge_id", bounded(challenge, "challenge_id", 160)}, {"signatures", signatures}}, stop);
  });
  if (!reply.is_object() || !reply.contains("host_session_grant") || reply["host_session_grant"] != Json(false))
    throw Error(true);
  const auto listed = reply.find("devices");
  if (listed == reply.end() || !listed->is_array() || listed->size() != roles.size()) throw Error(true);
  const Json& devices = *listed;

  std::vector<Json> matched;
  std::set<std::string> used_ids;
  for (const Json& role : roles) {
    const std::string digest = public_digest(text(unbase64(bounded(role, "public_key", 2048))));
    matched.push_back(matchedDevice(devices, bounded(role, "role", 160), platform, digest, used_ids));
  }
  // Only now, with every device accounted for, does any account keep one.
  for (std::size_t i = 0; i < accounts.size(); ++i)
    ask(stop, [&] { return accounts[i]->registration_store(matched[i], stop); });
  return reply;
}

}  // namespace zyl::internet
