#pragma once
// The media engine's TLS connection as a plain socket: the engine server
// accepts the player's media connection on its TLS port, and the bridge
// completes the handshake, tells the server who the peer is, then relays
// bytes both ways between the TLS connection and one end of a local socket
// pair whose other end the engine's session reads and writes as if it were
// the network connection.
//
// Use: make it from the accepted socket, start(6 s), check peerAddress and
// peerFingerprint, openEngineSocket() and hand the descriptor to the
// session, cancel() when the session stops or any step fails.
//
// Each direction has one operation in flight and moves at most 64 KiB per
// step, so memory stays bounded and back-pressure passes through both
// ways; a TLS send may take at most 5 s. Every failure after
// openEngineSocket() ends the bridge: the engine reads end of stream and the
// player sees the TLS connection end. Both directions run on the
// connection's one queue thread (OpenSSL must not read and write one
// connection from two threads); start, openEngineSocket and cancel may be
// called from any other thread, cancel also any number of times.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/unique_fd.hpp"
#include "stream-host/secure-control/tls_connection.hpp"

namespace zyl::host {

class ZYLMediaTLSBridge {
 public:
  using Duration = ZYLTLSConnection::Duration;

  // Wraps a TCP socket accepted with the parameters for no pin; nothing
  // relays yet.
  ZYLMediaTLSBridge(platform::UniqueFd accepted, std::shared_ptr<ZYLTLSParameters> parameters);
  ~ZYLMediaTLSBridge();  // cancels
  ZYLMediaTLSBridge(const ZYLMediaTLSBridge&) = delete;
  ZYLMediaTLSBridge& operator=(const ZYLMediaTLSBridge&) = delete;

  // Runs the handshake. A failure is the network error; cancel() first is
  // unavailable("TLS media dibatalkan"); not done in time cancels the
  // bridge and is timeout.
  void start(Duration timeout);
  // The peer's address in dotted IPv4 form; none for any other peer.
  std::optional<std::string> peerAddress() const;
  // As ZYLTLSConnection::peerFingerprint.
  std::optional<std::string> peerFingerprint() const;

  // Starts relaying and returns the engine's end of the socket pair; the
  // caller owns and closes it. Throws
  // ZYLProtocolError::socket("Gagal membuat kanal TLS media lokal") when the
  // pair cannot be made, ZYLProtocolError::disconnected on a second call or
  // a cancelled bridge.
  platform::UniqueFd openEngineSocket();

  // Shuts the relay end down and closes it, then cancels the TLS
  // connection. Idempotent; later calls and steps find the bridge closed.
  void cancel();

 private:
  struct State;  // shared with the relay's handlers
  ZYLTLSConnection connection_;  // declared first: its queue outlives the rest
  std::shared_ptr<State> state_;
};

}  // namespace zyl::host
