#pragma once
// Mutually authenticated TLS over one data-channel byte stream, each side
// pinned to the other's device fingerprint. The host side of a session is
// the TLS server, the player the client.
//
// Threads: every TLS step of a channel runs on its own serial queue
// ("zyl.smart.mtls"), one operation at a time in the order they were called;
// a step that waits for the peer wakes when the stream has bytes (a step
// that waits for the stream to take bytes looks again every 1 ms). start,
// send and the receives block
// their caller until that work is done or fails; never call them from the
// channel's queue (from the stream's `send` or `end`), which would wait on
// itself: they throw std::logic_error there. close() may be called from any
// thread, that queue included, and never waits for it.
//
// Failures are ZYLSmartError values with authentication false and status 0:
// "tls_identity", "tls_setup" (construction); "tls_handshake",
// "tls_peer_identity", "tls_timeout", "tls_write", "tls_read" (each closes
// the fence, then the stream, before it is thrown); "tls_read_limit" (a
// size or time-out out of range, refused before any work; the channel stays
// usable). A closed stream, fence or channel is "tls_timeout" at the next
// step, or the failed TLS step's own word when it closes inside one.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/keychain.hpp"
#include "platform/serial_queue.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/streams/smart_byte_stream.hpp"
#include "smart-client/streams/smart_tls_identity.hpp"

namespace zyl::smart {

namespace impl {
class TlsEngine;
}

class ZYLSmartTLSChannel {
 public:
  static constexpr std::chrono::seconds kHandshakeDeadline{10};
  static constexpr std::chrono::seconds kSendDeadline{6};
  static constexpr std::chrono::seconds kReceiveDeadline{6};
  static constexpr std::chrono::milliseconds kPollingPause{1};
  // A step waiting for bytes looks at the fence at least this often: the
  // fence can close without the stream.
  static constexpr std::chrono::milliseconds kFenceLook{20};
  // One receive asks for 1 to this many bytes; receiveExactly for 0 to it.
  static constexpr std::int64_t kLargestReceive = 1'048'576;
  static constexpr std::chrono::seconds kLongestExactWait{10};

  // A channel over an open `stream`, presenting `identity` (the channel
  // takes its own references) and pinning the peer to `expectedFingerprint`
  // (64 characters of 0-9 and a-f). `remoteHost` labels the peer for the
  // channel's users. `fence` is closed by close() and by every failure.
  ZYLSmartTLSChannel(std::shared_ptr<ZYLSmartByteStream> stream, const ZYLSmartTLSIdentity& identity,
                     std::string expectedFingerprint, bool server, std::string remoteHost,
                     std::shared_ptr<ZYLSmartFence> fence);
  // Ends the queue; the stream stays as it is (its owner closes it).
  ~ZYLSmartTLSChannel();
  ZYLSmartTLSChannel(const ZYLSmartTLSChannel&) = delete;
  ZYLSmartTLSChannel& operator=(const ZYLSmartTLSChannel&) = delete;

  // The handshake and the pin check, within 10 s. Run once before anything else.
  void start();
  // All of `bytes` within 6 s; empty data succeeds at once, even when closed.
  void send(platform::ByteView bytes);
  // What one TLS read produces (1 to `maximumBytes` bytes), within 6 s.
  platform::Bytes receiveAvailable(std::int64_t maximumBytes);
  // The same, until `deadline` on the monotonic clock.
  platform::Bytes receive(std::int64_t maximumBytes, platform::Nanoseconds deadline);
  // Exactly `count` bytes within `timeout` (above 0, at most 10 s).
  platform::Bytes receiveExactly(std::int64_t count, platform::Nanoseconds timeout);
  // Closes the fence, then the stream. No TLS alert is sent.
  void close();

  const std::string& peerFingerprint() const { return peerFingerprint_; }
  const std::string& remoteHost() const { return remoteHost_; }

 private:
  template <typename Work>
  platform::Bytes onQueue(Work work);

  platform::Bytes handshake();
  platform::Bytes sendAll(platform::ByteView bytes);
  platform::Bytes readSome(std::int64_t maximumBytes, platform::Nanoseconds deadline);
  // After a step would block: until the stream can move it on, the deadline
  // or the next look at the fence.
  void waitForStream(platform::Nanoseconds deadline);

  std::string peerFingerprint_;
  std::string remoteHost_;
  std::shared_ptr<ZYLSmartByteStream> stream_;
  std::unique_ptr<impl::TlsEngine> engine_;
  std::shared_ptr<ZYLSmartFence> fence_;
  // Declared last, so it ends first: no step runs once the TLS state goes.
  std::unique_ptr<platform::SerialQueue> queue_;
};

}  // namespace zyl::smart
