#include "stream-host/encoding/h264_sequence_parameter_set.hpp"

#include <algorithm>
#include <array>

namespace zyl::host {
namespace {

constexpr std::uint8_t kSequenceParameterSet = 7;
constexpr unsigned kMaximumLeadingZeros = 31;
// Profiles whose SPS carries chroma_format_idc; the others are 4:2:0.
constexpr std::array<std::uint8_t, 13> kChromaProfiles = {44, 83, 86, 100, 110, 118, 122, 128, 134, 135, 138, 139, 244};

}  // namespace

std::optional<unsigned> H264BitReader::bit() {
  if (position >= bytes.size() * 8) return std::nullopt;
  const unsigned value = (bytes[position / 8] >> (7 - position % 8)) & 1U;
  ++position;
  return value;
}

std::optional<std::uint32_t> H264BitReader::unsignedExpGolomb() {
  unsigned zeros = 0;
  for (;;) {
    const std::optional<unsigned> next = bit();
    if (!next) return std::nullopt;
    if (*next == 1) break;
    if (++zeros > kMaximumLeadingZeros) return std::nullopt;
  }
  std::uint64_t suffix = 0;
  for (unsigned i = 0; i < zeros; ++i) {
    const std::optional<unsigned> next = bit();
    if (!next) return std::nullopt;
    suffix = suffix << 1 | *next;
  }
  return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + suffix);
}

std::optional<std::uint32_t> H264SequenceParameterSet::chromaFormatIDC(std::span<const std::uint8_t> unit) {
  if (unit.size() <= 4 || (unit[0] & 0x1F) != kSequenceParameterSet) return std::nullopt;
  // The RBSP: emulation-prevention bytes (0x03 after two zeros) removed.
  H264BitReader reader;
  reader.bytes.reserve(unit.size() - 1);
  int zeros = 0;
  for (const std::uint8_t byte : unit.subspan(1)) {
    if (zeros >= 2 && byte == 0x03) {
      zeros = 0;
      continue;
    }
    reader.bytes.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  if (reader.bytes.size() < 4) return std::nullopt;
  const std::uint8_t profile = reader.bytes[0];
  if (std::find(kChromaProfiles.begin(), kChromaProfiles.end(), profile) == kChromaProfiles.end()) return 1;
  reader.position = 3 * 8;  // past profile_idc, the constraint flags and level_idc
  if (!reader.unsignedExpGolomb()) return std::nullopt;  // seq_parameter_set_id
  return reader.unsignedExpGolomb();
}

}  // namespace zyl::host
