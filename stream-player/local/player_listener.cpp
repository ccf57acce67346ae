#include "stream-player/local/player_listener.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/device-services/http_connection.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;

namespace {

using Connection = PlayerListener::Connection;

bool dottedIPv4(const std::string& address) {
  in_addr parsed{};
  return inet_pton(AF_INET, address.c_str(), &parsed) == 1;
}

platform::MainTask<> watchdog(Connection connection) {
  co_await platform::task::sleepFor(PlayerListener::kWatchdogTime);
  connection->close();
}

// More requests than the listener serves at once: closed without a reply.
struct Overloaded {};

}  // namespace

std::shared_ptr<PlayerListener> PlayerListener::create(std::uint16_t port, const core::ZYLDeviceIdentity& identity,
                                                       std::shared_ptr<core::ZYLTrustStore> trustStore,
                                                       Exchange exchange, std::string bindAddress) {
  auto self = std::make_shared<PlayerListener>(Passkey(), std::move(exchange));
  std::weak_ptr<PlayerListener> weak = self;
  // Each line and request is judged by its owner; the handshake lets every
  // certificate through.
  auto policy = core::ZYLPeerTrustPolicy::local([](const std::string&) {});
  auto handler = [weak](core::ZYLSecureListener::Result result) {
    auto* connection = std::get_if<Connection>(&result);
    if (!connection) return;  // failed handshakes are nobody's business here
    platform::MainQueue::async([weak, connection = *connection] { serve(weak, connection); });
  };
  self->listener_ = core::ZYLSecureListener::create(port, identity, std::move(trustStore), std::move(policy),
                                                    kHandshakeTime, std::move(handler), std::move(bindAddress),
                                                    core::ZYLAdmissionPolicy::create("player listener", kAdmission));
  return self;
}

void PlayerListener::start() { listener_->start(); }
void PlayerListener::cancel() { listener_->cancel(); }
std::optional<std::uint16_t> PlayerListener::port() const { return listener_->port(); }

void PlayerListener::closeAll() {
  for (const auto& [id, served] : incoming_) served.connection->close();
}

std::size_t PlayerListener::requested() const {
  return static_cast<std::size_t>(
      std::count_if(incoming_.begin(), incoming_.end(), [](const auto& entry) { return entry.second.requested; }));
}

bool PlayerListener::requestIn(const std::string& id) {
  const auto found = incoming_.find(id);
  if (found == incoming_.end() || requested() >= kServedLimit) return false;
  found->second.requested = true;
  found->second.connection->through();
  return true;
}

const platform::Json& PlayerListener::errorBody() {
  static const Json body{{"product", "ZYL Stream Receiver"},
                         {"protocolVersion", 3},
                         {"desktopVersion", 3},
                         {"status", "error"},
                         {"error", "not_found"}};
  return body;
}

platform::MainTask<> PlayerListener::serve(std::weak_ptr<PlayerListener> weak, Connection connection) {
  const platform::Nanoseconds accepted = platform::monotonicNow();
  // Admission is the listener's; the served limit applies once the request
  // is in (requestIn).
  {
    auto self = weak.lock();
    if (!self) {
      connection->close();
      co_return;
    }
    const std::string id = platform::uuidV4Lower();
    self->incoming_.emplace(id, Served{connection});
    struct Cleanup {
      std::weak_ptr<PlayerListener> weak;
      std::string id;
      Connection connection;
      platform::MainTask<> watchdog;
      ~Cleanup() {
        watchdog.cancel();
        connection->close();
        if (auto owner = weak.lock()) owner->incoming_.erase(id);
      }
    } cleanup{weak, id, connection, watchdog(connection)};
    self.reset();

    bool failed = false;
    try {
      co_await exchange(weak, id, connection, accepted);
    } catch (const Overloaded&) {
      co_return;
    } catch (...) {
      failed = true;
    }
    if (failed) {
      const auto refuse = [connection] {
        core::ZYLSecureHTTPConnection http(*connection);
        DesktopHTTP::reply(http, 409, errorBody());
      };
      try {
        co_await platform::task::offMain(refuse);
      } catch (...) {
        // The peer may be gone already; nothing is owed to it.
      }
    }
  }
}

platform::MainTask<> PlayerListener::exchange(std::weak_ptr<PlayerListener> weak, std::string id,
                                              Connection connection, platform::Nanoseconds accepted) {
  if (!dottedIPv4(connection->remoteHost())) throw smart::ZYLSmartError("invalid_local_address", false, 0);
  const auto readFirst = [connection] { return connection->receiveLine(kLineLimit, kFirstLineTime); };
  const platform::Bytes first = co_await platform::task::offMain(readFirst);
  auto self = weak.lock();
  if (!self) throw platform::CancellationError();

  if (!first.empty() && first.front() == '{') {
    if (!self->requestIn(id)) throw Overloaded();
    if (!self->exchange_.line) throw smart::ZYLSmartError("unavailable", false, 0);
    const Json envelope =
        wire::object(std::string_view(reinterpret_cast<const char*>(first.data()), first.size()), kLineLimit);
    auto answer = self->exchange_.line(envelope, connection->peerFingerprint(), connection->remoteHost());
    self.reset();
    const Json reply = co_await answer;
    const std::string line = wire::encode(reply, kLineLimit) + "\n";
    const auto send = [connection, line] { connection->send(platform::asBytes(line)); };
    co_await platform::task::offMain(send);
    co_return;
  }

  self.reset();
  const auto readRest = [connection, first] {
    core::ZYLSecureHTTPConnection http(*connection);
    return DesktopHTTP::read(http, first);
  };
  DesktopHTTP::Request request = co_await platform::task::offMain(readRest);
  request.accepted = accepted;
  self = weak.lock();
  if (self && !self->requestIn(id)) throw Overloaded();
  if (!self || !self->exchange_.http) throw smart::ZYLSmartError("unavailable", false, 0);
  auto answer = self->exchange_.http(std::move(request), connection);
  self.reset();
  const HttpReply reply = co_await answer;
  if (reply.sent) co_return;
  const auto send = [connection, reply] {
    core::ZYLSecureHTTPConnection http(*connection);
    DesktopHTTP::reply(http, reply.status, reply.body);
  };
  co_await platform::task::offMain(send);
}

}  // namespace zyl::player
