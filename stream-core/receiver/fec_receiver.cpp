#include "stream-core/receiver/fec_receiver.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "stream-core/receiver/fec_recovery.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {
namespace {

constexpr std::size_t kEnvelopeHeaderSize = 32;
// Enough for a few full blocks; beyond it closed shards are freed.
constexpr std::size_t kMaxSpareShards = 256;

struct Envelope {
  std::uint32_t block;
  int dataCount;
  int parityCount;
  int index;
  int shardSize;
  ByteView shard;
};

Envelope checkEnvelope(ByteView payload, std::uint64_t expectedToken, ZYLMediaStream expectedStream) {
  const auto refuse = [] { return ZYLProtocolError::invalidMediaDatagram(); };
  if (payload.size() < kEnvelopeHeaderSize || !hasMagic(payload, "ZFE3") || payload[4] != 3) throw refuse();
  if (payload[5] != static_cast<std::uint8_t>(expectedStream)) throw refuse();
  if (payload[6] != 0 || payload[7] != 0 || u64(payload, 8) != expectedToken) throw refuse();
  if (u32(payload, 28) != 0) throw refuse();
  const Envelope envelope{.block = u32(payload, 16),
                          .dataCount = u16(payload, 20),
                          .parityCount = u16(payload, 22),
                          .index = u16(payload, 24),
                          .shardSize = u16(payload, 26),
                          .shard = payload.subspan(kEnvelopeHeaderSize)};
  if (envelope.dataCount < 1 || envelope.dataCount > 32 || envelope.parityCount > 82) throw refuse();
  if (envelope.dataCount + envelope.parityCount > 255) throw refuse();
  if (envelope.index >= envelope.dataCount + envelope.parityCount) throw refuse();
  if (envelope.shardSize < 40 || envelope.shardSize > 1368) throw refuse();
  if (payload.size() > kEnvelopeHeaderSize + static_cast<std::size_t>(envelope.shardSize)) throw refuse();
  return envelope;
}

std::size_t missingData(const ZYLFECBlock& block) {
  return static_cast<std::size_t>(
      std::count(block.shards.begin(), block.shards.begin() + block.dataCount, std::nullopt));
}

}  // namespace

void ZYLFECBlock::recover() {
  const auto present = static_cast<std::size_t>(
      std::count_if(shards.begin(), shards.end(), [](const auto& shard) { return shard.has_value(); }));
  if (present < static_cast<std::size_t>(dataCount)) return;
  // Nothing missing, or more missing than parity present: the kernel would
  // return 0 and change nothing, so it is not asked.
  const std::size_t missing = missingData(*this);
  if (missing == 0 || missing > present - (static_cast<std::size_t>(dataCount) - missing)) return;
  try {
    shards = ZYLForwardErrorCorrection::recover(shards, dataCount, parityCount, shardSize);
  } catch (const ZYLProtocolError&) {
    // The block may still complete when its missing shards arrive.
  }
}

void ZYLFECReceiver::recycle(ZYLFECBlock& block) {
  for (auto& shard : block.shards) {
    if (shard && spareShards_.size() < kMaxSpareShards) spareShards_.push_back(std::move(*shard));
  }
}

Bytes ZYLFECReceiver::spareShard() {
  if (spareShards_.empty()) return {};
  Bytes shard = std::move(spareShards_.back());
  spareShards_.pop_back();
  return shard;
}

void ZYLFECReceiver::expire(double now) {
  while (!createdOrder_.empty() && now - createdOrder_.front().first >= blockLifetime) {
    const auto [created, number] = createdOrder_.front();
    createdOrder_.pop_front();
    const auto block = blocks_.find(number);
    if (block != blocks_.end() && block->second.created == created) {
      recycle(block->second);
      blocks_.erase(block);
    }
  }
  while (!finishedOrder_.empty() && now - finishedOrder_.front().first >= finishedMemory) {
    const auto [finished, number] = finishedOrder_.front();
    finishedOrder_.pop_front();
    const auto entry = finishedBlocks_.find(number);
    if (entry != finishedBlocks_.end() && entry->second == finished) finishedBlocks_.erase(entry);
  }
}

std::vector<ZYLMediaDatagram> ZYLFECReceiver::mediaPackets(ByteView payload, std::uint64_t expectedToken,
                                                           ZYLMediaStream expectedStream) {
  if (hasMagic(payload, "ZMD2")) {
    ZYLMediaDatagram datagram = ZYLMediaDatagram::parse(payload, expectedToken);
    if (datagram.stream != expectedStream) throw ZYLProtocolError::invalidMediaDatagram();
    std::vector<ZYLMediaDatagram> result;
    result.push_back(std::move(datagram));
    return result;
  }
  const Envelope envelope = checkEnvelope(payload, expectedToken, expectedStream);

  const double now = platform::uptimeSeconds();
  expire(now);
  if (finishedBlocks_.contains(envelope.block)) return {};

  auto [position, isNew] = blocks_.try_emplace(envelope.block);
  ZYLFECBlock& block = position->second;
  if (isNew) {
    block.dataCount = envelope.dataCount;
    block.parityCount = envelope.parityCount;
    block.shardSize = envelope.shardSize;
    block.created = now;
    block.shards.resize(static_cast<std::size_t>(envelope.dataCount + envelope.parityCount));
    block.delivered.resize(static_cast<std::size_t>(envelope.dataCount));
  } else if (block.dataCount != envelope.dataCount || block.parityCount != envelope.parityCount ||
             block.shardSize != envelope.shardSize) {
    return {};
  }
  const auto index = static_cast<std::size_t>(envelope.index);
  if (block.shards[index]) return {};

  // What this envelope changes, so that a failing inner datagram can undo it.
  std::uint32_t missingBefore = 0;
  for (int i = 0; i < block.dataCount; ++i) {
    if (!block.shards[static_cast<std::size_t>(i)]) missingBefore |= std::uint32_t{1} << i;
  }
  Bytes& shard = block.shards[index].emplace(spareShard());
  shard.assign(envelope.shard.begin(), envelope.shard.end());
  shard.resize(static_cast<std::size_t>(block.shardSize), 0);
  block.recover();

  std::vector<ZYLMediaDatagram> result;
  std::uint32_t deliveredNow = 0;
  try {
    for (int i = 0; i < block.dataCount; ++i) {
      const auto& data = block.shards[static_cast<std::size_t>(i)];
      if (!data || block.delivered[static_cast<std::size_t>(i)] || data->size() < ZYLMediaDatagram::headerSize) {
        continue;
      }
      const std::size_t length = ZYLMediaDatagram::headerSize + u16(*data, 36);
      if (length > static_cast<std::size_t>(block.shardSize)) continue;
      ZYLMediaDatagram datagram = ZYLMediaDatagram::parse(ByteView(*data).first(length), expectedToken);
      if (datagram.stream != expectedStream) throw ZYLProtocolError::invalidMediaDatagram();
      result.push_back(std::move(datagram));
      deliveredNow |= std::uint32_t{1} << i;
    }
  } catch (...) {
    if (isNew) {
      recycle(block);
      blocks_.erase(position);
    } else {
      block.shards[index].reset();
      for (int i = 0; i < block.dataCount; ++i) {
        if (missingBefore & (std::uint32_t{1} << i)) block.shards[static_cast<std::size_t>(i)].reset();
      }
    }
    throw;
  }

  bool complete = true;
  for (int i = 0; i < block.dataCount; ++i) {
    if (deliveredNow & (std::uint32_t{1} << i)) block.delivered[static_cast<std::size_t>(i)] = true;
    complete = complete && block.delivered[static_cast<std::size_t>(i)];
  }
  if (complete) {
    recycle(block);
    blocks_.erase(position);
    finishedBlocks_[envelope.block] = now;
    finishedOrder_.emplace_back(now, envelope.block);
  } else if (isNew) {
    createdOrder_.emplace_back(now, envelope.block);
  }
  return result;
}

}  // namespace zyl::core
