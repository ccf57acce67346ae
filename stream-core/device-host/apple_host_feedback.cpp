// The host session's feedback loop: a keep-alive about every second, and
// the receiver's pings and key-frame requests, sealed on channel 3, read
// from the media socket one per round.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/clock.hpp"
#include "stream-core/device-host/apple_host_session.hpp"
#include "stream-core/protocol/keep_alive.hpp"

namespace zyl::core {

namespace {

using namespace std::chrono_literals;

// One nanosecond short of a second, because the loop compares with a strict "greater than": a
// keep-alive is due at exactly one second.
constexpr auto kKeepAliveInterval = 999'999'999ns;
constexpr int kPollMilliseconds = 1'000;
constexpr std::uint8_t kFeedbackChannel = 3;
constexpr std::uint8_t kPongChannel = 4;
constexpr std::uint8_t kPing = 1;
constexpr std::uint8_t kKeyFrameRequest = 3;
constexpr std::size_t kFeedbackSize = 32;

// The first byte is the most significant: six zero bytes followed by 1 and 2 give 258.
std::uint64_t readBigEndian64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int index = 0; index < 8; ++index) value = (value << 8) | bytes[index];
  return value;
}

}  // namespace

// Each round takes the socket afresh under the lock and keeps its own reference during the wait. A
// close can then drop the session's reference without the descriptor disappearing under poll.
void ZYLAppleHostSession::receiveFeedback(std::uint64_t attempt, std::stop_token stop) {
  std::optional<platform::Nanoseconds> lastKeepAlive;
  const Bytes keepAlive = ZYLKeepAlive(attempt).encoded();
  while (!stop.stop_requested()) {
    std::shared_ptr<ZYLHostMediaSocket> socket;
    {
      std::lock_guard guard(lock_);
      if (!running_ || closed_ || token_ != attempt) return;
      socket = mediaSocket_;
    }
    if (!socket) return;
    const auto now = platform::monotonicNow();
    if (!lastKeepAlive || now - *lastKeepAlive > kKeepAliveInterval) {
      try {
        std::lock_guard guard(lock_);
        // Shares channel 1 with video, and so also its seal counter.
        send(keepAlive, 1, attempt);
      } catch (const std::exception&) {
        // The next round tries again.
      }
      // Set after a failed send too, so the next attempt waits for the next interval. It starts
      // empty, which makes the first round send at once.
      lastKeepAlive = now;
    }
    pollfd ready[2] = {{socket->descriptor(), POLLIN, 0}, {socket->wakeDescriptor(), POLLIN, 0}};
    const int result = ::poll(ready, 2, kPollMilliseconds);
    if (result < 0) {
      // A signal interrupted the wait, which is no fault of the socket.
      if (errno == EINTR) continue;
      close(Termination(ZYLAppleHostError::streamStopped()), attempt);
      return;
    }
    // Tested before the media socket, so a datagram that is also waiting gets no answer after a
    // close.
    if ((ready[1].revents & POLLIN) != 0) return;  // closed meanwhile
    if (result == 0 || (ready[0].revents & POLLIN) == 0) continue;
    try {
      std::lock_guard guard(lock_);
      if (const auto pong = receiveOne(*socket, attempt)) send(*pong, kPongChannel, attempt);
    } catch (const std::exception&) {
      // A pong that could not go out; the receiver pings again.
    }
  }
}

std::optional<std::array<std::uint8_t, 32>> ZYLAppleHostSession::receiveOne(const ZYLHostMediaSocket& socket,
                                                                             std::uint64_t attempt) {
  // The lock was free during poll, so the session may have closed since.
  if (!running_ || closed_ || token_ != attempt || mediaSocket_.get() != &socket) return std::nullopt;
  sockaddr_in sender{};
  socklen_t senderLength = sizeof sender;
  // The lock is held here, so the read must not block even if nothing is there after all.
  const ssize_t length = ::recvfrom(socket.descriptor(), feedbackBuffer_.data(), feedbackBuffer_.size(),
                                    MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &senderLength);
  // The size is cast to a signed type so that a failed read, -1, counts as too short instead of as
  // a huge length.
  if (length < static_cast<ssize_t>(kFeedbackSize) || sender.sin_family != AF_INET ||
      sender.sin_addr.s_addr != destination_.sin_addr.s_addr || sender.sin_port != destination_.sin_port) {
    return std::nullopt;
  }
  std::uint64_t sequence = 0;
  try {
    if (!sealing_) sealing_ = ZYLMediaKeyring::create(key_);
    sequence = sealing_->open(ZYLMediaKeyring::Lane::feedback,
                              std::span(feedbackBuffer_.data(), static_cast<std::size_t>(length)), kFeedbackChannel,
                              opened_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Only a datagram that opened reaches the replay window, so one that fails to open cannot use up
  // a sequence.
  if (!feedbackReplay_.accept(sequence)) return std::nullopt;
  const auto& payload = opened_;
  // The size test comes first because the attempt is read from bytes 8 to 15.
  if (payload.size() < 16 || std::memcmp(payload.data(), "ZFB2", 4) != 0 || payload[4] != 2 ||
      readBigEndian64(payload.data() + 8) != attempt) {
    return std::nullopt;
  }
  if (payload.size() != kFeedbackSize) return std::nullopt;
  if (payload[5] == kKeyFrameRequest) {
    // Only noted here; the video encoder's callback collects it through consumeKeyFrameRequest.
    keyFrameRequested_ = true;
    return std::nullopt;
  }
  if (payload[5] != kPing) return std::nullopt;
  // The pong repeats the ping except for byte 5 and bytes 16 to 23, which take this host's
  // monotonic time in microseconds, most significant byte first. Bytes 24 to 31 return unchanged.
  std::array<std::uint8_t, 32> pong{};
  std::memcpy(pong.data(), payload.data(), pong.size());
  pong[5] = 2;
  const auto micros = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(platform::monotonicNow()).count());
  for (int index = 0; index < 8; ++index) pong[16 + index] = static_cast<std::uint8_t>(micros >> (56 - 8 * index));
  return pong;
}

}  // namespace zyl::core
