#pragma once
// A player's request/reply channel to the host's desktop input service for
// one desktop session: one frame out (24-byte header and a JSON object),
// exactly one reply frame back. The first frame binds the channel; later
// ones poll state, send actions (kind 1) and input batches (kind 3).
//
// Exchanges run one at a time, in the order requests arrive, on the
// channel's own serial queue; at most 64 requests may be outstanding. Each
// is bounded by 6 s on the monotonic clock: a watchdog on a queue of its
// own closes the connection when the time passes while a send or read
// waits. Any failure but a rejection closes the connection, and a closed
// channel is never reopened: every later request fails on it.
//
// Failures: ExtensionFailure, smart::DesktopWire::Failure for a malformed
// or unexpected reply or an oversized request, the target check's error,
// and the connection's transport errors as they arose.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "platform/serial_queue.hpp"
#include "smart-client/streams/smart_byte_stream.hpp"
#include "smart-client/session/smart_session.hpp"
#include "stream-player/extensions/desktop_byte_connection.hpp"
#include "stream-player/extensions/extension_failure.hpp"
#include "stream-player/records/desktop_target.hpp"

namespace zyl::player {

class ExtensionChannel : public std::enable_shared_from_this<ExtensionChannel> {
  struct Passkey {};

 public:
  struct Response {
    platform::Json json;
  };
  // What one request ends with: the reply or the error.
  struct Outcome {
    std::optional<Response> response;
    std::exception_ptr error;
  };
  using Done = std::function<void(Outcome)>;
  // Opens a byte stream of a kind ("extension") on a smart session.
  using StreamSource = std::function<std::shared_ptr<smart::ZYLSmartByteStream>(const std::string& kind)>;

  static constexpr std::size_t kOutstanding = 64;
  static constexpr std::chrono::seconds kExchangeTime{6};
  static constexpr std::chrono::seconds kConnectTime{6};

  // The binding's channel and producer names.
  struct Names {
    std::string session;        // the session id
    std::string authorization;  // the authorization generation
    std::string source;         // the source generation the session shows
    std::string channel = "control";
    std::string producer = "user";
  };

  // Connects and binds. Without a runtime: mutual TLS to the computer's
  // address on `port`, accepting only the target's fingerprint (else
  // ZYLDevicePairingError::targetChanged) and then only while the target
  // checks; within 6 s. With one: pinned TLS over its "extension" stream.
  // Blocks; call it off the main thread.
  static std::shared_ptr<ExtensionChannel> open(const DesktopTarget& target, std::uint16_t port, const Names& names,
                                                std::shared_ptr<smart::ZYLSmartSession> runtime);
  // The smart path over any stream source.
  static std::shared_ptr<ExtensionChannel> open(const DesktopTarget& target, const Names& names,
                                                const StreamSource& streams);
  // Binds over a connection made elsewhere: its fingerprint must be the
  // target's (else closed, unavailable), the binding reply's
  // "sourceGeneration" must be names.source (else unavailable). A host that
  // closes the channel instead of answering the binding refused it:
  // ExtensionBindingRefused (unless the target's own check fails first). A
  // failure closes the connection.
  static std::shared_ptr<ExtensionChannel> over(std::shared_ptr<DesktopByteConnection> connection,
                                                const DesktopTarget& target, const Names& names);

  ExtensionChannel(Passkey, std::shared_ptr<DesktopByteConnection> connection, DesktopTarget target,
                   std::string sourceGeneration);
  // Closes the connection; requests not yet started fail with unavailable.
  ~ExtensionChannel();
  ExtensionChannel(const ExtensionChannel&) = delete;
  ExtensionChannel& operator=(const ExtensionChannel&) = delete;

  // Sends `object` as one frame of `kind` (1 or 3) and answers its reply.
  // For a MainTask: the answer comes back on the main queue.
  platform::MainTask<Response> request(platform::Json object, std::uint16_t kind);
  // The same, blocking the caller (never the channel's queue).
  Response requestBlocking(platform::Json object, std::uint16_t kind);
  // The same; `done` runs once on the channel's queue, or at once on the
  // caller's thread when the request is refused outright.
  void enqueue(platform::Json object, std::uint16_t kind, Done done);

  // Closes the connection: the exchange under way and every later one fail.
  void close() { connection_->close(); }

  // Requests accepted and not yet finished.
  std::size_t pending() const;
  // The host's input-owner epoch as last reported.
  std::uint64_t ownerEpoch() const;
  // The number of the last frame sent.
  std::uint64_t sequence() const;

 private:
  static platform::MainTask<Response> awaitRequest(std::weak_ptr<ExtensionChannel> weak, platform::Json object,
                                                   std::uint16_t kind);
  Response transact(platform::Json object, std::uint16_t kind);
  Response exchange(const std::string& payload, std::uint16_t kind, std::uint64_t number);
  platform::Bytes receiveBytes(std::int64_t count, platform::Nanoseconds deadline);

  const std::shared_ptr<DesktopByteConnection> connection_;
  const DesktopTarget target_;
  const std::string sourceGeneration_;
  mutable std::mutex lock_;
  std::uint64_t sequence_ = 0;    // under lock_
  std::uint64_t ownerEpoch_ = 1;  // under lock_
  std::size_t pending_ = 0;       // under lock_
  // Declared last, so they end first: no exchange or watchdog outlives the state.
  platform::SerialQueue watchdog_;
  platform::SerialQueue exchanges_;
};

}  // namespace zyl::player
