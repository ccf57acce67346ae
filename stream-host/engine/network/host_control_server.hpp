#pragma once
// The host's control port (TLS 48301): players connect with mutual TLS and
// send one local access request as one JSON line; the server hands it, with
// the peer's key fingerprint and addresses, to the `local` closure and
// writes its answer back as one sorted JSON line. Every connection is
// closed after at most one answer; any failure closes it without one.
//
// Admission (kAdmission): every connection holds a place under the
// server's admission policy until its line is in, its peer's first byte
// due within 2 s and the whole of handshake and line within 8 s of the
// accept; handshakes and line reads run side by side, each connection on
// a thread of its own. Only the `local` call runs one at a time, on the
// server's serial queue; at most kWaitingLimit connections whose line is
// in wait for it, and one more is closed at once. The answer is sent
// within 6 s on the connection's own thread. start() and stop() may be
// called from any thread. Destruction stops the server, closes the
// connections in hand and waits for their threads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "platform/serial_queue.hpp"
#include "platform/unique_fd.hpp"
#include "stream-host/engine/network/tcp_listener.hpp"
#include "stream-host/secure-control/tls_parameters.hpp"

namespace zyl::host {

class HostControlServer {
 public:
  // (request, peer key fingerprint, peer address, local address) → answer.
  // Throwing closes the connection without an answer.
  using Local = std::function<platform::Json(const platform::Json& request, const std::string& fingerprint,
                                             const std::string& peerAddress, const std::string& localAddress)>;
  // The TLS parameters of accepted connections: the host's identity, no pin.
  using Parameters = std::function<std::shared_ptr<ZYLTLSParameters>()>;

  static constexpr std::uint16_t kPort = 48301;
  static constexpr std::string_view kProduct = "ZYLStreamLocalAccess";
  static constexpr std::size_t kLineLimit = 2'097'152;
  static constexpr std::size_t kWaitingLimit = 32;
  // Before its line is in: sixteen connections, four from one address (a
  // player opens one at a time; four attacking addresses leave half the
  // places), 2 s to the first byte of the ClientHello, 8 s from the accept
  // to the whole line (the handshake and a short line take a round trip
  // or two).
  static constexpr core::ZYLAdmissionPolicy::Limits kAdmission{16, 4, std::chrono::seconds(2),
                                                               std::chrono::seconds(8)};

  // `parameters` empty: the host's own identity (ZYLTLSConnection::parameters).
  // `address`: the numeric IPv4 address to listen on.
  explicit HostControlServer(Local local, Parameters parameters = {}, std::string address = "0.0.0.0");
  ~HostControlServer();
  HostControlServer(const HostControlServer&) = delete;
  HostControlServer& operator=(const HostControlServer&) = delete;

  // Listens on `port` (0: any free port) unless running. Throws what keeps
  // the identity from loading, or the std::system_error of a port that
  // cannot be bound; nothing runs then.
  void start(std::uint16_t port = kPort);
  // Stops accepting; the connection in hand finishes on its own.
  void stop();
  // The bound port while running.
  std::optional<std::uint16_t> port() const;

  // The request a received line (without its line feed) holds: a JSON
  // object whose "product" is kProduct. Throws platform::JsonError for a
  // line that is not JSON, ZYLSecureControlError::invalidResponse for any
  // other value.
  static platform::Json request(platform::ByteView line);

 private:
  struct Shared;  // what the listener's and the connections' threads hold
  static void handle(const std::shared_ptr<Shared>& shared, std::shared_ptr<ZYLTLSParameters> parameters,
                     platform::UniqueFd accepted, AdmissionPlace place);

  const std::shared_ptr<Shared> shared_;
  mutable std::mutex lock_;
  std::unique_ptr<TCPListener> listener_;  // under lock_
};

}  // namespace zyl::host
