/*
 * Converts the local pair record, its role and its input flags to and from JSON, and decides
 * whether two records stand for the same authority. Reading is strict and goes from the outside
 * in: the key set first, then contract number and roles, then the single members through the
 * readers of local_wire, and last the relation between the two input sets. The writer derives the
 * peer role from the local one; the reader checks that both agree and keeps just the local one.
 */
#include "stream-core/protocol/local_trust_record.hpp"

#include <set>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace zyl::core {

using platform::Json;
namespace wire = ZYLLocalWire;

namespace {

// A value that is not an object gives an empty set. That never equals an expected key set, so one
// comparison in the caller refuses wrong types, missing members and extra members alike.
std::set<std::string> keysOf(const Json& object) {
  std::set<std::string> keys;
  if (object.is_object())
    for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

const std::set<std::string>& inputKeys() {
  static const std::set<std::string> keys{"mouse", "keyboard", "gamepad", "touchScreen"};
  return keys;
}

const std::set<std::string>& recordKeys() {
  static const std::set<std::string> keys{
      "version",  "id",       "key",      "name",           "address",      "platform",        "localRole", "peerRole",
      "pairId",   "revision", "remoteRevision", "inputDevices", "availableInputs", "autoJoin", "revoked", "epoch"};
  return keys;
}

// Intersecting drops whatever outer lacks, so the result equals inner only when nothing was
// dropped. Inner {mouse, gamepad} with outer {mouse} gives {mouse}, which differs from inner, so
// it is no subset.
bool isSubset(const ZYLLocalInputDevices& inner, const ZYLLocalInputDevices& outer) {
  return inner.intersect(outer) == inner;
}

}  // namespace

std::optional<ZYLLocalRole> ZYLLocalRole::fromWire(std::string_view text) {
  if (text == "host") return ZYLLocalRole(host);
  if (text == "player") return ZYLLocalRole(player);
  return std::nullopt;
}

std::string_view ZYLLocalRole::wireText() const { return value_ == host ? "host" : "player"; }

ZYLLocalInputDevices ZYLLocalInputDevices::fromJson(const Json& value) {
  // Must come before the reads below: once the key sets match, every at() finds its member.
  if (keysOf(value) != inputKeys()) throw ZYLControlError::invalidRequest();
  return {wire::flag(value.at("mouse")), wire::flag(value.at("keyboard")), wire::flag(value.at("gamepad")),
          wire::flag(value.at("touchScreen"))};
}

Json ZYLLocalInputDevices::json() const {
  return Json{{"mouse", mouse}, {"keyboard", keyboard}, {"gamepad", gamepad}, {"touchScreen", touchScreen}};
}

ZYLLocalInputDevices ZYLLocalInputDevices::intersect(const ZYLLocalInputDevices& other) const {
  return {mouse && other.mouse, keyboard && other.keyboard, gamepad && other.gamepad,
          touchScreen && other.touchScreen};
}

Json ZYLLocalTrustRecord::json() const {
  return Json{{"version", kContractVersion},
              {"id", id},
              {"key", key},
              {"name", name},
              {"address", address},
              {"platform", platform},
              {"localRole", localRole.wireText()},
              {"peerRole", localRole.peer().wireText()},
              {"pairId", pairID},
              {"revision", revision},
              {"remoteRevision", remoteRevision},
              {"inputDevices", inputDevices.json()},
              {"availableInputs", availableInputs.json()},
              {"autoJoin", autoJoin},
              {"revoked", revoked},
              {"epoch", epoch}};
}

ZYLLocalTrustRecord ZYLLocalTrustRecord::parse(const Json& object) {
  // An unknown extra member is refused too, rather than being lost when the record is written
  // again.
  if (keysOf(object) != recordKeys()) throw ZYLControlError::invalidResponse();
  const auto field = [&object](std::string_view name) -> const Json& { return wire::member(object, name); };

  // Inside this struct the name means the record's own constant, 3, not the wire constant of the
  // same name, which is 4.
  if (wire::integer(field("version")) != kContractVersion) throw ZYLControlError::invalidResponse();
  const auto localRole = ZYLLocalRole::fromWire(wire::text(field("localRole"), 128));
  if (!localRole) throw ZYLControlError::invalidResponse();
  const Json& peerRole = field("peerRole");
  // The type test has to come first because get_ref needs a string. A localRole of "host" is
  // accepted only together with a peerRole of "player".
  if (!peerRole.is_string() || peerRole.get_ref<const std::string&>() != localRole->peer().wireText())
    throw ZYLControlError::invalidResponse();

  ZYLLocalTrustRecord record;
  record.localRole = *localRole;
  record.id = wire::text(field("id"), 128);
  record.key = wire::hex(field("key"), 64);
  record.name = wire::text(field("name"), 160);
  record.address = wire::text(field("address"), 128, true);
  record.platform = wire::text(field("platform"), 64);
  record.pairID = wire::hex(field("pairId"), 32);
  record.revision = wire::hex(field("revision"), 32);
  record.remoteRevision = wire::hex(field("remoteRevision"), 32, true);
  record.inputDevices = ZYLLocalInputDevices::fromJson(field("inputDevices"));
  record.availableInputs = ZYLLocalInputDevices::fromJson(field("availableInputs"));
  record.autoJoin = wire::flag(field("autoJoin"));
  record.revoked = wire::flag(field("revoked"));
  record.epoch = wire::text(field("epoch"), 128);
  // Needs both sets, so it runs after they are read. A granted device that is not available
  // refuses the whole record; the grant is not trimmed to fit.
  if (!isSubset(record.inputDevices, record.availableInputs)) throw ZYLControlError::invalidResponse();
  return record;
}

// Name, address, platform, remote revision, available inputs and autoJoin are left out on purpose
// of the comparison, so a peer seen at a new address still matches. A revoked record does not
// match even itself.
bool ZYLLocalTrustRecord::authorizesSamePair(const ZYLLocalTrustRecord& other) const {
  if (revoked || other.revoked) return false;
  return id == other.id && key == other.key && localRole == other.localRole && pairID == other.pairID &&
         revision == other.revision && epoch == other.epoch && inputDevices == other.inputDevices;
}

}  // namespace zyl::core
