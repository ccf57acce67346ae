/*
 * Takes TLS connections, reads one JSON line from each and answers it through a closure that runs
 * one call at a time. The listener's admission handler spawns a thread per connection, and
 * handle() takes it there through handshake, line, checks, closure and answer. Those threads own
 * Shared jointly with the server, while the listener refers to it weakly. Shutdown depends on
 * order: the listener first, then the open connections, then the threads.
 */
#include "stream-host/engine/network/host_control_server.hpp"

#include <atomic>
#include <chrono>

#include "platform/task_group.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/engine/network/connection_registry.hpp"
#include "stream-host/engine/network/peer_address.hpp"
#include "stream-host/secure-control/local_ipv4_address.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tls_connection.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
// Given anew to the handshake, the line read and the send; it is not a total for the three.
constexpr auto kStepTime = 6s;

}  // namespace

struct HostControlServer::Shared {
  Shared() : queue("id.zylstream.host-control") {}

  Local local;
  Parameters parameters;
  std::string address;
  const std::shared_ptr<core::ZYLAdmissionPolicy> admission =
      core::ZYLAdmissionPolicy::create("host control", kAdmission);
  std::atomic<std::size_t> waiting{0};  // lines in, waiting for or in their `local` call
  // Lets the destructor cancel connections whose threads are blocked in socket I/O.
  ConnectionRegistry connections;
  // The `local` calls, one at a time.
  platform::SerialQueue queue;
  // Last: joined first, while the queue they wait on still exists.
  platform::TaskGroup threads;
};

HostControlServer::HostControlServer(Local local, Parameters parameters, std::string address)
    : shared_(std::make_shared<Shared>()) {
  shared_->local = std::move(local);
  shared_->parameters = parameters ? std::move(parameters)
                                   : Parameters([] { return ZYLTLSConnection::parameters(std::nullopt); });
  shared_->address = std::move(address);
}

// Stopping the listener first keeps new threads from being spawned, and cancelling the connections
// frees threads blocked on them, so the final wait need not sit out their time limits.
HostControlServer::~HostControlServer() {
  stop();
  shared_->connections.closeAll();
  shared_->threads.close();
}

void HostControlServer::start(std::uint16_t port) {
  std::lock_guard lock(lock_);
  if (listener_) return;
  // Loaded before the listener is made, so a throw leaves listener_ empty and start() can be
  // called again. All connections of this listener share the one result.
  const auto parameters = shared_->parameters();
  listener_ = std::make_unique<TCPListener>(
      shared_->address, port,
      admitting(shared_->admission, [weak = std::weak_ptr(shared_), parameters](platform::UniqueFd accepted,
                                                                                 AdmissionPlace place) {
        const auto shared = weak.lock();
        if (!shared) return;  // closed at once
        // Holding the descriptor through a shared_ptr keeps the lambda copyable, which a move-only
        // capture would prevent.
        auto connection = std::make_shared<platform::UniqueFd>(std::move(accepted));
        shared->threads.spawn([shared, parameters, connection, place]() mutable {
          handle(shared, parameters, std::move(*connection), std::move(place));
        });
      }));
}

void HostControlServer::stop() {
  // The listener is moved out under lock_ but cancelled outside it: cancel() can wait for a
  // handler call in progress, and port() and start() should not wait along. A second stop() finds
  // nothing to cancel.
  std::unique_ptr<TCPListener> listener;
  {
    std::lock_guard lock(lock_);
    listener = std::move(listener_);
  }
  if (listener) listener->cancel();
}

std::optional<std::uint16_t> HostControlServer::port() const {
  std::lock_guard lock(lock_);
  if (!listener_) return std::nullopt;
  return listener_->port();
}

platform::Json HostControlServer::request(platform::ByteView line) {
  platform::Json request = platform::parseJson(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
  if (!request.is_object()) throw ZYLSecureControlError::invalidResponse();
  const auto product = request.find("product");
  if (product == request.end() || !product->is_string() || product->get_ref<const std::string&>() != kProduct)
    throw ZYLSecureControlError::invalidResponse();
  return request;
}

void HostControlServer::handle(const std::shared_ptr<Shared>& shared, std::shared_ptr<ZYLTLSParameters> parameters,
                               platform::UniqueFd accepted, AdmissionPlace place) {
  // Read now, because the descriptor is moved into the connection below.
  const std::string peer = peerHost(accepted.get());
  std::shared_ptr<ZYLTLSConnection> connection;
  try {
    connection = std::make_shared<ZYLTLSConnection>(std::move(accepted), std::move(parameters));
  } catch (const std::exception&) {
    return;  // no queue for it (out of descriptors, say): closed without an answer
  }
  // Registered for as long as this function runs, so closeAll() can reach the connection at any
  // step.
  const ConnectionRegistry::Entry running(shared->connections, [connection] { connection->cancel(); });
  // Replaces the way the place closes its connection now that TLS owns the socket. The weak
  // pointer keeps the place from prolonging the connection's life.
  place->closeWith([weak = std::weak_ptr(connection)] {
    if (const auto taken = weak.lock()) taken->cancel();
  });
  // Records whether this connection raised `waiting`. Lowering it after a failed handshake would
  // wrap the unsigned count from 0 to its maximum, and later connections would be refused.
  bool counted = false;
  try {
    connection->start(kStepTime);
    // One byte more than the line: readLine refuses a buffer that fills
    // up without a line feed. The admission's deadline bounds the whole
    // line, however slowly it trickles in.
    const auto line = connection->readLine(static_cast<std::int64_t>(kLineLimit) + 1, kStepTime);
    // The admission place is given up once the line is in, so a slow `local` call does not hold
    // one of the sixteen places.
    place->through();
    place.reset();
    counted = true;
    // fetch_add returns the count before this connection: the 32nd sees 31 and goes on, the 33rd
    // sees 32 and is closed. Its own increment is undone at the end.
    if (shared->waiting.fetch_add(1) >= kWaitingLimit) throw ZYLSecureControlError::unavailable("");
    const platform::Json request = HostControlServer::request(line);
    const auto fingerprint = connection->peerFingerprint();
    // Checked before the queue, so `local` can rely on having a fingerprint.
    if (!fingerprint) throw ZYLSecureControlError::accessRevoked();
    if (!localIPv4Address(peer)) throw ZYLSecureControlError::invalidResponse();
    std::optional<platform::Json> reply;
    // Carries an exception out of the queued call to be rethrown here, where the catch below
    // closes the connection. Capturing by reference works because sync() waits for the call.
    std::exception_ptr failure;
    shared->queue.sync([&] {
      try {
        reply = shared->local(request, *fingerprint, peer, connection->localAddress().value_or(""));
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
    if (!reply) throw ZYLSecureControlError::unavailable("");  // the queue is going
    auto text = smart::DesktopWire::encode(*reply, kLineLimit);
    text.push_back('\n');
    connection->send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), kStepTime);
  } catch (const std::exception&) {
    // Closed without an answer.
  }
  // Reached after success and failure alike. Since it follows the send, a connection still writing
  // its answer also counts towards kWaitingLimit.
  if (counted) shared->waiting.fetch_sub(1);
  connection->cancel();
}

}  // namespace zyl::host
