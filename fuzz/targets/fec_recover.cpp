// zyl_fec_recover with random presence masks over blocks the host's encoder
// built: whenever at least as many shards as data shards survive, every lost
// data shard comes back exactly; otherwise nothing is touched. Raw calls
// with arbitrary counts must fail cleanly.
#include <cstring>

#include "fec/forward_error_correction.hpp"
#include "fec/zyl_fec.h"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using zyl::fec::Shard;

// Values are drawn in a fixed order: counts, shard length, shard contents, then one presence byte
// per shard. Changing that order changes the meaning of saved inputs.
void encodedBlock(zyl::fuzz::FuzzInput& in) {
  const int dataCount = in.inRange(1, 32);
  const int parityCount = in.inRange(0, 16);
  const std::size_t shardLength = static_cast<std::size_t>(in.inRange(1, 80));
  std::vector<Shard> data(static_cast<std::size_t>(dataCount), Shard(shardLength, 0));
  for (Shard& shard : data) {
    // The copy is as long as what take returned, so when the input runs short the rest of the
    // shard keeps its zeros.
    const auto bytes = in.take(shardLength);
    std::memcpy(shard.data(), bytes.data(), bytes.size());
  }
  const std::vector<Shard> parity = zyl::fec::ZYLForwardErrorCorrection::encode(data, parityCount);
  ZYL_FUZZ_CHECK(parity.size() == static_cast<std::size_t>(parityCount));

  // Shards lie back to back, data first, with shard k at k * shardLength. With 3 data and 2 parity
  // shards of 10 bytes the block has 50 bytes and the first parity shard starts at 30.
  const std::size_t total = static_cast<std::size_t>(dataCount + parityCount);
  std::vector<std::uint8_t> block(total * shardLength);
  std::vector<std::uint8_t> present(total);
  int survivors = 0;
  int lostData = 0;
  for (std::size_t k = 0; k < total; ++k) {
    const Shard& source = k < data.size() ? data[k] : parity[k - data.size()];
    present[k] = in.u8() & 1;
    if (present[k] != 0) {
      std::memcpy(block.data() + k * shardLength, source.data(), shardLength);
      ++survivors;
    } else {
      // Lost shards hold rubbish, as a receive buffer would.
      std::memset(block.data() + k * shardLength, 0xA5, shardLength);
      // Lost parity is not counted, because the return value is compared with rebuilt data shards
      // alone.
      if (k < data.size()) ++lostData;
    }
  }
  // Both buffers are copied before the call, since recovery works in place and changes the block
  // and the presence flags.
  const std::vector<std::uint8_t> before = block;
  const std::vector<std::uint8_t> presentBefore = present;
  const int rebuilt = zyl_fec_recover(block.data(), present.data(), static_cast<std::uint64_t>(dataCount),
                                      static_cast<std::uint64_t>(parityCount), shardLength);
  // With 4 data and 2 parity shards, losing one of each leaves 4 survivors, so exactly 1 shard
  // must be rebuilt. If only parity is lost, the expected result is 0.
  if (survivors >= dataCount) {
    ZYL_FUZZ_CHECK(rebuilt == lostData);
    for (std::size_t k = 0; k < data.size(); ++k) {
      ZYL_FUZZ_CHECK(present[k] == 1);
      ZYL_FUZZ_CHECK(std::memcmp(block.data() + k * shardLength, data[k].data(), shardLength) == 0);
    }
  } else {
    // Too few survivors is reported as 0, not as the -1 that a refused call returns.
    ZYL_FUZZ_CHECK(rebuilt == 0);
    ZYL_FUZZ_CHECK(block == before && present == presentBefore);
  }
}

// The buffers are sized from the same counts that are passed on, so the arguments always describe
// real memory. Counts reach 255 each and the length 2047, which bounds the block at 510 * 2047 =
// 1,043,970 bytes; zero counts and lengths occur too.
void rawCall(zyl::fuzz::FuzzInput& in) {
  const std::uint64_t dataCount = in.u8();
  const std::uint64_t parityCount = in.u8();
  const std::uint64_t shardLength = in.u16() % 2048;
  const std::uint64_t total = dataCount + parityCount;
  std::vector<std::uint8_t> block(total * shardLength);
  std::vector<std::uint8_t> present(total);
  // Flags take the whole byte here, so values other than 0 and 1 reach the call, unlike in
  // encodedBlock.
  for (auto& flag : present) flag = in.u8();
  const auto bytes = in.rest();
  if (!bytes.empty() && !block.empty()) std::memcpy(block.data(), bytes.data(), std::min(bytes.size(), block.size()));
  const int rebuilt = zyl_fec_recover(block.data(), present.data(), dataCount, parityCount, shardLength);
  // Both sides are cast to a signed type; compared as unsigned, -1 would turn into a huge number
  // and fail the upper bound.
  ZYL_FUZZ_CHECK(rebuilt >= -1 && static_cast<std::int64_t>(rebuilt) <= static_cast<std::int64_t>(dataCount));
  // A null block is refused whatever the counts.
  ZYL_FUZZ_CHECK(zyl_fec_recover(nullptr, present.data(), dataCount, parityCount, shardLength) == -1);
}

}  // namespace

ZYL_FUZZ_TARGET(fec_recover) {
  zyl::fuzz::FuzzInput in(input);
  if (in.u8() % 4 == 0)
    rawCall(in);
  else
    encodedBlock(in);
}
