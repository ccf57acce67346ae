/*
 * Picks loopback ports for the receiver service tests by binding throwaway sockets, and assembles
 * a service from a TlsPeers pair and the test's handlers. A port found free is not reserved, since
 * the probing socket is gone once the helper returns. makeReceiver leaves start() to the test and
 * passes it a service that points into `peers`, which must therefore outlive it.
 */
#include "stream-core/device-services/tests/receiver_service_support.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>
#include <thread>

#include "platform/unique_fd.hpp"
#include "tests/support/loopback_address.hpp"

namespace zyl::test {
namespace {

// A failed bind gives an empty descriptor, so callers can try again; only a failure to create the
// socket throws.
platform::UniqueFd boundTcp(std::uint16_t port, bool reuse = false) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw std::runtime_error("socket");
  const int on = 1;
  if (reuse) ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const auto address = loopbackAddress(port);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

}  // namespace

std::uint16_t freeControlPort() {
  for (;;) {
    const auto fd = boundTcp(0);
    // Zeroed so that a failed getsockname leaves port 0, which the check below rejects and the
    // loop retries.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length);
    const auto port = ntohs(local.sin_port);
    // If the kernel picks 40001 for TLS, the result is 40000. Ports 0 and 1 are passed over
    // because the control port must not come out as 0 or wrap.
    if (port > 1) return static_cast<std::uint16_t>(port - 1);
  }
}

bool tcpPortFreesUp(std::uint16_t port) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    const auto fd = boundTcp(port, true);
    // With address reuse a bind can succeed beside another bound socket, so listen has to succeed
    // as well.
    if (fd && ::listen(fd.get(), 1) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::shared_ptr<core::ZYLReceiverService> makeReceiver(TlsPeers& peers, std::uint16_t controlPort,
                                                       std::uint16_t discoveryPort, ReceiverHandlers handlers,
                                                       std::shared_ptr<StateLog> log, std::string accessCode,
                                                       std::string bindAddress) {
  // The identity outlives every service of a test.
  const std::shared_ptr<const core::ZYLDeviceIdentity> identity(std::shared_ptr<void>(), &peers.server);
  auto onState = [log, next = std::move(handlers.state)](core::ZYLReceiverRuntimeState state,
                                                         const std::string& message) {
    log->add(state, message);
    if (next) next(state, message);
  };
  auto review = handlers.review ? handlers.review : [](const core::ZYLLocalPairingReview&) {};
  auto dismiss = handlers.dismiss ? handlers.dismiss : [](const std::string&) {};
  auto stop = handlers.stop ? handlers.stop : [](std::optional<std::uint64_t>) { return true; };
  return core::ZYLReceiverService::create(
      identity, peers.serverStore, kReceiverID, "Living Room", "1.0", std::move(accessCode), true,
      core::ZYLReceiverStreamingSettings{}, handlers.media, controlPort, discoveryPort, std::move(handlers.stream),
      std::move(stop), std::move(handlers.cameraRequest), std::move(handlers.cameraCancel), std::move(review),
      std::move(dismiss), std::move(handlers.launch), std::move(onState), std::move(bindAddress));
}

}  // namespace zyl::test
