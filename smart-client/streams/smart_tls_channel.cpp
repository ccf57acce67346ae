/*
 * Runs the TLS steps of one connection on a serial queue while the calling thread waits. start,
 * send and receive hand their work to onQueue, which closes the channel on a failure and rethrows
 * it in the caller. The work loops share one pattern: check fence, stream and deadline, try one
 * engine step, then pause or wait if it could not finish. receiveExactly stays on the calling
 * thread and repeats receive until it has its count.
 */
#include "smart-client/streams/smart_tls_channel.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/streams/impl/tls_engine.hpp"
#include "smart-client/streams/smart_tls_pin.hpp"

namespace zyl::smart {
namespace {

using platform::Bytes;
using platform::monotonicNow;
using platform::Nanoseconds;
using Step = impl::TlsEngine::Step;

[[noreturn]] void raise(const char* code) { throw ZYLSmartError(code, false, 0); }

bool passed(Nanoseconds deadline) { return monotonicNow() >= deadline; }

void pause() { platform::sleepFor(ZYLSmartTLSChannel::kPollingPause); }

}  // namespace

// Waiting for readable bytes would not show that the stream can take more, so a pending write just
// sleeps 1 ms. Otherwise the wait is cut to 20 ms: with 3 s left it waits up to 20 ms, with 5 ms
// left up to 5 ms, and a deadline already passed gives zero instead of a negative time.
void ZYLSmartTLSChannel::waitForStream(Nanoseconds deadline) {
  if (engine_->wantsWrite()) {
    pause();
    return;
  }
  const Nanoseconds left = deadline - monotonicNow();
  stream_->waitReadable(std::clamp<Nanoseconds>(left, Nanoseconds::zero(), kFenceLook));
}

ZYLSmartTLSChannel::ZYLSmartTLSChannel(std::shared_ptr<ZYLSmartByteStream> stream,
                                       const ZYLSmartTLSIdentity& identity, std::string expectedFingerprint,
                                       bool server, std::string remoteHost, std::shared_ptr<ZYLSmartFence> fence) {
  queue_ = std::make_unique<platform::SerialQueue>("zyl.smart.mtls");
  if (!ZYLSmartTLSPin::wellFormed(expectedFingerprint)) raise("tls_identity");
  auto engine = impl::TlsEngine::create(server, expectedFingerprint);
  if (!engine) raise("tls_identity");
  if (!stream || !fence) raise("tls_setup");
  peerFingerprint_ = std::move(expectedFingerprint);
  remoteHost_ = std::move(remoteHost);
  stream_ = std::move(stream);
  engine_ = std::move(engine);
  fence_ = std::move(fence);
  if (!engine_->configure(identity, *stream_)) raise("tls_setup");
}

// Defined here because deleting engine_ needs the full TlsEngine, which the header only declares.
ZYLSmartTLSChannel::~ZYLSmartTLSChannel() = default;

// Runs `work` on the queue and waits for it. A failure closes the fence and
// the stream there, before the caller sees it.
template <typename Work>
Bytes ZYLSmartTLSChannel::onQueue(Work work) {
  if (queue_->isCurrent()) throw std::logic_error("a TLS channel waited for its own queue");
  std::optional<Bytes> result;
  std::exception_ptr failure;
  // An exception is caught on the queue and carried over as a pointer, so it is thrown on the
  // caller's thread and not out of the queue's work.
  queue_->sync([&] {
    try {
      result = work();
    } catch (...) {
      failure = std::current_exception();
      close();
    }
  });
  if (failure) std::rethrow_exception(failure);
  if (!result) raise("tls_timeout");  // the queue was ending
  return std::move(*result);
}

void ZYLSmartTLSChannel::close() {
  fence_->close();
  stream_->close();
}

void ZYLSmartTLSChannel::start() {
  onQueue([this] { return handshake(); });
}

Bytes ZYLSmartTLSChannel::handshake() {
  const Nanoseconds deadline = monotonicNow() + kHandshakeDeadline;
  if (!fence_->current()) raise("tls_timeout");
  while (true) {
    if (!stream_->current() || passed(deadline)) raise("tls_timeout");
    switch (engine_->handshake()) {
      case Step::wouldBlock:
        waitForStream(deadline);
        // Looked at again before the next TLS step, so a fence closed during the wait stops the
        // handshake there.
        if (!fence_->current()) raise("tls_timeout");
        continue;
      case Step::done:
        // The certificate was checked inside the handshake already; the
        // connection's own record of it must say the same.
        if (!engine_->peerMatches()) raise("tls_peer_identity");
        return {};
      case Step::refusedPeer:
        raise("tls_peer_identity");
      case Step::failed:
        raise("tls_handshake");
    }
  }
}

void ZYLSmartTLSChannel::send(platform::ByteView bytes) {
  if (bytes.empty()) return;
  // The view is captured without copying its bytes; this holds because onQueue does not return
  // while the work still uses them.
  onQueue([this, bytes] { return sendAll(bytes); });
}

Bytes ZYLSmartTLSChannel::sendAll(platform::ByteView bytes) {
  const Nanoseconds deadline = monotonicNow() + kSendDeadline;
  std::size_t written = 0;
  while (written < bytes.size()) {
    if (!fence_->current() || !stream_->current() || passed(deadline)) raise("tls_timeout");
    // A write may take only part of the bytes. If 4 of 10 are taken, the next round offers the 6
    // from offset 4, still under the one deadline set before the loop.
    const auto transfer = engine_->write(bytes.subspan(written));
    written += transfer.count;
    if (transfer.step != Step::done && transfer.step != Step::wouldBlock) raise("tls_write");
    if (written < bytes.size()) pause();
  }
  return {};
}

Bytes ZYLSmartTLSChannel::receiveAvailable(std::int64_t maximumBytes) {
  return receive(maximumBytes, monotonicNow() + kReceiveDeadline);
}

Bytes ZYLSmartTLSChannel::receive(std::int64_t maximumBytes, Nanoseconds deadline) {
  if (maximumBytes < 1 || maximumBytes > kLargestReceive) raise("tls_read_limit");
  return onQueue([this, maximumBytes, deadline] { return readSome(maximumBytes, deadline); });
}

Bytes ZYLSmartTLSChannel::readSome(std::int64_t maximumBytes, Nanoseconds deadline) {
  Bytes buffer(static_cast<std::size_t>(maximumBytes));
  if (!fence_->current()) raise("tls_timeout");
  while (true) {
    if (!stream_->current() || passed(deadline)) raise("tls_timeout");
    const auto transfer = engine_->read(buffer);
    if (transfer.step != Step::done && transfer.step != Step::wouldBlock) raise("tls_read");
    // Bytes that arrived are returned even when the step also reports that it would block; a step
    // without bytes goes back to waiting.
    if (transfer.count > 0) {
      buffer.resize(transfer.count);
      return buffer;
    }
    waitForStream(deadline);
    if (!fence_->current()) raise("tls_timeout");
  }
}

Bytes ZYLSmartTLSChannel::receiveExactly(std::int64_t count, Nanoseconds timeout) {
  if (count < 0 || count > kLargestReceive || timeout <= Nanoseconds::zero() || timeout > kLongestExactWait)
    raise("tls_read_limit");
  const Nanoseconds deadline = monotonicNow() + timeout;
  Bytes result;
  // Must return before the loop, since receive refuses a maximum of 0.
  if (count == 0) return result;
  result.reserve(static_cast<std::size_t>(count));
  while (true) {
    // This check runs outside onQueue, so it has to close the channel itself; a failure inside
    // receive's queued work has already done so.
    if (passed(deadline)) {
      close();
      raise("tls_timeout");
    }
    // Asks only for what is missing, so later bytes are left for the next call: for a count of 10
    // and a first piece of 4, the next request is for at most 6.
    const Bytes piece = receive(count - static_cast<std::int64_t>(result.size()), deadline);
    result.insert(result.end(), piece.begin(), piece.end());
    if (static_cast<std::int64_t>(result.size()) == count) return result;
  }
}

}  // namespace zyl::smart
