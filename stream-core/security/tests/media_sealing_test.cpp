/*
 * Pins the bytes of a sealed media datagram and the rules for sealing, opening and accepting one.
 * A fixed table of datagrams serves as the reference: the stateless sealer and opener, a
 * MediaSealCore reused across steps, and every lane of a keyring must agree with it. A datagram is
 * a 16-byte header, the ciphertext and a 16-byte tag, so it is 32 bytes longer than its plaintext;
 * the header holds the channel in byte 4 and the big-endian sequence in bytes 8 to 15. The replay
 * window is tested apart from all this, on bare sequence numbers.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream-core/security/media_keyring.hpp"
#include "stream-core/security/media_seal_core.hpp"
#include "stream-core/security/packet_opener.hpp"
#include "stream-core/security/packet_sealer.hpp"
#include "stream-core/protocol/protocol_error.hpp"
#include "stream-core/security/replay_window.hpp"

namespace zyl::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits at a time; an odd digit at the end is dropped, so "5a4" gives the single byte
// 5a.
Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Values wrap modulo 256. A different start gives a key with no byte in common: counting(16, 0x80)
// is 80 to 8f, against 00 to 0f for kKey.
Bytes counting(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

const Bytes kKey = counting(16, 0x00);          // 00 01 .. 0f
const Bytes kPlaintext = counting(16, 0xA0);    // a0 a1 .. af

// Computed once with an independent AES-128-GCM implementation (Node's crypto)
// under key 00..0f with plaintext a0..af.
struct SealVector {
  std::uint8_t channel;
  std::uint64_t sequence;
  // The whole datagram in hex: 16 header, 16 ciphertext and 16 tag bytes make 96 digits.
  const char* sealed;
};
const SealVector kVectors[] = {
    {1, 1, "5a45435001000000000000000000000194c11f54a747cbe821f9894be8f11d33f171815bb06704f8debee5d0ce050379"},
    {1, 2, "5a45435001000000000000000000000241f145b189d7242b2f9503e5399432b852cc5ff25d4c896aff35f9f312c9cc84"},
    {2, 1, "5a454350020000000000000000000001941756f5cee193a80b25ec795a48ae7715b4de911a7a6f4d9dc9dfaac370edeb"},
    {2, 2, "5a454350020000000000000000000002030535e03b6aa45eb79be6138f703ca941849e40966105c0a016236456227e51"},
    {3, 1, "5a45435003000000000000000000000178384943c1ae6a8a40e5a4b621ec88cb92b4f44dbfdecec4570cc6bd8aaf3524"},
    {3, 2, "5a4543500300000000000000000000023c07d99cdf3d664f962ceb62da44030bf695e8132aed4285bd245143d66efda1"},
    {4, 1, "5a4543500400000000000000000000014874031f2b42a986e1cf7331bee2051dfdcfd356e337a5d5fb4d7dd4c6300e87"},
    {4, 2, "5a454350040000000000000000000002c964e233df6bd0350f527b20995b19e4b1cdbc119628532de0298399f3fa08ed"},
};

// Passes only when the call throws a ZYLProtocolError of the expected kind. ADD_FAILURE records a
// missing error without leaving the function, so a loop over cases goes on to the next row; an
// exception of an unrelated type escapes and fails the whole test.
template <typename Call>
void expectProtocolError(Call call, ZYLProtocolError::Case expected, const std::string& what) {
  try {
    call();
    ADD_FAILURE() << what << ": no error";
  } catch (const ZYLProtocolError& error) {
    EXPECT_EQ(error.kind(), expected) << what;
  }
}

template <typename Call>
void expectCipherError(Call call, AESGCMError::Case expected, const std::string& what) {
  try {
    call();
    ADD_FAILURE() << what << ": no error";
  } catch (const AESGCMError& error) {
    EXPECT_EQ(error.kind(), expected) << what;
  }
}

TEST(MediaSealVectors, SealerAndOpenerMatchTheIndependentCipher) {
  for (const auto& vector : kVectors) {
    const Bytes expected = fromHex(vector.sealed);
    // Equality with fixed bytes means that sealing has no random part: the same arguments give the
    // same datagram. What GCM needs to be unique per message must therefore come from the
    // arguments, so a caller must not reuse a sequence on one channel under one key.
    EXPECT_EQ(ZYLPacketSealer::seal(kPlaintext, kKey, vector.channel, vector.sequence), expected)
        << "channel " << int(vector.channel) << " sequence " << vector.sequence;
    const auto opened = ZYLPacketOpener::open(expected, kKey, vector.channel);
    EXPECT_EQ(opened.plaintext, kPlaintext);
    EXPECT_EQ(opened.sequence, vector.sequence);
  }
}

TEST(MediaSealVectors, OneByteOnChannelThree) {
  const Bytes sealed = ZYLPacketSealer::seal(Bytes{0x42}, kKey, 3, 1);
  EXPECT_EQ(sealed, fromHex("5a4543500300000000000000000000019acd5b990e3c03a17407d3082316264295"));
  // One plaintext byte plus 32 bytes of overhead.
  ASSERT_EQ(sealed.size(), 33u);
  EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + 16), fromHex("5a454350030000000000000000000001"));
}

TEST(MediaSealVectors, EveryCallUsesTheKeyItIsGiven) {
  const Bytes otherKey = counting(16, 0x80);
  const Bytes expected = fromHex(kVectors[0].sealed);
  // The two keys alternate through the seals and opens below, so key state left over from an
  // earlier call would show up as a wrong datagram or a failed open.
  const Bytes underOther = ZYLPacketSealer::seal(kPlaintext, otherKey, 1, 1);
  EXPECT_NE(underOther, expected);
  EXPECT_EQ(ZYLPacketSealer::seal(kPlaintext, kKey, 1, 1), expected);
  expectCipherError([&] { ZYLPacketOpener::open(underOther, kKey, 1); }, AESGCMError::Case::authenticationFailure,
                    "opened under the wrong key");
  EXPECT_EQ(ZYLPacketOpener::open(underOther, otherKey, 1).plaintext, kPlaintext);
  EXPECT_EQ(ZYLPacketOpener::open(expected, kKey, 1).plaintext, kPlaintext);
}

TEST(PacketSealer, RefusesOutOfRangeArguments) {
  const Bytes largest(65535, 0x11);
  // The upper ends of three ranges at once: 65,535 plaintext bytes, channel 4 and the highest
  // 64-bit sequence are all accepted.
  EXPECT_EQ(ZYLPacketSealer::seal(largest, kKey, 4, std::numeric_limits<std::uint64_t>::max()).size(), 65535u + 32);

  struct Case {
    const char* what;
    Bytes plaintext;
    Bytes key;
    std::uint8_t channel;
    std::uint64_t sequence;
  };
  // Each row breaks one rule and keeps the other arguments valid. The sealer reports a wrong key
  // length as invalidValue like the rest, whereas the opener has a separate incorrectKeySize error
  // for it.
  const Case cases[] = {
      {"empty plaintext", {}, kKey, 1, 1},
      {"65,536-byte plaintext", Bytes(65536, 0x11), kKey, 1, 1},
      {"15-byte key", kPlaintext, counting(15, 0), 1, 1},
      {"32-byte key", kPlaintext, counting(32, 0), 1, 1},
      {"channel 0", kPlaintext, kKey, 0, 1},
      {"channel 5", kPlaintext, kKey, 5, 1},
      {"sequence 0", kPlaintext, kKey, 1, 0},
  };
  for (const auto& c : cases) {
    // Starts out filled, so that an empty result proves the refusal cleared the caller's buffer.
    Bytes sealed{1, 2, 3};
    expectProtocolError([&] { ZYLPacketSealer::seal(c.plaintext, c.key, c.channel, c.sequence, sealed); },
                        ZYLProtocolError::Case::invalidValue, c.what);
    EXPECT_TRUE(sealed.empty()) << c.what;
  }
}

TEST(PacketOpener, RefusesBadFramingBeforeTheCipher) {
  const Bytes good = fromHex(kVectors[4].sealed);  // channel 3, sequence 1
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // Sequence 1 has only its last byte set, so clearing byte 15 makes the whole sequence 0.
  Bytes sequenceZero = good;
  sequenceZero[15] = 0;
  struct Case {
    const char* what;
    Bytes datagram;
  };
  // 31 bytes is one short of header plus tag. Channel 4 is a valid channel in itself; it is
  // refused because the caller asked for channel 3.
  const Case cases[] = {
      {"31 bytes", Bytes(good.begin(), good.begin() + 31)},
      {"65,536 bytes", Bytes(65536, 0)},
      {"magic", changed(0, 'X')},
      {"channel 4 for a channel-3 opener", changed(4, 4)},
      {"byte 5", changed(5, 1)},
      {"byte 6", changed(6, 1)},
      {"byte 7", changed(7, 1)},
      {"sequence 0", sequenceZero},
  };
  for (const auto& c : cases) {
    expectProtocolError([&] { ZYLPacketOpener::open(c.datagram, kKey, 3); }, ZYLProtocolError::Case::invalidMediaDatagram,
                        c.what);
  }
  // Framing is judged before the key.
  expectProtocolError([&] { ZYLPacketOpener::open(changed(0, 'X'), counting(15, 0), 3); },
                      ZYLProtocolError::Case::invalidMediaDatagram, "framing before key");
  Bytes plaintext{9, 9};
  // The framing is good here, so the key length is what gets reported, and the output is cleared
  // as it is for other failures.
  expectCipherError([&] { ZYLPacketOpener::open(good, counting(15, 0), 3, plaintext); },
                    AESGCMError::Case::incorrectKeySize, "15-byte key");
  EXPECT_TRUE(plaintext.empty());
}

TEST(PacketOpener, AnyChangedSequenceCiphertextOrTagByteFailsAuthentication) {
  const Bytes good = fromHex(kVectors[4].sealed);
  // Offsets 8 and 15 are the ends of the sequence, 16, 24 and 31 lie in the ciphertext, and 32 and
  // 47 are the ends of the tag. A changed sequence still passes the framing checks, so only the
  // authentication can catch it.
  for (std::size_t at : {8u, 15u, 16u, 24u, 31u, 32u, 47u}) {
    Bytes bytes = good;
    bytes[at] ^= 0x02;  // sequence 1 becomes 3, never 0
    Bytes plaintext{9, 9};
    expectCipherError([&] { ZYLPacketOpener::open(bytes, kKey, 3, plaintext); },
                      AESGCMError::Case::authenticationFailure, "byte " + std::to_string(at));
    EXPECT_TRUE(plaintext.empty()) << "unverified plaintext left at byte " << at;
  }
}

TEST(PacketOpener, EmptyCiphertextIsOpenedByTheGcmCheck) {
  // 32 bytes pass the framing; an empty plaintext is then authentic or not.
  const Bytes sealedEmpty = fromHex("5a454350010000000000000000000001716fa70d027580c8934937a87e11ba94");
  // ZYLPacketSealer refuses an empty plaintext, so this datagram is given as fixed bytes; the
  // opener accepts it because its tag verifies.
  const auto opened = ZYLPacketOpener::open(sealedEmpty, kKey, 1);
  EXPECT_TRUE(opened.plaintext.empty());
  EXPECT_EQ(opened.sequence, 1u);
}

// One core keeps cipher state between datagrams: whatever came before (a
// failed tag, another channel, a seal, a new key), each open gives exactly
// the stateless result.
TEST(MediaSealCore, EachOpenDependsOnlyOnItsDatagramAndTheCurrentKey) {
  // What is done to the shared core just before a step's open, to leave state behind that the open
  // must not depend on.
  enum class Before { nothing, tamperedOpen, seal, otherKey, keyBack };
  struct Step {
    Before before;
    std::size_t vector;
    bool opens;
  };
  // The order matters, since one core runs through all rows. Vector 0 opens at the first and
  // fourth steps, so the core does not refuse repeats; it fails at the seventh, under the other
  // key; and the eighth opens vector 2 once the first key is back.
  const Step steps[] = {
      {Before::nothing, 0, true},       {Before::tamperedOpen, 1, true}, {Before::nothing, 6, true},
      {Before::nothing, 0, true},       {Before::seal, 3, true},         {Before::tamperedOpen, 3, true},
      {Before::otherKey, 0, false},     {Before::keyBack, 2, true},      {Before::nothing, 2, true},
      {Before::nothing, 7, true},
  };
  MediaSealCore core(kKey);
  for (std::size_t index = 0; index < std::size(steps); ++index) {
    const auto& step = steps[index];
    const Bytes datagram = fromHex(kVectors[step.vector].sealed);
    // The core writes into a buffer the caller has already sized: 48 datagram bytes less the
    // overhead leave 16.
    Bytes scratch(datagram.size() - kSealedOverhead);
    switch (step.before) {
      case Before::nothing: break;
      case Before::tamperedOpen: {
        Bytes tampered = datagram;
        // Flips one bit in the last tag byte, so the core runs into a failed authentication before
        // the real open.
        tampered.back() ^= 1;
        EXPECT_FALSE(core.open(tampered, scratch)) << "step " << index;
        break;
      }
      case Before::seal: {
        Bytes out(kPlaintext.size() + kSealedOverhead);
        // Channel 2 with sequence 9 is in no vector, so the seal leaves the core set up for a
        // message other than the one opened next.
        ASSERT_TRUE(core.seal(kPlaintext, 2, 9, out));
        break;
      }
      case Before::otherKey: core.rekey(counting(16, 0x80)); break;
      case Before::keyBack: core.rekey(kKey); break;
    }
    // The 0xEE filling tells a wiped buffer from an untouched one: a refused open must leave 16
    // zero bytes, neither this filling nor unverified plaintext.
    Bytes plaintext(datagram.size() - kSealedOverhead, 0xEE);
    EXPECT_EQ(core.open(datagram, plaintext), step.opens) << "step " << index;
    EXPECT_EQ(plaintext, step.opens ? kPlaintext : Bytes(kPlaintext.size(), 0)) << "step " << index;
  }
}

TEST(MediaKeyring, EachLaneOpensAndSealsLikeTheStatelessFunctionsUntilWiped) {
  using Lane = ZYLMediaKeyring::Lane;
  // The count is shared by all keyrings in the process, so the checks compare with the value found
  // at the start instead of assuming 0.
  const std::size_t before = ZYLMediaKeyring::keyedCount();
  const auto keyring = ZYLMediaKeyring::create(kKey);
  EXPECT_EQ(ZYLMediaKeyring::keyedCount(), before + 1);
  for (const auto& vector : kVectors) {
    const Bytes expected = fromHex(vector.sealed);
    // Lanes and channels are independent: each of the three lanes handles vectors of all four
    // channels. Each datagram is also opened twice per lane, so the keyring itself does not refuse
    // replays.
    for (const Lane lane : {Lane::video, Lane::audio, Lane::feedback}) {
      Bytes sealed;
      keyring->seal(lane, kPlaintext, vector.channel, vector.sequence, sealed);
      EXPECT_EQ(sealed, expected);
      Bytes plaintext;
      EXPECT_EQ(keyring->open(lane, expected, vector.channel, plaintext), vector.sequence);
      EXPECT_EQ(plaintext, kPlaintext);
      // A copy, because openInPlace decrypts inside the buffer it is given.
      Bytes inPlace = expected;
      const auto opened = keyring->openInPlace(lane, inPlace, vector.channel);
      ASSERT_TRUE(opened);
      EXPECT_EQ(opened->sequence, vector.sequence);
      EXPECT_EQ(Bytes(opened->plaintext.begin(), opened->plaintext.end()), kPlaintext);
      // The plaintext is a view into the caller's buffer, just after the 16-byte header, so it
      // lasts only as long as that buffer does.
      EXPECT_EQ(opened->plaintext.data(), inPlace.data() + 16);
    }
  }
  Bytes tampered = fromHex(kVectors[0].sealed);
  // Byte 20 is in the ciphertext. openInPlace reports a bad tag or a wrong channel with an empty
  // result, where open throws.
  tampered[20] ^= 1;
  EXPECT_FALSE(keyring->openInPlace(Lane::video, tampered, 1));
  Bytes onChannelOne = fromHex(kVectors[0].sealed);
  EXPECT_FALSE(keyring->openInPlace(Lane::video, onChannelOne, 2)) << "another channel";

  // Wiping drops the key but leaves the object usable: later open and seal calls throw
  // incorrectKeySize, and openInPlace returns an empty result.
  keyring->wipe();
  EXPECT_FALSE(keyring->keyed());
  EXPECT_EQ(ZYLMediaKeyring::keyedCount(), before);
  Bytes out{1};
  expectCipherError([&] { keyring->open(Lane::video, fromHex(kVectors[0].sealed), 1, out); },
                    AESGCMError::Case::incorrectKeySize, "opened after the wipe");
  EXPECT_TRUE(out.empty());
  expectCipherError([&] { keyring->seal(Lane::feedback, kPlaintext, 3, 1, out); }, AESGCMError::Case::incorrectKeySize,
                    "sealed after the wipe");
  Bytes sealed = fromHex(kVectors[0].sealed);
  EXPECT_FALSE(keyring->openInPlace(Lane::audio, sealed, 1));
  expectCipherError([&] { ZYLMediaKeyring::create(counting(15, 0)); }, AESGCMError::Case::incorrectKeySize,
                    "15-byte key");
}

TEST(ReplayWindow, AcceptsEachRecentSequenceOnce) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Step {
    std::uint64_t sequence;
    bool accepted;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // The window spans 1024 sequences ending at the highest accepted one. After 3000 the oldest
  // still allowed is 3000 - 1023 = 1977, and 1976 is too old even though it was never seen.
  // Sequences 100 and 1124 are exactly 1024 apart: accepting 1124 pushes 100 out but must not make
  // 101 or 1123 look used. At the top of the range, adding to a sequence would wrap round to small
  // numbers, and the same edge must still hold.
  const Case cases[] = {
      {"repeat", {{5, true}, {5, false}}},
      {"edge after 3000", {{3000, true}, {1976, false}, {1977, true}, {1977, false}}},
      {"old although seen", {{1, true}, {2000, true}, {1, false}}},
      {"zero", {{0, false}, {1, true}, {0, false}}},
      {"edge after 5000", {{5000, true}, {3977, true}, {3977, false}, {3976, false}}},
      {"out of order", {{10, true}, {7, true}, {9, true}, {8, true}, {7, false}, {11, true}, {9, false}}},
      {"same slot one window apart", {{100, true}, {1124, true}, {100, false}, {101, true}, {1123, true}}},
      {"top of the range", {{kMax, true}, {kMax, false}, {kMax - 1023, true}, {kMax - 1024, false}}},
  };
  for (const auto& c : cases) {
    // A new window per case; within a case, each step depends on the ones before it.
    ZYLReplayWindow window;
    for (const auto& step : c.steps) {
      EXPECT_EQ(window.accept(step.sequence), step.accepted) << c.what << ": " << step.sequence;
    }
  }
}

TEST(ReplayWindow, AdmitsWithoutRecording) {
  ZYLReplayWindow window;
  EXPECT_TRUE(window.accept(3000));
  // Asked twice on purpose: had the first call recorded 2999, the second would be refused.
  EXPECT_TRUE(window.admits(2999));
  EXPECT_TRUE(window.admits(2999));
  EXPECT_EQ(window.highest(), 3000u);
  EXPECT_TRUE(window.admits(4000));
  EXPECT_EQ(window.highest(), 3000u);
  // 1977 is the oldest sequence allowed after 3000. Had asking about 4000 moved the window, the
  // edge would now be 2977 and this would fail.
  EXPECT_TRUE(window.admits(1977));
}

}  // namespace
}  // namespace zyl::core
