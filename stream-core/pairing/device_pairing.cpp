#include "stream-core/pairing/device_pairing.hpp"

#include "stream-core/pairing/impl/pairing_messages.hpp"
#include "stream-core/pairing/pairing_exchange.hpp"

namespace zyl::core {

const char* ZYLDevicePairingError::what() const noexcept {
  switch (kind_) {
    case Case::codeRequired: return "code_required";
    case Case::codeRejected: return "code_rejected";
    case Case::rateLimited: return "rate_limited";
    case Case::targetChanged: return "target_changed";
    case Case::invalidMessage: return "invalid_message";
    case Case::unavailable: return "unavailable";
  }
  return "device_pairing_error";
}

namespace ZYLDevicePairing {
namespace {

using platform::Json;
using namespace impl;

// The member as text; nothing when it is missing or not a string.
std::optional<std::string> textMember(const Json& message, std::string_view name) {
  const auto member = message.find(name);
  if (member == message.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// "accessCode" of a "paired" reply: empty when missing.
std::string accessCodeOf(const Json& reply) {
  const auto member = reply.find("accessCode");
  if (member == reply.end()) return {};
  if (!member->is_string()) throw ZYLDevicePairingError::invalidMessage();
  return member->get<std::string>();
}

Json dataMessage(std::span<const std::uint8_t> bytes) { return Json{{"data", pairingDataText(bytes)}}; }

// The name a target records: the requester's own when it sent one.
std::string requesterName(const Json& request, std::string_view peer) {
  return pairingName(textMember(request, "deviceName").value_or(std::string(peer)));
}

}  // namespace

Proven prove(ZYLSecureConnection& over, const ZYLDeviceIdentity& localIdentity, ZYLTrustStore& trustStore,
             std::string_view peer, std::string_view expectedDeviceID, std::string_view localDeviceID,
             std::string_view localDeviceName, std::string_view code) {
  if (!isPairingDeviceID(localDeviceID) || (!expectedDeviceID.empty() && !isPairingDeviceID(expectedDeviceID))) {
    throw ZYLDevicePairingError::invalidMessage();
  }
  auto identity = trustStore.inspect(peer, over.peerFingerprint(), expectedDeviceID);
  if (!identity.previous.empty() && identity.previous != identity.presented) throw identity;

  sendPairingMessage(over, Json{{"product", kProduct},
                                {"command", "pair"},
                                {"deviceId", localDeviceID},
                                {"deviceName", pairingName(localDeviceName)}});
  const Json reply = readPairingMessage(over);

  const auto targetID = textMember(reply, "deviceId");
  if (!targetID || !isPairingDeviceID(*targetID)) throw ZYLDevicePairingError::targetChanged();
  if (!expectedDeviceID.empty()) {
    if (*targetID != expectedDeviceID) throw ZYLDevicePairingError::targetChanged();
  } else {
    auto bound = trustStore.inspect(peer, over.peerFingerprint(), *targetID);
    if (bound.epoch != identity.epoch) throw ZYLSecurityError::staleAuthorization();
    if (!bound.previous.empty() && bound.previous != bound.presented) throw bound;
    identity = std::move(bound);
  }

  const auto status = textMember(reply, "status");
  if (status == "paired") return {{*targetID, accessCodeOf(reply), identity.presented}, identity};
  if (status != "code_required") throw ZYLDevicePairingError::unavailable();
  if (code.empty()) throw ZYLDevicePairingError::codeRequired();

  ZYLPairingExchange exchange(true, code);
  for (int round = 0; round < 2; ++round) {
    sendPairingMessage(over, dataMessage(exchange.writeRound()));
    const Json answer = readPairingMessage(over);
    if (textMember(answer, "status") == "rate_limited") throw ZYLDevicePairingError::rateLimited();
    exchange.readRound(pairingData(answer));
  }

  const auto ownProof =
      exchange.proof(true, localIdentity.fingerprint(), identity.presented, localDeviceID, *targetID);
  sendPairingMessage(over, dataMessage(ownProof));
  const Json verdict = readPairingMessage(over);
  if (textMember(verdict, "status") != "paired") throw ZYLDevicePairingError::codeRejected();
  const auto targetProof = pairingData(verdict);
  const auto expectedProof =
      exchange.proof(false, localIdentity.fingerprint(), identity.presented, localDeviceID, *targetID);
  if (!ZYLPairingExchange::proofsEqual(targetProof, expectedProof)) throw ZYLDevicePairingError::codeRejected();
  return {{*targetID, accessCodeOf(verdict), identity.presented}, identity};
}

ZYLPairingResult request(ZYLSecureConnection& over, const ZYLDeviceIdentity& localIdentity, ZYLTrustStore& trustStore,
                         std::string_view peer, std::string_view expectedDeviceID, std::string_view localDeviceID,
                         std::string_view localDeviceName, std::string_view code) {
  auto proven = prove(over, localIdentity, trustStore, peer, expectedDeviceID, localDeviceID, localDeviceName, code);
  trustStore.trust(proven.identity, peer);
  return std::move(proven.result);
}

std::string accept(ZYLSecureConnection& over, const ZYLDeviceIdentity& localIdentity, ZYLTrustStore& trustStore,
                   std::string_view peer, std::string_view localDeviceID, std::string_view accessCode,
                   bool requiresCode, ZYLPairingAttemptLimiter& limiter, const std::optional<Json>& initialRequest) {
  if (!isPairingDeviceID(localDeviceID)) throw ZYLDevicePairingError::invalidMessage();
  const Json request = initialRequest ? *initialRequest : readPairingMessage(over);
  if (!request.is_object() || textMember(request, "product") != kProduct || textMember(request, "command") != "pair") {
    throw ZYLDevicePairingError::invalidMessage();
  }
  const auto requesterID = textMember(request, "deviceId");
  if (!requesterID || !isPairingDeviceID(*requesterID)) throw ZYLDevicePairingError::invalidMessage();

  const auto identity = trustStore.inspect(peer, over.peerFingerprint(), *requesterID);
  // A requester already bound to this very, trusted key needs no code; one
  // that comes with another key must pass through the code when one is
  // required.
  const bool knownKey = identity.previous == identity.presented && trustStore.isTrusted(identity.presented);
  const std::string ownID(localDeviceID);

  if (!requiresCode || knownKey) {
    trustStore.trust(identity, requesterName(request, peer));
    sendPairingMessage(over, Json{{"deviceId", ownID}, {"status", "paired"}, {"accessCode", accessCode}});
    return *requesterID;
  }

  sendPairingMessage(over, Json{{"deviceId", ownID}, {"status", "code_required"}});
  const Json roundOne = readPairingMessage(over);
  if (!limiter.allowAttempt()) {
    sendPairingMessage(over, Json{{"deviceId", ownID}, {"status", "rate_limited"}});
    throw ZYLDevicePairingError::rateLimited();
  }

  ZYLPairingExchange exchange(false, accessCode);
  const auto ownRoundOne = exchange.writeRound();
  exchange.readRound(pairingData(roundOne));
  sendPairingMessage(over, dataMessage(ownRoundOne));
  const Json roundTwo = readPairingMessage(over);

  const auto ownRoundTwo = exchange.writeRound();
  exchange.readRound(pairingData(roundTwo));
  sendPairingMessage(over, dataMessage(ownRoundTwo));
  const Json proofMessage = readPairingMessage(over);

  const auto requesterProof = pairingData(proofMessage);
  const auto expectedProof =
      exchange.proof(true, identity.presented, localIdentity.fingerprint(), *requesterID, localDeviceID);
  if (!ZYLPairingExchange::proofsEqual(requesterProof, expectedProof)) {
    sendPairingMessage(over, Json{{"deviceId", ownID}, {"status", "code_incorrect"}});
    throw ZYLDevicePairingError::codeRejected();
  }

  const auto ownProof = exchange.proof(false, identity.presented, localIdentity.fingerprint(), *requesterID, localDeviceID);
  trustStore.trust(identity, requesterName(request, peer));
  sendPairingMessage(over, Json{{"deviceId", ownID},
                                {"data", pairingDataText(ownProof)},
                                {"status", "paired"},
                                {"accessCode", accessCode}});
  return *requesterID;
}

}  // namespace ZYLDevicePairing
}  // namespace zyl::core
