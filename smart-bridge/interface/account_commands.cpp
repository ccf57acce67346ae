/*
 * Answers the JSON commands on an account handle by calling the engine client it holds or, for
 * "invoke", the self-service that two linked accounts share. The handlers have one signature and
 * sit in a table that the shared command frame searches by "op". Calls that return a pending
 * result are waited for with get() before the handler returns. A missing or mistyped field throws
 * out of the handler, and the reply envelope around the call answers it.
 */
#include "smart-bridge/interface/account_commands.hpp"

#include <array>
#include <chrono>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "platform/clock.hpp"
#include "smart-bridge/records/device.hpp"

namespace zyl::internet {

using platform::Json;
using namespace std::chrono_literals;

namespace {

// How recent the last good contact must be for the account to count as healthy.
constexpr platform::Nanoseconds kHealthyContact = 45s;

// The optional switches of "snapshot" and "refresh", applied in this order;
// a switch that is not a boolean stops there, the earlier ones kept.
void apply_switches(Client& client, const Json& request) {
  using Switch = void (Client::*)(bool);
  constexpr std::pair<const char*, Switch> kSwitches[] = {
      {"availability", &Client::availability}, {"browsing", &Client::browsing}, {"activity", &Client::activity}};
  for (const auto& [name, apply] : kSwitches) {
    const auto member = request.find(name);
    // A switch left out keeps the client's current setting; {"browsing": false} touches neither of
    // the other two.
    if (member == request.end()) continue;
    if (!member->is_boolean()) throw std::invalid_argument("ACCOUNT_SWITCH");
    (client.*apply)(member->get<bool>());
  }
}

Json snapshot_object(Client& client) {
  // Taken once, so all the fields below except "activated" describe the same moment; the
  // registration state is asked for afterwards and may be newer.
  const Snapshot snapshot = client.snapshot();
  const Json registration = client.registration_state(std::stop_token{}).get();
  Json devices = Json::array();
  for (const auto& device : snapshot.devices) devices.push_back(device_json(device));
  // Both conditions must hold and the limit is exclusive: with status 2, a contact 44 s old is
  // healthy and one exactly 45 s old is not.
  const bool healthy =
      snapshot.status == 2 && platform::monotonicNow() - snapshot.last_good_contact < kHealthyContact;
  return Json{{"activated", registration.at("activated")},
              {"healthy", healthy},
              {"status", snapshot.status},
              {"revision", snapshot.revision},
              {"busy", snapshot.busy || snapshot.availability_pending},
              {"enabled", snapshot.enabled},
              {"device_id", snapshot.device_id},
              {"native_id", snapshot.native_id},
              {"fingerprint", snapshot.fingerprint},
              {"devices", std::move(devices)},
              {"pairings", snapshot.pairings},
              {"intents", snapshot.stream_intents},
              {"access_requests", snapshot.access_requests}};
}

Json registration_identity(zyl_mac_account& account, const Json&) {
  return account.client->registration_identity(std::stop_token{}).get();
}

Json registration_sign(zyl_mac_account& account, const Json& request) {
  return account.client->registration_sign(request.at("request"), std::stop_token{}).get();
}

Json registration_public(zyl_mac_account& account, const Json& request) {
  return account.client
      ->registration_public(request.at("path").get<std::string>(), request.at("body"), std::stop_token{})
      .get();
}

Json registration_store(zyl_mac_account& account, const Json& request) {
  return account.client->registration_store(request.at("device"), std::stop_token{}).get();
}

Json invoke(zyl_mac_account& account, const Json& request) {
  // The local reference keeps the service alive until the answer is in, even if the handle's own
  // reference is dropped meanwhile.
  const std::shared_ptr<SelfService> service = account.self_service.load();
  // Without a link there is no service to ask, which is the empty-code error.
  if (!service) throw Error(false);
  // Both linked accounts use the same service, so the role tells it which of them is asking.
  const std::uint64_t ticket = service->request(account.role, request.at("method").get<std::string>(),
                                                request.at("path").get<std::string>(), request.at("body"));
  return service_result(*service, ticket);
}

Json snapshot(zyl_mac_account& account, const Json& request) {
  apply_switches(*account.client, request);
  return snapshot_object(*account.client);
}

Json refresh(zyl_mac_account& account, const Json& request) {
  // A bad switch throws here, before any refresh is asked for.
  apply_switches(*account.client, request);
  account.client->refresh();
  return snapshot_object(*account.client);
}

constexpr HandleCommand<zyl_mac_account> kCommands[] = {
    {"registration_identity", &registration_identity},
    {"registration_sign", &registration_sign},
    {"registration_public", &registration_public},
    {"registration_store", &registration_store},
    {"invoke", &invoke},
    {"snapshot", &snapshot},
    {"refresh", &refresh},
};

}  // namespace

// The table is a constant with static storage, so the returned span stays valid for the whole run.
std::span<const HandleCommand<zyl_mac_account>> account_commands() { return kCommands; }

}  // namespace zyl::internet
