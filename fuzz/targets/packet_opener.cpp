// Sealed datagrams on the player: the opener and the replay window behind
// it. Raw inputs probe the header checks; scripted inputs seal real
// datagrams, flip bytes in some of them and replay others, so the tag check
// and the window are reached too.
#include <algorithm>
#include <array>
#include <set>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "stream-core/security/media_seal_core.hpp"
#include "stream-core/security/packet_opener.hpp"
#include "stream-core/security/packet_sealer.hpp"
#include "stream-core/protocol/protocol_error.hpp"
#include "stream-core/security/replay_window.hpp"

namespace {

using namespace zyl::core;

constexpr std::array<std::uint8_t, kSealKeySize> kKey{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                                      0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

bool refusedAsExpected(const std::exception& error) {
  if (const auto* protocol = dynamic_cast<const ZYLProtocolError*>(&error))
    return protocol->kind() == ZYLProtocolError::Case::invalidMediaDatagram;
  if (const auto* cipher = dynamic_cast<const AESGCMError*>(&error))
    return cipher->kind() == AESGCMError::Case::authenticationFailure ||
           cipher->kind() == AESGCMError::Case::incorrectKeySize;
  return false;
}

void rawDatagram(std::uint8_t channel, std::span<const std::uint8_t> key, std::span<const std::uint8_t> datagram) {
  std::vector<std::uint8_t> plaintext(7, 0xAA);
  try {
    const std::uint64_t sequence = ZYLPacketOpener::open(datagram, key, channel, plaintext);
    // Only a genuine datagram opens, and sealing its contents again gives it back.
    ZYL_FUZZ_CHECK(sequence != 0 && plaintext.size() + kSealedOverhead == datagram.size());
    const auto sealed = ZYLPacketSealer::seal(plaintext, key, channel, sequence);
    ZYL_FUZZ_CHECK(std::equal(sealed.begin(), sealed.end(), datagram.begin(), datagram.end()));
  } catch (const std::exception& error) {
    ZYL_FUZZ_CHECK(refusedAsExpected(error));
    ZYL_FUZZ_CHECK(plaintext.empty());
  }
}

// The window against the plain rule it implements: a sequence is taken once,
// never 0, never 1024 or more below the highest taken.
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

 private:
  std::set<std::uint64_t> taken_;
  std::uint64_t highest_ = 0;
};

void scriptedDatagrams(zyl::fuzz::FuzzInput& in) {
  ZYLReplayWindow window;
  WindowModel model;
  std::vector<std::uint8_t> plaintext;
  std::uint64_t sequence = in.u16() + 1;
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const std::uint8_t action = in.u8();
    const std::uint8_t channel = static_cast<std::uint8_t>(kFirstSealChannel + (action & 3));
    // Sequences move forward, jump far ahead, or step back into (or past) the window.
    switch ((action >> 2) & 3) {
      case 0: sequence += 1; break;
      case 1: sequence += in.u16(); break;
      case 2: sequence -= std::min<std::uint64_t>(sequence - 1, in.u16() % 2048); break;
      default: break;  // a replay of the same sequence
    }
    const auto message = in.take(in.u8() + 1);
    if (message.empty()) break;
    const std::vector<std::uint8_t> sealed = ZYLPacketSealer::seal(message, kKey, channel, sequence);
    std::vector<std::uint8_t> datagram = sealed;
    const std::uint8_t flips = (action >> 4) & 3;
    for (std::uint8_t i = 0; i < flips; ++i) {
      const std::size_t at = in.u16() % datagram.size();
      datagram[at] ^= in.u8();
    }
    // Two flips of one byte may cancel out.
    const bool changed = datagram != sealed;
    const std::uint8_t openAs = (action & 0x40) != 0 ? static_cast<std::uint8_t>(channel % 4 + 1) : channel;
    try {
      const std::uint64_t opened = ZYLPacketOpener::open(datagram, kKey, openAs, plaintext);
      ZYL_FUZZ_CHECK(!changed && openAs == channel);
      ZYL_FUZZ_CHECK(opened == sequence);
      ZYL_FUZZ_CHECK(std::equal(plaintext.begin(), plaintext.end(), message.begin(), message.end()));
      const bool expected = model.admits(opened);
      ZYL_FUZZ_CHECK(window.admits(opened) == expected);
      ZYL_FUZZ_CHECK(window.accept(opened) == expected);
      if (expected) model.record(opened);
      ZYL_FUZZ_CHECK(!window.admits(opened));
    } catch (const std::exception& error) {
      ZYL_FUZZ_CHECK(changed || openAs != channel);
      ZYL_FUZZ_CHECK(refusedAsExpected(error));
      ZYL_FUZZ_CHECK(plaintext.empty());
    }
  }
}

}  // namespace

ZYL_FUZZ_TARGET(packet_opener) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  switch (choice % 3) {
    case 0: rawDatagram(choice >> 2, kKey, in.rest()); break;
    case 1: {
      const auto key = in.take(in.u8() % 40);
      rawDatagram(static_cast<std::uint8_t>(1 + (choice >> 2) % 4), key, in.rest());
      break;
    }
    default: scriptedDatagrams(in); break;
  }
}
