#pragma once
// A TLS server on 127.0.0.1 that takes one connection on a thread of its own
// and runs the server side of the handshake with the chain it was given.
#include <openssl/ssl.h>

#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"
#include "tests/support/test_authority.hpp"

namespace zyl::test {

struct TlsServerSetup {
  // Leaf first, then what the server sends after it.
  std::vector<X509*> chain;
  EVP_PKEY* key = nullptr;
  int minimumVersion = TLS1_2_VERSION;
  int maximumVersion = TLS1_3_VERSION;
};

class TlsTestServer {
 public:
  explicit TlsTestServer(const TlsServerSetup& setup);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  void serve();

  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> context_;
  platform::UniqueFd listener_;
  std::uint16_t port_ = 0;
  std::jthread thread_;
};

// Connects to 127.0.0.1:`port` with `context`, sending `host` as the server
// name; true when the handshake completed.
bool handshakeWith(SSL_CTX* context, std::uint16_t port, const std::string& host);

}  // namespace zyl::test
