#pragma once
// One secure WebSocket connection on a network thread of its own. Built as
// C++17 with the WebSocket library behind it; this header needs neither.
// Every callback runs on the network thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace zyl::internet::signaling {

class WebSocketTransport {
 public:
  struct Callbacks {
    std::function<void()> opened;
    std::function<void(const std::string& text)> message;
    // The connection could not be made (TLS refused, no server, refused upgrade).
    std::function<void()> failed;
    // An open connection ended, for any other reason.
    std::function<void()> closed;
    // The server sent what the client does not take (a message over the
    // largest, a frame the protocol forbids, a binary message) or the owner
    // refused what it sent: the connection was dropped at once, without the
    // close handshake a hostile server would drag out. Instead of `closed`.
    std::function<void()> refused;
  };
  // Given the native TLS context (SSL_CTX*) of each new connection and the
  // URL's host; false refuses the context and so the connection.
  using TlsHook = std::function<bool(void* context, const std::string& host)>;

  // Payload bytes the connection may hold unsent, many times the largest
  // text: a peer that stops reading leaves what we send queued here, and
  // past this the connection is given up rather than grown.
  static constexpr std::size_t kMostBuffered = 1'048'576;

  WebSocketTransport(Callbacks callbacks, TlsHook hook, std::size_t largest_message);
  // Closes the connection and joins the network thread; no callback runs after.
  ~WebSocketTransport();
  WebSocketTransport(const WebSocketTransport&) = delete;
  WebSocketTransport& operator=(const WebSocketTransport&) = delete;

  // Starts the network thread and connects once; a bad URL fails through
  // `failed` like any other connection failure.
  void connect(const std::string& url);
  // Any thread. Dropped when the connection is not open; a text that would
  // take the unsent bytes past kMostBuffered ends the connection instead.
  void send(std::string text);
  // Any thread. Like send, but dropped while the previous heartbeat still
  // waits unsent: a peer that stops reading and keeps asking gets one.
  void sendHeartbeat(std::string text);
  // Any thread; `closed` follows if the connection was open.
  void close();
  // Any thread: drops the connection at once over a message the owner
  // does not take; `refused` follows if it was open.
  void refuse();
  // Network thread: closes the connection unless `watch` is called again
  // within `limit`.
  void watch(std::chrono::milliseconds limit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zyl::internet::signaling
