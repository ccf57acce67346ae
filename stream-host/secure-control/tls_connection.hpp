#pragma once
// A pinned mutual-TLS connection of the host, as blocking calls: each step
// waits for the TLS stack with its own time-out, and a missed deadline is
// ZYLSecureControlError::timeout. A client is dialled to a host and port; a
// server side wraps a socket a listener accepted with the parameters for no
// pin. Both present the host's identity and check the peer's certificate
// during the handshake.
//
// The connection owns a private queue (one io_context and its thread) on
// which all TLS work happens; the calls block their caller and must never
// be made on that queue. One caller at a time; cancel() may be called from
// any thread. Users cancel the connection on every exit path; destroying it
// also closes it. Network failures are std::system_error with the
// stack's error code.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keychain.hpp"
#include "platform/unique_fd.hpp"
#include "stream-host/secure-control/impl/connection_queue.hpp"
#include "stream-host/secure-control/tls_parameters.hpp"

namespace zyl::host {

namespace impl {
class TLSChannel;
class PendingStep;
}  // namespace impl

class ZYLTLSConnection {
 public:
  using Duration = std::chrono::nanoseconds;

  // The parameters for a pin or none, with ZYLDeviceIdentity::loaded();
  // rethrows the error that identity holds.
  static std::shared_ptr<ZYLTLSParameters> parameters(std::optional<std::string> expectedFingerprint);

  // A client connection, not started. Port 0 is
  // unavailable("Port secure control tidak valid").
  ZYLTLSConnection(std::string host, std::uint16_t port, std::optional<std::string> expectedFingerprint);
  ZYLTLSConnection(std::string host, std::uint16_t port, std::shared_ptr<ZYLTLSParameters> parameters);
  // The server side of a TCP socket a listener accepted, not started.
  ZYLTLSConnection(platform::UniqueFd accepted, std::shared_ptr<ZYLTLSParameters> parameters);
  ~ZYLTLSConnection();
  ZYLTLSConnection(const ZYLTLSConnection&) = delete;
  ZYLTLSConnection& operator=(const ZYLTLSConnection&) = delete;

  // Connects and runs the handshake; call once. A refused certificate or
  // any other failure is the network error; cancel() first is
  // unavailable("Secure control dibatalkan"); not ready in time is timeout,
  // and the connection is cancelled.
  void start(Duration timeout);
  // Sends every byte and waits until the stack has taken them. Not in time
  // is timeout (the connection stays).
  void send(platform::ByteView bytes, Duration timeout);
  // The next line without its line feed and trailing carriage returns. At
  // least `maximum` bytes without a line feed is invalidResponse; the
  // time-out applies to each read; bytes after the line stay for the next.
  platform::Bytes readLine(std::int64_t maximum, Duration timeout);
  // Exactly `count` bytes (1 to 65,536, else invalidResponse) within 6 s of
  // the call on the platform's monotonic clock (a test clock moves it).
  // Does not see bytes readLine kept; read one way only.
  platform::Bytes readDesktopFrameBytes(std::int64_t count);

  // The fingerprint of the key the peer presented; none before the handshake.
  std::optional<std::string> peerFingerprint() const;
  // The local end's address (dotted IPv4 for IPv4); none before the start.
  std::optional<std::string> localAddress() const;

  // Closes the connection; later and pending steps fail. Idempotent.
  void cancel();

 private:
  friend class ZYLMediaTLSBridge;
  friend class ZYLSecureHTTPClient;  // reads a response to its end, in large steps
  static constexpr std::size_t kLargestRead = 4096;

  // The start, with the text a cancellation gives.
  void start(Duration timeout, const char* cancelledText);
  // One read of 1 to `maximum` bytes. Time-out first, then the network
  // error, then data; a closed peer is unavailable("Secure control
  // ditutup"), nothing otherwise invalidResponse.
  platform::Bytes receive(std::size_t maximum, Duration timeout);
  impl::TLSChannel& channel() { return *channel_; }
  asio::io_context& queue() { return queue_.context(); }

  impl::ConnectionQueue queue_;  // declared first: destroyed after everything it runs for
  std::shared_ptr<impl::TLSChannel> channel_;
  // Caller side; one caller at a time.
  bool started_ = false;
  platform::Bytes pending_;  // received, not yet returned by readLine
  platform::Bytes unread_;   // the part of a late read its caller did not want
  std::shared_ptr<impl::PendingStep> read_;   // a read still in flight after a time-out
  std::shared_ptr<impl::PendingStep> write_;  // the last write, until finished
};

}  // namespace zyl::host
