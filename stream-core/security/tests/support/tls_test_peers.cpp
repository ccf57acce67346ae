/*
 * Turns the listener's callbacks into results a test can wait for, and prepares the trust stores
 * and identities those tests need. A handler pushes each result into an AcceptedQueue from
 * whatever thread the listener uses, and pop() takes them out in order of arrival. startListener
 * leaves the queue's lifetime to the caller, while connectPair ties it to the listener.
 */
#include "stream-core/security/tests/support/tls_test_peers.hpp"

#include <stdexcept>

#include "stream-core/security/tests/support/openssl_test_tools.hpp"

namespace zyl::test {

core::ZYLSecureListener::Handler AcceptedQueue::handler() {
  // Captures a bare this, so the queue must outlive whatever holds the handler.
  return [this](core::ZYLSecureListener::Result result) {
    {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
    }
    // Notifies after the lock is released, so a woken waiter can take the mutex at once.
    arrived_.notify_all();
  };
}

std::optional<core::ZYLSecureListener::Result> AcceptedQueue::pop(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate covers a result that arrived before the wait began as well as spurious wakeups.
  // A timeout with nothing queued gives nullopt.
  if (!arrived_.wait_for(lock, timeout, [this] { return !results_.empty(); })) return std::nullopt;
  auto result = std::move(results_.front());
  results_.pop_front();
  return result;
}

std::shared_ptr<core::ZYLSecureListener> startListener(const core::ZYLDeviceIdentity& identity,
                                                       std::shared_ptr<core::ZYLTrustStore> store,
                                                       core::ZYLPeerTrustPolicy policy, AcceptedQueue& queue,
                                                       std::chrono::nanoseconds connectionTimeout) {
  // Port 0 lets the system pick a free port; callers read the real one from port() once the
  // listener has started.
  auto listener =
      core::ZYLSecureListener::create(0, identity, std::move(store), std::move(policy), connectionTimeout, queue.handler(), "127.0.0.1");
  listener->start();
  return listener;
}

ConnectedPair connectPair(TlsPeers& peers) {
  // Shared because the listener is returned and outlives this function: its handler holds the
  // queue, so a late result still has somewhere to go.
  auto queue = std::make_shared<AcceptedQueue>();
  ConnectedPair pair;
  pair.listener = core::ZYLSecureListener::create(0, peers.server, peers.serverStore,
                                                  core::ZYLPeerTrustPolicy::pairing(""), 10s,
                                                  [queue](core::ZYLSecureListener::Result r) { queue->handler()(std::move(r)); }, "127.0.0.1");
  pair.listener->start();
  pair.client = core::ZYLSecureConnection::connect("127.0.0.1", *pair.listener->port(), peers.client, peers.clientStore,
                                                   core::ZYLPeerTrustPolicy::pairing(""), 10s);
  auto accepted = queue->pop();
  // Both a timeout and a delivered error end here, so a returned pair has a server connection.
  if (!accepted || !std::holds_alternative<std::shared_ptr<core::ZYLSecureConnection>>(*accepted))
    throw std::runtime_error("the listener did not accept");
  pair.server = std::get<0>(*accepted);
  return pair;
}

void trustDevice(core::ZYLTrustStore& store, const std::string& fingerprint, const std::string& deviceID) {
  // trust() takes what inspect() returned for the same fingerprint and id, so the two calls belong
  // together.
  store.trust(store.inspect("peer", fingerprint, deviceID), "peer");
}

void storeLocalHostPair(core::ZYLTrustStore& store, const std::string& deviceID, const std::string& fingerprint,
                        const std::string& name) {
  core::ZYLLocalTrustRecord record;
  record.id = deviceID;
  record.key = fingerprint;
  record.name = name;
  record.address = "127.0.0.1";
  record.platform = "android";
  record.localRole = core::ZYLLocalRole::host;
  record.pairID = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
  record.revision = "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf";
  // The epoch and the binding below are read from the store just before saving, so the record
  // matches its present state.
  record.epoch = store.authorizationEpoch();
  store.storeLocal(record, record.key, store.localBinding(record.id, core::ZYLLocalRole::host));
}

core::ZYLDeviceIdentity identityWithValidity(const std::filesystem::path& keychainRoot, const std::string& ns,
                                             std::chrono::seconds notBefore, std::chrono::seconds notAfter) {
  const platform::Keychain keychain(keychainRoot);
  // Constructed first so that the keychain holds a key whose certificate can be replaced.
  const core::ZYLDeviceIdentity original(ns, keychain);
  const auto hash = platform::Keychain::publicKeyHash(original.identity().privateKey.get());
  // The old certificate is removed before the new one is added under the same key hash. A nonzero
  // status from either step throws, and a failed delete skips the add.
  if (keychain.deleteCertificate(hash) != 0 ||
      keychain.addCertificate(ns + ".tls.certificate", hash,
                              certificateFor(original.identity().privateKey.get(), notBefore, notAfter)) != 0)
    throw std::runtime_error("cannot replace the certificate");
  // A second object is needed because original was loaded before the certificate was replaced.
  return core::ZYLDeviceIdentity(ns, keychain);
}

platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

}  // namespace zyl::test
