// Which incoming connection may become a media session, and the frame
// around the session it becomes.
#include <arpa/inet.h>

#include <chrono>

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

void EngineServer::admit(platform::UniqueFd accepted) {
  std::shared_ptr<ZYLMediaTLSBridge> bridge;
  try {
    std::shared_ptr<ZYLTLSParameters> parameters;
    {
      std::lock_guard lock(lock_);
      parameters = parameters_;
    }
    bridge = std::make_shared<ZYLMediaTLSBridge>(std::move(accepted), std::move(parameters));
    bridge->start(kHandshakeTime);
    const auto address = bridge->peerAddress();
    const auto fingerprint = bridge->peerFingerprint();
    if (!address || !fingerprint) throw ZYLSecureControlError::accessRevoked();

    std::optional<DesktopEngineAuthorization> desktop;
    {
      std::lock_guard lock(lock_);
      desktop = desktopAuthorization_;
    }
    if (!desktop) {
      admitReceiver(*address, *fingerprint);
    } else if (!desktop->valid(*address, *fingerprint, true, environment_.leases)) {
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
    if (bridge) bridge->cancel();
    bool running;
    {
      std::lock_guard lock(lock_);
      running = running_;
    }
    if (running) status("Koneksi TLS media ditolak: " + errorDescription(std::current_exception()));
  }
}

// A receiver the host cast to: its key is pinned for its address and is
// not a locally paired player's.
void EngineServer::admitReceiver(const std::string& address, const std::string& fingerprint) const {
  const auto store = environment_.hostStore();
  const auto pinned = environment_.pinnedFingerprint(address);
  if (!pinned || *pinned != fingerprint) throw ZYLSecureControlError::accessRevoked();
  if (store->find(fingerprint)) throw ZYLSecureControlError::accessRevoked();
}

void EngineServer::handle(platform::UniqueFd socket, in_addr peer,
                          const std::optional<DesktopEngineAuthorization>& desktop) {
  const auto client = std::make_shared<platform::UniqueFd>(std::move(socket));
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
}

}  // namespace zyl::host
