/*
 * Lets a second start raise the running instance over a local stream socket. The client side is
 * one function that checks the folder, the socket entry and the peer before it trades request and
 * answer. The listener side binds in its constructor and serves from one thread, which alone holds
 * the client list; a pipe wakes that thread and an atomic shows its current pause to others. A
 * good request reaches the callback through the main queue, not on the listener's thread.
 */
#include "app/activation_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_runtime.hpp"
#include "platform/log.hpp"
#include "platform/main_queue.hpp"
#include "platform/private_folder.hpp"

namespace zyl::app {
namespace {

// The client's steps run on the steady clock; the listener's deadlines
// and pauses on the platform's, which tests can hold still.
using Clock = std::chrono::steady_clock;
using ListenerClock = platform::MonotonicClock;

constexpr std::string_view kRequest = "activate\n";
constexpr std::string_view kAnswer = "ok\n";
// Also the most a client may send: the request takes 9 of these bytes, and one that fills all 16
// is dropped.
constexpr std::size_t kReadBytes = 16;
// More clients at once than a person's double-clicks make: the rest wait
// in the backlog.
constexpr std::size_t kClients = 16;
// The pause after an accept refused for want of descriptors, doubling from
// the first to the last while they stay short.
constexpr std::chrono::nanoseconds kFirstPause = std::chrono::milliseconds(5);
constexpr std::chrono::nanoseconds kLongestPause = std::chrono::seconds(1);

// Shortages that may pass by themselves. run() pauses after these; after another accept error it
// simply polls again.
bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

// On Linux sun_path has 108 bytes, the ending null included, so 107 bytes is the longest path that
// fits. A longer one gives nothing, since a cut path would name another file.
std::optional<sockaddr_un> addressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto text = path.string();
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

template <class TimePoint>
int remaining(TimePoint deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TimePoint::clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until `deadline`.
bool ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int result = ::poll(&entry, 1, remaining(deadline));
    // poll reports a hang-up or an error unasked. Both count as ready, so that the caller's next
    // socket call finds the cause.
    if (result > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
    // Only an interrupted wait goes round again, with the time left worked out anew, so signals
    // cannot stretch it.
    if (result == 0 || errno != EINTR) return false;
  }
}

}  // namespace

bool activateRunningInstance(const std::filesystem::path& folder, const char* socketName) {
  // Only a socket of this user's, in a folder no one else can have placed.
  const auto checked = platform::openPrivateFolder(folder);
  if (!checked) return false;
  struct stat entry {};
  // Looked up from the checked folder's descriptor and without following links: a symlink under
  // this name is not a socket and ends here.
  if (::fstatat(checked.fd.get(), socketName, &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISSOCK(entry.st_mode) || entry.st_uid != ::geteuid())
    return false;
  const auto address = addressOf(folder / socketName);
  if (!address) return false;
  platform::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return false;
  // Fixed once, so the waits for connecting, sending and receiving share one limit. The socket is
  // non-blocking, which leaves ready() as the only place that waits on it.
  const auto deadline = Clock::now() + kActivationLimit;
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    // A full backlog answers EAGAIN on a local socket; no listener refuses.
    if (errno != EAGAIN && errno != EINPROGRESS) return false;
    if (!ready(socket.get(), POLLOUT, deadline)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
  }
  // And a process of this user's listening on it.
  ucred holder{};
  socklen_t holderSize = sizeof holder;
  // The kernel fills in these credentials, so the uid does not rest on anything the peer sends.
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &holder, &holderSize) != 0 || holder.uid != ::geteuid())
    return false;
  std::size_t sent = 0;
  while (sent < kRequest.size()) {
    if (!ready(socket.get(), POLLOUT, deadline)) return false;
    // A send may take only part: after 4 of the 9 bytes the next starts at offset 4 with 5 left.
    // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE, which by default ends
    // the process.
    const auto wrote = ::send(socket.get(), kRequest.data() + sent, kRequest.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (wrote > 0) sent += static_cast<std::size_t>(wrote);
  }
  std::string answer;
  while (answer.size() < kAnswer.size()) {
    if (!ready(socket.get(), POLLIN, deadline)) return false;
    char bytes[kReadBytes];
    // Asks only for what is missing of the 3-byte answer, so nothing past it is read.
    const auto got = ::recv(socket.get(), bytes, kAnswer.size() - answer.size(), 0);
    if (got == 0) return false;
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    answer.append(bytes, static_cast<std::size_t>(got));
  }
  return answer == kAnswer;
}

// An early return leaves listener_ and thread_ empty: listening() is then false and the destructor
// has nothing to stop. The thread starts last because run() uses the pipe and the listener from
// its first round.
ActivationListener::ActivationListener(const std::filesystem::path& folder, std::function<void()> activate,
                                       uid_t peerUid, const char* socketName)
    : path_(folder / socketName), activate_(std::move(activate)), peerUid_(peerUid) {
  const auto address = addressOf(path_);
  if (!address) {
    platform::log::error("shell", "the activation socket's path is too long; a second start cannot raise this one");
    return;
  }
  platform::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return;
  // Only the lock holder gets here: a socket left by an instance that
  // ended is stale.
  ::unlink(path_.c_str());
  // bind fails while the path exists, hence the unlink before it.
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(socket.get(), static_cast<int>(kClients)) != 0) {
    platform::log::error("shell", "cannot listen on the activation socket: " + std::string(std::strerror(errno)));
    return;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeRead_.reset(wake[0]);
  wakeWrite_.reset(wake[1]);
  listener_ = std::move(socket);
  thread_ = std::thread([this] { run(); });
}

// The byte ends a poll that may have no timeout, and the join keeps the members alive until run()
// has left them. Clients still waiting get no answer.
ActivationListener::~ActivationListener() {
  if (!thread_.joinable()) return;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(wakeWrite_.get(), &byte, 1);
  thread_.join();
  ::unlink(path_.c_str());
}

// One poll per round: entry 0 is the wake pipe, entry 1 the listener, and client i sits at i + 2.
// Clients are served before the accept, so the list still matches the entries while they are read.
void ActivationListener::run() {
  struct Client {
    platform::UniqueFd fd;
    ListenerClock::time_point deadline;
    std::string bytes;
  };
  std::vector<Client> clients;
  std::chrono::nanoseconds pause{};  // after an accept refused for want of descriptors
  ListenerClock::time_point resume{};  // the socket is left alone until then
  for (;;) {
    std::vector<pollfd> entries{{wakeRead_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
    auto soonest = ListenerClock::time_point::max();
    for (const auto& client : clients) {
      entries.push_back({client.fd.get(), POLLIN, 0});
      soonest = std::min(soonest, client.deadline);
    }
    // Once `resume` has passed, the listener is polled again but `pause` keeps its value, so
    // another refusal doubles it.
    const bool pausing = pause != std::chrono::nanoseconds::zero() && ListenerClock::now() < resume;
    if (pausing) soonest = std::min(soonest, resume);
    const int timeout = soonest == ListenerClock::time_point::max() ? -1 : remaining(soonest);
    // With 16 clients a waiting connection must not end the poll either, or the loop would spin
    // until one of them leaves.
    if (clients.size() >= kClients || pausing) entries[1].events = 0;
    if (::poll(entries.data(), entries.size(), timeout) < 0 && errno != EINTR) return;
    if (entries[0].revents != 0) return;

    std::vector<Client> kept;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      auto& client = clients[i];
      bool done = ListenerClock::now() >= client.deadline;
      if (!done && (entries[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char bytes[kReadBytes];
        // At least 1 here, since a client with a full buffer is not kept. So a recv of 0 means the
        // client closed, not that no bytes were asked for.
        const auto room = kReadBytes - client.bytes.size();
        const auto got = ::recv(client.fd.get(), bytes, room, 0);
        if (got <= 0) {
          done = got == 0 || (errno != EAGAIN && errno != EINTR);
        } else {
          client.bytes.append(bytes, static_cast<std::size_t>(got));
          // The request may come in pieces, "activ" and then "ate\n". "activate\nx" in one read
          // also ends the wait, but it differs from the request and gets no answer.
          done = client.bytes.find('\n') != std::string::npos || client.bytes.size() >= kReadBytes;
          if (done && client.bytes == kRequest) {
            platform::MainQueue::async(activate_);
            [[maybe_unused]] const auto wrote =
                ::send(client.fd.get(), kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          }
        }
      }
      if (!done) kept.push_back(std::move(client));
    }
    clients = std::move(kept);

    if ((entries[1].revents & POLLIN) == 0) continue;
    platform::UniqueFd accepted(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!accepted) {
      if (outOfDescriptors(errno)) {
        if (pause == std::chrono::nanoseconds::zero())
          platform::log::error("shell", "the activation socket cannot accept: " + std::string(std::strerror(errno)));
        // While refusals go on the pause runs 5, 10, 20 and so on to 640 ms, then 1 s where
        // doubling would give 1280 ms. Only the first refusal of such a run is logged.
        pause = pause == std::chrono::nanoseconds::zero() ? kFirstPause : std::min(pause * 2, kLongestPause);
        resume = ListenerClock::now() + pause;
        acceptPause_ = pause;
      }
      continue;
    }
    if (pause != std::chrono::nanoseconds::zero()) {
      pause = {};
      acceptPause_ = pause;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(accepted.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != peerUid_) continue;
    clients.push_back({std::move(accepted), ListenerClock::now() + kActivationLimit, {}});
  }
}

}  // namespace zyl::app
