#pragma once
// A receiver service on loopback for the tests: the server identity of a
// TlsPeers pair as this device, handlers the test may script, and the state
// changes it saw.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "stream-core/device-services/receiver_service.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::test {

inline constexpr const char* kReceiverID = "receiver-1";

inline std::string textOf(const platform::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

struct ReceiverHandlers {
  core::ZYLReceiverService::StreamHandler stream;
  core::ZYLReceiverService::StopHandler stop;  // answers true when empty
  core::ZYLReceiverService::CameraHandler cameraRequest;
  core::ZYLReceiverService::CameraHandler cameraCancel;
  core::ZYLReceiverMediaCapabilities media;
  core::ZYLReceiverService::StateHandler state;  // called after the state is recorded
  core::ZYLLocalPairingReceiver::Review review;
  core::ZYLLocalPairingReceiver::Dismiss dismiss;
  core::ZYLLocalPairingReceiver::Launch launch;
};

class StateLog {
 public:
  void add(core::ZYLReceiverRuntimeState state, const std::string& message) {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(state, message);
  }
  std::vector<std::pair<core::ZYLReceiverRuntimeState, std::string>> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<core::ZYLReceiverRuntimeState, std::string>> entries_;
};

// A TCP port on 127.0.0.1 nobody holds right now, taken as the TLS port:
// the control port handed to the service is one below it.
std::uint16_t freeControlPort();

// True once a TCP socket can listen on 127.0.0.1:port again, as the service
// itself does when it starts again (with address reuse: a connection the
// service closed first lingers in TIME_WAIT on that port for a minute, and
// only a listener left behind is a fault).
bool tcpPortFreesUp(std::uint16_t port);

std::shared_ptr<core::ZYLReceiverService> makeReceiver(TlsPeers& peers, std::uint16_t controlPort,
                                                       std::uint16_t discoveryPort, ReceiverHandlers handlers,
                                                       std::shared_ptr<StateLog> log, std::string accessCode = "ABCD",
                                                       std::string bindAddress = "127.0.0.1");

}  // namespace zyl::test
