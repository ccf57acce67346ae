#include "stream-host/desktop-input/mac_desktop_input_server.hpp"

#include <map>
#include <semaphore>
#include <utility>

#include "platform/task_group.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/streams/smart_tls_channel.hpp"
#include "stream-host/desktop-input/desktop_input_serve.hpp"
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

  std::mutex lock;
  bool closed = false;                                     // under lock: the server is going
  std::map<std::uint64_t, std::function<void()>> running;  // under lock: how to close each channel
  std::uint64_t nextChannel = 0;                           // under lock

  // Last: closed (its threads joined) before what they use goes.
  platform::TaskGroup threads;

  DesktopInputRoutes routes() const {
    return {[host = host](const platform::Json& document, const std::string& key, const std::string& address) {
              return host->bindInput(document, key, address);
            },
            [host = host](const DesktopInputTicket& ticket, const platform::Json& document,
                          const ExtensionWire::Header& header) { return host->inputCommand(ticket, document, header); },
            [host = host](const DesktopInputTicket& ticket) { host->inputEnded(ticket); }};
  }
};

}  // namespace impl

namespace {

using impl::DesktopInputChannels;

// One admitted channel's share of admission, given back when it goes; it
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

// A running channel's closer, known to the server while the channel runs;
// run at once when the server is already going.
class Running {
 public:
  Running(DesktopInputChannels& state, const std::function<void()>& close) : state_(state) {
    bool closed = false;
    {
      std::lock_guard guard(state_.lock);
      closed = state_.closed;
      if (!closed) {
        id_ = state_.nextChannel++;
        state_.running.emplace(*id_, close);
      }
    }
    if (closed) close();
  }
  ~Running() {
    if (!id_) return;
    std::lock_guard guard(state_.lock);
    state_.running.erase(*id_);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  DesktopInputChannels& state_;
  std::optional<std::uint64_t> id_;
};

void serveTLS(DesktopInputChannels& state, std::shared_ptr<ZYLTLSParameters> parameters,
              platform::UniqueFd accepted) {
  const std::string address = peerHost(accepted.get());
  std::shared_ptr<ZYLTLSConnection> connection;
  try {
    connection = std::make_shared<ZYLTLSConnection>(std::move(accepted), std::move(parameters));
  } catch (...) {
    return;
  }
  const Running running(state, [connection] { connection->cancel(); });
  try {
    connection->start(MacDesktopInputServer::kStepTime);
    const auto key = connection->peerFingerprint();
    if (key && !address.empty()) {
      const DesktopInputTransport transport{
          [&](std::size_t count) { return connection->readDesktopFrameBytes(static_cast<std::int64_t>(count)); },
          [&](platform::ByteView bytes) { connection->send(bytes, MacDesktopInputServer::kStepTime); }};
      serveDesktopInput(*key, address, transport, state.routes());
    }
  } catch (...) {
    // Not admitted: handshake, key or address failed.
  }
  connection->cancel();
}

void serveStream(DesktopInputChannels& state, const std::shared_ptr<smart::ZYLSmartByteStream>& stream,
                 const std::string& key, const std::string& address) {
  std::shared_ptr<smart::ZYLSmartTLSChannel> channel;
  try {
    channel = std::make_shared<smart::ZYLSmartTLSChannel>(stream, state.identity(), key, true, address,
                                                          smart::ZYLSmartFence::make());
  } catch (...) {
    stream->close();
    return;
  }
  const Running running(state, [channel, stream] {
    channel->close();
    stream->close();
  });
  try {
    channel->start();
    const DesktopInputTransport transport{
        [&](std::size_t count) {
          return channel->receiveExactly(static_cast<std::int64_t>(count), MacDesktopInputServer::kStepTime);
        },
        [&](platform::ByteView bytes) { channel->send(bytes); }};
    serveDesktopInput(key, address, transport, state.routes());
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
  std::map<std::uint64_t, std::function<void()>> running;
  {
    std::lock_guard guard(shared_->lock);
    shared_->closed = true;
    running = shared_->running;
  }
  for (const auto& [id, close] : running) close();
  shared_->threads.close();
}

smart::ZYLSmartTLSIdentity MacDesktopInputServer::smartIdentity(const ZYLDeviceIdentity& identity) {
  const auto& tls = identity.identity();
  return smart::ZYLSmartTLSIdentity::retaining(tls.certificate.get(), tls.privateKey.get());
}

void MacDesktopInputServer::start(std::uint16_t port) {
  const auto parameters = shared_->parameters();
  auto listener = std::make_unique<TCPListener>(
      shared_->address, port, [weak = std::weak_ptr<DesktopInputChannels>(shared_), parameters](platform::UniqueFd accepted) {
        const auto shared = weak.lock();
        if (!shared) return;  // closed at once
        const auto permit = Permit::take(shared);
        if (!permit) return;  // closed at once
        auto connection = std::make_shared<platform::UniqueFd>(std::move(accepted));
        shared->threads.spawn([shared, parameters, connection, permit] {
          serveTLS(*shared, parameters, std::move(*connection));
        });
      });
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
  const auto permit = Permit::take(shared_);
  if (!permit) return stream->close();
  const bool spawned = shared_->threads.spawn(
      [shared = shared_, stream, key = std::move(key), address = std::move(address), permit] {
        serveStream(*shared, stream, key, address);
      });
  if (!spawned) stream->close();
}

}  // namespace zyl::host
