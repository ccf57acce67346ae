#include "fec/forward_error_correction.hpp"

#include <array>

#include "fec/galois_field.hpp"
#include "fec/kernel.hpp"

namespace zyl::fec {

bool ZYLForwardErrorCorrection::encodeInto(std::span<const std::uint8_t* const> data,
                                           std::span<std::uint8_t* const> parity, std::size_t length) {
  if (data.empty() || data.size() > kMaxDataShards || parity.size() > static_cast<std::size_t>(kMaxParityShards)) {
    return false;
  }
  if (parity.empty()) return true;
  const auto parityCount = static_cast<unsigned>(parity.size());
  std::array<std::uint8_t, kMaxParityShards * kMaxDataShards> coefficients;
  for (unsigned row = 0; row < parityCount; ++row) {
    for (unsigned column = 0; column < data.size(); ++column) {
      coefficients[row * data.size() + column] = cauchyCoefficient(row, column, parityCount);
    }
  }
  mulAddRows({.sources = data.data(),
              .sourceCount = data.size(),
              .outputs = parity.data(),
              .rowCount = parity.size(),
              .coefficients = coefficients.data(),
              .length = length,
              .accumulate = false});
  return true;
}

std::vector<Shard> ZYLForwardErrorCorrection::encode(const std::vector<Shard>& shards, int parityCount) {
  if (shards.empty() || shards.size() > kMaxDataShards || parityCount < 0 || parityCount > kMaxParityShards) {
    return {};
  }
  const std::size_t length = shards.front().size();
  std::array<const std::uint8_t*, kMaxDataShards> data;
  for (std::size_t i = 0; i < shards.size(); ++i) {
    if (shards[i].size() != length) return {};
    data[i] = shards[i].data();
  }
  if (parityCount == 0) return {};
  std::vector<Shard> parity(static_cast<std::size_t>(parityCount), Shard(length));
  std::array<std::uint8_t*, kMaxParityShards> outputs;
  for (std::size_t j = 0; j < parity.size(); ++j) outputs[j] = parity[j].data();
  encodeInto({data.data(), shards.size()}, {outputs.data(), parity.size()}, length);
  return parity;
}

}  // namespace zyl::fec
