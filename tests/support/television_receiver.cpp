#include "tests/support/television_receiver.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <stdexcept>

#include "platform/unique_fd.hpp"
#include "tests/support/loopback_address.hpp"

namespace zyl::test {
namespace {

// A loopback TCP port free now whose port below is usable as the control one.
std::uint16_t freeControlPort() {
  for (;;) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw std::runtime_error("socket");
    const auto address = loopbackAddress(0);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("bind");
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length);
    const auto port = ntohs(local.sin_port);
    // Binding to port 0 lets the kernel choose the upper port of the pair: if it gives 40001, this
    // returns 40000 and apiPort() leads back to 40001.
    if (port > 1) return static_cast<std::uint16_t>(port - 1);
  }
}

// Each receiver's trust lives apart, even with several in one process.
std::string trustNamespace() {
  static std::atomic<int> next = 0;
  return "test.television." + std::to_string(++next);
}

}  // namespace

TelevisionReceiver::TelevisionReceiver(Settings settings)
    : settings_(std::move(settings)),
      identity_(std::make_shared<const core::ZYLDeviceIdentity>("test.television",
                                                                platform::Keychain(folder_.path() / "identity"))),
      trust_(core::ZYLTrustStore::create(trustNamespace())),
      controlPort_(settings_.controlPort ? settings_.controlPort : freeControlPort()) {
  // The entry is logged before the scripted handler runs, so it is there even if that handler
  // rejects the cast.
  auto stream = [this, next = settings_.stream](const core::ZYLIncomingStreamRequest& request) {
    add("stream " + request.clientID + " " + request.hostName);
    return next ? next(request) : core::ZYLIncomingStreamDecision::accepted();
  };
  auto stop = [this, next = settings_.stop](std::optional<std::uint64_t> token) {
    add("stop");
    return next ? next(token) : true;
  };
  auto state = [this](core::ZYLReceiverRuntimeState value, const std::string& message) {
    add("state " + std::string(rawValue(value)) + " " + message);
  };
  service_ = core::ZYLReceiverService::create(
      identity_, trust_, settings_.deviceID, settings_.name, "1.0", settings_.accessCode, settings_.requiresCode,
      core::ZYLReceiverStreamingSettings{}, settings_.media, controlPort_, settings_.discoveryPort, std::move(stream),
      std::move(stop), [](const core::ZYLCameraInvitation&) {}, [](const core::ZYLCameraInvitation&) {},
      [](const core::ZYLLocalPairingReview&) {}, [](const std::string&) {}, {}, std::move(state), "127.0.0.1");
  service_->start();
}

TelevisionReceiver::~TelevisionReceiver() {
  if (service_) service_->stop();
}

std::vector<std::string> TelevisionReceiver::log() const {
  std::lock_guard lock(lock_);
  return log_;
}

std::size_t TelevisionReceiver::count(std::string_view word) const {
  std::size_t found = 0;
  // Scans a copy, so the lock is not held meanwhile. This is a prefix match: "st" counts stream,
  // stop and state entries alike.
  for (const auto& entry : log()) found += entry.starts_with(word) ? 1 : 0;
  return found;
}

void TelevisionReceiver::add(std::string entry) {
  std::lock_guard lock(lock_);
  log_.push_back(std::move(entry));
}

}  // namespace zyl::test
