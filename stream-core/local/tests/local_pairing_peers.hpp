#pragma once
// Devices and peers for the local pairing tests, all on 127.0.0.1: a device
// with an identity in a keychain folder of its own and a trust store in the
// default keychain, a scripted local-access peer that records every request
// line and answers from a script, and a small service that serves a
// ZYLLocalPairingReceiver over mutual TLS.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/local/local_pairing_receiver.hpp"
#include "stream-core/protocol/local_trust_record.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/trust_store.hpp"

namespace zyl::test {

struct LocalDevice {
  LocalDevice(const std::filesystem::path& identities, const std::string& id);

  std::string id;
  core::ZYLDeviceIdentity identity;
  std::shared_ptr<core::ZYLTrustStore> store;  // namespace "test.<id>"
};

// A record of the pair as `owner` keeps it about `peer`.
core::ZYLLocalTrustRecord pairRecord(const LocalDevice& peer, core::ZYLLocalRole ownerRole,
                                     const std::string& epoch = "initial");

// A desktop host as discovery reports it.
core::ZYLDiscoveredHost discoveredHost(const std::string& id, const std::string& address, std::uint16_t controlPort,
                                       const std::string& operatingSystem);

// A request that passes the receiver's checks: the common members plus the
// command's own (label "Requester", platform "android", no input devices,
// the source "default"/"Display" 1920x1080 at a player-role receiver).
platform::Json localRequest(const std::string& command, core::ZYLLocalRole receiverRole, const std::string& receiverId,
                            const std::string& receiverKey,
                            const std::string& requestId = "0123456789abcdef0123456789abcdef",
                            const std::string& nonce = "fedcba9876543210fedcba9876543210");

class ScriptedLocalPeer {
 public:
  struct Reply {
    Reply(std::string state, std::optional<platform::Json> record = std::nullopt,
          std::optional<platform::Json> inputDevices = std::nullopt)
        : state(std::move(state)), record(std::move(record)), inputDevices(std::move(inputDevices)) {}
    std::string state;
    std::optional<platform::Json> record;
    std::optional<platform::Json> inputDevices;
  };
  // Called on the connection's thread with each request and its index.
  using Script = std::function<Reply(const platform::Json& request, std::size_t index)>;

  ScriptedLocalPeer(const LocalDevice& device, core::ZYLLocalRole role, Script script);
  ~ScriptedLocalPeer();

  std::uint16_t port() const;
  std::vector<platform::Json> requests() const;
  // The monotonic clock when each request arrived.
  std::vector<platform::Nanoseconds> arrivals() const;
  std::vector<std::string> commands() const;

 private:
  void serve(const std::shared_ptr<core::ZYLSecureConnection>& connection);

  const LocalDevice& device_;
  core::ZYLLocalRole role_;
  Script script_;
  mutable std::mutex mutex_;
  std::vector<platform::Json> requests_;
  std::vector<platform::Nanoseconds> arrivals_;
  std::shared_ptr<core::ZYLSecureListener> listener_;
};

// Serves a receiver the way its owning service would: every connection's
// lines go to handle() with the presented key and address; an error ends
// the connection without a reply.
class LocalPairingService {
 public:
  LocalPairingService(const LocalDevice& device, std::shared_ptr<core::ZYLLocalPairingReceiver> receiver);
  ~LocalPairingService();
  std::uint16_t port() const;

 private:
  std::shared_ptr<core::ZYLLocalPairingReceiver> receiver_;
  std::shared_ptr<core::ZYLSecureListener> listener_;
};

}  // namespace zyl::test
