#pragma once
// The player's own mutual-TLS listener, where hosts reach the player: one
// exchange per connection, either one local access JSON line (pairing and
// stream requests) or one HTTP request of the receiver interface. Every
// client certificate passes the handshake because each line and each
// request is judged afterwards by its owner (the local access handler by
// key, the receiver interface by a session's pinned fingerprint).
//
// Shared; the exchanges run as main-queue tasks holding the listener
// weakly; blocking reads and sends run off the main queue. Admission: a
// host that has not yet sent its line or its whole request holds one of
// kAdmission's places (at most four from one address, its first byte
// within 2 s, its first line within kFirstLineTime of its handshake, all of
// it within 10 s of its accept); at most kServedLimit connections whose
// request has arrived are served at once, and one more is closed without a
// reply. Each connection is closed 10 s after it arrived; every failure is
// answered with the one 409 reply.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-player/local/desktop_http.hpp"

namespace zyl::player {

class PlayerListener : public std::enable_shared_from_this<PlayerListener> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  using Json = platform::Json;
  using Connection = std::shared_ptr<core::ZYLSecureConnection>;

  static constexpr std::size_t kServedLimit = 8;
  static constexpr std::chrono::seconds kHandshakeTime{6};
  // From acceptance to close, whatever the exchange is doing.
  static constexpr std::chrono::seconds kWatchdogTime{10};
  // A host sends its line as soon as its handshake is done; a peer that
  // idles after TLS gives its place back after this.
  static constexpr std::chrono::seconds kFirstLineTime{4};
  static constexpr std::size_t kLineLimit = 16'384;
  // Before their request is in: sixteen places, four from one address (a
  // host calls back one connection at a time, and four attacking addresses
  // leave half the places), 2 s to the first byte, and the watchdog's 10 s
  // from the accept to the whole request.
  static constexpr core::ZYLAdmissionPolicy::Limits kAdmission{16, 4, std::chrono::seconds(2), kWatchdogTime};

  struct HttpReply {
    int status = 409;
    Json body;
    // The exchange already sent this reply over the connection itself.
    bool sent = false;
  };

  // The owners of the two kinds of exchange; main queue. Whatever they
  // throw is answered with the 409 reply.
  struct Exchange {
    // One local access envelope from the peer with certificate `key` at
    // `address`: the reply object to send as one line.
    std::function<platform::MainTask<Json>(Json envelope, std::string key, std::string address)> line;
    // One HTTP request: the reply to send.
    std::function<platform::MainTask<HttpReply>(DesktopHTTP::Request request, Connection connection)> http;
  };

  // Port 0: any free port. `bindAddress`: one numeric address (tests keep
  // to loopback); every interface when empty. Throws what the TLS listener
  // throws when it cannot be created.
  static std::shared_ptr<PlayerListener> create(std::uint16_t port, const core::ZYLDeviceIdentity& identity,
                                                std::shared_ptr<core::ZYLTrustStore> trustStore, Exchange exchange,
                                                std::string bindAddress = {});
  PlayerListener(Passkey, Exchange exchange) : exchange_(std::move(exchange)) {}
  PlayerListener(const PlayerListener&) = delete;
  PlayerListener& operator=(const PlayerListener&) = delete;

  // Blocking, off the main queue: returns once listening, or throws the
  // transport's error (a taken port, for example).
  void start();
  // Stops accepting; off the main queue for the port to be free on return.
  // Connections being served end at their watchdog at the latest.
  void cancel();
  std::optional<std::uint16_t> port() const;
  // Closes every connection being served; each exchange then ends and
  // leaves. Main queue.
  void closeAll();

  // Connections being served, and those of them whose request is in; main
  // queue.
  std::size_t incoming() const { return incoming_.size(); }
  std::size_t requested() const;

  // The body of every failure's reply.
  static const Json& errorBody();

 private:
  static platform::MainTask<> serve(std::weak_ptr<PlayerListener> weak, Connection connection);
  static platform::MainTask<> exchange(std::weak_ptr<PlayerListener> weak, std::string id, Connection connection,
                                       platform::Nanoseconds accepted);
  // The request of connection `id` is in: it is through admission and
  // counts as served. False when kServedLimit are served already.
  bool requestIn(const std::string& id);

  struct Served {
    Connection connection;
    bool requested = false;
  };

  Exchange exchange_;
  std::shared_ptr<core::ZYLSecureListener> listener_;
  std::map<std::string, Served> incoming_;
};

}  // namespace zyl::player
