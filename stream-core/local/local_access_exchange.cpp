#include "stream-core/local/local_access_exchange.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "platform/secure_random.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/local_wire.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core::ZYLLocalPairing {

namespace wire = ZYLLocalWire;
using platform::Json;
using namespace std::chrono_literals;

namespace {

constexpr auto kConnectTimeout = 6s;
constexpr auto kReplyTimeout = 4s;
constexpr std::array<std::string_view, 7> kAcceptedStates{"ready",   "pending",  "accepted", "cancelled",
                                                          "revoked", "declined", "expired"};

void checkStillWanted(bool cleanup, const RequestContext& context, const std::stop_token& stop) {
  if (cleanup) return;
  if (stop.stop_requested() || (context.incoming && !context.incoming->isCurrent())) throw CancellationError();
}

// Closes the connection however the exchange ends.
struct ClosesConnection {
  std::shared_ptr<ZYLSecureConnection> connection;
  ~ClosesConnection() { connection->close(); }
};

Json replyObject(const platform::Bytes& line) {
  try {
    return wire::object({reinterpret_cast<const char*>(line.data()), line.size()}, wire::kMaximumLine);
  } catch (const platform::JsonTooDeep&) {
    throw ZYLControlError::invalidResponse();
  }
}

bool grants(bool granted, bool requested, bool recorded) { return !granted || (requested && recorded); }

ZYLLocalTrustRecord checkedRecord(const Json& reply, const ReplyExpectations& expected) {
  auto record = ZYLLocalTrustRecord::parse(wire::member(reply, "record"));
  if (record.id != expected.localID || record.key != expected.localKey || record.localRole != expected.role.peer() ||
      record.revoked)
    throw ZYLControlError::invalidResponse();
  return record;
}

ZYLLocalInputDevices grantedInputs(const Json& reply, const ReplyExpectations& expected,
                                   const ZYLLocalTrustRecord& record) {
  const auto granted = ZYLLocalInputDevices::fromJson(wire::member(reply, "inputDevices"));
  const auto& asked = expected.requestedInputs;
  const auto& held = record.inputDevices;
  if (!grants(granted.mouse, asked.mouse, held.mouse) || !grants(granted.keyboard, asked.keyboard, held.keyboard) ||
      !grants(granted.gamepad, asked.gamepad, held.gamepad) ||
      !grants(granted.touchScreen, asked.touchScreen, held.touchScreen))
    throw ZYLControlError::invalidResponse();
  return granted;
}

}  // namespace

Json envelope(std::string_view command, std::string_view initiator, ZYLLocalRole role, std::string_view target,
              std::string_view key) {
  return Json{{"product", wire::kProduct},
              {"version", wire::kContractVersion},
              {"command", command},
              {"requestId", platform::randomHex32()},
              {"nonce", platform::randomHex32()},
              {"initiatorId", initiator},
              {"initiatorRole", role.wireText()},
              {"targetId", target},
              {"targetRole", role.peer().wireText()},
              {"targetKey", key}};
}

ExchangeResult exchange(Json envelope, const std::optional<std::string>& pin, bool cleanup,
                        const RequestContext& context, std::stop_token stop) {
  checkStillWanted(cleanup, context, stop);

  auto policy = ZYLPeerTrustPolicy::local([pin](const std::string& fingerprint) {
    if (pin && *pin != fingerprint) throw ZYLDevicePairingError::targetChanged();
  });
  const ClosesConnection guard{ZYLSecureConnection::connect(context.address, context.port, context.identity,
                                                            context.store, std::move(policy), kConnectTimeout)};
  const auto& connection = *guard.connection;

  if (context.incoming && connection.remoteEndpointAddress() != context.address)
    throw ZYLSecurityError::staleAuthorization();
  envelope["targetKey"] = connection.peerFingerprint();
  checkStillWanted(cleanup, context, stop);

  guard.connection->send(platform::asBytes(wire::line(envelope, wire::kMaximumLine)));
  const platform::Bytes line = guard.connection->receiveLine(wire::kMaximumLine, kReplyTimeout);
  const Json reply = replyObject(line);
  checkStillWanted(cleanup, context, stop);

  const auto fingerprint = context.identity.fingerprint();
  return checkedReply(reply, envelope, connection.peerFingerprint(),
                      {.localID = context.localID,
                       .localKey = fingerprint,
                       .role = context.role,
                       .requestedInputs = context.requestedInputs,
                       .firstStream = context.firstStream});
}

ExchangeResult checkedReply(const Json& reply, const Json& sent, std::string_view peerKey,
                            const ReplyExpectations& expected) {
  ExchangeResult result;
  result.state = wire::replyState(reply, sent, expected.localKey, peerKey);
  if (std::find(kAcceptedStates.begin(), kAcceptedStates.end(), result.state) == kAcceptedStates.end())
    throw ZYLControlError::invalidResponse();

  if (wire::member(reply, "record").is_object()) {
    result.record = checkedRecord(reply, expected);
  } else if (result.state == "accepted") {
    throw ZYLControlError::invalidResponse();
  }
  if (expected.firstStream && result.state == "accepted") result.inputs = grantedInputs(reply, expected, *result.record);
  result.key = std::string(peerKey);
  return result;
}

}  // namespace zyl::core::ZYLLocalPairing
