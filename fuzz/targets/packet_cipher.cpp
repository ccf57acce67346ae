// Sealed datagrams as the host opens them: its cipher of one channel against
// the player's stateless opener and the plain replay rule. A datagram opens
// exactly when the stateless opener takes it and its sequence is new and
// recent; a refused one changes nothing the next datagram could notice.
#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "stream-core/security/media_seal_core.hpp"
#include "stream-core/security/packet_opener.hpp"
#include "stream-core/security/packet_sealer.hpp"
#include "stream-core/security/replay_window.hpp"
#include "stream-host/sender/packet_cipher.hpp"

namespace {

using namespace zyl::core;
using zyl::host::ZYLPacketCipher;

constexpr std::array<std::uint8_t, kSealKeySize> kKey{0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78,
                                                      0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};

// The replay rule: a sequence is taken once, never 0, never 1024 or more
// below the highest taken.
class WindowModel {
 public:
  bool admits(std::uint64_t sequence) const {
    if (sequence == 0 || taken_.contains(sequence)) return false;
    return !(sequence <= highest_ && highest_ - sequence >= ZYLReplayWindow::kSize);
  }
  void record(std::uint64_t sequence) {
    taken_.insert(sequence);
    highest_ = std::max(highest_, sequence);
  }
  std::uint64_t highest() const { return highest_; }

 private:
  std::set<std::uint64_t> taken_;
  std::uint64_t highest_ = 0;
};

struct Reference {
  std::uint64_t sequence;
  std::vector<std::uint8_t> plaintext;
};

std::optional<Reference> statelessOpen(std::span<const std::uint8_t> datagram, std::uint8_t channel) {
  Reference reference{0, {}};
  try {
    reference.sequence = ZYLPacketOpener::open(datagram, kKey, channel, reference.plaintext);
    return reference;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The next datagram: raw bytes, or one sealed under the key (for this channel
// or the next) at a sequence that moves forward, jumps, steps back or
// repeats, with a few bytes flipped now and then.
std::vector<std::uint8_t> nextDatagram(zyl::fuzz::FuzzInput& in, std::uint8_t channel, std::uint64_t& sequence) {
  const std::uint8_t action = in.u8();
  if ((action & 7) == 0) {
    const auto raw = in.take(in.u8());
    return {raw.begin(), raw.end()};
  }
  switch ((action >> 3) & 3) {
    case 0: sequence += 1; break;
    case 1: sequence += in.u16(); break;
    case 2: sequence -= std::min<std::uint64_t>(sequence - 1, in.u16() % 2048); break;
    default: break;
  }
  const std::uint8_t sealAs = (action & 0x20) != 0 ? static_cast<std::uint8_t>(channel % 4 + 1) : channel;
  const auto message = in.take(in.u8() + 1);
  if (message.empty()) return {};
  std::vector<std::uint8_t> datagram = ZYLPacketSealer::seal(message, kKey, sealAs, sequence);
  for (int flips = (action >> 6) & 3; flips > 0; --flips) {
    const std::size_t at = in.u16() % datagram.size();
    datagram[at] ^= in.u8();
  }
  return datagram;
}

}  // namespace

ZYL_FUZZ_TARGET(packet_cipher) {
  zyl::fuzz::FuzzInput in(input);
  const auto channel = static_cast<std::uint8_t>(kFirstSealChannel + in.u8() % 4);
  ZYLPacketCipher cipher(kKey, channel);
  WindowModel model;
  std::uint64_t sequence = in.u16() + 1;
  std::vector<std::uint8_t> plaintext(5, 0xAA);
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const std::vector<std::uint8_t> datagram = nextDatagram(in, channel, sequence);
    const auto reference = statelessOpen(datagram, channel);
    const bool expected = reference && model.admits(reference->sequence);
    const std::uint64_t highestBefore = cipher.highestReceived();

    const bool opened = cipher.open(datagram, plaintext);
    ZYL_FUZZ_CHECK(opened == expected);
    if (opened) {
      ZYL_FUZZ_CHECK(plaintext == reference->plaintext);
      model.record(reference->sequence);
      ZYL_FUZZ_CHECK(cipher.highestReceived() == model.highest());
      // The same datagram again is a replay.
      ZYL_FUZZ_CHECK(!cipher.open(datagram));
    } else {
      ZYL_FUZZ_CHECK(plaintext.empty());
      ZYL_FUZZ_CHECK(cipher.highestReceived() == highestBefore);
    }
  }
}
