/*
 * Drives one side of the EcJpake exchange and turns its secret into HMAC-SHA256 proofs bound to
 * both parties' identities. Calls alternate: write, read, write, read, then proof, with two round
 * counters refusing any other order. Each message written or read is also kept in
 * transcriptMessages_, so the proofs cover the handshake itself. Calls out of order or with bad
 * arguments throw logic_error or invalid_argument, while a failed cryptographic step throws
 * runtime_error.
 */
#include "pairing/exchange.hpp"

#include <mbedtls/md.h>
#include <mbedtls/platform_util.h>

#include <algorithm>
#include <stdexcept>

#include "pairing/transcript_labels.hpp"

namespace zyl_pairing {
namespace {

bool isCode(Bytes code) {
  return code.size() == kCodeLength && std::ranges::all_of(code, [](std::uint8_t byte) {
           return kCodeAlphabet.find(static_cast<char>(byte)) != std::string_view::npos;
         });
}

// Lower case only: the text enters the transcript byte for byte, so a second spelling of the same
// fingerprint would give another proof.
bool isFingerprint(Bytes text) {
  return text.size() == kFingerprintLength && std::ranges::all_of(text, [](std::uint8_t byte) {
           return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
         });
}

bool isDeviceId(Bytes text) { return !text.empty() && text.size() <= kMaxDeviceIdLength; }

// The big-endian length keeps item borders distinct: without it "ab", "c" and "a", "bc" would run
// together alike. "ab" becomes 00 00 00 02 61 62.
void appendItem(std::vector<std::uint8_t>& transcript, Bytes item) {
  const auto length = static_cast<std::uint32_t>(item.size());
  transcript.push_back(static_cast<std::uint8_t>(length >> 24));
  transcript.push_back(static_cast<std::uint8_t>(length >> 16));
  transcript.push_back(static_cast<std::uint8_t>(length >> 8));
  transcript.push_back(static_cast<std::uint8_t>(length));
  transcript.insert(transcript.end(), item.begin(), item.end());
}

Bytes bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One message for every failing step, so the error does not tell which it was.
[[noreturn]] void proofFailed() { throw std::runtime_error("Pairing proof failed"); }

}  // namespace

Exchange::Exchange(bool requester, Bytes code, RandomFunction random, void* randomContext)
    : random_(random), randomContext_(randomContext), requester_(requester) {
  if (!isCode(code) || random == nullptr) throw std::invalid_argument("Invalid pairing code");
  if (context_.setup(requester ? EcJpakeRole::client : EcJpakeRole::server, code) != 0) proofFailed();
}

Exchange::~Exchange() { mbedtls_platform_zeroize(secret_.data(), secret_.size()); }

std::vector<std::uint8_t> Exchange::write() {
  const std::uint32_t round = ownRoundsWritten_;
  // Round two is built from the peer's round-one keys. The peer count cannot be 2 at this point,
  // because read holds back the second round until ours is written.
  if (round >= 2 || (round == 1 && peerRoundsRead_ != 1)) throw std::logic_error("Pairing round out of order");

  std::vector<std::uint8_t> message(kMaxMessageSize, 0);
  std::size_t written = 0;
  const int status = round == 0 ? context_.writeRoundOne(message, written, random_, randomContext_)
                                : context_.writeRoundTwo(message, written, random_, randomContext_);
  if (status != 0) proofFailed();
  message.resize(written);

  transcriptMessages_[ownSlot(round)] = message;
  ownRoundsWritten_ = round + 1;
  return message;
}

void Exchange::read(Bytes message) {
  const std::uint32_t round = peerRoundsRead_;
  // The peer's round is read only after our own of the same number is written: with one written
  // and one read, the next read is refused.
  if (round >= 2 || round >= ownRoundsWritten_ || message.empty() || message.size() > kMaxMessageSize) {
    throw std::invalid_argument("Invalid pairing round");
  }
  const int status = round == 0 ? context_.readRoundOne(message) : context_.readRoundTwo(message);
  if (status != 0) proofFailed();

  transcriptMessages_[peerSlot(round)].assign(message.begin(), message.end());
  peerRoundsRead_ = round + 1;
}

std::array<std::uint8_t, kProofSize> Exchange::proof(bool requesterProof, Bytes requesterKey, Bytes targetKey,
                                                     Bytes requesterID, Bytes targetID) {
  if (ownRoundsWritten_ != 2 || peerRoundsRead_ != 2) throw std::logic_error("Pairing incomplete");
  if (!isFingerprint(requesterKey) || !isFingerprint(targetKey)) throw std::invalid_argument("Invalid TLS identity");
  if (!isDeviceId(requesterID) || !isDeviceId(targetID)) throw std::invalid_argument("Invalid device identity");
  deriveSecretOnce();

  std::vector<std::uint8_t> transcript;
  appendItem(transcript, bytesOf(kProofProtocolLabel));
  // The role label makes the two proofs differ, so neither can stand in for the other. Requester
  // values precede target values on both sides, so each side can compute either proof and compare.
  appendItem(transcript, bytesOf(requesterProof ? kRequesterRoleLabel : kTargetRoleLabel));
  appendItem(transcript, requesterKey);
  appendItem(transcript, targetKey);
  appendItem(transcript, requesterID);
  appendItem(transcript, targetID);
  for (const auto& message : transcriptMessages_) appendItem(transcript, message);

  std::array<std::uint8_t, kProofSize> result{};
  if (mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), secret_.data(), secret_.size(),
                      transcript.data(), transcript.size(), result.data()) != 0) {
    proofFailed();
  }
  return result;
}

// proof may run more than once, and the secret is derived on the first call. The flag is set last,
// so a failed derivation is not taken for a finished one.
void Exchange::deriveSecretOnce() {
  if (secretDerived_) return;
  std::size_t written = 0;
  if (context_.deriveSecret(secret_, written, random_, randomContext_) != 0) proofFailed();
  if (written != secret_.size()) throw std::runtime_error("Invalid pairing secret");
  secretDerived_ = true;
}

}  // namespace zyl_pairing
