/*
 * Runs both ends of a TLS handshake over loopback so that a client context can be tested against a
 * chosen chain and version range. The constructor prepares the context and the listening socket
 * and then starts a thread, which waits for a client and serves it once. handshakeWith is the
 * matching client: it counts a handshake as complete when it reads the single byte that serve()
 * sends after accepting. Setup errors throw from the constructor, whereas a failed handshake just
 * ends the connection.
 */
#include "signaling/tests/support/tls_test_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <stdexcept>

#include "tests/support/loopback_address.hpp"

namespace zyl::test {
namespace {

void require(bool done, const char* step) {
  if (!done) throw std::runtime_error(std::string("tls test server: ") + step);
}

// Five seconds for each blocking read or write. A silent peer then fails the handshake instead of
// blocking the test or the destructor's join.
void limitWaits(int socket) {
  timeval limit{5, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

TlsTestServer::TlsTestServer(const TlsServerSetup& setup) : context_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
  require(context_ != nullptr && !setup.chain.empty() && setup.key != nullptr, "setup");
  // Old protocol versions are below OpenSSL's default security level.
  if (setup.minimumVersion < TLS1_2_VERSION) SSL_CTX_set_security_level(context_.get(), 0);
  require(SSL_CTX_set_min_proto_version(context_.get(), setup.minimumVersion) == 1, "minimum version");
  require(SSL_CTX_set_max_proto_version(context_.get(), setup.maximumVersion) == 1, "maximum version");
  // The leaf goes in before the key because OpenSSL checks a new key against the certificate
  // already set. Both the leaf and the added chain certificates are reference counted, so the
  // caller keeps its own references.
  require(SSL_CTX_use_certificate(context_.get(), setup.chain.front()) == 1, "certificate");
  for (std::size_t position = 1; position < setup.chain.size(); ++position)
    require(SSL_CTX_add1_chain_cert(context_.get(), setup.chain[position]) == 1, "chain");
  require(SSL_CTX_use_PrivateKey(context_.get(), setup.key) == 1, "key");

  listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Port 0 lets the system choose a free port, and getsockname reads the choice back for port().
  auto address = loopbackAddress(0);
  socklen_t length = sizeof address;
  require(listener_ && ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(listener_.get(), 4) == 0 &&
              ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0,
          "listen");
  port_ = ntohs(address.sin_port);
  // Started last, since the thread uses context_ and listener_. The socket already listens, so a
  // client that connects before the first poll waits in the backlog. A hundred polls of 100 ms
  // give a client about ten seconds to come.
  thread_ = std::jthread([this](std::stop_token stop) {
    for (int waited = 0; waited < 100 && !stop.stop_requested(); ++waited) {
      pollfd ready{listener_.get(), POLLIN, 0};
      if (::poll(&ready, 1, 100) == 1) {
        serve();
        return;
      }
    }
  });
}

TlsTestServer::~TlsTestServer() {
  // The request is noticed after at most one 100 ms poll. Without it, joining a server no client
  // reached could take the rest of the ten seconds.
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void TlsTestServer::serve() {
  platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection) return;
  limitWaits(connection.get());
  std::unique_ptr<SSL, void (*)(SSL*)> session(SSL_new(context_.get()), SSL_free);
  if (!session || SSL_set_fd(session.get(), connection.get()) != 1) return;
  if (SSL_accept(session.get()) == 1) {
    // One byte, so the client's handshake ends on TLS 1.3 too.
    const char byte = 'k';
    SSL_write(session.get(), &byte, 1);
    SSL_shutdown(session.get());
  }
}

bool handshakeWith(SSL_CTX* context, std::uint16_t port, const std::string& host) {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto address = loopbackAddress(port);
  if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return false;
  limitWaits(socket.get());
  std::unique_ptr<SSL, void (*)(SSL*)> session(SSL_new(context), SSL_free);
  if (!session || SSL_set_fd(session.get(), socket.get()) != 1 ||
      SSL_set_tlsext_host_name(session.get(), host.c_str()) != 1)
    return false;
  // On TLS 1.3 this can succeed before the server has judged the client's last message, so the
  // byte read below is the proof that both sides finished. The host set above is only sent to the
  // server; checking it against the certificate is left to the context.
  if (SSL_connect(session.get()) != 1) return false;
  char byte = 0;
  return SSL_read(session.get(), &byte, 1) == 1 && byte == 'k';
}

}  // namespace zyl::test
