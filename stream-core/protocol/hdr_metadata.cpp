#include "stream-core/protocol/hdr_metadata.hpp"

namespace zyl::core {
namespace {

// Writes `value` big-endian in `width` bytes at `at`, which then moves past
// them. Each write is bounds-checked, so the optimiser sees the array's end.
template <std::size_t N>
void put(std::array<std::uint8_t, N>& out, std::size_t& at, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width && at < N; ++i, ++at) {
    out[at] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  }
}

}  // namespace

ZYLHDRMetadata ZYLHDRMetadata::parse(ByteView bytes) {
  if (bytes.size() != wireSize || bytes[0] != 0) throw ZYLProtocolError::invalidHDRMetadata();
  std::array<std::uint16_t, 12> value{};
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = u16(bytes, 1 + 2 * i);

  ZYLHDRMetadata metadata;
  std::size_t at = 0;
  for (std::size_t index : {2, 3, 4, 5, 0, 1, 6, 7}) put(metadata.masteringDisplayColorVolume, at, value[index], 2);
  put(metadata.masteringDisplayColorVolume, at, std::uint32_t{value[8]} * 10000U, 4);  // 65535 * 10000 fits 32 bits
  put(metadata.masteringDisplayColorVolume, at, value[9], 4);
  at = 0;
  put(metadata.contentLightLevelInfo, at, value[10], 2);
  put(metadata.contentLightLevelInfo, at, value[11], 2);
  return metadata;
}

}  // namespace zyl::core
