#pragma once
// Two devices for the transport tests: a client and a server identity in
// keychains of their own, each with its own trust store, and helpers that
// run real handshakes between them over 127.0.0.1.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/trust_store.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::test {

using namespace std::chrono_literals;

// Collects what a listener hands to its handler.
class AcceptedQueue {
 public:
  core::ZYLSecureListener::Handler handler();
  std::optional<core::ZYLSecureListener::Result> pop(std::chrono::milliseconds timeout = 10s);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<core::ZYLSecureListener::Result> results_;
};

// The error a handler received, rethrown and caught as `E`; nothing when the
// result is a connection or another error.
template <typename E>
std::optional<E> errorOf(const core::ZYLSecureListener::Result& result) {
  const auto* error = std::get_if<std::exception_ptr>(&result);
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(*error);
  } catch (const E& caught) {
    return caught;
  } catch (...) {
    return std::nullopt;
  }
}

struct TlsPeers {
  TempKeychain trustKeychain;  // the default keychain, where trust stores live
  TempFolder identities;
  core::ZYLDeviceIdentity client{"test.client", platform::Keychain(identities.path() / "client")};
  core::ZYLDeviceIdentity server{"test.server", platform::Keychain(identities.path() / "server")};
  std::shared_ptr<core::ZYLTrustStore> clientStore = core::ZYLTrustStore::create("test.client");
  std::shared_ptr<core::ZYLTrustStore> serverStore = core::ZYLTrustStore::create("test.server");
};

// A connected pair and the listener that accepted it.
struct ConnectedPair {
  std::shared_ptr<core::ZYLSecureListener> listener;
  std::shared_ptr<core::ZYLSecureConnection> client;
  std::shared_ptr<core::ZYLSecureConnection> server;
};
ConnectedPair connectPair(TlsPeers& peers);

std::shared_ptr<core::ZYLSecureListener> startListener(const core::ZYLDeviceIdentity& identity,
                                                       std::shared_ptr<core::ZYLTrustStore> store,
                                                       core::ZYLPeerTrustPolicy policy, AcceptedQueue& queue,
                                                       std::chrono::nanoseconds connectionTimeout = 10s);

// Trusts `fingerprint` for `deviceID` in `store`.
void trustDevice(core::ZYLTrustStore& store, const std::string& fingerprint, const std::string& deviceID);

// Stores in `store`, as the host of the pair, a current local pair with the
// device `deviceID` under `fingerprint` (the device's key binding must allow it).
void storeLocalHostPair(core::ZYLTrustStore& store, const std::string& deviceID, const std::string& fingerprint,
                        const std::string& name);

// Replaces the identity's certificate with one valid from now + notBefore
// to now + notAfter, made with OpenSSL, and loads the identity again.
core::ZYLDeviceIdentity identityWithValidity(const std::filesystem::path& keychainRoot, const std::string& ns,
                                             std::chrono::seconds notBefore, std::chrono::seconds notAfter);

platform::Bytes bytesOf(std::string_view text);

}  // namespace zyl::test
