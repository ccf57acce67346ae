#pragma once
// The audio receive loop's decisions, without its socket: unsealing, the
// replay window, parity recovery and the checks each packet must pass before
// the player gets it. Owned by one receive loop and used from its thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/receiver/fec_receiver.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-core/security/media_keyring.hpp"
#include "stream-core/security/replay_window.hpp"

namespace zyl::core {

class ZYLAudioPipeline {
 public:
  // 2.5 ms to 120 ms at 48 kHz.
  static constexpr std::int64_t minimumSamplesPerChannel = 120;
  static constexpr std::int64_t maximumSamplesPerChannel = 5760;

  struct Settings {
    std::uint64_t token = 0;
    std::shared_ptr<ZYLMediaKeyring> keyring{};  // opens on its audio lane when encrypted
    bool encrypted = false;
    bool playerDecodesOpus = true;  // a player that cannot decode takes nothing
  };
  // Hands one packet to the player; false when the player refused it.
  using Play = std::function<bool(const ZYLMediaDatagram& packet)>;

  explicit ZYLAudioPipeline(Settings settings);
  ~ZYLAudioPipeline();
  ZYLAudioPipeline(const ZYLAudioPipeline&) = delete;
  ZYLAudioPipeline& operator=(const ZYLAudioPipeline&) = delete;

  // One received datagram: plays the audio packets it yields, in order,
  // until one fails a check or is refused (the rest of them are dropped).
  void receive(ByteView datagram, const Play& play);

 private:
  Settings settings_;
  ZYLReplayWindow window_;
  ZYLFECReceiver parity_;
  Bytes opened_;
};

}  // namespace zyl::core
