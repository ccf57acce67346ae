#pragma once
// One side of a code pairing as the pairing dialogue uses it: normalises the
// typed code, runs the two rounds as byte buffers, computes proofs after
// checking the identities, and compares proofs in constant time. Runs over
// the application's own exchange layer, never over libzylpairing.
//
// One attempt per object: construct, writeRound, readRound, writeRound,
// readRound, then any number of proofs. No locks: one thread at a time.
// Destruction releases the exchange and wipes its secret.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {

class ZYLPairingError : public Error {
 public:
  enum class Case { invalidCode, invalidIdentity, exchangeFailed };

  explicit ZYLPairingError(Case kind) : kind_(kind) {}
  // Not four characters of the code alphabet after normalising.
  static ZYLPairingError invalidCode() { return ZYLPairingError(Case::invalidCode); }
  // A malformed fingerprint or device identifier given to proof().
  static ZYLPairingError invalidIdentity() { return ZYLPairingError(Case::invalidIdentity); }
  // The exchange refused a step, or a message is empty or above 1024 bytes.
  static ZYLPairingError exchangeFailed() { return ZYLPairingError(Case::exchangeFailed); }

  Case kind() const { return kind_; }
  const char* what() const noexcept override;

  friend bool operator==(const ZYLPairingError& a, const ZYLPairingError& b) { return a.kind_ == b.kind_; }

 private:
  Case kind_;
};

class ZYLPairingExchange {
 public:
  static constexpr std::size_t kMaxMessageSize = 1024;
  static constexpr std::size_t kProofSize = 32;
  using Proof = std::array<std::uint8_t, kProofSize>;

  // Trims Unicode white space and line breaks at both ends and upper-cases
  // the code; the result must be 4 bytes of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789".
  ZYLPairingExchange(bool requester, std::string_view code);
  ~ZYLPairingExchange();
  ZYLPairingExchange(const ZYLPairingExchange&) = delete;
  ZYLPairingExchange& operator=(const ZYLPairingExchange&) = delete;

  // This side's next message, 1 to 1024 bytes.
  std::vector<std::uint8_t> writeRound();
  // The peer's next message; empty or above 1024 bytes never reaches the
  // exchange.
  void readRound(std::span<const std::uint8_t> message);
  // Fingerprints are 64 lower-case hex digits, device identifiers 1 to 128
  // bytes, checked in argument order (invalidIdentity); always requester
  // first, whichever side asks.
  Proof proof(bool requesterProof, std::string_view requesterKey, std::string_view targetKey,
              std::string_view requesterID, std::string_view targetID);

  // True only for two 32-byte buffers with equal contents; the time taken
  // does not depend on where they differ.
  static bool proofsEqual(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

 private:
  void* handle_ = nullptr;
};

}  // namespace zyl::core
