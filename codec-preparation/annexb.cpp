#include "codec-preparation/annexb.hpp"

#include <cstring>
#include <limits>

#include "codec-preparation/hardware_decoder_error.hpp"

namespace zyl::codec {

void nalUnits(std::span<const std::uint8_t> bytes, std::vector<NalRange>& units) {
  units.clear();
  const std::size_t n = bytes.size();
  // Start codes as (offset, length); the units run between them.
  std::size_t previousEnd = 0;
  bool found = false;
  const auto close = [&](std::size_t end) {
    if (found && end > previousEnd) units.push_back({previousEnd, end - previousEnd});
  };
  if (n >= 4) {
    std::size_t i = 0;
    while (i + 3 < n) {
      std::size_t codeLength = 0;
      if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
        codeLength = 3;
      else if (i + 4 < n && bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 1)
        codeLength = 4;
      if (codeLength == 0) {
        ++i;
        continue;
      }
      close(i);
      found = true;
      previousEnd = i + codeLength;
      i += codeLength;
    }
  }
  if (found)
    close(n);
  else if (n > 0)
    units.push_back({0, n});
}

std::vector<NalRange> nalUnits(std::span<const std::uint8_t> accessUnit) {
  std::vector<NalRange> units;
  nalUnits(accessUnit, units);
  return units;
}

CompressedBlock compressedBlock(std::span<const std::uint8_t> accessUnit, std::uint8_t codec,
                                std::span<const NalRange> units) {
  if (accessUnit.empty()) throw ZYLHardwareDecoderError::unsupportedFormat();
  std::size_t size = 0;
  if (codec == kCodecAV1) {
    size = accessUnit.size();
  } else {
    for (const NalRange& unit : units) {
      if (unit.length == 0 || unit.offset > accessUnit.size() || unit.length > accessUnit.size() - unit.offset ||
          unit.length > std::numeric_limits<std::uint32_t>::max())
        throw ZYLHardwareDecoderError::unsupportedFormat();
      size += unit.length + 4;
    }
  }
  if (size == 0) throw ZYLHardwareDecoderError::unsupportedFormat();

  CompressedBlock block(size);
  std::uint8_t* out = block.data();
  if (codec == kCodecAV1) {
    std::memcpy(out, accessUnit.data(), size);
    return block;
  }
  for (const NalRange& unit : units) {
    const auto length = static_cast<std::uint32_t>(unit.length);
    out[0] = static_cast<std::uint8_t>(length >> 24);
    out[1] = static_cast<std::uint8_t>(length >> 16);
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
    std::memcpy(out + 4, accessUnit.data() + unit.offset, unit.length);
    out += 4 + unit.length;
  }
  return block;
}

}  // namespace zyl::codec
