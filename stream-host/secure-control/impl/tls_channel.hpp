#pragma once
// One TLS-over-TCP connection of the host: a client dialled to a host and
// port, or a socket a listener accepted. Shared between its owner and the
// handlers of its queue; the stream and the start and cancel steps are used
// on that queue only. What the handshake learnt (peer fingerprint and
// addresses) is readable from any thread once the start has finished.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/stream.hpp>

#include "stream-host/secure-control/impl/pending_step.hpp"
#include "stream-host/secure-control/tls_parameters.hpp"

namespace zyl::host::impl {

class TLSChannel : public std::enable_shared_from_this<TLSChannel> {
 public:
  using Stream = asio::ssl::stream<asio::ip::tcp::socket>;

  TLSChannel(asio::io_context& context, std::shared_ptr<ZYLTLSParameters> parameters, std::string host,
             std::uint16_t port);
  TLSChannel(asio::io_context& context, std::shared_ptr<ZYLTLSParameters> parameters,
             asio::ip::tcp::socket accepted);

  // Queue only. Connects (a client) and runs the handshake, then finishes
  // `step` with no error, or with the error that ended it.
  void start(std::shared_ptr<PendingStep> step);
  // Queue only. Stops name resolution and closes the socket; pending
  // operations end with operation_aborted. Idempotent.
  void cancelOnQueue();
  Stream& stream() { return stream_; }

  // Any thread.
  bool cancelled() const { return cancelled_; }
  std::optional<std::string> peerFingerprint() const;
  std::optional<std::string> localAddress() const;
  std::optional<asio::ip::address> remoteAddress() const;

 private:
  void handshake(const std::shared_ptr<PendingStep>& step);
  void becomeReady();

  std::shared_ptr<ZYLTLSParameters> parameters_;  // the stream's context lives here
  Stream stream_;
  asio::ip::tcp::resolver resolver_;
  std::string host_;
  std::uint16_t port_ = 0;
  bool server_;
  std::atomic<bool> cancelled_{false};

  mutable std::mutex mutex_;  // guards what the handshake learnt
  std::optional<std::string> peerFingerprint_;
  std::optional<std::string> localAddress_;
  std::optional<asio::ip::address> remoteAddress_;
};

// Dotted IPv4 for IPv4 peers, also those a dual-stack socket reports as
// v4-mapped IPv6 addresses.
asio::ip::address unmapped(const asio::ip::address& address);

}  // namespace zyl::host::impl
