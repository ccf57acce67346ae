// Compiled as C++17: the WebSocket library's headers do not build as C++20.
#include "signaling/impl/websocket_transport.hpp"

#include <openssl/ssl.h>

#include <cstdint>
#include <thread>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>

namespace zyl::internet::signaling {
namespace {

// A server that breaks the protocol, or sends more than the largest message,
// is dropped at once rather than asked to close.
struct DroppingTlsClient : websocketpp::config::asio_tls_client {
  static const bool drop_on_protocol_error = true;
};
using Client = websocketpp::client<DroppingTlsClient>;
using TlsContext = asio::ssl::context;

// OpenSSL 3's default compatibility workarounds, without TLS 1.0 and 1.1.
constexpr unsigned long kTlsOptions = 0x94000850UL;

// asio's OpenSSL set-up unloads the process's OpenSSL configuration
// (CONF_modules_unload) when its last reference goes, which unloading this
// library would do while other threads of the process make TLS contexts
// from that configuration: they read the freed module names, or get
// contexts without the system's settings. This reference is never let go
// (and the library is never unmapped, so it stays reachable).
[[maybe_unused]] const auto* const kOpenSslKeptLoaded = new asio::ssl::detail::openssl_init<true>();

}  // namespace

struct WebSocketTransport::Impl {
  Callbacks callbacks;
  TlsHook hook;
  Client client;
  websocketpp::connection_hdl connection;
  Client::timer_ptr watchdog;
  std::string host;
  bool open = false;      // network thread only
  bool refusing = false;  // network thread only: the end is a refusal
  // Payload bytes handed to the connection so far, and that count just
  // after the last heartbeat (network thread only).
  std::uint64_t handed = 0;
  std::uint64_t heartbeatEnd = 0;
  std::thread thread;

  void cancelWatchdog() {
    if (watchdog) watchdog->cancel();
    watchdog.reset();
  }

  std::shared_ptr<TlsContext> tlsContext() {
    if (!hook) return nullptr;
    auto context = std::make_shared<TlsContext>(TlsContext::tls);
    SSL_CTX* native = context->native_handle();
    SSL_CTX_clear_options(native, SSL_CTX_get_options(native));
    SSL_CTX_set_options(native, kTlsOptions);
    if (!hook(native, host)) return nullptr;
    return context;
  }

  // Network thread. The connection's queue is the bytes it has not yet
  // handed to the socket.
  void write(const std::string& text, bool heartbeat) {
    if (!open) return;
    websocketpp::lib::error_code error;
    const auto live = client.get_con_from_hdl(connection, error);
    if (!live) return;
    const std::size_t buffered = live->get_buffered_amount();
    // The queue is first in, first out: what left it is what was handed
    // minus what it holds (the library's own control frames only make
    // that smaller, so a heartbeat is never taken for sent too early).
    const std::uint64_t left = handed > buffered ? handed - buffered : 0;
    if (heartbeat && left < heartbeatEnd) return;
    if (buffered + text.size() > kMostBuffered) return terminate();
    error = live->send(text, websocketpp::frame::opcode::text);
    if (error) return;
    handed += text.size();
    if (heartbeat) heartbeatEnd = handed;
  }

  // Gives up on the peer: no close handshake and no TLS shutdown to wait for.
  void terminate() {
    websocketpp::lib::error_code ignored;
    auto live = client.get_con_from_hdl(connection, ignored);
    if (!live) return;
    asio::error_code closing;
    live->get_socket().lowest_layer().close(closing);
    live->terminate(ignored);
  }
};

WebSocketTransport::WebSocketTransport(Callbacks callbacks, TlsHook hook, std::size_t largest_message)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.callbacks = std::move(callbacks);
  impl.hook = std::move(hook);
  impl.client.clear_access_channels(websocketpp::log::alevel::all);
  impl.client.clear_error_channels(websocketpp::log::elevel::all);
  impl.client.init_asio();
  impl.client.set_max_message_size(largest_message);
  impl.client.set_tls_init_handler([&impl](websocketpp::connection_hdl) { return impl.tlsContext(); });
  impl.client.set_open_handler([&impl](websocketpp::connection_hdl) {
    impl.open = true;
    if (impl.callbacks.opened) impl.callbacks.opened();
  });
  impl.client.set_fail_handler([&impl](websocketpp::connection_hdl) {
    impl.cancelWatchdog();
    if (impl.callbacks.failed) impl.callbacks.failed();
  });
  impl.client.set_close_handler([&impl](websocketpp::connection_hdl handle) {
    impl.open = false;
    impl.cancelWatchdog();
    websocketpp::lib::error_code ignored;
    const auto live = impl.client.get_con_from_hdl(handle, ignored);
    // Dropped over what the server sent: a frame or message the library refused.
    const bool broken = live && live->get_ec() &&
                        live->get_ec().category() == websocketpp::processor::error::get_processor_category();
    if ((impl.refusing || broken) && impl.callbacks.refused) return impl.callbacks.refused();
    if (impl.callbacks.closed) impl.callbacks.closed();
  });
  impl.client.set_message_handler([&impl](websocketpp::connection_hdl, Client::message_ptr message) {
    if (message->get_opcode() != websocketpp::frame::opcode::text) {
      impl.refusing = true;  // the protocol has no binary messages
      impl.terminate();
      return;
    }
    if (impl.callbacks.message) impl.callbacks.message(message->get_payload());
  });
}

WebSocketTransport::~WebSocketTransport() {
  impl_->client.get_io_service().stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void WebSocketTransport::connect(const std::string& url) {
  Impl& impl = *impl_;
  // The TLS context is made (and the hook asked) while the connection is
  // created, so the host must be known first.
  const auto uri = std::make_shared<websocketpp::uri>(url);
  Client::connection_ptr connection;
  websocketpp::lib::error_code error;
  if (uri->get_valid() && uri->get_secure()) {
    impl.host = uri->get_host();
    connection = impl.client.get_connection(uri, error);
  }
  if (!connection || error) {
    asio::post(impl.client.get_io_service(), [&impl] {
      if (impl.callbacks.failed) impl.callbacks.failed();
    });
  } else {
    impl.connection = connection->get_handle();
    impl.client.connect(connection);
  }
  impl.thread = std::thread([&impl] {
    try {
      impl.client.run();
    } catch (...) {
      // A handler's failure ends the connection; the owner hears nothing more.
    }
  });
}

void WebSocketTransport::send(std::string text) {
  Impl& impl = *impl_;
  asio::post(impl.client.get_io_service(), [&impl, text = std::move(text)] { impl.write(text, false); });
}

void WebSocketTransport::sendHeartbeat(std::string text) {
  Impl& impl = *impl_;
  asio::post(impl.client.get_io_service(), [&impl, text = std::move(text)] { impl.write(text, true); });
}

void WebSocketTransport::close() {
  Impl& impl = *impl_;
  asio::post(impl.client.get_io_service(), [&impl] {
    if (!impl.open) return impl.terminate();
    websocketpp::lib::error_code ignored;
    impl.client.close(impl.connection, websocketpp::close::status::normal, "", ignored);
  });
}

void WebSocketTransport::refuse() {
  Impl& impl = *impl_;
  asio::post(impl.client.get_io_service(), [&impl] {
    impl.refusing = true;
    impl.terminate();
  });
}

void WebSocketTransport::watch(std::chrono::milliseconds limit) {
  Impl& impl = *impl_;
  impl.cancelWatchdog();
  impl.watchdog = impl.client.set_timer(static_cast<long>(limit.count()), [&impl](const websocketpp::lib::error_code& error) {
    if (!error) impl.terminate();
  });
}

}  // namespace zyl::internet::signaling
