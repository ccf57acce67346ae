#pragma once
// A mutual-TLS byte stream over TCP between two devices. Each side presents
// its own device certificate and judges the other's by its fingerprint under
// a ZYLPeerTrustPolicy, inside the handshake. Clients come from connect();
// the server side comes from ZYLSecureListener.
//
// Shared ownership. The socket work runs on the connection's strand of the
// transport's I/O runtime; the public calls block their caller and, made on
// one of that runtime's threads, throw std::logic_error instead. One read
// and one send may be in progress at a time; close() may be called from any
// thread. A read that times out cancels the whole connection: later reads
// fail at once.
// Destroying the last reference closes the socket.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include <asio/ip/tcp.hpp>
#include <asio/ssl/stream.hpp>

#include "platform/keychain.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/admission_policy.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/impl/buffered_reader.hpp"
#include "platform/io_runtime.hpp"
#include "stream-core/security/secure_tls.hpp"

namespace zyl::core {

class ZYLTrustStore;
class ZYLIdentityChange;
class ZYLSecureListener;

class ZYLSecureConnection : public std::enable_shared_from_this<ZYLSecureConnection> {
  struct Passkey {};

 public:
  using Duration = std::chrono::nanoseconds;

  // Opens a client connection and returns it once the handshake is over and
  // the peer's fingerprint is known. Throws ZYLSecureTransportError
  // (invalidPort for port 0 before anything starts, timeout, network,
  // disconnected, invalidPeerCertificate) or ZYLSecurityError.
  static std::shared_ptr<ZYLSecureConnection> connect(std::string_view host, std::uint16_t port,
                                                      const ZYLDeviceIdentity& identity,
                                                      std::shared_ptr<ZYLTrustStore> trustStore,
                                                      ZYLPeerTrustPolicy policy, Duration timeout);

  ZYLSecureConnection(Passkey, platform::Strand strand, std::shared_ptr<ZYLSecureTLS::Parameters> parameters,
                      asio::ip::tcp::socket socket, std::string remoteHost);
  ~ZYLSecureConnection();
  ZYLSecureConnection(const ZYLSecureConnection&) = delete;
  ZYLSecureConnection& operator=(const ZYLSecureConnection&) = delete;

  // Sends every byte; an empty buffer sends nothing. Failures are network.
  void send(platform::ByteView bytes);

  // Exactly `count` bytes; 0 returns nothing without reading. A negative
  // count, or the stream ending first, is disconnected.
  platform::Bytes receiveExactly(std::int64_t count);
  platform::Bytes receiveExactly(std::int64_t count, Duration timeout);
  // One line without its LF and without one CR just before it. At most
  // maximumBytes - 1 bytes may precede the LF, else disconnected. Nothing
  // past the LF is consumed.
  platform::Bytes receiveLine(std::int64_t maximumBytes, Duration timeout);
  // 1 to maximumBytes bytes of what has arrived, waiting for at least one.
  platform::Bytes receiveAvailable(std::int64_t maximumBytes);
  // minimum to maximum bytes; the raw read under the others.
  platform::Bytes receive(std::int64_t minimum, std::int64_t maximum);

  // What the trust store knows of this peer's key under deviceID.
  ZYLIdentityChange identityChange(std::string_view peer, std::string_view deviceID, ZYLTrustStore& trustStore) const;

  // 64 lower-case hex digits; set before the connection reaches its user.
  const std::string& peerFingerprint() const { return peerFingerprint_; }
  // The host the connection was made for (the peer's address when accepted).
  const std::string& remoteHost() const { return remoteHost_; }
  // Addresses of the connected path; IPv4 peers as dotted IPv4.
  const std::string& remoteEndpointAddress() const { return remoteAddress_; }
  const std::string& localEndpointAddress() const { return localAddress_; }

  // Cancels the connection; pending and later operations fail. Frees the
  // place it held at its listener.
  void close();
  // Closed from this side (by close() or a time-out), as against ended by
  // the peer.
  bool closedHere() const { return cancelled_; }
  // An accepted connection has authenticated or sent its first complete
  // request: the place it held at its listener goes to others and its
  // deadline ends. Nothing for a client; any thread.
  void through();

 private:
  friend class ZYLSecureListener;
  using Stream = asio::ssl::stream<asio::ip::tcp::socket>;
  using Done = std::function<void(std::exception_ptr)>;
  struct StartState;

  static std::shared_ptr<ZYLSecureConnection> accepted(platform::Strand strand,
                                                       std::shared_ptr<ZYLSecureTLS::Parameters> parameters,
                                                       asio::ip::tcp::socket socket);

  // Runs the handshake (and, for a client, name resolution and TCP connect)
  // under `timeout`; `done` runs once on the strand with the outcome.
  void start(std::uint16_t port, bool server, Duration timeout, Done done);
  void handshake(bool server, const std::shared_ptr<StartState>& state);
  void becomeReady(const std::shared_ptr<StartState>& state);
  std::exception_ptr startError(const std::error_code& error) const;

  // Strand only: marks the connection cancelled and closes the socket.
  void cancelOnStrand();
  // Blocks until new bytes are in `into`; returns how many.
  std::size_t fill(std::span<std::uint8_t> into);
  template <typename Operation>
  auto withTimeout(Duration timeout, Operation operation);

  platform::Strand strand_;
  std::shared_ptr<ZYLSecureTLS::Parameters> parameters_;
  Stream stream_;
  asio::ip::tcp::resolver resolver_;
  std::atomic<bool> cancelled_{false};
  std::string peerFingerprint_;
  std::string remoteHost_;
  std::string remoteAddress_;
  std::string localAddress_;
  // Bytes read from the stream and not yet handed out. Used by the one
  // reader at a time; filled on the strand while that reader waits.
  impl::BufferedReader reader_;
  impl::BufferedReader::Fill filler_;
  // An accepted connection's place at its listener, until it is through
  // or closed.
  std::mutex placeLock_;
  std::shared_ptr<ZYLAdmissionPolicy::Place> place_;
};

}  // namespace zyl::core
