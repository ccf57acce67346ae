#pragma once
// The code pairing dialogue: newline-terminated JSON objects over an open
// mutual-TLS connection between a requester (who wants to pair) and a target
// (who shows a four-character code). The target either answers "paired" at
// once or asks for the code; then both sides run the pairing exchange, trade
// its four messages and two proofs, and each records the other in its trust
// store. Trust is written only at the very end of a successful dialogue.
//
// Every operation blocks its caller (never call from the transport's I/O
// threads), uses the connection exclusively, reads each line within 4 s and
// leaves closing the connection to the caller on every outcome. Codes,
// proofs and exchange messages are never logged.
//
// Failures: ZYLDevicePairingError; ZYLPairingError from the exchange; the
// ZYLIdentityChange itself when a known device presents another key;
// ZYLSecurityError (staleAuthorization, trust store failures);
// ZYLSecureTransportError from the connection; platform::JsonError for a
// line that is not JSON or text the writer refuses.
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/pairing/pairing_attempt_limiter.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core {

// What the requester learns of the target.
struct ZYLPairingResult {
  std::string deviceID;     // the target's device identifier
  std::string accessCode;   // the target's access code; empty when it sent none
  std::string fingerprint;  // the target's certificate fingerprint on this connection

  friend bool operator==(const ZYLPairingResult&, const ZYLPairingResult&) = default;
};

class ZYLDevicePairingError : public Error {
 public:
  enum class Case { codeRequired, codeRejected, rateLimited, targetChanged, invalidMessage, unavailable };

  explicit ZYLDevicePairingError(Case kind) : kind_(kind) {}
  // The target asks for a code and none was given.
  static ZYLDevicePairingError codeRequired() { return ZYLDevicePairingError(Case::codeRequired); }
  // Wrong code, or a target proof that does not match.
  static ZYLDevicePairingError codeRejected() { return ZYLDevicePairingError(Case::codeRejected); }
  // Too many code attempts at the target.
  static ZYLDevicePairingError rateLimited() { return ZYLDevicePairingError(Case::rateLimited); }
  // The target's reply has no usable device identifier, or not the expected one.
  static ZYLDevicePairingError targetChanged() { return ZYLDevicePairingError(Case::targetChanged); }
  // A malformed, oversized or out-of-place message, or an invalid own device id.
  static ZYLDevicePairingError invalidMessage() { return ZYLDevicePairingError(Case::invalidMessage); }
  // The target's first reply is neither "paired" nor "code_required".
  static ZYLDevicePairingError unavailable() { return ZYLDevicePairingError(Case::unavailable); }

  Case kind() const { return kind_; }
  const char* what() const noexcept override;

  friend bool operator==(const ZYLDevicePairingError& a, const ZYLDevicePairingError& b) {
    return a.kind_ == b.kind_;
  }

 private:
  Case kind_;
};

namespace ZYLDevicePairing {

inline constexpr std::string_view kProduct = "ZYL Stream Pairing";

struct Proven {
  ZYLPairingResult result;
  ZYLIdentityChange identity;  // what the trust store knows of the target's key
};

// The requester's side without writing the trust store. `peer` is the
// target's display label, `expectedDeviceID` empty for any target, `code`
// empty for none.
Proven prove(ZYLSecureConnection& over, const ZYLDeviceIdentity& localIdentity, ZYLTrustStore& trustStore,
             std::string_view peer, std::string_view expectedDeviceID, std::string_view localDeviceID,
             std::string_view localDeviceName, std::string_view code);

// prove(), then records the target under `peer` in the trust store.
ZYLPairingResult request(ZYLSecureConnection& over, const ZYLDeviceIdentity& localIdentity, ZYLTrustStore& trustStore,
                         std::string_view peer, std::string_view expectedDeviceID, std::string_view localDeviceID,
                         std::string_view localDeviceName, std::string_view code);

// The target's side. `peer` is the name stored when the requester sends
// none; `initialRequest` is the first message when the caller already read
// it. Returns the requester's device id once it is recorded.
std::string accept(ZYLSecureConnection& over, const ZYLDeviceIdentity& localIdentity, ZYLTrustStore& trustStore,
                   std::string_view peer, std::string_view localDeviceID, std::string_view accessCode,
                   bool requiresCode, ZYLPairingAttemptLimiter& limiter,
                   const std::optional<platform::Json>& initialRequest = std::nullopt);

}  // namespace ZYLDevicePairing

}  // namespace zyl::core
