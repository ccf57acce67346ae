#include "stream-core/device-services/discovery_responder.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <mutex>

#include "platform/unique_fd.hpp"
#include "stream-core/discovery/discovery_client.hpp"
#include "stream-core/discovery/reply_budget.hpp"

namespace zyl::core {

// One bound socket and the start that opened it. The loop holds it until
// it ends, so its descriptor number is never closed (and handed to someone
// else) while the loop may still receive on it.
struct ZYLDiscoveryResponder::Socket {
  platform::UniqueFd fd;
  std::uint16_t port = 0;
  std::uint64_t generation = 0;
};

struct ZYLDiscoveryResponder::Shared {
  Shared(std::uint16_t boundPort, Response respond) : port(boundPort), response(std::move(respond)) {}

  const std::uint16_t port;
  const Response response;
  mutable std::mutex mutex;
  // Guarded by mutex. A loop runs while the current socket is its own; a
  // restart may reuse the old descriptor number, the generation never.
  std::shared_ptr<Socket> current;
  std::uint64_t generations = 0;

  bool isCurrent(const Socket& socket) const {
    std::lock_guard guard(mutex);
    return current && current->generation == socket.generation;
  }
};

namespace {

platform::UniqueFd boundSocket(std::uint16_t port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!fd) throw ZYLDiscoveryClientError::socketUnavailable();
  const int reuse = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  // Bounds how long a receive waits between looks at whether to go on.
  const timeval wait{0, 500'000};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    throw ZYLDiscoveryClientError::socketUnavailable();
  return fd;
}

std::uint16_t boundPort(int fd, std::uint16_t fallback) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return fallback;
  return ntohs(local.sin_port);
}

}  // namespace

ZYLDiscoveryResponder::ZYLDiscoveryResponder(std::uint16_t port, Response response)
    : shared_(std::make_shared<Shared>(port, std::move(response))), queue_(std::string(kQueueLabel)) {}

ZYLDiscoveryResponder::~ZYLDiscoveryResponder() { stop(); }

void ZYLDiscoveryResponder::start() {
  {
    std::lock_guard guard(shared_->mutex);
    if (shared_->current) return;
  }
  auto socket = std::make_shared<Socket>();
  socket->fd = boundSocket(shared_->port);
  socket->port = boundPort(socket->fd.get(), shared_->port);
  {
    std::lock_guard guard(shared_->mutex);
    if (shared_->current) return;  // another start won meanwhile; ours closes here
    socket->generation = ++shared_->generations;
    shared_->current = socket;
  }
  // Behind a loop that is still ending, if any: the response never runs
  // twice at once.
  queue_.async([shared = shared_, socket] { receiveLoop(*shared, *socket); });
}

void ZYLDiscoveryResponder::stop() {
  std::shared_ptr<Socket> socket;
  {
    std::lock_guard guard(shared_->mutex);
    socket = std::move(shared_->current);
  }
  if (socket) ::shutdown(socket->fd.get(), SHUT_RDWR);
}

std::uint16_t ZYLDiscoveryResponder::port() const {
  std::lock_guard guard(shared_->mutex);
  return shared_->current ? shared_->current->port : shared_->port;
}

int ZYLDiscoveryResponder::descriptor() const {
  std::lock_guard guard(shared_->mutex);
  return shared_->current ? shared_->current->fd.get() : -1;
}

void ZYLDiscoveryResponder::receiveLoop(const Shared& shared, const Socket& socket) {
  std::array<char, kDatagramBytes> buffer{};
  ZYLReplyBudget budget;
  while (shared.isCurrent(socket)) {
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    // A longer datagram is cut to the buffer; a time-out, an error, an
    // empty datagram or the wake-up of stop() all read as nothing.
    const auto received = ::recvfrom(socket.fd.get(), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (received <= 0 || sender.sin_family != AF_INET) continue;
    std::optional<std::string> reply;
    try {
      reply = shared.response(std::string_view(buffer.data(), static_cast<std::size_t>(received)));
    } catch (const std::exception&) {
      continue;  // a datagram the owner could not answer is dropped like any other
    }
    // A flood, or probes whose source is forged to be a victim's, get a
    // trickle at most.
    if (!reply || !budget.take(sender.sin_addr.s_addr)) continue;
    // A failed send loses this reply only; after stop() the socket refuses
    // to send, which must not raise SIGPIPE.
    ::sendto(socket.fd.get(), reply->data(), reply->size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sender),
             senderLength);
  }
}

}  // namespace zyl::core
