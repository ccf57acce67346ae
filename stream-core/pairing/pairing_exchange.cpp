/*
 * Wraps one handle of the exchange layer and turns its status codes into ZYLPairingError.
 * Arguments are checked here first, because the layer takes bare pointers and NUL-terminated
 * texts. The handle carries the state from one round to the next, and this class keeps no count of
 * the rounds, so the caller must keep to the order of calls.
 */
#include "stream-core/pairing/pairing_exchange.hpp"

#include <algorithm>
#include <string>

#include "pairing/exchange.hpp"
#include "platform/text.hpp"
#include "stream-core/pairing/pairing_exchange_layer.hpp"

namespace zyl::core {
namespace {

// The text itself goes into the proof, so upper-case hex is refused rather than converted.
bool isFingerprint(std::string_view text) {
  return text.size() == zyl_pairing::kFingerprintLength &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isDeviceID(std::string_view text) { return !text.empty() && text.size() <= zyl_pairing::kMaxDeviceIdLength; }

bool isCode(std::string_view text) {
  return text.size() == zyl_pairing::kCodeLength && std::ranges::all_of(text, [](char c) {
           return zyl_pairing::kCodeAlphabet.find(c) != std::string_view::npos;
         });
}

}  // namespace

const char* ZYLPairingError::what() const noexcept {
  switch (kind_) {
    case Case::invalidCode: return "invalid_code";
    case Case::invalidIdentity: return "invalid_identity";
    case Case::exchangeFailed: return "exchange_failed";
  }
  return "pairing_error";
}

ZYLPairingExchange::ZYLPairingExchange(bool requester, std::string_view code) {
  // Normalising comes before the check, so "ab2c" with blanks around it passes as "AB2C", while
  // "ab0c" fails because the alphabet has no 0.
  const std::string normalised = platform::toUpper(platform::trimWhitespace(code));
  if (!isCode(normalised)) throw ZYLPairingError::invalidCode();
  // The alphabet check leaves no NUL in the code, so c_str() hands over all four characters. Both
  // failures throw, so a constructed object has a handle.
  if (zyl_pairing_exchange::zyl_pairing_create(requester ? 1 : 0, normalised.c_str(), &handle_) != 0 ||
      handle_ == nullptr) {
    throw ZYLPairingError::exchangeFailed();
  }
}

ZYLPairingExchange::~ZYLPairingExchange() {
  if (handle_ != nullptr) zyl_pairing_exchange::zyl_pairing_destroy(handle_);
}

std::vector<std::uint8_t> ZYLPairingExchange::writeRound() {
  if (handle_ == nullptr) throw ZYLPairingError::exchangeFailed();
  // The layer gets room for the largest message and reports how much it used; that length is
  // checked before resize() cuts off the rest.
  std::vector<std::uint8_t> message(kMaxMessageSize, 0);
  std::size_t length = 0;
  if (zyl_pairing_exchange::zyl_pairing_write(handle_, message.data(), message.size(), &length) != 0 || length < 1 ||
      length > kMaxMessageSize) {
    throw ZYLPairingError::exchangeFailed();
  }
  message.resize(length);
  return message;
}

void ZYLPairingExchange::readRound(std::span<const std::uint8_t> message) {
  if (handle_ == nullptr || message.empty() || message.size() > kMaxMessageSize) {
    throw ZYLPairingError::exchangeFailed();
  }
  if (zyl_pairing_exchange::zyl_pairing_read(handle_, message.data(), message.size()) != 0) {
    throw ZYLPairingError::exchangeFailed();
  }
}

ZYLPairingExchange::Proof ZYLPairingExchange::proof(bool requesterProof, std::string_view requesterKey,
                                                    std::string_view targetKey, std::string_view requesterID,
                                                    std::string_view targetID) {
  if (handle_ == nullptr) throw ZYLPairingError::invalidIdentity();
  if (!isFingerprint(requesterKey) || !isFingerprint(targetKey) || !isDeviceID(requesterID) ||
      !isDeviceID(targetID)) {
    throw ZYLPairingError::invalidIdentity();
  }
  // The layer reads NUL-terminated texts: an identifier with a NUL inside
  // would be cut short there, so it is not an identifier we can prove.
  const std::string texts[] = {std::string(requesterKey), std::string(targetKey), std::string(requesterID),
                               std::string(targetID)};
  // The copies are needed because a string_view need not end in a NUL. Both keys have already
  // passed the hex check, so this scan can fail only on the two identifiers.
  for (const auto& text : texts) {
    if (text.find('\0') != std::string::npos) throw ZYLPairingError::invalidIdentity();
  }
  Proof result{};
  if (zyl_pairing_exchange::zyl_pairing_proof(handle_, requesterProof ? 1 : 0, texts[0].c_str(), texts[1].c_str(),
                                              texts[2].c_str(), texts[3].c_str(), result.data()) != 0) {
    throw ZYLPairingError::exchangeFailed();
  }
  return result;
}

bool ZYLPairingExchange::proofsEqual(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  // The layer gets two pointers and no lengths, so both buffers must hold 32 bytes before the
  // call. A peer's proof of another length is simply unequal, which the dialogue then treats as a
  // rejected code.
  if (first.size() != kProofSize || second.size() != kProofSize) return false;
  return zyl_pairing_exchange::zyl_pairing_equal(first.data(), second.data()) == 1;
}

}  // namespace zyl::core
