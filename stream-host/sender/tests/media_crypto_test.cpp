/*
 * Holds the host's media encryption to the player's side: what ZYLPacketCipher seals must equal
 * the core sealer's output, and what the core sealer makes must open on the cipher. The cipher
 * tests use one fixed key, so plaintext, channel and sequence alone decide a datagram and it can
 * be compared byte for byte. A cipher carries state, its send counter and its replay window, so
 * the order of calls within a test matters. The session tests read the key out of the announced
 * security header, as a player would, and use it with the core sealer and opener.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/secure_random.hpp"
#include "stream-core/security/media_seal_core.hpp"
#include "stream-core/security/packet_opener.hpp"
#include "stream-core/security/packet_sealer.hpp"
#include "stream-host/sender/media_session_crypto.hpp"
#include "stream-host/sender/packet_cipher.hpp"
#include "stream-host/profile/protocol_error.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host {

// Reaches the send counter so that exhaustion can be tested without 2^64 seals.
struct PacketCipherTestAccess {
  // The value is the last sequence used, not the next one: after setting N, the next seal carries
  // N + 1.
  static void setSendSequence(ZYLPacketCipher& cipher, std::uint64_t value) { cipher.sendSequence_ = value; }
};

namespace {

using Bytes = std::vector<std::uint8_t>;

// The cast wraps past 255, so any size works; counting(16, 0xA0) gives 0xA0 to 0xAF.
Bytes counting(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

const Bytes kKey = counting(16, 0x00);
const Bytes kPlaintext = counting(16, 0xA0);

// A datagram as the player's sealer makes it: authentic under kKey.
Bytes sealedBy(std::uint8_t channel, std::uint64_t sequence, const Bytes& plaintext = kPlaintext) {
  return core::ZYLPacketSealer::seal(plaintext, kKey, channel, sequence);
}

// Any other exception type leaves this helper uncaught and fails the test through the framework,
// so both the type and the kind are checked.
template <typename Call>
void expectAuthenticationFailed(Call call, const std::string& what) {
  try {
    call();
    ADD_FAILURE() << what << ": no error";
  } catch (const ZYLProtocolError& error) {
    EXPECT_EQ(error.kind(), ZYLProtocolError::Case::authenticationFailed) << what;
    EXPECT_EQ(error.description(), "Kode TV tidak cocok") << what;
  }
}

TEST(PacketCipher, SealsFromSequenceOneLikeThePlayersSealer) {
  for (std::uint8_t channel = 1; channel <= 4; ++channel) {
    ZYLPacketCipher cipher(kKey, channel);
    // Whole datagrams are compared, so sealing must stay deterministic; a random nonce or padding
    // would break this even if the player could still open the result.
    EXPECT_EQ(cipher.seal(kPlaintext), sealedBy(channel, 1)) << int(channel);
    EXPECT_EQ(cipher.seal(kPlaintext), sealedBy(channel, 2)) << int(channel);
    EXPECT_EQ(cipher.sendSequence(), 2u);
  }
}

TEST(PacketCipher, RefusesBadKeyOrChannel) {
  const std::pair<const char*, std::pair<Bytes, std::uint8_t>> cases[] = {
      {"empty key", {Bytes{}, 1}}, {"15-byte key", {counting(15, 0), 1}}, {"17-byte key", {counting(17, 0), 1}},
      {"channel 0", {kKey, 0}},    {"channel 5", {kKey, 5}},
  };
  for (const auto& [what, arguments] : cases) {
    // The constructor itself must throw; a bad key or channel may not wait for the first seal to
    // show up.
    expectAuthenticationFailed([&] { ZYLPacketCipher(arguments.first, arguments.second); }, what);
  }
}

TEST(PacketCipher, RefusesOversizedPlaintextAndExhaustedSequence) {
  ZYLPacketCipher cipher(kKey, 1);
  // One byte over the limit. The refusal must come before the counter moves, or the sequence would
  // skip a number that was never sent.
  expectAuthenticationFailed([&] { cipher.seal(Bytes(65536, 0)); }, "65,536 bytes");
  EXPECT_EQ(cipher.sendSequence(), 0u);
  EXPECT_EQ(cipher.seal(Bytes(65535, 0)).size(), 65535u + 32);

  // One below the maximum, so exactly one more seal succeeds. It carries 2^64 - 1, which is eight
  // 0xFF bytes at offsets 8 to 15; the next would wrap to 0 and must throw with the counter left
  // where it is.
  PacketCipherTestAccess::setSendSequence(cipher, std::numeric_limits<std::uint64_t>::max() - 1);
  const Bytes last = cipher.seal(kPlaintext);
  EXPECT_EQ(Bytes(last.begin() + 8, last.begin() + 16), Bytes(8, 0xFF));
  expectAuthenticationFailed([&] { cipher.seal(kPlaintext); }, "exhausted");
  EXPECT_EQ(cipher.sendSequence(), std::numeric_limits<std::uint64_t>::max());
}

TEST(PacketCipher, EmptyPlaintextSealsToThirtyTwoBytesAndBack) {
  ZYLPacketCipher sender(kKey, 2);
  ZYLPacketCipher receiver(kKey, 2);
  const Bytes sealed = sender.seal(Bytes{});
  ASSERT_EQ(sealed.size(), 32u);
  const auto opened = receiver.open(sealed);
  // An empty optional means refused and an empty vector means an empty plaintext, so the two
  // checks here are not the same.
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
  EXPECT_EQ(receiver.highestReceived(), 1u);
}

TEST(PacketCipher, SealsAndOpensOnOneContext) {
  // One cipher context serves both directions; each switch must keep the key.
  ZYLPacketCipher cipher(kKey, 3);
  // Received sequences 7 and 8 must not leak into the send counter: the seals between them still
  // carry 1 and 2.
  EXPECT_EQ(cipher.open(sealedBy(3, 7)), kPlaintext);
  EXPECT_EQ(cipher.seal(kPlaintext), sealedBy(3, 1));
  EXPECT_EQ(cipher.open(sealedBy(3, 8)), kPlaintext);
  EXPECT_EQ(cipher.seal(kPlaintext), sealedBy(3, 2));
}

TEST(PacketCipher, RefusedDatagramsChangeNoState) {
  ZYLPacketCipher cipher(kKey, 3);
  ASSERT_TRUE(cipher.open(sealedBy(3, 5000)));

  // After 5000 the window reaches down to 5000 - 1023 = 3977, so 4000 is inside it and unseen.
  // Datagrams derived from this one are therefore refused for their own defect and not for age.
  const Bytes good = sealedBy(3, 4000);
  auto flipped = [&](std::size_t at) {
    Bytes bytes = good;
    bytes[at] ^= 0x01;
    return bytes;
  };
  // Bytes 8 to 15 hold the sequence, most significant byte first.
  Bytes sequenceZero = good;
  std::fill(sequenceZero.begin() + 8, sequenceZero.begin() + 16, 0);
  // The altered sequence byte turns 4000 (0x0FA0) into 4001 (0x0FA1), also unseen and inside the
  // window, so only authentication can refuse it.
  const std::pair<const char*, Bytes> cases[] = {
      {"31 bytes", Bytes(good.begin(), good.begin() + 31)},
      {"65,536 bytes", Bytes(65536, 0)},
      {"magic", flipped(0)},
      {"channel-4 datagram", sealedBy(4, 4000)},
      {"byte 5", flipped(5)},
      {"byte 7", flipped(7)},
      {"sequence 0", sequenceZero},
      {"top bit set", sealedBy(3, std::uint64_t{1} << 63)},
      {"largest sequence", sealedBy(3, std::numeric_limits<std::uint64_t>::max())},
      {"sequence byte", flipped(15)},
      {"ciphertext byte", flipped(20)},
      {"tag byte", flipped(good.size() - 1)},
      {"other key", core::ZYLPacketSealer::seal(kPlaintext, counting(16, 0x40), 3, 4000)},
      {"forged newer sequence", [] {
         // Newer than everything received: were the window moved before the tag is checked, its
         // lower edge would rise to 6000 - 1023 = 4977 and the genuine 4000 would be lost.
         Bytes bytes = sealedBy(3, 6000);
         bytes[bytes.size() - 1] ^= 0x80;
         return bytes;
       }()},
  };
  for (const auto& [what, datagram] : cases) {
    // Filled beforehand to show that a refusal clears the output, so a caller never reads
    // leftovers of an earlier datagram.
    Bytes plaintext{1, 2, 3};
    EXPECT_FALSE(cipher.open(datagram, plaintext)) << what;
    EXPECT_TRUE(plaintext.empty()) << what;
    EXPECT_EQ(cipher.highestReceived(), 5000u) << what;
  }
  // Neither the forged 4000 nor the forged 6000 took a slot.
  EXPECT_EQ(cipher.open(good), kPlaintext);
  EXPECT_EQ(cipher.open(sealedBy(3, 6000)), kPlaintext);
  EXPECT_EQ(cipher.highestReceived(), 6000u);
}

TEST(PacketCipher, ReplayWindowKeepsTheLast1024) {
  struct Step {
    std::uint64_t sequence;
    bool opened;
  };
  // The lowest sequence still accepted is highest - 1023: 1977 after 3000, and 3977 after 5000.
  // Below that edge a datagram is refused whether or not it was seen before.
  const std::pair<const char*, std::vector<Step>> cases[] = {
      {"repeat", {{5, true}, {5, false}}},
      {"edge after 3000", {{3000, true}, {1976, false}, {1977, true}, {1977, false}}},
      {"old although seen", {{1, true}, {2000, true}, {1, false}}},
      {"edge after 5000", {{5000, true}, {3977, true}, {3977, false}, {3976, false}}},
      {"out of order", {{10, true}, {7, true}, {9, true}, {8, true}, {7, false}, {11, true}}},
  };
  for (const auto& [what, steps] : cases) {
    ZYLPacketCipher cipher(kKey, 3);
    for (const auto& step : steps) {
      EXPECT_EQ(cipher.open(sealedBy(3, step.sequence)).has_value(), step.opened) << what << ": " << step.sequence;
    }
  }
}

TEST(MediaSessionCrypto, AnnouncesTheKeyThatOpensItsChannels) {
  // The flag changes only the header's fifth byte; with false the key is still announced and the
  // ciphers must still seal and open with it.
  for (bool encrypted : {false, true}) {
    ZYLMediaSessionCrypto crypto(encrypted);
    const auto& header = crypto.securityHeader();
    // Four letters, one flag byte and the 16-byte key.
    ASSERT_EQ(header.size(), 21u);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 5), (Bytes{'Z', 'K', 'E', 'Y', std::uint8_t(encrypted ? 1 : 0)}));
    EXPECT_EQ(crypto.encrypted(), encrypted);
    const Bytes key(header.begin() + 5, header.end());

    // Host to player: the player's opener reads what the host's ciphers seal.
    const std::pair<ZYLPacketCipher*, std::uint8_t> outgoing[] = {
        {&crypto.video, 1}, {&crypto.audio, 2}, {&crypto.feedback, 4}};
    // Pointers, because each cipher keeps its own counter; every one of them starts at sequence 1
    // although all share a key.
    for (const auto& [cipher, channel] : outgoing) {
      EXPECT_EQ(cipher->channel(), channel);
      const auto opened = core::ZYLPacketOpener::open(cipher->seal(kPlaintext), key, channel);
      EXPECT_EQ(opened.plaintext, kPlaintext);
      EXPECT_EQ(opened.sequence, 1u);
    }
    // Player to host: feedback sealed by the player opens on the input cipher.
    EXPECT_EQ(crypto.input.channel(), 3);
    EXPECT_EQ(crypto.input.open(core::ZYLPacketSealer::seal(kPlaintext, key, 3, 1)), kPlaintext);
    // Same key, but channel 4 against channel 3: a datagram the host sent must not be accepted
    // when it comes back as input.
    EXPECT_FALSE(crypto.input.open(crypto.feedback.seal(kPlaintext)));
  }
}

TEST(MediaSessionCrypto, EachSessionDrawsItsOwnKey) {
  ZYLMediaSessionCrypto first(true);
  ZYLMediaSessionCrypto second(true);
  EXPECT_NE(first.securityHeader(), second.securityHeader());
  // Channel 3 and sequence 1 would be acceptable to a fresh input cipher, so the differing key is
  // the only reason left to refuse.
  EXPECT_FALSE(second.input.open(core::ZYLPacketSealer::seal(
      kPlaintext, Bytes(first.securityHeader().begin() + 5, first.securityHeader().end()), 3, 1)));
}

TEST(MediaSessionCrypto, RandomFailureIsUnavailable) {
  // Must stay in scope while the constructor below runs, since that is where the key is drawn.
  platform::ScopedRandomFailure failing;
  try {
    ZYLMediaSessionCrypto crypto(true);
    ADD_FAILURE() << "made a key without randomness";
  } catch (const ZYLSecureControlError& error) {
    EXPECT_EQ(error, ZYLSecureControlError::unavailable("Gagal membuat kunci enkripsi media"));
    EXPECT_EQ(error.description(), "Gagal membuat kunci enkripsi media");
  }
}

}  // namespace
}  // namespace zyl::host
