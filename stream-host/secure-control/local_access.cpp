/*
 * Checks an incoming envelope, passes it to the step its command needs and builds the reply. The
 * envelope check comes first, then the key, size and target checks, and only then is the command
 * acted on. Inspection, revocation and desktop messages are answered before lock_ is taken; the
 * rest take it, expire old entries and then work on the request table. Revocation and desktop
 * messages must first pass authorize, which ties the peer's key to a stored record.
 */
#include "stream-host/secure-control/local_access.hpp"

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-host/secure-control/desktop_permission_files.hpp"
#include "stream-host/secure-control/impl/local_access_support.hpp"
#include "stream-host/secure-control/impl/local_checks.hpp"

namespace zyl::host {

using impl::fail;
using impl::textMember;
using platform::Json;

namespace {

constexpr const char* kProduct = "ZYLStreamLocalAccess";
constexpr int kVersion = 4;

// These commands go to request; under the lock, the others become a cancellation mark or a
// follow-up to an existing entry.
bool requestCommand(std::string_view command) {
  return command == "requestPairing" || command == "requestStream" || command == "requestFirstStream";
}

}  // namespace

ZYLLocalAccess::Clock ZYLLocalAccess::defaultClock() { return [] { return platform::uptimeSeconds(); }; }

ZYLLocalAccess::ZYLLocalAccess(std::shared_ptr<ZYLLocalStore> store, Clock now)
    : store_(std::move(store)), now_(std::move(now)) {}

void ZYLLocalAccess::install(Hooks hooks) {
  const std::lock_guard held(lock_);
  hooks_ = std::move(hooks);
}

int ZYLLocalAccess::available() const { return hooks_.available ? hooks_.available() : 0; }

void ZYLLocalAccess::changed() const {
  if (hooks_.changed) hooks_.changed();
}

Json ZYLLocalAccess::checked(const Json& envelope) const {
  return impl::localCheck(impl::LocalCheck::envelope, envelope);
}

Json ZYLLocalAccess::handle(const Json& received, std::string_view key, std::string_view address,
                            const DesktopHandler& desktopHandler) {
  const Json envelope = checked(received);
  const std::string command = textMember(envelope, "command");

  // Addressed to this store, by a peer with a well-formed key.
  if (!DesktopPermissionFiles::validFingerprint(key)) fail("identity_changed");
  // Measured on the checked envelope written out again as text, not on the bytes that arrived.
  const std::size_t size = smart::ZYLSmartJSON::text(envelope).size();
  if (size > kEnvelopeLimit) fail("identity_changed");
  const std::string targetId = textMember(envelope, "targetId");
  // An inspect may leave targetId empty, so a peer that does not know this store's identifier can
  // still ask, but the key and role must match even then. A requestStream with an empty targetId
  // fails.
  if (textMember(envelope, "targetKey") != store_->key() || textMember(envelope, "targetRole") != store_->role() ||
      (targetId != store_->id() && !(command == "inspect" && targetId.empty())))
    fail("identity_changed");
  // Only desktop messages carry documents larger than a control document.
  if (command != "desktop" && size > smart::DesktopWire::limit) fail("contract_limit");

  if (command == "inspect") return reply(envelope, key, "ready");
  if (command == "revokePairing") return revoke(envelope, key);
  if (command == "desktop") return desktop(envelope, key, desktopHandler);

  const std::lock_guard held(lock_);
  // Runs before the lookup below, so an entry whose time in the table is over already counts as
  // unknown there.
  expire();
  if (requestCommand(command)) return request(envelope, key, address);
  // A cancel for an identifier in the table goes on to followUp; one for an unknown identifier is
  // handled as a mark.
  if (command == "cancelFirstStream" && !requests_.contains(textMember(envelope, "requestId")))
    return cancellationMark(envelope, key, address);
  return followUp(envelope, key);
}

// authorize comes before the write, so a peer can revoke only the pairing stored under its own
// key, and only by naming its current pairId and revision.
Json ZYLLocalAccess::revoke(const Json& envelope, std::string_view key) {
  const ZYLLocalRecord record = authorize(envelope, key);
  store_->policy(record, record.autoJoin, 0, true);
  return reply(envelope, key, "revoked");
}

// Runs without lock_, so the record can change at any moment. It is therefore checked before the
// handler runs and again before the answer is built.
Json ZYLLocalAccess::desktop(const Json& envelope, std::string_view key, const DesktopHandler& handler) {
  const ZYLLocalRecord record = authorize(envelope, key);
  const auto payload = envelope.find("payload");
  if (!handler || payload == envelope.end() || !payload->is_object()) fail("invalid_contract");
  const auto receiver = payload->find("receiverId");
  // The payload has to name the same device as the record found by key, so one paired device
  // cannot speak as another.
  if (receiver == payload->end() || !receiver->is_string() || receiver->get<std::string>() != record.id)
    fail("invalid_contract");
  const auto inputsMember = envelope.find("inputDevices");
  const int requested = ZYLLocalInputFlags::mask(inputsMember != envelope.end() ? *inputsMember : Json());
  DesktopAnswer answer = handler(*payload, record, textMember(envelope, "streamIntent"), requested);
  // A handler that returns no inputs grants exactly what was requested.
  const int consent = answer.inputs.value_or(requested);
  // The handler may narrow the request but not widen it. With 3 requested, a consent of 1 leaves
  // no extra bits and passes, while 4 leaves 4 and fails.
  if ((consent & ~requested) != 0) fail("trust_changed");
  // The record may have changed while the callback ran.
  if (!store_->current(record, requested)) fail("trust_changed");
  Json answered = reply(envelope, key, "authorized");
  answered["payload"] = std::move(answer.payload);
  answered["inputDevices"] = ZYLLocalInputFlags::json(consent);
  return answered;
}

// initiatorKey is the key the caller passed in, not a member of the envelope, and the target
// members come from the store. The request's identifier and nonce are copied back, so the peer can
// match the answer to its question.
Json ZYLLocalAccess::reply(const Json& envelope, std::string_view key, std::string_view state,
                           const std::optional<ZYLLocalRecord>& record, std::optional<int> consent) const {
  Json answer{{"product", kProduct},
              {"version", kVersion},
              {"state", state},
              {"requestId", textMember(envelope, "requestId")},
              {"nonce", textMember(envelope, "nonce")},
              {"initiatorId", textMember(envelope, "initiatorId")},
              {"initiatorKey", key},
              {"targetId", store_->id()},
              {"targetKey", store_->key()},
              {"targetRole", store_->role()},
              {"targetPlatform", core::kThisPlatform}};
  if (record) answer["record"] = record->json();
  // Tests whether a consent was given, not its value, so a consent of 0 is still written out.
  if (consent) answer["inputDevices"] = ZYLLocalInputFlags::json(*consent);
  return answer;
}

// The target role is derived as the opposite of the initiator's: "host" gives "player", and any
// other role gives "host".
Json ZYLLocalAccess::envelope(std::string_view command, std::string_view request, std::string_view nonce,
                              std::string_view initiator, std::string_view role, std::string_view target,
                              std::string_view key) {
  return Json{{"product", kProduct},     {"version", kVersion},   {"command", command},
              {"requestId", request},    {"nonce", nonce},        {"initiatorId", initiator},
              {"initiatorRole", role},   {"targetId", target},    {"targetRole", role == "host" ? "player" : "host"},
              {"targetKey", key}};
}

}  // namespace zyl::host
