#pragma once
// The player's side of a media session on loopback, for the sender's tests:
// two UDP sockets on 127.0.0.1 whose ports go into the capability, the
// announced key, and the player's own opener and feedback builders. Used
// from the test's thread only.
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-core/protocol/byte_order.hpp"
#include "stream-host/profile/capability.hpp"
#include "stream-host/sender/media_session_crypto.hpp"

namespace zyl::host::test {

inline constexpr std::uint64_t kSessionToken = 0x5A594C0000C0FFEE;

// One parity-envelope shard as the player read it (opened when sealed).
struct ReceivedShard {
  std::size_t wireSize = 0;  // the datagram as it arrived
  core::Bytes payload;       // the envelope: header and shard
  int stream = 0;
  std::uint32_t block = 0;
  int dataCount = 0;
  int parityCount = 0;
  int index = 0;
  int shardSize = 0;
  core::ByteView shard() const { return core::ByteView(payload).subspan(32); }
};

class TestPlayer {
 public:
  TestPlayer();

  // A version-3 capability with these ports, parity and the given size.
  ZYLCapability capability(std::uint16_t maxDatagram = 1200, std::uint16_t flags = 0x1007) const;
  // Takes the key and the media flag from the session's announcement.
  void announce(const ZYLMediaSessionCrypto& crypto);

  int videoSocket() const { return video_.get(); }
  int audioSocket() const { return audio_.get(); }
  std::uint16_t videoPort() const { return videoPort_; }

  // Up to `count` datagrams from a socket, waiting at most `timeout` for
  // each; remembers the host's video address from the video socket.
  std::vector<core::Bytes> receive(int socket, std::size_t count,
                                   std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
  // Every datagram that arrives within `quiet` of the last.
  std::vector<core::Bytes> drain(int socket, std::chrono::milliseconds quiet = std::chrono::milliseconds(50));

  // Opens a media datagram of channel 1 or 2 (when media is sealed) and
  // reads its envelope; nothing when it does not open or parse.
  std::optional<ReceivedShard> shard(core::ByteView datagram, std::uint8_t channel) const;
  // Opens a datagram of any channel with the announced key.
  std::optional<core::Bytes> open(core::ByteView datagram, std::uint8_t channel) const;
  bool mediaSealed() const { return sealed_; }

  // Seals feedback on channel 3 (the next sequence) and sends it to the
  // host's video socket from `from` (the video socket unless given).
  void sendFeedback(core::ByteView plaintext, int from = -1);
  // Sends bytes as they are.
  void sendRaw(core::ByteView bytes, int from = -1);
  // A datagram sealed with the announced key and the next feedback
  // sequence, on channel 3 unless told; not sent.
  core::Bytes seal(core::ByteView plaintext, std::uint8_t channel = 3);
  bool knowsHost() const { return hostVideo_.sin_port != 0; }

 private:
  platform::UniqueFd video_;
  platform::UniqueFd audio_;
  std::uint16_t videoPort_ = 0;
  std::uint16_t audioPort_ = 0;
  core::Bytes key_;
  bool sealed_ = true;
  std::uint64_t feedbackSequence_ = 0;
  sockaddr_in hostVideo_{};
};

}  // namespace zyl::host::test
