#pragma once
// One side of a code pairing: EC J-PAKE over the four-character code, two
// messages each way, then HMAC-SHA256 proofs keyed with the shared secret
// over a transcript binding both TLS fingerprints, both device identifiers
// and all four messages.
//
// The requester (who typed the code) is the EC J-PAKE client, the target
// (who showed it) the server. Order per side: write, read, write, read, then
// any number of proofs. Failures throw std::invalid_argument,
// std::logic_error or std::runtime_error with a fixed text; a throwing call
// moves no counter, but after a failed EC J-PAKE step the exchange should be
// abandoned. No locks: one thread at a time. The secret is wiped on
// destruction.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pairing/ec_jpake.hpp"

namespace zyl_pairing {

using Bytes = std::span<const std::uint8_t>;

// Upper-case letters and digits without I, O, 0 and 1.
inline constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kCodeLength = 4;
// Largest message written or read.
inline constexpr std::size_t kMaxMessageSize = 1024;
inline constexpr std::size_t kFingerprintLength = 64;
inline constexpr std::size_t kMaxDeviceIdLength = 128;
inline constexpr std::size_t kProofSize = 32;

class Exchange {
 public:
  // `code` must be 4 alphabet bytes exactly (callers normalise case);
  // `random` must not be null.
  Exchange(bool requester, Bytes code, RandomFunction random, void* randomContext);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // This side's next message (round 1, then round 2 after one peer read).
  std::vector<std::uint8_t> write();
  // The peer's next message, 1 to 1024 bytes.
  void read(Bytes message);
  // The requester's proof (requesterProof) or the target's. Arguments are
  // always requester first: fingerprints as 64 lower-case hex characters,
  // device identifiers of 1 to 128 bytes.
  std::array<std::uint8_t, kProofSize> proof(bool requesterProof, Bytes requesterKey, Bytes targetKey,
                                             Bytes requesterID, Bytes targetID);

 private:
  std::size_t ownSlot(std::uint32_t round) const { return round * 2 + (requester_ ? 0 : 1); }
  std::size_t peerSlot(std::uint32_t round) const { return round * 2 + (requester_ ? 1 : 0); }
  void deriveSecretOnce();

  EcJpake context_;
  RandomFunction random_;
  void* randomContext_;
  bool requester_;
  std::uint32_t ownRoundsWritten_ = 0;
  std::uint32_t peerRoundsRead_ = 0;
  std::array<std::vector<std::uint8_t>, 4> transcriptMessages_;
  std::array<std::uint8_t, 32> secret_{};
  bool secretDerived_ = false;
};

}  // namespace zyl_pairing
