/*
 * Runs a TLS stream over TCP behind blocking calls: socket work is posted to one strand, and the
 * calling thread waits on a gate that the completion handler finishes. A connection goes through
 * start, handshake and becomeReady before its peer details are known. Received bytes travel from
 * fill through filler_ into reader_, which serves exact counts, lines and ranges. Cancelling sets
 * a shared flag and closes the socket, so pending operations end with an error; time-outs use this
 * to release a waiting caller.
 */
#include "stream-core/security/secure_connection.hpp"

#include <mutex>

#include <asio/bind_executor.hpp>
#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/ssl/error.hpp>
#include <asio/write.hpp>

#include "platform/completion_gate.hpp"
#include "stream-core/security/blocking_call.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::core {
namespace {

using platform::Bytes;
using platform::ByteView;

// Equals the 16,384 plaintext bytes that TLS allows in one record.
constexpr std::size_t kReadChunk = 16 * 1024;

std::exception_ptr transportError(ZYLSecureTransportError error) { return std::make_exception_ptr(std::move(error)); }

// Dotted IPv4 for IPv4 peers, also when they reach an IPv6 socket.
std::string addressText(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

// A peer may drop TCP without the TLS closing alert, which asio reports as stream_truncated. fill
// treats both endings as disconnected and not as a network error.
bool endedByPeer(const std::error_code& error) {
  return error == asio::error::eof || error == asio::ssl::error::stream_truncated;
}

}  // namespace

// Who decides a start first: ready, failure, cancellation or the time-out.
struct ZYLSecureConnection::StartState {
  std::mutex mutex;
  // Doubles as the undecided flag: it is non-empty until finish takes it, and becomeReady tests it
  // for that reason.
  Done done;
  platform::MonotonicTimer timer;
  std::uint16_t port = 0;

  StartState(Done d, const platform::Strand& strand) : done(std::move(d)), timer(strand) {}

  // Strand only. True when this call decided.
  bool finish(std::exception_ptr error) {
    // The callback is taken under the lock but called after it is released, so it may run code
    // that needs the mutex. It is nulled explicitly because a moved-from callable need not be
    // empty.
    Done decide;
    {
      std::lock_guard lock(mutex);
      decide = std::move(done);
      done = nullptr;
    }
    if (!decide) return false;
    // Makes the pending wait complete with an error, which the timer's handler ignores.
    timer.cancel();
    decide(std::move(error));
    return true;
  }
};

// stream_ uses parameters_ and resolver_ uses strand_, so the class must declare those two first:
// members are initialised in declaration order, whatever the order of this list. filler_ captures
// this, which ties it to this one object.
ZYLSecureConnection::ZYLSecureConnection(Passkey, platform::Strand strand,
                                         std::shared_ptr<ZYLSecureTLS::Parameters> parameters,
                                         asio::ip::tcp::socket socket, std::string remoteHost)
    : strand_(std::move(strand)),
      parameters_(std::move(parameters)),
      stream_(std::move(socket), parameters_->context()),
      resolver_(strand_),
      remoteHost_(std::move(remoteHost)),
      reader_(kReadChunk),
      filler_([this](std::span<std::uint8_t> into) { return fill(into); }) {}

ZYLSecureConnection::~ZYLSecureConnection() {
  // Every pending operation holds a reference, so nothing races this.
  std::error_code ignored;
  stream_.lowest_layer().close(ignored);
}

std::shared_ptr<ZYLSecureConnection> ZYLSecureConnection::connect(std::string_view host, std::uint16_t port,
                                                                  const ZYLDeviceIdentity& identity,
                                                                  std::shared_ptr<ZYLTrustStore> trustStore,
                                                                  ZYLPeerTrustPolicy policy, Duration timeout) {
  if (port == 0) throw ZYLSecureTransportError::invalidPort();
  requireBlockingAllowed("ZYLSecureConnection::connect");
  auto parameters = ZYLSecureTLS::parameters(identity, std::move(trustStore), std::move(policy), false);
  auto strand = platform::newStrand();
  asio::ip::tcp::socket socket(strand);
  auto connection = std::make_shared<ZYLSecureConnection>(Passkey{}, strand, std::move(parameters), std::move(socket),
                                                          std::string(host));
  // Shared with the start callback, so the gate stays alive for as long as either side still needs
  // it.
  auto gate = std::make_shared<platform::CompletionGate>();
  connection->start(port, false, timeout, [gate](std::exception_ptr error) { gate->finish(std::move(error)); });
  gate->wait();
  return connection;
}

// Only wraps the socket; the handshake still has to be run through start. The peer address is read
// before the socket is moved away, and if it cannot be read the host stays empty instead of
// failing the call.
std::shared_ptr<ZYLSecureConnection> ZYLSecureConnection::accepted(
    platform::Strand strand, std::shared_ptr<ZYLSecureTLS::Parameters> parameters, asio::ip::tcp::socket socket) {
  std::error_code error;
  const auto peer = socket.remote_endpoint(error);
  return std::make_shared<ZYLSecureConnection>(Passkey{}, std::move(strand), std::move(parameters), std::move(socket),
                                               error ? std::string() : addressText(peer.address()));
}

void ZYLSecureConnection::start(std::uint16_t port, bool server, Duration timeout, Done done) {
  auto state = std::make_shared<StartState>(std::move(done), strand_);
  state->port = port;
  // Fixed before posting, so time spent queued on the strand counts too. One deadline covers
  // resolving, connecting and the handshake: with 5 seconds allowed and 2 spent resolving, 3
  // remain for the rest.
  const auto deadline = platform::MonotonicClock::now() + timeout;
  asio::post(strand_, [self = shared_from_this(), state, deadline, server] {
    state->timer.expires_at(deadline);
    state->timer.async_wait([self, state](const std::error_code& error) {
      if (error) return;
      // Closes the connection only if the time-out itself decided. An expiry handler that was
      // already queued when the start succeeded gets false here and leaves the ready connection
      // alone.
      if (state->finish(transportError(ZYLSecureTransportError::timeout()))) self->cancelOnStrand();
    });
    // Catches a close() that came before this step ran; finish also cancels the timer armed just
    // above.
    if (self->cancelled_) {
      state->finish(transportError(ZYLSecureTransportError::disconnected()));
      return;
    }
    // An accepted socket is already connected, so the server side goes straight to the handshake.
    if (server) {
      self->handshake(true, state);
      return;
    }
    self->resolver_.async_resolve(
        self->remoteHost_, std::to_string(state->port),
        asio::bind_executor(self->strand_, [self, state](const std::error_code& error,
                                                         const asio::ip::tcp::resolver::results_type& endpoints) {
          if (error) {
            // After a time-out the aborted resolve still lands here, but done is already empty, so
            // finish returns false and reports nothing twice. The connect and handshake handlers
            // rely on the same rule.
            state->finish(self->startError(error));
            return;
          }
          asio::async_connect(self->stream_.lowest_layer(), endpoints,
                              asio::bind_executor(self->strand_, [self, state](const std::error_code& connectError,
                                                                               const asio::ip::tcp::endpoint&) {
                                if (connectError) {
                                  state->finish(self->startError(connectError));
                                  return;
                                }
                                self->handshake(false, state);
                              }));
        }));
  });
}

void ZYLSecureConnection::handshake(bool server, const std::shared_ptr<StartState>& state) {
  std::error_code ignored;
  // Short control lines and records leave at once.
  stream_.lowest_layer().set_option(asio::ip::tcp::no_delay(true), ignored);
  stream_.async_handshake(server ? Stream::server : Stream::client,
                          asio::bind_executor(strand_, [self = shared_from_this(), state](const std::error_code& error) {
                            if (error) {
                              state->finish(self->startError(error));
                              return;
                            }
                            self->becomeReady(state);
                          }));
}

void ZYLSecureConnection::becomeReady(const std::shared_ptr<StartState>& state) {
  {
    // Looks without taking the callback, since the peer details must be stored first. The timer's
    // handler runs on this strand too, so it cannot decide between this check and the finish
    // below.
    std::lock_guard lock(state->mutex);
    if (!state->done) return;  // the time-out already decided
  }
  std::exception_ptr failure;
  try {
    peerFingerprint_ = ZYLSecureTLS::peerFingerprint(stream_.native_handle());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Without a peer fingerprint the connection is not usable, so the start fails and the socket
    // is closed.
    if (state->finish(failure)) cancelOnStrand();
    return;
  }
  std::error_code error;
  const auto remote = stream_.lowest_layer().remote_endpoint(error);
  // An unreadable address leaves its field as it was and does not fail the start.
  if (!error) remoteAddress_ = addressText(remote.address());
  const auto local = stream_.lowest_layer().local_endpoint(error);
  if (!error) localAddress_ = addressText(local.address());
  // Comes last because it releases the waiting caller, who may read the fingerprint and addresses
  // at once.
  state->finish(nullptr);
}

// An abort caused by cancelling is reported as disconnected; other errors keep the system's
// message.
std::exception_ptr ZYLSecureConnection::startError(const std::error_code& error) const {
  if (cancelled_ || error == asio::error::operation_aborted)
    return transportError(ZYLSecureTransportError::disconnected());
  return transportError(ZYLSecureTransportError::network(error.message()));
}

// Strand only. Closing the socket ends pending reads, writes and handshakes with an error, while
// the resolver holds no part of that socket and needs its own cancel. Repeating the call is
// harmless.
void ZYLSecureConnection::cancelOnStrand() {
  cancelled_ = true;
  resolver_.cancel();
  std::error_code ignored;
  stream_.lowest_layer().close(ignored);
}

void ZYLSecureConnection::close() {
  // Set before posting, so a receive that starts afterwards is refused even if the strand has not
  // yet closed the socket. close() does not wait for that to happen.
  cancelled_ = true;
  asio::post(strand_, [self = shared_from_this()] { self->cancelOnStrand(); });
  through();
}

void ZYLSecureConnection::through() {
  std::shared_ptr<ZYLAdmissionPolicy::Place> place;
  {
    std::lock_guard lock(placeLock_);
    // Moving the pointer out leaves place_ null, so a second call finds nothing to release, and
    // the place is notified outside the lock.
    place = std::move(place_);
  }
  if (place) place->through();
}

void ZYLSecureConnection::send(ByteView bytes) {
  if (bytes.empty()) return;
  requireBlockingAllowed("ZYLSecureConnection::send");
  auto gate = std::make_shared<platform::CompletionGate>();
  // The posted step and the write handler share this copy, which keeps the bytes valid until the
  // write has ended.
  auto payload = std::make_shared<Bytes>(bytes.begin(), bytes.end());
  asio::post(strand_, [self = shared_from_this(), gate, payload] {
    if (self->cancelled_) {
      // Gives the same kind of error as a write aborted midway, a network error, whereas fill
      // reports disconnected in this state.
      gate->finish(transportError(ZYLSecureTransportError::network(
          std::error_code(asio::error::operation_aborted).message())));
      return;
    }
    // Completes only once the whole payload is written or an error occurs. Success means the local
    // socket took the bytes, not that the peer has read them.
    asio::async_write(self->stream_, asio::buffer(*payload),
                      asio::bind_executor(self->strand_, [gate, payload](const std::error_code& error, std::size_t) {
                        if (error) gate->finish(transportError(ZYLSecureTransportError::network(error.message())));
                        else gate->succeed();
                      }));
  });
  gate->wait();
}

// Returns after one read with between 1 and into.size() bytes, so a caller needing more must call
// again. The read writes straight into the caller's memory, which must stay valid until the gate
// is finished.
std::size_t ZYLSecureConnection::fill(std::span<std::uint8_t> into) {
  auto gate = std::make_shared<platform::CompletionGate>();
  asio::post(strand_, [self = shared_from_this(), gate, into] {
    if (self->cancelled_) {
      gate->finish(transportError(ZYLSecureTransportError::disconnected()));
      return;
    }
    self->stream_.async_read_some(
        asio::buffer(into.data(), into.size()),
        asio::bind_executor(self->strand_, [self, gate](const std::error_code& error, std::size_t count) {
          // A read that ends without an error but with no bytes counts as disconnected, so a
          // successful fill makes progress.
          if (!error && count > 0) gate->succeed(count);
          else if (!error || endedByPeer(error) || self->cancelled_ || error == asio::error::operation_aborted)
            gate->finish(transportError(ZYLSecureTransportError::disconnected()));
          else
            gate->finish(transportError(ZYLSecureTransportError::network(error.message())));
        }));
  });
  return gate->wait();
}

// Runs `operation` under a time-out that, when it fires first, cancels the
// connection (which ends the operation) and turns its failure into timeout.
template <typename Operation>
auto ZYLSecureConnection::withTimeout(Duration timeout, Operation operation) {
  struct TimeoutState {
    std::mutex mutex;
    // Set by whichever side ends first, the operation or the timer; triggered is set along with it
    // only when the timer wins.
    bool completed = false;
    bool triggered = false;
  };
  auto state = std::make_shared<TimeoutState>();
  auto timer = std::make_shared<platform::MonotonicTimer>(strand_);
  const auto deadline = platform::MonotonicClock::now() + timeout;
  asio::post(strand_, [self = shared_from_this(), state, timer, deadline] {
    timer->expires_at(deadline);
    // The handler holds the timer itself, so it outlives withTimeout until the wait has completed.
    timer->async_wait([self, state, timer](const std::error_code& error) {
      if (error) return;
      {
        std::lock_guard lock(state->mutex);
        if (state->completed) return;
        // Both flags are set before cancelling, so the operation that this wakes with an error
        // already finds triggered true.
        state->completed = state->triggered = true;
      }
      self->cancelOnStrand();
    });
  });
  const auto finishGuard = [&] {
    bool triggered;
    {
      std::lock_guard lock(state->mutex);
      triggered = state->triggered;
      state->completed = true;
    }
    // The timer is touched on the strand only. This step is posted after the one that arms the
    // timer, so it cannot run before it.
    asio::post(strand_, [timer] { timer->cancel(); });
    return triggered;
  };
  try {
    auto result = operation();
    // The outcome is ignored: a result that is complete is returned even if the timer fired at the
    // same moment. The connection is then cancelled all the same, and later receives fail.
    finishGuard();
    return result;
  } catch (...) {
    // With a 3-second limit, a read cut off by the timer fails as disconnected inside and leaves
    // here as timeout. A peer that hangs up after 1 second keeps its own error.
    if (finishGuard()) throw ZYLSecureTransportError::timeout();
    throw;
  }
}

Bytes ZYLSecureConnection::receiveExactly(std::int64_t count) {
  requireBlockingAllowed("ZYLSecureConnection::receiveExactly");
  // Must precede the cast, which would turn -1 into the largest size_t.
  if (count < 0) throw ZYLSecureTransportError::disconnected();
  const auto wanted = static_cast<std::size_t>(count);
  // A request for 0 bytes is let through even after cancellation.
  if (wanted > 0 && cancelled_) throw ZYLSecureTransportError::disconnected();
  return reader_.exactly(wanted, filler_);
}

Bytes ZYLSecureConnection::receiveExactly(std::int64_t count, Duration timeout) {
  if (count < 0) throw ZYLSecureTransportError::disconnected();
  if (count == 0) return {};
  return withTimeout(timeout, [&] { return receiveExactly(count); });
}

Bytes ZYLSecureConnection::receiveLine(std::int64_t maximumBytes, Duration timeout) {
  requireBlockingAllowed("ZYLSecureConnection::receiveLine");
  if (maximumBytes < 1) throw ZYLSecureTransportError::disconnected();
  const auto limit = static_cast<std::size_t>(maximumBytes);
  if (cancelled_) throw ZYLSecureTransportError::disconnected();
  // The limit covers the whole line and not each read, so a peer sending it byte by byte gains no
  // extra time. Expiry cancels the connection, which cannot be used for another attempt.
  return withTimeout(timeout, [&] { return reader_.line(limit, filler_); });
}

Bytes ZYLSecureConnection::receive(std::int64_t minimum, std::int64_t maximum) {
  requireBlockingAllowed("ZYLSecureConnection::receive");
  // A minimum of 0 is allowed, but the maximum must be at least 1: 0 to 4096 passes, 5 to 4 is
  // refused.
  if (minimum < 0 || maximum < 1 || minimum > maximum) throw ZYLSecureTransportError::disconnected();
  const auto least = static_cast<std::size_t>(minimum);
  const auto most = static_cast<std::size_t>(maximum);
  if (cancelled_) throw ZYLSecureTransportError::disconnected();
  return reader_.some(least, most, filler_);
}

Bytes ZYLSecureConnection::receiveAvailable(std::int64_t maximumBytes) {
  if (maximumBytes < 1) throw ZYLSecureTransportError::disconnected();
  return receive(1, maximumBytes);
}

ZYLIdentityChange ZYLSecureConnection::identityChange(std::string_view peer, std::string_view deviceID,
                                                      ZYLTrustStore& trustStore) const {
  // peerFingerprint_ is filled in by becomeReady, so the comparison means something only after a
  // successful start.
  return trustStore.inspect(peer, peerFingerprint_, deviceID);
}

}  // namespace zyl::core
