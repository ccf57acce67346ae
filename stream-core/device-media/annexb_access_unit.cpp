/*
 * Turns encoder output into an Annex B byte stream, where a start code precedes each unit instead
 * of its length. One function builds the parameter sets from a format description, and its result
 * can serve as the other's prefix, ahead of the converted sample. Both return nullopt on input
 * they cannot use, not a partial result.
 */
#include "stream-core/device-media/annexb_access_unit.hpp"

#include <algorithm>

namespace zyl::core {
namespace {

constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
constexpr std::size_t kLengthBytes = 4;

codec::EncodeCodec sessionCodec(ZYLVideoEncoderCodec codec) {
  return codec == ZYLVideoEncoderCodec::hevc ? codec::EncodeCodec::hevc : codec::EncodeCodec::h264;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> annexBParameterSets(const codec::EncodedFormatDescription* format,
                                                             ZYLVideoEncoderCodec codec) {
  if (format == nullptr || format->codec != sessionCodec(codec)) return std::nullopt;
  // HEVC needs VPS, SPS and PPS, H.264 needs SPS and PPS. Further sets are ignored, and the given
  // order is kept.
  const std::size_t wanted = codec == ZYLVideoEncoderCodec::hevc ? 3 : 2;
  if (format->parameterSets.size() < wanted) return std::nullopt;
  // Sized first so that one allocation suffices: sets of 20 and 4 bytes need 32.
  std::size_t total = 0;
  for (std::size_t index = 0; index < wanted; ++index) {
    if (format->parameterSets[index].empty()) return std::nullopt;
    total += sizeof kStartCode + format->parameterSets[index].size();
  }
  std::vector<std::uint8_t> sets;
  sets.reserve(total);
  for (std::size_t index = 0; index < wanted; ++index) {
    sets.insert(sets.end(), std::begin(kStartCode), std::end(kStartCode));
    sets.insert(sets.end(), format->parameterSets[index].begin(), format->parameterSets[index].end());
  }
  return sets;
}

std::optional<std::vector<std::uint8_t>> annexBAccessUnit(std::span<const std::uint8_t> prefix,
                                                          std::span<const std::uint8_t> lengthPrefixed) {
  // A start code takes the place of each length, so a sound sample keeps its size.
  std::vector<std::uint8_t> out;
  out.reserve(prefix.size() + lengthPrefixed.size());
  out.insert(out.end(), prefix.begin(), prefix.end());
  std::size_t position = 0;
  while (position < lengthPrefixed.size()) {
    // Position never passes the size, so this subtraction cannot wrap. An empty sample skips the
    // loop and yields just the prefix.
    if (lengthPrefixed.size() - position < kLengthBytes) return std::nullopt;
    // The length is big-endian: 00 00 01 02 means 258 bytes.
    const std::uint32_t length = static_cast<std::uint32_t>(lengthPrefixed[position]) << 24 |
                                 static_cast<std::uint32_t>(lengthPrefixed[position + 1]) << 16 |
                                 static_cast<std::uint32_t>(lengthPrefixed[position + 2]) << 8 |
                                 static_cast<std::uint32_t>(lengthPrefixed[position + 3]);
    position += kLengthBytes;
    // Compared with the bytes left, not added to position, so a huge length cannot overflow. For
    // example, 00 00 00 02 65 88 becomes 00 00 00 01 65 88.
    if (length == 0 || length > lengthPrefixed.size() - position) return std::nullopt;
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    const auto unit = lengthPrefixed.subspan(position, length);
    out.insert(out.end(), unit.begin(), unit.end());
    position += length;
  }
  return out;
}

}  // namespace zyl::core
