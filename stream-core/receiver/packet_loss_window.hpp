#pragma once
// Loss accounting of the video stream between two statistics snapshots:
// packets received and presumed lost, from the media datagrams' packet
// sequences (mod 2^32). A late packet that was counted lost is counted
// received again. The presumed-lost numbers sit in a fixed table indexed by
// their low 16 bits, so recording allocates nothing; of two numbers 65,536
// apart only the later is remembered. Owned by one receive loop; not shared
// between threads.
#include <cstdint>

#include <memory>
#include <optional>
#include <vector>

namespace zyl::core {

class ZYLPacketLossWindow {
 public:
  // Numbers remembered per gap, and in all; beyond that losses are still
  // counted but a late arrival is not matched.
  static constexpr std::uint32_t maximumGapRemembered = 4096;
  static constexpr std::size_t maximumRemembered = 65536;

  struct Snapshot {
    std::int64_t received = 0;
    std::int64_t lost = 0;
    std::uint32_t loss = 0;  // thousandths of a percent, 0..100,000
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };

  void record(std::uint32_t sequence);
  // The counts since the last snapshot; zeroes them and forgets the
  // presumed-lost numbers, keeping the highest sequence.
  Snapshot snapshotAndReset();

  std::optional<std::uint32_t> highest() const { return highest_; }
  std::size_t presumedLostCount() const { return remembered_; }

 private:
  void remember(std::uint32_t sequence);
  bool forget(std::uint32_t sequence);

  std::optional<std::uint32_t> highest_;
  // Entry (sequence & 0xFFFF) holds `sequence` while its bit in `present_` is
  // set; other entries are never read, so they are left unwritten.
  std::unique_ptr<std::uint32_t[]> numbers_ = std::make_unique_for_overwrite<std::uint32_t[]>(maximumRemembered);
  std::vector<std::uint64_t> present_ = std::vector<std::uint64_t>(maximumRemembered / 64);
  std::size_t remembered_ = 0;
  std::int64_t received_ = 0;
  std::int64_t lost_ = 0;
};

}  // namespace zyl::core
