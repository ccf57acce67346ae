/*
 * Brings one TLS connection up, from a name lookup or an accepted socket through the handshake,
 * and takes it down again. A dialled channel passes through start, resolve, connect and handshake,
 * while an accepted one goes from start straight to handshake; on success becomeReady stores what
 * was learnt before the caller's step is finished. The asynchronous handlers hold a shared_ptr to
 * the channel, so a shared_ptr must already own it when start is called. cancelOnQueue reaches
 * this chain in two ways: it aborts the operation under way, and its flag stops the next one from
 * beginning.
 */
#include "stream-host/secure-control/impl/tls_channel.hpp"

#include <asio/connect.hpp>

#include "stream-host/secure-control/device_identity.hpp"

namespace zyl::host::impl {

asio::ip::address unmapped(const asio::ip::address& address) {
  // is_v6 has to be tested first, because to_v6 throws on an address that holds IPv4.
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  return address;
}

// parameters_ is declared before stream_, so it already holds the pointer when the stream asks it
// for the context.
TLSChannel::TLSChannel(asio::io_context& context, std::shared_ptr<ZYLTLSParameters> parameters, std::string host,
                       std::uint16_t port)
    : parameters_(std::move(parameters)),
      stream_(context, parameters_->context()),
      resolver_(context),
      host_(std::move(host)),
      port_(port),
      server_(false) {}

TLSChannel::TLSChannel(asio::io_context& context, std::shared_ptr<ZYLTLSParameters> parameters,
                       asio::ip::tcp::socket accepted)
    : parameters_(std::move(parameters)),
      stream_(std::move(accepted), parameters_->context()),
      resolver_(context),
      server_(true) {}

void TLSChannel::start(std::shared_ptr<PendingStep> step) {
  if (cancelled_) {
    step->finish(asio::error::operation_aborted, 0);
    return;
  }
  if (server_) {
    handshake(step);
    return;
  }
  resolver_.async_resolve(
      host_, std::to_string(port_),
      [self = shared_from_this(), step](const std::error_code& error,
                                        const asio::ip::tcp::resolver::results_type& endpoints) {
        // A cancel may arrive after the lookup succeeded but before this handler ran. The error is
        // then empty and only the flag tells; connecting would open the closed socket again.
        if (error || self->cancelled_) {
          step->finish(error ? error : asio::error::operation_aborted, 0);
          return;
        }
        asio::async_connect(self->stream_.lowest_layer(), endpoints,
                            [self, step](const std::error_code& connectError, const asio::ip::tcp::endpoint&) {
                              if (connectError) step->finish(connectError, 0);
                              else if (self->cancelled_) step->finish(asio::error::operation_aborted, 0);
                              else self->handshake(step);
                            });
      });
}

void TLSChannel::handshake(const std::shared_ptr<PendingStep>& step) {
  std::error_code ignored;
  // Short control lines and records leave at once.
  stream_.lowest_layer().set_option(asio::ip::tcp::no_delay(true), ignored);
  stream_.async_handshake(server_ ? Stream::server : Stream::client,
                          [self = shared_from_this(), step](const std::error_code& error) {
                            // Stored before the step finishes, so whoever waits on the step can
                            // read the results at once.
                            if (!error) self->becomeReady();
                            step->finish(error, 0);
                          });
}

void TLSChannel::becomeReady() {
  std::optional<std::string> fingerprint;
  // The certificate is borrowed from the session and must not be freed here; it is null when the
  // peer presented none.
  if (const X509* leaf = SSL_get0_peer_certificate(stream_.native_handle())) {
    try {
      fingerprint = ZYLDeviceIdentity::hash(X509_get0_pubkey(leaf));
    } catch (const std::exception&) {
      // No usable key: no fingerprint to report.
    }
  }
  std::error_code error;
  const auto local = stream_.lowest_layer().local_endpoint(error);
  std::optional<std::string> localText;
  if (!error) localText = unmapped(local.address()).to_string();
  const auto remote = stream_.lowest_layer().remote_endpoint(error);
  // Locked only after the hashing and socket calls, so readers wait for no more than three
  // assignments.
  std::lock_guard lock(mutex_);
  peerFingerprint_ = std::move(fingerprint);
  localAddress_ = std::move(localText);
  if (!error) remoteAddress_ = unmapped(remote.address());
}

void TLSChannel::cancelOnQueue() {
  cancelled_ = true;
  resolver_.cancel();
  std::error_code ignored;
  stream_.lowest_layer().close(ignored);
}

std::optional<std::string> TLSChannel::peerFingerprint() const {
  std::lock_guard lock(mutex_);
  return peerFingerprint_;
}

std::optional<std::string> TLSChannel::localAddress() const {
  std::lock_guard lock(mutex_);
  return localAddress_;
}

std::optional<asio::ip::address> TLSChannel::remoteAddress() const {
  std::lock_guard lock(mutex_);
  return remoteAddress_;
}

}  // namespace zyl::host::impl
