// The commands of zyl_mac_broker_call, in the order "op" is compared with
// them. All run on the calling thread; "connect" then waits for its task.
#include <array>
#include <optional>
#include <string>

#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/interface/broker_handle.hpp"
#include "smart-bridge/interface/command_table.hpp"
#include "smart-bridge/records/device.hpp"
#include "smart-bridge/records/stream_intent.hpp"
#include "smart-bridge/records/validators.hpp"
#include "smart-bridge/route/device_reader.hpp"
#include "smart-bridge/route/intent_current.hpp"

namespace zyl::internet {

using platform::Json;

namespace {

void require(bool condition) {
  if (!condition) throw Error(false);
}

Role role_of(const zyl_mac_broker& broker) { return broker.account.role; }

Json events(zyl_mac_broker& broker, const Json&) {
  Json list = Json::array();
  for (const auto& entry : broker.broker.events())
    list.push_back({{"access", entry.attempt->snapshot().access_request_id},
                    {"event", entry.event},
                    {"peer", entry.peer.id.empty() ? Json(nullptr) : device_json(entry.peer)}});
  return list;
}

Json supported(zyl_mac_broker& broker, const Json&) { return broker.broker.supported(); }

// An intent still open and binding this account and "peer", bound like
// "expected" when that is given.
StreamIntent checked_intent(const zyl_mac_broker& broker, const Json& request) {
  const StreamIntent intent = StreamIntent::parse(request.at("intent"));
  const Device peer = pilot::device(request.at("peer"));
  const Snapshot snapshot = broker.account.client->snapshot();
  require(intent.pending() && current(intent, role_of(broker), snapshot, peer, snapshot.pairings));
  if (request.contains("expected")) require(intent.same_binding(StreamIntent::parse(request.at("expected"))));
  return intent;
}

Json intent_validate(zyl_mac_broker& broker, const Json& request) { return checked_intent(broker, request).raw; }

Json intent_remember(zyl_mac_broker& broker, const Json& request) {
  const StreamIntent intent = checked_intent(broker, request);
  require(role_of(broker) == Role::host);
  broker.issued.remember(intent);
  return intent.raw;
}

Json intent_erase(zyl_mac_broker& broker, const Json& request) {
  broker.issued.erase(request.at("id").get<std::string>());
  return true;
}

// The intent a host's attempt realises: the issued one its access names, else
// the one issued for this player and display source, checked afresh.
Json intent_authorize(zyl_mac_broker& broker, const Json& request) {
  require(role_of(broker) == Role::host);
  const auto attempt = broker.broker.find(request.at("access").get<std::string>());
  require(attempt && attempt->live());
  const Json& id = request.at("id");
  const Json& source = request.at("source");
  const Json& inputs = request.at("inputs");
  const pilot::Route route = attempt->snapshot();
  const Snapshot snapshot = broker.account.client->snapshot();

  std::optional<StreamIntent> intent = broker.issued.for_access(route.access_request_id, snapshot.stream_intents);
  if (!intent) intent = broker.issued.candidate(route.player.native_id, route.player.fingerprint, source);
  require(intent.has_value());
  require(id == Json(intent->id) && source == intent->source && inputs == Json(intent->input_devices));
  require(intent->player_native_id == route.player.native_id &&
          intent->player_fingerprint == route.player.fingerprint);
  const Device* player = nullptr;
  for (const Device& device : snapshot.devices)
    if (device.id == intent->player_id) player = &device;
  require(player != nullptr && current(*intent, Role::host, snapshot, *player, snapshot.pairings));
  return intent->raw;
}

Json connect(zyl_mac_broker& broker, const Json& request) {
  Device peer = pilot::device(request.at("peer"));
  const auto scope_mask = static_cast<std::uint16_t>(pilot::integer(request, "extras", 0, 0xFFFF));
  std::optional<StreamIntent> intent;
  if (request.contains("intent")) intent = StreamIntent::parse(request.at("intent"));
  Json expected = request.contains("expected_pair") ? request.at("expected_pair") : Json(nullptr);
  auto attempt =
      broker.broker.connect(std::move(peer), scope_mask, "libwebrtc", std::move(intent), std::move(expected));
  // From here on the handle may be destroyed by another thread: only the future is used.
  return attempt.get()->snapshot().access_request_id;
}

Json close_all(zyl_mac_broker& broker, const Json&) {
  broker.broker.close_all();
  return Json::object();
}

Json policy_updated(zyl_mac_broker& broker, const Json& request) {
  broker.broker.policy_updated(request.at("pair"));
  return Json::object();
}

constexpr std::array<HandleCommand<zyl_mac_broker>, 9> kCommands{{
    {"events", &events},
    {"supported", &supported},
    {"intent_validate", &intent_validate},
    {"intent_remember", &intent_remember},
    {"intent_erase", &intent_erase},
    {"intent_authorize", &intent_authorize},
    {"connect", &connect},
    {"close_all", &close_all},
    {"policy_updated", &policy_updated},
}};

}  // namespace

Json broker_command(zyl_mac_broker& broker, const Json& request) {
  const Json& op = request.at("op");
  for (const auto& command : kCommands)
    if (op == Json(command.op)) return command.run(broker, request);

  // The attempt commands look "access" up before their names are compared,
  // so an unknown op fails like a command on a missing attempt.
  const auto attempt = broker.broker.find(request.at("access").get<std::string>());
  require(attempt != nullptr);
  if (op == Json("commit")) {
    broker.broker.commit(attempt, request.at("binding"));
  } else if (op == Json("end")) {
    broker.broker.end(attempt);
  } else if (op == Json("decline")) {
    broker.broker.decline(attempt);
  } else if (op == Json("check_pair")) {
    broker.broker.check_pair(attempt, request.at("request").get<std::string>());
  } else {
    throw Error(false);
  }
  return Json::object();
}

}  // namespace zyl::internet
