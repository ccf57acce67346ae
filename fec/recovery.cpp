#include "fec/recovery.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "fec/galois_field.hpp"
#include "fec/kernel.hpp"
#include "fec/zyl_fec.h"

namespace zyl::fec {
namespace {

constexpr std::uint32_t kMaxData = 32;
constexpr std::uint32_t kMaxParity = 82;
constexpr std::uint32_t kMaxLength = 1368;

void checkBlock(std::uint64_t dataCount, std::uint64_t parityCount, std::uint64_t shardLength) {
  if (dataCount < 1 || dataCount > kMaxData || parityCount > kMaxParity || shardLength < 1 ||
      shardLength > kMaxLength) {
    throw std::invalid_argument("Invalid recovery block");
  }
}

// Which shards are missing and which parity rows solve for them, with the
// inverse of their coefficient matrix. Only the first missingCount entries
// (rows and columns) are ever written or read, so nothing is cleared first.
struct Solution {
  std::uint32_t missingCount = 0;
  std::array<std::uint8_t, kMaxData> missing;     // data indices, ascending
  std::array<std::uint8_t, kMaxData> parityRows;  // the first missingCount present parity rows
  std::array<std::array<std::uint8_t, kMaxData>, kMaxData> inverse;
};

// Returns false (no solution) when nothing is missing, parity is short or no
// pivot exists.
bool solve(const bool* present, std::uint32_t dataCount, std::uint32_t parityCount, Solution& solution) {
  std::uint32_t m = 0;
  for (std::uint32_t i = 0; i < dataCount; ++i) {
    if (!present[i]) solution.missing[m++] = static_cast<std::uint8_t>(i);
  }
  std::uint32_t rows = 0;
  for (std::uint32_t j = 0; j < parityCount && rows < m; ++j) {
    if (present[dataCount + j]) solution.parityRows[rows++] = static_cast<std::uint8_t>(j);
  }
  if (m == 0 || rows < m) return false;

  const auto entry = [&](std::uint32_t r, std::uint32_t c) {
    const unsigned point = solution.parityRows[r] ^ (parityCount + solution.missing[c]);
    if (point == 0) throw std::invalid_argument("Singular FEC matrix");
    return inv(static_cast<std::uint8_t>(point));
  };
  if (m == 1) {
    // The common loss of one shard: its coefficient's inverse is the whole solution.
    solution.inverse[0][0] = inv(entry(0, 0));
    solution.missingCount = 1;
    return true;
  }
  if (m == 2) {
    // Two lost shards: the 2×2 inverse in closed form (adjugate over the
    // determinant; minus is plus in this field).
    const std::uint8_t a = entry(0, 0), b = entry(0, 1), c = entry(1, 0), d = entry(1, 1);
    const std::uint8_t determinant = mul(a, d) ^ mul(b, c);
    if (determinant == 0) return false;
    const std::uint8_t scale = inv(determinant);
    solution.inverse[0][0] = mul(d, scale);
    solution.inverse[0][1] = mul(b, scale);
    solution.inverse[1][0] = mul(c, scale);
    solution.inverse[1][1] = mul(a, scale);
    solution.missingCount = 2;
    return true;
  }
  std::array<std::array<std::uint8_t, 2 * kMaxData>, kMaxData> a;
  const std::uint32_t width = 2 * m;
  for (std::uint32_t r = 0; r < m; ++r) {
    std::fill_n(a[r].begin() + m, m, std::uint8_t{0});
    for (std::uint32_t c = 0; c < m; ++c) a[r][c] = entry(r, c);
    a[r][m + r] = 1;
  }
  for (std::uint32_t k = 0; k < m; ++k) {
    std::uint32_t pivotRow = k;
    while (pivotRow < m && a[pivotRow][k] == 0) ++pivotRow;
    if (pivotRow == m) return false;
    std::swap(a[pivotRow], a[k]);
    const std::uint8_t pivot = a[k][k];
    if (pivot == 0) throw std::invalid_argument("Singular FEC matrix");
    const std::uint8_t scale = inv(pivot);
    for (std::uint32_t x = 0; x < width; ++x) a[k][x] = mul(a[k][x], scale);
    for (std::uint32_t r = 0; r < m; ++r) {
      const std::uint8_t f = a[r][k];
      if (r == k || f == 0) continue;
      for (std::uint32_t x = 0; x < width; ++x) a[r][x] ^= mul(a[k][x], f);
    }
  }
  for (std::uint32_t r = 0; r < m; ++r) {
    for (std::uint32_t c = 0; c < m; ++c) solution.inverse[r][c] = a[r][m + c];
  }
  solution.missingCount = m;
  return true;
}

// Writes the missing data shards into `outputs` (one per missing shard).
// `shards` points at every shard of the block; missing ones are not read.
// Missing shard k = sum over the used parity rows r of inverse[k][r] *
// (parity r minus the known data's share of it).
void rebuild(const std::uint8_t* const* shards, const bool* present, std::uint32_t dataCount,
             std::uint32_t parityCount, std::uint32_t length, const Solution& solution,
             std::uint8_t* const* outputs) {
  const std::uint32_t m = solution.missingCount;
  std::array<const std::uint8_t*, kMaxData> sources;  // the used parity rows, then the present data
  std::array<std::uint8_t, kMaxData> presentIndex;
  for (std::uint32_t r = 0; r < m; ++r) sources[r] = shards[dataCount + solution.parityRows[r]];
  std::uint32_t count = m;
  for (std::uint32_t i = 0; i < dataCount; ++i) {
    if (present[i]) {
      presentIndex[count - m] = static_cast<std::uint8_t>(i);
      sources[count++] = shards[i];
    }
  }
  const std::uint32_t presentCount = count - m;
  std::array<std::uint8_t, kMaxData * kMaxData> coefficients;
  // Folding the inverse into the data's coefficients costs m * m products per
  // present shard: for a loss of one or two shards that is less than staging
  // the residuals and a second pass over them, so every source is read once.
  if (m <= 2) {
    for (std::uint32_t k = 0; k < m; ++k) {
      std::uint8_t* row = coefficients.data() + static_cast<std::size_t>(k) * count;
      for (std::uint32_t r = 0; r < m; ++r) row[r] = solution.inverse[k][r];
      for (std::uint32_t s = 0; s < presentCount; ++s) {
        std::uint8_t sum = 0;
        for (std::uint32_t r = 0; r < m; ++r) {
          sum ^= mul(solution.inverse[k][r], cauchyCoefficient(solution.parityRows[r], presentIndex[s], parityCount));
        }
        row[m + s] = sum;
      }
    }
    mulAddRows({.sources = sources.data(),
                .sourceCount = count,
                .outputs = outputs,
                .rowCount = m,
                .coefficients = coefficients.data(),
                .length = length,
                .accumulate = false});
    return;
  }
  // Larger losses: each used parity row minus the known data first, then the
  // inverse applied to those residuals.
  // Reused per thread: a recovery allocates nothing once warmed up.
  thread_local std::vector<std::uint8_t> residualBytes;
  residualBytes.resize(std::max(residualBytes.size(), static_cast<std::size_t>(m) * length));
  std::array<std::uint8_t*, kMaxData> residuals;
  for (std::uint32_t r = 0; r < m; ++r) {
    residuals[r] = residualBytes.data() + static_cast<std::size_t>(r) * length;
    std::memcpy(residuals[r], sources[r], length);
    for (std::uint32_t s = 0; s < presentCount; ++s) {
      coefficients[r * presentCount + s] = cauchyCoefficient(solution.parityRows[r], presentIndex[s], parityCount);
    }
  }
  mulAddRows({.sources = sources.data() + m,
              .sourceCount = presentCount,
              .outputs = residuals.data(),
              .rowCount = m,
              .coefficients = coefficients.data(),
              .length = length,
              .accumulate = true});
  for (std::uint32_t k = 0; k < m; ++k) {
    for (std::uint32_t r = 0; r < m; ++r) coefficients[k * m + r] = solution.inverse[k][r];
  }
  mulAddRows({.sources = residuals.data(),
              .sourceCount = m,
              .outputs = outputs,
              .rowCount = m,
              .coefficients = coefficients.data(),
              .length = length,
              .accumulate = false});
}

}  // namespace

std::uint32_t recoverInto(const std::uint8_t* const* shards, std::uint32_t dataCount, std::uint32_t parityCount,
                          std::uint32_t shardLength, std::uint8_t* const* outputs) {
  checkBlock(dataCount, parityCount, shardLength);
  std::array<bool, kMaxData + kMaxParity> present{};
  for (std::uint32_t k = 0; k < dataCount + parityCount; ++k) present[k] = shards[k] != nullptr;
  Solution solution;
  if (!solve(present.data(), dataCount, parityCount, solution)) return 0;
  rebuild(shards, present.data(), dataCount, parityCount, shardLength, solution, outputs);
  return solution.missingCount;
}

std::uint32_t recover(std::vector<std::vector<std::uint8_t>>& shards, std::uint32_t dataCount,
                      std::uint32_t parityCount, std::uint32_t shardLength) {
  checkBlock(dataCount, parityCount, shardLength);
  const std::uint32_t total = dataCount + parityCount;
  if (shards.size() != total) throw std::invalid_argument("Invalid recovery block");
  std::array<bool, kMaxData + kMaxParity> present{};
  std::array<const std::uint8_t*, kMaxData + kMaxParity> pointers{};
  for (std::uint32_t k = 0; k < total; ++k) {
    if (shards[k].empty()) continue;
    if (shards[k].size() != shardLength) throw std::invalid_argument("Unequal recovery shards");
    present[k] = true;
    pointers[k] = shards[k].data();
  }
  Solution solution;
  if (!solve(present.data(), dataCount, parityCount, solution)) return 0;

  std::vector<std::vector<std::uint8_t>> rebuilt(solution.missingCount, std::vector<std::uint8_t>(shardLength));
  std::array<std::uint8_t*, kMaxData> outputs;
  for (std::uint32_t k = 0; k < solution.missingCount; ++k) outputs[k] = rebuilt[k].data();
  rebuild(pointers.data(), present.data(), dataCount, parityCount, shardLength, solution, outputs.data());
  for (std::uint32_t k = 0; k < solution.missingCount; ++k) shards[solution.missing[k]] = std::move(rebuilt[k]);
  return solution.missingCount;
}

}  // namespace zyl::fec

extern "C" int32_t zyl_fec_recover(uint8_t* shards, uint8_t* present, uint64_t dataCount, uint64_t parityCount,
                                   uint64_t shardLength) {
  using namespace zyl::fec;
  if (shards == nullptr || present == nullptr) return -1;
  try {
    // Checked on the full 64-bit values: narrowing first would let a huge
    // count wrap into a valid-looking one.
    checkBlock(dataCount, parityCount, shardLength);
    const auto d = static_cast<std::uint32_t>(dataCount);
    const auto p = static_cast<std::uint32_t>(parityCount);
    const auto length = static_cast<std::uint32_t>(shardLength);
    std::array<bool, kMaxData + kMaxParity> flags{};
    std::array<const std::uint8_t*, kMaxData + kMaxParity> pointers{};
    for (std::uint32_t k = 0; k < d + p; ++k) {
      flags[k] = present[k] != 0;
      pointers[k] = shards + static_cast<std::size_t>(k) * length;
    }
    Solution solution;
    if (!solve(flags.data(), d, p, solution)) return 0;
    // Missing data shards are rebuilt straight into their place.
    std::array<std::uint8_t*, kMaxData> outputs;
    for (std::uint32_t k = 0; k < solution.missingCount; ++k) {
      outputs[k] = shards + static_cast<std::size_t>(solution.missing[k]) * length;
    }
    rebuild(pointers.data(), flags.data(), d, p, length, solution, outputs.data());
    for (std::uint32_t k = 0; k < solution.missingCount; ++k) present[solution.missing[k]] = 1;
    return static_cast<int32_t>(solution.missingCount);
  } catch (...) {
    return -1;
  }
}
