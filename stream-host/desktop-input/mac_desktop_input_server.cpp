#include "stream-host/desktop-input/mac_desktop_input_server.hpp"

#include <semaphore>
#include <utility>

#include "platform/task_group.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "stream-host/desktop-input/desktop_input_serve.hpp"
#include "stream-host/engine/network/connection_registry.hpp"
#include "stream-host/engine/network/peer_address.hpp"
#include "stream-host/secure-control/tls_connection.hpp"

namespace zyl::host {

namespace impl {

struct DesktopInputChannels {
  using Permits = std::counting_semaphore<MacDesktopInputServer::kPermits>;

  std::shared_ptr<DesktopHostService> host;
  MacDesktopInputServer::Parameters parameters;
  MacDesktopInputServer::Identity identity;
  std::string address;
  Permits permits{MacDesktopInputServer::kPermits};
  const std::shared_ptr<core::ZYLAdmissionPolicy> admission =
      core::ZYLAdmissionPolicy::create("desktop input", MacDesktopInputServer::kAdmission);
  const std::shared_ptr<core::ZYLAdmissionPolicy> streamAdmission =
      core::ZYLAdmissionPolicy::create("desktop input streams", MacDesktopInputServer::kStreamAdmission);
  ConnectionRegistry running;

  // Last: closed (its threads joined) before what they use goes.
  platform::TaskGroup threads;
};

}  // namespace impl

namespace {

using impl::DesktopInputChannels;

// One bound channel's share of admission, given back when it goes; it
// keeps the state that holds the semaphore.
class Permit {
 public:
  // A permit taken without waiting; none when all are out.
  static std::shared_ptr<Permit> take(const std::shared_ptr<DesktopInputChannels>& state) {
    if (!state->permits.try_acquire()) return nullptr;
    return std::make_shared<Permit>(state);
  }
  explicit Permit(std::shared_ptr<DesktopInputChannels> state) : state_(std::move(state)) {}
  ~Permit() { state_->permits.release(); }
  Permit(const Permit&) = delete;
  Permit& operator=(const Permit&) = delete;

 private:
  std::shared_ptr<DesktopInputChannels> state_;
};

// The desktop host service's routes for one channel: its binding also takes
// a permit (held in `permit` until the channel ends) and lets the channel
// through admission.
DesktopInputRoutes channelRoutes(const std::shared_ptr<DesktopInputChannels>& state,
                                 std::shared_ptr<Permit>& permit, const AdmissionPlace& place) {
  return {[state, &permit, place](const platform::Json& document, const std::string& key, const std::string& address) {
            permit = Permit::take(state);
            if (!permit) throw smart::DesktopWire::Failure::invalid();  // every bound place is taken
            auto bound = state->host->bindInput(document, key, address);
            place->through();
            return bound;
          },
          [host = state->host](const DesktopInputTicket& ticket, const platform::Json& document,
                               const ExtensionWire::Header& header) { return host->inputCommand(ticket, document, header); },
          [host = state->host](const DesktopInputTicket& ticket) { host->inputEnded(ticket); }};
}

void serveTLS(const std::shared_ptr<DesktopInputChannels>& state, std::shared_ptr<ZYLTLSParameters> parameters,
              platform::UniqueFd accepted, const AdmissionPlace& place) {
  const std::string address = peerHost(accepted.get());
  std::shared_ptr<ZYLTLSConnection> connection;
  try {
    connection = std::make_shared<ZYLTLSConnection>(std::move(accepted), std::move(parameters));
  } catch (...) {
    return;
  }
  const ConnectionRegistry::Entry running(state->running, [connection] { connection->cancel(); });
  place->closeWith([weak = std::weak_ptr(connection)] {
    if (const auto taken = weak.lock()) taken->cancel();
  });
  std::shared_ptr<Permit> permit;
  try {
    connection->start(MacDesktopInputServer::kStepTime);
    const auto key = connection->peerFingerprint();
    if (key && !address.empty()) {
      const DesktopInputTransport transport{
          [&](std::size_t count) { return connection->readDesktopFrameBytes(static_cast<std::int64_t>(count)); },
          [&](platform::ByteView bytes) { connection->send(bytes, MacDesktopInputServer::kStepTime); }};
      serveDesktopInput(*key, address, transport, channelRoutes(state, permit, place));
    }
  } catch (...) {
    // Not admitted: handshake, key or address failed.
  }
  connection->cancel();
}

void serveStream(const std::shared_ptr<DesktopInputChannels>& state,
                 const std::shared_ptr<smart::ZYLSmartByteStream>& stream, const std::string& key,
                 const std::string& address, const AdmissionPlace& place) {
  std::shared_ptr<smart::ZYLSmartTLSChannel> channel;
  try {
    channel = std::make_shared<smart::ZYLSmartTLSChannel>(stream, state->identity(), key, true, address,
                                                          smart::ZYLSmartFence::make());
  } catch (...) {
    stream->close();
    return;
  }
  const ConnectionRegistry::Entry running(state->running, [channel, stream] {
    channel->close();
    stream->close();
  });
  std::shared_ptr<Permit> permit;
  try {
    channel->start();
    const DesktopInputTransport transport{
        [&](std::size_t count) {
          return channel->receiveExactly(static_cast<std::int64_t>(count), MacDesktopInputServer::kStepTime);
        },
        [&](platform::ByteView bytes) { channel->send(bytes); }};
    serveDesktopInput(key, address, transport, channelRoutes(state, permit, place));
  } catch (...) {
    // The handshake or the pin failed.
  }
  channel->close();
  stream->close();
}

}  // namespace

MacDesktopInputServer::MacDesktopInputServer(std::shared_ptr<DesktopHostService> host)
    : MacDesktopInputServer(std::move(host), Settings{}) {}

MacDesktopInputServer::MacDesktopInputServer(std::shared_ptr<DesktopHostService> host, Settings settings)
    : shared_(std::make_shared<DesktopInputChannels>()) {
  shared_->host = std::move(host);
  shared_->parameters = settings.parameters ? std::move(settings.parameters)
                                            : Parameters([] { return ZYLTLSConnection::parameters(std::nullopt); });
  shared_->identity = settings.identity ? std::move(settings.identity)
                                        : Identity([] { return smartIdentity(ZYLDeviceIdentity::loaded()); });
  shared_->address = std::move(settings.address);
}

MacDesktopInputServer::~MacDesktopInputServer() {
  stop();
  shared_->running.closeAll();
  shared_->threads.close();
}

smart::ZYLSmartTLSIdentity MacDesktopInputServer::smartIdentity(const ZYLDeviceIdentity& identity) {
  const auto& tls = identity.identity();
  return smart::ZYLSmartTLSIdentity::retaining(tls.certificate.get(), tls.privateKey.get());
}

void MacDesktopInputServer::start(std::uint16_t port) {
  const auto parameters = shared_->parameters();
  auto listener = std::make_unique<TCPListener>(
      shared_->address, port,
      admitting(shared_->admission, [weak = std::weak_ptr<DesktopInputChannels>(shared_), parameters](
                                        platform::UniqueFd accepted, AdmissionPlace place) {
        const auto shared = weak.lock();
        if (!shared) return;  // closed at once
        auto connection = std::make_shared<platform::UniqueFd>(std::move(accepted));
        shared->threads.spawn([shared, parameters, connection, place] {
          serveTLS(shared, parameters, std::move(*connection), place);
        });
      }));
  std::unique_ptr<TCPListener> previous;
  {
    std::lock_guard guard(lock_);
    previous = std::exchange(listener_, std::move(listener));
    listening_ = true;
  }
  if (previous) previous->cancel();
}

void MacDesktopInputServer::stop() {
  std::unique_ptr<TCPListener> listener;
  {
    std::lock_guard guard(lock_);
    listener = std::move(listener_);
    listening_ = false;
  }
  if (listener) listener->cancel();
}

bool MacDesktopInputServer::listening() const {
  std::lock_guard guard(lock_);
  return listening_;
}

std::optional<std::uint16_t> MacDesktopInputServer::port() const {
  std::lock_guard guard(lock_);
  if (!listener_) return std::nullopt;
  return listener_->port();
}

void MacDesktopInputServer::acceptRTC(std::shared_ptr<smart::ZYLSmartByteStream> stream, std::string key,
                                      std::string address) {
  if (!stream) return;
  auto place = shared_->streamAdmission->admit(address);
  place->closeWith([stream] { stream->close(); });
  const bool spawned = shared_->threads.spawn(
      [shared = shared_, stream, key = std::move(key), address = std::move(address), place] {
        serveStream(shared, stream, key, address, place);
      });
  if (!spawned) stream->close();
}

}  // namespace zyl::host
