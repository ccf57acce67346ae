/*
 * Turns the asynchronous TLS channel into blocking calls with deadlines. Each operation is posted
 * to the connection's queue with a PendingStep, on which the caller waits until the completion
 * handler finishes it. Handlers share ownership of the channel and the step, so a caller may give
 * up while the operation goes on. A start that times out cancels the connection, whereas a send or
 * receive that times out stays in write_ or read_ for the next call. These members and the read
 * buffers have no lock here, so sends need one caller at a time, and so do reads.
 */
#include "stream-host/secure-control/tls_connection.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <system_error>

#include <asio/post.hpp>
#include <asio/ssl/error.hpp>
#include <asio/write.hpp>

#include "platform/clock.hpp"
#include "stream-host/secure-control/impl/pending_step.hpp"
#include "stream-host/secure-control/impl/tls_channel.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host {
namespace {

using platform::Bytes;
using platform::ByteView;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kLargestFrame = 65'536;
constexpr auto kFrameTime = std::chrono::seconds(6);
// The longest single wait inside a frame read, and so about the longest delay before a jump of the
// platform clock is noticed.
constexpr auto kFrameSlice = std::chrono::milliseconds(100);

// A peer may end the TLS session properly or just close the TCP connection; receive reports both
// as a closed connection and not as a network error.
bool endedByPeer(const std::error_code& error) {
  return error == asio::error::eof || error == asio::ssl::error::stream_truncated;
}

// A negative time-out counts as zero, so the deadline is never earlier than the moment of the
// call.
Clock::time_point deadlineAfter(ZYLTLSConnection::Duration timeout) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::max(timeout, ZYLTLSConnection::Duration::zero()));
}

asio::ip::tcp::socket acceptedSocket(asio::io_context& context, platform::UniqueFd accepted) {
  asio::ip::tcp::socket socket(context);
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (!accepted || ::getsockname(accepted.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return socket;  // not a socket: the handshake fails on it
  // asio must be told the protocol when it adopts a descriptor, so it is taken from the socket's
  // own address.
  const auto protocol = address.ss_family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
  std::error_code error;
  socket.assign(protocol, accepted.get(), error);
  // Ownership passes only after assign has succeeded. Released earlier, the descriptor would leak
  // on failure; not released at all, it would be closed twice.
  if (!error) accepted.release();
  return socket;
}

}  // namespace

std::shared_ptr<ZYLTLSParameters> ZYLTLSConnection::parameters(std::optional<std::string> expectedFingerprint) {
  return ZYLTLSParameters::make(ZYLDeviceIdentity::loaded(), std::move(expectedFingerprint));
}

ZYLTLSConnection::ZYLTLSConnection(std::string host, std::uint16_t port, std::optional<std::string> expectedFingerprint) {
  // Checked before parameters() runs, because that call loads the device's identity.
  if (port == 0) throw ZYLSecureControlError::unavailable("Port secure control tidak valid");
  channel_ = std::make_shared<impl::TLSChannel>(queue_.context(), parameters(std::move(expectedFingerprint)),
                                                std::move(host), port);
}

ZYLTLSConnection::ZYLTLSConnection(std::string host, std::uint16_t port, std::shared_ptr<ZYLTLSParameters> parameters) {
  if (port == 0) throw ZYLSecureControlError::unavailable("Port secure control tidak valid");
  channel_ = std::make_shared<impl::TLSChannel>(queue_.context(), std::move(parameters), std::move(host), port);
}

ZYLTLSConnection::ZYLTLSConnection(platform::UniqueFd accepted, std::shared_ptr<ZYLTLSParameters> parameters)
    : channel_(std::make_shared<impl::TLSChannel>(queue_.context(), std::move(parameters),
                                                  acceptedSocket(queue_.context(), std::move(accepted)))) {}

ZYLTLSConnection::~ZYLTLSConnection() { cancel(); }

void ZYLTLSConnection::cancel() {
  // The handler holds the channel and not this object, so it stays valid when the destructor posts
  // it and the connection is gone by the time it runs.
  asio::post(queue_.context(), [channel = channel_] { channel->cancelOnQueue(); });
}

void ZYLTLSConnection::start(Duration timeout) { start(timeout, "Secure control dibatalkan"); }

void ZYLTLSConnection::start(Duration timeout, const char* cancelledText) {
  // The posted work runs on the queue, so a caller blocking the queue itself would wait for a step
  // that cannot begin.
  assert(!queue_.isCurrent() && "blocking call on the connection's own queue");
  assert(!started_ && "a connection starts once");
  started_ = true;
  const auto deadline = deadlineAfter(timeout);
  auto step = std::make_shared<impl::PendingStep>();
  asio::post(queue_.context(), [channel = channel_, step] { channel->start(step); });
  if (!step->waitUntil(deadline)) {
    // Without this the handshake would go on with nobody waiting for it. The step outlives this
    // frame because the posted handler shares it.
    cancel();
    throw ZYLSecureControlError::timeout();
  }
  const auto error = step->error();
  if (!error) return;
  // A cancelled handshake also ends with an error code, so the channel's own flag is needed to
  // tell it from a network failure.
  if (channel_->cancelled()) throw ZYLSecureControlError::unavailable(cancelledText);
  throw std::system_error(error);
}

void ZYLTLSConnection::send(ByteView bytes, Duration timeout) {
  assert(!queue_.isCurrent() && "blocking call on the connection's own queue");
  // One deadline covers both waits: with five seconds given and three spent on an earlier write,
  // two remain for this one.
  const auto deadline = deadlineAfter(timeout);
  // A write that outlived its caller's time-out goes first; no second one
  // is queued behind it.
  if (write_ && !write_->waitUntil(deadline)) throw ZYLSecureControlError::timeout();
  // The bytes are copied because the write may still be running after a time-out, when the
  // caller's memory can already be gone.
  write_ = std::make_shared<impl::PendingStep>(Bytes(bytes.begin(), bytes.end()));
  asio::post(queue_.context(), [channel = channel_, step = write_] {
    asio::async_write(channel->stream(), asio::buffer(step->buffer),
                      [channel, step](const std::error_code& error, std::size_t count) { step->finish(error, count); });
  });
  // Throwing here leaves write_ set, which is how the next send knows that a write is still in
  // flight.
  if (!write_->waitUntil(deadline)) throw ZYLSecureControlError::timeout();
  const auto error = std::exchange(write_, nullptr)->error();
  if (error) throw std::system_error(error);
}

Bytes ZYLTLSConnection::receive(std::size_t maximum, Duration timeout) {
  assert(!queue_.isCurrent() && "blocking call on the connection's own queue");
  // Bytes left from an earlier read come first, to keep the stream in order, and are returned
  // without any wait.
  if (!unread_.empty()) {
    const auto count = std::min(maximum, unread_.size());
    Bytes data(unread_.begin(), unread_.begin() + static_cast<std::ptrdiff_t>(count));
    unread_.erase(unread_.begin(), unread_.begin() + static_cast<std::ptrdiff_t>(count));
    return data;
  }
  const auto deadline = deadlineAfter(timeout);
  if (!read_) {
    // A read that timed out stays in flight and is waited for again here.
    read_ = std::make_shared<impl::PendingStep>(Bytes(maximum));
    asio::post(queue_.context(), [channel = channel_, step = read_] {
      channel->stream().async_read_some(
          asio::buffer(step->buffer),
          [channel, step](const std::error_code& error, std::size_t count) { step->finish(error, count); });
    });
  }
  if (!read_->waitUntil(deadline)) throw ZYLSecureControlError::timeout();
  const auto step = std::exchange(read_, nullptr);
  const auto error = step->error();
  const auto count = step->count();
  if (error && !endedByPeer(error)) throw std::system_error(error);
  // Data that came together with the end of the stream is still delivered; the closing is left for
  // a later read to report.
  if (count > 0) {
    auto& data = step->buffer;
    data.resize(count);
    // A resumed read keeps the buffer size of the call that began it. If that call asked for 100
    // bytes and this one for 40, an arrival of 70 returns 40 and keeps 30 in unread_, which is
    // known to be empty at this point.
    if (count > maximum) {
      unread_.assign(data.begin() + static_cast<std::ptrdiff_t>(maximum), data.end());
      data.resize(maximum);
    }
    return std::move(data);
  }
  if (error) throw ZYLSecureControlError::unavailable("Secure control ditutup");
  throw ZYLSecureControlError::invalidResponse();
}

Bytes ZYLTLSConnection::readLine(std::int64_t maximum, Duration timeout) {
  std::size_t scanned = 0;  // bytes known to hold no line feed: a long line is scanned once
  for (;;) {
    const auto feed = std::find(pending_.begin() + static_cast<std::ptrdiff_t>(scanned), pending_.end(), std::uint8_t{'\n'});
    if (feed != pending_.end()) {
      Bytes line(pending_.begin(), feed);
      pending_.erase(pending_.begin(), feed + 1);
      while (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // Reached only when pending_ holds no line feed, so a full buffer here means the line cannot
    // fit.
    if (maximum <= 0 || pending_.size() >= static_cast<std::uint64_t>(maximum))
      throw ZYLSecureControlError::invalidResponse();
    scanned = pending_.size();
    // Asking only for the remaining room keeps pending_ within the maximum: with 16,383 of 16,384
    // bytes held, one more is read, which is just enough for the feed.
    const auto room = static_cast<std::size_t>(maximum) - pending_.size();
    // Each receive gets the full time-out again, so it limits the gap between arrivals and not the
    // whole line. If it expires, the partial line stays in pending_ for the next call.
    const auto chunk = receive(std::min(room, kLargestRead), timeout);
    pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  }
}

// Reads through receive and not from pending_, so bytes that readLine has already taken in beyond
// a line feed are not part of the frame.
Bytes ZYLTLSConnection::readDesktopFrameBytes(std::int64_t count) {
  if (count < 1 || count > kLargestFrame) throw ZYLSecureControlError::invalidResponse();
  // The deadline is on the platform's monotonic clock, so a test clock
  // moves it; the waits are short slices that notice such a jump.
  const auto deadline = platform::monotonicNow() + kFrameTime;
  const auto wanted = static_cast<std::size_t>(count);
  Bytes frame;
  frame.reserve(wanted);
  while (frame.size() < wanted) {
    const auto now = platform::monotonicNow();
    if (now >= deadline) throw ZYLSecureControlError::timeout();
    try {
      // Only the missing bytes are requested, so the start of a following frame is not swallowed.
      // The slice shrinks near the end: 40 ms before the deadline the wait is 40 ms, not 100.
      const auto chunk = receive(wanted - frame.size(), std::min<Duration>(deadline - now, kFrameSlice));
      frame.insert(frame.end(), chunk.begin(), chunk.end());
    } catch (const ZYLSecureControlError& error) {
      // An expired slice only leads back to the deadline check, and the read in flight is picked
      // up again. Other errors end the call, and the bytes gathered in frame are dropped, as they
      // are when the whole time runs out.
      if (error.kind() != ZYLSecureControlError::Case::timeout) throw;
    }
  }
  return frame;
}

std::optional<std::string> ZYLTLSConnection::peerFingerprint() const { return channel_->peerFingerprint(); }

std::optional<std::string> ZYLTLSConnection::localAddress() const { return channel_->localAddress(); }

}  // namespace zyl::host
