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
// What the collector counts besides shard bytes: a map node with its share
// of the buckets, and an entry of an order queue.
constexpr std::size_t kBlockOverhead = sizeof(ZYLFECBlock) + 64;
constexpr std::size_t kFinishedOverhead = 48;
constexpr std::size_t kOrderEntry = sizeof(std::pair<double, std::uint32_t>);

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

std::size_t blockBytes(const ZYLFECBlock& block) {
  std::size_t bytes = kBlockOverhead + block.shards.capacity() * sizeof(std::optional<Bytes>) +
                      block.delivered.capacity() / 8;
  for (const auto& shard : block.shards) {
    if (shard) bytes += shard->capacity();
  }
  return bytes;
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
    if (shard && spareShards_.size() < kMaxSpareShards) {
      heldBytes_ += shard->capacity();
      spareShards_.push_back(std::move(*shard));
    }
  }
}

Bytes ZYLFECReceiver::spareShard() {
  if (spareShards_.empty()) return {};
  Bytes shard = std::move(spareShards_.back());
  spareShards_.pop_back();
  heldBytes_ -= shard.capacity();
  return shard;
}

void ZYLFECReceiver::recount(ZYLFECBlock& block) {
  heldBytes_ -= block.heldBytes;
  block.heldBytes = blockBytes(block);
  heldBytes_ += block.heldBytes;
}

void ZYLFECReceiver::forget(std::unordered_map<std::uint32_t, ZYLFECBlock>::iterator block) {
  recycle(block->second);
  heldBytes_ -= block->second.heldBytes;
  blocks_.erase(block);
}

void ZYLFECReceiver::forgetFinished(std::unordered_map<std::uint32_t, double>::iterator entry) {
  heldBytes_ -= kFinishedOverhead;
  finishedBlocks_.erase(entry);
}

void ZYLFECReceiver::expire(double now) {
  while (!createdOrder_.empty() && now - createdOrder_.front().first >= blockLifetime) {
    const auto [created, number] = createdOrder_.front();
    createdOrder_.pop_front();
    heldBytes_ -= kOrderEntry;
    const auto block = blocks_.find(number);
    if (block != blocks_.end() && block->second.created == created) forget(block);
  }
  while (!finishedOrder_.empty() && now - finishedOrder_.front().first >= finishedMemory) {
    const auto [finished, number] = finishedOrder_.front();
    finishedOrder_.pop_front();
    heldBytes_ -= kOrderEntry;
    const auto entry = finishedBlocks_.find(number);
    if (entry != finishedBlocks_.end() && entry->second == finished) forgetFinished(entry);
  }
}

bool ZYLFECReceiver::dropOldest(std::uint32_t keep) {
  while (!createdOrder_.empty()) {
    const auto [created, number] = createdOrder_.front();
    const auto block = blocks_.find(number);
    const bool open = block != blocks_.end() && block->second.created == created;
    if (open && number == keep) break;  // the oldest block is the one being filled
    createdOrder_.pop_front();
    heldBytes_ -= kOrderEntry;
    if (open) {
      forget(block);
      return true;
    }
  }
  while (!finishedOrder_.empty()) {
    const auto [finished, number] = finishedOrder_.front();
    finishedOrder_.pop_front();
    heldBytes_ -= kOrderEntry;
    const auto entry = finishedBlocks_.find(number);
    if (entry != finishedBlocks_.end() && entry->second == finished) {
      forgetFinished(entry);
      return true;
    }
  }
  return false;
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
  recount(block);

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
      forget(position);
    } else {
      block.shards[index].reset();
      for (int i = 0; i < block.dataCount; ++i) {
        if (missingBefore & (std::uint32_t{1} << i)) block.shards[static_cast<std::size_t>(i)].reset();
      }
      recount(block);
    }
    throw;
  }

  bool complete = true;
  for (int i = 0; i < block.dataCount; ++i) {
    if (deliveredNow & (std::uint32_t{1} << i)) block.delivered[static_cast<std::size_t>(i)] = true;
    complete = complete && block.delivered[static_cast<std::size_t>(i)];
  }
  if (complete) {
    forget(position);
    finishedBlocks_[envelope.block] = now;
    finishedOrder_.emplace_back(now, envelope.block);
    heldBytes_ += kFinishedOverhead + kOrderEntry;
  } else if (isNew) {
    createdOrder_.emplace_back(now, envelope.block);
    heldBytes_ += kOrderEntry;
  }
  while (heldBytes_ > maximumHeldBytes && dropOldest(envelope.block)) {
  }
  return result;
}

}  // namespace zyl::core
