#pragma once
// The player's parity collector: takes one opened UDP payload at a time and
// yields the media datagrams it makes available now, the datagram itself
// plus any data shards that the block's parity lets it rebuild. It never
// waits: a block that cannot complete expires 0.25 s after its first shard,
// and a completed block's number is refused for 0.5 s (system uptime).
//
// Shards stay in the receive slots they arrived in; a rebuilt shard is
// written straight into a slot of its own; what comes out are the datagrams'
// headers with their payloads where they lie. A steady stream allocates
// nothing. What it holds is bounded by maximumHeldBytes: past it the oldest
// open block goes first, then the oldest finished block number.
//
// One collector belongs to one receive loop and is not shared between threads.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-core/receiver/impl/ring_queue.hpp"
#include "stream-core/receiver/receive_slots.hpp"

namespace zyl::core {

// A media datagram whose payload lies in a receive slot.
struct ZYLMediaFragment {
  ZYLMediaDatagramHeader header;
  ZYLReceiveSlots::Handle slot;
  std::uint16_t offset = 0;  // of the payload in the slot; header.payloadLength bytes

  ByteView payload() const { return ByteView(slot.data() + offset, header.payloadLength); }
};

// What one open block holds, as tests and the fuzz target look at it.
struct ZYLFECBlock {
  int dataCount = 0;    // 1..32
  int parityCount = 0;  // 0..82
  int shardSize = 0;    // 40..1368
  double created = 0;   // uptime of the block's first envelope, in seconds
  std::vector<std::optional<Bytes>> shards;  // padded to shardSize; empty = not received
  std::vector<bool> delivered;               // per data shard: already returned
  friend bool operator==(const ZYLFECBlock&, const ZYLFECBlock&) = default;
};

class ZYLFECReceiver {
 public:
  static constexpr double blockLifetime = 0.25;
  static constexpr double finishedMemory = 0.5;
  // A 1 Gbit/s stream sends 31.25 MB, some 22,000 datagrams, within a
  // block's lifetime; even if none of its blocks ever completed, their
  // slots (2 KiB each) would take 46 MB. Beyond 64 MiB only a sender
  // opening blocks that no stream needs is served.
  static constexpr std::size_t maximumHeldBytes = 64 << 20;

  ZYLFECReceiver();
  ~ZYLFECReceiver();
  ZYLFECReceiver(const ZYLFECReceiver&) = delete;
  ZYLFECReceiver& operator=(const ZYLFECReceiver&) = delete;

  // Where the loop reads datagrams into; shards are kept in these slots.
  ZYLReceiveSlots& slots() { return slots_; }

  // One opened payload (a bare "ZMD2" datagram or a "ZFE3" envelope of
  // `expectedStream` and `expectedToken`) at `offset`, `length` bytes, in
  // `slot`, of which the collector keeps what it needs. Appends the media
  // datagrams that become available now to `out`, in data-shard order.
  // Throws ZYLProtocolError::invalidMediaDatagram for a malformed or
  // foreign envelope (the collector unchanged) or the parse failure of an
  // inner datagram (expiry has run, the block stays as it was, `out` too).
  // `now` is the system uptime in seconds.
  void collect(ZYLReceiveSlots::Handle slot, std::size_t offset, std::size_t length, std::uint64_t expectedToken,
               ZYLMediaStream expectedStream, double now, std::vector<ZYLMediaFragment>& out);

  // The same for a payload anywhere, with the datagrams copied out.
  std::vector<ZYLMediaDatagram> mediaPackets(ByteView payload, std::uint64_t expectedToken,
                                             ZYLMediaStream expectedStream);

  // Copies of the open blocks and the finished block numbers with their finishing time.
  std::map<std::uint32_t, ZYLFECBlock> blocks() const;
  std::map<std::uint32_t, double> finishedBlocks() const;
  // What the collector holds: its slots, blocks and bookkeeping, in bytes.
  std::size_t heldBytes() const { return heldBytes_; }

 private:
  static constexpr std::size_t kMaxShards = 32 + 82;

  struct OpenBlock {
    std::uint8_t dataCount = 0;
    std::uint8_t parityCount = 0;
    std::uint16_t shardSize = 0;
    std::uint8_t present = 0;     // shards held
    std::uint32_t dataHeld = 0;   // bit i: data shard i held
    std::uint32_t delivered = 0;  // bit i: data shard i returned
    double created = 0;
    std::array<ZYLReceiveSlots::Handle, kMaxShards> shards;
    std::array<std::uint16_t, kMaxShards> offsets{};  // of each shard in its slot

    const std::uint8_t* shard(std::size_t index) const { return shards[index].data() + offsets[index]; }
  };
  using Blocks = std::unordered_map<std::uint32_t, OpenBlock>;
  using Finished = std::unordered_map<std::uint32_t, double>;

  void expire(double now);
  // Drops the oldest open block other than `keep`, else the oldest finished
  // block number. False when there is nothing left to drop.
  bool dropOldest(std::uint32_t keep);
  Blocks::iterator open(std::uint32_t number);
  void forget(Blocks::iterator block);
  void finish(std::uint32_t number, double now);
  void forgetFinished(Finished::iterator entry);
  // Fills in the data shards parity can rebuild; adds their indexes to `added`.
  void recover(OpenBlock& block, std::vector<std::size_t>& added);
  void hold(OpenBlock& block, std::size_t index, ZYLReceiveSlots::Handle slot, std::size_t offset);
  void release(OpenBlock& block, std::size_t index);

  ZYLReceiveSlots slots_;  // first: destroyed after every handle the collector holds
  Blocks blocks_;
  Finished finishedBlocks_;
  // Nodes of closed entries, kept so that opening a block allocates nothing.
  std::vector<Blocks::node_type> spareBlocks_;
  std::vector<Finished::node_type> spareFinished_;
  // (time, block) in the order entered; uptime never goes back, so each queue
  // is sorted and expiry looks only at its front instead of every block.
  impl::RingQueue<std::pair<double, std::uint32_t>> createdOrder_;
  impl::RingQueue<std::pair<double, std::uint32_t>> finishedOrder_;
  // The block the last envelope went to: a block's shards come one after
  // another, so most envelopes find theirs without a lookup. Map elements
  // stay where they are until erased (rehashing moves no element).
  std::uint32_t lastNumber_ = 0;
  OpenBlock* lastBlock_ = nullptr;
  // The block finished last, while its number is still remembered: its parity arrives next.
  std::optional<std::uint32_t> lastFinished_;
  std::vector<std::size_t> added_;  // shards a call filled in, so a failing one can undo them
  std::vector<ZYLMediaFragment> copied_;  // reused by mediaPackets
  std::size_t heldBytes_ = 0;
};

}  // namespace zyl::core
