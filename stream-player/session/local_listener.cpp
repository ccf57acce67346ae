// The player's own listener: its start with the local access handler and
// the discovery responder, and the two kinds of exchange it hands over.
#include <utility>

#include "platform/host_name.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-player/session/desktop_sessions.hpp"

namespace zyl::player {

namespace wire = smart::DesktopWire;
using platform::Json;

namespace {

// What a player offers a host: mouse, keyboard and gamepad.
constexpr int kOfferedInputs = 7;
// Upper size given to the encoder for the discovery answer.
constexpr std::size_t kDiscoveryLimit = 16'384;

}  // namespace

// Starts the listener once, however many callers ask. The first caller creates it, cleans up if
// the start fails and goes on to discovery, while the others await the same stored task.
DesktopSessions::Task<> DesktopSessions::startLocalTask(std::weak_ptr<DesktopSessions> weak,
                                                        std::shared_ptr<core::ZYLDeviceIdentity> identity,
                                                        std::shared_ptr<host::ZYLLocalStore> store,
                                                        std::shared_ptr<core::ZYLTrustStore> tlsStore) {
  Task<> start;
  // Stays null for a caller that finds a listener in place, which is how the code after this block
  // tells a waiter from the starter.
  std::shared_ptr<PlayerListener> listener;
  {
    // The strong reference ends with this block, so the sessions are not kept alive by a start
    // that is still running.
    auto self = weak.lock();
    if (!self) throw platform::CancellationError();
    if (self->listener_) {
      // Later callers only wait for the first start.
      start = self->listenerStart_;
    } else {
      auto access = std::make_shared<host::ZYLLocalAccess>(store);
      // The sessions own the access handler, so its hooks hold them weakly. A strong pointer here
      // would form a cycle and neither would be released.
      access->install(host::ZYLLocalAccess::Hooks{
          .available = [] { return kOfferedInputs; },
          .changed =
              [weak, identity, tlsStore] {
                // Called on whichever thread changed the table.
                platform::MainQueue::async([weak, identity, tlsStore] {
                  // This runs later on the main queue, when the owner may already be gone.
                  auto owner = weak.lock();
                  if (!owner) return;
                  owner->localChanged();
                  owner->consumeLocalStreams(identity, tlsStore);
                });
              },
      });
      self->localAccess_ = access;
      self->localStore_ = store;
      try {
        listener = PlayerListener::create(self->port, *identity, tlsStore, self->exchanges(), self->listenAddress);
      } catch (...) {
        // With both fields cleared and listener_ still empty, the next call begins from the start.
        self->localAccess_.reset();
        self->localStore_.reset();
        throw;
      }
      // Listener and task are stored with no suspension between them, so a second caller that sees
      // the listener also finds the task to wait for.
      self->listener_ = listener;
      self->listenerStart_ = startListener(listener);
      start = self->listenerStart_;
    }
  }
  // A waiter does no cleanup and starts no discovery. A failed start reaches it as the exception
  // from this await.
  if (!listener) {
    co_await start;
    co_return;
  }
  // C++ does not allow co_await inside a catch handler, so the failure is kept in a flag and
  // handled after it.
  bool failed = false;
  try {
    co_await start;
  } catch (...) {
    failed = true;
  }
  if (failed) {
    // Clears the fields only if they still belong to this start, since another listener may have
    // taken the place during the wait.
    if (auto self = weak.lock(); self && self->listener_ == listener) {
      self->listenerStart_ = {};
      self->listener_.reset();
      self->localAccess_.reset();
      self->localStore_.reset();
    }
    const auto cancel = [listener] { listener->cancel(); };
    co_await platform::task::offMain(cancel);
    co_await start;  // rethrows the start's error
    co_return;
  }
  auto self = weak.lock();
  // Port 0 leaves the listener running without a discovery responder.
  if (!self || self->port == 0) co_return;
  const std::string deviceID = store->id();
  // Dropped before the await, so discovery does not hold the sessions either.
  self.reset();
  co_await startDiscovery(weak, deviceID);
}

// The lambda's copy of the pointer keeps the listener alive until start() returns on the other
// thread.
DesktopSessions::Task<> DesktopSessions::startListener(std::shared_ptr<PlayerListener> listener) {
  const auto start = [listener] { listener->start(); };
  co_await platform::task::offMain(start);
}

DesktopSessions::Task<> DesktopSessions::startDiscovery(std::weak_ptr<DesktopSessions> weak, std::string deviceID) {
  // The header, probe text and UDP port all come from this one document. A missing or out-of-range
  // value throws before a responder is created.
  const Json description = smart::ZYLSmartJSON::checked(Json{{"op", "local_discovery"}});
  Json header = wire::dictionary(description, "header");
  const std::string probe = wire::text(description, "probe", 128, false);
  const auto udpPort = static_cast<std::uint16_t>(wire::integer(description, "port", 1, 65535));
  const auto prepare = [header, deviceID, probe, udpPort]() mutable {
    const std::string name = platform::localizedHostName();
    header["device"] = name.empty() ? std::string(core::kThisPlatformName) : name;
    header["deviceId"] = deviceID;
    const std::string encoded = wire::encode(header, kDiscoveryLimit);
    // The answer is encoded once, up front. Datagrams that differ from the probe by even one byte
    // get no reply.
    auto responder = std::make_shared<core::ZYLDiscoveryResponder>(
        udpPort, [encoded, probe](std::string_view datagram) -> std::optional<std::string> {
          if (datagram != probe) return std::nullopt;
          return encoded;
        });
    responder->start();
    return responder;
  };
  auto responder = co_await platform::task::offMain(prepare);
  auto self = weak.lock();
  // If the sessions ended while the responder was starting, no one is left to keep it, so it is
  // stopped here.
  if (!self) {
    responder->stop();
    co_return;
  }
  self->discovery_ = std::move(responder);
}

PlayerListener::Exchange DesktopSessions::exchanges() {
  // The sessions own the listener that receives these handlers, so the handlers hold them weakly
  // to avoid a cycle.
  std::weak_ptr<DesktopSessions> weak = weak_from_this();
  PlayerListener::Exchange exchange;
  exchange.line = [weak](Json envelope, std::string key, std::string address) {
    return localLine(weak, std::move(envelope), std::move(key), std::move(address));
  };
  exchange.http = [weak](DesktopHTTP::Request request, PlayerListener::Connection connection) {
    return receiverRequest(weak, std::move(request), std::move(connection));
  };
  return exchange;
}

DesktopSessions::Task<Json> DesktopSessions::localLine(std::weak_ptr<DesktopSessions> weak, Json envelope,
                                                       std::string key, std::string address) {
  auto self = weak.lock();
  if (!self || self->quitting || !self->localAccess_) throw core::ZYLSecurityError::staleAuthorization();
  // The handler reads and writes the store's files: off the main queue.
  const auto answer = [access = self->localAccess_, envelope, key, address] {
    // The captured pointer keeps the handler alive even if localAccess_ is reset while the work
    // runs off the main queue.
    return access->handle(envelope, key, address);
  };
  self.reset();
  co_return co_await platform::task::offMain(answer);
}

}  // namespace zyl::player
