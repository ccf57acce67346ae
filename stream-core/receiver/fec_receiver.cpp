/*
 * Turns received payloads into media datagrams, rebuilding lost data shards from parity. A payload
 * enters through collect: a bare datagram goes straight to the output, while an enveloped shard is
 * checked, filed under its block number and followed by a recovery attempt. Data shards not yet
 * returned are then parsed and appended, and a block with all of them returned is closed and its
 * number remembered. The two order queues drive expiry and the memory cap. Their entries may
 * outlive what they name, so each is matched by time before it is acted on.
 */
#include "stream-core/receiver/fec_receiver.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "fec/recovery.hpp"
#include "platform/clock.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {
namespace {

constexpr std::size_t kEnvelopeHeaderSize = 32;
// Nodes of closed blocks and finished numbers kept for reuse.
constexpr std::size_t kMaxSpareNodes = 256;
// What the collector counts besides its slots and blocks: a map node's links
// with its share of the buckets, and an entry of an order queue.
constexpr std::size_t kNodeOverhead = 32;
constexpr std::size_t kFinishedOverhead = kNodeOverhead + sizeof(std::pair<const std::uint32_t, double>);
// Order entries are charged apart from blocks and numbers because an entry can stay queued after
// its block has closed.
constexpr std::size_t kOrderEntry = sizeof(std::pair<double, std::uint32_t>);

struct Envelope {
  std::uint32_t block;
  int dataCount;
  int parityCount;
  int index;
  int shardSize;
};

// The length and magic are tested first, since the fixed offsets read below need the full 32
// bytes.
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
                          .shardSize = u16(payload, 26)};
  // The limit of 32 matches the 32-bit masks dataHeld and delivered. With at most 82 parity shards
  // a block has no more than 114, the size of the shard arrays, so a checked index fits them.
  if (envelope.dataCount < 1 || envelope.dataCount > 32 || envelope.parityCount > 82) throw refuse();
  if (envelope.dataCount + envelope.parityCount > 255) throw refuse();
  if (envelope.index >= envelope.dataCount + envelope.parityCount) throw refuse();
  // The minimum of 40 lets collect read the inner datagram's length field without checking the
  // shard again.
  if (envelope.shardSize < 40 || envelope.shardSize > 1368) throw refuse();
  // A payload may be shorter than header plus shard, as trailing bytes can be left out, but not
  // longer: shardSize 1000 allows up to 1032 bytes.
  if (payload.size() > kEnvelopeHeaderSize + static_cast<std::size_t>(envelope.shardSize)) throw refuse();
  return envelope;
}

}  // namespace

ZYLFECReceiver::ZYLFECReceiver() = default;

ZYLFECReceiver::~ZYLFECReceiver() {
  // Every handle goes before the slots do (the pool is the first member).
  blocks_.clear();
  spareBlocks_.clear();
  copied_.clear();
}

// The index must be empty, or present and heldBytes_ would count it twice. A shard is charged as a
// whole slot however short it is, and release takes back the same amount. Parity raises present
// but sets no bit in dataHeld.
void ZYLFECReceiver::hold(OpenBlock& block, std::size_t index, ZYLReceiveSlots::Handle slot, std::size_t offset) {
  block.shards[index] = std::move(slot);
  block.offsets[index] = static_cast<std::uint16_t>(offset);
  ++block.present;
  if (index < block.dataCount) block.dataHeld |= std::uint32_t{1} << index;
  heldBytes_ += ZYLReceiveSlots::slotSize;
}

// An empty index is a no-op, which lets forget sweep the whole block and keeps the counters from
// running below zero.
void ZYLFECReceiver::release(OpenBlock& block, std::size_t index) {
  if (!block.shards[index]) return;
  block.shards[index].reset();
  --block.present;
  if (index < block.dataCount) block.dataHeld &= ~(std::uint32_t{1} << index);
  heldBytes_ -= ZYLReceiveSlots::slotSize;
}

// The number must not be open yet. A reused node still carries the counts and masks of its former
// block, so the caller has to set every scalar field; its handles were already released by forget.
ZYLFECReceiver::Blocks::iterator ZYLFECReceiver::open(std::uint32_t number) {
  if (spareBlocks_.empty()) {
    heldBytes_ += kNodeOverhead + sizeof(OpenBlock);
    return blocks_.try_emplace(number).first;
  }
  Blocks::node_type node = std::move(spareBlocks_.back());
  spareBlocks_.pop_back();
  node.key() = number;
  heldBytes_ += kNodeOverhead + sizeof(OpenBlock);
  return blocks_.insert(std::move(node)).position;
}

void ZYLFECReceiver::forget(Blocks::iterator block) {
  // The shortcut pointer must go before the node is extracted, because the node may be destroyed
  // or later serve another block.
  if (&block->second == lastBlock_) lastBlock_ = nullptr;
  OpenBlock& open = block->second;
  // The counts must still be those the block was opened with, since they decide which handles are
  // released.
  for (std::size_t i = 0; i < static_cast<std::size_t>(open.dataCount + open.parityCount); ++i) release(open, i);
  heldBytes_ -= kNodeOverhead + sizeof(OpenBlock);
  Blocks::node_type node = blocks_.extract(block);
  if (spareBlocks_.size() < kMaxSpareNodes) spareBlocks_.push_back(std::move(node));
}

// The number must not be remembered already: inserting a reused node under an existing key would
// leave the old time in place, while the bytes and the queue entry were still added.
void ZYLFECReceiver::finish(std::uint32_t number, double now) {
  if (!spareFinished_.empty()) {
    Finished::node_type node = std::move(spareFinished_.back());
    spareFinished_.pop_back();
    node.key() = number;
    node.mapped() = now;
    finishedBlocks_.insert(std::move(node));
  } else {
    finishedBlocks_[number] = now;
  }
  finishedOrder_.push_back({now, number});
  heldBytes_ += kFinishedOverhead + kOrderEntry;
  lastFinished_ = number;
}

// Gives back the map entry's bytes only; the callers pop the queue entry and subtract kOrderEntry
// themselves.
void ZYLFECReceiver::forgetFinished(Finished::iterator entry) {
  if (lastFinished_ == entry->first) lastFinished_.reset();
  heldBytes_ -= kFinishedOverhead;
  Finished::node_type node = finishedBlocks_.extract(entry);
  if (spareFinished_.size() < kMaxSpareNodes) spareFinished_.push_back(std::move(node));
}

void ZYLFECReceiver::expire(double now) {
  while (!createdOrder_.empty() && now - createdOrder_.front().first >= blockLifetime) {
    const auto [created, number] = createdOrder_.front();
    createdOrder_.pop_front();
    heldBytes_ -= kOrderEntry;
    const auto block = blocks_.find(number);
    // An entry whose block has completed finds nothing here, and one whose number was opened again
    // finds another creation time. The exact comparison works because both values are copies of
    // the same `now`. A block opened at 10.0 is dropped from 10.25 on.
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

// Stale entries are popped along the way without counting as a drop. True therefore means that a
// block or a finished number really went, so the caller's loop makes progress each time.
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

void ZYLFECReceiver::recover(OpenBlock& block, std::vector<std::size_t>& added) {
  const std::size_t dataCount = block.dataCount;
  if (block.present < dataCount) return;
  // Shards present minus data shards held gives the parity held. With 4 data shards, 3 of them
  // held, and 1 parity shard, present is 4 and missing is 1; 1 is not more than 4 - 3, so recovery
  // goes ahead.
  const std::size_t missing = dataCount - static_cast<std::size_t>(std::popcount(block.dataHeld));
  // Nothing missing, or more missing than parity present: nothing to solve.
  if (missing == 0 || missing > block.present - (dataCount - missing)) return;

  std::array<const std::uint8_t*, kMaxShards> shards{};
  for (std::size_t k = 0; k < dataCount + block.parityCount; ++k) {
    if (block.shards[k]) shards[k] = block.shard(k);
  }
  // Rebuilt shards stay in these local handles until the result is accepted, so the early returns
  // below leave the block as it was.
  std::array<ZYLReceiveSlots::Handle, 32> rebuilt;
  std::array<std::uint8_t*, 32> outputs{};
  for (std::size_t k = 0; k < missing; ++k) {
    rebuilt[k] = slots_.take();
    outputs[k] = rebuilt[k].data();
  }
  std::uint32_t count = 0;
  try {
    count = fec::recoverInto(shards.data(), block.dataCount, block.parityCount, block.shardSize, outputs.data());
  } catch (const std::invalid_argument&) {
    return;  // the block may still complete when its missing shards arrive
  }
  if (count != missing) return;
  // Outputs correspond to the missing data shards in ascending order: if 1 and 3 are missing,
  // rebuilt[0] becomes shard 1 and rebuilt[1] shard 3. They start at offset 0 because their slots
  // hold no envelope.
  std::size_t next = 0;
  for (std::size_t i = 0; i < dataCount; ++i) {
    if (block.shards[i]) continue;
    hold(block, i, std::move(rebuilt[next++]), 0);
    added.push_back(i);
  }
}

void ZYLFECReceiver::collect(ZYLReceiveSlots::Handle slot, std::size_t offset, std::size_t length,
                             std::uint64_t expectedToken, ZYLMediaStream expectedStream, double now,
                             std::vector<ZYLMediaFragment>& out) {
  if (offset + length > ZYLReceiveSlots::slotSize) throw ZYLProtocolError::invalidMediaDatagram();
  const ByteView payload(slot.data() + offset, length);
  // A bare datagram bypasses the blocks: it triggers no expiry and adds nothing to heldBytes_.
  if (hasMagic(payload, "ZMD2")) {
    const auto header = ZYLMediaDatagramHeader::parse(payload, expectedToken);
    if (header.stream != expectedStream) throw ZYLProtocolError::invalidMediaDatagram();
    out.push_back({header, std::move(slot), static_cast<std::uint16_t>(offset + ZYLMediaDatagram::headerSize)});
    return;
  }
  const Envelope envelope = checkEnvelope(payload, expectedToken, expectedStream);
  // The shard is padded in its slot: there must be room behind it.
  const std::size_t shardOffset = offset + kEnvelopeHeaderSize;
  // The bytes received may fit while the padded shard does not. In a 2048-byte slot, a shard size
  // of 1368 allows an offset of at most 648.
  if (shardOffset + static_cast<std::size_t>(envelope.shardSize) > ZYLReceiveSlots::slotSize) {
    throw ZYLProtocolError::invalidMediaDatagram();
  }

  // Expiry comes before the lookup, so a shard for an overdue block starts a new one instead of
  // joining the old.
  expire(now);
  // An open block is never a finished one: the finished numbers are looked up only for the others.
  OpenBlock* found = lastBlock_ && lastNumber_ == envelope.block ? lastBlock_ : nullptr;
  if (!found) {
    const auto position = blocks_.find(envelope.block);
    if (position != blocks_.end()) found = &position->second;
  }
  const bool isNew = found == nullptr;
  if (isNew) {
    // The parity that follows a block's last data shard finds it finished.
    if (lastFinished_ && *lastFinished_ == envelope.block) return;
    if (finishedBlocks_.contains(envelope.block)) return;
    found = &open(envelope.block)->second;
    found->dataCount = static_cast<std::uint8_t>(envelope.dataCount);
    found->parityCount = static_cast<std::uint8_t>(envelope.parityCount);
    found->shardSize = static_cast<std::uint16_t>(envelope.shardSize);
    found->created = now;
    found->present = 0;
    found->dataHeld = 0;
    found->delivered = 0;
  } else if (found->dataCount != envelope.dataCount || found->parityCount != envelope.parityCount ||
             found->shardSize != envelope.shardSize) {
    // The first envelope fixes the block's layout; one that disagrees is ignored without an error,
    // and the block stays open.
    return;
  }
  lastNumber_ = envelope.block;
  lastBlock_ = found;
  OpenBlock& block = *found;
  const auto index = static_cast<std::size_t>(envelope.index);
  // A duplicate or an already rebuilt shard ends here. This cannot happen to a block just opened,
  // whose handles are all empty, so no new block is left without its createdOrder_ entry.
  if (block.shards[index]) return;

  // The shard is the payload after the envelope, padded with zeros to the shard size.
  const std::size_t shardLength = length - kEnvelopeHeaderSize;
  // The slot may hold older bytes behind a short payload, and recovery reads all shardSize bytes.
  // This must run before the handle is moved into the block.
  if (shardLength < block.shardSize) std::memset(slot.data() + shardOffset + shardLength, 0, block.shardSize - shardLength);
  added_.clear();
  hold(block, index, std::move(slot), shardOffset);
  added_.push_back(index);
  // Once at least dataCount shards are present, every further envelope tries.
  recover(block, added_);

  const std::size_t outBefore = out.size();
  std::uint32_t deliveredNow = 0;
  try {
    // Only the data shards held and not yet returned, in ascending order.
    for (std::uint32_t pending = block.dataHeld & ~block.delivered; pending != 0; pending &= pending - 1) {
      // countr_zero picks the lowest set bit and the loop step clears it: 0b0110 yields 1, then 2.
      const auto i = static_cast<std::size_t>(std::countr_zero(pending));
      const std::uint8_t* data = block.shard(i);
      const std::size_t datagramLength = ZYLMediaDatagram::headerSize + u16(ByteView(data, 40), 36);
      // A shard whose length field reaches past the shard size is skipped, not refused; its
      // delivered bit stays clear, so the block does not complete through it.
      if (datagramLength > block.shardSize) continue;
      const auto header = ZYLMediaDatagramHeader::parse(ByteView(data, datagramLength), expectedToken);
      if (header.stream != expectedStream) throw ZYLProtocolError::invalidMediaDatagram();
      // The fragment takes its own copy of the handle, because the block may be forgotten, and its
      // handles released, before the caller reads the payload.
      out.push_back({header, block.shards[i],
                     static_cast<std::uint16_t>(block.offsets[i] + ZYLMediaDatagram::headerSize)});
      deliveredNow |= std::uint32_t{1} << i;
    }
  } catch (...) {
    // Undoes this call only: fragments that earlier calls left in `out` stay, and block.delivered
    // has not been touched yet.
    out.resize(outBefore);
    if (isNew) {
      forget(blocks_.find(envelope.block));
    } else {
      for (const std::size_t added : added_) release(block, added);
    }
    throw;
  }

  block.delivered |= deliveredNow;
  // Shifting a 32-bit value by 32 is undefined, hence the separate case; 4 data shards give
  // 0b1111.
  const std::uint32_t all = block.dataCount == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << block.dataCount) - 1;
  if (block.delivered == all) {
    forget(blocks_.find(envelope.block));
    finish(envelope.block, now);
  } else if (isNew) {
    // Queued only after parsing has succeeded, so the rollback above has no entry to remove. A
    // block completed by its first envelope gets none either.
    createdOrder_.push_back({now, envelope.block});
    heldBytes_ += kOrderEntry;
  }
  while (heldBytes_ > maximumHeldBytes && dropOldest(envelope.block)) {
  }
}

std::vector<ZYLMediaDatagram> ZYLFECReceiver::mediaPackets(ByteView payload, std::uint64_t expectedToken,
                                                           ZYLMediaStream expectedStream) {
  if (payload.size() > ZYLReceiveSlots::slotSize) throw ZYLProtocolError::invalidMediaDatagram();
  auto slot = slots_.take();
  std::copy(payload.begin(), payload.end(), slot.data());
  copied_.clear();
  collect(std::move(slot), 0, payload.size(), expectedToken, expectedStream, platform::uptimeSeconds(), copied_);
  std::vector<ZYLMediaDatagram> result;
  for (const ZYLMediaFragment& fragment : copied_) {
    result.push_back(ZYLMediaDatagram::of(fragment.header, fragment.payload()));
  }
  // Drops the slot handles now rather than holding them until the next call.
  copied_.clear();
  return result;
}

std::map<std::uint32_t, ZYLFECBlock> ZYLFECReceiver::blocks() const {
  std::map<std::uint32_t, ZYLFECBlock> copies;
  for (const auto& [number, open] : blocks_) {
    ZYLFECBlock& block = copies[number];
    block.dataCount = open.dataCount;
    block.parityCount = open.parityCount;
    block.shardSize = open.shardSize;
    block.created = open.created;
    for (std::size_t k = 0; k < static_cast<std::size_t>(open.dataCount + open.parityCount); ++k) {
      if (open.shards[k]) {
        block.shards.emplace_back(Bytes(open.shard(k), open.shard(k) + open.shardSize));
      } else {
        block.shards.emplace_back();
      }
    }
    for (std::size_t i = 0; i < open.dataCount; ++i) block.delivered.push_back((open.delivered >> i) & 1);
  }
  return copies;
}

std::map<std::uint32_t, double> ZYLFECReceiver::finishedBlocks() const {
  return {finishedBlocks_.begin(), finishedBlocks_.end()};
}

}  // namespace zyl::core
