#pragma once
// A television receiver for the host's tests: the system's own receiver
// service on loopback, with an identity and a trust store of its own, an
// access code, stream and stop handlers the test may script, and a log of
// every handler call and state change in the order they came.
//
// The default keychain must already point where the test wants it (the
// trust store lives there, under a namespace of this receiver's own).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "stream-core/device-services/receiver_service.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::test {

class TelevisionReceiver {
 public:
  struct Settings {
    std::string accessCode = "K7Q2";
    bool requiresCode = true;
    std::string deviceID = "tv-living-room";
    std::string name = "Living Room TV";
    // The discovery-side port; the HTTP API listens one above. 0: a free
    // pair on loopback.
    std::uint16_t controlPort = 0;
    // The UDP discovery port (every interface); 0: any free one. A fixed
    // port belongs in a network namespace of the test's own.
    std::uint16_t discoveryPort = 0;
    core::ZYLReceiverService::StreamHandler stream{};  // none: every cast accepted
    core::ZYLReceiverService::StopHandler stop{};      // none: every stop done
    core::ZYLReceiverMediaCapabilities media{};       // what "/v1/capabilities" reports
  };

  explicit TelevisionReceiver(Settings settings);
  TelevisionReceiver() : TelevisionReceiver(Settings{}) {}
  ~TelevisionReceiver();
  TelevisionReceiver(const TelevisionReceiver&) = delete;
  TelevisionReceiver& operator=(const TelevisionReceiver&) = delete;

  std::uint16_t apiPort() const { return static_cast<std::uint16_t>(controlPort_ + 1); }
  core::ZYLReceiverService& service() { return *service_; }
  core::ZYLTrustStore& trust() { return *trust_; }
  const std::string& fingerprint() const { return identity_->fingerprint(); }
  // What a stream receiver of this television presents and trusts.
  const std::shared_ptr<const core::ZYLDeviceIdentity>& identity() const { return identity_; }
  const std::shared_ptr<core::ZYLTrustStore>& sharedTrust() const { return trust_; }
  const std::string& deviceID() const { return settings_.deviceID; }

  // "stream <clientId> <hostName>", "stop", "state <state> <message>".
  std::vector<std::string> log() const;
  // Entries of the log that start with `word`.
  std::size_t count(std::string_view word) const;

 private:
  void add(std::string entry);

  Settings settings_;
  TempFolder folder_;
  std::shared_ptr<const core::ZYLDeviceIdentity> identity_;
  std::shared_ptr<core::ZYLTrustStore> trust_;
  std::uint16_t controlPort_ = 0;
  mutable std::mutex lock_;
  std::vector<std::string> log_;
  std::shared_ptr<core::ZYLReceiverService> service_;  // last: stopped first
};

}  // namespace zyl::test
