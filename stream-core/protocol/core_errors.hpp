#pragma once
// The core's error types and the policy by which a TLS end judges its peer.
// Errors carry no user-visible text: what() is a short code word and the
// caller that shows a failure chooses the words. All are plain values that
// may cross threads.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace zyl::core {

// Base of every error the core throws.
class Error : public std::exception {};

// A long operation was stopped through its std::stop_token.
class CancellationError : public Error {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// Errors of the control protocols and of the local access wire.
class ZYLControlError : public Error {
 public:
  enum class Case { busy, rejected, invalidRequest, invalidResponse, responseTooLarge, unauthorized, pairingRequired };

  // The peer serves another party, named by `party` (its id, name or the error code).
  static ZYLControlError busy(std::string party) { return {Case::busy, 0, std::move(party)}; }
  // Any other refusal: the HTTP status (0 when none) and the peer's code or a fixed text.
  static ZYLControlError rejected(int status, std::string reason) { return {Case::rejected, status, std::move(reason)}; }
  static ZYLControlError invalidRequest() { return {Case::invalidRequest, 0, {}}; }
  static ZYLControlError invalidResponse() { return {Case::invalidResponse, 0, {}}; }
  static ZYLControlError responseTooLarge() { return {Case::responseTooLarge, 0, {}}; }
  static ZYLControlError unauthorized() { return {Case::unauthorized, 0, {}}; }
  static ZYLControlError pairingRequired() { return {Case::pairingRequired, 0, {}}; }

  Case kind() const { return kind_; }
  // The party of busy, the reason of rejected; empty otherwise.
  const std::string& text() const { return text_; }
  // The status of rejected; 0 otherwise.
  int status() const { return status_; }
  const char* what() const noexcept override;

  friend bool operator==(const ZYLControlError& a, const ZYLControlError& b) {
    return a.kind_ == b.kind_ && a.status_ == b.status_ && a.text_ == b.text_;
  }

 private:
  ZYLControlError(Case kind, int status, std::string text) : kind_(kind), status_(status), text_(std::move(text)) {}
  Case kind_;
  int status_;
  std::string text_;
};

// Errors of the device identity and the trust store.
class ZYLSecurityError : public Error {
 public:
  enum class Case { keychain, identityGeneration, invalidCertificate, invalidFingerprint, staleAuthorization };

  // A keychain or random-number call failed; its status is kept unchanged.
  static ZYLSecurityError keychain(std::int32_t status) { return {Case::keychain, status}; }
  static ZYLSecurityError identityGeneration() { return {Case::identityGeneration, 0}; }
  static ZYLSecurityError invalidCertificate() { return {Case::invalidCertificate, 0}; }
  static ZYLSecurityError invalidFingerprint() { return {Case::invalidFingerprint, 0}; }
  static ZYLSecurityError staleAuthorization() { return {Case::staleAuthorization, 0}; }

  Case kind() const { return kind_; }
  // The status of keychain; 0 otherwise.
  std::int32_t status() const { return status_; }
  const char* what() const noexcept override;

  friend bool operator==(const ZYLSecurityError& a, const ZYLSecurityError& b) {
    return a.kind_ == b.kind_ && a.status_ == b.status_;
  }

 private:
  ZYLSecurityError(Case kind, std::int32_t status) : kind_(kind), status_(status) {}
  Case kind_;
  std::int32_t status_;
};

// Errors of the TCP and TLS transport.
class ZYLSecureTransportError : public Error {
 public:
  enum class Case { network, invalidPort, invalidPeerCertificate, peerRejected, timeout, disconnected };

  // The platform reported an error; `description` is its readable text.
  static ZYLSecureTransportError network(std::string description) { return {Case::network, std::move(description)}; }
  static ZYLSecureTransportError invalidPort() { return {Case::invalidPort, {}}; }
  static ZYLSecureTransportError invalidPeerCertificate() { return {Case::invalidPeerCertificate, {}}; }
  static ZYLSecureTransportError peerRejected() { return {Case::peerRejected, {}}; }
  static ZYLSecureTransportError timeout() { return {Case::timeout, {}}; }
  static ZYLSecureTransportError disconnected() { return {Case::disconnected, {}}; }

  Case kind() const { return kind_; }
  // The description of network; empty otherwise.
  const std::string& description() const { return description_; }
  const char* what() const noexcept override;

  friend bool operator==(const ZYLSecureTransportError& a, const ZYLSecureTransportError& b) {
    return a.kind_ == b.kind_ && a.description_ == b.description_;
  }

 private:
  ZYLSecureTransportError(Case kind, std::string description) : kind_(kind), description_(std::move(description)) {}
  Case kind_;
  std::string description_;
};

// How the TLS verify step judges the peer's certificate fingerprint. A
// value: whoever applies it keeps its own copy.
struct ZYLPeerTrustPolicy {
  enum class Case { authorized, pairing, local };
  // Refuses the fingerprint by throwing; callable from any thread.
  using LocalCheck = std::function<void(const std::string& fingerprint)>;

  // Accepts when the trust store verifies the fingerprint for the device id.
  static ZYLPeerTrustPolicy authorized(std::string deviceID) { return {Case::authorized, std::move(deviceID), {}}; }
  // Accepts an unknown device (or an empty id), refuses a known device that
  // presents another key.
  static ZYLPeerTrustPolicy pairing(std::string deviceID) { return {Case::pairing, std::move(deviceID), {}}; }
  // Accepts when the check returns without throwing.
  static ZYLPeerTrustPolicy local(LocalCheck check) { return {Case::local, {}, std::move(check)}; }

  Case kind;
  std::string deviceID;  // authorized and pairing
  LocalCheck check;      // local
};

}  // namespace zyl::core
