// Parity encode and recovery beside Intel ISA-L on the same Cauchy matrix
// (both use the field 0x11D, so their bytes must agree), and the player's
// parity collector per datagram.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "fec/forward_error_correction.hpp"
#include "fec/galois_field.hpp"
#include "fec/kernel.hpp"
#include "fec/parity_envelope.hpp"
#include "fec/zyl_fec.h"
#include "stream-core/receiver/fec_receiver.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Block {
  int dataCount, parityCount, length;
  std::vector<Bytes> shards;  // data, then parity
  std::vector<std::uint8_t*> pointers;

  Block(int k, int p, int l) : dataCount(k), parityCount(p), length(l) {
    std::mt19937 rng(1234);
    for (int i = 0; i < k + p; ++i) {
      shards.emplace_back(static_cast<std::size_t>(l));
      if (i < k) std::generate(shards.back().begin(), shards.back().end(), [&] { return std::uint8_t(rng()); });
    }
    for (auto& shard : shards) pointers.push_back(shard.data());
  }
  std::span<const std::uint8_t* const> data() const {
    return {const_cast<const std::uint8_t* const*>(pointers.data()), static_cast<std::size_t>(dataCount)};
  }
  std::span<std::uint8_t* const> parity() const {
    return {pointers.data() + dataCount, static_cast<std::size_t>(parityCount)};
  }
};

// The encoder's coefficient rows, parityCount x dataCount.
Bytes cauchyRows(int k, int p) {
  Bytes rows(static_cast<std::size_t>(k * p));
  for (int j = 0; j < p; ++j) {
    for (int i = 0; i < k; ++i) rows[j * k + i] = zyl::fec::cauchyCoefficient(j, i, p);
  }
  return rows;
}

void setLabel(benchmark::State& state) {
  state.SetLabel(std::string(zyl::fec::kernelPathName(zyl::fec::selectedKernelPath())));
}

void BM_Encode(benchmark::State& state) {
  Block block(state.range(0), state.range(1), state.range(2));
  for (auto _ : state) {
    zyl::fec::ZYLForwardErrorCorrection::encodeInto(block.data(), block.parity(), block.length);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * block.dataCount * block.length);
  setLabel(state);
}

// The plain call: vectors in, freshly allocated parity out.
void BM_EncodeVectors(benchmark::State& state) {
  Block block(state.range(0), state.range(1), state.range(2));
  const std::vector<Bytes> data(block.shards.begin(), block.shards.begin() + block.dataCount);
  for (auto _ : state) {
    auto parity = zyl::fec::ZYLForwardErrorCorrection::encode(data, block.parityCount);
    benchmark::DoNotOptimize(parity.data());
  }
  state.SetBytesProcessed(state.iterations() * block.dataCount * block.length);
  setLabel(state);
}

void BM_IsalEncode(benchmark::State& state) {
  Block block(state.range(0), state.range(1), state.range(2));
  Bytes rows = cauchyRows(block.dataCount, block.parityCount);
  Bytes tables(static_cast<std::size_t>(32 * block.dataCount * block.parityCount));
  ec_init_tables(block.dataCount, block.parityCount, rows.data(), tables.data());
  for (auto _ : state) {
    ec_encode_data(block.length, block.dataCount, block.parityCount, tables.data(), block.pointers.data(),
                   block.pointers.data() + block.dataCount);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * block.dataCount * block.length);
  // Same matrix, same field: the parity must be ours byte for byte.
  Block ours(block.dataCount, block.parityCount, block.length);
  zyl::fec::ZYLForwardErrorCorrection::encodeInto(ours.data(), ours.parity(), ours.length);
  if (!std::equal(ours.shards.begin(), ours.shards.end(), block.shards.begin())) {
    state.SkipWithError("ISA-L parity differs from ours");
  }
}

#define ENCODE_SHAPES ->Args({32, 8, 1368})->Args({10, 2, 1368})->Args({32, 82, 1368})->Args({4, 2, 200})
BENCHMARK(BM_Encode) ENCODE_SHAPES;
BENCHMARK(BM_EncodeVectors) ENCODE_SHAPES;
BENCHMARK(BM_IsalEncode) ENCODE_SHAPES;

// Lost data shards: the first `lost` of every third index, for a pattern
// that is neither contiguous nor at the start.
std::vector<int> lostShards(int k, int lost) {
  std::vector<int> out;
  for (int i = 1; static_cast<int>(out.size()) < lost; i = (i + 3) % k) {
    if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct LossPattern {
  Block block;
  std::vector<int> lost;

  LossPattern(int k, int p, int lostCount, int length) : block(k, p, length), lost(lostShards(k, lostCount)) {
    zyl::fec::ZYLForwardErrorCorrection::encodeInto(block.data(), block.parity(), block.length);
  }
};

void BM_Recover(benchmark::State& state) {
  const int k = state.range(0), p = state.range(1), lostCount = state.range(2), length = 1368;
  LossPattern pattern(k, p, lostCount, length);
  Bytes buffer;
  for (const auto& shard : pattern.block.shards) buffer.insert(buffer.end(), shard.begin(), shard.end());
  Bytes present(static_cast<std::size_t>(k + p), 1);
  for (int i : pattern.lost) present[i] = 0;
  Bytes flags = present;
  for (auto _ : state) {
    std::memcpy(flags.data(), present.data(), flags.size());
    benchmark::DoNotOptimize(zyl_fec_recover(buffer.data(), flags.data(), k, p, length));
    benchmark::ClobberMemory();
  }
  setLabel(state);
  if (!std::equal(pattern.block.shards[pattern.lost[0]].begin(), pattern.block.shards[pattern.lost[0]].end(),
                  buffer.begin() + pattern.lost[0] * length)) {
    state.SkipWithError("recovery produced other bytes");
  }
}

// ISA-L's decode of the same loss: invert the k x k matrix of the surviving
// rows (identity rows for data, the first parity rows for the lost ones),
// expand the lost rows' tables, and run them over the survivors.
void BM_IsalDecode(benchmark::State& state) {
  const int k = state.range(0), p = state.range(1), lostCount = state.range(2), length = 1368;
  LossPattern pattern(k, p, lostCount, length);
  const Bytes parityRows = cauchyRows(k, p);
  std::vector<std::uint8_t*> survivors;
  std::vector<int> survivorRows;  // index into data (< k) or k + parity row
  for (int i = 0; i < k; ++i) {
    if (std::find(pattern.lost.begin(), pattern.lost.end(), i) == pattern.lost.end()) survivorRows.push_back(i);
  }
  for (int j = 0; j < lostCount; ++j) survivorRows.push_back(k + j);
  for (int row : survivorRows) survivors.push_back(pattern.block.pointers[row]);
  std::vector<Bytes> outputs(pattern.lost.size(), Bytes(length));
  std::vector<std::uint8_t*> outputPointers;
  for (auto& o : outputs) outputPointers.push_back(o.data());
  Bytes matrix(k * k), inverse(k * k), decodeRows(lostCount * k), tables(32 * k * lostCount);

  for (auto _ : state) {
    for (int r = 0; r < k; ++r) {
      const int row = survivorRows[r];
      for (int c = 0; c < k; ++c) {
        matrix[r * k + c] = row < k ? (row == c ? 1 : 0) : parityRows[(row - k) * k + c];
      }
    }
    if (gf_invert_matrix(matrix.data(), inverse.data(), k) != 0) state.SkipWithError("singular");
    for (int e = 0; e < lostCount; ++e) {
      std::memcpy(decodeRows.data() + e * k, inverse.data() + pattern.lost[e] * k, k);
    }
    ec_init_tables(k, lostCount, decodeRows.data(), tables.data());
    ec_encode_data(length, k, lostCount, tables.data(), survivors.data(), outputPointers.data());
    benchmark::ClobberMemory();
  }
  for (int e = 0; e < lostCount; ++e) {
    if (outputs[e] != pattern.block.shards[pattern.lost[e]]) state.SkipWithError("ISA-L decode differs");
  }
}

BENCHMARK(BM_Recover)->Args({32, 8, 8})->Args({10, 2, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IsalDecode)->Args({32, 8, 8})->Args({10, 2, 1})->Unit(benchmark::kMicrosecond);

// The player's collector over a 10 + 2 video stream of 1,368-byte shards,
// without loss (parity arrives after the block finished) and losing one data
// shard per block (rebuilt from the first parity).
void BM_MediaPackets(benchmark::State& state) {
  using namespace zyl::core;
  const bool lossy = state.range(0) != 0;
  constexpr int k = 10, p = 2, shardSize = 1368;
  constexpr std::uint64_t token = 0x0102030405060708;
  std::vector<Bytes> padded;
  for (int i = 0; i < k; ++i) {
    Bytes datagram{'Z', 'M', 'D', '2', 2, 1, 0, 0};
    for (int b = 7; b >= 0; --b) datagram.push_back(static_cast<std::uint8_t>(token >> (8 * b)));
    datagram.resize(40, 0);
    datagram[35] = 1;  // one fragment
    const int payload = shardSize - 40;
    datagram[36] = static_cast<std::uint8_t>(payload >> 8);
    datagram[37] = static_cast<std::uint8_t>(payload);
    datagram.resize(shardSize, static_cast<std::uint8_t>(i));
    padded.push_back(datagram);
  }
  const auto parity = zyl::fec::ZYLForwardErrorCorrection::encode(padded, p);
  std::vector<Bytes> envelopes;
  for (int index = 0; index < k + p; ++index) {
    if (lossy && index == 3) continue;
    const Bytes& shard = index < k ? padded[index] : parity[index - k];
    Bytes out(32 + shard.size());
    out.resize(zyl::fec::wrapParityEnvelope(
        {.stream = 1, .sessionToken = token, .block = 0, .dataCount = k, .parityCount = p, .index = index,
         .shardSize = shardSize},
        shard, out));
    envelopes.push_back(out);
  }
  ZYLFECReceiver receiver;
  std::uint32_t block = 0;
  std::size_t delivered = 0;
  for (auto _ : state) {
    ++block;
    for (Bytes& envelope : envelopes) {
      envelope[16] = static_cast<std::uint8_t>(block >> 24);
      envelope[17] = static_cast<std::uint8_t>(block >> 16);
      envelope[18] = static_cast<std::uint8_t>(block >> 8);
      envelope[19] = static_cast<std::uint8_t>(block);
      delivered += receiver.mediaPackets(envelope, token, ZYLMediaStream::video).size();
    }
  }
  if (delivered != static_cast<std::size_t>(state.iterations()) * k) state.SkipWithError("datagrams lost");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(envelopes.size()));
  state.counters["per_datagram"] = benchmark::Counter(static_cast<double>(state.iterations() * envelopes.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_MediaPackets)->Arg(0)->Arg(1);

}  // namespace
