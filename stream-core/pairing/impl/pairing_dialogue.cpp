/*
 * Plays both sides of the pairing dialogue as two straight-line functions whose sends and reads
 * must mirror each other. The requester sends its request and reads one reply; if that asks for a
 * code, it sends two round messages and a proof, and the target answers each in turn. Both sides
 * compute the proofs over the same four values, requester first, so swapping an argument on one
 * side makes the proofs differ. Failures leave as exceptions, and of the two functions only
 * acceptOver() writes trust.
 */
#include "stream-core/pairing/impl/pairing_dialogue.hpp"

#include "stream-core/pairing/impl/pairing_messages.hpp"
#include "stream-core/pairing/pairing_exchange.hpp"

namespace zyl::core::impl {
namespace {

using platform::Json;

// The member as text; nothing when it is missing or not a string.
std::optional<std::string> textMember(const Json& message, std::string_view name) {
  // A member that is not text counts as absent. An empty optional equals no string, so a caller
  // that compares the result with a literal rejects a missing or mistyped member as well.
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

class ExchangeRounds final : public PairingRounds {
 public:
  ExchangeRounds(bool requester, std::string_view code) : exchange_(requester, code) {}
  std::vector<std::uint8_t> writeRound() override { return exchange_.writeRound(); }
  void readRound(std::span<const std::uint8_t> message) override { exchange_.readRound(message); }
  ZYLPairingExchange::Proof proof(bool requesterProof, std::string_view requesterKey, std::string_view targetKey,
                                  std::string_view requesterID, std::string_view targetID) override {
    return exchange_.proof(requesterProof, requesterKey, targetKey, requesterID, targetID);
  }

 private:
  ZYLPairingExchange exchange_;
};

Json dataMessage(std::span<const std::uint8_t> bytes) { return Json{{"data", pairingDataText(bytes)}}; }

// The name a target records: the requester's own when it sent one.
std::string requesterName(const Json& request, std::string_view peer) {
  // The fallback to peer covers a missing or non-text name; an empty text counts as sent.
  return pairingName(textMember(request, "deviceName").value_or(std::string(peer)));
}

}  // namespace

std::unique_ptr<PairingRounds> exchangeRounds(bool requester, std::string_view code) {
  return std::make_unique<ExchangeRounds>(requester, code);
}

ZYLDevicePairing::Proven proveOver(PairingLines& lines, std::string_view localKey, PairingTrust& trust,
                                   std::string_view peer, std::string_view expectedDeviceID,
                                   std::string_view localDeviceID, std::string_view localDeviceName,
                                   std::string_view code, PairingRoundsSource rounds) {
  // An empty expectedDeviceID means any target and passes; a non-empty one must be well formed
  // before anything is sent.
  if (!isPairingDeviceID(localDeviceID) || (!expectedDeviceID.empty() && !isPairingDeviceID(expectedDeviceID))) {
    throw ZYLDevicePairingError::invalidMessage();
  }
  auto identity = trust.inspect(peer, lines.peerFingerprint(), expectedDeviceID);
  // A changed key ends the dialogue before the request goes out. An empty previous gives nothing
  // to compare with, so a new target may go on.
  if (!identity.previous.empty() && identity.previous != identity.presented) throw identity;

  lines.send(Json{{"product", ZYLDevicePairing::kProduct},
                  {"command", "pair"},
                  {"deviceId", localDeviceID},
                  {"deviceName", pairingName(localDeviceName)}});
  const Json reply = lines.read();

  const auto targetID = textMember(reply, "deviceId");
  if (!targetID || !isPairingDeviceID(*targetID)) throw ZYLDevicePairingError::targetChanged();
  if (!expectedDeviceID.empty()) {
    if (*targetID != expectedDeviceID) throw ZYLDevicePairingError::targetChanged();
  } else {
    // The first look-up had no device identifier to go by, so it is repeated with the one the
    // target gave. If the epochs differ, the two answers do not belong to the same state and the
    // dialogue stops. The second answer may also reveal a changed key, and it replaces the first
    // because it is tied to the identifier.
    auto bound = trust.inspect(peer, lines.peerFingerprint(), *targetID);
    if (bound.epoch != identity.epoch) throw ZYLSecurityError::staleAuthorization();
    if (!bound.previous.empty() && bound.previous != bound.presented) throw bound;
    identity = std::move(bound);
  }

  const auto status = textMember(reply, "status");
  // A target that answers "paired" at once leaves a given code unused. A missing status equals
  // neither text and ends as unavailable.
  if (status == "paired") return {{*targetID, accessCodeOf(reply), identity.presented}, identity};
  if (status != "code_required") throw ZYLDevicePairingError::unavailable();
  if (code.empty()) throw ZYLDevicePairingError::codeRequired();

  const auto exchange = rounds(true, code);
  // The requester speaks first in each round. The target may send "rate_limited" in place of its
  // round message; that reply carries no data, so the status is tested before pairingData() would
  // reject it as malformed.
  for (int round = 0; round < 2; ++round) {
    lines.send(dataMessage(exchange->writeRound()));
    const Json answer = lines.read();
    if (textMember(answer, "status") == "rate_limited") throw ZYLDevicePairingError::rateLimited();
    exchange->readRound(pairingData(answer));
  }

  // Here the local key is the requester's and the presented key the target's; acceptOver() passes
  // the two the other way round, which gives both sides the same order.
  const auto ownProof = exchange->proof(true, localKey, identity.presented, localDeviceID, *targetID);
  lines.send(dataMessage(ownProof));
  const Json verdict = lines.read();
  if (textMember(verdict, "status") != "paired") throw ZYLDevicePairingError::codeRejected();
  // The word "paired" alone is not enough: the target's own proof must match too before the result
  // is returned.
  const auto targetProof = pairingData(verdict);
  const auto expectedProof = exchange->proof(false, localKey, identity.presented, localDeviceID, *targetID);
  if (!ZYLPairingExchange::proofsEqual(targetProof, expectedProof)) throw ZYLDevicePairingError::codeRejected();
  return {{*targetID, accessCodeOf(verdict), identity.presented}, identity};
}

std::string acceptOver(PairingLines& lines, std::string_view localKey, PairingTrust& trust, std::string_view peer,
                       std::string_view localDeviceID, std::string_view accessCode, bool requiresCode,
                       ZYLPairingAttemptLimiter& limiter, const std::optional<Json>& initialRequest,
                       PairingRoundsSource rounds) {
  if (!isPairingDeviceID(localDeviceID)) throw ZYLDevicePairingError::invalidMessage();
  const Json request = initialRequest ? *initialRequest : lines.read();
  // initialRequest comes from the caller and could be any JSON value, so its type is tested before
  // its members are looked up.
  if (!request.is_object() || textMember(request, "product") != ZYLDevicePairing::kProduct ||
      textMember(request, "command") != "pair") {
    throw ZYLDevicePairingError::invalidMessage();
  }
  const auto requesterID = textMember(request, "deviceId");
  if (!requesterID || !isPairingDeviceID(*requesterID)) throw ZYLDevicePairingError::invalidMessage();

  const auto identity = trust.inspect(peer, lines.peerFingerprint(), *requesterID);
  // A requester already bound to this very, trusted key needs no code; one
  // that comes with another key must pass through the code when one is
  // required.
  const bool knownKey = identity.previous == identity.presented && trust.isTrusted(identity.presented);
  const std::string ownID(localDeviceID);

  if (!requiresCode || knownKey) {
    // Recorded before the reply, so a failing store write ends the dialogue before the requester
    // is told it is paired.
    trust.trust(identity, requesterName(request, peer));
    lines.send(Json{{"deviceId", ownID}, {"status", "paired"}, {"accessCode", accessCode}});
    return *requesterID;
  }

  lines.send(Json{{"deviceId", ownID}, {"status", "code_required"}});
  const Json roundOne = lines.read();
  // Counted only once the first round message has arrived: a requester that stops at
  // "code_required" uses up no attempt, and a refused one never starts the costly key exchange.
  if (!limiter.allowAttempt()) {
    lines.send(Json{{"deviceId", ownID}, {"status", "rate_limited"}});
    throw ZYLDevicePairingError::rateLimited();
  }

  const auto exchange = rounds(false, accessCode);
  // The exchange takes a write before a read, so this side's message is made first but held back
  // until the requester's has been accepted. If readRound() throws, nothing is sent in answer.
  const auto ownRoundOne = exchange->writeRound();
  exchange->readRound(pairingData(roundOne));
  lines.send(dataMessage(ownRoundOne));
  const Json roundTwo = lines.read();

  const auto ownRoundTwo = exchange->writeRound();
  exchange->readRound(pairingData(roundTwo));
  lines.send(dataMessage(ownRoundTwo));
  const Json proofMessage = lines.read();

  const auto requesterProof = pairingData(proofMessage);
  const auto expectedProof = exchange->proof(true, identity.presented, localKey, *requesterID, localDeviceID);
  // A mismatch is answered without this side's proof, which is computed only after the requester's
  // has matched.
  if (!ZYLPairingExchange::proofsEqual(requesterProof, expectedProof)) {
    lines.send(Json{{"deviceId", ownID}, {"status", "code_incorrect"}});
    throw ZYLDevicePairingError::codeRejected();
  }

  const auto ownProof = exchange->proof(false, identity.presented, localKey, *requesterID, localDeviceID);
  trust.trust(identity, requesterName(request, peer));
  lines.send(Json{{"deviceId", ownID},
                  {"data", pairingDataText(ownProof)},
                  {"status", "paired"},
                  {"accessCode", accessCode}});
  return *requesterID;
}

}  // namespace zyl::core::impl
