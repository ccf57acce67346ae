// Which incoming connection may become a media session, and the frame
// around the session it becomes.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>

#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/engine/engine_server.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/engine/host_client_id.hpp"
#include "stream-host/engine/native_session.hpp"
#include "stream-host/desktop/desktop_display_changes.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tls_connection.hpp"
#include "stream-host/secure-control/trust_store.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
constexpr auto kHandshakeTime = 6s;
constexpr auto kOverLimitLogInterval = std::chrono::duration_cast<platform::Nanoseconds>(1s);

// The numeric address a connection comes from; "" when it cannot be read
// (all such connections then share one address's slots).
std::string sourceAddress(int socket) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(storage).sin_addr, text, sizeof text);
  } else if (storage.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

EngineServerEnvironment EngineServerEnvironment::standard() {
  EngineServerEnvironment environment;
  environment.address = "0.0.0.0";
  environment.port = EngineServer::kPort;
  environment.tlsParameters = [] { return ZYLTLSConnection::parameters(std::nullopt); };
  environment.pinnedFingerprint = [](const std::string& address) { return ZYLTrustStore::shared().fingerprint(address); };
  environment.hostStore = [] {
    const auto& clientID = HostIdentity::clientID();
    return std::make_unique<ZYLLocalStore>(clientID, ZYLDeviceIdentity::loaded().publicKeyHash(), "host");
  };
  environment.leases = DesktopLeaseEnvironment::standard();
  environment.displayRevision = [] { return DesktopDisplayChanges::revision(); };
  environment.injector = std::make_shared<MacInputInjector>();
  environment.capture = ScreenCaptureSystem::x11();
  return environment;
}

// Holds one admission slot of an address until the queue starts deciding
// on the connection, or the connection is dropped before.
class EngineServer::AdmissionSlot {
 public:
  AdmissionSlot(EngineServer& server, std::string address) : server_(server), address_(std::move(address)) {}
  ~AdmissionSlot() { server_.release(address_); }
  AdmissionSlot(const AdmissionSlot&) = delete;
  AdmissionSlot& operator=(const AdmissionSlot&) = delete;

 private:
  EngineServer& server_;
  const std::string address_;
};

void EngineServer::take(platform::UniqueFd accepted) {
  const auto address = sourceAddress(accepted.get());
  std::shared_ptr<ZYLTLSParameters> parameters;
  bool logRefusal = false;
  {
    std::lock_guard lock(lock_);
    const auto found = admittingFrom_.find(address);
    const std::size_t fromAddress = found == admittingFrom_.end() ? 0 : found->second;
    if (admitting_ >= kHandshakeLimit || fromAddress >= kHandshakesPerAddress) {
      const auto now = platform::monotonicNow();
      logRefusal = lastOverLimitLog_ == platform::Nanoseconds{} || now - lastOverLimitLog_ >= kOverLimitLogInterval;
      if (logRefusal) lastOverLimitLog_ = now;
    } else {
      ++admitting_;
      ++admittingFrom_[address];
      parameters = parameters_;
    }
  }
  if (!parameters) {
    // Closed unread; a flood of them makes one line a second.
    if (logRefusal) platform::log::notice("engine", "media connections over the admission limit are closed");
    return;
  }
  auto slot = std::make_shared<AdmissionSlot>(*this, address);
  auto connection = std::make_shared<platform::UniqueFd>(std::move(accepted));
  handshakes_.spawn([this, connection, parameters, slot]() mutable {
    handshake(std::move(*connection), std::move(parameters), std::move(slot));
  });
}

void EngineServer::release(const std::string& address) {
  std::lock_guard lock(lock_);
  --admitting_;
  const auto found = admittingFrom_.find(address);
  if (found != admittingFrom_.end() && --found->second == 0) admittingFrom_.erase(found);
}

void EngineServer::handshake(platform::UniqueFd accepted, std::shared_ptr<ZYLTLSParameters> parameters,
                             std::shared_ptr<AdmissionSlot> slot) {
  const auto bridge = std::make_shared<ZYLMediaTLSBridge>(std::move(accepted), std::move(parameters));
  {
    std::lock_guard lock(lock_);
    if (!running_) return;  // the bridge cancels as it goes
    handshaking_.insert(bridge);
  }
  std::exception_ptr failure;
  try {
    bridge->start(kHandshakeTime);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard lock(lock_);
    handshaking_.erase(bridge);
  }
  if (failure) {
    bridge->cancel();
    refused(errorDescription(failure));
    return;
  }
  queue_.async([this, bridge, slot = std::move(slot)]() mutable {
    slot.reset();
    admit(bridge);
  });
}

void EngineServer::refused(const std::string& reason) {
  bool running;
  {
    std::lock_guard lock(lock_);
    running = running_;
  }
  if (running) status("Koneksi TLS media ditolak: " + reason);
}

void EngineServer::admit(std::shared_ptr<ZYLMediaTLSBridge> bridge) {
  try {
    const auto address = bridge->peerAddress();
    const auto fingerprint = bridge->peerFingerprint();
    if (!address || !fingerprint) throw ZYLSecureControlError::accessRevoked();

    std::optional<DesktopEngineAuthorization> desktop;
    {
      std::lock_guard lock(lock_);
      desktop = desktopAuthorization_;
    }
    // A peer that is neither the pinned receiver nor the leased player was
    // never trusted for this port: nothing of its was revoked.
    const bool stranger = desktop ? desktop->fingerprint != *fingerprint || desktop->address != *address
                                  : !trustedReceiver(*address, *fingerprint);
    if (stranger) {
      bridge->cancel();
      refused(Tr("host_trust_failed"));
      return;
    }
    if (desktop && !desktop->valid(*address, *fingerprint, true, environment_.leases)) {
      throw ZYLSecureControlError::accessRevoked();
    }

    in_addr peer{};
    if (::inet_pton(AF_INET, address->c_str(), &peer) != 1) throw ZYLSecureControlError::invalidResponse();
    auto socket = bridge->openEngineSocket();
    {
      std::lock_guard lock(lock_);
      mediaTLSBridge_ = bridge;
    }
    handle(std::move(socket), peer, desktop);
  } catch (...) {
    bridge->cancel();
    refused(errorDescription(std::current_exception()));
  }
}

// A receiver the host cast to: its key is pinned for its address and is
// not a locally paired player's.
bool EngineServer::trustedReceiver(const std::string& address, const std::string& fingerprint) const {
  const auto pinned = environment_.pinnedFingerprint(address);
  if (!pinned || *pinned != fingerprint) return false;
  return !environment_.hostStore()->find(fingerprint);
}

void EngineServer::handle(platform::UniqueFd socket, in_addr peer,
                          const std::optional<DesktopEngineAuthorization>& desktop) {
  const auto client = std::make_shared<SessionSocket>(std::move(socket));
  {
    std::lock_guard lock(lock_);
    client_ = client;
  }
  if (!environment_.session) {
    NativeSession(*this, client, peer, desktop).run();
    return;
  }
  environment_.session(client->get(), peer, desktop);
  std::shared_ptr<ZYLMediaTLSBridge> bridge;
  {
    std::lock_guard lock(lock_);
    bridge = std::move(mediaTLSBridge_);
    if (client_ == client) {
      client_.reset();
      receiverUsesLocalCursor_ = false;
    }
  }
  if (bridge) bridge->cancel();
  client->close();
}

}  // namespace zyl::host
