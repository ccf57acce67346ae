#pragma once
// The player's parity collector: takes one opened UDP payload at a time and
// returns the media datagrams it yields now, the datagram itself plus any
// data shards that the block's parity lets it rebuild. It never waits: a
// block that cannot complete expires 0.25 s after its first shard, and a
// completed block's number is refused for 0.5 s (system uptime). What it
// holds is bounded by maximumHeldBytes: past it the oldest open block goes
// first, then the oldest finished block number. One collector belongs to
// one receive loop and is not shared between threads.
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/media_datagram.hpp"

namespace zyl::core {

// One block being collected.
struct ZYLFECBlock {
  int dataCount = 0;    // 1..32
  int parityCount = 0;  // 0..82
  int shardSize = 0;    // 40..1368
  double created = 0;   // uptime of the block's first envelope, in seconds
  // dataCount + parityCount entries, data first; empty = not received. Every
  // stored shard is padded with zeros to shardSize.
  std::vector<std::optional<Bytes>> shards;
  std::vector<bool> delivered;  // per data shard: already returned
  std::size_t heldBytes = 0;    // what the block holds, as the collector counts it

  // Once at least dataCount shards are present, fills in the data shards that
  // parity can rebuild. A failed recovery leaves the block as it was.
  void recover();
};

class ZYLFECReceiver {
 public:
  static constexpr double blockLifetime = 0.25;
  static constexpr double finishedMemory = 0.5;
  // A 1 Gbit/s stream sends 31.25 MB in a block's lifetime; even if none of
  // its blocks ever completed, twice that would hold all of them. Anything
  // beyond is a sender opening blocks that no stream needs.
  static constexpr std::size_t maximumHeldBytes = 64 << 20;

  // The media datagrams of `payload` (a bare "ZMD2" datagram or a "ZFE3"
  // envelope of `expectedStream` and `expectedToken`) that become available
  // now, in data-shard order; possibly none. Throws
  // ZYLProtocolError::invalidMediaDatagram for a malformed or foreign
  // envelope (the collector unchanged) or the parse failure of an inner
  // datagram (expiry has run, the block stays as it was before the call).
  std::vector<ZYLMediaDatagram> mediaPackets(ByteView payload, std::uint64_t expectedToken,
                                             ZYLMediaStream expectedStream);

  // Blocks still open and finished block numbers with their finishing time.
  const std::unordered_map<std::uint32_t, ZYLFECBlock>& blocks() const { return blocks_; }
  const std::unordered_map<std::uint32_t, double>& finishedBlocks() const { return finishedBlocks_; }
  // What the collector holds: shards, their slots and its bookkeeping, in bytes.
  std::size_t heldBytes() const { return heldBytes_; }

 private:
  void expire(double now);
  // Drops the oldest open block other than `keep`, else the oldest finished
  // block number. False when there is nothing left to drop.
  bool dropOldest(std::uint32_t keep);
  void forget(std::unordered_map<std::uint32_t, ZYLFECBlock>::iterator block);
  void forgetFinished(std::unordered_map<std::uint32_t, double>::iterator entry);
  // Counts a block again after it changed.
  void recount(ZYLFECBlock& block);
  // Shard buffers of closed blocks are kept for new shards, so a steady
  // stream does not allocate one per datagram.
  void recycle(ZYLFECBlock& block);
  Bytes spareShard();

  std::unordered_map<std::uint32_t, ZYLFECBlock> blocks_;
  std::unordered_map<std::uint32_t, double> finishedBlocks_;
  // (time, block) in the order entered; uptime never goes back, so each queue
  // is sorted and expiry looks only at its front instead of every block.
  std::deque<std::pair<double, std::uint32_t>> createdOrder_;
  std::deque<std::pair<double, std::uint32_t>> finishedOrder_;
  std::vector<Bytes> spareShards_;
  std::size_t heldBytes_ = 0;
};

}  // namespace zyl::core
