/*
 * Carries bytes between a TLS connection and one end of a local socket pair, in two independent
 * read-then-write loops on the connection's queue. cancel() and openEngineSocket() may come from
 * other threads, so they set flags under a mutex and leave the work on the relay socket to the
 * queue. An error or end of stream in either loop ends both through the shared `closed` flag.
 * Pending handlers share ownership of the State, which keeps the buffers and sockets alive until
 * the last operation has reported back.
 */
#include "stream-host/secure-control/media_tls_bridge.hpp"

#include <sys/socket.h>

#include <mutex>

#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "stream-host/profile/protocol_error.hpp"
#include "stream-host/secure-control/impl/tls_channel.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host {
namespace {

constexpr std::size_t kStep = 64 * 1024;
constexpr auto kSendLimit = std::chrono::seconds(5);

}  // namespace

// The relay: both directions as asynchronous operations on the connection's
// queue, each re-armed only when its previous step is complete. `lock`
// guards `closed` and `relaying`; everything else is queue-only.
struct ZYLMediaTLSBridge::State : std::enable_shared_from_this<ZYLMediaTLSBridge::State> {
  State(asio::io_context& context, std::shared_ptr<impl::TLSChannel> tls)
      : context(context), channel(std::move(tls)), relay(context), sendTimer(context) {}

  bool isClosed() {
    std::lock_guard guard(lock);
    return closed;
  }

  // Any thread.
  void cancel() {
    {
      std::lock_guard guard(lock);
      if (closed) return;
      closed = true;
    }
    // Asio sockets must not be used from two threads at once, so the closing waits its turn on the
    // queue. That also puts it behind a beginRelaying() that passed its check just before `closed`
    // was set, so a relay assigned there is still closed.
    asio::post(context, [self = shared_from_this()] {
      std::error_code ignored;
      self->relay.shutdown(asio::socket_base::shutdown_both, ignored);
      self->relay.close(ignored);
      self->channel->cancelOnQueue();
    });
  }

  // Queue: takes the relay end unless the bridge closed meanwhile.
  void beginRelaying(platform::UniqueFd relayEnd) {
    // Returning destroys `relayEnd` and so closes it: an engine already holding the other end
    // reads end of stream.
    if (isClosed()) return;
    std::error_code error;
    relay.assign(asio::local::stream_protocol(), relayEnd.get(), error);
    if (error) {
      cancel();
      return;
    }
    // The asio socket owns the descriptor from here; without the release both would close it. When
    // the assign fails, `relayEnd` still owns it.
    relayEnd.release();
    receiveFromTLS();
    sendToTLS();
  }

  // TLS to the engine: one TLS read, written whole to the relay before the next.
  void receiveFromTLS() {
    if (isClosed()) return;
    channel->stream().async_read_some(
        asio::buffer(fromTLS), [self = shared_from_this()](const std::error_code& error, std::size_t count) {
          if (count == 0 || error) {
            self->cancel();  // the peer closed, or failed
            return;
          }
          self->writeToRelay(count);
        });
  }

  void writeToRelay(std::size_t count) {
    if (isClosed()) return;
    // Completes only once all `count` bytes are written, so `fromTLS` is never refilled while in
    // use, and an engine that stops reading also stops the TLS reads.
    asio::async_write(relay, asio::buffer(fromTLS.data(), count),
                      [self = shared_from_this()](const std::error_code& error, std::size_t) {
                        if (error) self->cancel();
                        else self->receiveFromTLS();
                      });
  }

  // The engine to TLS: one relay read, sent whole over TLS within 5 s before the next.
  void sendToTLS() {
    if (isClosed()) return;
    relay.async_read_some(asio::buffer(toTLS), [self = shared_from_this()](const std::error_code& error,
                                                                          std::size_t count) {
      if (count == 0 || error) {
        self->cancel();  // the engine closed its end, or failed
        return;
      }
      self->sendOverTLS(count);
    });
  }

  void sendOverTLS(std::size_t count) {
    if (isClosed()) return;
    const auto serial = ++sendSerial;
    sendTimer.expires_after(kSendLimit);
    sendTimer.async_wait([self = shared_from_this(), serial](const std::error_code& error) {
      // Cancelling a timer cannot recall a handler already queued as expired. If send 7 completes
      // just as its limit passes, the late handler finds `sending` false or, once send 8 has
      // begun, 7 against 8, and does nothing.
      if (!error && serial == self->sendSerial && self->sending) self->cancel();
    });
    sending = true;
    asio::async_write(channel->stream(), asio::buffer(toTLS.data(), count),
                      [self = shared_from_this()](const std::error_code& error, std::size_t) {
                        self->sending = false;
                        self->sendTimer.cancel();
                        if (error) self->cancel();
                        else self->sendToTLS();
                      });
  }

  asio::io_context& context;
  std::shared_ptr<impl::TLSChannel> channel;
  asio::local::stream_protocol::socket relay;
  asio::steady_timer sendTimer;
  std::array<std::uint8_t, kStep> fromTLS{};
  std::array<std::uint8_t, kStep> toTLS{};
  std::uint64_t sendSerial = 0;
  bool sending = false;

  std::mutex lock;
  bool closed = false;
  // Set by openEngineSocket() and never cleared, so a bridge relays at most once.
  bool relaying = false;
};

ZYLMediaTLSBridge::ZYLMediaTLSBridge(platform::UniqueFd accepted, std::shared_ptr<ZYLTLSParameters> parameters)
    : connection_(std::move(accepted), std::move(parameters)),
      state_(std::make_shared<State>(connection_.queue(), connection_.channel_)) {}

ZYLMediaTLSBridge::~ZYLMediaTLSBridge() { cancel(); }

void ZYLMediaTLSBridge::start(Duration timeout) {
  try {
    connection_.start(timeout, "TLS media dibatalkan");
  } catch (const ZYLSecureControlError& error) {
    // After a timeout openEngineSocket() throws; other failures pass through without closing the
    // bridge here.
    if (error.kind() == ZYLSecureControlError::Case::timeout) cancel();
    throw;
  }
}

std::optional<std::string> ZYLMediaTLSBridge::peerAddress() const {
  const auto address = connection_.channel_->remoteAddress();
  if (!address || !address->is_v4()) return std::nullopt;
  return address->to_string();
}

std::optional<std::string> ZYLMediaTLSBridge::peerFingerprint() const { return connection_.peerFingerprint(); }

platform::UniqueFd ZYLMediaTLSBridge::openEngineSocket() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    throw ZYLProtocolError::socket("Gagal membuat kanal TLS media lokal");
  auto relayEnd = std::make_shared<platform::UniqueFd>(ends[0]);
  platform::UniqueFd engineEnd(ends[1]);
  {
    std::lock_guard guard(state_->lock);
    if (state_->closed || state_->relaying) throw ZYLProtocolError::disconnected();
    state_->relaying = true;
  }
  // Expects start() to have returned, since TLS reads begin as soon as this runs. Bytes the engine
  // writes earlier wait in the socket pair's buffer.
  asio::post(connection_.queue(), [state = state_, relayEnd] { state->beginRelaying(std::move(*relayEnd)); });
  return engineEnd;
}

void ZYLMediaTLSBridge::cancel() { state_->cancel(); }

}  // namespace zyl::host
