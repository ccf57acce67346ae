#pragma once
// Cuts one encoded video frame into media datagrams and wraps one encoded
// audio packet into a datagram, sized for the player's capability. Keeps no
// state; `send` runs on the caller's thread, once per fragment, in order.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

struct ZYLMediaPacketizer {
  ZYLMediaPacketizer() = delete;

  // Takes one datagram; may throw to stop the frame. The view is valid only
  // during the call.
  using Send = std::function<void(ByteView datagram)>;

  // Payload bytes per video fragment: maximumDatagram - 40 - overhead.
  // Throws invalidValue unless the overhead is 0 or 32.
  static std::size_t videoPayloadSize(const ZYLCapability& capability, int encryptionOverhead);

  // Fragments a frame of `frameSize` bytes needs, so that a caller can
  // reserve that many packet sequence numbers. Throws invalidValue for an
  // empty frame, a bad overhead or more than 8192 fragments.
  static std::uint16_t videoFragmentCount(std::size_t frameSize, const ZYLCapability& capability, int encryptionOverhead);

  // Sends the fragments with sequences firstPacketSequence + i (mod 2^32).
  // Throws invalidValue before sending anything, or passes on the first
  // failure of `send`; fragments already sent stay sent.
  static void video(ByteView frame, std::uint32_t frameID, std::uint32_t firstPacketSequence, std::uint64_t timestampMicros,
                    bool keyFrame, const ZYLCapability& capability, int encryptionOverhead, const Send& send);

  // One audio datagram; throws invalidValue when the packet is empty, has no
  // samples, or does not fit the player's datagram with the overhead.
  static Bytes audio(ByteView packet, std::uint32_t frameID, std::uint32_t packetSequence, std::uint64_t timestampMicros,
                     std::uint16_t samplesPerChannel, const ZYLCapability& capability, int encryptionOverhead);
};

}  // namespace zyl::core
