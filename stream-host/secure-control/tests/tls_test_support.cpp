/*
 * Builds the endpoints that the TLS tests talk through: identities stored in temporary keychains,
 * a listening loopback socket, plain TCP dials and started TLS pairs. Addresses pass through
 * socketAddress, so IPv4 and IPv6 share the same socket code. Setup failures throw
 * std::runtime_error, so a test stops there instead of failing later for an unclear reason; only a
 * missed accept is reported by an empty descriptor.
 */
#include "stream-host/secure-control/tests/tls_test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cstdio>
#include <future>
#include <stdexcept>

#include <openssl/pem.h>

#include "stream-core/security/impl/ec_point.hpp"
#include "stream-host/secure-control/host_certificate.hpp"

namespace zyl::test {
namespace {

// std::unique_ptr does not call its deleter on a null pointer, so a failed fopen never reaches
// fclose.
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileClose>;

// A socket address for a numeric loopback address and port.
std::pair<sockaddr_storage, socklen_t> socketAddress(const std::string& address, std::uint16_t port) {
  sockaddr_storage storage{};
  if (address.find(':') == std::string::npos) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &v4.sin_addr) != 1) throw std::runtime_error("bad address " + address);
    return {storage, sizeof(sockaddr_in)};
  }
  auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  if (::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) != 1) throw std::runtime_error("bad address " + address);
  return {storage, sizeof(sockaddr_in6)};
}

}  // namespace

HostIdentity::HostIdentity(std::optional<std::chrono::system_clock::time_point> issuedAt) {
  const platform::Keychain keychain(folder_.path() / "keychain");
  // A dated identity has to be in the keychain before ZYLDeviceIdentity is built on it below.
  // Without a date the keychain is handed over as it is.
  if (issuedAt) {
    platform::UniqueEvpPkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    // The certificate is filed under the hash of its public key, which ties it to the private key
    // stored beside it.
    const auto label = platform::Keychain::publicKeyHash(key.get());
    const std::array<std::uint8_t, 16> serial{0x11};
    const auto der = host::ZYLHostCertificate::build(key.get(), core::impl::uncompressedP256Point(key.get()), serial, *issuedAt);
    if (keychain.addPrivateKey(platform::asBytes(host::ZYLDeviceIdentity::keyTag()), key.get()) != 0 ||
        keychain.addCertificate(host::ZYLHostCertificate::kName, label, der) != 0)
      throw std::runtime_error("cannot store the identity");
  }
  identity_ = std::make_unique<host::ZYLDeviceIdentity>(keychain);
  const auto& own = identity_->identity();
  // No cipher is given, so the key is written unencrypted and the openssl command needs no
  // passphrase. The files are closed when the constructor returns, which flushes them before a
  // test can hand out their paths.
  UniqueFile key(std::fopen(keyFile().c_str(), "w"));
  UniqueFile certificate(std::fopen(certificateFile().c_str(), "w"));
  if (!key || !certificate || PEM_write_PrivateKey(key.get(), own.privateKey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_X509(certificate.get(), own.certificate.get()) != 1)
    throw std::runtime_error("cannot write the identity files");
}

std::shared_ptr<host::ZYLTLSParameters> HostIdentity::parameters(std::optional<std::string> pin) const {
  return host::ZYLTLSParameters::make(*identity_, std::move(pin));
}

LoopbackAcceptor::LoopbackAcceptor(const std::string& address) {
  // Port 0 lets the kernel choose a free port; getsockname below writes the chosen one back into
  // the same storage.
  auto [storage, length] = socketAddress(address, 0);
  socket_.reset(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int off = 0;
  // A v4-mapped address can be bound only while the socket is not limited to IPv6, and the option
  // has to be set before bind.
  if (storage.ss_family == AF_INET6) ::setsockopt(socket_.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  if (!socket_ || ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      ::listen(socket_.get(), 8) != 0 || ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
    throw std::runtime_error("cannot listen on " + address);
  port_ = ntohs(storage.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(storage).sin_port
                                             : reinterpret_cast<sockaddr_in6&>(storage).sin6_port);
}

platform::UniqueFd LoopbackAcceptor::accept(std::chrono::milliseconds timeout) {
  pollfd waiting{socket_.get(), POLLIN, 0};
  // The listening socket blocks, so accept4 alone could wait forever. poll bounds the wait, and a
  // time-out or an error gives an empty descriptor.
  if (::poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) return {};
  return platform::UniqueFd(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

platform::UniqueFd dialPlain(const std::string& address, std::uint16_t port) {
  auto [storage, length] = socketAddress(address, port);
  platform::UniqueFd socket(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // connect succeeds as soon as the kernel has queued the connection, even if the acceptor has not
  // called accept yet.
  if (!socket || ::connect(socket.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0)
    throw std::runtime_error("cannot connect");
  return socket;
}

ConnectedPair connectPair(const HostIdentity& client, const HostIdentity& server, std::optional<std::string> clientPin) {
  LoopbackAcceptor acceptor;
  ConnectedPair pair;
  pair.client = std::make_unique<host::ZYLTLSConnection>("127.0.0.1", acceptor.port(), client.parameters(std::move(clientPin)));
  // Both handshakes must run at once. If the server's side throws, the future's destructor still
  // waits for this thread before pair is destroyed, so the lambda's reference stays valid.
  auto started = std::async(std::launch::async, [&] { pair.client->start(10s); });
  pair.server = std::make_unique<host::ZYLTLSConnection>(acceptor.accept(), server.parameters());
  pair.server->start(10s);
  // Rethrows a failure of the client's start. The acceptor closes on return, which does not affect
  // the connection already accepted.
  started.get();
  return pair;
}

// The temporary acceptor closes as the function returns, so the port is not reserved for the
// caller.
std::uint16_t freePort() { return LoopbackAcceptor().port(); }

std::size_t openDescriptors() {
  std::size_t count = 0;
  // The iterator's own descriptor is counted too, so compare two counts with each other and do not
  // read one as an exact number.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

std::string textOf(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace zyl::test
