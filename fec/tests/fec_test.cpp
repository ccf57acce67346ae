/*
 * Holds the field arithmetic, the byte kernels, encoding, recovery and the envelope against slow
 * definitions, small worked examples and the edges of their ranges. Where a kernel has several
 * paths, a test walks the ones this CPU offers and compares each with the scalar bytes or with a
 * sum built one byte at a time. Recovery tests encode a block, drop shards, rebuild them and
 * compare with the originals they kept. Random bytes come from generators with fixed seeds, so a
 * failure repeats on a CPU with the same paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "fec/forward_error_correction.hpp"
#include "fec/galois_field.hpp"
#include "fec/impl/kernel_paths.hpp"
#include "fec/kernel.hpp"
#include "fec/parity_envelope.hpp"
#include "fec/recovery.hpp"
#include "fec/zyl_fec.h"

namespace zyl::fec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the low byte of one draw per byte, so changing a length or the order of calls changes all
// the data drawn later from the same generator.
Bytes randomBytes(std::mt19937& rng, std::size_t length) {
  Bytes bytes(length);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// The parity of one block straight from its definition, one byte at a time.
std::vector<Bytes> referenceParity(const std::vector<Bytes>& data, unsigned parityCount) {
  // Parity starts at zero because the products are XORed in. `data` may not be empty, and its
  // shards must be as long as the first, which sets the length of each parity row.
  std::vector<Bytes> parity(parityCount, Bytes(data.front().size()));
  for (unsigned j = 0; j < parityCount; ++j) {
    for (unsigned i = 0; i < data.size(); ++i) {
      // The point is never zero, as j is below parityCount and so cannot equal parityCount + i.
      // With 2 parity shards, data shard 1 and row 1 meet at 3 ^ 1 = 2, giving inv(2).
      const std::uint8_t c = inv(static_cast<std::uint8_t>((parityCount + i) ^ j));
      // Uses mulShiftAdd instead of mul, so the products here do not come from the function that
      // the other tests take as their reference; the field test compares the two for each pair of
      // bytes.
      for (std::size_t x = 0; x < data[i].size(); ++x) parity[j][x] ^= mulShiftAdd(c, data[i][x]);
    }
  }
  return parity;
}

TEST(FecField, TablesFollowTheGenerator) {
  EXPECT_EQ(kField.exponent[0], 1);
  EXPECT_EQ(kField.exponent[1], 2);
  EXPECT_EQ(kField.exponent[8], 0x1D);  // 2^8 reduced by 0x11D
  EXPECT_EQ(kField.exponent[255], 1);
  // The second stretch repeats the powers with period 255, so a sum of two logarithms, at most 254
  // + 254 = 508, finds its power without a reduction modulo 255.
  for (int i = 255; i < 512; ++i) EXPECT_EQ(kField.exponent[i], kField.exponent[i - 255]) << i;
  // Stops at 254 because exponent[255] is 1 again, whose logarithm is 0 and not 255. Zero is no
  // power of the generator and is left out.
  for (int i = 0; i < 255; ++i) EXPECT_EQ(kField.logarithm[kField.exponent[i]], i);
  // Starts at 1, since zero has no inverse.
  for (int a = 1; a < 256; ++a) {
    EXPECT_EQ(mul(static_cast<std::uint8_t>(a), inv(static_cast<std::uint8_t>(a))), 1) << a;
  }
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(mul(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)),
                mulShiftAdd(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)))
          << a << " * " << b;
    }
  }
}

// A whole product is the XOR of one entry from each half: 0x53 * 0xCC is bytes[0xC] ^ bytes[16 +
// 0xC]. The test therefore checks the low nibble's entry and the high nibble's entry separately.
TEST(FecField, KernelTablesMatchTheByteProduct) {
  const auto& tables = impl::kernelTables();
  EXPECT_EQ(tables.nibbles[0x53].bytes[0xC], mulShiftAdd(0x53, 0x0C));
  EXPECT_EQ(tables.nibbles[0x53].bytes[16 + 0xC], mulShiftAdd(0x53, 0xC0));
  EXPECT_EQ(tables.nibbles[0x53].bytes[0xC], mul(0x53, 0x0C));
}

TEST(FecKernel, ThisCpuRunsTheWidestPathItHas) {
  const auto paths = availableKernelPaths();
  // Must stop the test on failure, because front() and back() of an empty vector are undefined.
  ASSERT_FALSE(paths.empty());
  // Tests below rely on this order: they take the first path's output as the reference for the
  // others.
  EXPECT_EQ(paths.front(), KernelPath::scalar);
  EXPECT_EQ(paths.back(), selectedKernelPath());
}

TEST(FecKernel, EveryPathMultipliesLikeTheDefinition) {
  std::mt19937 rng(7);
  for (KernelPath path : availableKernelPaths()) {
    SCOPED_TRACE(std::string(kernelPathName(path)));
    // Every partial last step of every width, well past the longest shard.
    for (std::size_t length = 0; length <= 2000; ++length) {
      // Source and destination start at the same offset into their buffers. The bytes before the
      // offset stay in the comparison, so a write ahead of the start shows up.
      for (std::size_t misalign : {0u, 1u, 3u}) {
        const auto coefficient = static_cast<std::uint8_t>(length % 50 == 0 ? length % 2 : rng());
        const Bytes src = randomBytes(rng, length + misalign);
        Bytes dst = randomBytes(rng, length + misalign);
        Bytes expected = dst;
        for (std::size_t i = 0; i < length; ++i) expected[misalign + i] ^= mul(coefficient, src[misalign + i]);
#if defined(__x86_64__)
        if (path == KernelPath::avx2) {  // its entry with the tables made beforehand
          // Works on a copy, because the kernel XORs into its destination and the call through
          // mulXorWith below needs the same starting bytes.
          Bytes prepared = dst;
          mulXorAvx2(prepared.data() + misalign, src.data() + misalign, length, nibbleTables(coefficient));
          ASSERT_EQ(prepared, expected) << "prepared, length " << length << " coefficient " << int(coefficient);
        }
#endif
        mulXorWith(path, dst.data() + misalign, src.data() + misalign, length, coefficient);
        ASSERT_EQ(dst, expected) << "length " << length << " coefficient " << int(coefficient);
      }
    }
  }
}

TEST(FecKernel, CInterfaceXorsWithCoefficientOneAndIgnoresZero) {
  std::mt19937 rng(11);
  const Bytes src = randomBytes(rng, 77);
  const Bytes original = randomBytes(rng, 77);
  Bytes dst = original;
  // A zero coefficient adds nothing and a zero length touches nothing, so both calls must leave
  // dst equal to the original before the next call changes it.
  zyl_fec_mul_xor(dst.data(), src.data(), dst.size(), 0);
  zyl_fec_mul_xor(dst.data(), src.data(), 0, 9);
  EXPECT_EQ(dst, original);
  // One times a byte is the byte itself, which reduces this call to a plain XOR of the two
  // buffers.
  zyl_fec_mul_xor(dst.data(), src.data(), dst.size(), 1);
  for (std::size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(dst[i], original[i] ^ src[i]);
}

TEST(FecKernel, EveryPathComputesRowProductsLikeTheDefinition) {
  struct Shape {
    std::size_t rows, sources, length;
  };
  // Group sizes on both sides of each path's register budget, partial last
  // steps of every width, more sources than one pass takes, and blocks that
  // end on, or one step or a part of one past, a run of double steps.
  const Shape shapes[] = {{1, 1, 1},   {2, 3, 15},  {3, 2, 17},   {5, 4, 63},    {6, 6, 64},   {7, 5, 65},
                          {8, 8, 100}, {9, 2, 129}, {12, 7, 200}, {13, 3, 31},   {25, 32, 1368}, {4, 40, 257},
                          {3, 0, 33},  {14, 1, 47}, {2, 3, 32},   {2, 9, 95},    {5, 1, 80},   {4, 1, 33},
                          {1, 5, 48},  {5, 33, 97}, {1, 12, 130}, {2, 6, 200}, {4, 3, 191}, {3, 4, 64},
                          {4, 4, 257}, {8, 3, 300}, {1, 2, 32}, {1, 3, 77},  {1, 4, 200}};
  std::mt19937 rng(13);
  for (KernelPath path : availableKernelPaths()) {
    SCOPED_TRACE(std::string(kernelPathName(path)));
    for (const Shape& shape : shapes) {
      for (bool accumulate : {false, true}) {
        std::vector<Bytes> sources;
        std::vector<const std::uint8_t*> sourcePointers;
        for (std::size_t s = 0; s < shape.sources; ++s) sources.push_back(randomBytes(rng, shape.length + 1));
        for (auto& s : sources) sourcePointers.push_back(s.data() + 1);  // unaligned
        Bytes coefficients = randomBytes(rng, shape.rows * shape.sources);
        // Makes sure a zero coefficient occurs in each shape that has coefficients. The shape with
        // no sources has none, and writing element 0 there would be out of bounds.
        if (!coefficients.empty()) coefficients[0] = 0;
        std::vector<Bytes> outputs;
        std::vector<std::uint8_t*> outputPointers;
        // One extra byte on each side of the written range. Both are random and are copied into
        // `expected` unchanged, so a kernel that writes one byte too early or too late fails the
        // comparison.
        for (std::size_t r = 0; r < shape.rows; ++r) outputs.push_back(randomBytes(rng, shape.length + 2));
        std::vector<Bytes> expected = outputs;
        for (std::size_t r = 0; r < shape.rows; ++r) {
          for (std::size_t x = 0; x < shape.length; ++x) {
            // With no sources the sum keeps this start value: the 3x0 shape must clear its outputs
            // when not accumulating and leave them alone when it is.
            std::uint8_t sum = accumulate ? outputs[r][x + 1] : 0;
            for (std::size_t s = 0; s < shape.sources; ++s) {
              sum ^= mul(coefficients[r * shape.sources + s], sourcePointers[s][x]);
            }
            expected[r][x + 1] = sum;
          }
        }
        for (auto& o : outputs) outputPointers.push_back(o.data() + 1);
        mulAddRowsWith(path, {.sources = sourcePointers.data(),
                              .sourceCount = shape.sources,
                              .outputs = outputPointers.data(),
                              .rowCount = shape.rows,
                              .coefficients = coefficients.data(),
                              .length = shape.length,
                              .accumulate = accumulate});
        ASSERT_EQ(outputs, expected) << shape.rows << "x" << shape.sources << " length " << shape.length
                                     << (accumulate ? " accumulating" : "");
      }
    }
  }
}

// The tails of the row kernels: every length up to past the longest shard,
// unaligned, accumulating or not, against the scalar path.
TEST(FecKernel, EveryPathComputesRowProductsOfEveryLengthLikeTheScalarPath) {
  std::mt19937 rng(17);
  constexpr std::size_t kRows = 3, kSources = 4;
  // Length 0 is included: there the one byte in front of each output must come back unchanged.
  for (std::size_t length = 0; length <= 2000; ++length) {
    std::vector<Bytes> sources;
    std::vector<const std::uint8_t*> sourcePointers;
    for (std::size_t s = 0; s < kSources; ++s) sources.push_back(randomBytes(rng, length + 3));
    for (auto& s : sources) sourcePointers.push_back(s.data() + 3);
    const Bytes coefficients = randomBytes(rng, kRows * kSources);
    // The starting outputs are drawn once per length and shared by both modes and all paths, so
    // results differ only through the kernel and the accumulate flag.
    const std::vector<Bytes> start{randomBytes(rng, length + 1), randomBytes(rng, length + 1),
                                   randomBytes(rng, length + 1)};
    for (bool accumulate : {false, true}) {
      // Declared inside the accumulate loop because the two modes give different bytes and each
      // needs its own reference.
      std::vector<Bytes> reference;
      for (KernelPath path : availableKernelPaths()) {
        std::vector<Bytes> outputs = start;
        std::vector<std::uint8_t*> outputPointers;
        for (auto& o : outputs) outputPointers.push_back(o.data() + 1);
        mulAddRowsWith(path, {.sources = sourcePointers.data(),
                              .sourceCount = kSources,
                              .outputs = outputPointers.data(),
                              .rowCount = kRows,
                              .coefficients = coefficients.data(),
                              .length = length,
                              .accumulate = accumulate});
        // The first path in the list is the scalar one. Its own comparison passes trivially, and
        // the paths after it are held to its bytes.
        if (reference.empty()) reference = outputs;
        ASSERT_EQ(outputs, reference) << kernelPathName(path) << " length " << length
                                      << (accumulate ? " accumulating" : "");
      }
    }
  }
}

// Every coefficient in every row and source slot of a group, so a path that
// fetches some coefficient's table or matrix from the wrong place cannot hide
// behind random coefficients. Runs the scalar path's bytes as the reference.
TEST(FecKernel, EveryPathAgreesOnEveryCoefficientInEverySlot) {
  std::mt19937 rng(19);
  const std::size_t length = 200;  // full steps of every width and a partial one
  for (auto [rows, sources] : {std::pair<std::size_t, std::size_t>{1, 1}, {8, 4}, {12, 3}, {3, 32}}) {
    std::vector<Bytes> sourceBytes;
    std::vector<const std::uint8_t*> sourcePointers;
    for (std::size_t s = 0; s < sources; ++s) sourceBytes.push_back(randomBytes(rng, length));
    for (const Bytes& s : sourceBytes) sourcePointers.push_back(s.data());
    // Each round fills the slots with consecutive values and the next goes on where it stopped,
    // until 0 to 255 have all appeared. With 12x3 = 36 slots the eighth round starts at 252, and
    // the cast to a byte wraps it past 255 to 0 through 31.
    for (unsigned first = 0; first < 256; first += static_cast<unsigned>(rows * sources)) {
      Bytes coefficients(rows * sources);
      for (std::size_t i = 0; i < coefficients.size(); ++i) coefficients[i] = static_cast<std::uint8_t>(first + i);
      // The random bytes are drawn once and copied into each row, so after accumulating, the rows
      // differ only by their own products.
      const std::vector<Bytes> start(rows, randomBytes(rng, length));
      std::vector<std::vector<Bytes>> results;
      for (KernelPath path : availableKernelPaths()) {
        std::vector<Bytes> outputs = start;
        std::vector<std::uint8_t*> outputPointers;
        for (Bytes& o : outputs) outputPointers.push_back(o.data());
        mulAddRowsWith(path, {.sources = sourcePointers.data(),
                              .sourceCount = sources,
                              .outputs = outputPointers.data(),
                              .rowCount = rows,
                              .coefficients = coefficients.data(),
                              .length = length,
                              .accumulate = true});
        results.push_back(std::move(outputs));
        ASSERT_EQ(results.back(), results.front())
            << kernelPathName(path) << ": " << rows << "x" << sources << " from coefficient " << first;
      }
    }
  }
}

// A matrix prepared for one path runs on that path, whatever path the
// process chose: every path's prepared products equal the unprepared ones.
TEST(FecKernel, RowsPreparedForEachPathGiveItsProducts) {
  std::mt19937 rng(23);
  for (auto [rows, sources, length] : {std::tuple<std::size_t, std::size_t, std::size_t>{2, 4, 200},
                                       {5, 20, 1368}, {16, 32, 100}, {3, 40, 65}}) {
    std::vector<Bytes> sourceBytes;
    std::vector<const std::uint8_t*> sourcePointers;
    for (std::size_t s = 0; s < sources; ++s) sourceBytes.push_back(randomBytes(rng, length));
    for (const Bytes& s : sourceBytes) sourcePointers.push_back(s.data());
    const Bytes coefficients = randomBytes(rng, rows * sources);
    for (KernelPath path : availableKernelPaths()) {
      // Separate buffers for the two runs; both overwrite instead of accumulating, so the zeros
      // they start with do not enter the result.
      std::vector<Bytes> prepared(rows, Bytes(length)), direct(rows, Bytes(length));
      std::vector<std::uint8_t*> preparedPointers, directPointers;
      for (std::size_t r = 0; r < rows; ++r) {
        preparedPointers.push_back(prepared[r].data());
        directPointers.push_back(direct[r].data());
      }
      RowProducts job{.sources = sourcePointers.data(),
                      .sourceCount = sources,
                      .outputs = directPointers.data(),
                      .rowCount = rows,
                      .coefficients = coefficients.data(),
                      .length = length,
                      .accumulate = false};
      // The reference run comes first, while the job still carries the plain coefficients and
      // points at the `direct` outputs.
      mulAddRowsWith(KernelPath::scalar, job);
      job.outputs = preparedPointers.data();
      // The prepared call promises not to read this pointer. Null makes a read through it likely
      // to crash instead of quietly giving the right bytes.
      job.coefficients = nullptr;
      // The shared pointer returned here is a temporary that lives until the end of the full
      // expression, so the reference taken from it stays valid throughout the call.
      mulAddPreparedRows(job, *prepareRowsFor(path, coefficients.data(), rows, sources));
      ASSERT_EQ(prepared, direct) << kernelPathName(path) << " " << rows << "x" << sources << " length " << length;
    }
  }
}

// With a single data shard the point is 5 ^ j, so the rows use the inverses of 5, 4, 7, 6 and 1.
// The last row is therefore an exact copy of the data.
TEST(FecEncode, OneDataShardGivesItsMultiplesByTheInverse) {
  std::mt19937 rng(17);
  const Bytes data = randomBytes(rng, 300);
  const int p = 5;
  const auto parity = ZYLForwardErrorCorrection::encode({data}, p);
  ASSERT_EQ(parity.size(), 5u);
  for (int j = 0; j < p; ++j) {
    const std::uint8_t c = inv(static_cast<std::uint8_t>(p ^ j));
    for (std::size_t x = 0; x < data.size(); ++x) ASSERT_EQ(parity[j][x], mul(c, data[x])) << j;
  }
}

// With one parity shard the points are (1 + 0) ^ 0 = 1 and (1 + 1) ^ 0 = 2, so each data byte is
// multiplied by its own inverse.
TEST(FecEncode, TwoShardExampleCancelsOut) {
  // inv(1)*1 XOR inv(2)*2 = 1 XOR 1.
  const auto parity = ZYLForwardErrorCorrection::encode({{0x01}, {0x02}}, 1);
  ASSERT_EQ(parity.size(), 1u);
  EXPECT_EQ(parity[0], Bytes{0x00});
}

// Uses the largest block the encoder accepts: 32 data shards of 1368 bytes and 82 parity shards.
// The highest parityCount + i is 113, so the points stay below 128 and fit a byte.
TEST(FecEncode, MatchesTheDefinitionAtTheLimits) {
  std::mt19937 rng(19);
  std::vector<Bytes> data;
  for (int i = 0; i < 32; ++i) data.push_back(randomBytes(rng, 1368));
  const auto parity = ZYLForwardErrorCorrection::encode(data, 82);
  ASSERT_EQ(parity.size(), 82u);
  EXPECT_EQ(parity, referenceParity(data, 82));
}

TEST(FecEncode, RefusedBlocksGiveNoParity) {
  const std::vector<Bytes> ten(10, Bytes(64, 7));
  std::vector<Bytes> unequal = ten;
  // The fifth shard becomes 65 bytes long while the others stay at 64.
  unequal[4].push_back(0);
  struct Case {
    const char* name;
    std::vector<Bytes> shards;
    int parityCount;
  };
  // A request for zero parity shards gives the same empty result as an invalid block, so an empty
  // return alone does not tell the two apart.
  const Case cases[] = {
      {"no shards", {}, 2},
      {"33 data shards", std::vector<Bytes>(33, Bytes(64, 1)), 2},
      {"83 parity shards", ten, 83},
      {"negative parity", ten, -1},
      {"no parity", ten, 0},
      {"unequal lengths", unequal, 2},
  };
  for (const Case& c : cases) EXPECT_TRUE(ZYLForwardErrorCorrection::encode(c.shards, c.parityCount).empty()) << c.name;
  // The counterpart of the refusals: 32 and 82 themselves are accepted, so the limits are
  // inclusive.
  EXPECT_EQ(ZYLForwardErrorCorrection::encode(std::vector<Bytes>(32, Bytes(64, 1)), 82).size(), 82u);
}

// An encoded block kept as the truth for recovery tests. all() returns copies with data first and
// parity after, the order recover expects, so clearing shards there leaves the originals intact.
struct Block {
  std::vector<Bytes> data;
  std::vector<Bytes> parity;

  std::vector<Bytes> all() const {
    std::vector<Bytes> shards = data;
    shards.insert(shards.end(), parity.begin(), parity.end());
    return shards;
  }
};

// For a parityCount of 0 the encoder returns no shards, so all() then holds just the data, which
// still matches dataCount + parityCount.
Block makeBlock(std::mt19937& rng, unsigned dataCount, unsigned parityCount, std::size_t length) {
  Block block;
  for (unsigned i = 0; i < dataCount; ++i) block.data.push_back(randomBytes(rng, length));
  block.parity = ZYLForwardErrorCorrection::encode(block.data, static_cast<int>(parityCount));
  return block;
}

// Picks `count` distinct indices of [first, first + span).
std::vector<unsigned> pick(std::mt19937& rng, unsigned first, unsigned span, unsigned count) {
  // Shuffling the whole range and cutting it gives distinct indices without retries. `count` may
  // not exceed `span`, or resize would append zeros as if they were picked indices.
  std::vector<unsigned> all(span);
  for (unsigned i = 0; i < span; ++i) all[i] = first + i;
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(count);
  return all;
}

TEST(FecRecover, RebuildsAnyLossThatParityCovers) {
  struct Shape {
    unsigned data, parity;
  };
  std::mt19937 rng(23);
  for (Shape shape : {Shape{1, 0}, Shape{4, 2}, Shape{10, 10}, Shape{32, 8}, Shape{32, 82}}) {
    for (int trial = 0; trial < 12; ++trial) {
      // Every third trial uses the full 1368 bytes; the rest draw a length from 1 to 1368.
      const std::size_t length = trial % 3 == 0 ? 1368 : 1 + rng() % 1368;
      const Block block = makeBlock(rng, shape.data, shape.parity, length);
      const unsigned maxLoss = std::min(shape.data, shape.parity);
      // The check for zero avoids a modulo by zero for the shape without parity. Otherwise at
      // least one shard is lost, and the larger shapes can lose three or more, which takes the
      // general elimination instead of the closed forms for one and two.
      const unsigned lost = maxLoss == 0 ? 0 : 1 + rng() % maxLoss;
      // Parity beyond what the loss needs may be lost too.
      const unsigned parityLost = shape.parity == lost ? 0 : rng() % (shape.parity - lost + 1);
      // Drops parity only so far that `lost` shards of it remain. For 4+2 with one data shard
      // lost, the draw is modulo 2, so none or one parity shard goes as well.
      std::vector<Bytes> shards = block.all();
      for (unsigned i : pick(rng, 0, shape.data, lost)) shards[i].clear();
      for (unsigned i : pick(rng, shape.data, shape.parity, parityLost)) shards[i].clear();

      const auto rebuilt = recover(shards, shape.data, shape.parity, static_cast<std::uint32_t>(length));
      EXPECT_EQ(rebuilt, lost) << shape.data << "+" << shape.parity;
      // Compares the data shards alone, since recover leaves missing parity shards empty.
      for (unsigned i = 0; i < shape.data; ++i) ASSERT_EQ(shards[i], block.data[i]) << "shard " << i;
    }
  }
}

TEST(FecRecover, TooLittleParityChangesNothing) {
  std::mt19937 rng(29);
  for (auto [data, parity] : {std::pair{4u, 2u}, std::pair{10u, 3u}, std::pair{32u, 8u}}) {
    const Block block = makeBlock(rng, data, parity, 200);
    std::vector<Bytes> shards = block.all();
    // Loses one data shard more than there is parity, such as 3 of 4 with 2 parity shards. The
    // solver then finds too few rows and returns before anything is written.
    for (unsigned i : pick(rng, 0, data, parity + 1)) shards[i].clear();
    const auto before = shards;
    EXPECT_EQ(recover(shards, data, parity, 200), 0u);
    EXPECT_EQ(shards, before);
  }
}

TEST(FecRecover, NothingMissingIsNoWork) {
  std::mt19937 rng(31);
  const Block block = makeBlock(rng, 4, 2, 50);
  std::vector<Bytes> shards = block.all();
  // Index 5 is the second parity shard. Only missing data counts as a loss, so the result is 0 and
  // the shard stays empty.
  shards[5].clear();
  EXPECT_EQ(recover(shards, 4, 2, 50), 0u);
  EXPECT_EQ(shards[0], block.data[0]);
}

TEST(FecRecover, RefusesMalformedBlocks) {
  std::mt19937 rng(37);
  const Block block = makeBlock(rng, 4, 2, 50);
  struct Case {
    const char* name;
    std::uint32_t data, parity, length;
    std::size_t entries;
    const char* message;
  };
  // `entries` equals data + parity in each row but "entry missing", so the other cases are not
  // refused merely for a wrong number of entries.
  const Case cases[] = {
      {"no data", 0, 2, 50, 2, "Invalid recovery block"},
      {"33 data", 33, 2, 50, 35, "Invalid recovery block"},
      {"83 parity", 4, 83, 50, 87, "Invalid recovery block"},
      {"zero length", 4, 2, 0, 6, "Invalid recovery block"},
      {"1369 bytes", 4, 2, 1369, 6, "Invalid recovery block"},
      {"entry missing", 4, 2, 50, 5, "Invalid recovery block"},
      {"short parity", 4, 2, 50, 6, "Unequal recovery shards"},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> shards = block.all();
    // Growing the list adds empty entries, which recover takes as missing shards; shrinking it
    // drops parity from the end, or nearly the whole block in the "no data" case.
    shards.resize(c.entries);
    // Leaves 49 bytes where 50 are expected. The length is checked for each present shard before
    // solving, so this is an error even though no data shard is missing.
    if (std::string(c.message) == "Unequal recovery shards") shards[5].pop_back();
    try {
      recover(shards, c.data, c.parity, c.length);
      // Reached only if recover returns. An exception of another type leaves the try block
      // uncaught here, and the test framework reports it as a failure.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message) << c.name;
    }
  }
}

TEST(FecRecover, CInterfaceRebuildsInPlace) {
  std::mt19937 rng(41);
  const unsigned data = 10, parity = 4;
  const std::size_t length = 1000;
  const Block block = makeBlock(rng, data, parity, length);
  Bytes buffer;
  for (const Bytes& shard : block.all()) buffer.insert(buffer.end(), shard.begin(), shard.end());
  Bytes present(data + parity, 1);
  for (unsigned lost : {2u, 7u, 9u}) {
    present[lost] = 0;
    // Overwrites the lost bytes, so the original data left in the buffer cannot pass for a rebuilt
    // shard.
    std::fill_n(buffer.begin() + lost * length, length, 0xEE);
  }
  // Takes away the first parity shard too, leaving exactly three for three losses; the solver has
  // to skip row 0 and use rows 1, 2 and 3.
  present[10] = 0;
  EXPECT_EQ(zyl_fec_recover(buffer.data(), present.data(), data, parity, length), 3);
  // The flags of the rebuilt data shards turn to 1, while entry 10 stays 0 because parity is not
  // rebuilt.
  EXPECT_EQ(present, Bytes({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1}));
  for (unsigned i = 0; i < data; ++i) {
    ASSERT_TRUE(std::equal(block.data[i].begin(), block.data[i].end(), buffer.begin() + i * length)) << i;
  }
}

// The lost shard's point is 0 ^ (1 + 1) = 2, so its coefficient is inv(2) and the solution
// multiplies by 2. Parity 0x00 minus the known 0x01 leaves 0x01, and 2 * 1 gives 0x02 in place of
// the filler 0x55.
TEST(FecRecover, CInterfaceTwoShardExample) {
  Bytes buffer{0x01, 0x55, 0x00};
  Bytes present{1, 0, 1};
  EXPECT_EQ(zyl_fec_recover(buffer.data(), present.data(), 2, 1, 1), 1);
  EXPECT_EQ(buffer[1], 0x02);
  EXPECT_EQ(present[1], 1);
}

// Null pointers are refused directly, while range errors are thrown inside and turned into -1 so
// that no exception crosses the C interface. A return of 0 is kept for blocks where nothing was
// rebuilt.
TEST(FecRecover, CInterfaceReportsFailureAsMinusOne) {
  Bytes buffer(6 * 50);
  Bytes present(6, 1);
  EXPECT_EQ(zyl_fec_recover(nullptr, present.data(), 4, 2, 50), -1);
  EXPECT_EQ(zyl_fec_recover(buffer.data(), nullptr, 4, 2, 50), -1);
  EXPECT_EQ(zyl_fec_recover(buffer.data(), present.data(), 0, 2, 50), -1);
  EXPECT_EQ(zyl_fec_recover(buffer.data(), present.data(), 4, 83, 50), -1);
  // A count that only looks valid once cut to 32 bits.
  EXPECT_EQ(zyl_fec_recover(buffer.data(), present.data(), (std::uint64_t{1} << 32) + 4, 2, 50), -1);
  // The same for the length, which would become a valid 50 if narrowed before the check.
  EXPECT_EQ(zyl_fec_recover(buffer.data(), present.data(), 4, 2, (std::uint64_t{1} << 32) + 50), -1);
}

// Valid stream and identifiers around the numbers a test wants to vary. The bytes of the token and
// of the block number all differ from their neighbours, so a wrong byte order shows in the header.
ParityEnvelopeFields fields(int dataCount, int parityCount, int index, int shardSize) {
  return {.stream = 1,
          .sessionToken = 0x0102030405060708,
          .block = 0xA0B0C0D0,
          .dataCount = dataCount,
          .parityCount = parityCount,
          .index = index,
          .shardSize = shardSize};
}

TEST(FecEnvelope, WritesTheHeaderThenTheShard) {
  const Bytes shard(60, 0xAB);
  Bytes out(200);
  // 32 header bytes plus 60 of the shard. A shard shorter than shardSize is accepted, and the
  // header carries the declared size, 1368 = 0x0558, not the 60 bytes that follow.
  ASSERT_EQ(wrapParityEnvelope(fields(10, 2, 3, 1368), shard, out), 92);
  const Bytes header{'Z',  'F',  'E',  '3',  3,    1,    0,    0,    1,    2,    3,    4,    5,    6,    7,    8,
                     0xA0, 0xB0, 0xC0, 0xD0, 0,    10,   0,    2,    0,    3,    0x05, 0x58, 0,    0,    0,    0};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), out.begin()));
  EXPECT_TRUE(std::equal(shard.begin(), shard.end(), out.begin() + 32));
}

TEST(FecEnvelope, TrimsTrailingZerosOfParityOnly) {
  Bytes shard(1000, 0);
  std::fill_n(shard.begin(), 30, 0x11);
  Bytes out(1100);
  // Index 4 is the first parity shard after data shards 0 to 3. Only 30 of its bytes are nonzero,
  // but trimming stops at the minimum of 40.
  EXPECT_EQ(wrapParityEnvelope(fields(4, 2, 4, 1000), shard, out), 32 + 40) << "parity keeps at least 40 bytes";
  EXPECT_EQ(wrapParityEnvelope(fields(4, 2, 3, 1000), shard, out), 32 + 1000) << "data keeps its zeros";
  std::fill_n(shard.begin(), 900, 0x22);
  EXPECT_EQ(wrapParityEnvelope(fields(4, 2, 5, 1000), shard, out), 32 + 900);
  // Trimming happens before the length check.
  EXPECT_EQ(wrapParityEnvelope(fields(4, 2, 5, 950), shard, out), 32 + 900);
}

TEST(FecEnvelope, RefusesOutOfRangeFields) {
  const Bytes shard(100, 1);
  Bytes out(2000);
  struct Case {
    const char* name;
    ParityEnvelopeFields fields;
    std::size_t shardLength;
    std::size_t outLength;
  };
  // Starts from fields that are valid otherwise, so the stream number is the only reason for a
  // refusal.
  auto withStream = [](int stream) {
    auto f = fields(4, 2, 0, 1368);
    f.stream = stream;
    return f;
  };
  // Each row breaks one rule. The 39-byte size comes with a 39-byte shard, so it is the minimum
  // that refuses it and not the shard's length; 131 output bytes are one short of 32 + 100.
  const Case cases[] = {
      {"stream 0", withStream(0), 100, 2000},
      {"stream 3", withStream(3), 100, 2000},
      {"no data", fields(0, 2, 0, 1368), 100, 2000},
      {"33 data", fields(33, 2, 0, 1368), 100, 2000},
      {"negative parity", fields(4, -1, 0, 1368), 100, 2000},
      {"83 parity", fields(4, 83, 0, 1368), 100, 2000},
      {"negative index", fields(4, 2, -1, 1368), 100, 2000},
      {"index past the block", fields(4, 2, 6, 1368), 100, 2000},
      {"shard size 39", fields(4, 2, 0, 39), 39, 2000},
      {"shard size 1369", fields(4, 2, 0, 1369), 100, 2000},
      {"shard longer than its size", fields(4, 2, 0, 99), 100, 2000},
      {"output too small", fields(4, 2, 0, 1368), 100, 131},
  };
  for (const Case& c : cases) {
    // A known filler in the whole buffer, so the check below can tell that a refused call wrote
    // nothing, not even part of a header.
    std::fill(out.begin(), out.end(), 0xCC);
    EXPECT_EQ(wrapParityEnvelope(c.fields, std::span(shard).first(c.shardLength), std::span(out).first(c.outLength)),
              -1)
        << c.name;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xCC; })) << c.name;
  }
  // The accepting side of the limits: 32 + 82 shards, the last index 113, and the smallest shard
  // size give 32 + 40 = 72 bytes. The shard is all ones, so nothing is trimmed.
  EXPECT_EQ(wrapParityEnvelope(fields(32, 82, 113, 40), std::span(shard).first(40), out), 72);
}

}  // namespace
}  // namespace zyl::fec
