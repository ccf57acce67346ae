#pragma once
// The host's side of the media sockets, for tests: video frames cut into
// media datagrams, grouped into parity blocks, each shard in its envelope
// and sealed on its channel; audio packets likewise; pongs and keep-alives.
// One sender per stream; not shared between threads.
#include <cstdint>
#include <memory>
#include <vector>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-core/security/media_keyring.hpp"

namespace zyl::test {

class HostMediaSender {
 public:
  struct Settings {
    std::uint64_t token = 0;
    core::Bytes key{};    // 16 bytes; used for sealing and for pongs
    bool sealed = true;   // media on channels 1 and 2
    int dataShards = 10;  // per parity block, 1..32
    int parityShards = 2; // 0 sends bare media datagrams
  };

  explicit HostMediaSender(Settings settings);

  // The datagrams of one frame in sending order (each block's data shards,
  // then its parity shards). flags: bit 0 key frame, bit 1 reference recovery.
  std::vector<core::Bytes> video(core::ByteView frame, std::uint32_t frameID, std::uint64_t timestampMicros,
                                 std::uint16_t flags);
  // One audio packet in its own block.
  std::vector<core::Bytes> audio(core::ByteView packet, std::uint16_t samplesPerChannel,
                                 std::uint64_t timestampMicros);
  // A pong echoing `pingTimeMicros`, always sealed on channel 4.
  core::Bytes pong(std::uint64_t pingTimeMicros);
  // A keep-alive, sealed on channel 1 when the media is sealed.
  core::Bytes keepAlive();

  // The next packet sequence each stream will use.
  std::uint32_t nextVideoSequence = 1;
  std::uint32_t nextAudioSequence = 1;

 private:
  std::vector<core::Bytes> wrap(std::vector<core::Bytes> datagrams, core::ZYLMediaStream stream);
  core::Bytes seal(core::ByteView plaintext, std::uint8_t channel);

  Settings settings_;
  std::shared_ptr<core::ZYLMediaKeyring> keyring_;  // seals with settings_.key
  std::uint32_t nextBlock_ = 1;
  std::uint32_t nextAudioFrame_ = 1;
  std::uint64_t sealSequence_[5] = {0, 0, 0, 0, 0};
};

// One bare media datagram with every field chosen by the caller.
core::Bytes encodeMediaDatagram(const core::ZYLMediaDatagram& datagram);

}  // namespace zyl::test
