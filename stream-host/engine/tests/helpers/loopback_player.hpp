#pragma once
// A television receiver's side of a native session, for the engine's
// tests: a pinned mutual-TLS control connection to the engine server, two
// UDP sockets on 127.0.0.1, and a media thread that opens every datagram
// with the announced key, collects parity blocks, reassembles frames,
// decodes the video with the player's own decoder, decodes the Opus audio,
// and asks for a key frame (and reports the recovery) when a frame is lost.
// The control calls are made from the test's thread; the counters may be
// read from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <netinet/in.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pixel_buffer.hpp"
#include "platform/unique_fd.hpp"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-host/secure-control/tls_connection.hpp"

namespace zyl::host::session_test {

class LoopbackPlayer {
 public:
  // Capability flags of a plain television receiver: audio, UDP, separate
  // audio port, parity.
  static constexpr std::uint16_t kFlags = 0x1007;

  struct Counts {
    std::uint64_t framesComplete = 0;  // every fragment arrived or was rebuilt
    std::uint64_t framesCorrupt = 0;   // complete but not what a decoder takes
    std::uint64_t framesDecoded = 0;   // pictures out of the decoder
    std::uint64_t keyFrames = 0;
    std::uint64_t audioPackets = 0;    // Opus packets that decoded
    std::uint64_t recoveryRequests = 0;
    std::uint64_t recoveries = 0;      // key frames that ended a wait after a loss
  };

  // Dials the server.
  LoopbackPlayer(std::shared_ptr<ZYLTLSParameters> parameters, std::uint16_t port);
  ~LoopbackPlayer();
  LoopbackPlayer(const LoopbackPlayer&) = delete;
  LoopbackPlayer& operator=(const LoopbackPlayer&) = delete;

  // The capability record (22 bytes for version 2, 24 for version 3) with
  // this player's ports, or those given (a proxy in between).
  core::Bytes capability(std::uint64_t token, std::uint16_t flags = kFlags, std::uint16_t version = 2,
                         std::optional<std::pair<std::uint16_t, std::uint16_t>> ports = std::nullopt) const;
  // Reads the key announcement and keeps the key.
  void readAnnouncement();
  // A player that never asks for a key frame after a loss. Before receiveMedia.
  void ignoreLoss() { asksForRecovery_ = false; }

  // Called on the media thread, for measurements: each frame whose
  // fragments all arrived, and each decoded picture, with the frame's host
  // timestamp and the monotonic time it was seen (microseconds). Before
  // receiveMedia.
  struct Observers {
    std::function<void(std::uint64_t timestamp, std::uint64_t completedAt)> frameComplete;
    std::function<void(const platform::PixelBuffer& picture, std::uint64_t timestamp, std::uint64_t decodedAt)>
        picture;
  };
  void observe(Observers observers) { observers_ = std::move(observers); }
  void send(core::ByteView bytes);
  // Exactly `count` control bytes (6 s at most).
  core::Bytes read(std::int64_t count);
  // Whether the host closed the control connection within 10 s.
  bool closedByHost();
  // Drops the TLS connection without a word.
  void hangUp();

  // Starts the media thread for a stream with this token, codec number and
  // size. Feedback goes back to where the video comes from.
  void receiveMedia(std::uint64_t token, std::uint8_t codec, int width, int height);
  Counts counts() const;
  // Seals and sends one feedback datagram to the host's video socket.
  void sendFeedback(core::ByteView plaintext);

  std::uint16_t videoPort() const { return videoPort_; }
  std::uint16_t audioPort() const { return audioPort_; }
  bool mediaSealed() const { return sealed_; }

 private:
  void run(std::stop_token stop, std::uint64_t token, std::uint8_t codec, int width, int height);

  std::unique_ptr<ZYLTLSConnection> connection_;
  std::uint16_t videoPort_ = 0;  // before the sockets, which set them
  std::uint16_t audioPort_ = 0;
  platform::UniqueFd video_;
  platform::UniqueFd audio_;
  core::Bytes key_;
  bool sealed_ = true;
  bool asksForRecovery_ = true;
  Observers observers_;

  mutable std::mutex lock_;  // guards the fields below
  Counts counts_;
  std::optional<sockaddr_in> host_;
  std::uint64_t feedbackSequence_ = 0;

  std::jthread media_;  // last: stops first
};

}  // namespace zyl::host::session_test
