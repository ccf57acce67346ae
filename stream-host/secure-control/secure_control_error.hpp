#pragma once
// The error of the host's secure control: identity, trust and the pinned TLS
// connections. Each case carries the text shown to the user.
#include <exception>
#include <string>

namespace zyl::host {

class ZYLSecureControlError : public std::exception {
 public:
  enum class Case { unavailable, identityChanged, accessRevoked, pairingRejected, invalidResponse, timeout };

  // A service the host needs is not available; `text` says which and is the
  // error's description.
  static ZYLSecureControlError unavailable(std::string text) { return {Case::unavailable, std::move(text)}; }
  // A paired device came back with another key.
  static ZYLSecureControlError identityChanged() { return {Case::identityChanged, {}}; }
  // Trust was revoked while the operation ran.
  static ZYLSecureControlError accessRevoked() { return {Case::accessRevoked, {}}; }
  // The receiver refused the pairing code.
  static ZYLSecureControlError pairingRejected() { return {Case::pairingRejected, {}}; }
  // The peer sent what the exchange does not allow: an over-long line, a
  // frame size out of range, a read that ended with nothing.
  static ZYLSecureControlError invalidResponse() { return {Case::invalidResponse, {}}; }
  // A step missed its deadline.
  static ZYLSecureControlError timeout() { return {Case::timeout, {}}; }

  Case kind() const { return kind_; }
  // The text shown for this failure; accessRevoked's is the catalog's, in
  // the interface language.
  std::string description() const;
  // A short code word.
  const char* what() const noexcept override;

  friend bool operator==(const ZYLSecureControlError& a, const ZYLSecureControlError& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_;
  }

 private:
  ZYLSecureControlError(Case kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Case kind_;
  std::string text_;
};

}  // namespace zyl::host
