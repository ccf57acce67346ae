/*
 * Runs the pairing dialogue over a real secure connection and trust store. prove() and accept()
 * each wrap the two in small adapters that live for that one call, then hand them to proveOver()
 * and acceptOver() with this device's fingerprint. The sides differ in who records trust:
 * acceptOver() does so inside the dialogue, while prove() only hands back the identity it checked
 * and request() stores it afterwards.
 */
#include "stream-core/pairing/device_pairing.hpp"

#include "stream-core/pairing/impl/pairing_dialogue.hpp"
#include "stream-core/pairing/impl/pairing_messages.hpp"

namespace zyl::core {

// The texts are string literals, so the pointer stays valid after the error object is gone. A kind
// outside the enum falls through to the text at the end.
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

// The dialogue's lines over a secure connection.
class ConnectionLines final : public impl::PairingLines {
 public:
  explicit ConnectionLines(ZYLSecureConnection& connection) : connection_(connection) {}
  void send(const platform::Json& message) override { impl::sendPairingMessage(connection_, message); }
  platform::Json read() override { return impl::readPairingMessage(connection_); }
  const std::string& peerFingerprint() const override { return connection_.peerFingerprint(); }

 private:
  ZYLSecureConnection& connection_;
};

// Keeps no trust state of its own: each inspect() asks the store again, which lets the dialogue
// compare the epochs of two answers.
class StoreTrust final : public impl::PairingTrust {
 public:
  explicit StoreTrust(ZYLTrustStore& store) : store_(store) {}
  ZYLIdentityChange inspect(std::string_view peer, std::string_view fingerprint, std::string_view deviceID) override {
    return store_.inspect(peer, fingerprint, deviceID);
  }
  void trust(const ZYLIdentityChange& change, std::string_view name) override { store_.trust(change, name); }
  bool isTrusted(std::string_view fingerprint) override { return store_.isTrusted(fingerprint); }

 private:
  ZYLTrustStore& store_;
};

}  // namespace

Proven prove(ZYLSecureConnection& over, const ZYLDeviceIdentity& localIdentity, ZYLTrustStore& trustStore,
             std::string_view peer, std::string_view expectedDeviceID, std::string_view localDeviceID,
             std::string_view localDeviceName, std::string_view code) {
  ConnectionLines lines(over);
  StoreTrust trust(trustStore);
  return impl::proveOver(lines, localIdentity.fingerprint(), trust, peer, expectedDeviceID, localDeviceID,
                         localDeviceName, code);
}

ZYLPairingResult request(ZYLSecureConnection& over, const ZYLDeviceIdentity& localIdentity, ZYLTrustStore& trustStore,
                         std::string_view peer, std::string_view expectedDeviceID, std::string_view localDeviceID,
                         std::string_view localDeviceName, std::string_view code) {
  // A target that fails any check makes this throw, so the store is written only after the whole
  // dialogue has succeeded. If that write throws, the caller gets no result.
  auto proven = prove(over, localIdentity, trustStore, peer, expectedDeviceID, localDeviceID, localDeviceName, code);
  trustStore.trust(proven.identity, peer);
  return std::move(proven.result);
}

// The limiter belongs to the caller, since a count kept in here would start again with each
// dialogue.
std::string accept(ZYLSecureConnection& over, const ZYLDeviceIdentity& localIdentity, ZYLTrustStore& trustStore,
                   std::string_view peer, std::string_view localDeviceID, std::string_view accessCode,
                   bool requiresCode, ZYLPairingAttemptLimiter& limiter,
                   const std::optional<platform::Json>& initialRequest) {
  ConnectionLines lines(over);
  StoreTrust trust(trustStore);
  return impl::acceptOver(lines, localIdentity.fingerprint(), trust, peer, localDeviceID, accessCode, requiresCode,
                          limiter, initialRequest);
}

}  // namespace ZYLDevicePairing
}  // namespace zyl::core
