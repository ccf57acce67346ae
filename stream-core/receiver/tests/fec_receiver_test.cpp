/*
 * Feeds hand-built datagrams and parity envelopes to the receiver and checks what it delivers,
 * which blocks it keeps open and which block numbers it remembers as finished. sendBlock plays the
 * sender; the fixture's receive passes one payload at a time and returns the datagrams that
 * payload released. Time comes from the fixture's test clock, so expiry is checked to the
 * millisecond. Expiry shows up when a later valid envelope arrives, which is why tests send an
 * unrelated block after advancing the clock. The last two tests call the recovery function
 * directly, without a receiver.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "fec/forward_error_correction.hpp"
#include "fec/parity_envelope.hpp"
#include "platform/clock.hpp"
#include "stream-core/receiver/fec_receiver.hpp"
#include "stream-core/receiver/fec_recovery.hpp"
#include "stream-core/protocol/tests/support/protocol_test_support.hpp"

namespace zyl::core {
namespace {

using namespace std::chrono_literals;
using test::protocolErrorOf;

constexpr std::uint64_t kToken = 0x1122334455667788;
constexpr int kShardSize = 200;

// A ZMD2 datagram whose payload is `length` bytes of `fill`.
Bytes mediaDatagram(ZYLMediaStream stream, std::uint32_t sequence, std::size_t length, std::uint8_t fill,
                    std::uint64_t token = kToken) {
  // The fixed header is 40 bytes, big-endian: token at 8 to 15, sequence at 16 to 19, payload
  // length at 36 and 37. Tests below patch these offsets by hand, so the order of the appends
  // matters.
  Bytes out;
  appendMagic(out, "ZMD2");
  appendU8(out, 2);
  appendU8(out, static_cast<std::uint8_t>(stream));
  appendU16(out, 0);
  appendU64(out, token);
  appendU32(out, sequence);
  appendU32(out, 7);     // frame
  appendU64(out, 1000);  // timestamp
  appendU16(out, 0);
  appendU16(out, 1);
  appendU16(out, static_cast<std::uint16_t>(length));
  appendU16(out, stream == ZYLMediaStream::audio ? 480 : 0);
  out.insert(out.end(), length, fill);
  return out;
}

// One block as a sender produces it: data shards of varying length, parity
// over the zero-padded data, each shard in its envelope.
struct SentBlock {
  std::vector<Bytes> datagrams;
  // The position is the shard index: in a block of 4 + 2, entries 4 and 5 are the parity.
  std::vector<Bytes> envelopes;  // data first, then parity
};

// Sequences are number * 100 + i, so block 5 carries 500, 501 and so on, and a test can tell from
// a sequence which shard came out.
SentBlock sendBlock(std::uint32_t number, int dataCount, int parityCount,
                    ZYLMediaStream stream = ZYLMediaStream::video, int shardSize = kShardSize) {
  SentBlock block;
  std::vector<Bytes> padded;
  for (int i = 0; i < dataCount; ++i) {
    // With 200-byte shards the whole datagrams measure 200, 187, 174 and 161 bytes for i = 0 to 3:
    // shard 0 fills its shard, the others need padding.
    const std::size_t payload = static_cast<std::size_t>(shardSize) - 40 - static_cast<std::size_t>(i * 13 % 50);
    block.datagrams.push_back(
        mediaDatagram(stream, number * 100 + static_cast<std::uint32_t>(i), payload, static_cast<std::uint8_t>(i + 1)));
    padded.push_back(block.datagrams.back());
    // Parity needs shards of equal length. The padding goes into this copy alone; the envelope
    // carries the data shard at its real length.
    padded.back().resize(static_cast<std::size_t>(shardSize), 0);
  }
  const auto parity = fec::ZYLForwardErrorCorrection::encode(padded, parityCount);
  for (int k = 0; k < dataCount + parityCount; ++k) {
    const Bytes& shard = k < dataCount ? block.datagrams[k] : parity[static_cast<std::size_t>(k - dataCount)];
    Bytes out(32 + shard.size());
    const auto length = fec::wrapParityEnvelope({.stream = static_cast<int>(stream),
                                                 .sessionToken = kToken,
                                                 .block = number,
                                                 .dataCount = dataCount,
                                                 .parityCount = parityCount,
                                                 .index = k,
                                                 .shardSize = shardSize},
                                                shard, out);
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_GT(length, 0);
    out.resize(static_cast<std::size_t>(length));
    block.envelopes.push_back(out);
  }
  return block;
}

// Keeps the delivery order, so comparing against a list checks the order too.
std::vector<std::uint32_t> sequences(const std::vector<ZYLMediaDatagram>& datagrams) {
  std::vector<std::uint32_t> out;
  for (const auto& d : datagrams) out.push_back(d.packetSequence);
  return out;
}

class FECReceiverTest : public ::testing::Test {
 protected:
  std::vector<ZYLMediaDatagram> receive(const Bytes& payload) {
    return receiver.mediaPackets(payload, kToken, ZYLMediaStream::video);
  }

  // Declared before the receiver, so the test clock is in place when the receiver is built and
  // outlives it.
  platform::ScopedTestClock clock;
  ZYLFECReceiver receiver;
};

TEST_F(FECReceiverTest, BareDatagramPassesStraightThrough) {
  const Bytes bare = mediaDatagram(ZYLMediaStream::video, 9, 100, 0xAB);
  const auto result = receive(bare);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0], ZYLMediaDatagram::parse(bare, kToken));
  EXPECT_TRUE(receiver.blocks().empty());
  EXPECT_TRUE(receiver.finishedBlocks().empty());
  // The fixture asks for video, so a well-formed audio datagram is an error here rather than an
  // empty result.
  EXPECT_EQ(protocolErrorOf([&] { receive(mediaDatagram(ZYLMediaStream::audio, 9, 100, 0xAB)); }),
            ZYLProtocolError::Case::invalidMediaDatagram);
}

TEST_F(FECReceiverTest, SingleShardBlockIsDeliveredAndFinishedAtOnce) {
  const SentBlock block = sendBlock(1, 1, 0);
  const auto result = receive(block.envelopes[0]);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0], ZYLMediaDatagram::parse(block.datagrams[0], kToken));
  EXPECT_TRUE(receiver.blocks().empty());
  EXPECT_TRUE(receiver.finishedBlocks().contains(1));
}

TEST_F(FECReceiverTest, SecondParityRebuildsTwoLostShardsInOrder) {
  // A finished block leaves full parity buffers behind for reuse; their old
  // bytes must not survive in the zero padding of shorter shards.
  const SentBlock earlier = sendBlock(4, 4, 2);
  // Both parity shards go in first so that the block holds them. Data 0 and 1 then bring it to
  // four shards, enough to rebuild 2 and 3 before those arrive.
  for (int k : {4, 5, 0, 1, 2, 3}) receive(earlier.envelopes[k]);
  ASSERT_TRUE(receiver.finishedBlocks().contains(4));

  const SentBlock block = sendBlock(5, 4, 2);
  EXPECT_EQ(sequences(receive(block.envelopes[0])), std::vector<std::uint32_t>{500});
  EXPECT_EQ(sequences(receive(block.envelopes[2])), std::vector<std::uint32_t>{502});
  // Three of the four needed shards are in, and one parity cannot replace two data shards, so
  // nothing comes out until the next envelope.
  EXPECT_TRUE(receive(block.envelopes[4]).empty());
  const auto rebuilt = receive(block.envelopes[5]);
  ASSERT_EQ(sequences(rebuilt), (std::vector<std::uint32_t>{501, 503}));
  // The rebuilt shard is padded to 200 bytes, yet must equal the parsed 187-byte datagram: the
  // padding does not reach the payload.
  EXPECT_EQ(rebuilt[0], ZYLMediaDatagram::parse(block.datagrams[1], kToken));
  EXPECT_EQ(rebuilt[1], ZYLMediaDatagram::parse(block.datagrams[3], kToken));
  EXPECT_FALSE(receiver.blocks().contains(5));
  EXPECT_TRUE(receiver.finishedBlocks().contains(5));
}

// One data and two parity shards make three where four are needed, so this block can only wait. It
// is kept at 249 ms and gone at 250 ms.
TEST_F(FECReceiverTest, UnrecoverableBlockExpires) {
  const SentBlock block = sendBlock(6, 4, 2);
  receive(block.envelopes[0]);
  EXPECT_TRUE(receive(block.envelopes[4]).empty());
  EXPECT_TRUE(receive(block.envelopes[5]).empty());
  clock.advance(249ms);
  // An unrelated block number makes the receiver look for expired blocks without adding a shard to
  // block 6.
  receive(sendBlock(7, 2, 1).envelopes[0]);
  EXPECT_TRUE(receiver.blocks().contains(6));
  clock.advance(1ms);
  receive(sendBlock(8, 2, 1).envelopes[0]);
  EXPECT_FALSE(receiver.blocks().contains(6));
  EXPECT_TRUE(receiver.blocks().contains(8));
}

TEST_F(FECReceiverTest, AFloodOfFreshBlocksStaysWithinTheBoundAndARealBlockStillRecovers) {
  // What an on-path sender that knows the clear token can send: one tiny
  // envelope per block number, each opening the largest block there is.
  Bytes envelope(33, 0);
  std::memcpy(envelope.data(), "ZFE3", 4);
  envelope[4] = 3;
  envelope[5] = 1;
  // Big-endian, like every number in the envelope: i = 0 writes 0x11 and i = 7 writes 0x88.
  for (int i = 0; i < 8; ++i) envelope[8 + i] = static_cast<std::uint8_t>(kToken >> (56 - 8 * i));
  const auto put16 = [&](std::size_t at, std::uint16_t value) {
    envelope[at] = static_cast<std::uint8_t>(value >> 8);
    envelope[at + 1] = static_cast<std::uint8_t>(value);
  };
  // 32 + 82 gives 114 shards, indices 0 to 113. At 1368 bytes each, a block with all of them would
  // take 155,952 bytes.
  put16(20, 32);    // data shards
  put16(22, 82);    // parity shards
  put16(24, 113);   // the last parity shard
  put16(26, 1368);  // shard size
  std::size_t mostHeld = 0;
  // The clock is not advanced during these million blocks, so old ones have to go because of the
  // byte bound and not because of their age.
  for (std::uint32_t number = 1'000; number < 1'001'000; ++number) {
    for (int i = 0; i < 4; ++i) envelope[16 + i] = static_cast<std::uint8_t>(number >> (24 - 8 * i));
    EXPECT_TRUE(receive(envelope).empty());
    // Sampled after each envelope, so a brief overshoot would be seen as well.
    mostHeld = std::max(mostHeld, receiver.heldBytes());
  }
  EXPECT_LE(mostHeld, ZYLFECReceiver::maximumHeldBytes);
  EXPECT_GT(mostHeld, ZYLFECReceiver::maximumHeldBytes / 2) << "the flood reached the bound";
  EXPECT_TRUE(receiver.blocks().contains(1'000'999)) << "the newest blocks stay";
  EXPECT_FALSE(receiver.blocks().contains(1'000)) << "the oldest went first";

  // Number 7 is lower than all the flooded numbers and must still get a block: three data shards
  // and one parity give back 701.
  const SentBlock block = sendBlock(7, 4, 2);
  for (int k : {0, 2, 3}) receive(block.envelopes[k]);
  const auto rebuilt = receive(block.envelopes[4]);
  ASSERT_EQ(sequences(rebuilt), std::vector<std::uint32_t>{701});
  EXPECT_EQ(rebuilt[0], ZYLMediaDatagram::parse(block.datagrams[1], kToken));

  // Once everything has expired, only the buffers kept for reuse are held.
  clock.advance(1s);
  // A block of one shard finishes at once, so it triggers the expiry without staying open itself.
  receive(sendBlock(8, 1, 0).envelopes[0]);
  EXPECT_TRUE(receiver.blocks().empty());
  EXPECT_LT(receiver.heldBytes(), std::size_t{1} << 20);
}

TEST_F(FECReceiverTest, DuplicateAndMismatchedEnvelopesAreIgnored) {
  const SentBlock block = sendBlock(9, 4, 2);
  ASSERT_EQ(receive(block.envelopes[1]).size(), 1u);
  EXPECT_TRUE(receive(block.envelopes[1]).empty());
  // A copy, because the block inside the receiver could change with the next envelope.
  const ZYLFECBlock before = receiver.blocks().at(9);
  // Each differs from the open block in one property: data count, parity count or shard size. They
  // send shard 0, which the open block still lacks, so they cannot be turned away as mere
  // duplicates.
  const SentBlock others[] = {sendBlock(9, 3, 2), sendBlock(9, 4, 3), sendBlock(9, 4, 2, ZYLMediaStream::video, 300)};
  for (const SentBlock& other : others) {
    EXPECT_TRUE(receive(other.envelopes[0]).empty());
  }
  const ZYLFECBlock after = receiver.blocks().at(9);
  EXPECT_EQ(after.shards, before.shards);
  EXPECT_EQ(after.delivered, before.delivered);
}

// Block 11 finishes with its two data shards. Its parity is refused at 499 ms, while at 500 ms the
// number counts as new again.
TEST_F(FECReceiverTest, FinishedBlockNumberIsRefusedForHalfASecond) {
  const SentBlock block = sendBlock(11, 2, 1);
  receive(block.envelopes[0]);
  receive(block.envelopes[1]);
  clock.advance(499ms);
  EXPECT_TRUE(receive(block.envelopes[2]).empty());
  EXPECT_FALSE(receiver.blocks().contains(11));
  clock.advance(1ms);
  // The result is empty in both cases, as a lone parity delivers nothing; the block list is what
  // tells refusal from acceptance.
  EXPECT_TRUE(receive(block.envelopes[2]).empty());
  EXPECT_TRUE(receiver.blocks().contains(11)) << "a late parity opens a new block";
  EXPECT_FALSE(receiver.finishedBlocks().contains(11));
  clock.advance(250ms);
  receive(sendBlock(12, 2, 1).envelopes[0]);
  EXPECT_FALSE(receiver.blocks().contains(11));
}

TEST_F(FECReceiverTest, InnerLengthBeyondTheShardIsNeverDelivered) {
  SentBlock block = sendBlock(13, 2, 1);
  // Payload length field of data shard 1 claims more than the shard holds.
  block.envelopes[1][32 + 36] = 0x01;
  // The field now reads 0x0100 = 256, while a 200-byte shard has room for 160 bytes after the
  // 40-byte header.
  block.envelopes[1][32 + 37] = 0x00;
  EXPECT_EQ(receive(block.envelopes[0]).size(), 1u);
  EXPECT_TRUE(receive(block.envelopes[1]).empty());
  // The parity was computed from the unpatched data and could rebuild shard 1 if its place were
  // empty. The bad shard keeps the place, so nothing comes out and the block stays unfinished.
  EXPECT_TRUE(receive(block.envelopes[2]).empty());
  EXPECT_TRUE(receiver.blocks().contains(13));
  EXPECT_FALSE(receiver.finishedBlocks().contains(13));
}

TEST_F(FECReceiverTest, InnerParseFailureLeavesTheBlockAsItWas) {
  // Data shard 1 carries another session's token; parity rebuilds it.
  const SentBlock good = sendBlock(14, 2, 1);
  std::vector<Bytes> padded = good.datagrams;
  // The parity envelope below carries the right token, so it passes the outer checks; the error
  // appears when the rebuilt datagram is parsed.
  padded[1] = mediaDatagram(ZYLMediaStream::video, 1401, 100, 0x33, kToken + 1);
  for (auto& shard : padded) shard.resize(kShardSize, 0);
  const auto parity = fec::ZYLForwardErrorCorrection::encode(padded, 1);
  Bytes parityEnvelope(32 + kShardSize);
  parityEnvelope.resize(static_cast<std::size_t>(fec::wrapParityEnvelope(
      {.stream = 1, .sessionToken = kToken, .block = 14, .dataCount = 2, .parityCount = 1, .index = 2,
       .shardSize = kShardSize},
      parity[0], parityEnvelope)));

  ASSERT_EQ(receive(good.envelopes[0]).size(), 1u);
  const ZYLFECBlock before = receiver.blocks().at(14);
  EXPECT_EQ(protocolErrorOf([&] { receive(parityEnvelope); }), ZYLProtocolError::Case::invalidMediaDatagram);
  const ZYLFECBlock after = receiver.blocks().at(14);
  EXPECT_EQ(after.shards, before.shards);
  EXPECT_EQ(after.delivered, before.delivered);

  // A new block whose first shard fails leaves no block behind.
  Bytes foreign = sendBlock(15, 2, 1).envelopes[0];
  // Byte 8 of the inner datagram is the first byte of its token; the envelope's own token stays
  // right.
  foreign[32 + 8] ^= 0xFF;
  EXPECT_EQ(protocolErrorOf([&] { receive(foreign); }), ZYLProtocolError::Case::invalidMediaDatagram);
  EXPECT_FALSE(receiver.blocks().contains(15));
  // The real shard still completes the block afterwards.
  EXPECT_EQ(sequences(receive(good.envelopes[1])), std::vector<std::uint32_t>{1401});
}

TEST_F(FECReceiverTest, MalformedEnvelopesFailAndChangeNothing) {
  const SentBlock open = sendBlock(20, 4, 2);
  receive(open.envelopes[0]);
  // 300 ms is past the 250 ms limit, so block 20 would go as soon as the receiver ran its expiry.
  clock.advance(300ms);  // the open block is due, but no valid envelope came yet

  const Bytes valid = sendBlock(21, 4, 2).envelopes[0];
  // Works on a copy, so each case has just the one defect.
  const auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    Bytes out = valid;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
  };
  Bytes tooLong = valid;  // a full 200-byte shard
  tooLong.push_back(0);
  struct Case {
    const char* name;
    Bytes payload;
  };
  // Many cases sit one step outside a limit: 33 data against 32, 83 parity against 82, shard size
  // 0x0559 = 1369 against 1368. Index 6 is too high because 4 + 2 shards use 0 to 5, and 39 bytes
  // cannot hold the 40-byte datagram header.
  const Case cases[] = {
      {"31 bytes", Bytes(valid.begin(), valid.begin() + 31)},
      {"magic", patched(0, {'Z', 'F', 'E', '2'})},
      {"version 2", patched(4, {2})},
      {"audio stream", patched(5, {2})},
      {"byte 6", patched(6, {1})},
      {"byte 7", patched(7, {1})},
      {"token", patched(15, {0x99})},
      {"byte 28", patched(28, {1})},
      {"byte 31", patched(31, {1})},
      {"no data", patched(20, {0, 0})},
      {"33 data", patched(20, {0, 33})},
      {"83 parity", patched(22, {0, 83})},
      {"index past the block", patched(24, {0, 6})},
      {"shard size 39", patched(26, {0, 39})},
      {"shard size 1369", patched(26, {0x05, 0x59})},
      {"longer than the shard size", tooLong},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(protocolErrorOf([&] { receive(c.payload); }), ZYLProtocolError::Case::invalidMediaDatagram) << c.name;
  }
  // Block 20 is overdue but still there, so a refused envelope does not run the expiry; the size
  // of 1 shows that block 21 was not opened.
  EXPECT_TRUE(receiver.blocks().contains(20));
  EXPECT_EQ(receiver.blocks().size(), 1u);
}

TEST(FECRecovery, FillsOnlyTheMissingDataShards) {
  const SentBlock block = sendBlock(1, 3, 2);
  std::vector<std::optional<Bytes>> shards;
  for (int k = 0; k < 5; ++k) {
    // Drops the 32-byte envelope header, then pads the data shards back to the length the parity
    // was computed over.
    Bytes shard(block.envelopes[k].begin() + 32, block.envelopes[k].end());
    shard.resize(kShardSize, 0);
    shards.emplace_back(shard);
  }
  const auto complete = shards;
  // Data shards 0 and 2 go, and with parity shard 3 also gone only shard 4 is left to rebuild
  // from.
  shards[0].reset();
  shards[2].reset();
  shards[3].reset();
  // One parity shard cannot rebuild two data shards: nothing changes.
  EXPECT_EQ(ZYLForwardErrorCorrection::recover(shards, 3, 2, kShardSize), shards);

  shards[3] = complete[3];
  EXPECT_EQ(ZYLForwardErrorCorrection::recover(shards, 3, 2, kShardSize), complete);

  // The result above was returned separately, so shards still lacks 0 and 2; this makes three
  // gaps.
  shards[1].reset();
  EXPECT_EQ(ZYLForwardErrorCorrection::recover(shards, 3, 2, kShardSize), shards) << "three missing, two parity";
}

TEST(FECRecovery, RefusesOutOfRangeArguments) {
  const std::vector<std::optional<Bytes>> five(5, Bytes(50, 1));
  std::vector<std::optional<Bytes>> shortShard = five;
  // 49 bytes where the call says 50.
  shortShard[4]->pop_back();
  struct Case {
    const char* name;
    std::vector<std::optional<Bytes>> shards;
    int data, parity, size;
  };
  // In the count cases the list length equals data + parity (33 + 2 = 35, 4 - 1 = 3), so the count
  // itself has to be refused and not the length. The size 0 case uses empty entries, so no shard
  // contradicts the size.
  const Case cases[] = {
      {"no data", std::vector<std::optional<Bytes>>(2, Bytes(50, 1)), 0, 2, 50},
      {"33 data", std::vector<std::optional<Bytes>>(35, Bytes(50, 1)), 33, 2, 50},
      {"83 parity", std::vector<std::optional<Bytes>>(87, Bytes(50, 1)), 4, 83, 50},
      {"negative parity", std::vector<std::optional<Bytes>>(3, Bytes(50, 1)), 4, -1, 50},
      {"size 0", std::vector<std::optional<Bytes>>(5, std::nullopt), 3, 2, 0},
      {"size 1369", five, 3, 2, 1369},
      {"list too short", five, 4, 2, 50},
      {"shard of another size", shortShard, 3, 2, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(protocolErrorOf([&] { ZYLForwardErrorCorrection::recover(c.shards, c.data, c.parity, c.size); }),
              ZYLProtocolError::Case::invalidValue)
        << c.name;
  }
}

}  // namespace
}  // namespace zyl::core
