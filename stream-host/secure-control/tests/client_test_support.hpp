#pragma once
// Pieces of the tests of the host's outgoing clients: the identity they
// present (ZYLDeviceIdentity::loaded(), kept in a keychain folder of the
// test process) and a loopback TLS peer that serves one connection.
#include <cstdint>
#include <functional>
#include <thread>

#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "stream-host/secure-control/tls_connection.hpp"

namespace zyl::test {

// ZYLDeviceIdentity::loaded() for this process, built the first time in a
// temporary keychain that $ZYL_KEYCHAIN_DIR points at from then on, so
// that the process-wide trust store uses it too.
const host::ZYLDeviceIdentity& loadedHostIdentity();

// Accepts one connection on 127.0.0.1 as `identity` (any client key) and
// hands it, started, to `serve` on a thread of its own. The connection is
// closed when `serve` returns or throws; finish() waits for that, or ends
// the wait for a client that never came.
class OneConnectionServer {
 public:
  using Serve = std::function<void(host::ZYLTLSConnection& connection)>;

  OneConnectionServer(const HostIdentity& identity, Serve serve);
  ~OneConnectionServer() { finish(); }

  std::uint16_t port() const { return acceptor_.port(); }
  // Call once the client is done dialling: waits until the connection is
  // served. Read what `serve` recorded after it.
  void finish();
  // After finish(): whether a client came.
  bool connected() const { return connected_; }

 private:
  LoopbackAcceptor acceptor_;
  bool connected_ = false;
  std::jthread thread_;
};

}  // namespace zyl::test
