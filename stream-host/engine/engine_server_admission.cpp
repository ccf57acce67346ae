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
// Strangers turned away make one log line this often, however many come.
constexpr auto kStrangerLogInterval = std::chrono::duration_cast<platform::Nanoseconds>(1s);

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

void EngineServer::handshake(platform::UniqueFd accepted, std::shared_ptr<ZYLTLSParameters> parameters,
                             AdmissionPlace place) {
  const auto bridge = std::make_shared<ZYLMediaTLSBridge>(std::move(accepted), std::move(parameters));
  {
    std::lock_guard lock(lock_);
    if (!running_) return;  // the bridge cancels as it goes
    handshaking_.insert(bridge);
  }
  place->closeWith([weak = std::weak_ptr(bridge)] {
    if (const auto taken = weak.lock()) taken->cancel();
  });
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
  // Noted before the peer sees its connection end.
  if (failure) {
    // Nobody has shown a key yet.
    refusedStranger(errorDescription(failure));
    bridge->cancel();
    return;
  }
  const auto address = bridge->peerAddress();
  const auto fingerprint = bridge->peerFingerprint();
  if (!address || !fingerprint || !authenticated(*address, *fingerprint)) {
    refusedStranger(Tr("host_trust_failed"));
    bridge->cancel();
    return;
  }
  place->through();
  queue_.async([this, bridge] { admit(bridge); });
}

bool EngineServer::authenticated(const std::string& address, const std::string& fingerprint) {
  std::optional<DesktopEngineAuthorization> desktop;
  {
    std::lock_guard lock(lock_);
    desktop = desktopAuthorization_;
  }
  if (!desktop) return trustedReceiver(address, fingerprint);
  return desktop->address == address && desktop->fingerprint == fingerprint;
}

bool EngineServer::expected(const std::string& address) {
  bool armed = false;
  {
    std::lock_guard lock(lock_);
    if (desktopAuthorization_) return desktopAuthorization_->address == address;
    armed = expectedToken_ != 0;
  }
  return armed && environment_.pinnedFingerprint(address).has_value();
}

void EngineServer::refused(const std::string& reason) {
  bool running;
  {
    std::lock_guard lock(lock_);
    running = running_;
  }
  if (running) status("Koneksi TLS media ditolak: " + reason);
}

void EngineServer::refusedStranger(const std::string& reason) {
  std::string line;
  {
    std::lock_guard lock(lock_);
    ++strangersSinceLog_;
    const auto now = platform::monotonicNow();
    if (lastStrangerLog_ != platform::Nanoseconds{} && now - lastStrangerLog_ < kStrangerLogInterval) return;
    line = "media connections turned away before they proved a trusted key: " + std::to_string(strangersSinceLog_) +
           ", the last: " + reason;
    strangersSinceLog_ = 0;
    lastStrangerLog_ = now;
  }
  platform::log::notice("engine", line);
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
