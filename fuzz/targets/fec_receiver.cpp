// The player's parity collector. Scripted inputs build real blocks (media
// datagrams, parity from the host's encoder, "ZFE3" envelopes), deliver
// their shards in any order with repeats and losses, mix in raw datagrams
// and move the clock. The collector must hand out each data datagram of a
// block once, unaltered, and all of them as soon as it holds as many shards
// as the block has data; input it refuses leaves it as it was.
#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "fec/forward_error_correction.hpp"
#include "fec/parity_envelope.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/clock.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/receiver/fec_receiver.hpp"
#include "stream-core/protocol/media_packetizer.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;

constexpr std::uint64_t kToken = 0x0123456789ABCDEFull;

struct ModelBlock {
  std::uint32_t number = 0;
  int dataCount = 0;
  std::vector<Bytes> datagrams;  // the data datagrams, unpadded
  std::vector<Bytes> envelopes;  // every shard in its envelope, data first
  std::set<int> sent;            // shard indexes delivered since the last reset
  std::set<int> handedOut;       // data datagrams returned since the last reset
  bool tainted = false;          // a raw envelope arrived, which could belong to it
};

ModelBlock buildBlock(zyl::fuzz::FuzzInput& in, std::uint32_t number) {
  ModelBlock block;
  block.number = number;
  block.dataCount = in.inRange(1, 8);
  const int parityCount = in.inRange(0, 4);
  const ZYLCapability capability(ZYLCapability::Fields{
      .flags = ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort,
      .videoPort = 50000,
      .audioPort = 50001,
      .maximumDatagram = ZYLCapability::maximumDatagramLimit,
      .sessionToken = kToken});
  std::size_t shardSize = zyl::fec::kMinShardSize;
  for (int i = 0; i < block.dataCount; ++i) {
    Bytes frame = zyl::fuzz::copyOf(in.take(in.u8() % 96));
    if (frame.empty()) frame.push_back(static_cast<std::uint8_t>(i));
    ZYLMediaPacketizer::video(frame, number * 16 + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i), 1000,
                              i == 0, capability, 0, [&](ByteView datagram) {
                                block.datagrams.emplace_back(datagram.begin(), datagram.end());
                              });
    shardSize = std::max(shardSize, block.datagrams.back().size());
  }
  std::vector<zyl::fec::Shard> padded;
  for (const Bytes& datagram : block.datagrams) {
    padded.push_back(datagram);
    padded.back().resize(shardSize, 0);
  }
  std::vector<zyl::fec::Shard> parity = zyl::fec::ZYLForwardErrorCorrection::encode(padded, parityCount);
  ZYL_FUZZ_CHECK(parity.size() == static_cast<std::size_t>(parityCount));
  for (int index = 0; index < block.dataCount + parityCount; ++index) {
    const bool isData = index < block.dataCount;
    const Bytes& shard = isData ? block.datagrams[static_cast<std::size_t>(index)]
                                : parity[static_cast<std::size_t>(index - block.dataCount)];
    Bytes envelope(zyl::fec::kParityEnvelopeHeaderSize + shardSize);
    const auto length = zyl::fec::wrapParityEnvelope(
        {.stream = 1, .sessionToken = kToken, .block = number, .dataCount = block.dataCount,
         .parityCount = parityCount, .index = index, .shardSize = static_cast<int>(shardSize)},
        shard, envelope);
    ZYL_FUZZ_CHECK(length > 0);
    envelope.resize(static_cast<std::size_t>(length));
    block.envelopes.push_back(std::move(envelope));
  }
  return block;
}

struct Snapshot {
  std::map<std::uint32_t, std::tuple<int, int, int, double, std::vector<std::optional<Bytes>>, std::vector<bool>>> blocks;
  std::map<std::uint32_t, double> finished;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshotOf(const ZYLFECReceiver& receiver) {
  Snapshot snapshot;
  for (const auto& [number, block] : receiver.blocks())
    snapshot.blocks[number] = {block.dataCount, block.parityCount, block.shardSize, block.created, block.shards,
                               block.delivered};
  snapshot.finished = receiver.finishedBlocks();
  return snapshot;
}

void deliver(ZYLFECReceiver& receiver, std::vector<ModelBlock>& model, ByteView payload, bool clockMoved) {
  const Snapshot before = snapshotOf(receiver);
  std::vector<ZYLMediaDatagram> out;
  try {
    out = receiver.mediaPackets(payload, kToken, ZYLMediaStream::video);
  } catch (const ZYLProtocolError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLProtocolError::Case::invalidMediaDatagram);
    // Expiry may run first; without time passing it has nothing to do.
    if (!clockMoved) ZYL_FUZZ_CHECK(snapshotOf(receiver) == before);
    return;
  }
  for (const ZYLMediaDatagram& datagram : out) ZYL_FUZZ_CHECK(datagram.sessionToken == kToken);
  if (hasMagic(payload, "ZMD2")) {
    ZYL_FUZZ_CHECK(out.size() == 1 && snapshotOf(receiver) == before);
    return;
  }
  // Match what came out against the blocks the script built.
  for (const ZYLMediaDatagram& datagram : out) {
    for (ModelBlock& block : model) {
      if (block.tainted) continue;
      for (int i = 0; i < block.dataCount; ++i) {
        const Bytes& original = block.datagrams[static_cast<std::size_t>(i)];
        if (datagram.frameID != block.number * 16 + static_cast<std::uint32_t>(i)) continue;
        ZYL_FUZZ_CHECK(ZYLMediaDatagram::parse(original, kToken) == datagram);
        ZYL_FUZZ_CHECK(block.handedOut.insert(i).second);
      }
    }
  }
}

}  // namespace

ZYL_FUZZ_TARGET(fec_receiver) {
  zyl::fuzz::FuzzInput in(input);
  zyl::platform::ScopedTestClock clock;
  std::vector<ModelBlock> model;
  model.push_back(buildBlock(in, 1));
  model.push_back(buildBlock(in, 2));
  ZYLFECReceiver receiver;
  auto sinceReset = 0ms;
  bool clockMoved = false;
  for (int step = 0; step < 96 && !in.empty(); ++step) {
    const std::uint8_t action = in.u8();
    switch (action % 4) {
      case 0:
      case 1: {
        ModelBlock& block = model[action % 2];
        const int index = (action >> 2) % static_cast<int>(block.envelopes.size());
        const bool repeated = !block.sent.insert(index).second;
        deliver(receiver, model, block.envelopes[static_cast<std::size_t>(index)], clockMoved);
        if (repeated || block.tainted) break;
        // Enough shards of an untouched block: every data datagram is out.
        if (static_cast<int>(block.sent.size()) >= block.dataCount)
          ZYL_FUZZ_CHECK(static_cast<int>(block.handedOut.size()) == block.dataCount);
        break;
      }
      case 2: {
        const ByteView raw = in.take(in.u8() + in.u8());
        // A raw envelope may carry any block number and any inner datagram: from
        // then on the model can no longer say what each block hands out.
        if (hasMagic(raw, "ZFE3"))
          for (ModelBlock& block : model) block.tainted = true;
        deliver(receiver, model, raw, clockMoved);
        break;
      }
      default: {
        // Short steps stay inside a block's lifetime; a long one forgets everything.
        const auto step = std::chrono::milliseconds((action >> 2) % 40);
        if (sinceReset + step < 200ms && (action & 0x80) == 0) {
          clock.advance(step);
          sinceReset += step;
        } else {
          clock.advance(1s);
          sinceReset = 0ms;
          for (ModelBlock& block : model) {
            block.sent.clear();
            block.handedOut.clear();
          }
        }
        clockMoved = true;
        continue;
      }
    }
    clockMoved = false;
  }
}
