#pragma once
// The code pairing dialogue apart from its transport and its store: the
// requester's and the target's steps over anything that carries whole JSON
// lines and anything that keeps trust. ZYLDevicePairing runs them over a
// secure connection and the trust store; they behave as device_pairing.hpp
// describes.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/pairing/pairing_attempt_limiter.hpp"
#include "stream-core/pairing/pairing_exchange.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core::impl {

// One dialogue's lines: each message sent as one line, each read line as a
// JSON object (pairing_messages.hpp), and the key the peer presented.
class PairingLines {
 public:
  virtual ~PairingLines() = default;
  virtual void send(const platform::Json& message) = 0;
  virtual platform::Json read() = 0;
  virtual const std::string& peerFingerprint() const = 0;
};

// The trust store's part in a dialogue.
class PairingTrust {
 public:
  virtual ~PairingTrust() = default;
  virtual ZYLIdentityChange inspect(std::string_view peer, std::string_view fingerprint, std::string_view deviceID) = 0;
  virtual void trust(const ZYLIdentityChange& change, std::string_view name) = 0;
  virtual bool isTrusted(std::string_view fingerprint) = 0;
};

// One side of the code exchange as a dialogue runs it: the steps of
// ZYLPairingExchange, with its errors.
class PairingRounds {
 public:
  virtual ~PairingRounds() = default;
  virtual std::vector<std::uint8_t> writeRound() = 0;
  virtual void readRound(std::span<const std::uint8_t> message) = 0;
  virtual ZYLPairingExchange::Proof proof(bool requesterProof, std::string_view requesterKey,
                                          std::string_view targetKey, std::string_view requesterID,
                                          std::string_view targetID) = 0;
};

// Starts one side's exchange over the code. The key exchange costs
// milliseconds, so a caller that exercises only the dialogue may start a
// stand-in instead.
using PairingRoundsSource = std::unique_ptr<PairingRounds> (*)(bool requester, std::string_view code);
// A ZYLPairingExchange: what every real dialogue runs.
std::unique_ptr<PairingRounds> exchangeRounds(bool requester, std::string_view code);

// `localKey`: this device's own fingerprint, bound into the proofs.
ZYLDevicePairing::Proven proveOver(PairingLines& lines, std::string_view localKey, PairingTrust& trust,
                                   std::string_view peer, std::string_view expectedDeviceID,
                                   std::string_view localDeviceID, std::string_view localDeviceName,
                                   std::string_view code, PairingRoundsSource rounds = exchangeRounds);

std::string acceptOver(PairingLines& lines, std::string_view localKey, PairingTrust& trust, std::string_view peer,
                       std::string_view localDeviceID, std::string_view accessCode, bool requiresCode,
                       ZYLPairingAttemptLimiter& limiter, const std::optional<platform::Json>& initialRequest,
                       PairingRoundsSource rounds = exchangeRounds);

}  // namespace zyl::core::impl
