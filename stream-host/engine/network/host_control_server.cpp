#include "stream-host/engine/network/host_control_server.hpp"

#include <atomic>
#include <chrono>

#include "platform/io_runtime.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/engine/network/peer_address.hpp"
#include "stream-host/secure-control/local_ipv4_address.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tls_connection.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
constexpr auto kStepTime = 6s;

// Cancels a connection when its deadline passes first.
class Deadline {
 public:
  Deadline(const std::shared_ptr<ZYLTLSConnection>& connection, std::chrono::nanoseconds after)
      : timer_(platform::ioContext()) {
    timer_.expires_after(after);
    timer_.async_wait([weak = std::weak_ptr(connection)](const asio::error_code& error) {
      if (error) return;
      if (const auto connection = weak.lock()) connection->cancel();
    });
  }
  ~Deadline() { timer_.cancel(); }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  platform::MonotonicTimer timer_;
};

}  // namespace

struct HostControlServer::Shared {
  Local local;
  Parameters parameters;
  std::string address;
  std::atomic<std::size_t> waiting{0};
};

HostControlServer::HostControlServer(Local local, Parameters parameters, std::string address)
    : shared_(std::make_shared<Shared>()), queue_("id.zylstream.host-control") {
  shared_->local = std::move(local);
  shared_->parameters = parameters ? std::move(parameters)
                                   : Parameters([] { return ZYLTLSConnection::parameters(std::nullopt); });
  shared_->address = std::move(address);
}

HostControlServer::~HostControlServer() { stop(); }

void HostControlServer::start(std::uint16_t port) {
  std::lock_guard lock(lock_);
  if (listener_) return;
  const auto parameters = shared_->parameters();
  // The queue outlives the listener: the listener is cancelled (and no
  // handler call starts) before the queue goes.
  listener_ = std::make_unique<TCPListener>(shared_->address, port, [this, parameters](platform::UniqueFd accepted) {
    if (shared_->waiting.fetch_add(1) >= kWaitingLimit) {
      shared_->waiting.fetch_sub(1);
      return;  // closed at once
    }
    auto connection = std::make_shared<platform::UniqueFd>(std::move(accepted));
    queue_.async([shared = shared_, parameters, connection] {
      shared->waiting.fetch_sub(1);
      handle(shared, parameters, std::move(*connection));
    });
  });
}

void HostControlServer::stop() {
  std::unique_ptr<TCPListener> listener;
  {
    std::lock_guard lock(lock_);
    listener = std::move(listener_);
  }
  if (listener) listener->cancel();
}

std::optional<std::uint16_t> HostControlServer::port() const {
  std::lock_guard lock(lock_);
  if (!listener_) return std::nullopt;
  return listener_->port();
}

platform::Json HostControlServer::request(platform::ByteView line) {
  platform::Json request = platform::parseJson(std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
  if (!request.is_object()) throw ZYLSecureControlError::invalidResponse();
  const auto product = request.find("product");
  if (product == request.end() || !product->is_string() || product->get_ref<const std::string&>() != kProduct)
    throw ZYLSecureControlError::invalidResponse();
  return request;
}

void HostControlServer::handle(const std::shared_ptr<Shared>& shared, std::shared_ptr<ZYLTLSParameters> parameters,
                               platform::UniqueFd accepted) {
  const std::string peer = peerHost(accepted.get());
  std::shared_ptr<ZYLTLSConnection> connection;
  try {
    connection = std::make_shared<ZYLTLSConnection>(std::move(accepted), std::move(parameters));
  } catch (const std::exception&) {
    return;  // no queue for it (out of descriptors, say): closed without an answer
  }
  try {
    connection->start(kStepTime);
    platform::Json request;
    {
      const Deadline lineDeadline(connection, kStepTime);
      // One byte more than the line: readLine refuses a buffer that fills
      // up without a line feed.
      const auto line = connection->readLine(static_cast<std::int64_t>(kLineLimit) + 1, kStepTime);
      request = HostControlServer::request(line);
    }
    const auto fingerprint = connection->peerFingerprint();
    if (!fingerprint) throw ZYLSecureControlError::accessRevoked();
    if (!localIPv4Address(peer)) throw ZYLSecureControlError::invalidResponse();
    const auto reply = shared->local(request, *fingerprint, peer, connection->localAddress().value_or(""));
    auto text = smart::DesktopWire::encode(reply, kLineLimit);
    text.push_back('\n');
    connection->send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), kStepTime);
  } catch (const std::exception&) {
    // Closed without an answer.
  }
  connection->cancel();
}

}  // namespace zyl::host
