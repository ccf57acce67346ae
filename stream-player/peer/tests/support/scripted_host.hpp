#pragma once
// A TLS host on loopback that answers local access lines from a script and
// records every line it receives. Its certificate can be swapped for
// another after a given number of connections.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::test {

class ScriptedHost {
 public:
  using Json = platform::Json;
  // What the host answers to one envelope (the n-th line, from 0) from the
  // player with key `playerKey`: a reply line, or nothing to stay silent.
  using Script = std::function<std::optional<std::string>(const Json& envelope, std::size_t index,
                                                          const std::string& playerKey)>;

  explicit ScriptedHost(Script script);
  ~ScriptedHost();

  std::uint16_t port() const { return port_; }
  const std::string& hostKey() const { return identity_->fingerprint(); }
  // From the connection after `connections` on, present another certificate.
  void swapCertificateAfter(std::size_t connections) { swapAfter_ = connections; }

  std::vector<Json> lines() const;
  std::size_t connections() const { return connections_.load(); }
  std::size_t linesWith(const std::string& command) const;

  // The reply of the host "host-1" in `state`, echoing `envelope`.
  static Json reply(const Json& envelope, const std::string& state, const std::string& playerKey);
  // The host's trust record of the player that sent `envelope`.
  static Json record(const Json& envelope, const std::string& playerKey, int inputs = 7);
  static std::string line(const Json& document);

 private:
  void handle(core::ZYLSecureListener::Result result);
  std::shared_ptr<core::ZYLSecureListener> listen(const core::ZYLDeviceIdentity& identity, std::uint16_t port);

  TempFolder folder_;
  Script script_;
  std::shared_ptr<core::ZYLDeviceIdentity> identity_;
  std::shared_ptr<core::ZYLDeviceIdentity> other_;
  mutable std::mutex mutex_;
  std::vector<Json> lines_;
  std::atomic<std::size_t> connections_{0};
  std::optional<std::size_t> swapAfter_;
  std::uint16_t port_ = 0;
  std::shared_ptr<core::ZYLSecureListener> listener_;
  std::shared_ptr<core::ZYLSecureListener> swapped_;
};

}  // namespace zyl::test
