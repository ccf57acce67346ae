#pragma once
// A socket.io client for one connection: Engine.IO 4 over secure WebSocket
// only, the default namespace, JSON values, no binary packets and no
// reconnection. It runs its own network thread; listeners and handlers run
// there and must only hand work on.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/json.hpp"
#include "signaling/impl/websocket_transport.hpp"

namespace zyl::internet::signaling {

class SioClient {
 public:
  struct Listeners {
    std::function<void()> connection_opened;
    // The server accepted the connection to a namespace ("/" for the default).
    std::function<void(const std::string& nsp)> namespace_opened;
    // The server refused the namespace (its middleware said no).
    std::function<void(const platform::Json& data)> namespace_error;
    std::function<void()> connection_failed;
    // An end of an open connection: the server's, a missed ping, close().
    std::function<void()> connection_closed;
    // The server sent what the client does not take: a malformed or
    // oversized message. The connection was dropped the moment it came.
    std::function<void()> connection_refused;
  };
  // The arguments after the event's name, as an array.
  using EventHandler = std::function<void(const platform::Json& arguments)>;
  // The acknowledgement's values, as an array.
  using AckHandler = std::function<void(const platform::Json& values)>;

  // One WebSocket message from the server, at most.
  static constexpr std::size_t kLargestMessage = 262'144;
  // Acknowledgements waited for at once, at most.
  static constexpr std::size_t kMostOpenAcks = 128;

  SioClient(Listeners listeners, WebSocketTransport::TlsHook hook);
  // Joins the network thread: no listener or handler runs after.
  ~SioClient();
  SioClient(const SioClient&) = delete;
  SioClient& operator=(const SioClient&) = delete;

  // Before connect.
  void on(const std::string& event, EventHandler handler);
  // Connects once to `origin` ("https://host[:port]"), sending `auth` with
  // the namespace's CONNECT.
  void connect(const std::string& origin, platform::Json auth);
  // Any thread. False, sending nothing, when the namespace is not open, 128
  // acknowledgements are awaited, or the ids ran out.
  bool emit(const std::string& name, const platform::Json& value, AckHandler ack);
  // Any thread. False once the connection has ended (or before it opened).
  bool namespaceOpen() const;
  // Any thread.
  void close();

 private:
  void received(const std::string& text);
  void engineOpened(std::string_view data);
  void socketPacket(std::string_view data);

  Listeners listeners_;
  platform::Json auth_;
  std::map<std::string, EventHandler> handlers_;
  mutable std::mutex lock_;
  std::map<std::uint64_t, AckHandler> acks_;
  std::uint64_t lastAckId_ = 0;
  bool namespaceOpen_ = false;
  std::chrono::milliseconds pingLimit_{0};
  std::unique_ptr<WebSocketTransport> transport_;
};

}  // namespace zyl::internet::signaling
