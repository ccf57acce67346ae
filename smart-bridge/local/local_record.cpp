#include "smart-bridge/local/local_record.hpp"

#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/local/desktop_error.hpp"
#include "smart-bridge/local/local_fields.hpp"

namespace zyl::local {

using platform::Json;

namespace {

[[noreturn]] void invalidRecord() { throw desktop::Error("invalid_trust_record"); }

bool isRole(std::string_view text) { return text == "host" || text == "player"; }

}  // namespace

Record Record::parse(const Json& value) {
  fields(value, {"version", "id", "key", "name", "address", "platform", "peerRole", "localRole", "pairId", "revision",
                 "inputDevices", "autoJoin", "revoked", "remoteRevision", "availableInputs", "epoch"});
  const Json& version = value["version"];
  if (!version.is_number_integer() || version != contract::local_trust || !value["autoJoin"].is_boolean() ||
      !value["revoked"].is_boolean())
    invalidRecord();

  Record record;
  record.id = text(value, "id", 128);
  record.key = text(value, "key", 64);
  record.name = text(value, "name", 160);
  record.address = text(value, "address", 128, true);
  record.platform = text(value, "platform", 64);
  record.peerRole = text(value, "peerRole", 128);
  record.localRole = text(value, "localRole", 128);
  record.pairId = text(value, "pairId", 32);
  record.revision = text(value, "revision", 32);
  record.inputDevices = input_value(value["inputDevices"]);
  record.autoJoin = value["autoJoin"].get<bool>();
  record.revoked = value["revoked"].get<bool>();
  record.remoteRevision = text(value, "remoteRevision", 32, true);
  record.availableInputs = input_value(value["availableInputs"]);
  if ((record.inputDevices & ~record.availableInputs) != 0) invalidRecord();
  record.epoch = text(value, "epoch", 128);

  if (!is_hex(record.key, 64) || !is_hex(record.pairId, 32) || !is_hex(record.revision, 32) ||
      !(record.remoteRevision.empty() || is_hex(record.remoteRevision, 32)) || !isRole(record.peerRole) ||
      !isRole(record.localRole) || record.peerRole == record.localRole)
    invalidRecord();
  return record;
}

Json Record::json() const {
  return Json{{"version", contract::local_trust},
              {"id", id},
              {"key", key},
              {"name", name},
              {"address", address},
              {"platform", platform},
              {"peerRole", peerRole},
              {"localRole", localRole},
              {"pairId", pairId},
              {"revision", revision},
              {"inputDevices", input_flags(inputDevices)},
              {"autoJoin", autoJoin},
              {"revoked", revoked},
              {"remoteRevision", remoteRevision},
              {"availableInputs", input_flags(availableInputs)},
              {"epoch", epoch}};
}

}  // namespace zyl::local
