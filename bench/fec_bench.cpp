// The parity kernel beside Intel ISA-L on the same Cauchy matrix (both use
// the field 0x11D, so their bytes must agree):
//   - the 1,368-byte multiply-accumulate on each of our kernel paths, forced,
//     beside ISA-L's gf_vect_mad built for the same instruction set, and
//     beside the one ISA-L itself picks on this CPU;
//   - encoding whole blocks of several shapes, on the chosen path and on
//     each path forced beside ISA-L's encoder for the same instruction set;
//   - recovery: the kernels alone on the same decode rows (on the chosen
//     path, and on each path forced beside ISA-L's for the same instruction
//     set), and the whole recovery (matrix inversion and set-up included) on
//     both sides;
//   - the player's parity collector per datagram.
// Ours and ISA-L run interleaved in one process; see comparison.hpp.
#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/comparison.hpp"
#include "fec/forward_error_correction.hpp"
#include "fec/galois_field.hpp"
#include "fec/kernel.hpp"
#include "fec/parity_envelope.hpp"
#include "fec/zyl_fec.h"
#include "stream-core/receiver/fec_receiver.hpp"

// Built into ISA-L 2.30 for AVX-512 CPUs, though its header does not declare it.
extern "C" void gf_vect_mad_avx512(int len, int vec, int vec_i, unsigned char* gftbls, unsigned char* src,
                                   unsigned char* dest);
extern "C" void ec_encode_data_avx512(int len, int k, int rows, unsigned char* gftbls, unsigned char** data,
                                      unsigned char** coding);

namespace {

using Bytes = std::vector<std::uint8_t>;
using zyl::fec::KernelPath;

Bytes randomBytes(std::mt19937& rng, std::size_t length) {
  Bytes bytes(length);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// ---- multiply-accumulate of one shard -----------------------------------

constexpr std::uint8_t kCoefficient = 0x8E;

// Random bytes starting on a cache line: both sides get the same alignment,
// or split loads decide the comparison.
class LineAligned {
 public:
  LineAligned(std::mt19937& rng, std::size_t length) : storage_(length + 63) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    data_ = storage_.data() + ((64 - address % 64) % 64);
    for (std::size_t i = 0; i < length; ++i) data_[i] = static_cast<std::uint8_t>(rng());
    length_ = length;
  }
  std::uint8_t* data() { return data_; }
  Bytes bytes() const { return Bytes(data_, data_ + length_); }

 private:
  Bytes storage_;
  std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
};

void mulXorOurs(benchmark::State& state, KernelPath path, std::size_t length) {
  std::mt19937 rng(3);
  LineAligned src(rng, length);
  LineAligned dst(rng, length);
  for (auto _ : state) {
    zyl::fec::mulXorWith(path, dst.data(), src.data(), length, kCoefficient);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

// The AVX2 entry that takes a coefficient's tables made beforehand, as
// ISA-L's gf_vect_mad_avx2 takes gf_vect_mul_init's.
void mulXorPreparedAvx2(benchmark::State& state, std::size_t length) {
  std::mt19937 rng(3);
  LineAligned src(rng, length);
  LineAligned dst(rng, length);
  const zyl::fec::NibbleTables tables = zyl::fec::nibbleTables(kCoefficient);
  for (auto _ : state) {
    zyl::fec::mulXorAvx2(dst.data(), src.data(), length, tables);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

using IsalMad = void (*)(int, int, int, unsigned char*, unsigned char*, unsigned char*);

void mulXorIsal(benchmark::State& state, IsalMad mad, std::size_t length) {
  std::mt19937 rng(3);
  LineAligned src(rng, length);
  LineAligned dst(rng, length);
  Bytes tables(32);
  gf_vect_mul_init(kCoefficient, tables.data());
  // The same bytes as ours, or the comparison means nothing.
  Bytes expected = dst.bytes();
  zyl::fec::mulXorWith(KernelPath::scalar, expected.data(), src.data(), length, kCoefficient);
  Bytes check = dst.bytes();
  mad(static_cast<int>(length), 1, 0, tables.data(), src.data(), check.data());
  if (check != expected) state.SkipWithError("ISA-L's product differs from ours");
  for (auto _ : state) {
    mad(static_cast<int>(length), 1, 0, tables.data(), src.data(), dst.data());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

bool cpuHasAvx512() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }

const char* isalMadName(KernelPath path) {
  switch (path) {
    case KernelPath::scalar: return "base";
    case KernelPath::ssse3: return "sse";
    case KernelPath::avx2: return "avx2";
    case KernelPath::avx512bw:
    case KernelPath::gfni: return "avx512";
  }
  return "";
}

// ISA-L's gf_vect_mad for each of our paths: the same instruction set where
// it has one (it has none with GFNI in this version: its AVX-512 one stands
// beside ours), its portable one beside our scalar path.
IsalMad isalMadFor(KernelPath path) {
  switch (path) {
    case KernelPath::scalar: return gf_vect_mad_base;
    case KernelPath::ssse3: return gf_vect_mad_sse;
    case KernelPath::avx2: return gf_vect_mad_avx2;
    case KernelPath::avx512bw:
    case KernelPath::gfni: return cpuHasAvx512() ? gf_vect_mad_avx512 : nullptr;
  }
  return nullptr;
}

// ---- whole blocks ---------------------------------------------------------

struct Block {
  int dataCount, parityCount, length;
  std::vector<Bytes> shards;  // data, then parity
  std::vector<std::uint8_t*> pointers;

  Block(int k, int p, int l) : dataCount(k), parityCount(p), length(l) {
    std::mt19937 rng(1234);
    for (int i = 0; i < k + p; ++i) shards.push_back(i < k ? randomBytes(rng, l) : Bytes(static_cast<std::size_t>(l)));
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

void encodeOurs(benchmark::State& state, int k, int p, int length) {
  Block block(k, p, length);
  for (auto _ : state) {
    zyl::fec::ZYLForwardErrorCorrection::encodeInto(block.data(), block.parity(), block.length);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * k * length);
  state.SetLabel(std::string(zyl::fec::kernelPathName(zyl::fec::selectedKernelPath())));
}

void encodeIsal(benchmark::State& state, int k, int p, int length) {
  Block block(k, p, length);
  Bytes rows = cauchyRows(k, p);
  Bytes tables(static_cast<std::size_t>(32 * k * p));
  ec_init_tables(k, p, rows.data(), tables.data());
  for (auto _ : state) {
    ec_encode_data(length, k, p, tables.data(), block.pointers.data(), block.pointers.data() + k);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * k * length);
  Block ours(k, p, length);
  zyl::fec::ZYLForwardErrorCorrection::encodeInto(ours.data(), ours.parity(), ours.length);
  if (ours.shards != block.shards) state.SkipWithError("ISA-L parity differs from ours");
}

// Encoding on one path, forced, with the shape's matrix prepared for it as
// the encoder prepares it for the chosen path.
void encodeOnPath(benchmark::State& state, KernelPath path, int k, int p, int length) {
  Block block(k, p, length);
  const Bytes rows = cauchyRows(k, p);
  const auto prepared = zyl::fec::prepareRowsFor(path, rows.data(), static_cast<std::size_t>(p),
                                                 static_cast<std::size_t>(k));
  const zyl::fec::RowProducts job{.sources = block.data().data(),
                                  .sourceCount = static_cast<std::size_t>(k),
                                  .outputs = block.parity().data(),
                                  .rowCount = static_cast<std::size_t>(p),
                                  .coefficients = nullptr,
                                  .length = static_cast<std::size_t>(length),
                                  .accumulate = false};
  for (auto _ : state) {
    zyl::fec::mulAddPreparedRows(job, *prepared);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * k * length);
  Block expected(k, p, length);
  zyl::fec::ZYLForwardErrorCorrection::encodeInto(expected.data(), expected.parity(), expected.length);
  if (expected.shards != block.shards) state.SkipWithError("parity differs from the chosen path's");
}

using IsalEncode = void (*)(int, int, int, unsigned char*, unsigned char**, unsigned char**);

// ISA-L's encoder built for one instruction set.
void encodeIsalWith(benchmark::State& state, IsalEncode encode, int k, int p, int length) {
  Block block(k, p, length);
  Bytes rows = cauchyRows(k, p);
  Bytes tables(static_cast<std::size_t>(32 * k * p));
  ec_init_tables(k, p, rows.data(), tables.data());
  for (auto _ : state) {
    encode(length, k, p, tables.data(), block.pointers.data(), block.pointers.data() + k);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * k * length);
  Block ours(k, p, length);
  zyl::fec::ZYLForwardErrorCorrection::encodeInto(ours.data(), ours.parity(), ours.length);
  if (ours.shards != block.shards) state.SkipWithError("ISA-L parity differs from ours");
}

IsalEncode isalEncodeFor(KernelPath path) {
  switch (path) {
    case KernelPath::scalar: return ec_encode_data_base;
    case KernelPath::ssse3: return ec_encode_data_sse;
    case KernelPath::avx2: return ec_encode_data_avx2;
    case KernelPath::avx512bw:
    case KernelPath::gfni: return cpuHasAvx512() ? ec_encode_data_avx512 : nullptr;
  }
  return nullptr;
}

// ---- recovery -------------------------------------------------------------

// A block with its parity and a loss: the first `lost` of every third data
// index, neither contiguous nor at the start.
struct Loss {
  Block block;
  std::vector<int> lost;
  std::vector<int> survivors;  // k of them: the data that arrived, then the first parity shards
  Bytes decodeRows;            // lost x k: each lost shard from the survivors

  Loss(int k, int p, int lostCount, int length) : block(k, p, length) {
    zyl::fec::ZYLForwardErrorCorrection::encodeInto(block.data(), block.parity(), block.length);
    for (int i = 1; static_cast<int>(lost.size()) < lostCount; i = (i + 3) % k) {
      if (std::find(lost.begin(), lost.end(), i) == lost.end()) lost.push_back(i);
    }
    std::sort(lost.begin(), lost.end());
    for (int i = 0; i < k; ++i) {
      if (std::find(lost.begin(), lost.end(), i) == lost.end()) survivors.push_back(i);
    }
    for (int j = 0; j < lostCount; ++j) survivors.push_back(k + j);
    Bytes inverse = invertSurvivors();
    decodeRows.resize(static_cast<std::size_t>(lostCount * k));
    for (int e = 0; e < lostCount; ++e) std::memcpy(&decodeRows[e * k], &inverse[lost[e] * k], k);
  }

  // ISA-L's decode matrix: the inverse of the survivors' rows of [I; C].
  Bytes invertSurvivors() const {
    const int k = block.dataCount;
    const Bytes parityRows = cauchyRows(k, block.parityCount);
    Bytes matrix(k * k), inverse(k * k);
    for (int r = 0; r < k; ++r) {
      const int row = survivors[r];
      for (int c = 0; c < k; ++c) matrix[r * k + c] = row < k ? (row == c ? 1 : 0) : parityRows[(row - k) * k + c];
    }
    gf_invert_matrix(matrix.data(), inverse.data(), k);
    return inverse;
  }

  // Overwrites the lost shards with something else than their bytes.
  void spoil(const std::vector<std::uint8_t*>& outputs, std::uint8_t round) const {
    for (auto* output : outputs) std::memset(output, 0xA5 ^ round, static_cast<std::size_t>(block.length));
  }

  bool rebuilt(const std::vector<std::uint8_t*>& outputs) const {
    for (std::size_t e = 0; e < lost.size(); ++e) {
      if (std::memcmp(outputs[e], block.shards[static_cast<std::size_t>(lost[e])].data(),
                      static_cast<std::size_t>(block.length)) != 0) return false;
    }
    return true;
  }
};

struct Outputs {
  std::vector<Bytes> bytes;
  std::vector<std::uint8_t*> pointers;
  Outputs(std::size_t count, int length) : bytes(count, Bytes(static_cast<std::size_t>(length))) {
    for (auto& b : bytes) pointers.push_back(b.data());
  }
};

std::vector<const std::uint8_t*> survivorPointers(const Loss& loss) {
  std::vector<const std::uint8_t*> pointers;
  for (int row : loss.survivors) pointers.push_back(loss.block.shards[static_cast<std::size_t>(row)].data());
  return pointers;
}

// The kernels alone: the lost shards from the same decode rows and
// survivors, on one path (forced) ...
void recoverKernelOnPath(benchmark::State& state, KernelPath path, int k, int p, int lostCount, int length) {
  const Loss loss(k, p, lostCount, length);
  const auto survivors = survivorPointers(loss);
  Outputs outputs(loss.lost.size(), length);
  std::uint8_t round = 0;
  for (auto _ : state) {
    loss.spoil(outputs.pointers, ++round);
    zyl::fec::mulAddRowsWith(path, {.sources = survivors.data(),
                                    .sourceCount = survivors.size(),
                                    .outputs = outputs.pointers.data(),
                                    .rowCount = loss.lost.size(),
                                    .coefficients = loss.decodeRows.data(),
                                    .length = static_cast<std::size_t>(length),
                                    .accumulate = false});
    benchmark::ClobberMemory();
  }
  if (!loss.rebuilt(outputs.pointers)) state.SkipWithError("other bytes rebuilt");
}

// ... or the one the process chose.
void recoverKernelOurs(benchmark::State& state, int k, int p, int lostCount, int length) {
  recoverKernelOnPath(state, zyl::fec::selectedKernelPath(), k, p, lostCount, length);
}

// ISA-L's encoder for one instruction set on the decode rows: its recovery kernel.
void recoverKernelIsalWith(benchmark::State& state, IsalEncode encode, int k, int p, int lostCount, int length) {
  const Loss loss(k, p, lostCount, length);
  auto survivors = survivorPointers(loss);
  Outputs outputs(loss.lost.size(), length);
  Bytes tables(static_cast<std::size_t>(32 * k * lostCount));
  Bytes rows = loss.decodeRows;
  ec_init_tables(k, lostCount, rows.data(), tables.data());
  std::uint8_t round = 0;
  for (auto _ : state) {
    loss.spoil(outputs.pointers, ++round);
    encode(length, k, lostCount, tables.data(), const_cast<std::uint8_t**>(survivors.data()), outputs.pointers.data());
    benchmark::ClobberMemory();
  }
  if (!loss.rebuilt(outputs.pointers)) state.SkipWithError("other bytes rebuilt");
}

// The one ISA-L itself picks on this CPU.
void recoverKernelIsal(benchmark::State& state, int k, int p, int lostCount, int length) {
  recoverKernelIsalWith(state, ec_encode_data, k, p, lostCount, length);
}

// The whole recovery through zyl_fec_recover: finding the loss, solving,
// rebuilding in place.
void recoverOurs(benchmark::State& state, int k, int p, int lostCount, int length) {
  const Loss loss(k, p, lostCount, length);
  Bytes buffer;
  for (const auto& shard : loss.block.shards) buffer.insert(buffer.end(), shard.begin(), shard.end());
  Bytes present(static_cast<std::size_t>(k + p), 1);
  for (int i : loss.lost) present[static_cast<std::size_t>(i)] = 0;
  std::vector<std::uint8_t*> lostPlaces;
  for (int i : loss.lost) lostPlaces.push_back(buffer.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(length));
  Bytes flags = present;
  std::uint8_t round = 0;
  for (auto _ : state) {
    loss.spoil(lostPlaces, ++round);
    std::memcpy(flags.data(), present.data(), flags.size());
    benchmark::DoNotOptimize(zyl_fec_recover(buffer.data(), flags.data(), k, p, static_cast<std::uint64_t>(length)));
    benchmark::ClobberMemory();
  }
  if (!loss.rebuilt(lostPlaces)) state.SkipWithError("other bytes rebuilt");
}

// ISA-L's whole decode of the same loss: the survivors' matrix inverted,
// the lost rows' tables expanded, then the kernel.
void recoverIsal(benchmark::State& state, int k, int p, int lostCount, int length) {
  const Loss loss(k, p, lostCount, length);
  auto survivors = survivorPointers(loss);
  Outputs outputs(loss.lost.size(), length);
  Bytes rows(static_cast<std::size_t>(lostCount * k)), tables(static_cast<std::size_t>(32 * k * lostCount));
  std::uint8_t round = 0;
  for (auto _ : state) {
    loss.spoil(outputs.pointers, ++round);
    const Bytes inverse = loss.invertSurvivors();
    for (int e = 0; e < lostCount; ++e) std::memcpy(&rows[e * k], &inverse[loss.lost[e] * k], k);
    ec_init_tables(k, lostCount, rows.data(), tables.data());
    ec_encode_data(length, k, lostCount, tables.data(), const_cast<std::uint8_t**>(survivors.data()),
                   outputs.pointers.data());
    benchmark::ClobberMemory();
  }
  if (!loss.rebuilt(outputs.pointers)) state.SkipWithError("other bytes rebuilt");
}

// ---- the player's collector ----------------------------------------------

// A 10 + 2 video stream of 1,368-byte shards, without loss (parity arrives
// after the block finished) and losing one data shard per block (rebuilt
// from the first parity).
void collect(benchmark::State& state, bool lossy) {
  using namespace zyl::core;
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
    out.resize(zyl::fec::wrapParityEnvelope({.stream = 1, .sessionToken = token, .block = 0, .dataCount = k,
                                             .parityCount = p, .index = index, .shardSize = shardSize},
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
  state.counters["per_datagram"] = benchmark::Counter(static_cast<double>(state.iterations() * envelopes.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<zyl::bench::Comparison> comparisons;
  for (const std::size_t length : {std::size_t{1368}, std::size_t{200}}) {
    const std::string size = std::to_string(length);
    for (const KernelPath path : zyl::fec::availableKernelPaths()) {
      const std::string name(zyl::fec::kernelPathName(path));
      benchmark::RegisterBenchmark(("mul_xor/" + name + "/" + size).c_str(), mulXorOurs, path, length);
      if (const IsalMad mad = isalMadFor(path)) {
        const std::string isal = "isal_gf_vect_mad/" + std::string(isalMadName(path)) + "/" + size;
        // GFNI has no ISA-L counterpart here; it stands beside ISA-L's AVX-512 one.
        if (path != KernelPath::gfni) benchmark::RegisterBenchmark(isal.c_str(), mulXorIsal, mad, length);
        comparisons.push_back({"mul_xor/" + name + "/" + size, isal});
      }
      comparisons.push_back({"mul_xor/" + name + "/" + size, "isal_gf_vect_mad/dispatched/" + size});
      if (path == KernelPath::avx2) {
        const std::string prepared = "mul_xor/avx2 prepared/" + size;
        benchmark::RegisterBenchmark(prepared.c_str(), mulXorPreparedAvx2, length);
        comparisons.push_back({prepared, "isal_gf_vect_mad/avx2/" + size});
      }
    }
    benchmark::RegisterBenchmark(("isal_gf_vect_mad/dispatched/" + size).c_str(), mulXorIsal, gf_vect_mad, length);
  }
  for (const auto& [k, p, length] : {std::tuple{32, 8, 1368}, {10, 2, 1368}, {32, 82, 1368}, {4, 2, 200}}) {
    const std::string shape = std::to_string(k) + "/" + std::to_string(p) + "/" + std::to_string(length);
    benchmark::RegisterBenchmark(("encode/" + shape).c_str(), encodeOurs, k, p, length);
    benchmark::RegisterBenchmark(("isal_encode/" + shape).c_str(), encodeIsal, k, p, length);
    comparisons.push_back({"encode/" + shape, "isal_encode/" + shape});
  }
  // Each path on the encoder shapes, beside ISA-L's encoder for the same instruction set.
  for (const auto& [k, p, length] :
       {std::tuple{4, 2, 200}, {4, 2, 1368}, {10, 2, 200}, {10, 2, 1368}, {10, 4, 1368}, {16, 4, 1368},
        {20, 5, 1368}, {8, 8, 1368}, {32, 8, 200}, {32, 8, 1368}, {32, 16, 1368}, {32, 82, 1368}}) {
    const std::string shape = std::to_string(k) + "/" + std::to_string(p) + "/" + std::to_string(length);
    for (const KernelPath path : zyl::fec::availableKernelPaths()) {
      const IsalEncode isal = isalEncodeFor(path);
      if (path == KernelPath::scalar || isal == nullptr) continue;
      const std::string ours = "encode/" + std::string(zyl::fec::kernelPathName(path)) + "/" + shape;
      const std::string anchor = "isal_encode/" + std::string(isalMadName(path)) + "/" + shape;
      benchmark::RegisterBenchmark(ours.c_str(), encodeOnPath, path, k, p, length);
      // GFNI stands beside ISA-L's AVX-512 encoder, registered once for both.
      if (path != KernelPath::gfni) benchmark::RegisterBenchmark(anchor.c_str(), encodeIsalWith, isal, k, p, length);
      comparisons.push_back({ours, anchor});
    }
  }
  std::vector<std::string> recoveries;
  for (const auto& [k, p, lost, length] :
       {std::tuple{32, 8, 8, 1368}, {10, 2, 1, 1368}, {10, 2, 2, 1368}, {4, 2, 1, 200}, {4, 2, 2, 200}}) {
    const std::string shape = std::to_string(k) + "/" + std::to_string(p) + "/lost " + std::to_string(lost) + "/" +
                              std::to_string(length);
    benchmark::RegisterBenchmark(("recover_kernel/" + shape).c_str(), recoverKernelOurs, k, p, lost, length);
    benchmark::RegisterBenchmark(("isal_recover_kernel/" + shape).c_str(), recoverKernelIsal, k, p, lost, length);
    benchmark::RegisterBenchmark(("recover/" + shape).c_str(), recoverOurs, k, p, lost, length);
    benchmark::RegisterBenchmark(("isal_recover/" + shape).c_str(), recoverIsal, k, p, lost, length);
    comparisons.push_back({"recover_kernel/" + shape, "isal_recover_kernel/" + shape});
    comparisons.push_back({"recover/" + shape, "isal_recover/" + shape});
    recoveries.push_back(shape);
    // The kernel on each path, beside ISA-L's for the same instruction set.
    for (const KernelPath path : zyl::fec::availableKernelPaths()) {
      const IsalEncode isal = isalEncodeFor(path);
      if (path == KernelPath::scalar || isal == nullptr) continue;
      const std::string ours = "recover_kernel/" + std::string(zyl::fec::kernelPathName(path)) + "/" + shape;
      const std::string anchor = "isal_recover_kernel/" + std::string(isalMadName(path)) + "/" + shape;
      benchmark::RegisterBenchmark(ours.c_str(), recoverKernelOnPath, path, k, p, lost, length);
      if (path != KernelPath::gfni)
        benchmark::RegisterBenchmark(anchor.c_str(), recoverKernelIsalWith, isal, k, p, lost, length);
      comparisons.push_back({ours, anchor});
    }
  }
  benchmark::RegisterBenchmark("collector/no loss", collect, false);
  benchmark::RegisterBenchmark("collector/one data shard lost per block", collect, true);
  return zyl::bench::runComparisons(argc, argv, comparisons, [&](const zyl::bench::MedianReporter& reporter) {
    // What a whole recovery spends besides its kernel: finding the loss, solving, the kernel's set-up.
    std::printf("\nrecovery set-up, medians in ns: whole recovery minus the kernel on the same shards\n");
    for (const std::string& shape : recoveries) {
      const double whole = reporter.median("recover/" + shape), kernel = reporter.median("recover_kernel/" + shape);
      if (whole > 0 && kernel > 0) std::printf("%-44s %8.1f\n", shape.c_str(), whole - kernel);
    }
  });
}
