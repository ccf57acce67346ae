#pragma once
// Endpoints for the pinned-TLS tests: host identities on keychains of their
// own, a loopback TCP acceptor, connected pairs, the identity files the
// openssl command takes, and a count of this process's descriptors.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/unique_fd.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/tls_connection.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::test {

using namespace std::chrono_literals;

// A host identity in a temporary keychain; `issuedAt` backdates its
// certificate (an old date makes an expired one).
class HostIdentity {
 public:
  explicit HostIdentity(std::optional<std::chrono::system_clock::time_point> issuedAt = std::nullopt);
  const host::ZYLDeviceIdentity& identity() const { return *identity_; }
  const std::string& fingerprint() const { return identity_->publicKeyHash(); }
  std::shared_ptr<host::ZYLTLSParameters> parameters(std::optional<std::string> pin = std::nullopt) const;
  // PEM files of the key and certificate, for the openssl command.
  std::filesystem::path keyFile() const { return folder_.path() / "key.pem"; }
  std::filesystem::path certificateFile() const { return folder_.path() / "certificate.pem"; }

 private:
  TempFolder folder_;
  std::unique_ptr<host::ZYLDeviceIdentity> identity_;
};

// Listens on one loopback address ("127.0.0.1", "::1" or the v4-mapped
// "::ffff:127.0.0.1" on an IPv6 socket) at a free port.
class LoopbackAcceptor {
 public:
  explicit LoopbackAcceptor(const std::string& address = "127.0.0.1");
  std::uint16_t port() const { return port_; }
  // The next connection, or an empty descriptor when none came in time.
  platform::UniqueFd accept(std::chrono::milliseconds timeout = 10s);

 private:
  platform::UniqueFd socket_;
  std::uint16_t port_ = 0;
};

// A plain TCP connection to a loopback address, for peers that never speak TLS.
platform::UniqueFd dialPlain(const std::string& address, std::uint16_t port);

// A client and the server side it reached, both started.
struct ConnectedPair {
  std::unique_ptr<host::ZYLTLSConnection> client;
  std::unique_ptr<host::ZYLTLSConnection> server;
};
ConnectedPair connectPair(const HostIdentity& client, const HostIdentity& server,
                          std::optional<std::string> clientPin = std::nullopt);

// A port nothing listens on at the moment of the call.
std::uint16_t freePort();
// Descriptors open in this process.
std::size_t openDescriptors();

platform::Bytes bytesOf(std::string_view text);
std::string textOf(const platform::Bytes& bytes);

}  // namespace zyl::test
