/*
 * Runs a socket.io session on top of the WebSocket transport. Each text from the server is parsed
 * first as an Engine.IO packet and then, if it is a message, as a socket.io packet that ends in a
 * listener, an event handler or a waiting acknowledgement. The server's open packet is answered
 * with CONNECT, and emit() works only after the server confirms the namespace. Incoming work runs
 * on the network thread; lock_ guards the namespace flag, the acknowledgements and their counter,
 * which emit() shares with it.
 */
#include "signaling/impl/sio_client.hpp"

#include <utility>

#include "signaling/impl/sio_packet.hpp"

namespace zyl::internet::signaling {
namespace {

using namespace std::chrono_literals;
using platform::Json;

// How long the server may take to send its open packet.
constexpr auto kOpenLimit = 10s;

}  // namespace

SioClient::SioClient(Listeners listeners, WebSocketTransport::TlsHook hook) : listeners_(std::move(listeners)) {
  WebSocketTransport::Callbacks callbacks;
  callbacks.opened = [this] {
    // This watchdog is replaced by the ping window once the open packet arrives; if it runs out
    // first, the transport drops the connection.
    transport_->watch(kOpenLimit);
    if (listeners_.connection_opened) listeners_.connection_opened();
  };
  callbacks.message = [this](const std::string& text) { received(text); };
  callbacks.failed = [this] {
    if (listeners_.connection_failed) listeners_.connection_failed();
  };
  // Waiting acknowledgements are dropped without being called. This runs before the listener, so
  // emit() already returns false when the listener hears of the end.
  const auto ended = [this] {
    std::lock_guard lock(lock_);
    namespaceOpen_ = false;
    acks_.clear();
  };
  callbacks.closed = [this, ended] {
    ended();
    if (listeners_.connection_closed) listeners_.connection_closed();
  };
  callbacks.refused = [this, ended] {
    ended();
    if (listeners_.connection_refused) listeners_.connection_refused();
  };
  transport_ = std::make_unique<WebSocketTransport>(std::move(callbacks), std::move(hook), kLargestMessage);
}

// Stops and joins the network thread while the members its callbacks use are still alive.
SioClient::~SioClient() { transport_.reset(); }

void SioClient::on(const std::string& event, EventHandler handler) { handlers_[event] = std::move(handler); }

void SioClient::connect(const std::string& origin, Json auth) {
  // Stored before the transport starts its thread, so engineOpened() can read it without the lock.
  auth_ = std::move(auth);
  transport_->connect(origin + "/socket.io/?EIO=4&transport=websocket");
}

bool SioClient::emit(const std::string& name, const Json& value, AckHandler ack) {
  std::string text;
  {
    std::lock_guard lock(lock_);
    if (!namespaceOpen_ || acks_.size() >= kMostOpenAcks || lastAckId_ >= sio::kLargestAckId) return false;
    try {
      text = sio::event_text(name, value, lastAckId_ + 1);
    } catch (const Json::exception&) {
      return false;  // a text that is not UTF-8
    }
    // The id advances only after the text was built, so a value that cannot be written uses none
    // up. The handler is registered before the send, so an answer cannot arrive ahead of it.
    acks_.emplace(++lastAckId_, std::move(ack));
  }
  transport_->send(std::move(text));
  return true;
}

bool SioClient::namespaceOpen() const {
  std::lock_guard lock(lock_);
  return namespaceOpen_;
}

void SioClient::close() { transport_->close(); }

void SioClient::received(const std::string& text) {
  const auto packet = sio::parse_engine(text);
  if (!packet) return transport_->refuse();
  switch (packet->type) {
    case sio::EngineType::open:
      return engineOpened(packet->data);
    case sio::EngineType::ping:
      // A zero limit means no open packet has come yet, and a ping before it ends the connection.
      if (pingLimit_.count() == 0) return transport_->close();
      transport_->watch(pingLimit_);
      // A peer that stops reading gets one answer, not one per ping.
      return transport_->sendHeartbeat("3");
    case sio::EngineType::message:
      return socketPacket(packet->data);
    case sio::EngineType::pong:
    case sio::EngineType::noop:
      return;
    case sio::EngineType::close:
    case sio::EngineType::upgrade:
      return transport_->close();
  }
}

void SioClient::engineOpened(std::string_view data) {
  const auto open = sio::parse_open(data);
  // A second open packet also ends the connection: both parsed times are at least 1 ms, so the
  // limit is nonzero after the first.
  if (!open || pingLimit_.count() != 0) return transport_->close();
  // The longest silence allowed between pings: an interval of 25000 and a timeout of 20000 give
  // 45000 ms. Each ping starts it again.
  pingLimit_ = std::chrono::milliseconds(open->ping_interval_ms + open->ping_timeout_ms);
  transport_->watch(pingLimit_);
  transport_->send(sio::connect_text(auth_));
}

void SioClient::socketPacket(std::string_view data) {
  auto packet = sio::parse_socket(data);
  if (!packet) return transport_->refuse();
  if (packet->nsp != "/") return;  // only the default namespace is ever joined
  switch (packet->type) {
    case sio::SocketType::connect: {
      {
        std::lock_guard lock(lock_);
        namespaceOpen_ = true;
      }
      if (listeners_.namespace_opened) listeners_.namespace_opened(packet->nsp);
      return;
    }
    case sio::SocketType::connect_error:
      if (listeners_.namespace_error) listeners_.namespace_error(packet->data);
      return;
    case sio::SocketType::disconnect:
      return transport_->close();
    case sio::SocketType::event: {
      // parse_socket() lets an event through only as a non-empty array starting with a string,
      // which front() and get() rely on here.
      const auto handler = handlers_.find(packet->data.front().get<std::string>());
      if (handler == handlers_.end()) return;
      packet->data.erase(packet->data.begin());
      handler->second(packet->data);
      return;
    }
    case sio::SocketType::ack: {
      AckHandler ack;
      {
        std::lock_guard lock(lock_);
        const auto waiting = acks_.find(*packet->ack_id);
        if (waiting == acks_.end()) return;  // not ours, or answered already
        // Taken out under the lock but called after it is released, so the handler may call emit()
        // without deadlocking on lock_. Erasing it makes a repeated answer find nothing.
        ack = std::move(waiting->second);
        acks_.erase(waiting);
      }
      if (ack) ack(packet->data);
      return;
    }
  }
}

}  // namespace zyl::internet::signaling
